// Lists of product records that a reply gives as a bare JSON array, read
// leniently as SDK structures are: member names without regard to case,
// unknown members ignored. For a caller that only prints such a list, the
// list stays the reply's text, every element checked first, and prints an
// element at a time.
#ifndef DUX_SDK_RECORD_LIST_H_
#define DUX_SDK_RECORD_LIST_H_

#include <google/protobuf/message.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/call_context.h"
#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"
#include "product-sdk/response.h"

namespace dux::sdk {

/// A list result: absent until list data arrives (a success without data
/// leaves it absent, printed as null); an element the data gives as null is
/// an absent record. A list read only to be printed (PlainListTarget) is an
/// empty list whose elements stay text in HeldItems, each checked to read:
/// a long list so never lives read at once.
template <class T>
struct RecordList : std::optional<std::vector<std::optional<T>>> {
  using Base = std::optional<std::vector<std::optional<T>>>;
  using Base::Base;
  using Base::operator=;
  /// Absent, held elements dropped too.
  void reset() noexcept {
    Base::reset();
    HeldText.reset();
    HeldItems = {};
  }

  std::shared_ptr<const ReplyText> HeldText;
  std::string_view HeldItems;  // the array in HeldText, [ to ]
};

/// The plain reader's wording for data of the wrong JSON kind.
Err CannotUnmarshal(const json::Value& v, std::string_view type);

/// Each element of the array `list` (its text, syntax checked) read as the
/// plain reader reads it into scratch (cleared first) and handed to each,
/// null for a null element, until each says false. False then, or when an
/// element does not read.
bool EachPlainRecord(std::string_view list, google::protobuf::Message* scratch,
                     const std::function<bool(const google::protobuf::Message* record)>& each);

/// Whether data is a bare list whose every element reads, passes accept
/// (with its index; none when empty) and prints; *list is then its text, from [ to ]. False
/// for anything else: the whole reading decides it, with its error.
bool HoldPlainRecords(std::string_view data, google::protobuf::Message* scratch,
                      const std::function<bool(const google::protobuf::Message* record, size_t index)>& accept,
                      std::string_view* list);

/// What MarshalIndent writes for the held list's JSON, in pieces handed to
/// sink, the elements read one at a time into scratch.
void WriteHeldRecords(std::string_view list, google::protobuf::Message* scratch,
                      const std::function<bool(std::string_view)>& sink);

/// The list as the plain JSON writer writes it.
template <class T>
json::Any RecordListJSON(const RecordList<T>& list) {
  if (!list) return json::Any::Null();
  json::Any a = json::Any::Array();
  for (const auto& item : *list) a.Push(item ? RecordJSON(*item) : json::Any::Null());
  if (list.HeldText != nullptr) {
    T scratch;
    EachPlainRecord(list.HeldItems, &scratch, [&a](const google::protobuf::Message* record) {
      a.Push(record != nullptr ? RecordJSON(*record) : json::Any::Null());
      return true;
    });
  }
  return a;
}

/// What MarshalIndent(RecordListJSON(list)) writes, in pieces handed to sink.
template <class T>
Err WriteIndented(const RecordList<T>& list, const std::function<bool(std::string_view)>& sink) {
  if (list.HeldText == nullptr) return json::WriteIndented(RecordListJSON(list), sink);
  T scratch;
  WriteHeldRecords(list.HeldItems, &scratch, sink);
  return nullptr;
}

/// The bare list read whole, the way a list that is not held is read.
template <class T>
Err ReadPlainRecordList(const json::Value& v, std::string_view type, RecordList<T>* out) {
  if (v.is_null()) return nullptr;
  if (!v.is_array()) return CannotUnmarshal(v, type);
  std::vector<std::optional<T>> items;
  for (const json::Value& item : v.items) {
    if (item.is_null()) {
      items.emplace_back();
      continue;
    }
    T record;
    if (Err e = ReadRecordPlain(item, &record)) return e;
    items.emplace_back(std::move(record));
  }
  *out = std::move(items);
  return nullptr;
}

/// The target of a RecordList<T> given as a bare array; type names the list
/// in errors ("[]ComputeResource"). For a call armed to print whatever it
/// fills, the list is held as the reply's text when every element reads and
/// passes check, the tests its caller makes of each element after the call
/// (with the element's index; null for a null element). Anything else is
/// read whole, so that its error is the reader's own.
template <class T>
class PlainListTarget : public ResultTarget {
 public:
  using Check = std::function<Err(const T* record, size_t index)>;
  PlainListTarget(const CallContext& ctx, RecordList<T>* out, std::string_view type, Check check = nullptr)
      : out_(out), type_(type), check_(std::move(check)) {
    if (const RecordReply* reply = ctx.Reply(); reply != nullptr && reply->Expects(*out)) {
      text_ = std::make_shared<ReplyText>();
    }
  }
  ReplyText* TextHome() override { return text_.get(); }
  Err Decode(std::string_view data, std::string_view label) override {
    out_->reset();
    std::function<bool(const google::protobuf::Message*, size_t)> accept;
    if (check_ != nullptr) {
      accept = [this](const google::protobuf::Message* record, size_t index) {
        return check_(static_cast<const T*>(record), index) == nullptr;
      };
    }
    std::string_view list;
    if (text_ != nullptr && text_->Contains(data) && HoldPlainRecords(data, &scratch_, accept, &list)) {
      out_->emplace();
      out_->HeldText = text_;
      out_->HeldItems = list;
      return nullptr;
    }
    PlainTarget whole([this](const json::Value& v, std::string_view) { return ReadPlainRecordList(v, type_, out_); });
    return whole.Decode(data, label);
  }

 private:
  RecordList<T>* out_;
  std::string_view type_;
  Check check_;
  T scratch_;
  std::shared_ptr<ReplyText> text_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_RECORD_LIST_H_

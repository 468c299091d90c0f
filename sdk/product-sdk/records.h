// Product records and JSON. Three walkers over the protobuf descriptors:
//  - DecodeRecord: the protobuf JSON mapping at its default settings (unknown
//    members fail, a field named twice fails, Timestamp only from RFC 3339
//    text, wrappers only from bare values), used for response data;
//  - RecordJSON: the record printer (schema field names in declaration
//    order, empty members left out, optional fields when set, 64-bit integers
//    as numbers, Timestamp as {seconds, nanos}, wrappers as {value});
//  - ReadRecordPlain: the plain reader (case-insensitive names, unknown
//    members ignored) for records given on the command line.
#ifndef DUX_SDK_RECORDS_H_
#define DUX_SDK_RECORDS_H_

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/reply_text.h"

namespace dux::sdk {

/// Decodes JSON text into msg (cleared first) with the protobuf JSON mapping.
/// The error text names the offending member, e.g. `unknown field "extra"`.
/// A string or member name holding invalid UTF-8 or a lone surrogate fails
/// ("invalid UTF-8 in string").
Err DecodeRecord(std::string_view json_text, google::protobuf::Message* msg);
/// The same from an already parsed tree.
Err DecodeRecordValue(const json::Value& v, google::protobuf::Message* msg);

/// DecodeRecord for the common case, straight from the text into msg with no
/// tree in between: true when it decoded the whole text. False for anything
/// it does not take on (msg is then in no particular state), which
/// DecodeRecord decides with its own errors; whatever it accepts, DecodeRecord
/// accepts with the same result.
bool DecodeRecordDirect(std::string_view json_text, google::protobuf::Message* msg);

/// Whether WriteRecordIndented can write the record: it holds no free-form
/// values, no number the writer refuses (NaN, infinities), and is not nested
/// too deep. Checked first, so a record that would fail never
/// starts to reach the output.
bool RecordPrintsDirectly(const google::protobuf::Message& msg);
/// Writes exactly what MarshalIndent(RecordJSON(msg)) writes, without the
/// trees, in pieces handed to sink; false once the sink has refused a piece.
bool WriteRecordIndented(const google::protobuf::Message& msg, const std::function<bool(std::string_view)>& sink);
/// The same into a printer, at the place it stands.
void PrintRecord(const google::protobuf::Message& msg, json::Printer* p);

/// Records of one type as the plain reader reads them (ReadRecordPlain),
/// printed straight from their text as the record read would print: the
/// members are looked up by the reader's rules in tables made once for the
/// type, not once an element. Only the common shapes are taken (each field
/// given once; text, integer, double and truth fields, records, lists of
/// those, Struct values); anything else, and all that the reader would
/// refuse, is left to the reader.
class PlainTextPrinter {
 public:
  explicit PlainTextPrinter(const google::protobuf::Descriptor* type);
  ~PlainTextPrinter();
  PlainTextPrinter(const PlainTextPrinter&) = delete;
  PlainTextPrinter& operator=(const PlainTextPrinter&) = delete;

  /// Whether the value (a record's text, or null; checked JSON) is taken.
  bool Takes(std::string_view value);
  /// Writes a value taken into p and returns true; false, writing nothing,
  /// for one not taken.
  bool Print(std::string_view value, json::Printer* p);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

/// A record result that its caller only prints. Handed to the call (see
/// CallContext::WithRecordReply), it keeps the reply's text, and the record's
/// lists and maps, at any depth, stay there as text, every value checked to
/// decode and print directly, instead of being decoded whole; WriteIndented
/// then decodes the values one at a time into reused records as it writes
/// (map entries in the order of their keys, as the record decoded whole
/// prints them). A large list or map so never lives decoded at once.
/// Free-form values (Struct, Value, ListValue) are never decoded at all:
/// checked where they stand, they are printed from the text, numbers as the
/// doubles they are and object keys sorted, as the record decoded whole
/// prints them.
class RecordReply {
 public:
  RecordReply();
  ~RecordReply();
  RecordReply(const RecordReply&) = delete;
  RecordReply& operator=(const RecordReply&) = delete;

  /// Arms the reply for the one result its caller prints, a record or an SDK
  /// structure, known by its type and its address; whatever the reply held
  /// before is dropped. Only that result may be held: every other result a
  /// call under the reply fills (one an SDK function reads on its way, a list
  /// it searches, say) decodes whole, so reading what was fetched never meets
  /// lists left empty.
  template <class Result>
  void Expect(const Result& result) {
    Arm(Address(result));
    printedType_ = &typeid(Kind<Result>);
  }
  /// Whether result is the one the reply is armed for.
  template <class Result>
  bool Expects(const Result& result) const {
    return printed_ != nullptr && printed_ == Address(result) && *printedType_ == typeid(Kind<Result>);
  }
  /// Where the reply's text is read to, so that the element texts and the
  /// free-form values can refer to it past the call.
  ReplyText* Text() { return &text_; }
  /// DecodeRecordDirect of data (a span of Text()) into msg, leaving its
  /// lists, maps and free-form values as text (left empty in msg). True
  /// when it decoded the whole text and the record, values held included,
  /// prints directly; false (msg in no particular state, nothing held)
  /// otherwise.
  bool Decode(std::string_view data, google::protobuf::Message* msg);
  /// For a record whose data is a bare JSON array of the elements of its
  /// repeated record field `field`: list (the array, a span of Text(),
  /// syntax checked) stays there as text, msg cleared and left without
  /// elements, when every element decodes directly and prints; true then.
  /// False (nothing held) otherwise, *refused being the index of the first
  /// element the direct way did not take, or npos when every one was.
  bool HoldList(std::string_view list, google::protobuf::Message* msg, const google::protobuf::FieldDescriptor* field,
                size_t* refused);
  /// Drops the text and what was held of it.
  void Release();
  /// Whether the last call left parts of this record as text.
  bool Holds(const google::protobuf::Message& record) const { return held_ && Expects(record); }
  /// WriteRecordIndented of the record as decoded whole, lists included.
  bool WriteIndented(const google::protobuf::Message& record, const std::function<bool(std::string_view)>& sink);

  /// A part of the record left as text: the list or map of owner's field,
  /// or (field null) the free-form value owner is. The record itself is
  /// owner null: its caller moves it into place once it is read.
  struct Hold {
    const google::protobuf::Message* owner;
    const google::protobuf::FieldDescriptor* field;
    std::string_view text;  // from its first byte to its last
    bool empty;             // a list or map without values
  };

 private:
  // A record is known by its Message part, however it is named; an SDK
  // structure by its own type. The address alone would not do: a structure
  // whose first member is a record shares the record's address.
  template <class Result>
  using Kind =
      std::conditional_t<std::is_base_of_v<google::protobuf::Message, Result>, google::protobuf::Message, Result>;
  template <class Result>
  static const void* Address(const Result& result) {
    return static_cast<const Kind<Result>*>(&result);
  }
  void Arm(const void* result);

  const void* printed_ = nullptr;
  const std::type_info* printedType_ = nullptr;
  bool held_ = false;
  ReplyText text_;
  std::vector<Hold> holds_;  // of the decoded part of the record
};

/// The record as the plain JSON writer writes it.
json::Any RecordJSON(const google::protobuf::Message& msg);

/// A request record as the body of a call: its JSON, or no body at all for a
/// null record. Lives as long as the expression that passes get() along.
class RecordBody {
 public:
  explicit RecordBody(const google::protobuf::Message* request) {
    if (request != nullptr) body_ = RecordJSON(*request);
  }
  const json::Any* get() const { return body_ ? &*body_ : nullptr; }

 private:
  std::optional<json::Any> body_;
};

/// Reads a parsed tree into msg with the plain JSON reader's rules.
Err ReadRecordPlain(const json::Value& v, google::protobuf::Message* msg);

}  // namespace dux::sdk

#endif  // DUX_SDK_RECORDS_H_

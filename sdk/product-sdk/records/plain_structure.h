// SDK structures of a reply that the plain reader reads and the plain writer
// writes, each described once by its area:
//
//   template <>
//   struct PlainStructure<Rule> {
//     static constexpr std::string_view kType = "product.Rule";  // names it in reading errors
//     static void Bind(PlainFields& f, Rule* out);                   // its members, as the reader reads them
//     template <class Sink>
//     static void Put(Sink& o, const Rule& v);                       // its members in printed order
//   };
//
// Put writes each member through the sink by how it prints: o.Text(key, v)
// always, o.TextIfAny (a text when not empty), o.TextsIfAny (a list of
// texts with elements), o.Int, o.Bool (always), o.MapIfAny (an object of
// any values with members), o.TextMapIfAny (an object of texts with
// members), o.Object (a structure of its own, always). From that come the
// structure's JSON tree, its printed text, its shape for the text route
// (plain_text.h), and the pages of such records a list call returns, held
// as the reply's text and printed a record at a time.
#ifndef DUX_SDK_RECORDS_PLAIN_STRUCTURE_H_
#define DUX_SDK_RECORDS_PLAIN_STRUCTURE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/plain.h"
#include "product-sdk/records/plain_text.h"
#include "product-sdk/reply_text.h"

namespace dux::sdk {

/// A JSON object of any values, its keys written in sorted order.
using AnyMap = std::map<std::string, json::Any>;
using TextMap = std::map<std::string, std::string>;
using PlainFields = std::vector<plain::Field>;

template <class T>
struct PlainStructure;

/// A member of the wrong kind does not stop the others from being read.
inline constexpr plain::ReadOptions kPlainReadOptions{.read_on = true};
/// A record from a reply holds the numbers of its free-form maps as doubles,
/// as it prints them; a request keeps them at the value the user wrote.
inline constexpr plain::ReadOptions kPlainRecordOptions{.read_on = true, .numbers_as_doubles = true};

/// Room for the members of the largest structure, so that binding them takes
/// one allocation: a page reads its records one by one, many times.
inline PlainFields NewPlainFields() {
  PlainFields f;
  f.reserve(24);
  return f;
}

/// Reads an object into bound members.
Err ReadPlainFields(const json::Value& v, std::string_view type, const PlainFields& fields,
                    plain::ReadOptions options = kPlainReadOptions);

/// A record of a reply, read as the plain reader reads it.
template <class T>
Err ReadStructure(const json::Value& v, T* out) {
  PlainFields f = NewPlainFields();
  PlainStructure<T>::Bind(f, out);
  return ReadPlainFields(v, PlainStructure<T>::kType, f, kPlainRecordOptions);
}

// ---------------------------------------------------------------------------
// Sinks for Put.

/// Into a JSON tree.
class PlainTree {
 public:
  void Text(const char* key, const std::string& v) { o_.Set(key, json::Any::String(v)); }
  void TextIfAny(const char* key, const std::string& v) { o_.SetNonEmpty(key, v); }
  void TextsIfAny(const char* key, const std::vector<std::string>& v) { o_.SetNonEmpty(key, v); }
  void Int(const char* key, int64_t v) { o_.Set(key, json::Any::Int(v)); }
  void Bool(const char* key, bool v) { o_.Set(key, json::Any::Bool(v)); }
  void MapIfAny(const char* key, const AnyMap& m) {
    if (!m.empty()) o_.Set(key, plain::MapJSON(m));
  }
  void TextMapIfAny(const char* key, const TextMap& m) {
    if (!m.empty()) o_.Set(key, plain::TextMapJSON(m));
  }
  template <class T>
  void Object(const char* key, const T& v) {
    PlainTree inner;
    PlainStructure<T>::Put(inner, v);
    o_.Set(key, inner.Take());
  }
  json::Any Take() { return std::move(o_); }

 private:
  json::Any o_ = json::Any::Struct();
};

/// The structure's JSON tree.
template <class T>
json::Any StructureJSON(const T& v) {
  PlainTree o;
  PlainStructure<T>::Put(o, v);
  return o.Take();
}

/// Into a printer, as MarshalIndent writes the tree: indented text straight
/// from the structure, without a tree.
class PlainPrinted {
 public:
  // The object opens at the printer's place.
  explicit PlainPrinted(json::Printer* p) : p_(p) { p_->BeginObject(); }

  void Text(const char* key, const std::string& v) {
    p_->Key(key);
    p_->String(v);
  }
  void TextIfAny(const char* key, const std::string& v) {
    if (!v.empty()) Text(key, v);
  }
  void TextsIfAny(const char* key, const std::vector<std::string>& v);
  void Int(const char* key, int64_t v) {
    p_->Key(key);
    p_->Int(v);
  }
  void Bool(const char* key, bool v) {
    p_->Key(key);
    p_->Bool(v);
  }
  void MapIfAny(const char* key, const AnyMap& m);
  void TextMapIfAny(const char* key, const TextMap& m);
  template <class T>
  void Object(const char* key, const T& v) {
    p_->Key(key);
    PlainPrinted inner(p_);
    PlainStructure<T>::Put(inner, v);
    Keep(inner.Close());
  }
  // A value that did not write (a number no JSON holds) fails the record.
  Err Close() {
    p_->EndObject();
    return std::move(err_);
  }

 private:
  // The first failure is the one reported.
  void Keep(Err e) {
    if (e && !err_) err_ = std::move(e);
  }
  void Value(const std::string& v);
  void Value(const json::Any& v);
  template <class M>
  void Members(const char* key, const M& m);

  json::Printer* p_;
  Err err_;
};

/// Into a shape: how each member prints, which is how Bind has the reader
/// read it.
class PlainShaper {
 public:
  explicit PlainShaper(PlainShape* t) : t_(t) {}
  void Text(const char* key, const std::string&) { t_->Print(key, PlainKind::kText, false, PlainShown::kAlways); }
  void TextIfAny(const char* key, const std::string&) {
    t_->Print(key, PlainKind::kText, false, PlainShown::kNonEmpty);
  }
  void TextsIfAny(const char* key, const std::vector<std::string>&) {
    t_->Print(key, PlainKind::kText, true, PlainShown::kNonEmpty);
  }
  void Int(const char* key, int64_t) { t_->Print(key, PlainKind::kInt64, false, PlainShown::kAlways); }
  void Bool(const char* key, bool) { t_->Print(key, PlainKind::kBool, false, PlainShown::kAlways); }
  void MapIfAny(const char* key, const AnyMap&) { t_->Print(key, PlainKind::kAnyObject, false, PlainShown::kNonEmpty); }
  void TextMapIfAny(const char* key, const TextMap&) {
    t_->Print(key, PlainKind::kTextObject, false, PlainShown::kNonEmpty);
  }
  template <class T>
  void Object(const char* key, const T&);

 private:
  PlainShape* t_;
};

/// The structure's shape, made once: the member names from Bind, in the
/// reader's order of matching, how each prints from Put.
template <class T>
const PlainShape& PlainShapeOf() {
  static PlainShape shape;
  static const bool made = [] {
    T record;
    PlainFields f = NewPlainFields();
    PlainStructure<T>::Bind(f, &record);
    for (const plain::Field& field : f) shape.Read(field.name);
    PlainShaper sink(&shape);
    PlainStructure<T>::Put(sink, record);
    return true;
  }();
  (void)made;
  return shape;
}

template <class T>
void PlainShaper::Object(const char* key, const T&) {
  t_->Print(key, PlainKind::kRecord, false, PlainShown::kAlways, &PlainShapeOf<T>());
}

// ---------------------------------------------------------------------------
// Pages of records.

/// One page of records as a list call returns it.
template <class T>
struct RecordPage {
  std::optional<std::vector<T>> Items;  // absent prints null
  int64_t Total = 0;
  int64_t Limit = 0;
  int64_t Offset = 0;
  /// A page read only to be printed (HoldPage) keeps the reply's text here
  /// and its records in HeldItems, each checked to read, while Items is an
  /// empty list: a long page so never lives read at once.
  std::shared_ptr<const ReplyText> HeldText;
  std::vector<std::string_view> HeldItems;
};

/// `type` and `listType` name the page and its list of records in reading
/// errors; the list and each record are read as documents of their own.
struct PageNames {
  const char* type;
  const char* listType;
};

/// Reads the page's members, its list read by items.
Err ReadPageMembers(const json::Value& v, PageNames names, plain::Field items, int64_t* total, int64_t* limit,
                    int64_t* offset);

/// The page read whole.
template <class T>
Err ReadPage(const json::Value& v, PageNames names, RecordPage<T>* out) {
  auto items = plain::Struct("items", [out, names](const json::Value& list, plain::Reader&) {
    plain::Reader r("", kPlainReadOptions);
    return plain::ReadList<T>(
        list, r, names.listType, &out->Items,
        [](const json::Value& item, plain::Reader&, T* record) { return ReadStructure(item, record); });
  });
  return ReadPageMembers(v, names, std::move(items), &out->Total, &out->Limit, &out->Offset);
}

/// A record's text read as the plain reader reads a record of a reply.
Err ReadRecordText(std::string_view text, std::string_view type, const PlainFields& fields);

/// Reads the records of a held page one after another into one record whose
/// members are bound once, as ReadStructure reads each into a record of its
/// own: a page of many records pays for the bindings once, not once a record.
template <class T>
class HeldReader {
 public:
  HeldReader() : fields_(NewPlainFields()) { PlainStructure<T>::Bind(fields_, &record_); }
  HeldReader(const HeldReader&) = delete;
  HeldReader& operator=(const HeldReader&) = delete;

  /// The record as ReadStructure would have read it from text; an error
  /// leaves it holding what was read before the error, as ReadStructure
  /// does.
  Err Read(std::string_view text) {
    record_ = T{};
    return ReadRecordText(text, PlainStructure<T>::kType, fields_);
  }
  const T& record() const { return record_; }

 private:
  T record_;
  PlainFields fields_;  // bound to record_'s members
};

template <class T>
json::Any PageJSON(const RecordPage<T>& v) {
  json::Any o = json::Any::Struct();
  json::Any list;
  if (v.Items) {
    list = json::Any::Array();
    for (const T& item : *v.Items) list.Push(StructureJSON(item));
    // Each held record read as HoldPage read it when it checked it.
    HeldReader<T> reader;
    for (std::string_view item : v.HeldItems) {
      (void)reader.Read(item);
      list.Push(StructureJSON(reader.record()));
    }
  }
  o.Set("items", std::move(list));
  o.Set("total", json::Any::Int(v.Total));
  o.Set("limit", json::Any::Int(v.Limit));
  o.Set("offset", json::Any::Int(v.Offset));
  return o;
}

/// The top-level members of a page's text (data) read as ReadPage reads
/// them, but its list stands only as its span: each record's text goes to
/// check (an error fails the page), and those checked are kept in *held;
/// *present says whether the list was given (not null). False for anything
/// but a page that reads without error.
bool HoldPageText(std::string_view data, PageNames names, const std::function<Err(std::string_view item)>& check,
                  int64_t* total, int64_t* limit, int64_t* offset, std::vector<std::string_view>* held, bool* present);

/// ReadPage of a page's data text (a span of *text) for a caller that only
/// prints the page: its records stay text, each checked to read exactly as
/// ReadPage reads it, by the text route where it takes the record and by
/// the reader where not. False for anything but a page that reads without
/// error (out then in no particular state): ReadPage decides it, with its
/// error.
template <class T>
bool HoldPage(std::shared_ptr<const ReplyText> text, std::string_view data, PageNames names, RecordPage<T>* out) {
  PlainTextScan scan;
  HeldReader<T> reader;
  std::vector<std::string_view> held;
  bool present = false;
  const auto check = [&](std::string_view item) -> Err {
    // The reader judges only what the scan leaves to it.
    return scan.Takes(PlainShapeOf<T>(), item) ? nullptr : reader.Read(item);
  };
  if (!HoldPageText(data, names, check, &out->Total, &out->Limit, &out->Offset, &held, &present)) return false;
  out->Items.reset();
  if (present) out->Items.emplace();
  out->HeldItems = std::move(held);
  out->HeldText = std::move(text);
  return true;
}

/// Writes a held page: each record by the text route where it takes the
/// record, else by write (read again and written from the record).
Err WriteHeldPage(const std::vector<std::string_view>& items, int64_t total, int64_t limit, int64_t offset,
                  const PlainShape& shape, const std::function<Err(std::string_view item, json::Printer* p)>& write,
                  const std::function<bool(std::string_view)>& sink);

/// What MarshalIndent(PageJSON(page)) writes, in pieces handed to sink; a
/// held page's records are written one at a time. Output goes to the sink a
/// whole record at a time: a record that fails leaves nothing of itself
/// behind.
template <class T>
Err WritePage(const RecordPage<T>& page, const std::function<bool(std::string_view)>& sink) {
  if (!page.Items || page.HeldItems.empty()) return json::WriteIndented(PageJSON(page), sink);
  HeldReader<T> reader;
  const auto write = [&reader](std::string_view item, json::Printer* p) {
    PlainPrinted record(p);
    (void)reader.Read(item);
    PlainStructure<T>::Put(record, reader.record());
    return record.Close();
  };
  return WriteHeldPage(page.HeldItems, page.Total, page.Limit, page.Offset, PlainShapeOf<T>(), write, sink);
}

}  // namespace dux::sdk

#endif  // DUX_SDK_RECORDS_PLAIN_STRUCTURE_H_

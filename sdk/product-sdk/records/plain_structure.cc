/*
 * Reads plain records and pages from JSON and prints them back. PlainPrinted writes members
 * straight into a json::Printer, and each nested object is opened by a PlainPrinted of its own
 * that keeps the first error. HoldPageText reads a page's top members but leaves its list as spans
 * of the reply's text, checking each record. WriteHeldPage then prints those spans, by the text
 * scan where the shape takes them and by the caller's writer otherwise.
 */
#include "product-sdk/records/plain_structure.h"

namespace dux::sdk {

Err ReadPlainFields(const json::Value& v, std::string_view type, const PlainFields& fields,
                    plain::ReadOptions options) {
  plain::Reader r("", options);
  return r.Object(v, type, fields);
}

Err ReadRecordText(std::string_view text, std::string_view type, const PlainFields& fields) {
  json::Value v;
  // A text that is not JSON fails with the parser's error before any field is read.
  if (Err e = json::Parse(text, &v)) return e;
  return ReadPlainFields(v, type, fields, kPlainRecordOptions);
}

void PlainPrinted::TextsIfAny(const char* key, const std::vector<std::string>& v) {
  // An empty list prints nothing, not even its key.
  if (v.empty()) return;
  p_->Key(key);
  p_->BeginArray();
  for (const std::string& s : v) p_->String(s);
  p_->EndArray();
}

void PlainPrinted::Value(const std::string& v) { p_->String(v); }
void PlainPrinted::Value(const json::Any& v) { Keep(json::Print(v, p_)); }

// A map's members, its keys in ascending byte order as a map's are.
template <class M>
void PlainPrinted::Members(const char* key, const M& m) {
  if (m.empty()) return;
  p_->Key(key);
  // The inner printer opens the object when it is built and Close ends it, so the members fall
  // between them.
  PlainPrinted inner(p_);
  for (const auto& [k, v] : m) {
    p_->Key(k);
    inner.Value(v);
  }
  Keep(inner.Close());
}

void PlainPrinted::MapIfAny(const char* key, const AnyMap& m) { Members(key, m); }
void PlainPrinted::TextMapIfAny(const char* key, const TextMap& m) { Members(key, m); }

Err ReadPageMembers(const json::Value& v, PageNames names, plain::Field items, int64_t* total, int64_t* limit,
                    int64_t* offset) {
  return ReadPlainFields(
      v, names.type,
      {std::move(items), plain::Int64("total", total), plain::Int64("limit", limit), plain::Int64("offset", offset)});
}

bool HoldPageText(std::string_view data, PageNames names, const std::function<Err(std::string_view item)>& check,
                  int64_t* total, int64_t* limit, int64_t* offset, std::vector<std::string_view>* held, bool* present) {
  // Only syntactically valid text whose top value is an object is held; anything else is left for
  // ReadPage to decide.
  if (json::CheckSyntax(data)) return false;
  const size_t begin = json::SkipSpace(data, 0);
  if (data[begin] != '{') return false;
  json::Value top;
  top.kind = json::Value::Kind::kObject;
  // A name the reader would repair leaves the page to the reader.
  std::string name;
  const bool walked = json::EachMember(data, begin, &name, [&](std::string_view key, size_t i, size_t end) {
    json::Value value;
    // A list stays unparsed, with only its span kept, so the page's records are never built into a
    // tree all at once.
    if (data[i] == '[') {
      value.kind = json::Value::Kind::kArray;
      value.begin = i;
      value.end = end;
    } else if (json::Parse(data.substr(i, end - i), &value)) {
      return false;
    }
    top.members.emplace_back(std::string(key), std::move(value));
    return true;
  });
  // A value that fails to parse stops the walk and the page.
  if (!walked) return false;
  held->clear();
  *present = false;
  plain::Field items = plain::Struct("items", [&](const json::Value& list, plain::Reader& r) -> Err {
    // The last list named so wins, as ReadList replaces the one before.
    held->clear();
    *present = !list.is_null();
    // A null list counts as absent, not as an empty list.
    if (!*present) return nullptr;
    if (!list.is_array()) return r.TypeError(list, names.listType);
    Err failed;
    json::EachElement(data.substr(list.begin, list.end - list.begin), [&](std::string_view item) {
      // The first record that check rejects stops the walk, and its error fails the page.
      if ((failed = check(item))) return false;
      held->push_back(item);
      return true;
    });
    return failed;
  });
  return ReadPageMembers(top, names, std::move(items), total, limit, offset) == nullptr;
}

Err WriteHeldPage(const std::vector<std::string_view>& items, int64_t total, int64_t limit, int64_t offset,
                  const PlainShape& shape, const std::function<Err(std::string_view item, json::Printer* p)>& write,
                  const std::function<bool(std::string_view)>& sink) {
  json::Printer p(sink, 0, json::Printer::kWhenFlushed);
  p.BeginObject();
  p.Key("items");
  p.BeginArray();
  PlainTextScan scan;
  for (std::string_view item : items) {
    // The scan prints a record when its shape takes it; otherwise write reads the record again and
    // prints it from the record.
    if (scan.Takes(shape, item)) {
      scan.Write(&p);
    } else if (Err failed = write(item, &p)) {
      return failed;
    }
    // Flushes come only between records, so a record that fails never reaches the sink; a sink
    // that refuses ends the writing with no error.
    if (p.Buffered() >= 64 * 1024 && !p.Flush()) return nullptr;
  }
  p.EndArray();
  // Total, limit and offset follow the list, in the order PageJSON sets them.
  p.Key("total");
  p.Int(total);
  p.Key("limit");
  p.Int(limit);
  p.Key("offset");
  p.Int(offset);
  p.EndObject();
  p.Flush();
  return nullptr;
}

}  // namespace dux::sdk

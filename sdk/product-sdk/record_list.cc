#include "product-sdk/record_list.h"

#include <string>

namespace dux::sdk {
Err CannotUnmarshal(const json::Value& v, std::string_view type) {
  return Errorf("cannot unmarshal " + std::string(json::KindName(v.kind)) + " into value of type " + std::string(type));
}

namespace {

// The element's text read as the plain reader reads it into scratch (cleared
// first): *record is scratch, or null for a null element. False when it does
// not read.
bool ReadElement(std::string_view text, google::protobuf::Message* scratch, const google::protobuf::Message** record) {
  json::Value v;
  if (json::Parse(text, &v)) return false;
  *record = nullptr;
  if (v.is_null()) return true;
  // The reader merges into what is there; each element starts afresh.
  scratch->Clear();
  if (ReadRecordPlain(v, scratch) != nullptr) return false;
  *record = scratch;
  return true;
}

}  // namespace

bool EachPlainRecord(std::string_view list, google::protobuf::Message* scratch,
                     const std::function<bool(const google::protobuf::Message* record)>& each) {
  return json::EachElement(list, [&](std::string_view text) {
    const google::protobuf::Message* record;
    return ReadElement(text, scratch, &record) && each(record);
  });
}

bool HoldPlainRecords(std::string_view data, google::protobuf::Message* scratch,
                      const std::function<bool(const google::protobuf::Message* record, size_t index)>& accept,
                      std::string_view* list) {
  // The whole text parses before any element is looked at, as the whole
  // reading parses it first; the nesting bound then counts from the top.
  if (json::CheckSyntax(data)) return false;
  const size_t begin = json::SkipSpace(data, 0);
  if (data[begin] != '[') return false;
  const std::string_view items = data.substr(begin, json::SkipValue(data, begin) - begin);
  PlainTextPrinter text(scratch->GetDescriptor());
  size_t index = 0;
  std::string printed;
  const bool held = json::EachElement(items, [&](std::string_view element) {
    // An element the text route takes reads and prints; one a check must
    // look at is read.
    const size_t at = index++;
    if (!accept && text.Takes(element)) return true;
    const google::protobuf::Message* record;
    if (!ReadElement(element, scratch, &record)) return false;
    if (accept && !accept(record, at)) return false;
    // What the direct printer does not take must encode for the exact one,
    // which fails before it writes anything.
    return record == nullptr || RecordPrintsDirectly(*record) ||
           json::Marshal(RecordJSON(*record), &printed) == nullptr;
  });
  if (held) *list = items;
  return held;
}

void WriteHeldRecords(std::string_view list, google::protobuf::Message* scratch,
                      const std::function<bool(std::string_view)>& sink) {
  json::Printer p(sink);
  p.BeginArray();
  PlainTextPrinter text(scratch->GetDescriptor());
  json::EachElement(list, [&](std::string_view element) {
    if (text.Print(element, &p)) return p.ok();
    const google::protobuf::Message* m = nullptr;
    (void)ReadElement(element, scratch, &m);  // it read when the list was held
    if (m == nullptr) {
      p.Null();
    } else if (RecordPrintsDirectly(*m)) {
      PrintRecord(*m, &p);
    } else {
      (void)json::Print(RecordJSON(*m), &p);  // checked when the list was held
    }
    return p.ok();
  });
  if (!p.ok()) return;
  p.EndArray();
  p.Flush();
}

}  // namespace dux::sdk

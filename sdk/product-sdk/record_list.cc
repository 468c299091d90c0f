#include "product-sdk/record_list.h"

#include <string>

namespace dux::sdk {
Err CannotUnmarshal(const json::Value& v, std::string_view type) {
  return Errorf("cannot unmarshal " + std::string(json::KindName(v.kind)) + " into value of type " + std::string(type));
}

bool EachPlainRecord(std::string_view list, google::protobuf::Message* scratch,
                     const std::function<bool(const google::protobuf::Message* record)>& each) {
  return json::EachElement(list, [&](std::string_view text) {
    json::Value v;
    if (json::Parse(text, &v)) return false;
    if (v.is_null()) return each(nullptr);
    // The reader merges into what is there; each element starts afresh.
    scratch->Clear();
    return ReadRecordPlain(v, scratch) == nullptr && each(scratch);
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
  size_t index = 0;
  std::string printed;
  const bool held = EachPlainRecord(items, scratch, [&](const google::protobuf::Message* record) {
    if (!accept(record, index++)) return false;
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
  constexpr size_t kPiece = 64 << 10;
  std::string out = "[";
  std::string record;
  bool first = true;
  bool ok = true;
  // Each record as it stands in the list: one level in.
  auto indented = [&out](std::string_view piece) {
    for (size_t nl; (nl = piece.find('\n')) != std::string_view::npos; piece.remove_prefix(nl + 1)) {
      out.append(piece.substr(0, nl + 1));
      out += "  ";
    }
    out.append(piece);
    return true;
  };
  EachPlainRecord(list, scratch, [&](const google::protobuf::Message* m) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    if (m == nullptr) {
      out += "null";
    } else if (RecordPrintsDirectly(*m)) {
      WriteRecordIndented(*m, indented);
    } else {
      (void)json::MarshalIndent(RecordJSON(*m), &record);  // checked when the list was held
      indented(record);
    }
    if (out.size() >= kPiece) {
      ok = sink(out);
      out.clear();
    }
    return ok;
  });
  if (!ok) return;
  out += first ? "]" : "\n]";
  sink(out);
}

}  // namespace dux::sdk

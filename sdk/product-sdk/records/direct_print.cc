// The direct printer: a record straight to its indented text.
#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/records/direct.h"
#include "product-sdk/strconv.h"

namespace dux::sdk {
namespace record_detail {

// Linear search of the hold list for the entry whose owner and field both match; a null list finds
// nothing. Sub looks up a whole message by passing a null field, and Record passes a null owner
// for the root record's fields.
const Hold* FindHold(const Holds* holds, const Message* owner, const FieldDescriptor* fd) {
  if (holds == nullptr) return nullptr;
  for (const Hold& h : *holds) {
    if (h.owner == owner && h.field == fd) return &h;
  }
  return nullptr;
}

// Answers false for a depth past kDirectDepth, a NaN or infinite double or float among the set
// fields, or a Struct, Value or ListValue without a hold of its own. ListFields lists only set
// fields, so unset submessages are never visited.
bool Printable(const Message& msg, int depth, const Holds* holds) {
  if (depth > kDirectDepth) return false;
  const Descriptor* d = msg.GetDescriptor();
  const Known k = KnownType(d);
  // These types print only from held text through Sub, so one without a hold cannot be printed
  // here.
  if (k == Known::kStruct || k == Known::kValue || k == Known::kListValue) {
    return FindHold(holds, &msg, nullptr) != nullptr;
  }
  const Reflection* r = msg.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  r->ListFields(msg, &fields);
  for (const FieldDescriptor* fd : fields) {
    const bool rep = fd->is_repeated();
    const int n = rep ? r->FieldSize(msg, fd) : 1;
    for (int i = 0; i < n; ++i) {
      switch (fd->cpp_type()) {
        case FieldDescriptor::CPPTYPE_DOUBLE:
          if (!std::isfinite(rep ? r->GetRepeatedDouble(msg, fd, i) : r->GetDouble(msg, fd))) return false;
          break;
        case FieldDescriptor::CPPTYPE_FLOAT:
          if (!std::isfinite(rep ? r->GetRepeatedFloat(msg, fd, i) : r->GetFloat(msg, fd))) return false;
          break;
        case FieldDescriptor::CPPTYPE_MESSAGE:
          if (!Printable(rep ? r->GetRepeatedMessage(msg, fd, i) : r->GetMessage(msg, fd), depth + 1, holds)) {
            return false;
          }
          break;
        default: break;
      }
    }
  }
  return true;
}

// root_ must be set before the walk, since Record compares against it when it looks up holds.
void DirectPrinter::Run(const Message& msg) {
  root_ = &msg;
  Record(msg, 0);
}

// index is -1 for a singular field, otherwise the element's position. Enums print as their number,
// bytes as base64 text, and messages go through Sub so that a held value prints from its text.
void DirectPrinter::Element(const Message& msg, const FieldDescriptor* fd, int index, int depth) {
  const Reflection* r = msg.GetReflection();
  const bool rep = index >= 0;
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return p_->Int(rep ? r->GetRepeatedInt32(msg, fd, index) : r->GetInt32(msg, fd));
    case FieldDescriptor::CPPTYPE_INT64:
      return p_->Int(rep ? r->GetRepeatedInt64(msg, fd, index) : r->GetInt64(msg, fd));
    case FieldDescriptor::CPPTYPE_UINT32:
      return p_->Uint(rep ? r->GetRepeatedUInt32(msg, fd, index) : r->GetUInt32(msg, fd));
    case FieldDescriptor::CPPTYPE_UINT64:
      return p_->Uint(rep ? r->GetRepeatedUInt64(msg, fd, index) : r->GetUInt64(msg, fd));
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return p_->Double(rep ? r->GetRepeatedDouble(msg, fd, index) : r->GetDouble(msg, fd));
    case FieldDescriptor::CPPTYPE_FLOAT:
      return p_->Float(rep ? r->GetRepeatedFloat(msg, fd, index) : r->GetFloat(msg, fd));
    case FieldDescriptor::CPPTYPE_BOOL: return p_->Bool(rep ? r->GetRepeatedBool(msg, fd, index) : r->GetBool(msg, fd));
    case FieldDescriptor::CPPTYPE_ENUM:
      return p_->Int(rep ? r->GetRepeatedEnumValue(msg, fd, index) : r->GetEnumValue(msg, fd));
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      const std::string& s =
          rep ? r->GetRepeatedStringReference(msg, fd, index, &scratch) : r->GetStringReference(msg, fd, &scratch);
      return p_->String(fd->type() == FieldDescriptor::TYPE_BYTES ? Base64Encode(s) : s);
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      return Sub(rep ? r->GetRepeatedMessage(msg, fd, index) : r->GetMessage(msg, fd), depth);
  }
}

void DirectPrinter::Sub(const Message& msg, int depth) {
  if (const Hold* held = FindHold(holds_, &msg, nullptr)) {
    // Checked when the reply was read; walked again for its containers' ends.
    size_t pos = 0;
    // free_ends_ is shared between calls, so it is emptied before each scan.
    free_ends_.Clear();
    free_check_.Run(held->text, &pos, KnownType(msg.GetDescriptor()), &free_ends_);
    return json::PrintText(held->text, json::kAnyRules, p_, &free_ends_.Ends());
  }
  Record(msg, depth);
}

void DirectPrinter::Record(const Message& msg, int depth) {
  const Descriptor* d = msg.GetDescriptor();
  const Reflection* r = msg.GetReflection();
  p_->BeginObject();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* fd = d->field(i);
    // The root record's holds are stored with a null owner, so &msg is replaced by nullptr there.
    const Hold* held = fd->is_repeated() ? FindHold(holds_, &msg == root_ ? nullptr : &msg, fd) : nullptr;
    // A hold stands for the whole field: n is 1 for non-empty held text and 0 otherwise. For
    // singular fields n stays 0 and is not used.
    const int n = held != nullptr ? !held->empty : fd->is_repeated() ? r->FieldSize(msg, fd) : 0;
    // A field without presence is skipped at its zero value, so an int32 of 0 in such a record
    // prints no key.
    if (fd->is_repeated() ? n == 0 : !(fd->has_presence() ? r->HasField(msg, fd) : !IsZero(msg, fd))) continue;
    p_->Key(fd->name());
    if (!fd->is_repeated()) {
      Element(msg, fd, -1, depth + 1);
      continue;
    }
    if (held != nullptr) {
      fd->is_map() ? HeldMap(msg, fd, held->text, depth + 1) : HeldList(msg, fd, held->text, depth + 1);
      continue;
    }
    if (fd->is_map()) {
      Map(msg, fd, n, depth + 1);
      continue;
    }
    p_->BeginArray();
    // The loop stops early once the printer reports an error.
    for (int k = 0; k < n && p_->ok(); ++k) Element(msg, fd, k, depth + 2);
    p_->EndArray();
  }
  p_->EndObject();
}

// Keys sort as text, so integer keys 10 and 9 print as "10" then "9". Among duplicates only the
// last entry in field order prints: entries b@0, a@1, b@2 sort stably to a@1, b@0, b@2; b@0 is
// skipped because the next key matches, and b@2 prints.
void DirectPrinter::Map(const Message& msg, const FieldDescriptor* fd, int n, int depth) {
  const Reflection* r = msg.GetReflection();
  const FieldDescriptor* key_fd = fd->message_type()->map_key();
  const FieldDescriptor* value_fd = fd->message_type()->map_value();
  std::vector<std::pair<std::string, int>> order;
  order.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) order.emplace_back(MapKeyText(r->GetRepeatedMessage(msg, fd, k), key_fd), k);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  p_->BeginObject();
  for (size_t k = 0; k < order.size(); ++k) {
    if (k + 1 < order.size() && order[k + 1].first == order[k].first) continue;
    p_->Key(order[k].first);
    Element(r->GetRepeatedMessage(msg, fd, order[k].second), value_fd, -1, depth + 1);
  }
  p_->EndObject();
}

// Made from the factory prototype on first use, then reused; keying by level_ keeps a held list
// nested in another from overwriting the outer one's scratch mid-print.
Message* DirectPrinter::Scratch(const Message& from, const Descriptor* d) {
  std::unique_ptr<Message>& m = scratch_[{level_, d}];
  if (m == nullptr) m.reset(from.GetReflection()->GetMessageFactory()->GetPrototype(d)->New());
  return m.get();
}

// Each element is decoded from the held text into a scratch copy of the owning record and printed
// from there as element 0. holds_ points at that element's own holds only while it prints and is
// restored before the next read. The do-while reads at least one element, which Record ensures by
// skipping empty holds.
void DirectPrinter::HeldList(const Message& msg, const FieldDescriptor* fd, std::string_view text, int depth) {
  Message* scratch = Scratch(msg, msg.GetDescriptor());
  ++level_;
  const Holds* outer = holds_;
  Holds inner;
  DirectDecoder items(text, DirectDecoder::Mode::kSkip, &inner);
  items.Take('[');
  p_->BeginArray();
  do {
    inner.clear();
    items.NextValue(scratch, fd);
    holds_ = &inner;
    Element(*scratch, fd, 0, depth + 1);
    holds_ = outer;
  } while (p_->ok() && items.Take(','));
  p_->EndArray();
  --level_;
}

// A first pass checks that the keys already rise strictly; if so, entries print in a second pass
// as they stand, otherwise key and offset pairs are sorted first. Each value is decoded at its
// offset into the scratch entry and printed with its own holds, as in HeldList.
void DirectPrinter::HeldMap(const Message& msg, const FieldDescriptor* fd, std::string_view text, int depth) {
  const FieldDescriptor* key_fd = fd->message_type()->map_key();
  const FieldDescriptor* value_fd = fd->message_type()->map_value();
  Message* entry = Scratch(msg, fd->message_type());
  ++level_;
  const Holds* outer = holds_;
  Holds inner;
  DirectDecoder values(text, DirectDecoder::Mode::kSkip, &inner);
  auto write = [&](const std::string& key, size_t at) {
    p_->Key(key);
    inner.clear();
    values.ValueAt(at, entry, value_fd);
    holds_ = &inner;
    Element(*entry, value_fd, -1, depth + 1);
    holds_ = outer;
    // The sorted loop below stops once this returns false.
    return p_->ok();
  };
  bool ordered = true;
  bool first = true;
  std::string last;
  DirectDecoder keys(text);
  keys.EachEntry(key_fd, entry, [&](const std::string& key, size_t) {
    // A key not strictly above the one before, such as "b" after "c" or a repeat, marks the map
    // unordered.
    if (!first && !(last < key)) return ordered = false;
    first = false;
    last = key;
    return true;
  });
  p_->BeginObject();
  if (ordered) {
    keys.EachEntry(key_fd, entry, write);
  } else {
    std::vector<std::pair<std::string, size_t>> order;
    keys.EachEntry(key_fd, entry, [&](const std::string& key, size_t at) {
      order.emplace_back(key, at);
      return true;
    });
    std::sort(order.begin(), order.end());
    for (const auto& [key, at] : order) {
      if (!write(key, at)) break;
    }
  }
  p_->EndObject();
  --level_;
}

}  // namespace record_detail

using namespace record_detail;

bool RecordPrintsDirectly(const Message& msg) { return Printable(msg, 0); }

// Builds a Printer on sink and returns Flush's result, so a failure of the printer or the sink
// shows in the return value.
bool WriteRecordIndented(const Message& msg, const std::function<bool(std::string_view)>& sink) {
  json::Printer p(sink);
  DirectPrinter(&p).Run(msg);
  return p.Flush();
}

// Does not flush p, unlike WriteRecordIndented.
void PrintRecord(const Message& msg, json::Printer* p) { DirectPrinter(p).Run(msg); }

}  // namespace dux::sdk

/*
 * Reads a parsed JSON value into a protobuf record by reflection. Members are matched to fields
 * through MatchName, members with no field are skipped, and the first error stops the read,
 * leaving the record partly filled. ReadRecordPlain hands Struct, Value and ListValue to
 * DecodeMessage and other records to ReadPlain, which passes each member to ReadPlainField. That
 * function routes maps, lists and single values to ReadPlainScalar, or for records to
 * ReadPlainMessageValue, which recurses into ReadPlain one level deeper. Depth counts records and
 * is bounded by kMaxDepth.
 */
#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "product-sdk/records/internal.h"
#include "product-sdk/strconv.h"

namespace dux::sdk::record_detail {

// ---------------------------------------------------------------------------
// ReadRecordPlain: the plain reader.

namespace {

// MatchName gives an index below n for a match; any other index means the member has no field, and
// ReadPlain skips it.
const FieldDescriptor* PlainField(const Descriptor* d, const std::string& name) {
  const auto n = static_cast<size_t>(d->field_count());
  const size_t i = MatchName(n, name, [d](size_t k) -> const std::string& { return d->field(static_cast<int>(k))->name(); });
  return i < n ? d->field(static_cast<int>(i)) : nullptr;
}

// Map fields name their key and value types as map<K, V>; every other field uses TypeName.
std::string PlainTypeName(const FieldDescriptor* fd) {
  if (fd->is_map()) {
    return "map<" + TypeName(fd->message_type()->map_key()) + ", " + TypeName(fd->message_type()->map_value()) + ">";
  }
  return TypeName(fd);
}

// Builds texts such as "cannot unmarshal bool into field Item.count of type ...", naming the
// containing record and the field.
Err CannotRead(std::string_view what, const FieldDescriptor* fd) {
  return Errorf("cannot unmarshal " + std::string(what) + " into field " + fd->containing_type()->name() + "." +
                fd->name() + " of type " + PlainTypeName(fd));
}

Err CannotRead(const Value& v, const FieldDescriptor* fd) { return CannotRead(json::KindName(v.kind), fd); }

// Declared ahead because ReadPlainMessageValue recurses back into it.
Err ReadPlain(const Value& v, Message* msg, int depth);

// An unsigned field takes no sign at all, not even on -0.
bool IsUnsigned(const FieldDescriptor* fd) {
  return fd->cpp_type() == FieldDescriptor::CPPTYPE_UINT32 || fd->cpp_type() == FieldDescriptor::CPPTYPE_UINT64;
}

// One scalar (set, or appended for a repeated field). A null is handled by
// the caller.
Err ReadPlainScalar(const Value& v, Message* msg, const FieldDescriptor* fd) {
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_ENUM: {
      // Only a JSON number is taken here, so a quoted "12" or an enum name fails and the error
      // names the value's kind.
      if (!v.is_number()) return CannotRead(v, fd);
      // SplitNumber's parts are checked directly rather than through IntegerLiteral, so integral
      // spellings such as 1.0 or 1e3 fail here, and "-0" fails for unsigned fields.
      NumberParts parts;
      bool negative;
      uint64_t magnitude;
      // Integer literals only: no fraction, no exponent.
      if (!SplitNumber(v.text, &parts) || parts.has_frac || parts.has_exp ||
          !IntegralValue(parts, &negative, &magnitude) || (negative && IsUnsigned(fd))) {
        return CannotRead("number " + v.text, fd);
      }
      // A magnitude outside the field's range fails here, e.g. 4294967296 for a uint32.
      if (!StoreInteger(msg, fd, negative, magnitude)) return CannotRead("number " + v.text, fd);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      if (!v.is_number()) return CannotRead(v, fd);
      double d;
      if (!LiteralDouble(v.text, &d)) return CannotRead("number " + v.text, fd);
      SetOrAdd(msg, fd, d, &Reflection::SetDouble, &Reflection::AddDouble);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      if (!v.is_number()) return CannotRead(v, fd);
      float f;
      if (!LiteralFloat(v.text, &f)) return CannotRead("number " + v.text, fd);
      SetOrAdd(msg, fd, f, &Reflection::SetFloat, &Reflection::AddFloat);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      if (!v.is_bool()) return CannotRead(v, fd);
      SetOrAdd(msg, fd, v.boolean, &Reflection::SetBool, &Reflection::AddBool);
      return nullptr;
    case FieldDescriptor::CPPTYPE_STRING: {
      if (!v.is_string()) return CannotRead(v, fd);
      std::string s = v.text;
      // Bytes arrive as base64 text and are stored decoded; text that does not decode fails, and
      // the error quotes it.
      if (fd->type() == FieldDescriptor::TYPE_BYTES && !DecodeProtoBase64(v.text, &s)) {
        return CannotRead("string " + Quote(v.text), fd);
      }
      SetOrAdd(msg, fd, std::move(s), &Reflection::SetString, &Reflection::AddString);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
  // Only the message case reaches this line; callers send message fields to ReadPlainMessageValue.
  return CannotRead(v, fd);
}

// A non-null message value into sub. Struct, Value and ListValue read their
// natural JSON with the mapping's rules, replacing what was there; other
// records merge member by member.
Err ReadPlainMessageValue(const Value& v, Message* sub, const FieldDescriptor* fd, int depth) {
  switch (KnownType(sub->GetDescriptor())) {
    case Known::kStruct:
    case Known::kValue:
    // Clearing first means these types replace what was there instead of merging; the field name
    // and the next depth go to DecodeMessage.
    case Known::kListValue: sub->Clear(); return DecodeMessage(v, sub, fd->name(), depth + 1);
    default: break;
  }
  // Other records must come as a JSON object, and fields it does not name keep their current
  // values.
  if (!v.is_object()) return CannotRead(v, fd);
  return ReadPlain(v, sub, depth + 1);
}

// A null list element or map value: the zero value of its type (a null
// Value for Value elements, which prints as null).
void AddZero(Message* msg, const FieldDescriptor* fd) {
  const Reflection* r = msg->GetReflection();
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: r->AddInt32(msg, fd, 0); break;
    case FieldDescriptor::CPPTYPE_INT64: r->AddInt64(msg, fd, 0); break;
    case FieldDescriptor::CPPTYPE_UINT32: r->AddUInt32(msg, fd, 0); break;
    case FieldDescriptor::CPPTYPE_UINT64: r->AddUInt64(msg, fd, 0); break;
    case FieldDescriptor::CPPTYPE_DOUBLE: r->AddDouble(msg, fd, 0); break;
    case FieldDescriptor::CPPTYPE_FLOAT: r->AddFloat(msg, fd, 0); break;
    case FieldDescriptor::CPPTYPE_BOOL: r->AddBool(msg, fd, false); break;
    case FieldDescriptor::CPPTYPE_ENUM: r->AddEnumValue(msg, fd, 0); break;
    case FieldDescriptor::CPPTYPE_STRING: r->AddString(msg, fd, std::string()); break;
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      Message* sub = r->AddMessage(msg, fd);
      // Other message elements are added empty.
      if (IsValueMessage(fd)) sub->GetReflection()->SetEnumValue(sub, sub->GetDescriptor()->FindFieldByNumber(1), 0);
      break;
    }
  }
}

Err ReadPlainMapKey(const std::string& key, Message* entry, const FieldDescriptor* key_fd, const FieldDescriptor* fd) {
  const Reflection* r = entry->GetReflection();
  bool negative;
  uint64_t magnitude;
  switch (key_fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING: r->SetString(entry, key_fd, key); return nullptr;
    case FieldDescriptor::CPPTYPE_BOOL:
      // Only the exact texts "true" and "false" are taken, so "True" or "1" fail.
      if (key != "true" && key != "false") return CannotRead("string " + Quote(key), fd);
      r->SetBool(entry, key_fd, key == "true");
      return nullptr;
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64:
      // The key may carry a sign, but a minus on an unsigned key (even "-0") fails, as does a
      // value past the key type's range, e.g. "-1" for a uint64 key.
      if (!DecimalKey(key, true, &negative, &magnitude) || (negative && IsUnsigned(key_fd)) ||
          !StoreInteger(entry, key_fd, negative, magnitude)) {
        return CannotRead("number " + key, fd);
      }
      return nullptr;
    default: return CannotRead("string " + Quote(key), fd);
  }
}

Err ReadPlainField(const Value& v, Message* msg, const FieldDescriptor* fd, int depth) {
  const Reflection* r = msg->GetReflection();
  if (fd->is_map()) {
    if (v.is_null()) {
      // A null map drops every entry, while an object adds to them.
      r->ClearField(msg, fd);
      return nullptr;
    }
    if (!v.is_object()) return CannotRead(v, fd);
    // Entries join those already there; a later entry for a key replaces the
    // earlier one.
    const FieldDescriptor* key_fd = fd->message_type()->map_key();
    const FieldDescriptor* value_fd = fd->message_type()->map_value();
    for (const auto& [key, member] : v.members) {
      Message* entry = r->AddMessage(msg, fd);
      Err err = ReadPlainMapKey(key, entry, key_fd, fd);
      if (err) return err;
      // A null member leaves the entry's value at its default. A Value message is the one
      // exception: its field 1 is set to enum 0, as in AddZero.
      if (member.is_null()) {
        if (IsValueMessage(value_fd)) {
          Message* val = entry->GetReflection()->MutableMessage(entry, value_fd);
          val->GetReflection()->SetEnumValue(val, val->GetDescriptor()->FindFieldByNumber(1), 0);
        }
        continue;
      }
      err =
          value_fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE
              ? ReadPlainMessageValue(member, entry->GetReflection()->MutableMessage(entry, value_fd), value_fd, depth)
              : ReadPlainScalar(member, entry, value_fd);
      if (err) return err;
    }
    return nullptr;
  }
  if (fd->is_repeated()) {
    if (v.is_null()) {
      r->ClearField(msg, fd);
      return nullptr;
    }
    if (!v.is_array()) return CannotRead(v, fd);
    // Unlike maps, a list replaces the field: it is cleared before the array's items are appended.
    r->ClearField(msg, fd);
    for (const Value& item : v.items) {
      if (item.is_null()) {
        // A null item still takes its place as the element type's zero value, so positions match
        // the JSON array.
        AddZero(msg, fd);
        continue;
      }
      Err err = fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE
                    ? ReadPlainMessageValue(item, r->AddMessage(msg, fd), fd, depth)
                    : ReadPlainScalar(item, msg, fd);
      if (err) return err;
    }
    return nullptr;
  }
  if (v.is_null()) {
    // A plain scalar keeps its value; anything that can be absent becomes
    // absent.
    if (fd->has_presence()) r->ClearField(msg, fd);
    return nullptr;
  }
  if (fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    // MutableMessage creates the record if it is absent, so an object merges into any value
    // already there.
    return ReadPlainMessageValue(v, r->MutableMessage(msg, fd), fd, depth);
  }
  return ReadPlainScalar(v, msg, fd);
}

Err ReadPlain(const Value& v, Message* msg, int depth) {
  // Depths 0 through kMaxDepth are read; a record nested one level past that fails before any of
  // its members are touched.
  if (depth > kMaxDepth) return TooDeep();
  const Descriptor* d = msg->GetDescriptor();
  // Members are read in the order v holds them, so if two members name the same field, the later
  // one is applied over the earlier one.
  for (const auto& [name, member] : v.members) {
    const FieldDescriptor* fd = PlainField(d, name);
    if (fd == nullptr) continue;
    Err err = ReadPlainField(member, msg, fd, depth);
    if (err) return err;
  }
  return nullptr;
}

}  // namespace

}  // namespace dux::sdk::record_detail

namespace dux::sdk {

using namespace record_detail;

Err ReadRecordPlain(const json::Value& v, Message* msg) {
  // A top-level null leaves msg as it was and is not an error.
  if (v.is_null()) return nullptr;
  switch (KnownType(msg->GetDescriptor())) {
    case Known::kStruct:
    case Known::kValue:
    case Known::kListValue: msg->Clear(); return DecodeMessage(v, msg, std::string(), 0);
    default: break;
  }
  // A top-level array, for example, gives "cannot unmarshal array into value of type Item".
  if (!v.is_object()) {
    return Errorf("cannot unmarshal " + std::string(json::KindName(v.kind)) + " into value of type " +
                  msg->GetDescriptor()->name());
  }
  return ReadPlain(v, msg, 0);
}

}  // namespace dux::sdk

/*
 * Turns a protobuf record into a json::Any tree by reflection. MessageJSON visits the fields in
 * descriptor order, printing a map as an object keyed by its keys' text, a repeated field as an
 * array, and a singular field as its element. Struct, Value and ListValue print as the plain JSON
 * they hold, through StructJSON, ValueJSON and ListValueJSON, which recurse into one another. Each
 * nested step raises depth, and past kMaxDepth a raw empty value comes back in place of the
 * subtree. RecordJSON is the entry point and starts at depth 0.
 */
#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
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
// RecordJSON: the record printer.

namespace {

// Declared ahead because StructJSON and ListValueJSON call it, and it calls them back.
json::Any ValueJSON(const Message& msg, int depth);

// Field 1 of a Struct is a map of string keys to Value entries; each entry's value prints one
// level deeper. Reached from ValueJSON (already at depth + 1), one Value holding a Struct holding
// a Value costs two levels per layer of nesting.
json::Any StructJSON(const Message& msg, int depth) {
  json::Any out = json::Any::Map();
  const FieldDescriptor* fields = msg.GetDescriptor()->FindFieldByNumber(1);
  const FieldDescriptor* key_fd = fields->message_type()->map_key();
  const FieldDescriptor* value_fd = fields->message_type()->map_value();
  const Reflection* r = msg.GetReflection();
  for (int i = 0, n = r->FieldSize(msg, fields); i < n; ++i) {
    const Message& entry = r->GetRepeatedMessage(msg, fields, i);
    const Reflection* er = entry.GetReflection();
    out.Set(er->GetString(entry, key_fd), ValueJSON(er->GetMessage(entry, value_fd), depth + 1));
  }
  return out;
}

// Field 1 is the repeated Value list; the elements keep their order, each one level deeper.
json::Any ListValueJSON(const Message& msg, int depth) {
  json::Any out = json::Any::Array();
  const FieldDescriptor* values = msg.GetDescriptor()->FindFieldByNumber(1);
  const Reflection* r = msg.GetReflection();
  for (int i = 0, n = r->FieldSize(msg, values); i < n; ++i) {
    out.Push(ValueJSON(r->GetRepeatedMessage(msg, values, i), depth + 1));
  }
  return out;
}

json::Any ValueJSON(const Message& msg, int depth) {
  if (depth > kMaxDepth) return json::Any::Raw("");  // fails the encoding
  const Descriptor* d = msg.GetDescriptor();
  const Reflection* r = msg.GetReflection();
  // The Value message has one oneof; when nothing in it is set, the value prints as null.
  const FieldDescriptor* set = r->GetOneofFieldDescriptor(msg, d->oneof_decl(0));
  if (set == nullptr) return json::Any::Null();
  // Cases go by the oneof's field numbers: 2 number, 3 string, 4 bool, 5 struct, 6 list. Field 1
  // (the null case) and anything else fall to default and print null.
  switch (set->number()) {
    case 2: return json::Any::Double(r->GetDouble(msg, set));
    case 3: return json::Any::String(r->GetString(msg, set));
    case 4: return json::Any::Bool(r->GetBool(msg, set));
    case 5: return StructJSON(r->GetMessage(msg, set), depth + 1);
    case 6: return ListValueJSON(r->GetMessage(msg, set), depth + 1);
    default: return json::Any::Null();
  }
}

// One scalar or message of a field; index < 0 for a singular field.
json::Any ElementJSON(const Message& msg, const FieldDescriptor* fd, int index, int depth) {
  // index picks the getter: index >= 0 reads that element of a repeated field, and -1 reads the
  // singular value. A map entry's value is read this way with -1.
  const Reflection* r = msg.GetReflection();
  const bool rep = index >= 0;
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return json::Any::Int(rep ? r->GetRepeatedInt32(msg, fd, index) : r->GetInt32(msg, fd));
    case FieldDescriptor::CPPTYPE_INT64:
      return json::Any::Int(rep ? r->GetRepeatedInt64(msg, fd, index) : r->GetInt64(msg, fd));
    case FieldDescriptor::CPPTYPE_UINT32:
      return json::Any::Uint(rep ? r->GetRepeatedUInt32(msg, fd, index) : r->GetUInt32(msg, fd));
    case FieldDescriptor::CPPTYPE_UINT64:
      return json::Any::Uint(rep ? r->GetRepeatedUInt64(msg, fd, index) : r->GetUInt64(msg, fd));
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return json::Any::Double(rep ? r->GetRepeatedDouble(msg, fd, index) : r->GetDouble(msg, fd));
    case FieldDescriptor::CPPTYPE_FLOAT:
      return json::Any::Float(rep ? r->GetRepeatedFloat(msg, fd, index) : r->GetFloat(msg, fd));
    case FieldDescriptor::CPPTYPE_BOOL:
      return json::Any::Bool(rep ? r->GetRepeatedBool(msg, fd, index) : r->GetBool(msg, fd));
    // An enum prints as its number, not its name; an unknown number prints as it is.
    case FieldDescriptor::CPPTYPE_ENUM:
      return json::Any::Int(rep ? r->GetRepeatedEnumValue(msg, fd, index) : r->GetEnumValue(msg, fd));
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string s = rep ? r->GetRepeatedString(msg, fd, index) : r->GetString(msg, fd);
      // Bytes print as Base64 text, so arbitrary bytes stay valid JSON strings.
      if (fd->type() == FieldDescriptor::TYPE_BYTES) s = Base64Encode(s);
      return json::Any::String(std::move(s));
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // A nested message recurses one level deeper, so depth bounds nesting through any mix of
      // fields.
      return MessageJSON(rep ? r->GetRepeatedMessage(msg, fd, index) : r->GetMessage(msg, fd), depth + 1);
  }
  return json::Any::Null();
}

}  // namespace

// Whether a field without presence holds its zero value. A double -0 is
// zero, as a float compare says.
bool IsZero(const Message& msg, const FieldDescriptor* fd) {
  // MessageJSON calls this only for singular fields without presence; a message field counts as
  // zero when it is not set. A cpp type not listed answers true.
  const Reflection* r = msg.GetReflection();
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return r->GetInt32(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_INT64: return r->GetInt64(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_UINT32: return r->GetUInt32(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_UINT64: return r->GetUInt64(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_DOUBLE: return r->GetDouble(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_FLOAT: return r->GetFloat(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_BOOL: return !r->GetBool(msg, fd);
    case FieldDescriptor::CPPTYPE_ENUM: return r->GetEnumValue(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_STRING: return r->GetString(msg, fd).empty();
    case FieldDescriptor::CPPTYPE_MESSAGE: return !r->HasField(msg, fd);
  }
  return true;
}

// Integer keys print in decimal (an int32 key of -5 gives "-5"), bool keys as "true" or "false",
// and string keys as they are. These are object member names, so every kind of key becomes text.
std::string MapKeyText(const Message& entry, const FieldDescriptor* key_fd) {
  const Reflection* r = entry.GetReflection();
  switch (key_fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return std::to_string(r->GetInt32(entry, key_fd));
    case FieldDescriptor::CPPTYPE_INT64: return std::to_string(r->GetInt64(entry, key_fd));
    case FieldDescriptor::CPPTYPE_UINT32: return std::to_string(r->GetUInt32(entry, key_fd));
    case FieldDescriptor::CPPTYPE_UINT64: return std::to_string(r->GetUInt64(entry, key_fd));
    case FieldDescriptor::CPPTYPE_BOOL: return r->GetBool(entry, key_fd) ? "true" : "false";
    default: return r->GetString(entry, key_fd);
  }
}

json::Any MessageJSON(const Message& msg, int depth) {
  // Checked first, so every entry point, including the well-known types below, stops at the same
  // depth.
  if (depth > kMaxDepth) return json::Any::Raw("");  // fails the encoding
  const Descriptor* d = msg.GetDescriptor();
  switch (KnownType(d)) {
    case Known::kStruct: return StructJSON(msg, depth);
    case Known::kValue: return ValueJSON(msg, depth);
    case Known::kListValue: return ListValueJSON(msg, depth);
    default: break;  // Timestamp and the wrappers print as the records they are
  }
  const Reflection* r = msg.GetReflection();
  json::Any out = json::Any::Struct();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* fd = d->field(i);
    if (fd->is_map()) {
      int n = r->FieldSize(msg, fd);
      // An empty map prints no member at all, not {}.
      if (n == 0) continue;
      const FieldDescriptor* key_fd = fd->message_type()->map_key();
      const FieldDescriptor* value_fd = fd->message_type()->map_value();
      json::Any map = json::Any::Map();
      // A map filled through reflection may still hold a key twice; the
      // later entry is the one the map keeps, and Set lets it replace.
      for (int k = 0; k < n; ++k) {
        const Message& entry = r->GetRepeatedMessage(msg, fd, k);
        map.Set(MapKeyText(entry, key_fd), ElementJSON(entry, value_fd, -1, depth));
      }
      out.Set(fd->name(), std::move(map));
    } else if (fd->is_repeated()) {
      int n = r->FieldSize(msg, fd);
      // An empty repeated field is likewise left out, not printed as [].
      if (n == 0) continue;
      json::Any list = json::Any::Array();
      for (int k = 0; k < n; ++k) list.Push(ElementJSON(msg, fd, k, depth));
      out.Set(fd->name(), std::move(list));
    } else {
      // A field with presence prints whenever it is set, even to its zero; one without presence
      // prints only when not zero. For example, a plain proto3 int32 of 0 is left out, while an
      // optional int32 set to 0 prints 0.
      bool present = fd->has_presence() ? r->HasField(msg, fd) : !IsZero(msg, fd);
      if (present) out.Set(fd->name(), ElementJSON(msg, fd, -1, depth));
    }
  }
  return out;
}

}  // namespace dux::sdk::record_detail

namespace dux::sdk {

using namespace record_detail;

// Starts at depth 0, so a top-level record may nest kMaxDepth levels before the encoding fails.
json::Any RecordJSON(const Message& msg) { return MessageJSON(msg, 0); }

}  // namespace dux::sdk

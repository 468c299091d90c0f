/*
 * Decodes a parsed JSON tree into a protobuf message through reflection, following the protobuf
 * JSON mapping. DecodeRecord parses the text, and DecodeRecordValue clears the message and refuses
 * repaired strings. DecodeMessage then branches on the message's well-known kind. Struct, Value
 * and ListValue recurse into one another, a Timestamp is read from RFC 3339 text, and a wrapper is
 * read as its bare scalar. Any other message goes to DecodeFields, which resolves member names and
 * sends each member to a map, a list or DecodeElement. A depth counter passed down the calls is
 * checked against kMaxDepth, and the first error stops the walk with msg keeping whatever was set
 * before it.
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
// DecodeRecord: the protobuf JSON mapping at its default settings.

namespace {

// Sets (or, for a repeated field, appends) an integer given as a number or
// as a text that is wholly a JSON number; false when it is neither or does
// not fit the field's type.
bool DecodeInteger(const Value& v, Message* msg, const FieldDescriptor* fd) {
  // Numbers and strings both go through their text, so 12, "12", 1e3, "1.0" and -0 are accepted,
  // while 1.5 or "abc" fail.
  if (!v.is_number() && !v.is_string()) return false;
  bool negative;
  uint64_t magnitude;
  return IntegerLiteral(v.text, &negative, &magnitude) && StoreInteger(msg, fd, negative, magnitude);
}

// Sets (or, for a repeated field, appends) one scalar read with the mapping's
// rules. `name` is the field named in errors.
Err DecodeScalar(const Value& v, Message* msg, const FieldDescriptor* fd, const std::string& name) {
  auto invalid = [&] { return Invalid(TypeName(fd), name, v); };
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64: return DecodeInteger(v, msg, fd) ? nullptr : invalid();
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: {
      const bool is_float = fd->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT;
      double d = 0;
      float f = 0;
      // The three special values are taken only as strings with exactly these spellings, and the
      // float cast keeps them special.
      if (v.is_string() && (v.text == "NaN" || v.text == "Infinity" || v.text == "-Infinity")) {
        d = v.text == "NaN"        ? std::numeric_limits<double>::quiet_NaN()
            : v.text == "Infinity" ? std::numeric_limits<double>::infinity()
                                   : -std::numeric_limits<double>::infinity();
        f = static_cast<float>(d);
      } else if (v.is_number() || v.is_string()) {
        // A float is converted straight from the text rather than through a double. A literal that
        // overflows the field's own type fails.
        bool ok = is_float ? LiteralFloat(v.text, &f) : LiteralDouble(v.text, &d);
        if (!ok) return invalid();
      } else {
        return invalid();
      }
      if (is_float) {
        SetOrAdd(msg, fd, f, &Reflection::SetFloat, &Reflection::AddFloat);
      } else {
        SetOrAdd(msg, fd, d, &Reflection::SetDouble, &Reflection::AddDouble);
      }
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      if (!v.is_bool()) return invalid();
      SetOrAdd(msg, fd, v.boolean, &Reflection::SetBool, &Reflection::AddBool);
      return nullptr;
    case FieldDescriptor::CPPTYPE_STRING: {
      if (!v.is_string()) return invalid();
      std::string s = v.text;
      // A bytes field takes base64 text, and the decoded bytes replace the copy. A string field
      // keeps the text as it is.
      if (fd->type() == FieldDescriptor::TYPE_BYTES && !DecodeProtoBase64(v.text, &s)) return invalid();
      SetOrAdd(msg, fd, std::move(s), &Reflection::SetString, &Reflection::AddString);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      int number = 0;
      // Null is a value only for NullValue, where it stands for number 0. For any other enum a
      // null falls through to the error below.
      if (v.is_null() && IsNullValueEnum(fd)) {
        number = 0;
      } else if (v.is_string()) {
        const auto* ev = fd->enum_type()->FindValueByName(v.text);
        if (ev == nullptr) return invalid();
        number = ev->number();
      } else if (v.is_number()) {
        // Returns at once, because the integer path has already stored the value and the shared
        // store below must not run again.
        return DecodeInteger(v, msg, fd) ? nullptr : invalid();
      } else {
        return invalid();
      }
      SetOrAdd(msg, fd, number, &Reflection::SetEnumValue, &Reflection::AddEnumValue);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
  return invalid();
}

// A singular or repeated element of any type: messages recurse.
Err DecodeElement(const Value& v, Message* msg, const FieldDescriptor* fd, const std::string& name, int depth) {
  if (fd->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return DecodeScalar(v, msg, fd, name);
  // Each nested message adds one level, which DecodeMessage checks against kMaxDepth.
  return DecodeMessage(v, MutableElement(msg, fd), name, depth + 1);
}

Err DecodeValue(const Value& v, Message* msg, const std::string& name, int depth);

// A Struct's field 1 is a map with string keys, so duplicates are judged by raw key text. Each
// member's value is decoded as a Value.
Err DecodeStruct(const Value& v, Message* msg, const std::string& name, int depth) {
  if (!v.is_object()) return Invalid(msg->GetDescriptor()->full_name(), name, v);
  const FieldDescriptor* fields = msg->GetDescriptor()->FindFieldByNumber(1);
  const FieldDescriptor* key_fd = fields->message_type()->map_key();
  const FieldDescriptor* value_fd = fields->message_type()->map_value();
  const Reflection* r = msg->GetReflection();
  std::set<std::string_view> seen;
  for (const auto& [key, member] : v.members) {
    if (!seen.insert(key).second) {
      return Errorf("duplicate map key " + Quote(key) + (name.empty() ? std::string() : " in field " + name));
    }
    // The entry is added before its value decodes, so on failure msg keeps a partial entry.
    Message* entry = r->AddMessage(msg, fields);
    entry->GetReflection()->SetString(entry, key_fd, key);
    Err err = DecodeValue(member, entry->GetReflection()->MutableMessage(entry, value_fd), name, depth + 1);
    if (err) return err;
  }
  return nullptr;
}

Err DecodeListValue(const Value& v, Message* msg, const std::string& name, int depth) {
  if (!v.is_array()) return Invalid(msg->GetDescriptor()->full_name(), name, v);
  const FieldDescriptor* values = msg->GetDescriptor()->FindFieldByNumber(1);
  const Reflection* r = msg->GetReflection();
  for (const Value& item : v.items) {
    Err err = DecodeValue(item, r->AddMessage(msg, values), name, depth + 1);
    if (err) return err;
  }
  return nullptr;
}

// google.protobuf.Value: any JSON, numbers as doubles.
Err DecodeValue(const Value& v, Message* msg, const std::string& name, int depth) {
  // Each JSON container costs two levels: one from Value into Struct or ListValue, and one back
  // into Value. A top-level Value of [[1]] reaches depth 4 at the innermost 1.
  if (depth > kMaxDepth) return TooDeep();
  const Descriptor* d = msg->GetDescriptor();
  const Reflection* r = msg->GetReflection();
  switch (v.kind) {
    // Value's oneof members are reached by field number, from 1 for null to 6 for a list. Setting
    // one member clears any other.
    case Value::Kind::kNull: r->SetEnumValue(msg, d->FindFieldByNumber(1), 0); return nullptr;
    case Value::Kind::kNumber: {
      double x;
      // Numbers are stored as doubles, so 1 becomes 1.0, and an overflowing 1e400 is refused.
      if (!LiteralDouble(v.text, &x)) return Invalid(d->full_name(), name, v);
      r->SetDouble(msg, d->FindFieldByNumber(2), x);
      return nullptr;
    }
    case Value::Kind::kString: r->SetString(msg, d->FindFieldByNumber(3), v.text); return nullptr;
    case Value::Kind::kBool: r->SetBool(msg, d->FindFieldByNumber(4), v.boolean); return nullptr;
    case Value::Kind::kObject: return DecodeStruct(v, r->MutableMessage(msg, d->FindFieldByNumber(5)), name, depth + 1);
    case Value::Kind::kArray:
      return DecodeListValue(v, r->MutableMessage(msg, d->FindFieldByNumber(6)), name, depth + 1);
  }
  return Invalid(d->full_name(), name, v);
}

// The key of a map entry from its member name; `normal` is the key's
// canonical text, so "01" and "1" count as the same key.
Err DecodeMapKey(std::string_view key, Message* entry, const FieldDescriptor* key_fd, const std::string& name,
                 std::string* normal) {
  // The error names the key as given, the key type and the field, as for key x in an int32-keyed
  // map field.
  if (StoreMapKey(key, entry, key_fd, normal)) return nullptr;
  return Errorf("invalid map key " + Quote(key) + " for " + std::string(key_fd->type_name()) + " keys of field " +
                name);
}

Err DecodeMap(const Value& v, Message* msg, const FieldDescriptor* fd, int depth) {
  if (!v.is_object()) return Invalid("map", fd->name(), v);
  const FieldDescriptor* key_fd = fd->message_type()->map_key();
  const FieldDescriptor* value_fd = fd->message_type()->map_value();
  const Reflection* r = msg->GetReflection();
  // Duplicates are judged by canonical key text, so for int32 keys 1 and 01 collide.
  std::set<std::string> seen;
  for (const auto& [key, member] : v.members) {
    Message* entry = r->AddMessage(msg, fd);
    std::string normal;
    Err err = DecodeMapKey(key, entry, key_fd, fd->name(), &normal);
    if (err) return err;
    if (!seen.insert(normal).second) {
      return Errorf("duplicate map key " + Quote(key) + " in field " + fd->name());
    }
    err = DecodeElement(member, entry, value_fd, fd->name(), depth);
    if (err) return err;
  }
  return nullptr;
}

// A field foo_bar with JSON name fooBar accepts the member fooBar or foo_bar, but not FooBar.
Err DecodeFields(const Value& v, Message* msg, int depth) {
  const Descriptor* d = msg->GetDescriptor();
  std::set<int> seen;
  std::map<const OneofDescriptor*, std::string_view> oneofs_seen;
  for (const auto& [name, member] : v.members) {
    // Under the JSON name or the schema name, each spelled exactly.
    const FieldDescriptor* fd = nullptr;
    for (int i = 0; i < d->field_count() && fd == nullptr; ++i) {
      if (d->field(i)->json_name() == name) fd = d->field(i);
    }
    if (fd == nullptr) fd = d->FindFieldByName(name);
    if (fd == nullptr) return Errorf("unknown field " + Quote(name));
    // Duplicates are counted by field number, so fooBar and foo_bar in one object are the same
    // field given twice.
    if (!seen.insert(fd->number()).second) return Errorf("duplicate field " + Quote(name));
    // A null leaves the field unset, except where null is itself a value.
    // The test looks at the field's message type, so a repeated Value field
    // given null fails as a non-array, as the mapping has always done.
    if (member.is_null() && !IsValueMessage(fd) && !IsNullValueEnum(fd)) continue;
    Err err;
    if (fd->is_map()) {
      err = DecodeMap(member, msg, fd, depth);
    } else if (fd->is_repeated()) {
      // Each item, null included, goes to DecodeElement on its own. A null item fails unless the
      // element type takes null.
      if (!member.is_array()) return Invalid("repeated " + TypeName(fd), fd->name(), member);
      for (const Value& item : member.items) {
        err = DecodeElement(item, msg, fd, fd->name(), depth);
        if (err) return err;
      }
    } else {
      // The synthetic oneofs of proto3 optional fields are not real ones and never conflict. Nulls
      // were skipped above, so a null member does not claim its oneof.
      if (const OneofDescriptor* oneof = fd->real_containing_oneof()) {
        auto [it, inserted] = oneofs_seen.emplace(oneof, name);
        if (!inserted) {
          return Errorf("field " + Quote(name) + " and field " + Quote(it->second) + " set the same oneof " +
                        oneof->name());
        }
      }
      err = DecodeElement(member, msg, fd, fd->name(), depth);
    }
    if (err) return err;
  }
  return nullptr;
}

}  // namespace

Err DecodeMessage(const Value& v, Message* msg, const std::string& name, int depth) {
  if (depth > kMaxDepth) return TooDeep();
  const Descriptor* d = msg->GetDescriptor();
  switch (KnownType(d)) {
    case Known::kStruct: return DecodeStruct(v, msg, name, depth);
    case Known::kValue: return DecodeValue(v, msg, name, depth);
    case Known::kListValue: return DecodeListValue(v, msg, name, depth);
    case Known::kTimestamp: {
      int64_t seconds;
      int32_t nanos;
      // A Timestamp is read only from RFC 3339 text, with seconds stored in field 1 and nanos in
      // field 2.
      if (!v.is_string() || !ParseRfc3339(v.text, &seconds, &nanos)) return Invalid(d->full_name(), name, v);
      msg->GetReflection()->SetInt64(msg, d->FindFieldByNumber(1), seconds);
      msg->GetReflection()->SetInt32(msg, d->FindFieldByNumber(2), nanos);
      return nullptr;
    }
    case Known::kWrapper:
      // The bare value, read with the rules of the wrapped type.
      return DecodeScalar(v, msg, d->FindFieldByNumber(1), name);
    case Known::kNone: break;
  }
  // An ordinary message must be a JSON object, and DecodeFields reads its members.
  if (!v.is_object()) return Invalid(d->full_name(), name, v);
  return DecodeFields(v, msg, depth);
}

}  // namespace dux::sdk::record_detail

namespace dux::sdk {

using namespace record_detail;

Err DecodeRecord(std::string_view json_text, Message* msg) {
  json::Value v;
  if (Err err = json::Parse(json_text, &v)) {
    // A failed parse also clears msg, so no earlier content is left next to the error.
    msg->Clear();
    return err;
  }
  return DecodeRecordValue(v, msg);
}

Err DecodeRecordValue(const json::Value& v, Message* msg) {
  // Cleared first, so fields missing from the JSON keep no earlier values. A tree whose strings
  // the parser repaired for bad UTF-8 is refused before decoding starts.
  msg->Clear();
  if (json::HasRepairedText(v)) return Errorf("invalid UTF-8 in string");
  return DecodeMessage(v, msg, std::string(), 0);
}

}  // namespace dux::sdk

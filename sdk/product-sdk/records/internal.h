// The helpers the record walkers share (records/*.cc): the well-known
// types, the error texts, number and time text, and the entry points one
// walker takes into another. Internal to the SDK; records.h is the public
// header.
#ifndef DUX_SDK_RECORDS_INTERNAL_H_
#define DUX_SDK_RECORDS_INTERNAL_H_

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"

namespace dux::sdk::record_detail {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::OneofDescriptor;
using google::protobuf::Reflection;
using json::Value;

// Nesting bound of the walkers, counted in records (a Struct level is two:
// the Value and its Struct or ListValue), as the protobuf runtime counts its
// recursion limit, and at its default of 100. The walkers, the printer and
// protobuf's own code over the record recurse once per level; at this bound
// they stay far inside a 1 MiB stack, sanitizers included. The parser takes
// deeper text than that; such a record is refused rather than walked.
constexpr int kMaxDepth = 100;

// The well-known types the walkers treat apart. Timestamp and the wrappers
// need no case of their own in the printer or the plain reader: there they
// are ordinary records {seconds, nanos} and {value}.
enum class Known { kNone, kStruct, kValue, kListValue, kTimestamp, kWrapper };

// A JSON number literal taken apart. The exponent is clamped: past a million
// digits every value is out of any range we read anyway.
struct NumberParts {
  bool negative = false;
  std::string_view int_digits;
  std::string_view frac_digits;
  bool has_frac = false;
  bool has_exp = false;
  int64_t exp = 0;
};

// The reflection's setter or appender for the values of one field type.
template <class T>
using FieldPut = void (Reflection::*)(Message*, const FieldDescriptor*, T) const;

// One value into a field: set on a singular field, appended to a repeated
// one, e.g. SetOrAdd(msg, fd, b, &Reflection::SetBool, &Reflection::AddBool).
template <class T>
void SetOrAdd(Message* msg, const FieldDescriptor* fd, T x, FieldPut<std::type_identity_t<T>> set,
              FieldPut<std::type_identity_t<T>> add) {
  const Reflection* r = msg->GetReflection();
  (r->*(fd->is_repeated() ? add : set))(msg, fd, std::move(x));
}

// The record a message field holds, or a new element of a repeated one.
inline Message* MutableElement(Message* msg, const FieldDescriptor* fd) {
  const Reflection* r = msg->GetReflection();
  return fd->is_repeated() ? r->AddMessage(msg, fd) : r->MutableMessage(msg, fd);
}

// common.cc
Err TooDeep();
Known KnownType(const Descriptor* d);
bool IsValueMessage(const FieldDescriptor* fd);
bool IsNullValueEnum(const FieldDescriptor* fd);
Err Invalid(std::string_view type, std::string_view name, const Value& v);
std::string TypeName(const FieldDescriptor* fd);
bool IsDigit(char c);
bool SplitNumber(std::string_view s, NumberParts* p);
bool IntegralValue(const NumberParts& p, bool* negative, uint64_t* magnitude);
// An integer in every spelling the mapping reads from a number literal or
// from a text: SplitNumber's literal with an integral value (`12`, `1e3`,
// `1.0`, `-0`) that fits 64 bits. Every reader of integers by the mapping
// goes through it, so that the direct paths read what the exact one reads.
bool IntegerLiteral(std::string_view s, bool* negative, uint64_t* magnitude);
bool FitSigned(bool negative, uint64_t magnitude, int64_t min, int64_t max, int64_t* out);
bool FitUnsigned(bool negative, uint64_t magnitude, uint64_t max, uint64_t* out);
// An integer into an integer or enum field, set or appended as SetOrAdd does;
// false, storing nothing, when it does not fit the field's type (-0 fits
// every type).
bool StoreInteger(Message* msg, const FieldDescriptor* fd, bool negative, uint64_t magnitude);
bool LiteralDouble(std::string_view literal, double* out);
bool LiteralFloat(std::string_view literal, float* out);
bool DecimalKey(std::string_view s, bool allow_sign, bool* negative, uint64_t* magnitude);
// A map entry's key from its member name as the mapping reads it; false,
// with nothing to say why, when the key type does not take the text.
// `normal` is the key's canonical text, so "01" and "1" count as the same
// key.
bool StoreMapKey(std::string_view key, Message* entry, const FieldDescriptor* key_fd, std::string* normal);
bool ParseRfc3339(std::string_view s, int64_t* seconds, int32_t* nanos);

// decode.cc
Err DecodeMessage(const Value& v, Message* msg, const std::string& name, int depth);

// print.cc
bool IsZero(const Message& msg, const FieldDescriptor* fd);
std::string MapKeyText(const Message& entry, const FieldDescriptor* key_fd);
json::Any MessageJSON(const Message& msg, int depth);

}  // namespace dux::sdk::record_detail

#endif  // DUX_SDK_RECORDS_INTERNAL_H_

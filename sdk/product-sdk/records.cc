#include "product-sdk/records.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "product-sdk/strconv.h"

namespace dux::sdk {
namespace {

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

Err TooDeep() { return Errorf("exceeded maximum nesting depth"); }

// The well-known types the walkers treat apart. Timestamp and the wrappers
// need no case of their own in the printer or the plain reader: there they
// are ordinary records {seconds, nanos} and {value}.
enum class Known { kNone, kStruct, kValue, kListValue, kTimestamp, kWrapper };

Known KnownType(const Descriptor* d) {
  switch (d->well_known_type()) {
    case Descriptor::WELLKNOWNTYPE_STRUCT:
      return Known::kStruct;
    case Descriptor::WELLKNOWNTYPE_VALUE:
      return Known::kValue;
    case Descriptor::WELLKNOWNTYPE_LISTVALUE:
      return Known::kListValue;
    case Descriptor::WELLKNOWNTYPE_TIMESTAMP:
      return Known::kTimestamp;
    case Descriptor::WELLKNOWNTYPE_DOUBLEVALUE:
    case Descriptor::WELLKNOWNTYPE_FLOATVALUE:
    case Descriptor::WELLKNOWNTYPE_INT64VALUE:
    case Descriptor::WELLKNOWNTYPE_UINT64VALUE:
    case Descriptor::WELLKNOWNTYPE_INT32VALUE:
    case Descriptor::WELLKNOWNTYPE_UINT32VALUE:
    case Descriptor::WELLKNOWNTYPE_STRINGVALUE:
    case Descriptor::WELLKNOWNTYPE_BYTESVALUE:
    case Descriptor::WELLKNOWNTYPE_BOOLVALUE:
      return Known::kWrapper;
    default:
      return Known::kNone;
  }
}

bool IsValueMessage(const FieldDescriptor* fd) {
  return fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE &&
         fd->message_type()->well_known_type() == Descriptor::WELLKNOWNTYPE_VALUE;
}

bool IsNullValueEnum(const FieldDescriptor* fd) {
  return fd->cpp_type() == FieldDescriptor::CPPTYPE_ENUM &&
         fd->enum_type()->full_name() == "google.protobuf.NullValue";
}

// ---------------------------------------------------------------------------
// Error texts

// The offending value as an error text shows it: scalars as written,
// containers by their kind.
std::string Token(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kBool:
      return v.boolean ? "true" : "false";
    case Value::Kind::kNumber:
      return v.text;
    case Value::Kind::kString:
      return Quote(v.text);
    case Value::Kind::kArray:
      return "array";
    case Value::Kind::kObject:
      return "object";
  }
  return "value";
}

// "invalid value for <type> field <name>: <value>", or without the field part
// for the record itself.
Err Invalid(std::string_view type, std::string_view name, const Value& v) {
  std::string text = "invalid value for ";
  text += type;
  if (!name.empty()) {
    text += " field ";
    text += name;
  }
  text += ": ";
  text += Token(v);
  return Errorf(std::move(text));
}

std::string TypeName(const FieldDescriptor* fd) {
  if (fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) return fd->message_type()->full_name();
  return fd->type_name();
}

// ---------------------------------------------------------------------------
// Numbers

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool SplitNumber(std::string_view s, NumberParts* p) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    p->negative = true;
    ++i;
  }
  size_t start = i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (i < s.size() && s[i] >= '1' && s[i] <= '9') {
    while (i < s.size() && IsDigit(s[i])) ++i;
  } else {
    return false;
  }
  p->int_digits = s.substr(start, i - start);
  if (i < s.size() && s[i] == '.') {
    ++i;
    start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == start) return false;
    p->has_frac = true;
    p->frac_digits = s.substr(start, i - start);
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_negative = s[i] == '-';
      ++i;
    }
    start = i;
    int64_t exp = 0;
    while (i < s.size() && IsDigit(s[i])) {
      if (exp < 1000000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start) return false;
    p->has_exp = true;
    p->exp = exp_negative ? -exp : exp;
  }
  return i == s.size();
}

// The integral value of a number literal as sign and magnitude; false when it
// has a non-zero fraction or does not fit 64 bits. `1e2` and `1.0` are
// integral.
bool IntegralValue(const NumberParts& p, bool* negative, uint64_t* magnitude) {
  std::string digits(p.int_digits);
  digits += p.frac_digits;
  int64_t point = static_cast<int64_t>(p.int_digits.size()) + p.exp;
  size_t first = digits.find_first_not_of('0');
  *negative = p.negative;
  *magnitude = 0;
  if (first == std::string::npos) return true;
  size_t last = digits.find_last_not_of('0');
  if (static_cast<int64_t>(last) >= point) return false;  // a fraction
  if (point - static_cast<int64_t>(first) > 20) return false;
  uint64_t m = 0;
  for (int64_t i = static_cast<int64_t>(first); i < point; ++i) {
    unsigned d = i < static_cast<int64_t>(digits.size()) ? digits[i] - '0' : 0;
    if (m > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    m = m * 10 + d;
  }
  *magnitude = m;
  return true;
}

bool FitSigned(bool negative, uint64_t magnitude, int64_t min, int64_t max, int64_t* out) {
  if (negative) {
    uint64_t limit = static_cast<uint64_t>(-(min + 1)) + 1;
    if (magnitude > limit) return false;
    *out = magnitude == 0 ? 0 : static_cast<int64_t>(0 - magnitude);
    return true;
  }
  if (magnitude > static_cast<uint64_t>(max)) return false;
  *out = static_cast<int64_t>(magnitude);
  return true;
}

bool FitUnsigned(bool negative, uint64_t magnitude, uint64_t max, uint64_t* out) {
  if ((negative && magnitude != 0) || magnitude > max) return false;
  *out = magnitude;
  return true;
}

// A finite double from a JSON number literal; an overflow fails.
bool LiteralDouble(std::string_view literal, double* out) {
  NumberParts parts;
  if (!SplitNumber(literal, &parts)) return false;
  std::string s(literal);
  double d = std::strtod(s.c_str(), nullptr);
  if (std::isinf(d)) return false;
  *out = d;
  return true;
}

bool LiteralFloat(std::string_view literal, float* out) {
  NumberParts parts;
  if (!SplitNumber(literal, &parts)) return false;
  std::string s(literal);
  float f = std::strtof(s.c_str(), nullptr);
  if (std::isinf(f)) return false;
  *out = f;
  return true;
}

// Decimal map-key text: an optional sign (none for unsigned) and digits,
// leading zeros allowed, as integer map keys have always been read.
bool DecimalKey(std::string_view s, bool allow_sign, bool* negative, uint64_t* magnitude) {
  size_t i = 0;
  *negative = false;
  if (allow_sign && !s.empty() && (s[0] == '+' || s[0] == '-')) {
    *negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  uint64_t m = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    unsigned d = s[i] - '0';
    if (m > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    m = m * 10 + d;
  }
  *magnitude = m;
  return true;
}

// ---------------------------------------------------------------------------
// RFC 3339 time text

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool Digits(std::string_view s, size_t pos, size_t n, int* out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// YYYY-MM-DDTHH:MM:SS[.fraction]Z or with a ±HH:MM offset; at most nine
// fraction digits; years 0001 to 9999 in UTC.
bool ParseRfc3339(std::string_view s, int64_t* seconds, int32_t* nanos) {
  int year, month, day, hour, minute, second;
  if (!Digits(s, 0, 4, &year) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, &month) ||
      s[7] != '-' || !Digits(s, 8, 2, &day) || s[10] != 'T' || !Digits(s, 11, 2, &hour) ||
      s[13] != ':' || !Digits(s, 14, 2, &minute) || s[16] != ':' || !Digits(s, 17, 2, &second)) {
    return false;
  }
  static const int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days_in_month = kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > days_in_month || hour > 23 || minute > 59 || second > 59) return false;
  size_t i = 19;
  int32_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i;
    while (i < s.size() && IsDigit(s[i])) {
      if (i - start >= 9) return false;
      frac = frac * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start) return false;
    for (size_t k = i - start; k < 9; ++k) frac *= 10;
  }
  int64_t offset = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!Digits(s, i + 1, 2, &oh) || i + 3 >= s.size() || s[i + 3] != ':' ||
        !Digits(s, i + 4, 2, &om) || oh > 23 || om > 59) {
      return false;
    }
    offset = (oh * 60 + om) * 60;
    if (s[i] == '-') offset = -offset;
    i += 6;
  } else {
    return false;
  }
  if (i != s.size()) return false;
  int64_t secs = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                 hour * 3600 + minute * 60 + second - offset;
  constexpr int64_t kMinSeconds = -62135596800;  // 0001-01-01T00:00:00Z
  constexpr int64_t kMaxSeconds = 253402300799;  // 9999-12-31T23:59:59Z
  if (secs < kMinSeconds || secs > kMaxSeconds) return false;
  *seconds = secs;
  *nanos = frac;
  return true;
}

// ---------------------------------------------------------------------------
// DecodeRecord: the protobuf JSON mapping at its default settings.

Err DecodeMessage(const Value& v, Message* msg, const std::string& name, int depth);

// Sets (or, for a repeated field, appends) an integer given as a number or
// as a text that is wholly a JSON number; false when it is neither or does
// not fit the field's type.
bool DecodeInteger(const Value& v, Message* msg, const FieldDescriptor* fd) {
  if (!v.is_number() && !v.is_string()) return false;
  NumberParts parts;
  bool negative;
  uint64_t magnitude;
  if (!SplitNumber(v.text, &parts) || !IntegralValue(parts, &negative, &magnitude)) return false;
  const Reflection* r = msg->GetReflection();
  const bool add = fd->is_repeated();
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      int64_t x;
      if (!FitSigned(negative, magnitude, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                     &x)) {
        return false;
      }
      add ? r->AddInt32(msg, fd, static_cast<int32_t>(x)) : r->SetInt32(msg, fd, static_cast<int32_t>(x));
      return true;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      int64_t x;
      if (!FitSigned(negative, magnitude, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                     &x)) {
        return false;
      }
      add ? r->AddInt64(msg, fd, x) : r->SetInt64(msg, fd, x);
      return true;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      uint64_t x;
      if (!FitUnsigned(negative, magnitude, std::numeric_limits<uint32_t>::max(), &x)) return false;
      add ? r->AddUInt32(msg, fd, static_cast<uint32_t>(x)) : r->SetUInt32(msg, fd, static_cast<uint32_t>(x));
      return true;
    }
    default: {
      uint64_t x;
      if (!FitUnsigned(negative, magnitude, std::numeric_limits<uint64_t>::max(), &x)) return false;
      add ? r->AddUInt64(msg, fd, x) : r->SetUInt64(msg, fd, x);
      return true;
    }
  }
}

// Sets (or, for a repeated field, appends) one scalar read with the mapping's
// rules. `name` is the field named in errors.
Err DecodeScalar(const Value& v, Message* msg, const FieldDescriptor* fd, const std::string& name) {
  const Reflection* r = msg->GetReflection();
  const bool add = fd->is_repeated();
  auto invalid = [&] { return Invalid(TypeName(fd), name, v); };
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64:
      return DecodeInteger(v, msg, fd) ? nullptr : invalid();
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: {
      const bool is_float = fd->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT;
      double d = 0;
      float f = 0;
      if (v.is_string() && (v.text == "NaN" || v.text == "Infinity" || v.text == "-Infinity")) {
        d = v.text == "NaN" ? std::numeric_limits<double>::quiet_NaN()
            : v.text == "Infinity" ? std::numeric_limits<double>::infinity()
                                   : -std::numeric_limits<double>::infinity();
        f = static_cast<float>(d);
      } else if (v.is_number() || v.is_string()) {
        bool ok = is_float ? LiteralFloat(v.text, &f) : LiteralDouble(v.text, &d);
        if (!ok) return invalid();
      } else {
        return invalid();
      }
      if (is_float) {
        add ? r->AddFloat(msg, fd, f) : r->SetFloat(msg, fd, f);
      } else {
        add ? r->AddDouble(msg, fd, d) : r->SetDouble(msg, fd, d);
      }
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      if (!v.is_bool()) return invalid();
      add ? r->AddBool(msg, fd, v.boolean) : r->SetBool(msg, fd, v.boolean);
      return nullptr;
    case FieldDescriptor::CPPTYPE_STRING: {
      if (!v.is_string()) return invalid();
      std::string s = v.text;
      if (fd->type() == FieldDescriptor::TYPE_BYTES && !DecodeProtoBase64(v.text, &s)) return invalid();
      add ? r->AddString(msg, fd, std::move(s)) : r->SetString(msg, fd, std::move(s));
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      int number = 0;
      if (v.is_null() && IsNullValueEnum(fd)) {
        number = 0;
      } else if (v.is_string()) {
        const auto* ev = fd->enum_type()->FindValueByName(v.text);
        if (ev == nullptr) return invalid();
        number = ev->number();
      } else if (v.is_number()) {
        NumberParts parts;
        bool negative;
        uint64_t magnitude;
        int64_t x;
        if (!SplitNumber(v.text, &parts) || !IntegralValue(parts, &negative, &magnitude) ||
            !FitSigned(negative, magnitude, std::numeric_limits<int32_t>::min(),
                       std::numeric_limits<int32_t>::max(), &x)) {
          return invalid();
        }
        number = static_cast<int>(x);
      } else {
        return invalid();
      }
      add ? r->AddEnumValue(msg, fd, number) : r->SetEnumValue(msg, fd, number);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      break;
  }
  return invalid();
}

// A singular or repeated element of any type: messages recurse.
Err DecodeElement(const Value& v, Message* msg, const FieldDescriptor* fd, const std::string& name,
                  int depth) {
  if (fd->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return DecodeScalar(v, msg, fd, name);
  const Reflection* r = msg->GetReflection();
  Message* sub = fd->is_repeated() ? r->AddMessage(msg, fd) : r->MutableMessage(msg, fd);
  return DecodeMessage(v, sub, name, depth + 1);
}

Err DecodeValue(const Value& v, Message* msg, const std::string& name, int depth);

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
  if (depth > kMaxDepth) return TooDeep();
  const Descriptor* d = msg->GetDescriptor();
  const Reflection* r = msg->GetReflection();
  switch (v.kind) {
    case Value::Kind::kNull:
      r->SetEnumValue(msg, d->FindFieldByNumber(1), 0);
      return nullptr;
    case Value::Kind::kNumber: {
      double x;
      if (!LiteralDouble(v.text, &x)) return Invalid(d->full_name(), name, v);
      r->SetDouble(msg, d->FindFieldByNumber(2), x);
      return nullptr;
    }
    case Value::Kind::kString:
      r->SetString(msg, d->FindFieldByNumber(3), v.text);
      return nullptr;
    case Value::Kind::kBool:
      r->SetBool(msg, d->FindFieldByNumber(4), v.boolean);
      return nullptr;
    case Value::Kind::kObject:
      return DecodeStruct(v, r->MutableMessage(msg, d->FindFieldByNumber(5)), name, depth + 1);
    case Value::Kind::kArray:
      return DecodeListValue(v, r->MutableMessage(msg, d->FindFieldByNumber(6)), name, depth + 1);
  }
  return Invalid(d->full_name(), name, v);
}

// The key of a map entry from its member name; `normal` is the key's
// canonical text, so "01" and "1" count as the same key.
Err DecodeMapKey(std::string_view key, Message* entry, const FieldDescriptor* key_fd,
                 const std::string& name, std::string* normal) {
  const Reflection* r = entry->GetReflection();
  auto invalid = [&] {
    return Errorf("invalid map key " + Quote(key) + " for " + std::string(key_fd->type_name()) +
                  " keys of field " + name);
  };
  bool negative;
  uint64_t magnitude;
  switch (key_fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      r->SetString(entry, key_fd, std::string(key));
      *normal = key;
      return nullptr;
    case FieldDescriptor::CPPTYPE_BOOL:
      if (key != "true" && key != "false") return invalid();
      r->SetBool(entry, key_fd, key == "true");
      *normal = key;
      return nullptr;
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64: {
      const bool is32 = key_fd->cpp_type() == FieldDescriptor::CPPTYPE_INT32;
      int64_t x;
      if (!DecimalKey(key, true, &negative, &magnitude) ||
          !FitSigned(negative, magnitude,
                     is32 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int64_t>::min(),
                     is32 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int64_t>::max(), &x)) {
        return invalid();
      }
      is32 ? r->SetInt32(entry, key_fd, static_cast<int32_t>(x)) : r->SetInt64(entry, key_fd, x);
      *normal = std::to_string(x);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64: {
      const bool is32 = key_fd->cpp_type() == FieldDescriptor::CPPTYPE_UINT32;
      uint64_t x;
      if (!DecimalKey(key, false, &negative, &magnitude) ||
          !FitUnsigned(negative, magnitude,
                       is32 ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<uint64_t>::max(), &x)) {
        return invalid();
      }
      is32 ? r->SetUInt32(entry, key_fd, static_cast<uint32_t>(x)) : r->SetUInt64(entry, key_fd, x);
      *normal = std::to_string(x);
      return nullptr;
    }
    default:
      return invalid();
  }
}

Err DecodeMap(const Value& v, Message* msg, const FieldDescriptor* fd, int depth) {
  if (!v.is_object()) return Invalid("map", fd->name(), v);
  const FieldDescriptor* key_fd = fd->message_type()->map_key();
  const FieldDescriptor* value_fd = fd->message_type()->map_value();
  const Reflection* r = msg->GetReflection();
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
    if (!seen.insert(fd->number()).second) return Errorf("duplicate field " + Quote(name));
    // A null leaves the field unset, except where null is itself a value.
    // The test looks at the field's message type, so a repeated Value field
    // given null fails as a non-array, as the mapping has always done.
    if (member.is_null() && !IsValueMessage(fd) && !IsNullValueEnum(fd)) continue;
    Err err;
    if (fd->is_map()) {
      err = DecodeMap(member, msg, fd, depth);
    } else if (fd->is_repeated()) {
      if (!member.is_array()) return Invalid("repeated " + TypeName(fd), fd->name(), member);
      for (const Value& item : member.items) {
        err = DecodeElement(item, msg, fd, fd->name(), depth);
        if (err) return err;
      }
    } else {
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

Err DecodeMessage(const Value& v, Message* msg, const std::string& name, int depth) {
  if (depth > kMaxDepth) return TooDeep();
  const Descriptor* d = msg->GetDescriptor();
  switch (KnownType(d)) {
    case Known::kStruct:
      return DecodeStruct(v, msg, name, depth);
    case Known::kValue:
      return DecodeValue(v, msg, name, depth);
    case Known::kListValue:
      return DecodeListValue(v, msg, name, depth);
    case Known::kTimestamp: {
      int64_t seconds;
      int32_t nanos;
      if (!v.is_string() || !ParseRfc3339(v.text, &seconds, &nanos)) return Invalid(d->full_name(), name, v);
      msg->GetReflection()->SetInt64(msg, d->FindFieldByNumber(1), seconds);
      msg->GetReflection()->SetInt32(msg, d->FindFieldByNumber(2), nanos);
      return nullptr;
    }
    case Known::kWrapper:
      // The bare value, read with the rules of the wrapped type.
      return DecodeScalar(v, msg, d->FindFieldByNumber(1), name);
    case Known::kNone:
      break;
  }
  if (!v.is_object()) return Invalid(d->full_name(), name, v);
  return DecodeFields(v, msg, depth);
}

// ---------------------------------------------------------------------------
// RecordJSON: the record printer.

json::Any MessageJSON(const Message& msg, int depth);

json::Any ValueJSON(const Message& msg, int depth);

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
  const FieldDescriptor* set = r->GetOneofFieldDescriptor(msg, d->oneof_decl(0));
  if (set == nullptr) return json::Any::Null();
  switch (set->number()) {
    case 2:
      return json::Any::Double(r->GetDouble(msg, set));
    case 3:
      return json::Any::String(r->GetString(msg, set));
    case 4:
      return json::Any::Bool(r->GetBool(msg, set));
    case 5:
      return StructJSON(r->GetMessage(msg, set), depth + 1);
    case 6:
      return ListValueJSON(r->GetMessage(msg, set), depth + 1);
    default:
      return json::Any::Null();
  }
}

// One scalar or message of a field; index < 0 for a singular field.
json::Any ElementJSON(const Message& msg, const FieldDescriptor* fd, int index, int depth) {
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
    case FieldDescriptor::CPPTYPE_ENUM:
      return json::Any::Int(rep ? r->GetRepeatedEnumValue(msg, fd, index) : r->GetEnumValue(msg, fd));
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string s = rep ? r->GetRepeatedString(msg, fd, index) : r->GetString(msg, fd);
      if (fd->type() == FieldDescriptor::TYPE_BYTES) s = Base64Encode(s);
      return json::Any::String(std::move(s));
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      return MessageJSON(rep ? r->GetRepeatedMessage(msg, fd, index) : r->GetMessage(msg, fd), depth + 1);
  }
  return json::Any::Null();
}

// Whether a field without presence holds its zero value. A double -0 is
// zero, as a float compare says.
bool IsZero(const Message& msg, const FieldDescriptor* fd) {
  const Reflection* r = msg.GetReflection();
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return r->GetInt32(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_INT64:
      return r->GetInt64(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_UINT32:
      return r->GetUInt32(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_UINT64:
      return r->GetUInt64(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return r->GetDouble(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_FLOAT:
      return r->GetFloat(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_BOOL:
      return !r->GetBool(msg, fd);
    case FieldDescriptor::CPPTYPE_ENUM:
      return r->GetEnumValue(msg, fd) == 0;
    case FieldDescriptor::CPPTYPE_STRING:
      return r->GetString(msg, fd).empty();
    case FieldDescriptor::CPPTYPE_MESSAGE:
      return !r->HasField(msg, fd);
  }
  return true;
}

std::string MapKeyText(const Message& entry, const FieldDescriptor* key_fd) {
  const Reflection* r = entry.GetReflection();
  switch (key_fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return std::to_string(r->GetInt32(entry, key_fd));
    case FieldDescriptor::CPPTYPE_INT64:
      return std::to_string(r->GetInt64(entry, key_fd));
    case FieldDescriptor::CPPTYPE_UINT32:
      return std::to_string(r->GetUInt32(entry, key_fd));
    case FieldDescriptor::CPPTYPE_UINT64:
      return std::to_string(r->GetUInt64(entry, key_fd));
    case FieldDescriptor::CPPTYPE_BOOL:
      return r->GetBool(entry, key_fd) ? "true" : "false";
    default:
      return r->GetString(entry, key_fd);
  }
}

json::Any MessageJSON(const Message& msg, int depth) {
  if (depth > kMaxDepth) return json::Any::Raw("");  // fails the encoding
  const Descriptor* d = msg.GetDescriptor();
  switch (KnownType(d)) {
    case Known::kStruct:
      return StructJSON(msg, depth);
    case Known::kValue:
      return ValueJSON(msg, depth);
    case Known::kListValue:
      return ListValueJSON(msg, depth);
    default:
      break;  // Timestamp and the wrappers print as the records they are
  }
  const Reflection* r = msg.GetReflection();
  json::Any out = json::Any::Struct();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* fd = d->field(i);
    if (fd->is_map()) {
      int n = r->FieldSize(msg, fd);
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
      if (n == 0) continue;
      json::Any list = json::Any::Array();
      for (int k = 0; k < n; ++k) list.Push(ElementJSON(msg, fd, k, depth));
      out.Set(fd->name(), std::move(list));
    } else {
      bool present = fd->has_presence() ? r->HasField(msg, fd) : !IsZero(msg, fd);
      if (present) out.Set(fd->name(), ElementJSON(msg, fd, -1, depth));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// ReadRecordPlain: the plain reader.

const FieldDescriptor* PlainField(const Descriptor* d, const std::string& name) {
  if (const FieldDescriptor* fd = d->FindFieldByName(name)) return fd;
  std::string folded = FoldName(name);
  for (int i = 0; i < d->field_count(); ++i) {
    if (FoldName(d->field(i)->name()) == folded) return d->field(i);
  }
  return nullptr;
}

std::string PlainTypeName(const FieldDescriptor* fd) {
  if (fd->is_map()) {
    return "map<" + TypeName(fd->message_type()->map_key()) + ", " +
           TypeName(fd->message_type()->map_value()) + ">";
  }
  return TypeName(fd);
}

Err CannotRead(std::string_view what, const FieldDescriptor* fd) {
  return Errorf("cannot unmarshal " + std::string(what) + " into field " + fd->containing_type()->name() +
                "." + fd->name() + " of type " + PlainTypeName(fd));
}

Err CannotRead(const Value& v, const FieldDescriptor* fd) { return CannotRead(json::KindName(v.kind), fd); }

Err ReadPlain(const Value& v, Message* msg, int depth);

// One scalar (set, or appended for a repeated field). A null is handled by
// the caller.
Err ReadPlainScalar(const Value& v, Message* msg, const FieldDescriptor* fd) {
  const Reflection* r = msg->GetReflection();
  const bool add = fd->is_repeated();
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_ENUM: {
      if (!v.is_number()) return CannotRead(v, fd);
      NumberParts parts;
      bool negative;
      uint64_t magnitude;
      // Integer literals only: no fraction, no exponent.
      if (!SplitNumber(v.text, &parts) || parts.has_frac || parts.has_exp ||
          !IntegralValue(parts, &negative, &magnitude)) {
        return CannotRead("number " + v.text, fd);
      }
      int64_t sx;
      uint64_t ux;
      switch (fd->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
        case FieldDescriptor::CPPTYPE_ENUM:
          if (!FitSigned(negative, magnitude, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max(), &sx)) {
            return CannotRead("number " + v.text, fd);
          }
          if (fd->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
            add ? r->AddEnumValue(msg, fd, static_cast<int>(sx)) : r->SetEnumValue(msg, fd, static_cast<int>(sx));
          } else {
            add ? r->AddInt32(msg, fd, static_cast<int32_t>(sx)) : r->SetInt32(msg, fd, static_cast<int32_t>(sx));
          }
          break;
        case FieldDescriptor::CPPTYPE_INT64:
          if (!FitSigned(negative, magnitude, std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max(), &sx)) {
            return CannotRead("number " + v.text, fd);
          }
          add ? r->AddInt64(msg, fd, sx) : r->SetInt64(msg, fd, sx);
          break;
        case FieldDescriptor::CPPTYPE_UINT32:
          if (negative || !FitUnsigned(negative, magnitude, std::numeric_limits<uint32_t>::max(), &ux)) {
            return CannotRead("number " + v.text, fd);
          }
          add ? r->AddUInt32(msg, fd, static_cast<uint32_t>(ux)) : r->SetUInt32(msg, fd, static_cast<uint32_t>(ux));
          break;
        default:
          if (negative || !FitUnsigned(negative, magnitude, std::numeric_limits<uint64_t>::max(), &ux)) {
            return CannotRead("number " + v.text, fd);
          }
          add ? r->AddUInt64(msg, fd, ux) : r->SetUInt64(msg, fd, ux);
          break;
      }
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      if (!v.is_number()) return CannotRead(v, fd);
      double d;
      if (!LiteralDouble(v.text, &d)) return CannotRead("number " + v.text, fd);
      add ? r->AddDouble(msg, fd, d) : r->SetDouble(msg, fd, d);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      if (!v.is_number()) return CannotRead(v, fd);
      float f;
      if (!LiteralFloat(v.text, &f)) return CannotRead("number " + v.text, fd);
      add ? r->AddFloat(msg, fd, f) : r->SetFloat(msg, fd, f);
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      if (!v.is_bool()) return CannotRead(v, fd);
      add ? r->AddBool(msg, fd, v.boolean) : r->SetBool(msg, fd, v.boolean);
      return nullptr;
    case FieldDescriptor::CPPTYPE_STRING: {
      if (!v.is_string()) return CannotRead(v, fd);
      std::string s = v.text;
      if (fd->type() == FieldDescriptor::TYPE_BYTES && !DecodeProtoBase64(v.text, &s)) {
        return CannotRead("string " + Quote(v.text), fd);
      }
      add ? r->AddString(msg, fd, std::move(s)) : r->SetString(msg, fd, std::move(s));
      return nullptr;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      break;
  }
  return CannotRead(v, fd);
}

// A non-null message value into sub. Struct, Value and ListValue read their
// natural JSON with the mapping's rules, replacing what was there; other
// records merge member by member.
Err ReadPlainMessageValue(const Value& v, Message* sub, const FieldDescriptor* fd, int depth) {
  switch (KnownType(sub->GetDescriptor())) {
    case Known::kStruct:
    case Known::kValue:
    case Known::kListValue:
      sub->Clear();
      return DecodeMessage(v, sub, fd->name(), depth + 1);
    default:
      break;
  }
  if (!v.is_object()) return CannotRead(v, fd);
  return ReadPlain(v, sub, depth + 1);
}

// A null list element or map value: the zero value of its type (a null
// Value for Value elements, which prints as null).
void AddZero(Message* msg, const FieldDescriptor* fd) {
  const Reflection* r = msg->GetReflection();
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      r->AddInt32(msg, fd, 0);
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      r->AddInt64(msg, fd, 0);
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      r->AddUInt32(msg, fd, 0);
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      r->AddUInt64(msg, fd, 0);
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      r->AddDouble(msg, fd, 0);
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      r->AddFloat(msg, fd, 0);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      r->AddBool(msg, fd, false);
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      r->AddEnumValue(msg, fd, 0);
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      r->AddString(msg, fd, std::string());
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      Message* sub = r->AddMessage(msg, fd);
      if (IsValueMessage(fd)) sub->GetReflection()->SetEnumValue(sub, sub->GetDescriptor()->FindFieldByNumber(1), 0);
      break;
    }
  }
}

Err ReadPlainMapKey(const std::string& key, Message* entry, const FieldDescriptor* key_fd,
                    const FieldDescriptor* fd) {
  const Reflection* r = entry->GetReflection();
  bool negative;
  uint64_t magnitude;
  int64_t sx;
  uint64_t ux;
  switch (key_fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      r->SetString(entry, key_fd, key);
      return nullptr;
    case FieldDescriptor::CPPTYPE_BOOL:
      if (key != "true" && key != "false") return CannotRead("string " + Quote(key), fd);
      r->SetBool(entry, key_fd, key == "true");
      return nullptr;
    case FieldDescriptor::CPPTYPE_INT32:
      if (!DecimalKey(key, true, &negative, &magnitude) ||
          !FitSigned(negative, magnitude, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                     &sx)) {
        return CannotRead("number " + key, fd);
      }
      r->SetInt32(entry, key_fd, static_cast<int32_t>(sx));
      return nullptr;
    case FieldDescriptor::CPPTYPE_INT64:
      if (!DecimalKey(key, true, &negative, &magnitude) ||
          !FitSigned(negative, magnitude, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                     &sx)) {
        return CannotRead("number " + key, fd);
      }
      r->SetInt64(entry, key_fd, sx);
      return nullptr;
    case FieldDescriptor::CPPTYPE_UINT32:
      if (!DecimalKey(key, true, &negative, &magnitude) || negative ||
          !FitUnsigned(negative, magnitude, std::numeric_limits<uint32_t>::max(), &ux)) {
        return CannotRead("number " + key, fd);
      }
      r->SetUInt32(entry, key_fd, static_cast<uint32_t>(ux));
      return nullptr;
    case FieldDescriptor::CPPTYPE_UINT64:
      if (!DecimalKey(key, true, &negative, &magnitude) || negative ||
          !FitUnsigned(negative, magnitude, std::numeric_limits<uint64_t>::max(), &ux)) {
        return CannotRead("number " + key, fd);
      }
      r->SetUInt64(entry, key_fd, ux);
      return nullptr;
    default:
      return CannotRead("string " + Quote(key), fd);
  }
}

Err ReadPlainField(const Value& v, Message* msg, const FieldDescriptor* fd, int depth) {
  const Reflection* r = msg->GetReflection();
  if (fd->is_map()) {
    if (v.is_null()) {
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
      if (member.is_null()) {
        if (IsValueMessage(value_fd)) {
          Message* val = entry->GetReflection()->MutableMessage(entry, value_fd);
          val->GetReflection()->SetEnumValue(val, val->GetDescriptor()->FindFieldByNumber(1), 0);
        }
        continue;
      }
      err = value_fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE
                ? ReadPlainMessageValue(member, entry->GetReflection()->MutableMessage(entry, value_fd), value_fd,
                                        depth)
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
    r->ClearField(msg, fd);
    for (const Value& item : v.items) {
      if (item.is_null()) {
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
    return ReadPlainMessageValue(v, r->MutableMessage(msg, fd), fd, depth);
  }
  return ReadPlainScalar(v, msg, fd);
}

Err ReadPlain(const Value& v, Message* msg, int depth) {
  if (depth > kMaxDepth) return TooDeep();
  const Descriptor* d = msg->GetDescriptor();
  for (const auto& [name, member] : v.members) {
    const FieldDescriptor* fd = PlainField(d, name);
    if (fd == nullptr) continue;
    Err err = ReadPlainField(member, msg, fd, depth);
    if (err) return err;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The direct paths: large replies are read straight from the text into the
// record and printed straight from the record, without the trees above. They
// take on only the common shapes and give up on anything else (the caller
// then takes the exact path, which has the error texts), so what they accept
// is always what the exact path accepts, with the same result. Their
// recursion is bounded well below the reader's nesting limit: deeper records
// go the exact way.

constexpr int kDirectDepth = 32;

bool Printable(const Message& msg, int depth, const FreeSpans* spans = nullptr);

bool IsJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Under the JSON name or the schema name, each spelled exactly (as
// DecodeFields looks them up).
const FieldDescriptor* RecordField(const Descriptor* d, const std::string& name) {
  for (int i = 0; i < d->field_count(); ++i) {
    if (d->field(i)->json_name() == name) return d->field(i);
  }
  return d->FindFieldByName(name);
}

// The whole literal as an integer of the type; false when it does not fit.
template <typename T>
bool WholeNumber(std::string_view lit, T* out) {
  const auto [ptr, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), *out);
  return ec == std::errc() && ptr == lit.data() + lit.size();
}

// ---------------------------------------------------------------------------
// Free-form values (Value, Struct, ListValue) on the direct paths stay the
// text they came as: checked to decode the way the exact path decodes them,
// and printed from the text as the exact path prints what it decoded
// (numbers as the doubles they are, object keys sorted). Both walks keep
// their own stack, so the nesting costs no call frames.

// Free-form nesting the direct paths take on, in containers. The exact path
// counts two levels per container against its bound; deeper values are its
// to decode or refuse.
constexpr int kFreeDepth = 24;

bool IsJSONSpace(char c);

}  // namespace

// The texts of the free-form values of a record, by the (empty) message that
// stands for each, with where each container in them ends.
class FreeSpans {
 public:
  void Clear() {
    at_.clear();
    ends_.clear();
  }
  void Set(const Message* msg, std::string_view text) { at_[msg] = text; }
  const std::string_view* Find(const Message* msg) const {
    auto it = at_.find(msg);
    return it == at_.end() ? nullptr : &it->second;
  }
  // Containers are opened in text order, so ends_ stays sorted by begin.
  size_t Open(const char* begin) {
    ends_.emplace_back(begin, nullptr);
    return ends_.size() - 1;
  }
  void Close(size_t slot, const char* end) { ends_[slot].second = end; }
  // Past the closing bracket of the container opened at begin.
  const char* End(const char* begin) const {
    auto it = std::lower_bound(ends_.begin(), ends_.end(), begin,
                               [](const std::pair<const char*, const char*>& e, const char* b) { return e.first < b; });
    return it->second;
  }

 private:
  std::unordered_map<const Message*, std::string_view> at_;
  std::vector<std::pair<const char*, const char*>> ends_;
};

namespace {

// The end of the JSON number literal at s[pos], or npos when there is none
// there; its value must be a finite double (a literal beyond the double range
// either way is the exact path's to take).
size_t FreeNumber(std::string_view s, size_t pos, double* out) {
  size_t i = pos;
  auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return std::string_view::npos;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return std::string_view::npos;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return std::string_view::npos;
  }
  const auto [ptr, ec] = std::from_chars(s.data() + pos, s.data() + i, *out);
  if (ec != std::errc() || ptr != s.data() + i || !std::isfinite(*out)) return std::string_view::npos;
  return i;
}

// Checks the free-form value that starts at s[*pos] and moves *pos past it:
// true when the exact path decodes it as a value of kind (a Struct only from
// an object, a ListValue only from an array) and prints it. Refused, besides
// what is not JSON: text the reader would repair, numbers beyond the double
// range, a key twice in one object, nesting past kFreeDepth.
class FreeChecker {
 public:
  // The containers' ends go to spans.
  bool Run(std::string_view s, size_t* pos, Known kind, FreeSpans* spans) {
    s_ = s;
    spans_ = spans;
    pos_ = *pos;
    if (kind == Known::kStruct && Peek() != '{') return false;
    if (kind == Known::kListValue && Peek() != '[') return false;
    stack_.clear();
    keys_used_ = 0;
    for (;;) {
      // A value.
      Space();
      const char c = Peek();
      if (c == '{' || c == '[') {
        if (stack_.size() >= kFreeDepth) return false;
        stack_.push_back({c == '{', spans_->Open(s_.data() + pos_), keys_used_});
        ++pos_;
        Space();
        if (Peek() == (c == '{' ? '}' : ']')) {
          Close();
        } else if (c == '[' || Key()) {
          continue;
        } else {
          return false;
        }
      } else if (!Scalar(c)) {
        return false;
      }
      // After a value: close what is complete, up to one that wants more.
      for (;;) {
        if (stack_.empty()) {
          *pos = pos_;
          return true;
        }
        Space();
        const bool object = stack_.back().object;
        if (Peek() == ',') {
          ++pos_;
          if (object && !Key()) return false;
          break;
        }
        if (Peek() != (object ? '}' : ']')) return false;
        if (object && !DistinctKeys()) return false;
        Close();
      }
    }
  }

 private:
  struct Frame {
    bool object;
    size_t slot;
    size_t keys_begin;  // this object's keys in keys_
  };

  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void Space() {
    while (pos_ < s_.size() && IsJSONSpace(s_[pos_])) ++pos_;
  }
  bool Word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool Scalar(char c) {
    switch (c) {
      case '"':
        text_.clear();
        return json::ReadExactString(s_, &pos_, &text_);
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default: {
        double d;
        const size_t end = FreeNumber(s_, pos_, &d);
        if (end == std::string_view::npos) return false;
        pos_ = end;
        return true;
      }
    }
  }
  // A member's key and its colon, the key kept for the check of duplicates.
  bool Key() {
    Space();
    if (keys_used_ == keys_.size()) keys_.emplace_back();
    std::string& key = keys_[keys_used_++];
    key.clear();
    if (!json::ReadExactString(s_, &pos_, &key)) return false;
    Space();
    if (Peek() != ':') return false;
    ++pos_;
    return true;
  }
  bool DistinctKeys() {
    const size_t begin = stack_.back().keys_begin;
    const size_t n = keys_used_ - begin;
    if (n < 2) return true;
    if (n <= 8) {
      for (size_t i = begin; i < keys_used_; ++i) {
        for (size_t j = i + 1; j < keys_used_; ++j) {
          if (keys_[i] == keys_[j]) return false;
        }
      }
      return true;
    }
    std::vector<std::string_view> sorted(keys_.begin() + static_cast<std::ptrdiff_t>(begin),
                                         keys_.begin() + static_cast<std::ptrdiff_t>(keys_used_));
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  }
  void Close() {
    ++pos_;
    spans_->Close(stack_.back().slot, s_.data() + pos_);
    keys_used_ = stack_.back().keys_begin;
    stack_.pop_back();
  }

  std::string_view s_;
  FreeSpans* spans_ = nullptr;
  size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::vector<std::string> keys_;
  size_t keys_used_ = 0;
  std::string text_;
};

class DirectDecoder {
 public:
  // With lists, the top level's lists of records are only checked, element
  // by element, to decode and print, and kept there as text.
  // With spans, free-form values are checked and left there as text (the
  // top level's in spans, each element's of a kept list in ItemSpans());
  // without, the decoder refuses them.
  explicit DirectDecoder(std::string_view s, std::vector<RecordReply::List>* lists = nullptr,
                         FreeSpans* spans = nullptr)
      : s_(s), lists_(lists), spans_(spans), target_(spans) {}

  const FreeSpans& ItemSpans() const { return item_spans_; }

  bool Run(Message* msg) {
    if (!Record(msg, 0)) return false;
    Space();
    return pos_ == s_.size();
  }

 private:
  void Space() {
    while (pos_ < s_.size() && IsJSONSpace(s_[pos_])) ++pos_;
  }
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  bool Take(char c) {
    Space();
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  bool Word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool Text(std::string* out) {
    Space();
    out->clear();
    return json::ReadExactString(s_, &pos_, out);
  }

  // A plain integer literal (no fraction or exponent) that fits the field.
  bool Integer(Message* msg, const FieldDescriptor* fd) {
    const size_t begin = pos_;
    const bool negative = Peek() == '-';
    if (negative) ++pos_;
    if (Peek() < '0' || Peek() > '9') return false;
    if (Peek() == '0') {
      ++pos_;
    } else {
      while (Peek() >= '0' && Peek() <= '9') ++pos_;
    }
    const char next = Peek();
    if (next == '.' || next == 'e' || next == 'E' || (next >= '0' && next <= '9')) return false;
    const std::string_view lit = s_.substr(begin, pos_ - begin);
    const Reflection* r = msg->GetReflection();
    const bool add = fd->is_repeated();
    const auto cpp = fd->cpp_type();
    if (cpp == FieldDescriptor::CPPTYPE_UINT32 || cpp == FieldDescriptor::CPPTYPE_UINT64) {
      uint64_t x = 0;
      if (negative || !WholeNumber(lit, &x)) return false;
      if (cpp == FieldDescriptor::CPPTYPE_UINT32) {
        if (x > std::numeric_limits<uint32_t>::max()) return false;
        add ? r->AddUInt32(msg, fd, static_cast<uint32_t>(x)) : r->SetUInt32(msg, fd, static_cast<uint32_t>(x));
      } else {
        add ? r->AddUInt64(msg, fd, x) : r->SetUInt64(msg, fd, x);
      }
      return true;
    }
    int64_t x = 0;
    if (!WholeNumber(lit, &x)) return false;
    if (cpp == FieldDescriptor::CPPTYPE_INT32) {
      if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max()) return false;
      add ? r->AddInt32(msg, fd, static_cast<int32_t>(x)) : r->SetInt32(msg, fd, static_cast<int32_t>(x));
    } else {
      add ? r->AddInt64(msg, fd, x) : r->SetInt64(msg, fd, x);
    }
    return true;
  }

  // One value of a field: a singular one or an element of a repeated one.
  bool Element(Message* msg, const FieldDescriptor* fd, int depth) {
    Space();
    const Reflection* r = msg->GetReflection();
    const bool add = fd->is_repeated();
    switch (fd->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
      case FieldDescriptor::CPPTYPE_INT64:
      case FieldDescriptor::CPPTYPE_UINT32:
      case FieldDescriptor::CPPTYPE_UINT64:
        return Integer(msg, fd);
      case FieldDescriptor::CPPTYPE_BOOL: {
        bool b = Peek() == 't';
        if (!Word(b ? "true" : "false")) return false;
        add ? r->AddBool(msg, fd, b) : r->SetBool(msg, fd, b);
        return true;
      }
      case FieldDescriptor::CPPTYPE_STRING:
        if (fd->type() == FieldDescriptor::TYPE_BYTES || !Text(&text_)) return false;
        add ? r->AddString(msg, fd, text_) : r->SetString(msg, fd, text_);
        return true;
      case FieldDescriptor::CPPTYPE_ENUM: {
        if (!Text(&text_)) return false;
        const auto* ev = fd->enum_type()->FindValueByName(text_);
        if (ev == nullptr) return false;
        add ? r->AddEnumValue(msg, fd, ev->number()) : r->SetEnumValue(msg, fd, ev->number());
        return true;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE:
        return Sub(add ? r->AddMessage(msg, fd) : r->MutableMessage(msg, fd), depth + 1);
      default:  // floating point: the exact path has the literal rules
        return false;
    }
  }

  // A record, or a free-form value left as text.
  bool Sub(Message* msg, int depth) {
    const Known k = KnownType(msg->GetDescriptor());
    if (k != Known::kStruct && k != Known::kValue && k != Known::kListValue) return Record(msg, depth);
    if (target_ == nullptr || depth > kDirectDepth) return false;
    Space();
    const size_t begin = pos_;
    if (!free_.Run(s_, &pos_, k, target_)) return false;
    target_->Set(msg, s_.substr(begin, pos_ - begin));
    return true;
  }

  // A map with text keys, each key once, as an object.
  bool Map(Message* msg, const FieldDescriptor* fd, int depth) {
    const FieldDescriptor* key_fd = fd->message_type()->map_key();
    const FieldDescriptor* value_fd = fd->message_type()->map_value();
    if (key_fd->cpp_type() != FieldDescriptor::CPPTYPE_STRING || !Take('{')) return false;
    if (Take('}')) return true;
    const Reflection* r = msg->GetReflection();
    std::set<std::string> seen;
    do {
      if (!Text(&name_) || !Take(':') || !seen.insert(name_).second) return false;
      Message* entry = r->AddMessage(msg, fd);
      entry->GetReflection()->SetString(entry, key_fd, name_);
      if (!Element(entry, value_fd, depth)) return false;
    } while (Take(','));
    return Take('}');
  }

  bool Record(Message* msg, int depth) {
    const Descriptor* d = msg->GetDescriptor();
    if (depth > kDirectDepth || d->well_known_type() != Descriptor::WELLKNOWNTYPE_UNSPECIFIED) return false;
    if (d->field_count() > 256 || !Take('{')) return false;
    std::bitset<256> seen;
    if (Take('}')) return true;
    for (;;) {
      if (!Text(&name_) || !Take(':')) return false;
      const FieldDescriptor* fd = RecordField(d, name_);
      if (fd == nullptr || seen.test(static_cast<size_t>(fd->index()))) return false;
      seen.set(static_cast<size_t>(fd->index()));
      if (fd->real_containing_oneof() != nullptr) return false;
      Space();
      if (Peek() == 'n' && !(IsValueMessage(fd) && !fd->is_repeated())) {
        // Null leaves the field out; a null Value is the value null.
        if (IsValueMessage(fd) || IsNullValueEnum(fd) || !Word("null")) return false;
      } else if (fd->is_map()) {
        if (!Map(msg, fd, depth)) return false;
      } else if (fd->is_repeated()) {
        RecordReply::List* list = depth == 0 && lists_ != nullptr ? Deferred(msg, fd) : nullptr;
        const size_t begin = pos_;
        if (!Take('[')) return false;
        if (!Take(']')) {
          do {
            if (!(list != nullptr ? Item(list, depth) : Element(msg, fd, depth))) return false;
          } while (Take(','));
          if (!Take(']')) return false;
        }
        if (list != nullptr) list->text = s_.substr(begin, pos_ - begin);
      } else if (!Element(msg, fd, depth)) {
        return false;
      }
      if (Take(',')) continue;
      return Take('}');
    }
  }

  // The list kept as text for a top-level list of records, null for others.
  RecordReply::List* Deferred(const Message* msg, const FieldDescriptor* fd) {
    if (fd->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return nullptr;
    const Message* proto = msg->GetReflection()->GetMessageFactory()->GetPrototype(fd->message_type());
    lists_->push_back({fd, {}, 0, std::unique_ptr<Message>(proto->New())});
    return &lists_->back();
  }

  // One element of a kept list: decoded into the list's scratch record, as
  // Element would decode it, to check it, and counted.
  bool Item(RecordReply::List* list, int depth) {
    list->scratch->Clear();
    item_spans_.Clear();
    target_ = spans_ != nullptr ? &item_spans_ : nullptr;
    const bool ok = Sub(list->scratch.get(), depth + 1) && Printable(*list->scratch, depth + 1, &item_spans_);
    target_ = spans_;
    if (!ok) return false;
    ++list->count;
    return true;
  }

 public:
  // The elements of a kept list's text in turn, into msg, as Item decoded
  // them; the free-form values of each in ItemSpans().
  bool NextItem(Message* msg) {
    if (!Take(pos_ == 0 ? '[' : ',')) return false;
    msg->Clear();
    item_spans_.Clear();
    target_ = &item_spans_;
    return Sub(msg, 1);
  }

 private:
  std::string_view s_;
  std::vector<RecordReply::List>* lists_;
  FreeSpans* spans_;
  FreeSpans* target_;  // where the free-form values being read go
  FreeSpans item_spans_;
  FreeChecker free_;
  size_t pos_ = 0;
  std::string name_;
  std::string text_;
};

// Whether the record is one the direct printer writes: free-form values only
// as checked text (in spans), only finite numbers, nesting within bounds.
bool Printable(const Message& msg, int depth, const FreeSpans* spans) {
  if (depth > kDirectDepth) return false;
  const Descriptor* d = msg.GetDescriptor();
  const Known k = KnownType(d);
  if (k == Known::kStruct || k == Known::kValue || k == Known::kListValue) {
    return spans != nullptr && spans->Find(&msg) != nullptr;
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
          if (!Printable(rep ? r->GetRepeatedMessage(msg, fd, i) : r->GetMessage(msg, fd), depth + 1, spans)) {
            return false;
          }
          break;
        default:
          break;
      }
    }
  }
  return true;
}

// Writes what MarshalIndent(MessageJSON(msg)) writes, into a buffer handed
// to the sink whenever it fills.
class DirectPrinter {
 public:
  // With lists, the top level's lists held as text are decoded and written
  // one element at a time.
  // With spans, the free-form values of the top level are written from
  // their text.
  explicit DirectPrinter(const std::function<bool(std::string_view)>& sink,
                         std::vector<RecordReply::List>* lists = nullptr, const FreeSpans* spans = nullptr)
      : sink_(sink), lists_(lists), spans_(spans) {}

  bool Run(const Message& msg) {
    Record(msg, 0);
    return Flush();
  }

 private:
  static constexpr size_t kPiece = 64 << 10;

  bool Flush() {
    if (ok_ && !buf_.empty()) ok_ = sink_(buf_);
    buf_.clear();
    return ok_;
  }
  void NewLine(int depth) {
    buf_.push_back('\n');
    buf_.append(static_cast<size_t>(depth) * 2, ' ');
    if (buf_.size() >= kPiece) Flush();
  }
  template <typename T>
  void Integer(T x) {
    char tmp[24];
    auto res = std::to_chars(tmp, tmp + sizeof tmp, x);
    buf_.append(tmp, res.ptr);
  }

  void Element(const Message& msg, const FieldDescriptor* fd, int index, int depth) {
    const Reflection* r = msg.GetReflection();
    const bool rep = index >= 0;
    switch (fd->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        return Integer<int64_t>(rep ? r->GetRepeatedInt32(msg, fd, index) : r->GetInt32(msg, fd));
      case FieldDescriptor::CPPTYPE_INT64:
        return Integer<int64_t>(rep ? r->GetRepeatedInt64(msg, fd, index) : r->GetInt64(msg, fd));
      case FieldDescriptor::CPPTYPE_UINT32:
        return Integer<uint64_t>(rep ? r->GetRepeatedUInt32(msg, fd, index) : r->GetUInt32(msg, fd));
      case FieldDescriptor::CPPTYPE_UINT64:
        return Integer<uint64_t>(rep ? r->GetRepeatedUInt64(msg, fd, index) : r->GetUInt64(msg, fd));
      case FieldDescriptor::CPPTYPE_DOUBLE:
        return json::AppendDouble(rep ? r->GetRepeatedDouble(msg, fd, index) : r->GetDouble(msg, fd), &buf_);
      case FieldDescriptor::CPPTYPE_FLOAT:
        return json::AppendFloat(rep ? r->GetRepeatedFloat(msg, fd, index) : r->GetFloat(msg, fd), &buf_);
      case FieldDescriptor::CPPTYPE_BOOL:
        buf_.append((rep ? r->GetRepeatedBool(msg, fd, index) : r->GetBool(msg, fd)) ? "true" : "false");
        return;
      case FieldDescriptor::CPPTYPE_ENUM:
        return Integer<int64_t>(rep ? r->GetRepeatedEnumValue(msg, fd, index) : r->GetEnumValue(msg, fd));
      case FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        const std::string& s = rep ? r->GetRepeatedStringReference(msg, fd, index, &scratch)
                                   : r->GetStringReference(msg, fd, &scratch);
        if (fd->type() == FieldDescriptor::TYPE_BYTES) {
          json::AppendQuoted(Base64Encode(s), &buf_);
        } else {
          json::AppendQuoted(s, &buf_);
        }
        return;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE:
        return Sub(rep ? r->GetRepeatedMessage(msg, fd, index) : r->GetMessage(msg, fd), depth);
    }
  }

  // A record, or a free-form value from its text.
  void Sub(const Message& msg, int depth) {
    const std::string_view* text = item_spans_ != nullptr ? item_spans_->Find(&msg) : nullptr;
    if (text != nullptr) return Free(*text, *item_spans_, depth);
    if (spans_ != nullptr && (text = spans_->Find(&msg)) != nullptr) return Free(*text, *spans_, depth);
    Record(msg, depth);
  }

  // The end of the checked free-form value that starts at p.
  static const char* FreeEnd(const char* p, const FreeSpans& spans) {
    if (*p == '{' || *p == '[') return spans.End(p);
    if (*p == '"') {
      for (++p; *p != '"'; ++p) {
        if (*p == '\\') ++p;
      }
      return p + 1;
    }
    while (*p != ',' && *p != '}' && *p != ']' && !IsJSONSpace(*p) && *p != '\0') ++p;
    return p;
  }
  static const char* SkipSpace(const char* p) {
    while (IsJSONSpace(*p)) ++p;
    return p;
  }

  // A checked free-form value (text starts at its first byte) written as the
  // exact path writes the decoded value, with a stack of its open
  // containers rather than a call per level.
  void Free(std::string_view text, const FreeSpans& spans, int depth) {
    struct Frame {
      bool object;
      int depth;
      const char* next;                                         // arrays: the next element or the end
      std::vector<std::pair<std::string, const char*>> members;  // objects: sorted by key
      size_t done = 0;
    };
    std::vector<Frame> stack;
    // A scalar is written; a container is opened (or written whole when empty).
    auto value = [&](const char* p, int at) {
      switch (*p) {
        case '{': {
          const char* end = spans.End(p);
          Frame f{true, at, end, {}};
          const std::string_view body(p, static_cast<size_t>(end - p));
          size_t pos = static_cast<size_t>(SkipSpace(p + 1) - p);
          while (body[pos] == '"') {
            std::string key;
            json::ReadExactString(body, &pos, &key);
            const char* v = SkipSpace(SkipSpace(p + pos) + 1);  // past the colon
            f.members.emplace_back(std::move(key), v);
            pos = static_cast<size_t>(SkipSpace(FreeEnd(v, spans)) - p);
            if (body[pos] == ',') pos = static_cast<size_t>(SkipSpace(p + pos + 1) - p);
          }
          if (f.members.empty()) {
            buf_.append("{}");
            return;
          }
          std::sort(f.members.begin(), f.members.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
          buf_.push_back('{');
          stack.push_back(std::move(f));
          return;
        }
        case '[': {
          const char* first = SkipSpace(p + 1);
          if (*first == ']') {
            buf_.append("[]");
            return;
          }
          buf_.push_back('[');
          stack.push_back({false, at, first, {}});
          return;
        }
        case '"': {
          const char* end = FreeEnd(p, spans);
          const std::string_view raw(p + 1, static_cast<size_t>(end - p - 2));
          bool plain = true;
          for (char c : raw) {
            if (c == '\\' || c == '<' || c == '>' || c == '&' || c == '\xE2') {
              plain = false;
              break;
            }
          }
          if (plain) {
            // Nothing to decode or escape: the text is what the writer writes.
            buf_.append(p, static_cast<size_t>(end - p));
          } else {
            size_t pos = 0;
            text_.clear();
            json::ReadExactString(std::string_view(p, static_cast<size_t>(end - p)), &pos, &text_);
            json::AppendQuoted(text_, &buf_);
          }
          return;
        }
        case 't':
          buf_.append("true");
          return;
        case 'f':
          buf_.append("false");
          return;
        case 'n':
          buf_.append("null");
          return;
        default: {
          double d = 0;
          const char* end = FreeEnd(p, spans);
          std::from_chars(p, end, d);
          json::AppendDouble(d, &buf_);
          return;
        }
      }
    };
    value(text.data(), depth);
    while (!stack.empty()) {
      Frame& f = stack.back();
      const int at = f.depth;
      const char* item;
      if (f.object) {
        if (f.done == f.members.size()) {
          NewLine(at);
          buf_.push_back('}');
          stack.pop_back();
          continue;
        }
        if (f.done > 0) buf_.push_back(',');
        NewLine(at + 1);
        json::AppendQuoted(f.members[f.done].first, &buf_);
        buf_.append(": ");
        item = f.members[f.done++].second;
      } else {
        const char* p = SkipSpace(f.next);
        if (*p == ']') {
          NewLine(at);
          buf_.push_back(']');
          stack.pop_back();
          continue;
        }
        if (*p == ',') {
          buf_.push_back(',');
          p = SkipSpace(p + 1);
        }
        NewLine(at + 1);
        item = p;
        f.next = FreeEnd(p, spans);
      }
      value(item, at + 1);
    }
  }

  void Record(const Message& msg, int depth) {
    const Descriptor* d = msg.GetDescriptor();
    const Reflection* r = msg.GetReflection();
    bool first = true;
    buf_.push_back('{');
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* fd = d->field(i);
      RecordReply::List* list = depth == 0 ? Held(fd) : nullptr;
      const int n = list != nullptr ? static_cast<int>(list->count)
                    : fd->is_repeated()  ? r->FieldSize(msg, fd)
                                         : 0;
      if (fd->is_repeated() ? n == 0 : !(fd->has_presence() ? r->HasField(msg, fd) : !IsZero(msg, fd))) continue;
      if (!first) buf_.push_back(',');
      first = false;
      NewLine(depth + 1);
      json::AppendQuoted(fd->name(), &buf_);
      buf_.append(": ");
      if (!fd->is_repeated()) {
        Element(msg, fd, -1, depth + 1);
        continue;
      }
      if (fd->is_map()) {
        Map(msg, fd, n, depth + 1);
        continue;
      }
      buf_.push_back('[');
      DirectDecoder items(list != nullptr ? list->text : std::string_view());
      for (int k = 0; k < n; ++k) {
        if (k > 0) buf_.push_back(',');
        NewLine(depth + 2);
        if (list == nullptr) {
          Element(msg, fd, k, depth + 2);
          continue;
        }
        // Checked when the list was kept, so it decodes again the same way.
        items.NextItem(list->scratch.get());
        item_spans_ = &items.ItemSpans();
        Sub(*list->scratch, depth + 2);
        item_spans_ = nullptr;
      }
      NewLine(depth + 1);
      buf_.push_back(']');
    }
    if (!first) NewLine(depth);
    buf_.push_back('}');
  }

  // A map's entries by key text; of a key held twice (a map filled through
  // reflection may), the later entry, as the exact writer keeps it.
  void Map(const Message& msg, const FieldDescriptor* fd, int n, int depth) {
    const Reflection* r = msg.GetReflection();
    const FieldDescriptor* key_fd = fd->message_type()->map_key();
    const FieldDescriptor* value_fd = fd->message_type()->map_value();
    std::vector<std::pair<std::string, int>> order;
    order.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) order.emplace_back(MapKeyText(r->GetRepeatedMessage(msg, fd, k), key_fd), k);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    buf_.push_back('{');
    for (size_t k = 0; k < order.size(); ++k) {
      if (k + 1 < order.size() && order[k + 1].first == order[k].first) continue;
      if (k > 0) buf_.push_back(',');
      NewLine(depth + 1);
      json::AppendQuoted(order[k].first, &buf_);
      buf_.append(": ");
      Element(r->GetRepeatedMessage(msg, fd, order[k].second), value_fd, -1, depth + 1);
    }
    NewLine(depth);
    buf_.push_back('}');
  }

  RecordReply::List* Held(const FieldDescriptor* fd) {
    if (lists_ == nullptr) return nullptr;
    for (RecordReply::List& list : *lists_) {
      if (list.field == fd) return &list;
    }
    return nullptr;
  }

  const std::function<bool(std::string_view)>& sink_;
  std::vector<RecordReply::List>* lists_;
  const FreeSpans* spans_;
  const FreeSpans* item_spans_ = nullptr;  // the element of a kept list being written
  std::string text_;
  std::string buf_;
  bool ok_ = true;
};

}  // namespace

Err DecodeRecord(std::string_view json_text, Message* msg) {
  json::Value v;
  if (Err err = json::Parse(json_text, &v)) {
    msg->Clear();
    return err;
  }
  return DecodeRecordValue(v, msg);
}

Err DecodeRecordValue(const json::Value& v, Message* msg) {
  msg->Clear();
  if (json::HasRepairedText(v)) return Errorf("invalid UTF-8 in string");
  return DecodeMessage(v, msg, std::string(), 0);
}

json::Any RecordJSON(const Message& msg) { return MessageJSON(msg, 0); }

bool DecodeRecordDirect(std::string_view json_text, Message* msg) {
  msg->Clear();
  return DirectDecoder(json_text).Run(msg);
}

bool RecordPrintsDirectly(const Message& msg) { return Printable(msg, 0); }

bool WriteRecordIndented(const Message& msg, const std::function<bool(std::string_view)>& sink) {
  return DirectPrinter(sink).Run(msg);
}

void RecordReply::Expect(const Message& record) {
  Release();
  record_ = &record;
}

RecordReply::RecordReply() : spans_(std::make_unique<FreeSpans>()) {}
RecordReply::~RecordReply() = default;

bool RecordReply::Decode(std::string_view data, Message* msg) {
  lists_.clear();
  spans_->Clear();
  msg->Clear();
  held_ = DirectDecoder(data, &lists_, spans_.get()).Run(msg) && Printable(*msg, 0, spans_.get());
  if (!held_) {
    // The text stays: the exact way reads it next.
    lists_.clear();
    spans_->Clear();
  }
  return held_;
}

void RecordReply::Release() {
  held_ = false;
  lists_.clear();
  spans_->Clear();
  std::string().swap(text_);
}

bool RecordReply::WriteIndented(const Message& record, const std::function<bool(std::string_view)>& sink) {
  return Holds(record) ? DirectPrinter(sink, &lists_, spans_.get()).Run(record) : DirectPrinter(sink).Run(record);
}

Err ReadRecordPlain(const json::Value& v, Message* msg) {
  if (v.is_null()) return nullptr;
  switch (KnownType(msg->GetDescriptor())) {
    case Known::kStruct:
    case Known::kValue:
    case Known::kListValue:
      msg->Clear();
      return DecodeMessage(v, msg, std::string(), 0);
    default:
      break;
  }
  if (!v.is_object()) {
    return Errorf("cannot unmarshal " + std::string(json::KindName(v.kind)) + " into value of type " +
                  msg->GetDescriptor()->name());
  }
  return ReadPlain(v, msg, 0);
}

}  // namespace dux::sdk

// The helpers the record walkers share: well-known types, error texts,
// number and time text.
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

// The error that DecodeMessage and DecodeValue return once their depth exceeds kMaxDepth, so every
// record that nests too deeply fails with the same text.
Err TooDeep() { return Errorf("exceeded maximum nesting depth"); }

// All nine wrapper types share kWrapper because each is read as the bare value of its field 1. Any
// other well-known type falls to kNone, which DecodeMessage reads as an ordinary object of fields.
Known KnownType(const Descriptor* d) {
  switch (d->well_known_type()) {
    case Descriptor::WELLKNOWNTYPE_STRUCT: return Known::kStruct;
    case Descriptor::WELLKNOWNTYPE_VALUE: return Known::kValue;
    case Descriptor::WELLKNOWNTYPE_LISTVALUE: return Known::kListValue;
    case Descriptor::WELLKNOWNTYPE_TIMESTAMP: return Known::kTimestamp;
    case Descriptor::WELLKNOWNTYPE_DOUBLEVALUE:
    case Descriptor::WELLKNOWNTYPE_FLOATVALUE:
    case Descriptor::WELLKNOWNTYPE_INT64VALUE:
    case Descriptor::WELLKNOWNTYPE_UINT64VALUE:
    case Descriptor::WELLKNOWNTYPE_INT32VALUE:
    case Descriptor::WELLKNOWNTYPE_UINT32VALUE:
    case Descriptor::WELLKNOWNTYPE_STRINGVALUE:
    case Descriptor::WELLKNOWNTYPE_BYTESVALUE:
    case Descriptor::WELLKNOWNTYPE_BOOLVALUE: return Known::kWrapper;
    default: return Known::kNone;
  }
}

// Tests the element type, not whether the field repeats, so a repeated Value field also answers
// true.
bool IsValueMessage(const FieldDescriptor* fd) {
  return fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE &&
         fd->message_type()->well_known_type() == Descriptor::WELLKNOWNTYPE_VALUE;
}

// Matched by full name, so only the standard NullValue counts, not some other enum that happens to
// share its short name.
bool IsNullValueEnum(const FieldDescriptor* fd) {
  return fd->cpp_type() == FieldDescriptor::CPPTYPE_ENUM && fd->enum_type()->full_name() == "google.protobuf.NullValue";
}

// ---------------------------------------------------------------------------
// Error texts

namespace {

// The offending value as an error text shows it: scalars as written,
// containers by their kind.
std::string Token(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull: return "null";
    case Value::Kind::kBool: return v.boolean ? "true" : "false";
    // Numbers keep their literal as written, so an out-of-range 1e999 is shown as 1e999.
    case Value::Kind::kNumber: return v.text;
    case Value::Kind::kString: return Quote(v.text);
    case Value::Kind::kArray: return "array";
    case Value::Kind::kObject: return "object";
  }
  return "value";
}

}  // namespace

// "invalid value for <type> field <name>: <value>", or without the field part
// for the record itself.
Err Invalid(std::string_view type, std::string_view name, const Value& v) {
  // For example, type int32, name count and the number 1.5 give "invalid value for int32 field
  // count: 1.5". An empty name drops the field part.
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
  // Message fields are named by full type name, such as google.protobuf.Struct. Other fields use
  // protobuf's lower-case type name, such as int32 or bytes.
  if (fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) return fd->message_type()->full_name();
  return fd->type_name();
}

// ---------------------------------------------------------------------------
// Numbers

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits s by the JSON number grammar: an optional '-' (never '+'), a single 0 or digits with no
// leading zero, a fraction with at least one digit, and an exponent with an optional sign. It only
// sets fields and never resets them, so p must start fresh. For example, -12.50e+3 gives negative,
// integer digits 12, fraction 50 and exponent 3.
bool SplitNumber(std::string_view s, NumberParts* p) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    p->negative = true;
    ++i;
  }
  size_t start = i;
  // A leading 0 ends the integer part, so 012 stops after the 0 and then fails the final length
  // check.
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
    // A point with no digits after it, as in 1., is refused.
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
      // Once exp reaches 1000000 it stops growing while its digits are still consumed. An exponent
      // of any length therefore stays a large finite value, which IntegralValue's 20-digit bound
      // or strtod's overflow then refuses.
      if (exp < 1000000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start) return false;
    p->has_exp = true;
    p->exp = exp_negative ? -exp : exp;
  }
  // Trailing text, as in 1x or in 1e with no exponent digits, makes the whole literal fail.
  return i == s.size();
}

// The integral value of a number literal as sign and magnitude; false when it
// has a non-zero fraction or does not fit 64 bits. `1e2` and `1.0` are
// integral.
bool IntegralValue(const NumberParts& p, bool* negative, uint64_t* magnitude) {
  *negative = p.negative;
  *magnitude = 0;
  // The digits of the integer part and the fraction, read as one run, with
  // the decimal point `point` digits in.
  const std::string_view whole = p.int_digits;
  const std::string_view frac = p.frac_digits;
  // Example 12.30e1: whole is 12, frac is 30, count is 4 and point is 2 + 1 = 3. The last non-zero
  // digit is at index 2, below the point, so the loop reads 1, 2 and 3 into 123.
  const int64_t count = static_cast<int64_t>(whole.size() + frac.size());
  auto digit = [&](int64_t i) {
    const size_t at = static_cast<size_t>(i);
    return at < whole.size() ? whole[at] : frac[at - whole.size()];
  };
  // A negative exponent can put point at zero or below. For 5e-1 point is 0, and the fraction test
  // then refuses the literal.
  const int64_t point = static_cast<int64_t>(whole.size()) + p.exp;
  int64_t first = 0;
  while (first < count && digit(first) == '0') ++first;
  // When every digit is zero, as in 0, -0 or 0.000e9, the magnitude is 0 and the sign is left for
  // FitSigned and FitUnsigned to judge.
  if (first == count) return true;
  int64_t last = count - 1;
  while (digit(last) == '0') --last;
  if (last >= point) return false;  // a fraction
  // A uint64 has at most 20 digits, so a longer integer part fails before the loop runs, and huge
  // exponents never reach the loop.
  if (point - first > 20) return false;
  uint64_t m = 0;
  for (int64_t i = first; i < point; ++i) {
    // Positions past the written digits are zeros supplied by the exponent: 1e2 reads 1, 0, 0 into
    // 100.
    const unsigned d = i < count ? static_cast<unsigned>(digit(i) - '0') : 0;
    // m * 10 + d fits exactly when m is at most (max - d) / 10, so the test runs before the
    // multiply can wrap.
    if (m > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    m = m * 10 + d;
  }
  *magnitude = m;
  return true;
}

// Both steps run on one literal: 1e2 and 1.0 give 100 and 1, while 1.5, 01 and 1e give false.
bool IntegerLiteral(std::string_view s, bool* negative, uint64_t* magnitude) {
  NumberParts parts;
  return SplitNumber(s, &parts) && IntegralValue(parts, negative, magnitude);
}

bool FitSigned(bool negative, uint64_t magnitude, int64_t min, int64_t max, int64_t* out) {
  if (negative) {
    // The magnitude of min, found without negating min itself. For int32 it is 2147483647 + 1 =
    // 2147483648.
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
  // -0 passes as 0, and every other negative value is out of range.
  if ((negative && magnitude != 0) || magnitude > max) return false;
  *out = magnitude;
  return true;
}

// Checks the range of the field's integer type, then sets a singular field or appends to a
// repeated one. Enums are checked as int32 and stored by number, and every other field type
// returns false.
bool StoreInteger(Message* msg, const FieldDescriptor* fd, bool negative, uint64_t magnitude) {
  int64_t sx;
  uint64_t ux;
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_ENUM:
      if (!FitSigned(negative, magnitude, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                     &sx)) {
        return false;
      }
      if (fd->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
        SetOrAdd<int>(msg, fd, static_cast<int>(sx), &Reflection::SetEnumValue, &Reflection::AddEnumValue);
      } else {
        SetOrAdd<int32_t>(msg, fd, static_cast<int32_t>(sx), &Reflection::SetInt32, &Reflection::AddInt32);
      }
      return true;
    case FieldDescriptor::CPPTYPE_INT64:
      if (!FitSigned(negative, magnitude, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                     &sx)) {
        return false;
      }
      SetOrAdd<int64_t>(msg, fd, sx, &Reflection::SetInt64, &Reflection::AddInt64);
      return true;
    case FieldDescriptor::CPPTYPE_UINT32:
      if (!FitUnsigned(negative, magnitude, std::numeric_limits<uint32_t>::max(), &ux)) return false;
      SetOrAdd<uint32_t>(msg, fd, static_cast<uint32_t>(ux), &Reflection::SetUInt32, &Reflection::AddUInt32);
      return true;
    case FieldDescriptor::CPPTYPE_UINT64:
      if (!FitUnsigned(negative, magnitude, std::numeric_limits<uint64_t>::max(), &ux)) return false;
      SetOrAdd<uint64_t>(msg, fd, ux, &Reflection::SetUInt64, &Reflection::AddUInt64);
      return true;
    default: return false;
  }
}

// A finite double from a JSON number literal; an overflow fails.
bool LiteralDouble(std::string_view literal, double* out) {
  NumberParts parts;
  if (!SplitNumber(literal, &parts)) return false;
  // strtod needs a terminated string. The SplitNumber call above keeps out forms that strtod would
  // also accept, such as hex, inf, nan or a leading '+'.
  std::string s(literal);
  double d = std::strtod(s.c_str(), nullptr);
  // An overflow such as 1e400 comes back infinite and fails. An underflow such as 1e-400 yields
  // zero or a tiny value and is kept.
  if (std::isinf(d)) return false;
  *out = d;
  return true;
}

bool LiteralFloat(std::string_view literal, float* out) {
  NumberParts parts;
  if (!SplitNumber(literal, &parts)) return false;
  std::string s(literal);
  // Converted straight to float, so the value rounds only once. 1e39 is finite as a double but
  // overflows float and fails.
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
  // Unlike a JSON number, a key may start with '+'. Unsigned keys take no sign at all.
  if (allow_sign && !s.empty() && (s[0] == '+' || s[0] == '-')) {
    *negative = s[0] == '-';
    i = 1;
  }
  // Empty text or a lone sign fails. With signs allowed, -007 gives negative with magnitude 7.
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

// Returns the key's canonical text in normal, which callers use to find duplicate keys. String
// keys are kept as given, and bool keys must be exactly true or false. Integer keys are
// range-checked and printed back, so the signed keys +01, 01 and 1 all become 1.
bool StoreMapKey(std::string_view key, Message* entry, const FieldDescriptor* key_fd, std::string* normal) {
  const Reflection* r = entry->GetReflection();
  switch (key_fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      r->SetString(entry, key_fd, std::string(key));
      *normal = key;
      return true;
    case FieldDescriptor::CPPTYPE_BOOL:
      if (key != "true" && key != "false") return false;
      r->SetBool(entry, key_fd, key == "true");
      *normal = key;
      return true;
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64: {
      const bool isSigned =
          key_fd->cpp_type() == FieldDescriptor::CPPTYPE_INT32 || key_fd->cpp_type() == FieldDescriptor::CPPTYPE_INT64;
      bool negative;
      uint64_t magnitude;
      if (!DecimalKey(key, isSigned, &negative, &magnitude) || !StoreInteger(entry, key_fd, negative, magnitude)) {
        return false;
      }
      normal->clear();
      // A negative zero loses its sign, so -0 and 0 count as one key.
      if (negative && magnitude != 0) normal->push_back('-');
      char digits[24];
      normal->append(digits, std::to_chars(digits, digits + sizeof digits, magnitude).ptr);
      return true;
    }
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// RFC 3339 time text

namespace {

// Counts the days from 1970-01-01 to a proleptic Gregorian date, starting each year in March so
// that February's leap day comes last. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy
// 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads exactly n digits at pos. The length is checked before any character is read.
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

}  // namespace

// YYYY-MM-DDTHH:MM:SS[.fraction]Z or with a ±HH:MM offset; at most nine
// fraction digits; years 0001 to 9999 in UTC.
bool ParseRfc3339(std::string_view s, int64_t* seconds, int32_t* nanos) {
  int year, month, day, hour, minute, second;
  // The four-digit read checks its own bounds, and the size test after it makes every later fixed
  // index safe. A lower-case t is refused.
  if (!Digits(s, 0, 4, &year) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, &month) || s[7] != '-' ||
      !Digits(s, 8, 2, &day) || s[10] != 'T' || !Digits(s, 11, 2, &hour) || s[13] != ':' ||
      !Digits(s, 14, 2, &minute) || s[16] != ':' || !Digits(s, 17, 2, &second)) {
    return false;
  }
  static const int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // Gregorian rule: 2000 is a leap year and 1900 is not, so 1900-02-29 is refused.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days_in_month = kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > days_in_month || hour > 23 || minute > 59 || second > 59) return false;
  size_t i = 19;
  int32_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i;
    while (i < s.size() && IsDigit(s[i])) {
      // A tenth fraction digit makes the whole text fail; it is not dropped.
      if (i - start >= 9) return false;
      frac = frac * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start) return false;
    // Scaled to nanoseconds: .5 gives 500000000 and .123 gives 123000000.
    for (size_t k = i - start; k < 9; ++k) frac *= 10;
  }
  int64_t offset = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    // The i + 3 test keeps s[i + 3] in bounds, and Digits checks the rest.
    if (!Digits(s, i + 1, 2, &oh) || i + 3 >= s.size() || s[i + 3] != ':' || !Digits(s, i + 4, 2, &om) || oh > 23 ||
        om > 59) {
      return false;
    }
    // The offset is subtracted below, so 2000-01-01T01:00:00+01:00 and 2000-01-01T00:00:00Z give
    // the same seconds.
    offset = (oh * 60 + om) * 60;
    if (s[i] == '-') offset = -offset;
    i += 6;
  } else {
    return false;
  }
  if (i != s.size()) return false;
  int64_t secs = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
                 minute * 60 + second - offset;
  constexpr int64_t kMinSeconds = -62135596800;  // 0001-01-01T00:00:00Z
  constexpr int64_t kMaxSeconds = 253402300799;  // 9999-12-31T23:59:59Z
  // The range is checked after the offset is applied, so 0001-01-01T00:30:00+01:00 fails because
  // in UTC it falls before year 1.
  if (secs < kMinSeconds || secs > kMaxSeconds) return false;
  *seconds = secs;
  *nanos = frac;
  return true;
}

}  // namespace dux::sdk::record_detail

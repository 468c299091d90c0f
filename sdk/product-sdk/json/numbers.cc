// Numbers: the writer's spelling of a double (AppendDouble), the exact
// readings of a number literal (ToInt64, ToUint64, ToDouble), and whether a
// literal's shortest double still spells its value (NumberAsWritten).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "product-sdk/json.h"
#include "product-sdk/json/internal.h"

namespace dux::json {
namespace {

// The shortest digits that read back as the same value (a float keeps its
// own, shorter digits), laid out as the JSON writers of the common libraries
// do: fixed notation for 1e-6 <= |x| < 1e21, exponent notation outside it
// with the exponent's leading zero dropped (1e-7, 1e+21). to_chars in fixed
// notation will not do: it is shortest in length only, so a large whole
// number would come out as its exact expansion (634928541848491264) rather
// than as the shortest digits padded with zeros (634928541848491300).
template <typename T>
void AppendNumber(T x, std::string* out) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const std::string_view text(buf, r.ptr - buf);  // [-]d[.ddd]e(+|-)dd[d]
  const size_t e = text.find('e');
  std::string_view exp = text.substr(e + 2);
  const T a = std::fabs(x);
  if (a != 0 && (a < T(1e-6) || a >= T(1e21))) {
    out->append(text.substr(0, e + 2));
    if (exp.size() == 2 && exp[0] == '0') exp.remove_prefix(1);
    out->append(exp);
    return;
  }
  std::string_view mantissa = text.substr(0, e);
  if (mantissa[0] == '-') {
    out->push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits(1, mantissa[0]);
  if (mantissa.size() > 2) digits.append(mantissa.substr(2));  // after the point
  int exp10 = 0;
  for (char c : exp) exp10 = exp10 * 10 + (c - '0');
  if (text[e + 1] == '-') exp10 = -exp10;
  // Digits before the decimal point; -5 to 21 in fixed notation.
  const int point = exp10 + 1;
  const size_t n = digits.size();
  if (point <= 0) {
    out->append("0.");
    out->append(static_cast<size_t>(-point), '0');
    out->append(digits);
  } else if (static_cast<size_t>(point) >= n) {
    out->append(digits);
    out->append(static_cast<size_t>(point) - n, '0');
  } else {
    out->append(digits, 0, static_cast<size_t>(point));
    out->push_back('.');
    out->append(digits, static_cast<size_t>(point));
  }
}

// Numbers too large for a double saturate, too small ones round to zero, as
// strtod does; which one it is follows from the decimal exponent.
bool OverflowsUp(std::string_view lit) {
  size_t i = lit[0] == '-' ? 1 : 0;
  long long exp10 = 0;
  bool seen = false;
  for (; i < lit.size() && lit[i] >= '0' && lit[i] <= '9'; ++i) {
    if (lit[i] != '0') seen = true;
    if (seen) ++exp10;
  }
  if (!seen && i < lit.size() && lit[i] == '.') {
    for (++i; i < lit.size() && lit[i] == '0'; ++i) --exp10;
  }
  const size_t e = lit.find_first_of("eE");
  if (e != std::string_view::npos) {
    size_t j = e + 1;
    const bool neg = lit[j] == '-';
    if (lit[j] == '+' || lit[j] == '-') ++j;
    long long x = 0;
    for (; j < lit.size(); ++j) x = std::min<long long>(x * 10 + (lit[j] - '0'), 1LL << 40);
    exp10 += neg ? -x : x;
  }
  return exp10 > 0;
}

// A number written as an integer literal (none of `refused` in it) that T
// holds exactly.
template <class T>
bool toInteger(const Value& v, const char* refused, T* out) {
  if (v.kind != Value::Kind::kNumber || v.text.find_first_of(refused) != std::string::npos) return false;
  const char* end = v.text.data() + v.text.size();
  T x = 0;
  auto r = std::from_chars(v.text.data(), end, x);
  if (r.ec != std::errc() || r.ptr != end) return false;
  *out = x;
  return true;
}

// A decimal number as the value 0.d1d2...dn x 10^exp, its digits without
// leading or trailing zeros; zero has no digits and no sign.
struct Decimal {
  bool negative = false;
  std::string digits;
  long long exp = 0;

  bool operator==(const Decimal&) const = default;
};

// Reads a JSON number literal or a number the writer wrote ("1e+21").
Decimal ReadDecimal(std::string_view lit) {
  auto digit = [&lit](size_t i) { return i < lit.size() && lit[i] >= '0' && lit[i] <= '9'; };
  Decimal d;
  size_t i = 0;
  if (i < lit.size() && lit[i] == '-') {
    d.negative = true;
    ++i;
  }
  long long point = 0;  // digits before the decimal point, leading zeros not counted
  for (; digit(i); ++i) {
    if (d.digits.empty() && lit[i] == '0') continue;
    d.digits.push_back(lit[i]);
    ++point;
  }
  if (i < lit.size() && lit[i] == '.') {
    for (++i; digit(i); ++i) {
      if (d.digits.empty() && lit[i] == '0') {
        --point;
        continue;
      }
      d.digits.push_back(lit[i]);
    }
  }
  long long exp10 = 0;
  if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
    ++i;
    const bool neg = i < lit.size() && lit[i] == '-';
    if (i < lit.size() && (lit[i] == '+' || lit[i] == '-')) ++i;
    // Saturated far beyond any double, so a silly exponent cannot overflow.
    for (; digit(i); ++i) exp10 = std::min<long long>(exp10 * 10 + (lit[i] - '0'), 1LL << 40);
    if (neg) exp10 = -exp10;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) return Decimal{};
  d.exp = point + exp10;
  return d;
}

}  // namespace

bool ToInt64(const Value& v, int64_t* out) { return toInteger(v, ".eE", out); }

bool ToUint64(const Value& v, uint64_t* out) { return toInteger(v, ".eE-", out); }

bool ToDouble(const Value& v, double* out) {
  if (v.kind != Value::Kind::kNumber || v.text.empty()) return false;
  const char* end = v.text.data() + v.text.size();
  double x = 0;
  auto r = std::from_chars(v.text.data(), end, x);
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow is not an error; it is a zero of the literal's sign.
    if (OverflowsUp(v.text)) return false;
    x = v.text[0] == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  *out = x;
  return true;
}

void AppendDouble(double d, std::string* out) { AppendNumber(d, out); }
void AppendFloat(float f, std::string* out) { AppendNumber(f, out); }

namespace detail {

double LiteralDouble(std::string_view lit) {
  double d = 0;
  const auto [ptr, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), d);
  if (ec == std::errc() && ptr == lit.data() + lit.size()) return d;
  Value v;
  v.kind = Value::Kind::kNumber;
  v.text.assign(lit);
  d = 0;
  ToDouble(v, &d);
  return d;
}

Any NumberAsWritten(const Value& v) {
  double d = 0;
  if (ToDouble(v, &d)) {
    std::string shortest;
    AppendNumber(d, &shortest);
    if (ReadDecimal(shortest) == ReadDecimal(v.text)) return Any::Double(d);
  }
  // A number literal is JSON text of its own, written back as it stands.
  return Any::Raw(v.text);
}

}  // namespace detail
}  // namespace dux::json

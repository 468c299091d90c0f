// Text quoting shared by every layer that writes a value into a message.
#ifndef DUX_SDK_STRCONV_H_
#define DUX_SDK_STRCONV_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "product-sdk/errors.h"

namespace dux {

/// The hex digits by value: lower case, and the upper case of
/// percent-encoding.
inline constexpr char kLowerHex[] = "0123456789abcdef";
inline constexpr char kUpperHex[] = "0123456789ABCDEF";

/// A double-quoted text with backslash escapes for quotes, backslashes,
/// control and non-printable characters and invalid UTF-8 (the %q form), so
/// a value can never break the line or the terminal it is printed on.
std::string Quote(std::string_view s);

/// Appends an ASCII control character c (below 0x20, or DEL) the way quoted
/// text shows it: \a \b \f \n \r \t \v, else \x and two lower-case hex
/// digits.
void AppendControlEscape(unsigned char c, std::string* out);

/// Strict UTF-8 decoding of the sequence at the start of s (not empty): its
/// code point and length. False when the first byte starts no well-formed
/// sequence (overlong forms, surrogates and values past U+10FFFF included);
/// such a byte stands on its own, so every bad byte is seen apart.
bool DecodeRune(std::string_view s, char32_t* rune, size_t* width);

/// s without the Unicode white space at either end (ASCII white space, NEL,
/// NO-BREAK SPACE, OGHAM SPACE MARK, U+2000-U+200A, the line and paragraph
/// separators, NARROW NO-BREAK SPACE, MEDIUM MATHEMATICAL SPACE, IDEOGRAPHIC
/// SPACE): a value pasted with such a space around it is still that value.
std::string_view TrimSpace(std::string_view s);

/// s with its ASCII capitals in lower case, every other byte as it is: the
/// case of a URL's scheme and host, and of a method word.
inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

/// The case folding of member-name matching: ASCII letters, plus the two
/// non-ASCII letters that fold to ASCII ones (KELVIN SIGN to k, LONG S to s).
std::string FoldName(std::string_view s);
/// a and b are the same name without regard to case, as FoldName folds it.
inline bool EqualFold(std::string_view a, std::string_view b) { return FoldName(a) == FoldName(b); }
/// Which of n names (name_at(i) the i-th) a member named key sets: the
/// first spelled exactly so, else the first that is key without regard to
/// case (EqualFold); n when none is.
template <class NameAt>
size_t MatchName(size_t n, std::string_view key, NameAt name_at) {
  for (size_t i = 0; i < n; ++i) {
    if (name_at(i) == key) return i;
  }
  const std::string folded = FoldName(key);
  for (size_t i = 0; i < n; ++i) {
    if (FoldName(name_at(i)) == folded) return i;
  }
  return n;
}

/// Base64 with the standard alphabet and padding.
std::string Base64Encode(std::string_view in);
/// Base64 as record bytes fields read it: the standard or URL alphabet,
/// padding optional but correct when present. False on bad input.
bool DecodeProtoBase64(std::string_view in, std::string* out);
/// Strict standard Base64 with padding, line breaks skipped anywhere, as
/// byte strings are written by other tools; a failure names the input byte
/// ("illegal base64 data at input byte N").
Err DecodeStdBase64(std::string_view in, std::string* out);

}  // namespace dux

#endif  // DUX_SDK_STRCONV_H_

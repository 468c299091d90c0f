/*
 * Converts text between forms: it decodes UTF-8 one rune at a time, quotes strings with escapes,
 * trims Unicode white space, folds names, and encodes and decodes Base64. Quote runs each rune
 * through DecodeRune, IsPrintable, AppendHex and AppendControlEscape in turn, and TrimSpace asks
 * SpaceAt about both ends of the text. Of the two decoders, DecodeProtoBase64 takes either
 * alphabet with optional padding and returns only a bool. DecodeStdBase64 takes standard padded
 * Base64 and returns an error naming the offending byte. No state is shared beyond constant
 * tables.
 */
#include "product-sdk/strconv.h"

#include <cstdint>

namespace dux {

// Reads s[0] without a check, so s must not be empty; Quote only calls it while its input is
// non-empty.
bool DecodeRune(std::string_view s, char32_t* rune, size_t* width) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c0 = b(0);
  size_t n;
  // The allowed range for the second byte; it is narrowed for E0 and F0 to refuse overlong forms,
  // for ED to refuse surrogates, and for F4 to refuse values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t r;
  if (c0 < 0x80) {
    *rune = c0;
    *width = 1;
    return true;
  } else if (c0 >= 0xC2 && c0 <= 0xDF) {
    n = 2;
    r = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    n = 3;
    r = c0 & 0x0F;
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    n = 4;
    r = c0 & 0x07;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
  } else {
    return false;
  }
  // A sequence cut short by the end of s is invalid, not partial.
  if (s.size() < n) return false;
  if (b(1) < lo || b(1) > hi) return false;
  // Example: C3 A9 gives r = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  r = (r << 6) | (b(1) & 0x3F);
  for (size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return false;
    r = (r << 6) | (b(i) & 0x3F);
  }
  *rune = r;
  *width = n;
  return true;
}

namespace {

// Non-printable runes above ASCII: controls, format characters, separators
// other than U+0020, private use and noncharacters. Unassigned code points
// are not listed and so pass through unescaped.
bool IsPrintable(char32_t r) {
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kNotPrint[] = {
      {0x0080, 0x00A0},   {0x00AD, 0x00AD},    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},    {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},
      {0x2000, 0x200F},   {0x2028, 0x202F},    {0x205F, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},    {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  // In ASCII only 0x20 through 0x7E print; every other rune is checked against the table.
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if ((r & 0xFFFE) == 0xFFFE) return false;  // U+xxFFFE and U+xxFFFF in every plane
  // The ranges ascend, so a rune below the next range's start lies in a gap and prints.
  for (const Range& range : kNotPrint) {
    if (r < range.lo) return true;
    if (r <= range.hi) return false;
  }
  return true;
}

void AppendHex(std::string* out, char32_t v, int digits) {
  // Writes the low digits hex digits, most significant first; v = 0x1F with digits = 2 gives "1"
  // then "f".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out->push_back(kLowerHex[(v >> shift) & 0xF]);
}

// The length of the Unicode white-space character that s starts with, or 0.
size_t SpaceAt(std::string_view s) {
  if (s.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  // '\t' through '\r' covers tab, line feed, vertical tab, form feed and carriage return.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (std::string_view seq : {"\xC2\x85", "\xC2\xA0"}) {
    if (s.starts_with(seq)) return 2;
  }
  for (std::string_view seq :
       {"\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"}) {
    if (s.starts_with(seq)) return 3;
  }
  if (s.size() >= 3 && s.starts_with("\xE2\x80") && static_cast<unsigned char>(s[2]) >= 0x80 &&
      static_cast<unsigned char>(s[2]) <= 0x8A) {
    return 3;  // U+2000..U+200A
  }
  return 0;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    char32_t r;
    size_t width;
    // A byte that starts no valid rune becomes \x and two hex digits, and only that byte is
    // consumed, so decoding picks up again at the next byte.
    if (!DecodeRune(s, &r, &width)) {
      out += "\\x";
      AppendHex(&out, static_cast<unsigned char>(s[0]), 2);
      s.remove_prefix(1);
      continue;
    }
    const std::string_view bytes = s.substr(0, width);
    s.remove_prefix(width);
    // Quote and backslash print, so they must be escaped before the printability check would copy
    // them raw.
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
      continue;
    }
    if (IsPrintable(r)) {
      out += bytes;
      continue;
    }
    if (r < 0x20 || r == 0x7F) {
      AppendControlEscape(static_cast<unsigned char>(r), &out);
    } else if (r < 0x10000) {
      out += "\\u";
      AppendHex(&out, r, 4);
    } else {
      out += "\\U";
      AppendHex(&out, r, 8);
    }
  }
  out.push_back('"');
  return out;
}

// Bytes without a letter escape, such as 0x00, become \x00.
void AppendControlEscape(unsigned char c, std::string* out) {
  out->push_back('\\');
  switch (c) {
    case '\a': out->push_back('a'); break;
    case '\b': out->push_back('b'); break;
    case '\f': out->push_back('f'); break;
    case '\n': out->push_back('n'); break;
    case '\r': out->push_back('r'); break;
    case '\t': out->push_back('t'); break;
    case '\v': out->push_back('v'); break;
    default:
      out->push_back('x');
      AppendHex(out, c, 2);
  }
}

// Returns a view into the caller's storage, so it must not outlive it.
std::string_view TrimSpace(std::string_view s) {
  while (size_t n = SpaceAt(s)) s.remove_prefix(n);
  for (bool trimmed = true; trimmed && !s.empty();) {
    trimmed = false;
    // A suffix is trimmed only when SpaceAt consumes exactly all n bytes, so the tail of a longer
    // rune that is not a space is left alone.
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
      if (SpaceAt(s.substr(s.size() - n)) == n) {
        s.remove_suffix(n);
        trimmed = true;
        break;
      }
    }
  }
  return s;
}

// Lowers only ASCII A to Z and maps two multi-byte letters to ASCII; every other byte is copied
// unchanged.
std::string FoldName(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (s.compare(i, 3, "\xE2\x84\xAA") == 0) {  // KELVIN SIGN
      out += 'k';
      // With the loop's ++i this skips all three bytes of the sign.
      i += 2;
    } else if (s.compare(i, 2, "\xC5\xBF") == 0) {  // LATIN SMALL LETTER LONG S
      out += 's';
      i += 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Err IllegalBase64(size_t at) { return Errorf("illegal base64 data at input byte " + std::to_string(at)); }

bool LineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// Each three bytes become four characters; a tail of one or two bytes is padded to four. Example:
// "M" gives n = 0x4D0000, hence "TQ==".
std::string Base64Encode(std::string_view in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t n = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < in.size()) {
    uint32_t n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Standard or URL alphabet, padding optional but correct when present.
bool DecodeProtoBase64(std::string_view in, std::string* out) {
  size_t len = in.size();
  // Padding is stripped only when the length is a multiple of four, so "QQ==" is read as "QQ".
  if (len % 4 == 0 && len >= 2 && in[len - 1] == '=') {
    len -= in[len - 2] == '=' ? 2 : 1;
  }
  // One leftover character carries six bits, too few for a byte.
  if (len % 4 == 1) return false;
  bool url = in.find_first_of("-_") != std::string_view::npos;
  bool std_alpha = in.substr(0, len).find_first_of("+/") != std::string_view::npos;
  // Text that mixes characters of the two alphabets is refused.
  if (url && std_alpha) return false;
  out->clear();
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < len; ++i) {
    char c = in[i];
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+' || c == '-')
      v = 62;
    else if (c == '/' || c == '_')
      v = 63;
    else
      return false;
    // Bits gather in acc and each full byte is emitted; fewer than eight bits left at the end are
    // dropped. Example: "QQ" gives acc = 1040 after twelve bits, so one byte of 65.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return true;
}

// Standard Base64 with padding, read one group of four at a time; line
// breaks are skipped anywhere, as JSON byte strings wrapped by other tools
// carry them. A failure names the input byte where the standard decoder
// names it, so the message reads the same as that of other tools.
Err DecodeStdBase64(std::string_view in, std::string* out) {
  out->clear();
  size_t si = 0;
  while (si < in.size()) {
    uint32_t group[4] = {0, 0, 0, 0};
    // The number of characters in this group; it drops below four only when padding ends the
    // input.
    int held = 4;
    for (int j = 0; j < 4; ++j) {
      if (si == in.size()) {
        // Ending on a group boundary is success, so empty input gives empty output.
        if (j == 0) return nullptr;
        // A short last group: padding is required.
        return IllegalBase64(si - static_cast<size_t>(j));
      }
      char c = in[si++];
      int v = Base64Value(c);
      if (v >= 0) {
        group[j] = static_cast<uint32_t>(v);
        continue;
      }
      if (LineBreak(c)) {
        // Retries the same slot, so a line break never fills a place in the group.
        --j;
        continue;
      }
      // Padding may stand only in the third or fourth place of a group.
      if (c != '=' || j < 2) return IllegalBase64(si - 1);
      if (j == 2) {
        // Two characters need two pads.
        while (si < in.size() && LineBreak(in[si])) ++si;
        if (si == in.size()) return IllegalBase64(in.size());
        if (in[si] != '=') return IllegalBase64(si - 1);
        ++si;
      }
      while (si < in.size() && LineBreak(in[si])) ++si;
      // Only line breaks may follow padding, so padding always ends the input.
      if (si < in.size()) return IllegalBase64(si);  // nothing may follow the padding
      held = j;
      break;
    }
    // Held 2 gives one byte and held 3 gives two; "TQ==" packs 19 and 16 into the byte 0x4D.
    uint32_t acc = group[0] << 18 | group[1] << 12 | group[2] << 6 | group[3];
    out->push_back(static_cast<char>((acc >> 16) & 0xff));
    if (held > 2) out->push_back(static_cast<char>((acc >> 8) & 0xff));
    if (held > 3) out->push_back(static_cast<char>(acc & 0xff));
  }
  return nullptr;
}

}  // namespace dux

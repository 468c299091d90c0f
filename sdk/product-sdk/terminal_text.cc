#include "product-sdk/terminal_text.h"

#include "product-sdk/strconv.h"

namespace dux {
namespace {

// The code point of the two- or three-byte UTF-8 character at s[i] when it
// is one the terminal would act on (a C1 control, a bidirectional override
// or isolate), with its length; 0 otherwise. Both sets lie in U+0080-U+2069,
// so longer characters never qualify.
char32_t ActiveCodePoint(std::string_view s, size_t i, size_t* len) {
  const auto at = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
  if (at(i) == 0xC2 && i + 1 < s.size() && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) {
    *len = 2;
    return at(i + 1);
  }
  if (at(i) == 0xE2 && i + 2 < s.size() && (at(i + 2) & 0xC0) == 0x80) {
    const char32_t cp = 0x2000 | (static_cast<char32_t>(at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
    if ((at(i + 1) & 0xC0) == 0x80 && ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))) {
      *len = 3;
      return cp;
    }
  }
  return 0;
}

}  // namespace

std::string EscapeControls(std::string_view s, bool keep_line_feeds) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      size_t len = 0;
      if (char32_t cp = ActiveCodePoint(s, i, &len)) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kLowerHex[(cp >> shift) & 0xf]);
        i += len - 1;
      } else {
        out.push_back(ch);
      }
      continue;
    }
    if ((c >= 0x20 && c != 0x7f) || c == '\t' || (c == '\n' && keep_line_feeds)) {
      out.push_back(ch);
      continue;
    }
    AppendControlEscape(c, &out);
  }
  return out;
}

}  // namespace dux

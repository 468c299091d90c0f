// Text quoting shared by every layer that writes a value into a message.
#ifndef DUX_SDK_STRCONV_H_
#define DUX_SDK_STRCONV_H_

#include <string>
#include <string_view>

namespace dux {

/// A double-quoted text with backslash escapes for quotes, backslashes,
/// control and non-printable characters and invalid UTF-8 (the %q form), so
/// a value can never break the line or the terminal it is printed on.
std::string Quote(std::string_view s);

}  // namespace dux

#endif  // DUX_SDK_STRCONV_H_

// Text from the network made safe for a terminal line.
#ifndef DUX_SDK_TERMINAL_TEXT_H_
#define DUX_SDK_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace dux {

/// s with every control character except the tab (the bytes below 0x20 and
/// DEL) written as an escape: \a \b \f \n \r \v, else \xNN. Everything else,
/// UTF-8 included, is kept byte for byte, so a server's text can neither
/// drive the terminal nor forge a line of its own. With keep_line_feeds a
/// line feed stays as it is: for text this tool composed itself.
std::string EscapeControls(std::string_view s, bool keep_line_feeds = false);

}  // namespace dux

#endif  // DUX_SDK_TERMINAL_TEXT_H_

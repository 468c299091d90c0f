// Text from the network made safe for a terminal line.
#ifndef DUX_SDK_TERMINAL_TEXT_H_
#define DUX_SDK_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace dux {

/// s with every control character except the tab written as an escape: the
/// bytes below 0x20 and DEL as \a \b \f \n \r \v, else \xNN; the C1 controls
/// (U+0080-U+009F, the one-character CSI among them) and the bidirectional
/// overrides and isolates (U+202A-U+202E, U+2066-U+2069) as \uNNNN.
/// Everything else, other UTF-8 and bytes that start no UTF-8 character
/// included, is kept byte for byte, so a server's text can neither drive the
/// terminal, forge a line of its own nor make the rest of a line read in
/// another order. With keep_line_feeds a line feed stays as it is: for text
/// this tool composed itself.
std::string EscapeControls(std::string_view s, bool keep_line_feeds = false);

}  // namespace dux

#endif  // DUX_SDK_TERMINAL_TEXT_H_

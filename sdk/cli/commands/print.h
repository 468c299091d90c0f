// Printing results on standard output: JSON, and "key: value" lines.
#ifndef DUX_CLI_PRINT_H_
#define DUX_CLI_PRINT_H_

#include <google/protobuf/message.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/commands/context.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"

namespace dux::cli {

/// Indented JSON with a final line feed; nothing is written when encoding fails.
Err printJSON(std::ostream& out, const json::Any& v);
/// The same for what write hands its sink (json::WriteIndented's contract:
/// a failure found before anything reaches the sink).
using JSONWriter = std::function<Err(const std::function<bool(std::string_view)>& sink)>;
Err printJSON(std::ostream& out, const JSONWriter& write);
/// The same for a record, whose lists the reply may hold as text.
Err printJSON(std::ostream& out, const google::protobuf::Message& record, sdk::RecordReply& reply);
/// printJSON of v with -o, else the handler's own printer.
Err printJSONOrTable(const Context& ctx, const json::Any& v, const std::function<Err()>& table);
/// The error of a write to standard output, out, that did not get out:
/// "write /dev/stdout: <the system's reason>" ("no space left on device"),
/// where out's buffer tells it (DescriptorWriteBuf), else "write error".
Err StdoutWriteError(const std::ostream& out);

/// "%-16s %s\n" over key + ":" and value, both with their controls escaped
/// (EscapeControls): the values are mostly a server's text.
void printKV(std::ostream& out, const std::string& key, const std::string& value);

}  // namespace dux::cli

#endif  // DUX_CLI_PRINT_H_

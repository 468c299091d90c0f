// Input and output functions shared by every command handler.
#ifndef DUX_CLI_IO_H_
#define DUX_CLI_IO_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message.h>

#include "cli/commands/context.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"
#include "product-sdk/transport.h"

namespace dux::cli {

/// The handler's own --workspace-id, else the context's, else an error.
Err resolveWorkspaceID(const Context* ctx, const std::string& fromFlag, std::string* out);

/// The whole file; the error names the failing step ("open <path>: ...").
Err readFile(const std::string& path, std::string* out);

/// --json-file's content when given, else --json's bytes; nullopt when
/// neither is given.
Err loadJSONBytes(const std::string& inline_json, const std::string& file,
                  std::optional<std::string>* out);

/// Comma-separated list: trimmed, empty items dropped; nullopt (written as
/// null) for blank input, an empty list (written as []) for only commas.
std::optional<std::vector<std::string>> splitCSV(const std::string& s);
std::vector<int64_t> parseIntCSV(const std::string& s);
std::vector<int64_t> parseInt64CSV(const std::string& s);

/// Copies r to the file at outPath (created with mode 0666 before the umask,
/// or replaced) or, with outPath empty, to out. A plain file is replaced only
/// once the whole body is in, so a failed transfer leaves it as it was and
/// nothing beside it; a link, FIFO or device is written in place. A failed
/// write or close of the file is reported: a download that did not land must
/// not look like success.
Err writeStream(sdk::BodyReader& r, const std::string& outPath, std::ostream& out);

/// Indented JSON with a final line feed; nothing is written when encoding fails.
Err printJSON(std::ostream& out, const json::Any& v);
/// The same for what write hands its sink (json::WriteIndented's contract:
/// a failure found before anything reaches the sink).
using JSONWriter = std::function<Err(const std::function<bool(std::string_view)>& sink)>;
Err printJSON(std::ostream& out, const JSONWriter& write);
Err printJSON(std::ostream& out, const google::protobuf::Message& record);
/// The same for a record whose lists the reply may hold as text.
Err printJSON(std::ostream& out, const google::protobuf::Message& record, sdk::RecordReply& reply);
/// printJSON of v with -o, else the handler's own printer.
Err printJSONOrTable(const Context& ctx, const json::Any& v, const std::function<Err()>& table);
/// The error of a write to standard output that did not get out.
Err StdoutWriteError();

/// "%-16s %s\n" over key + ":" and value, both with their controls escaped
/// (EscapeControls): the values are mostly a server's text.
void printKV(std::ostream& out, const std::string& key, const std::string& value);

}  // namespace dux::cli

#endif  // DUX_CLI_IO_H_

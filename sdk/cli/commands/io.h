// Input and output functions shared by every command handler.
#ifndef DUX_CLI_IO_H_
#define DUX_CLI_IO_H_

#include <google/protobuf/message.h>

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands/context.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"
#include "product-sdk/transport.h"

namespace dux::cli {

/// The handler's own --workspace-id, else the context's, else an error.
Err resolveWorkspaceID(const Context* ctx, const std::string& fromFlag, std::string* out);

/// The most a file read whole as input may hold: JSON arguments and query
/// texts are never near it, and a larger one is a mistake (a device, a log)
/// better refused than read until memory runs out.
inline constexpr size_t kMaxInputBytes = size_t{64} << 20;

/// A file opened to be read as input. A regular file is; so, with pipes,
/// is a pipe, socket or terminal the caller handed over as an open
/// descriptor (/dev/stdin, /dev/fd/N). Anything else (a device, a named
/// FIFO) is refused: it could block or never end. Opening never waits for a
/// FIFO's writer. Errors name the failing step ("open <path>: ...").
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  Err Open(const std::string& path, bool pipes);
  /// The rest of the content; more than limit bytes is refused.
  Err ReadAll(size_t limit, std::string* out);

  /// The errno of a failed open (ENOENT: no such file), else 0.
  int open_errno() const { return open_errno_; }
  bool regular() const { return regular_; }
  /// The rest of the content as a stream read as it is consumed, which
  /// seeks when the file is regular; the stream now owns the descriptor.
  /// Reading fails (the stream's exception) when a regular file turns out
  /// shorter or longer than it was at Open.
  std::unique_ptr<std::istream> TakeStream();

 private:
  std::string path_;
  int fd_ = -1;
  int open_errno_ = 0;
  bool regular_ = false;
  uint64_t size_ = 0;
};

/// The whole file as InputFile opens it (pipes allowed), at most
/// kMaxInputBytes.
Err readFile(const std::string& path, std::string* out);

/// --json-file's content when given, else --json's bytes; nullopt when
/// neither is given.
Err loadJSONBytes(const std::string& inline_json, const std::string& file, std::optional<std::string>* out);

/// Comma-separated list: trimmed, empty items dropped; nullopt (written as
/// null) for blank input, an empty list (written as []) for only commas.
std::optional<std::vector<std::string>> splitCSV(const std::string& s);
std::vector<int64_t> parseInt64CSV(const std::string& s);

/// Copies r to the file at outPath (created with mode 0666 before the umask,
/// or replaced) or, with outPath empty, to out. A plain file is replaced only
/// once the whole body is in, so a failed transfer leaves it as it was and
/// nothing beside it: by a rename where that keeps its owner, group, mode
/// and extended attributes, else by copying the body into it; a link, FIFO
/// or device is written in place, opened for writing only. A failed write
/// or close of the file is reported: a download that did not land must not
/// look like success. A signal that ends the process removes the temporary
/// file first. A write to the file past the file-size limit (ulimit -f) is
/// a failed write with EFBIG rather than the end of the process; a SIGXFSZ
/// sent by another process still ends it, and one ignored stays ignored.
Err writeStream(sdk::BodyReader& r, const std::string& outPath, std::ostream& out);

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
/// The error of a write to standard output that did not get out.
Err StdoutWriteError();

/// "%-16s %s\n" over key + ":" and value, both with their controls escaped
/// (EscapeControls): the values are mostly a server's text.
void printKV(std::ostream& out, const std::string& key, const std::string& value);

}  // namespace dux::cli

#endif  // DUX_CLI_IO_H_

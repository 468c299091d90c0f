// Files read as a command's input: JSON arguments, query texts, uploads.
#ifndef DUX_CLI_INPUT_FILE_H_
#define DUX_CLI_INPUT_FILE_H_

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "product-sdk/errors.h"

namespace dux::cli {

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

}  // namespace dux::cli

#endif  // DUX_CLI_INPUT_FILE_H_

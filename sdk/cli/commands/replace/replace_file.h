// Replacing a file's content as a whole. --output's downloads and the
// configuration's saves both go through here: a failed or interrupted run
// leaves the old file and nothing beside it, and a reader of a file
// replaced by a rename sees the old content or the new, never a part.
//
// The new content goes into a temporary file beside the target
// (.<name>.partial-<12 hex digits>) that admits its owner alone (mode 0600,
// no ACL entries, an inherited default ACL taken off) until the whole
// content is in and on disk, its write-back started as it comes in. Only
// then does it take the target's identity (owner, group, mode, extended
// attributes and ACLs, inode flags; a new target's is what a file created
// in its place would get) and replace the target by a rename. Where it
// cannot be the target's equal (another user's file, other names by hard
// links, an attribute that may not be set) or the rename is refused (a
// single file bind-mounted), the content is copied into the target in
// place instead, from the start. Where no file can be made beside the
// target, the content is first held elsewhere (see ReplaceOptions) and then
// copied in place. Every file made for the purpose is removed on any signal
// that ends the run (SignalCleanup). How a copy in place keeps the old
// content should it fail is told in copy_in_place.h.
#ifndef DUX_CLI_REPLACE_REPLACE_FILE_H_
#define DUX_CLI_REPLACE_REPLACE_FILE_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands/filelock.h"
#include "cli/commands/replace/identity.h"
#include "cli/commands/replace/signal_cleanup.h"
#include "product-sdk/errors.h"

namespace dux::cli {

/// Where the two kinds of file replaced differ.
struct ReplaceOptions {
  /// The mode a new target gets, before the umask or a default ACL.
  mode_t create_mode = 0666;
  /// How long a copy in place waits for the target's own lock, taken
  /// exclusive, while another run copies into it; past that it fails, the
  /// target untouched. Zero takes none. The configuration is read under
  /// that lock (shared), so that no load sees a copy half done; a
  /// download's readers know of no lock.
  std::chrono::milliseconds in_place_lock_wait{0};
  /// The lock this run holds already, which must not be waited for again.
  const FileLock* held = nullptr;
  /// Where no file can be made beside the target: true spools the content
  /// to a private file under TMPDIR (else /tmp), as a download's body may
  /// be of any size and comes only once; false holds it in memory, so that
  /// a configuration (an API key) never lands in a shared directory.
  bool spool_elsewhere = false;
};

/// Starts the write-back of a file's content while it is still being
/// written, a few MiB at a time, so that the sync that makes it durable at
/// the end has little left to wait for; it waits for the oldest ranges
/// itself, so that what is not yet on disk stays bounded.
class WriteBack {
 public:
  WriteBack() = default;
  /// For a file written from offset from on, rather than from its start.
  explicit WriteBack(off_t from) : started_(from), waited_(from) {}

  /// fd, written from its start (or from) on, now holds content up to end.
  void Wrote(int fd, off_t end);

 private:
  static constexpr off_t kChunk = off_t{8} << 20;
  static constexpr off_t kInFlight = 4 * kChunk;
  off_t started_ = 0;  // write-back started below this
  off_t waited_ = 0;   // on disk below this
};

/// One replacement: Open, Write the content, then Commit (or Abandon, as
/// the destructor does). Errors name the path given to Open.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { Abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  /// Gets ready to take the new content; the target is not touched yet. A
  /// FIFO or a device is not replaced but written as it is, opened for
  /// writing only, and a descriptor the caller handed over by name
  /// (descriptor_path.h) is written as it is; a plain file the caller may
  /// not write fails here, before any content.
  Err Open(const std::string& path, const ReplaceOptions& options);
  Err Write(std::string_view data);
  /// Puts the content written in place of the old.
  Err Commit();
  /// Drops what was written; the target stays as it was.
  void Abandon();

 private:
  enum class Way { kNone, kDescriptor, kStream, kBeside, kSpooled };

  Err Replace();
  bool TargetIdentity(FileIdentity* out);

  std::string display_;  // the path as given
  std::string target_;   // the file it stands for
  std::string tmp_;      // the temporary file, "" when in memory
  ReplaceOptions options_;
  Way way_ = Way::kNone;
  int fd_ = -1;
  off_t written_ = 0;
  WriteBack pace_;
  bool exists_ = false;
  bool in_place_ = false;
  std::optional<SignalCleanup> cleanup_;
};

}  // namespace dux::cli

#endif  // DUX_CLI_REPLACE_REPLACE_FILE_H_

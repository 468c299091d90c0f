// Replacing a file's content as a whole. --output's downloads and the
// configuration's saves both go through here: a reader of the file sees the
// old content or the new, never a part, and a failed or interrupted run
// leaves the old file and nothing beside it.
//
// The new content goes into a temporary file beside the target
// (.<name>.partial-<12 hex digits>) that admits its owner alone (mode 0600,
// no ACL entries, an inherited default ACL taken off) until the whole
// content is in and on disk. Only then does it take the target's identity
// (owner, group, mode, extended attributes and ACLs, inode flags; a new
// target's is what a file created in its place would get) and replace the
// target by a rename. Where it cannot be the target's equal (another
// user's file, other names by hard links, an attribute that may not be
// set) or the rename is refused (a single file bind-mounted), the content
// is copied into the target in place instead, from the start, with the
// room for it taken first. Where no file can be made beside the target,
// the content is first held elsewhere (see ReplaceOptions) and then copied
// in place. Every file made for the purpose is removed on any signal that
// ends the run (SignalCleanup).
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
  /// exclusive; zero takes none. The configuration is read under that lock
  /// (shared), so that no load sees a copy half done; a download's readers
  /// know of no lock.
  std::chrono::milliseconds in_place_lock_wait{0};
  /// The lock this run holds already, which must not be waited for again.
  const FileLock* held = nullptr;
  /// Where no file can be made beside the target: true spools the content
  /// to a private file under TMPDIR (else /tmp), as a download's body may
  /// be of any size and comes only once; false holds it in memory, so that
  /// a configuration (an API key) never lands in a shared directory.
  bool spool_elsewhere = false;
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
  bool exists_ = false;
  bool in_place_ = false;
  std::optional<SignalCleanup> cleanup_;
};

/// Writes data over the file at path in place, for when a new file cannot
/// take its place: the file ends up holding data whole or, when the writing
/// fails, its old text, never a truncated mix.
Err WriteInPlace(const std::string& path, std::string_view data, const ReplaceOptions& options);

}  // namespace dux::cli

#endif  // DUX_CLI_REPLACE_REPLACE_FILE_H_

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
// that ends the run (SignalCleanup).
//
// Where the file system shares blocks between files (btrfs, XFS with
// reflinks, bcachefs, OpenZFS) and the new content is on it, a copy in
// place clones the new content's blocks into the target rather than
// writing them: that takes room for metadata and the last part block only,
// where an overwrite would take room for every block on a copy-on-write
// file system or where a reflinked copy or a snapshot shares the target's
// blocks. The old content is first kept as a clone in a file with no name
// in the target's directory, or under TMPDIR where the body waits there
// (what a file-size limit leaves of it: the part the copy overwrites), and
// cloned back should the copy stop part-way (a full disk, a quota, a clone
// cut short).
//
// Elsewhere, or where cloning is refused, a copy in place takes the room for
// the new content first (fallocate, where the target holds no data yet), so
// that a full disk shows before any of the old content is overwritten. Where no
// room can be taken beforehand (ext3, NFS), the growth past the old end goes in
// first, on disk before the rest (NFS may tell of a full disk only at the
// sync), and a disk too full for it has the file cut back to its old length.
// The rest overwrites bytes on disk already, which on most file systems takes
// no room, and the file is cut to the new length at the end; nothing of the old
// content is kept elsewhere. Only where an overwrite may take room (a hole in
// the target where room could not be taken; a copy-on-write file system: btrfs,
// ZFS, bcachefs, NILFS; blocks a reflinked copy shares) is the old content
// first kept in a file of the run's own with no name, its data alone (holes
// stay holes, and are punched anew when it is written back): under TMPDIR where
// a download would spool, else, or where that cannot hold it, in memory, but no
// more than 1 MiB of data there; on a copy-on-write file system (or over shared
// blocks) the copy starts only where the disk has room free (as counted once
// what was written is synced) for the new content and the old written back,
// with 1 MiB to spare, else fails as a full disk does, before the target is
// touched. Should the copy then fail part-way, what it overwrote is written
// back: the target holds its old content again. Where that content cannot be
// kept, the copy does not start, and the error is why (the spool's, naming
// TMPDIR, where there is one). Where nothing was kept (a target that may be
// written but not read; a failing disk under an overwrite that needed no room),
// a failed copy leaves in it what was written of the new content, over the old,
// cut back to the old length, the room taken past that let go of. Under a
// file-size limit the old content is past but the new fits, only the part the
// copy overwrites is kept, within the limit.
// A copy in place holds the target's own lock (flock, exclusive) from reading
// its length to its last sync, so that two runs copying into one file take
// turns, each copy whole (a file system that keeps no locks has the copy go
// on without); a configuration's loads take it too, shared. A
// download's reader knows of no lock and, reading during the copy, may see the
// new content's start over the rest of the old.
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

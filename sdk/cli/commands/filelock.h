// An exclusive advisory lock (flock) held for the lifetime of an object.
#ifndef DUX_CLI_FILELOCK_H_
#define DUX_CLI_FILELOCK_H_

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "cli/commands/replace/signal_cleanup.h"
#include "product-sdk/errors.h"

namespace dux::cli {

/// A lock not taken: held by someone else for the whole wait (held()), or
/// refused for another reason than a file system that keeps none (EIO,
/// ENOMEM: "lock <path>: <reason>"), where others may hold it all the same,
/// so nothing may go on without it.
class LockError : public ErrorValue {
 public:
  LockError(std::string text, bool held) : text_(std::move(text)), held_(held) {}
  std::string Text() const override { return text_; }
  bool held() const { return held_; }

 private:
  std::string text_;
  bool held_;
};

class FileLock {
 public:
  /// How a lock treats the file it locks.
  enum class Kind {
    /// A file of the lock's own: created (mode 0600) when missing, and
    /// removed only by the run that holds the lock on it, as it lets go or
    /// as a signal ends the run. A run that cannot lock it leaves it, empty,
    /// for the next run that can lock to use and remove.
    kLockFile,
    /// A file that exists for its own sake: opened as it is, for writing,
    /// never removed.
    kExistingFile,
  };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  /// Takes the lock on path, trying again until `wait` has passed; then the
  /// error (a LockError, held) "lock <path>: held by another process for more
  /// than <n>ms". Where the file system keeps no locks (flock refused with
  /// ENOLCK, ENOSYS, EOPNOTSUPP or EINVAL), none is held and there is no
  /// error: the run goes on without, and a lock file stays where it is,
  /// made here or found, as this run cannot tell who else holds it. Any
  /// other refusal is the error (a LockError) "lock <path>: <reason>".
  /// A file that cannot be opened (or made) fails with the open's error.
  Err Acquire(const std::string& path, Kind kind, std::chrono::milliseconds wait);
  /// Lets go of the lock, if held.
  void Release();
  /// Whether a lock is held: not after an Acquire that went on without one.
  bool held() const { return fd_ >= 0; }
  /// Whether the lock held is on the file at path, by whatever name: a lock
  /// this process holds must not be waited for again through another
  /// descriptor, which flock would count as someone else.
  bool Holds(const std::string& path) const;

 private:
  int fd_ = -1;
  std::string path_;
  Kind kind_ = Kind::kLockFile;
  std::optional<SignalCleanup> cleanup_;
};

/// Takes a lock on a file already open, `operation` being LOCK_SH or
/// LOCK_EX, trying again until `wait` has passed; then the held LockError of
/// Acquire. Where the file system keeps no locks, it goes on without, as
/// Acquire does; `locked`, when given, tells whether a lock was taken. Any
/// other refusal is the LockError of Acquire. Closing fd lets go of
/// it.
Err LockOpenFile(int fd, int operation, const std::string& path, std::chrono::milliseconds wait,
                 bool* locked = nullptr);

}  // namespace dux::cli

#endif  // DUX_CLI_FILELOCK_H_

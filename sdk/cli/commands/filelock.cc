#include "cli/commands/filelock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace dux::cli {
namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

Err HeldTooLong(const std::string& path, std::chrono::milliseconds wait) {
  return std::make_shared<LockError>(
      "lock " + path + ": held by another process for more than " + std::to_string(wait.count()) + "ms",
      /*held=*/true);
}

// What one ask for a lock came to.
enum class Answer { kTaken, kAskAgain, kHeldTooLong, kNoLocks, kFailed };

// Asks once for the lock on fd. This is the one place a refused flock is
// read, for every lock the program takes: another run's hold (or a signal)
// is asked about again until the deadline, and is then the LockError.
// ENOLCK (NFS without its lock service), ENOSYS (Lustre mounted without
// flock), EOPNOTSUPP and EINVAL (a file system with no flock of its own)
// mean the file system keeps no such locks, so no writer can take one and
// each goes on without. Any other refusal (EIO, ENOMEM) is a fault where
// the file system keeps locks and others may hold this one, so the run
// must not go on without it: *error tells which.
Answer Ask(int fd, int operation, std::chrono::steady_clock::time_point deadline, int* error) {
  if (flock(fd, operation | LOCK_NB) == 0) return Answer::kTaken;
  *error = errno;
  switch (*error) {
    case EWOULDBLOCK:
    case EINTR: return std::chrono::steady_clock::now() >= deadline ? Answer::kHeldTooLong : Answer::kAskAgain;
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL: return Answer::kNoLocks;
    default: return Answer::kFailed;
  }
}

// The error an ask that ended without the lock ends the run with, if any.
Err Refused(Answer answer, int error, const std::string& path, std::chrono::milliseconds wait) {
  if (answer == Answer::kHeldTooLong) return HeldTooLong(path, wait);
  if (answer == Answer::kFailed) {
    return std::make_shared<LockError>("lock " + path + ": " + ErrnoText(error), /*held=*/false);
  }
  return nullptr;
}

}  // namespace

Err FileLock::Acquire(const std::string& path, Kind kind, std::chrono::milliseconds wait) {
  Release();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Open for writing: NFSv4 grants an exclusive lock only to a writer, and
  // refuses a reader as if no locks were kept. A symbolic link at the path
  // is followed, and the file it names made when missing.
  const int flags = kind == Kind::kLockFile ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDWR | O_CLOEXEC;
  for (;;) {
    Answer answer;
    int error = 0;
    {
      // A lock file made and taken here is removed by a signal from the
      // moment it is, never left behind.
      SignalsHeld held;
      const int fd = open(path.c_str(), flags, 0600);
      if (fd < 0) return PathError("open", path, errno);
      answer = Ask(fd, LOCK_EX, deadline, &error);
      if (answer == Answer::kTaken) {
        // A lock file is removed by its holder as it lets go: the one
        // locked here may be that removed one, while a newer run holds its
        // successor.
        if (kind == Kind::kExistingFile || SameFile(fd, path)) {
          fd_ = fd;
          path_ = path;
          kind_ = kind;
          if (kind == Kind::kLockFile) cleanup_.emplace().Track(path);
          return nullptr;
        }
        close(fd);
        continue;
      }
      // A lock file this run cannot lock stays, whoever made it: a run
      // whose locks the file system keeps (another host's, on NFS) may hold
      // it, and whether one does cannot be told without the lock. Left
      // empty, it holds no one up; the next run that can lock takes it and
      // removes it.
      close(fd);
    }
    if (answer != Answer::kAskAgain) return Refused(answer, error, path, wait);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool FileLock::Holds(const std::string& path) const { return fd_ >= 0 && SameFile(fd_, path); }

Err LockOpenFile(int fd, int operation, const std::string& path, std::chrono::milliseconds wait, bool* locked) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  Answer answer;
  int error = 0;
  while ((answer = Ask(fd, operation, deadline, &error)) == Answer::kAskAgain) {
    // Such a lock is held by readers for the moment a read takes: asking
    // again soon finds a gap between them.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (locked != nullptr) *locked = answer == Answer::kTaken;
  return Refused(answer, error, path, wait);
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // Removed while still held, so no run can take a lock on a file that is
  // about to disappear without noticing (see Acquire).
  SignalsHeld held;
  if (kind_ == Kind::kLockFile) unlink(path_.c_str());
  cleanup_.reset();
  close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace dux::cli

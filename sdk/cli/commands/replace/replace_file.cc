#include "cli/commands/replace/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "cli/commands/descriptor_path.h"
#include "cli/commands/fd_write.h"
#include "cli/commands/replace/copy_in_place.h"
#include "cli/commands/replace/run_files.h"

namespace dux::cli {
namespace {

// Makes the rename itself durable; the file is complete either way.
void SyncDir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void WriteBack::Wrote(int fd, off_t end) {
  while (end - started_ >= kChunk) {
    // Errors are left to the final sync, which reports them.
    ::sync_file_range(fd, started_, kChunk, SYNC_FILE_RANGE_WRITE);
    started_ += kChunk;
    if (started_ - waited_ > kInFlight) {
      ::sync_file_range(fd, waited_, kChunk,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      waited_ += kChunk;
    }
  }
}

Err FileReplacement::Open(const std::string& path, const ReplaceOptions& options) {
  Abandon();
  display_ = path;
  options_ = options;
  const PathTarget target = resolvePath(path);
  target_ = target.path;
  cleanup_.emplace(/*writing=*/true);
  // A descriptor the caller handed over is written as it is: opened anew,
  // a log opened for appending would be truncated, and a standard one the
  // caller closed has a stand-in that fails every write. One it did not
  // hand over is closed as far as it knows, even where the run has a file
  // or connection of its own under that number.
  if (target.descriptorEntry) {
    if (target.descriptor < 0) return PathError("open", display_, ENOENT);
    fd_ = target.descriptor;
    way_ = Way::kDescriptor;
    return nullptr;
  }
  struct stat st;
  const bool exists = ::lstat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return PathError("open", display_, errno);
  if (exists && !S_ISREG(st.st_mode)) {
    // Write-only: a pipe or FIFO must have no reader in this process, or a
    // reader that leaves would never be noticed.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, options_.create_mode);
    if (fd_ < 0) return PathError("open", display_, errno);
    way_ = Way::kStream;
    return nullptr;
  }
  // Replacing by rename would go through a file its owner made read-only;
  // refuse exactly when writing into it would have been refused.
  if (exists && ::access(target_.c_str(), W_OK) != 0) return PathError("open", display_, errno);
  exists_ = exists;
  // A file with other names is one file under each: only a write into it
  // reaches them all.
  in_place_ = exists && st.st_nlink > 1;
  int e = MakeTemporary(DirOf(target_), target_, 0600, *cleanup_, &fd_, &tmp_);
  if (e == 0) {
    way_ = Way::kBeside;
    // A directory's default ACL would admit others to it.
    if (DropACL(fd_)) return nullptr;
    e = errno;
    Abandon();
    return PathError("open", display_, e);
  }
  if (!exists || (e != EACCES && e != EPERM && e != EROFS)) return PathError("open", display_, e);
  in_place_ = true;
  way_ = Way::kSpooled;
  if (!options_.spool_elsewhere) {
    e = MakeMemoryFile(&fd_);
  } else if ((e = MakeTemporary(SpoolDir(), target_, 0600, *cleanup_, &fd_, &tmp_)) == 0 && !DropACL(fd_)) {
    e = errno;
  }
  if (e == 0) return nullptr;
  Abandon();
  // The folder is what a user must mend, not the target.
  return PathError("open", options_.spool_elsewhere ? SpoolDir() : display_, e);
}

Err FileReplacement::Write(std::string_view data) {
  if (int e = writeFully(fd_, data)) {
    return PathError("write", way_ == Way::kSpooled && !tmp_.empty() ? SpoolDir() : display_, e);
  }
  written_ += static_cast<off_t>(data.size());
  // Only a file on disk has a write-back to start.
  if (!tmp_.empty()) pace_.Wrote(fd_, written_);
  return nullptr;
}

Err FileReplacement::Commit() {
  Err err;
  switch (way_) {
    case Way::kNone: break;
    case Way::kDescriptor:
      // Not this object's to close.
      fd_ = -1;
      break;
    case Way::kStream:
      // A close that fails may mean the data never reached the disk; a
      // download reported as done must have landed.
      if (::close(std::exchange(fd_, -1)) != 0) err = PathError("close", display_, errno);
      break;
    case Way::kBeside:
    case Way::kSpooled: err = Replace(); break;
  }
  Abandon();
  return err;
}

void FileReplacement::Abandon() {
  written_ = 0;
  pace_ = {};
  if (way_ == Way::kDescriptor) fd_ = -1;
  if (!tmp_.empty()) {
    RemoveTemporary(std::exchange(fd_, -1), tmp_, *cleanup_);
    tmp_.clear();
  }
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  way_ = Way::kNone;
  cleanup_.reset();
}

bool FileReplacement::TargetIdentity(FileIdentity* out) {
  if (exists_) return ReadIdentity(target_, out);
  // A new file gets what a file created in its place gets (the umask, a
  // default ACL, a set-group-ID directory's group): an empty stand-in made
  // beside it tells.
  SignalCleanup cleanup;
  int fd = -1;
  std::string probe;
  if (MakeTemporary(DirOf(target_), target_, options_.create_mode, cleanup, &fd, &probe) != 0) return false;
  const bool read = ReadIdentity(fd, out);
  RemoveTemporary(fd, probe, cleanup);
  return read;
}

Err FileReplacement::Replace() {
  // What replaces the target must be on disk first: a crash must not bring
  // the file back empty.
  if (::fsync(fd_) != 0) return PathError("sync", display_, errno);
  FileIdentity identity;
  if (!in_place_ && TargetIdentity(&identity) && PutIdentity(fd_, identity)) {
    int e = 0;
    {
      SignalsHeld held;
      if (::rename(tmp_.c_str(), target_.c_str()) == 0) {
        cleanup_->Forget();
        tmp_.clear();
      } else {
        e = errno;
      }
    }
    if (e == 0) {
      SyncDir(DirOf(target_));
      return nullptr;
    }
    // Refused where the target is mounted on its own or the directory is
    // sticky: the copy in place below still reaches it.
    if (e != EBUSY && e != EPERM && e != EACCES && e != EXDEV) {
      return Errorf("rename " + tmp_ + " " + display_ + ": " + ErrnoText(e));
    }
  }
  return CopyInPlace(fd_, target_, display_, options_);
}

}  // namespace dux::cli

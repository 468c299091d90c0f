/*
 * Makes this run's own files: named temporaries beside a target, each with 12 random hex digits in
 * its name and tracked by a SignalCleanup so that a signal removes it, and files with no name, in
 * a folder or in memory. Signals are held while a named file is made and tracked, and while it is
 * removed and forgotten, so that no signal falls between the two steps.
 */
#include "cli/commands/replace/run_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "cli/commands/replace/identity.h"
#include "product-sdk/strconv.h"

namespace dux::cli {

std::string DirOf(const std::string& path) {
  // For "a/b" this gives "a"; a bare name's parent path is empty.
  std::string dir = std::filesystem::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}

int MakeTemporary(const std::string& dir, const std::string& target, mode_t mode, SignalCleanup& cleanup, int* fd,
                  std::string* path) {
  // Room for the suffix within a name's 255 bytes.
  const std::string base = dir + "/." + std::filesystem::path(target).filename().string().substr(0, 200) + ".partial-";
  SignalsHeld held;
  int err = EEXIST;
  // Only a name already taken tries another, up to 100 times; any other error returns at once.
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return errno;
    std::string name = base;
    // Each of the 6 random bytes gives two hex digits, high half first.
    for (unsigned char c : random) {
      name.push_back(kLowerHex[c >> 4]);
      name.push_back(kLowerHex[c & 0xf]);
    }
    *fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (*fd < 0) {
      err = errno;
      continue;
    }
    cleanup.Track(name);
    *path = std::move(name);
    return 0;
  }
  return err;
}

void RemoveTemporary(int fd, const std::string& path, SignalCleanup& cleanup) {
  SignalsHeld held;
  ::unlink(path.c_str());
  cleanup.Forget();
  ::close(fd);
}

int MakeMemoryFile(int* fd) {
  *fd = memfd_create("dux-cli", MFD_CLOEXEC);
  return *fd < 0 ? errno : 0;
}

std::string SpoolDir() {
  const char* dir = getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int MakeUnnamedFile(const std::string& dir, const std::string& target, int* fd) {
  *fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (*fd >= 0) return 0;
  // A file system without unnamed files: a named one, its name removed at
  // once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  SignalCleanup cleanup;
  std::string path;
  if (int e = MakeTemporary(dir, target, 0600, cleanup, fd, &path)) return e;
  // As the spool: no ACL a directory's default passes on may admit anyone
  // but the owner to what is kept here.
  const int dropped = DropACL(*fd) ? 0 : errno;
  SignalsHeld held;
  ::unlink(path.c_str());
  cleanup.Forget();
  // The name is gone either way; a failed ACL drop closes the file and returns its errno.
  if (dropped != 0) {
    ::close(*fd);
    *fd = -1;
  }
  return dropped;
}

}  // namespace dux::cli

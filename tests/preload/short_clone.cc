// Preloaded into dux-cli by the tests: a clone into the file named by
// DUX_SHORT_CLONE from a file that has a name (the temporary file beside
// it, not a copy kept with no name) is cut short, as a file system that
// stops part-way reports it: the first half of its whole blocks are
// really cloned, then the call fails with EINVAL, or with the errno whose
// number DUX_SHORT_CLONE_ERRNO gives (ENOSPC's, for a disk that filled).
// Every other call goes through as ever.
#include <linux/fs.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "ioctl_hook.h"

int IoctlHook(int fd, unsigned long request, void* arg, IoctlFn real) {
  const char* path = getenv("DUX_SHORT_CLONE");
  if (request != FICLONERANGE || path == nullptr) return real(fd, request, arg);
  auto* range = static_cast<struct file_clone_range*>(arg);
  struct stat target, to, from;
  if (::stat(path, &target) != 0 || ::fstat(fd, &to) != 0 || ::fstat(static_cast<int>(range->src_fd), &from) != 0 ||
      to.st_ino != target.st_ino || to.st_dev != target.st_dev || from.st_nlink == 0 || range->src_length < 8192) {
    return real(fd, request, arg);
  }
  struct file_clone_range half = *range;
  half.src_length = range->src_length / 2 / 4096 * 4096;
  if (real(fd, request, &half) != 0) return -1;
  const char* e = getenv("DUX_SHORT_CLONE_ERRNO");
  errno = e != nullptr ? static_cast<int>(strtol(e, nullptr, 10)) : EINVAL;
  return -1;
}

// Preloaded into dux-cli by the tests: a file system with no extent map,
// as tmpfs, NFS and FUSE have none. FS_IOC_FIEMAP fails with EOPNOTSUPP
// for every file; every other call goes through as ever.
#include <linux/fiemap.h>
#include <linux/fs.h>

#include <cerrno>

#include "ioctl_hook.h"

int IoctlHook(int fd, unsigned long request, void* arg, IoctlFn real) {
  if (request != FS_IOC_FIEMAP) return real(fd, request, arg);
  errno = EOPNOTSUPP;
  return -1;
}

// Preloaded into dux-cli by the tests: the file named by DUX_FULL_FILE
// stands on a disk that fills once it holds DUX_FULL_AT bytes, on a file
// system that cannot reserve room beforehand (ext3, NFS). Room for it is
// never taken (fallocate fails with EOPNOTSUPP), writes below that offset
// go through, and one that reaches it gets what fits, then ENOSPC. Other
// files are written as ever.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Whether fd is the file on the full disk.
bool OnFullDisk(int fd) {
  const char* path = getenv("DUX_FULL_FILE");
  struct stat file, open;
  return path != nullptr && ::stat(path, &file) == 0 && ::fstat(fd, &open) == 0 && file.st_dev == open.st_dev &&
         file.st_ino == open.st_ino;
}

// How much of count bytes written at offset at fit; -1 (errno ENOSPC)
// for none.
ssize_t Fits(size_t count, off_t at) {
  const char* full = getenv("DUX_FULL_AT");
  const off_t limit = full != nullptr ? static_cast<off_t>(strtoll(full, nullptr, 10)) : 0;
  if (count > 0 && at >= limit) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(at + static_cast<off_t>(count) > limit ? static_cast<size_t>(limit - at) : count);
}

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fallocate(int fd, int mode, off_t offset, off_t len) {
  using Fn = int (*)(int, int, off_t, off_t);
  static Fn real = Real<Fn>("fallocate");
  if (OnFullDisk(fd)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(fd, mode, offset, len);
}

extern "C" int fallocate64(int fd, int mode, off_t offset, off_t len) { return fallocate(fd, mode, offset, len); }

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn real = Real<Fn>("pwrite");
  if (OnFullDisk(fd)) {
    const ssize_t fits = Fits(count, at);
    if (fits < 0) return -1;
    count = static_cast<size_t>(fits);
  }
  return real(fd, buf, count, at);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t at) { return pwrite(fd, buf, count, at); }

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static Fn real = Real<Fn>("write");
  if (OnFullDisk(fd)) {
    const ssize_t fits = Fits(count, ::lseek(fd, 0, SEEK_CUR));
    if (fits < 0) return -1;
    count = static_cast<size_t>(fits);
  }
  return real(fd, buf, count);
}

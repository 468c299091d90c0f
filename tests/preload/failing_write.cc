// Preloaded into dux-cli by the tests: the write numbered DUX_FAILING_WRITE
// (from 1) into the file named by DUX_FAILING_FILE fails with EIO, as a
// failing disk fails one, having written nothing; every other write goes
// through as ever.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

long g_writes = 0;

// Whether this write into fd is the one to fail.
bool Fails(int fd) {
  const char* path = getenv("DUX_FAILING_FILE");
  const char* nth = getenv("DUX_FAILING_WRITE");
  struct stat target, open;
  if (path == nullptr || nth == nullptr || ::stat(path, &target) != 0 || ::fstat(fd, &open) != 0 ||
      open.st_dev != target.st_dev || open.st_ino != target.st_ino) {
    return false;
  }
  return ++g_writes == strtol(nth, nullptr, 10);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pwrite"));
  if (Fails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, count, at);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t at) { return pwrite(fd, buf, count, at); }

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "write"));
  if (Fails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, count);
}

// Preloaded into dux-cli by the tests: the file named by DUX_FAILING_FILE
// stands on a failing disk. The write numbered DUX_FAILING_WRITE (from 1)
// into it fails with EIO, having written nothing, and so do the sync
// (fsync, fdatasync) numbered DUX_FAILING_SYNC and the cut (ftruncate)
// numbered DUX_FAILING_TRUNCATE, which leaves the length as it was. A
// number followed by + has that call and every later one of its kind fail.
// Every other call goes through as ever.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Whether this call on fd, the count-th of its kind into the file (counted
// here), is one the variable nth names to fail; with errno set to EIO.
bool Fails(int fd, long* count, const char* nth) {
  const char* path = getenv("DUX_FAILING_FILE");
  const char* which = getenv(nth);
  struct stat target, open;
  if (path == nullptr || which == nullptr || ::stat(path, &target) != 0 || ::fstat(fd, &open) != 0 ||
      open.st_dev != target.st_dev || open.st_ino != target.st_ino) {
    return false;
  }
  char* end = nullptr;
  const long first = strtol(which, &end, 10);
  ++*count;
  if (*count != first && (*end != '+' || *count < first)) return false;
  errno = EIO;
  return true;
}

long g_writes = 0, g_syncs = 0, g_truncates = 0;

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pwrite"));
  return Fails(fd, &g_writes, "DUX_FAILING_WRITE") ? -1 : real(fd, buf, count, at);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t at) { return pwrite(fd, buf, count, at); }

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "write"));
  return Fails(fd, &g_writes, "DUX_FAILING_WRITE") ? -1 : real(fd, buf, count);
}

extern "C" int fsync(int fd) {
  using Fn = int (*)(int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
  return Fails(fd, &g_syncs, "DUX_FAILING_SYNC") ? -1 : real(fd);
}

extern "C" int fdatasync(int fd) {
  using Fn = int (*)(int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fdatasync"));
  return Fails(fd, &g_syncs, "DUX_FAILING_SYNC") ? -1 : real(fd);
}

extern "C" int ftruncate(int fd, off_t length) {
  using Fn = int (*)(int, off_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "ftruncate"));
  return Fails(fd, &g_truncates, "DUX_FAILING_TRUNCATE") ? -1 : real(fd, length);
}

extern "C" int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

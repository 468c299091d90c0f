// Preloaded into dux-cli by the tests: every flock fails, with the errno
// DUX_FLOCK_ERRNO gives as a number, else ENOLCK, as on an NFS mount whose
// lock service does not answer (ENOSYS: Lustre mounted without flock; EIO:
// a disk that fails under a lock). With DUX_FLOCK_AFTER=n, the first n go
// through as asked and only those after fail, so that a test can pick the
// lock of a run that fails.
// With DUX_FLOCK_WRITERS_ONLY naming a file, flock works, but as on NFSv4:
// an exclusive lock on a descriptor not open for writing fails with EBADF,
// and each such refusal adds a line to that file.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
long g_asked = 0;
}  // namespace

extern "C" int flock(int fd, int operation) noexcept {
  using Fn = int (*)(int, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "flock"));
  if (const char* log = std::getenv("DUX_FLOCK_WRITERS_ONLY")) {
    if ((operation & LOCK_EX) == 0 || (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) return real(fd, operation);
    const int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (out >= 0) {
      if (write(out, "EBADF\n", 6) != 6) {
      }
      close(out);
    }
    errno = EBADF;
    return -1;
  }
  const char* after = std::getenv("DUX_FLOCK_AFTER");
  if (after != nullptr && g_asked++ < std::atol(after)) return real(fd, operation);
  const char* value = std::getenv("DUX_FLOCK_ERRNO");
  errno = value != nullptr && *value != '\0' ? std::atoi(value) : ENOLCK;
  return -1;
}

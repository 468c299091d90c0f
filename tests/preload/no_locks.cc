// Preloaded into dux-cli by the tests: every flock fails, with the errno
// DUX_FLOCK_ERRNO gives as a number, else ENOLCK, as on an NFS mount whose
// lock service does not answer (ENOSYS: Lustre mounted without flock).
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>

extern "C" int flock(int, int) noexcept {
  const char* value = std::getenv("DUX_FLOCK_ERRNO");
  errno = value != nullptr && *value != '\0' ? std::atoi(value) : ENOLCK;
  return -1;
}

// Preloaded into dux-cli by the tests: every flock fails with ENOLCK, as on
// an NFS mount whose lock service does not answer.
#include <sys/file.h>

#include <cerrno>

extern "C" int flock(int, int) noexcept {
  errno = ENOLCK;
  return -1;
}

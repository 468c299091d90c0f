// Preloaded into dux-cli by the tests, to stop a run at one point of its
// way to a lock file (a name ending in ".lock") while the test acts as
// another run there. With DUX_GATE naming a file, the run's first flock on
// a lock file (with DUX_GATE_AT=unlink: its first removal of one) makes
// DUX_GATE with ".reached" behind its name, then waits until DUX_GATE
// itself exists, for two minutes at most, as a slow lock service or disk
// would hold it, and then goes on. With DUX_GATE_HELD naming a file, a
// flock that finds the lock held by another makes that file, telling that
// the run now waits for it. Each flock is passed on to the next library
// preloaded (no_locks, to have it refused) or else to the system.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool g_gated = false;

void Touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

bool IsLockFile(const std::string& name) { return name.size() > 5 && name.ends_with(".lock"); }

// Holds the run once, at the call DUX_GATE_AT names ("flock" by default).
void Gate(const char* call, const std::string& name) {
  const char* gate = std::getenv("DUX_GATE");
  const char* at = std::getenv("DUX_GATE_AT");
  if (g_gated || gate == nullptr || std::strcmp(at != nullptr ? at : "flock", call) != 0 || !IsLockFile(name)) return;
  g_gated = true;
  const int saved = errno;
  Touch(std::string(gate) + ".reached");
  for (int i = 0; i < 12000 && ::access(gate, F_OK) != 0; ++i) ::usleep(10000);
  errno = saved;
}

std::string NameOf(int fd) {
  char name[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

}  // namespace

extern "C" int flock(int fd, int operation) noexcept {
  using Fn = int (*)(int, int);
  static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "flock"));
  Gate("flock", NameOf(fd));
  const int r = next(fd, operation);
  if (r != 0 && errno == EWOULDBLOCK) {
    const int saved = errno;
    if (const char* held = std::getenv("DUX_GATE_HELD")) Touch(held);
    errno = saved;
  }
  return r;
}

extern "C" int unlink(const char* path) noexcept {
  using Fn = int (*)(const char*);
  static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "unlink"));
  Gate("unlink", path);
  return next(path);
}

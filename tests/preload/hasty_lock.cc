// Preloaded into dux-cli by the tests: once a lock the run asks for without
// waiting (flock with LOCK_NB) is found held, the monotonic clock, which
// every wait is measured on, runs a second ahead at each reading. A run
// that waits for a lock someone else keeps reaches the end of its wait at
// once, however long that is; what came before (the transfer) saw time as
// it is.
#include <dlfcn.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>

namespace {
bool g_hurried = false;
long g_ahead = 0;  // seconds
}  // namespace

extern "C" int flock(int fd, int operation) noexcept {
  using Fn = int (*)(int, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "flock"));
  const int r = real(fd, operation);
  if (r != 0 && errno == EWOULDBLOCK && (operation & LOCK_NB) != 0) g_hurried = true;
  return r;
}

extern "C" int clock_gettime(clockid_t clock, timespec* out) noexcept {
  using Get = int (*)(clockid_t, timespec*);
  static Get real = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int r = real(clock, out);
  if (r == 0 && clock == CLOCK_MONOTONIC && g_hurried) out->tv_sec += ++g_ahead;
  return r;
}

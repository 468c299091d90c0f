// Preloaded into dux-cli by the tests: the monotonic clock, which every
// deadline and time-out of a run is measured on, stands still at its first
// reading. No time-out can then end the run however slowly the machine lets
// it go: a test of what ends a long transfer sees only that.
#include <dlfcn.h>
#include <time.h>

extern "C" int clock_gettime(clockid_t clock, timespec* out) noexcept {
  using Get = int (*)(clockid_t, timespec*);
  static Get real = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (clock != CLOCK_MONOTONIC) return real(clock, out);
  static const timespec first = [] {
    timespec t{};
    real(CLOCK_MONOTONIC, &t);
    return t;
  }();
  *out = first;
  return 0;
}

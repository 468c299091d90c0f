// Preloaded into dux-cli by the tests: while libcurl drives a transfer
// (inside curl_multi_perform), every allocation from the Nth on fails, N
// given by DUX_FAIL_FROM, as every one does once memory runs out there. The
// resolver thread libcurl may start counts as inside.
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t n) noexcept;
extern "C" void* __libc_calloc(size_t count, size_t n) noexcept;
extern "C" void* __libc_realloc(void* p, size_t n) noexcept;

namespace {

std::atomic<bool> inside{false};
std::atomic<long> seen{0};

long FailFrom() {
  static const long from = [] {
    const char* v = std::getenv("DUX_FAIL_FROM");
    return v != nullptr ? std::atol(v) : 0L;
  }();
  return from;
}

bool Fails() {
  if (!inside || FailFrom() <= 0 || ++seen < FailFrom()) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" void* malloc(size_t n) noexcept { return Fails() ? nullptr : __libc_malloc(n); }

extern "C" void* calloc(size_t count, size_t n) noexcept { return Fails() ? nullptr : __libc_calloc(count, n); }

extern "C" void* realloc(void* p, size_t n) noexcept { return Fails() ? nullptr : __libc_realloc(p, n); }

extern "C" int curl_multi_perform(void* multi, int* running) {
  using Perform = int (*)(void*, int*);
  static const Perform real = reinterpret_cast<Perform>(dlsym(RTLD_NEXT, "curl_multi_perform"));
  inside = true;
  const int r = real(multi, running);
  inside = false;
  return r;
}

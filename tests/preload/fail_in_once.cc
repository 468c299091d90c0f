// Preloaded into dux-cli by the tests: once an allocation of 1 MiB or more
// has been made, or a mapping grown to that size (a large reply coming in:
// its text grows by mremap), the first allocation made inside
// a once-only routine (pthread_once, which std::call_once runs on) fails, as
// one does when memory runs out during a library's lazy set-up.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>

extern "C" void* __libc_malloc(size_t n) noexcept;

namespace {
bool armed = false;   // a large allocation has been made
bool inside = false;  // within a once-only routine
bool spent = false;   // the one failure has happened
}  // namespace

extern "C" void* malloc(size_t n) noexcept {
  if (n >= (size_t{1} << 20)) armed = true;
  if (inside && !spent) {
    spent = true;
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(n);
}

extern "C" int pthread_once(pthread_once_t* once, void (*init)()) {
  using Once = int (*)(pthread_once_t*, void (*)());
  static Once real = reinterpret_cast<Once>(dlsym(RTLD_NEXT, "pthread_once"));
  if (!armed || spent) return real(once, init);
  inside = true;
  const int r = real(once, init);
  inside = false;
  return r;
}

extern "C" void* mremap(void* old, size_t oldSize, size_t newSize, int flags, ...) noexcept {
  using Remap = void* (*)(void*, size_t, size_t, int, ...);
  static Remap real = reinterpret_cast<Remap>(dlsym(RTLD_NEXT, "mremap"));
  if (newSize >= (size_t{1} << 20)) armed = true;
  if ((flags & MREMAP_FIXED) == 0) return real(old, oldSize, newSize, flags);
  va_list rest;
  va_start(rest, flags);
  void* to = va_arg(rest, void*);
  va_end(rest);
  return real(old, oldSize, newSize, flags, to);
}

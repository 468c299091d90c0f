// The ioctl a preload stands in with: it hands the one argument each
// request a preload looks at takes, and the next ioctl (libc's), to the
// preload's own IoctlHook.
#ifndef DUX_TESTS_PRELOAD_IOCTL_HOOK_H_
#define DUX_TESTS_PRELOAD_IOCTL_HOOK_H_

#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cstdarg>

using IoctlFn = int (*)(int, unsigned long, void*);

// Defined by the preload: what ioctl(fd, request, arg) does under it.
int IoctlHook(int fd, unsigned long request, void* arg, IoctlFn real);

extern "C" int ioctl(int fd, unsigned long request, ...) {
  static IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  return IoctlHook(fd, request, arg, real);
}

#endif  // DUX_TESTS_PRELOAD_IOCTL_HOOK_H_

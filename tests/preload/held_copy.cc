// Preloaded into dux-cli by the tests: the run stops right after its first
// change to the file named by DUX_HOLD_FILE (a write into it, or a clone of
// some blocks into it; the clone of nothing that only asks whether cloning
// can be done changes nothing), as a slow disk would hold it there. It
// makes DUX_HOLD_GATE with ".held" behind its name to say so, then waits
// until DUX_HOLD_GATE itself exists, for two minutes at most.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ioctl_hook.h"

namespace {

bool g_held = false;

bool IsTarget(int fd) {
  const char* path = getenv("DUX_HOLD_FILE");
  struct stat target, open;
  return path != nullptr && ::stat(path, &target) == 0 && ::fstat(fd, &open) == 0 && open.st_dev == target.st_dev &&
         open.st_ino == target.st_ino;
}

// Holds the run once, after a change to the target went through.
void Hold(int fd, bool changed) {
  const char* gate = getenv("DUX_HOLD_GATE");
  if (g_held || !changed || gate == nullptr || !IsTarget(fd)) return;
  g_held = true;
  const int marker = ::open((std::string(gate) + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (marker >= 0) ::close(marker);
  for (int i = 0; i < 12000 && ::access(gate, F_OK) != 0; ++i) ::usleep(10000);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pwrite"));
  const ssize_t n = real(fd, buf, count, at);
  Hold(fd, n > 0);
  return n;
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t at) { return pwrite(fd, buf, count, at); }

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "write"));
  const ssize_t n = real(fd, buf, count);
  Hold(fd, n > 0);
  return n;
}

int IoctlHook(int fd, unsigned long request, void* arg, IoctlFn real) {
  const int r = real(fd, request, arg);
  if (request == FICLONERANGE) Hold(fd, r == 0 && static_cast<struct file_clone_range*>(arg)->src_length > 0);
  return r;
}

// Preloaded into dux-cli by the tests: the file named by DUX_FULL_FILE
// stands on a disk that fills once it holds DUX_FULL_AT bytes, on a file
// system that cannot reserve room beforehand (ext3, as statfs says of it;
// NFS): room for it is never taken (fallocate fails with EOPNOTSUPP). The
// disk's bytes are the file's data (a hole holds none) and the data of the
// files with no name on its device (a spool under TMPDIR there); named
// files beside it take none. A write takes room for what it puts past a
// file's end or into a hole: one that does not fit gets what fits, then
// ENOSPC. Other files are written as ever.
//
// With DUX_FULL_AT_SYNC set, the full disk shows at the sync instead, as
// on NFS: every write to the file goes through, and fsync (fdatasync) of
// it fails with ENOSPC while the disk holds more than DUX_FULL_AT bytes.
//
// With DUX_FULL_BTRFS set, statfs says instead that the file stands on
// btrfs, with the room the disk has left (DUX_FULL_AT less what it holds)
// free; room is still never taken beforehand, and writes take it as above.
//
// With DUX_MEMORY_AT set, the files with no name in memory (memfd) hold
// that many bytes of data in all: a write past that ends the run by
// SIGKILL, as a memory cgroup's limit does.
//
// Whatever the file system under it, the file's blocks are never cloned
// (ext3 and NFS clone none), so that the disk fills as modelled.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ioctl_hook.h"

namespace {

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

off_t Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? static_cast<off_t>(strtoll(value, nullptr, 10)) : -1;
}

enum class Kind { kOther, kFullFile, kUnnamed, kMemory };

Kind KindOf(int fd) {
  const char* path = getenv("DUX_FULL_FILE");
  struct stat full, open;
  if (path == nullptr || ::stat(path, &full) != 0 || ::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode)) {
    return Kind::kOther;
  }
  if (open.st_dev == full.st_dev) {
    if (open.st_ino == full.st_ino) return Kind::kFullFile;
    return open.st_nlink == 0 ? Kind::kUnnamed : Kind::kOther;
  }
  char link[64], target[32] = {};
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 && strncmp(target, "/memfd:", 7) == 0 ? Kind::kMemory : Kind::kOther;
}

off_t SizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : 0;
}

// The files with no name written so far and still open (their descriptors
// plus one, 0 for none): they hold their room until closed.
int g_open[32];

void Track(int fd) {
  for (int& slot : g_open) {
    if (slot == fd + 1) return;
  }
  for (int& slot : g_open) {
    if (slot == 0) {
      slot = fd + 1;
      return;
    }
  }
}

// The bytes of from to to of the file open as fd that hold no data: holes,
// and what lies past its end.
off_t Empty(int fd, off_t from, off_t to) {
  off_t empty = 0;
  for (off_t at = from; at < to;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0 || data >= to) return empty + (to - at);
    empty += data - at;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    at = hole > data ? hole : to;
  }
  return empty;
}

// A description of the file open as fd of the preload's own, whose offset
// its lookups may move.
int Own(int fd) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  return ::open(link, O_RDONLY | O_CLOEXEC);
}

// The bytes of from to to of the file open as fd that hold no data, looked
// up on a description of its own.
off_t EmptyOf(int fd, off_t from, off_t to) {
  const int own = Own(fd);
  if (own < 0) return to - from;
  const off_t empty = Empty(own, from, to);
  ::close(own);
  return empty;
}

// What the open files with no name of a kind hold: their data, not their
// holes.
off_t Held(Kind kind) {
  off_t held = 0;
  for (int slot : g_open) {
    if (slot != 0 && KindOf(slot - 1) == kind) held += SizeOf(slot - 1) - EmptyOf(slot - 1, 0, SizeOf(slot - 1));
  }
  return held;
}

// The bytes the disk under the file open as full holds.
off_t Used(int full) { return Held(Kind::kUnnamed) + SizeOf(full) - Empty(full, 0, SizeOf(full)); }

// How much of count bytes written to fd at offset at (-1: its own offset)
// fit; -1 (errno ENOSPC) for none. A write past the memory's bytes ends the
// run.
ssize_t Fits(int fd, size_t count, off_t at) {
  const Kind kind = KindOf(fd);
  if (kind == Kind::kOther || count == 0) return static_cast<ssize_t>(count);
  if (at < 0) at = ::lseek(fd, 0, SEEK_CUR);
  const off_t end = at + static_cast<off_t>(count);
  if (kind == Kind::kMemory) {
    const off_t limit = Env("DUX_MEMORY_AT");
    Track(fd);
    if (limit >= 0 && Held(Kind::kMemory) + EmptyOf(fd, at, end) > limit) kill(getpid(), SIGKILL);
    return static_cast<ssize_t>(count);
  }
  if (kind == Kind::kFullFile && getenv("DUX_FULL_AT_SYNC") != nullptr) return static_cast<ssize_t>(count);
  // A description of the full file's own, whose offset the lookups may move.
  const int full = ::open(getenv("DUX_FULL_FILE"), O_RDONLY | O_CLOEXEC);
  if (full < 0) return static_cast<ssize_t>(count);
  off_t room = std::max<off_t>(0, Env("DUX_FULL_AT") - Used(full));
  size_t fits = count;
  if (kind == Kind::kUnnamed) Track(fd);
  // A write takes room for what it puts into a hole or past the end.
  const auto empty = [&](size_t n) {
    const off_t to = at + static_cast<off_t>(n);
    return kind == Kind::kUnnamed ? EmptyOf(fd, at, to) : Empty(full, at, to);
  };
  if (empty(count) > room) {
    // The longest start of the write that fits.
    size_t lo = 0, hi = count;
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (empty(mid) <= room) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    fits = lo;
  }
  ::close(full);
  if (fits == 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(fits);
}

}  // namespace

extern "C" int fallocate(int fd, int mode, off_t offset, off_t len) {
  using Fn = int (*)(int, int, off_t, off_t);
  static Fn real = Real<Fn>("fallocate");
  if (KindOf(fd) == Kind::kFullFile) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(fd, mode, offset, len);
}

extern "C" int fallocate64(int fd, int mode, off_t offset, off_t len) { return fallocate(fd, mode, offset, len); }

int IoctlHook(int fd, unsigned long request, void* arg, IoctlFn real) {
  if ((request == FICLONE || request == FICLONERANGE) && KindOf(fd) == Kind::kFullFile) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(fd, request, arg);
}

extern "C" int fstatfs(int fd, struct statfs* buf) {
  using Fn = int (*)(int, struct statfs*);
  static Fn real = Real<Fn>("fstatfs");
  const int r = real(fd, buf);
  if (r != 0 || KindOf(fd) != Kind::kFullFile) return r;
  buf->f_type = EXT3_SUPER_MAGIC;
  const int full = getenv("DUX_FULL_BTRFS") != nullptr ? ::open(getenv("DUX_FULL_FILE"), O_RDONLY | O_CLOEXEC) : -1;
  if (full >= 0) {
    buf->f_type = BTRFS_SUPER_MAGIC;
    buf->f_bavail = static_cast<fsblkcnt_t>(std::max<off_t>(0, Env("DUX_FULL_AT") - Used(full)) / buf->f_bsize);
    ::close(full);
  }
  return r;
}

extern "C" int fstatfs64(int fd, struct statfs64* buf) { return fstatfs(fd, reinterpret_cast<struct statfs*>(buf)); }

extern "C" int fsync(int fd) {
  using Fn = int (*)(int);
  static Fn real = Real<Fn>("fsync");
  const int full = getenv("DUX_FULL_AT_SYNC") != nullptr && KindOf(fd) == Kind::kFullFile
                       ? ::open(getenv("DUX_FULL_FILE"), O_RDONLY | O_CLOEXEC)
                       : -1;
  if (full >= 0) {
    const bool over = Used(full) > Env("DUX_FULL_AT");
    ::close(full);
    if (over) {
      errno = ENOSPC;
      return -1;
    }
  }
  return real(fd);
}

extern "C" int fdatasync(int fd) { return fsync(fd); }

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn real = Real<Fn>("pwrite");
  const ssize_t fits = Fits(fd, count, at);
  if (fits < 0) return -1;
  return real(fd, buf, static_cast<size_t>(fits), at);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t at) { return pwrite(fd, buf, count, at); }

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static Fn real = Real<Fn>("write");
  const ssize_t fits = Fits(fd, count, -1);
  if (fits < 0) return -1;
  return real(fd, buf, static_cast<size_t>(fits));
}

extern "C" int close(int fd) {
  using Fn = int (*)(int);
  static Fn real = Real<Fn>("close");
  for (int& slot : g_open) {
    if (slot == fd + 1) slot = 0;
  }
  return real(fd);
}

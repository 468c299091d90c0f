#include "cli/commands/descriptor_path.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

namespace dux::cli {
namespace {

// The descriptors below this bound that were open as the run started. The
// run's own take the lowest numbers free, so one past the bound that is
// open is the caller's.
constexpr int kNoted = 1024;
std::bitset<kNoted> handed;
// How many numbers `handed` covers: none in a run inside a test program,
// where every open descriptor counts as handed over.
int noted = 0;

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

bool handedOver(int fd) { return fd < noted ? handed[fd] : isOpen(fd); }

}  // namespace

// A standard descriptor the caller closed (`>&-`) would otherwise be the
// lowest free number, taken by the next file or socket opened, and output
// meant for the terminal would go into a download or a connection. A path
// descriptor (O_PATH) to /dev/null holds its place: it can be neither read
// nor written, so every use of it fails with EBADF exactly as a closed
// descriptor's would, and --output naming it writes nothing anywhere.
void holdCallerDescriptors() {
  // One poll tells them all: a number not open comes back POLLNVAL.
  struct pollfd fds[kNoted];
  for (int fd = 0; fd < kNoted; ++fd) fds[fd] = {fd, 0, 0};
  nfds_t count = kNoted;
  int polled = ::poll(fds, count, 0);
  struct rlimit limit;
  // poll takes no more numbers than the descriptor limit allows.
  if (polled < 0 && errno == EINVAL && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < count) {
    count = static_cast<nfds_t>(limit.rlim_cur);
    polled = ::poll(fds, count, 0);
  }
  if (polled >= 0) {
    for (nfds_t fd = 0; fd < count; ++fd) handed[fd] = (fds[fd].revents & POLLNVAL) == 0;
    noted = static_cast<int>(count);
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (fd < noted && handed[fd]) continue;
    // A path descriptor polls as not open: only a closed one gets a
    // stand-in, which open numbers fd, as the lower ones are open.
    if (!isOpen(fd) && ::open("/dev/null", O_PATH) < 0) _exit(1);
    if (fd < noted) handed[fd] = true;
  }
}

PathTarget resolvePath(const std::string& path) {
  namespace fs = std::filesystem;
  // The process's descriptor directory and its thread's, which hold the
  // same descriptors.
  std::optional<struct stat> fds[2];
  auto descriptorDir = [&fds](const fs::path& dir) {
    struct stat st;
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
    const char* const kDirs[2] = {"/proc/self/fd", "/proc/thread-self/fd"};
    for (int i = 0; i < 2; ++i) {
      if (!fds[i]) {
        fds[i].emplace();
        if (::stat(kDirs[i], &*fds[i]) != 0) fds[i]->st_ino = 0;
      }
      if (fds[i]->st_ino != 0 && st.st_dev == fds[i]->st_dev && st.st_ino == fds[i]->st_ino) return true;
    }
    return false;
  };
  PathTarget target;
  fs::path current = path;
  // As many links as the kernel follows in one path.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // The entries of the descriptor directory, where /dev/stdout ends up
    // too, are links to what each descriptor has open, not files to follow.
    if (descriptorDir(current.parent_path())) {
      target.descriptorEntry = true;
      const std::string name = current.filename().string();
      int n = -1;
      auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
      if (ec == std::errc() && end == name.data() + name.size() && n >= 0 && handedOver(n)) target.descriptor = n;
      break;
    }
    std::error_code ec;
    fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  target.path = current.string();
  return target;
}

}  // namespace dux::cli

#include "cli/commands/fd_write.h"

#include <unistd.h>

#include <cerrno>

namespace dux::cli {

int writeFully(int fd, std::string_view data, off_t at, size_t* done) {
  if (done != nullptr) *done = 0;
  while (!data.empty()) {
    ssize_t n = at < 0 ? ::write(fd, data.data(), data.size()) : ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing of a non-empty piece would repeat forever.
    if (n <= 0) return n < 0 ? errno : EIO;
    data.remove_prefix(static_cast<size_t>(n));
    if (done != nullptr) *done += static_cast<size_t>(n);
    if (at >= 0) at += n;
  }
  return 0;
}

}  // namespace dux::cli

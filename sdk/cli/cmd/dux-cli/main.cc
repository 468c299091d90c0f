#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands/root.h"

#if defined(__SANITIZE_ADDRESS__)
#define DUX_FULL_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUX_FULL_EXIT 1
#endif
#endif

namespace {

// A standard descriptor the caller closed (`>&-`) would otherwise be the
// lowest free number, taken by the next file or socket opened, and output
// meant for the terminal would go into a download or a connection. /dev/null
// holds its place, opened the other way round (standard input for writing,
// output and error for reading), so that using a stand-in still fails with
// EBADF exactly as a closed descriptor does: a closed standard output stays
// a write error.
void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number: fd, as the lower ones are open.
    if (open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) < 0) _exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardDescriptors();
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = dux::cli::Run(args, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
#ifndef DUX_FULL_EXIT
  // Everything the command leaves behind is written once its output is
  // flushed; tearing down static state (hundreds of record defaults, the
  // TLS library's tables) would only fault in pages to free them. The
  // sanitizer build exits normally so its leak check still runs.
  std::fflush(nullptr);
  _exit(status);
#else
  return status;
#endif
}

#include <unistd.h>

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

int main(int argc, char** argv) {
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

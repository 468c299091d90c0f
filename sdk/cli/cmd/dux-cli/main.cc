#include <iostream>
#include <string>
#include <vector>

#include "cli/commands/root.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = dux::cli::Run(args, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}

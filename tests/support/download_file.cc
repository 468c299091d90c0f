#include "support/download_file.h"

#include <algorithm>
#include <filesystem>

namespace dux::testing {

std::vector<std::string> DownloadArgs(const std::string& url, const std::string& output) {
  std::vector<std::string> args = {"-endpoint",       url,  "-api-key",    "kx_test", "catalog", "download-file",
                                   "--workspace-id", "ws1", "--volume-id", "v1",      "--file-id", "f1"};
  if (!output.empty()) args.insert(args.end(), {"--output", output});
  return args;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string OldContent(size_t n, size_t holeAt, size_t hole) {
  std::string old(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    if (i < holeAt || i >= holeAt + hole) old[i] = static_cast<char>('a' + i * 7919 % 26);
  }
  return old;
}

}  // namespace dux::testing

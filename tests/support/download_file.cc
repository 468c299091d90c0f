#include "support/download_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "support/process_run.h"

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

#ifdef DUX_HELD_COPY
TwoRuns DownloadTwiceAtOnce(MockServer& server, const std::string& home, const std::string& target,
                            const std::string& first, const std::string& second,
                            const std::vector<std::string>& environment) {
  using namespace std::chrono_literals;
  const std::string gate = home + "/held-gate", held = gate + ".held";
  DuxProcess::Options holding, going;
  holding.environment = going.environment = environment;
  // The second run's clock stands still: however slowly the first goes on
  // once let go, the second's wait for it never runs out.
  going.environment.push_back("LD_PRELOAD=" DUX_STILL_CLOCK);
  holding.environment.insert(holding.environment.end(),
                             {"LD_PRELOAD=" DUX_HELD_COPY, "DUX_HOLD_FILE=" + target, "DUX_HOLD_GATE=" + gate});
  server.Reply(ScriptedResponse{200, first, "application/octet-stream", {}});
  DuxProcess one(DownloadArgs(server.URL(), target), home, holding);
  // Held, or ended without ever changing the target; a watchdog for a hang.
  for (int i = 0; i < 15000 && !std::filesystem::exists(held) && !one.Ends(10ms); ++i) {
  }
  server.Reply(ScriptedResponse{200, second, "application/octet-stream", {}});
  DuxProcess two(DownloadArgs(server.URL(), target), home, going);
  // A second run that takes turns waits for the first as long as that is
  // held; one that does not ends meanwhile. Either way three seconds tell
  // nothing but how long the first is held.
  two.Ends(3s);
  const int opened = ::open(gate.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (opened >= 0) ::close(opened);
  TwoRuns runs{one.WaitFor(150s), two.WaitFor(150s)};
  std::filesystem::remove(gate);
  std::filesystem::remove(held);
  return runs;
}
#endif

}  // namespace dux::testing

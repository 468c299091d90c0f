// The option parser over any argument list (arguments split at NUL bytes),
// with options of every kind, then its listing.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::ostringstream err;
  dux::cli::FlagSet set("fuzz", err);
  set.String("workspace-id", "", "Workspace ID (default: from config)");
  set.String("kind", "llm", "Provider kind\nsecond line");
  set.Bool("o", false, "Output as JSON");
  set.Bool("verbose", false, "Enable verbose output");
  set.Int64("limit", 0, "Page size");
  set.Int64("catalog-id", 7, "Catalog ID");
  set.SetUsage([&err, &set] { err << set.Defaults(); });
  (void)set.Parse(args);
  (void)set.Args();
  return 0;
}

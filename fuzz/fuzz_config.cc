// The configuration file's load and save round trip, in memory: whatever
// loads saves, and a saved file loads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/commands/configfile.h"
#include "product-sdk/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dux::cli::Config cfg;
  if (cfg.UnmarshalJSON(text)) return 0;

  // Saving: the compact form, indented as the file holds it.
  std::string compact, file;
  if (cfg.MarshalJSON(&compact) || dux::json::Indent(compact, &file)) abort();
  dux::cli::Config again;
  if (again.UnmarshalJSON(file)) abort();
  std::string compact_again;
  if (again.MarshalJSON(&compact_again) || compact_again != compact) abort();
  if (again.Endpoint != cfg.Endpoint || again.APIKey != cfg.APIKey || again.WorkspaceID != cfg.WorkspaceID) abort();
  return 0;
}

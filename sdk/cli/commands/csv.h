// Comma-separated flag values.
#ifndef DUX_CLI_CSV_H_
#define DUX_CLI_CSV_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dux::cli {

/// Comma-separated list: trimmed, empty items dropped; nullopt (written as
/// null) for blank input, an empty list (written as []) for only commas.
std::optional<std::vector<std::string>> splitCSV(const std::string& s);
std::vector<int64_t> parseInt64CSV(const std::string& s);

}  // namespace dux::cli

#endif  // DUX_CLI_CSV_H_

// What the tests of a download into a file (--output) share: the run they
// make, and how they read what it left.
#ifndef DUX_TESTS_SUPPORT_DOWNLOAD_FILE_H_
#define DUX_TESTS_SUPPORT_DOWNLOAD_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "support/cli_test.h"
#include "support/mock_server.h"

namespace dux::testing {

/// The arguments of a download of file f1 from the server at url into
/// output; "" sends it to standard output.
std::vector<std::string> DownloadArgs(const std::string& url, const std::string& output);

/// The names in dir, sorted.
std::vector<std::string> Entries(const std::string& dir);

/// Content of n bytes that no shifted copy of itself matches, with zeros
/// over [holeAt, holeAt + hole): a copy that lands at the wrong offset, or
/// only in part, never passes for it.
std::string OldContent(size_t n, size_t holeAt = 0, size_t hole = 0);

#ifdef DUX_HELD_COPY
/// How two runs at once ended.
struct TwoRuns {
  CliResult first, second;
};

/// Two downloads into target at once, of first and then of second, each
/// run's environment with environment added: the first is held right after
/// its first change to the target, until the second has ended or has had
/// three seconds to, as a slow disk would hold it; then both go on. The
/// second run's monotonic clock stands still, so no wait of its runs out.
TwoRuns DownloadTwiceAtOnce(MockServer& server, const std::string& home, const std::string& target,
                            const std::string& first, const std::string& second,
                            const std::vector<std::string>& environment);
#endif

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_DOWNLOAD_FILE_H_

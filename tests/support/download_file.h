// What the tests of a download into a file (--output) share: the run they
// make, and how they read what it left.
#ifndef DUX_TESTS_SUPPORT_DOWNLOAD_FILE_H_
#define DUX_TESTS_SUPPORT_DOWNLOAD_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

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

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_DOWNLOAD_FILE_H_

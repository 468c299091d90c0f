/*
 * Helpers shared by tests: the CI check behind tool skips, reading whole test-data files, and the
 * two ways a file is changed during an upload.
 */
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dux::testing {

bool EveryToolRequired() {
  // Only the exact value "true" counts; "1", or an unset CI, does not.
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string TestData(const std::string& path) {
  std::ifstream in(std::string(DUX_TESTDATA_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing test data: tests/testdata/" << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each change either shrinks the file to 1024 bytes or appends four bytes to it.
std::vector<SizeChange> SizeChanges() {
  return {
      {"shrinks", [](const std::string& p) { std::filesystem::resize_file(p, 1024); }, "file shrank while it was read"},
      {"grows", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }, "file grew while it was read"},
  };
}

}  // namespace dux::testing

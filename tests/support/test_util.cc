#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace dux::testing {

std::string TestData(const std::string& path) {
  std::ifstream in(std::string(DUX_TESTDATA_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing test data: tests/testdata/" << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace dux::testing

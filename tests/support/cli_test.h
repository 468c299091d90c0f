// The end-to-end fixture: a fresh temporary HOME, a loopback product API and
// an in-process run of the whole command line.
#ifndef DUX_TESTS_SUPPORT_CLI_TEST_H_
#define DUX_TESTS_SUPPORT_CLI_TEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/mock_server.h"

namespace dux::sdk {
class Client;
}  // namespace dux::sdk

namespace dux::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Runs the command line with exactly these arguments.
  CliResult Run(const std::vector<std::string>& args);
  /// Runs with "-endpoint <mock> -api-key kx_test" before args.
  CliResult RunAPI(const std::vector<std::string>& args);
  /// An SDK client of the mock server with the key "kx_test"; null, and
  /// the test failed, when it cannot be made.
  std::unique_ptr<sdk::Client> NewClient();

  std::string ConfigPath() const { return home_ + "/.dux-cli.json"; }
  void WriteConfig(const std::string& content);
  std::string ReadConfig() const;
  /// A file under the temporary home.
  std::string WriteFile(const std::string& name, const std::string& content);

  const std::string& home() const { return home_; }
  MockServer server;

 private:
  std::string home_;
  std::string old_home_;
  bool had_home_ = false;
};

/// Reads a whole file ("" when missing).
std::string ReadFileOrEmpty(const std::string& path);

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_CLI_TEST_H_

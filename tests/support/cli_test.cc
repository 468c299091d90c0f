#include "support/cli_test.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/commands/root.h"
#include "product-sdk/client.h"

namespace dux::testing {

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void CliTest::SetUp() {
  char tmpl[] = "/tmp/dux-home-XXXXXX";
  char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  home_ = dir;
  const char* old = getenv("HOME");
  had_home_ = old != nullptr;
  if (old) old_home_ = old;
  setenv("HOME", home_.c_str(), 1);
}

void CliTest::TearDown() {
  if (had_home_) {
    setenv("HOME", old_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  std::error_code ec;
  std::filesystem::permissions(home_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(home_, ec);
}

CliResult CliTest::Run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CliResult r;
  r.status = cli::Run(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

CliResult CliTest::RunAPI(const std::vector<std::string>& args) {
  std::vector<std::string> full = {"-endpoint", server.URL(), "-api-key", "kx_test"};
  full.insert(full.end(), args.begin(), args.end());
  return Run(full);
}

void CliTest::WriteConfig(const std::string& content) { std::ofstream(ConfigPath(), std::ios::binary) << content; }

std::unique_ptr<sdk::Client> CliTest::NewClient() {
  std::unique_ptr<sdk::Client> client;
  EXPECT_EQ(sdk::Client::NewWithPersonalAccessToken(server.URL(), "kx_test", {}, &client), nullptr);
  return client;
}

std::string CliTest::ReadConfig() const { return ReadFileOrEmpty(ConfigPath()); }

std::string CliTest::WriteFile(const std::string& name, const std::string& content) {
  std::string path = home_ + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace dux::testing

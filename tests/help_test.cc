// Every word each group lists answers "-help" with its own usage text, so a
// word added to a table without a working handler shows up here.
#include <gtest/gtest.h>

#include <sstream>

#include "support/cli_test.h"

namespace dux::testing {
namespace {

class HelpTest : public CliTest {};

std::vector<std::string> ListedWords(const std::string& groupUsage) {
  std::vector<std::string> words;
  std::istringstream in(groupUsage);
  std::string line;
  bool inList = false;
  while (std::getline(in, line)) {
    if (line == "Subcommands:") {
      inList = true;
      continue;
    }
    if (!inList) continue;
    if (line.empty()) break;
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    words.push_back(word);
  }
  return words;
}

TEST_F(HelpTest, EveryListedWordHasAUsageText) {
  for (const char* group : {"account", "dashboard", "workspace", "workspace-member", "iam", "catalog",
                            "data-share"}) {
    SCOPED_TRACE(group);
    CliResult listing = RunAPI({group});
    ASSERT_EQ(listing.status, 0);
    std::vector<std::string> words = ListedWords(listing.err);
    ASSERT_FALSE(words.empty());
    for (const std::string& word : words) {
      SCOPED_TRACE(word);
      CliResult r = RunAPI({group, word, "-help"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "");
      // A shortcut that runs another word's handler shows that word's usage.
      std::string shown = word == "get" && std::string(group) == "catalog" ? "info" : word;
      EXPECT_EQ(r.err.rfind("Usage: dux-cli " + std::string(group) + " " + shown, 0), 0u) << r.err;
      // A word's option set is named after it, so a bad option gives exit 2.
      r = RunAPI({group, word, "--no-such-option"});
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err.rfind("flag provided but not defined: -no-such-option\n", 0), 0u) << r.err;
    }
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace dux::testing

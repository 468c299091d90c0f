// Every word each group lists answers "-help" with its own usage text, so a
// word added to a table without a working handler shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/commands/groups.h"
#include "support/cli_test.h"
#include "support/test_util.h"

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

// Every group the main line serves has its usage text kept once, under
// tests/testdata/usage/, and prints exactly that.
TEST_F(HelpTest, EveryGroupPrintsItsUsageText) {
  for (const cli::Group* g : cli::Groups()) {
    std::string group(g->word);
    SCOPED_TRACE(group);
    const std::string want = TestData("usage/" + group + ".txt");
    EXPECT_EQ(cli::GroupUsage(*g), want);
    CliResult r = g->needsClient ? RunAPI({group}) : Run({group});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, want);
  }
}

TEST_F(HelpTest, EveryListedWordHasAUsageText) {
  for (const cli::Group* g : cli::Groups()) {
    // config lists its words in a text of its own; its tests cover them.
    if (!g->needsClient) continue;
    std::string group(g->word);
    SCOPED_TRACE(group);
    CliResult listing = RunAPI({group});
    ASSERT_EQ(listing.status, 0);
    std::vector<std::string> words = ListedWords(listing.err);
    ASSERT_EQ(words.size(), g->rows.size());
    for (const cli::Row& row : g->rows) {
      std::string word(row.word);
      SCOPED_TRACE(word);
      // A shortcut that runs another word's handler shows that word's usage.
      std::string shown = row.runs.empty() ? word : std::string(row.runs);
      // Dispatch calls the handler of every word it finds: each listed word
      // has one, or runs a listed word that has.
      auto runs = std::find_if(g->rows.begin(), g->rows.end(), [&](const cli::Row& r) { return r.word == shown; });
      ASSERT_NE(runs, g->rows.end());
      ASSERT_NE(runs->run, nullptr);
      CliResult r = RunAPI({group, word, "-help"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "");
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

// Quoting, trimming and name folding shared by every layer.
#include "product-sdk/strconv.h"

#include <gtest/gtest.h>

namespace dux {
namespace {

TEST(TrimSpace, UnicodeWhiteSpaceAtEitherEnd) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"  a b \t\n", "a b"},
      {"\xC2\xA0"
       "a"
       "\xE3\x80\x80",
       "a"},  // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"\xE2\x80\x8A"
       "a"
       "\xE2\x80\xA8",
       "a"},  // HAIR SPACE, LINE SEPARATOR
      {"\xC2\x85"
       "a"
       "\xE2\x80\xAF",
       "a"},  // NEL, NARROW NO-BREAK SPACE
      {"\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a"},                       // ZERO WIDTH SPACE is not white space
      {"a\xE2\x80", "a\xE2\x80"},  // a cut sequence is kept
      {"\xC2\xA0\xC2\xA0", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quote(c.in));
    EXPECT_EQ(TrimSpace(c.in), c.want);
  }
}

TEST(FoldName, ASCIIAndTheTwoLettersThatFoldToASCII) {
  EXPECT_EQ(FoldName("Workspace_ID"), "workspace_id");
  EXPECT_EQ(FoldName("\xE2\x84\xAA"
                     "ind"),
            "kind");  // KELVIN SIGN
  EXPECT_EQ(FoldName("\xC5\xBF"
                     "tatus"),
            "status");                                            // LONG S
  EXPECT_EQ(FoldName("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // other letters stay
  EXPECT_TRUE(EqualFold("MSG", "msg"));
  EXPECT_FALSE(EqualFold("workspaceId", "workspace_id"));
}

}  // namespace
}  // namespace dux

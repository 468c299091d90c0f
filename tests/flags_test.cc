/*
 * Checks FlagSet end to end: options are defined as references into the set, Parse writes through
 * them and keeps the positional rest for Args(), and any failure comes back as an ExitRequest
 * carrying status 2 for bad input or 0 for a help request. Every message goes to the stream passed
 * at construction, and the usage callback runs right after it, so tests compare that stream byte
 * for byte. Each test builds its own set, so no value or output is shared between them. The last
 * tests pin the Defaults listing, the base-0 integer reader and the quoting the listing and errors
 * use.
 */
#include "cli/commands/flags.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace dux::cli {
namespace {

using Strings = std::vector<std::string>;

// Folds an Err into one number so table rows compare a single field: -1 for success and the exit
// status for an ExitRequest. Any other error kind gives -100, which no row expects, so such an
// error fails the check.
int StatusOf(const Err& e) {
  if (e == nullptr) return -1;
  const auto* exit = As<ExitRequest>(e);
  return exit == nullptr ? -100 : exit->status();
}

// One set with every kind, a switch whose default is on, and a usage
// function that marks where the parser called it.
struct Fixture {
  // Declared before set because members are built in declaration order and set takes a reference
  // to this stream; swapped, set would bind to a stream not yet constructed.
  std::ostringstream err;
  FlagSet set{"group word", err};
  // The references point at values the set stores, so after Parse the fixture reads results
  // straight from them; with the defaults State() gives "s= b=0 color=1 n=7".
  std::string& s = set.String("s", "", "text");
  bool& b = set.Bool("b", false, "switch");
  bool& color = set.Bool("color", true, "switch on by default");
  int64_t& n = set.Int64("n", 7, "number");

  Fixture() {
    // Replacing the usage function makes every expected error text end in "USAGE\n", which shows
    // whether, and after which message, the parser called it.
    set.SetUsage([this] { err << "USAGE\n"; });
  }
  // Packs all four values into one string so a row checks them with a single comparison.
  std::string State() const {
    return "s=" + s + " b=" + (b ? "1" : "0") + " color=" + (color ? "1" : "0") + " n=" + std::to_string(n);
  }
};

struct ParseCase {
  Strings args;
  // Status 2 marks bad input and 0 a help request, both as ExitRequest statuses.
  int status;  // -1: no error
  // The whole stream content: the error line, if any, followed by the usage marker.
  std::string err;
  std::string state;  // checked only when parsing succeeds
  // Compared with Args() only on success, like state.
  Strings rest;
};

// The rows also pin the stopping rules: one or two dashes mean the same, "--" is consumed and ends
// options, and "-", "" or any non-option word ends parsing and is kept in Args(). A later value
// for an option replaces an earlier one. An undefined "h" or "help" is a help request even when a
// bad option follows it, because parsing stops there. For example {"-b","-h","-zz"} gives status 0
// and prints only the usage.
TEST(FlagSetTest, ParsesOptionsAndStopsWhereTheParserShould) {
  const std::string kDefaults = "s= b=0 color=1 n=7";
  const std::vector<ParseCase> cases = {
      {{}, -1, "", kDefaults, {}},
      {{"-s=v"}, -1, "", "s=v b=0 color=1 n=7", {}},
      {{"--s", "v"}, -1, "", "s=v b=0 color=1 n=7", {}},
      {{"-s=a=b"}, -1, "", "s=a=b b=0 color=1 n=7", {}},
      {{"-s="}, -1, "", kDefaults, {}},
      {{"-s", ""}, -1, "", kDefaults, {}},
      // A value-taking option swallows the next argument, dashes and all.
      {{"-s", "-b"}, -1, "", "s=-b b=0 color=1 n=7", {}},
      {{"-s", "--", "x"}, -1, "", "s=-- b=0 color=1 n=7", {"x"}},
      {{"-s", "a", "--", "-b"}, -1, "", "s=a b=0 color=1 n=7", {"-b"}},
      {{"--", "--"}, -1, "", kDefaults, {"--"}},
      {{"-b", "pos", "-s", "x"}, -1, "", "s= b=1 color=1 n=7", {"pos", "-s", "x"}},
      {{"-", "-b"}, -1, "", kDefaults, {"-", "-b"}},
      {{"", "-b"}, -1, "", kDefaults, {"", "-b"}},
      {{"-s", "a", "-s", "b", "-n", "1", "--n=2"}, -1, "", "s=b b=0 color=1 n=2", {}},
      // Switches never take the next argument.
      {{"-b", "false"}, -1, "", "s= b=1 color=1 n=7", {"false"}},
      {{"-b=false", "--color=0"}, -1, "", "s= b=0 color=0 n=7", {}},
      {{"-b=T", "-color=F"}, -1, "", "s= b=1 color=0 n=7", {}},
      {{"-n", "-9223372036854775808"}, -1, "", "s= b=0 color=1 n=-9223372036854775808", {}},
      {{"-n=0x1F"}, -1, "", "s= b=0 color=1 n=31", {}},

      {{"-s"}, 2, "flag needs an argument: -s\nUSAGE\n", "", {}},
      {{"-b", "--n"}, 2, "flag needs an argument: -n\nUSAGE\n", "", {}},
      {{"---x"}, 2, "bad flag syntax: ---x\nUSAGE\n", "", {}},
      {{"-=x"}, 2, "bad flag syntax: -=x\nUSAGE\n", "", {}},
      {{"--=x"}, 2, "bad flag syntax: --=x\nUSAGE\n", "", {}},
      {{"-zz=1", "-s", "v"}, 2, "flag provided but not defined: -zz\nUSAGE\n", "", {}},
      {{"--o"}, 2, "flag provided but not defined: -o\nUSAGE\n", "", {}},
      {{"-B"}, 2, "flag provided but not defined: -B\nUSAGE\n", "", {}},
      {{"-b=yes"}, 2, "invalid boolean value \"yes\" for -b: parse error\nUSAGE\n", "", {}},
      {{"--color="}, 2, "invalid boolean value \"\" for -color: parse error\nUSAGE\n", "", {}},
      {{"-n", "08"}, 2, "invalid value \"08\" for flag -n: parse error\nUSAGE\n", "", {}},
      {{"-n=9223372036854775808"},
       2,
       "invalid value \"9223372036854775808\" for flag -n: value out of range\nUSAGE\n",
       "",
       {}},
      {{"-n", "a\tb"}, 2, "invalid value \"a\\tb\" for flag -n: parse error\nUSAGE\n", "", {}},

      // A help request prints the usage only.
      {{"-h"}, 0, "USAGE\n", "", {}},
      {{"-help"}, 0, "USAGE\n", "", {}},
      {{"--help"}, 0, "USAGE\n", "", {}},
      {{"--h"}, 0, "USAGE\n", "", {}},
      {{"-help=1"}, 0, "USAGE\n", "", {}},
      {{"-b", "-h", "-zz"}, 0, "USAGE\n", "", {}},
  };
  // A fresh Fixture per row, so neither the option values nor the error stream carry over from the
  // row before.
  for (const auto& c : cases) {
    // Labels any failure with the row's arguments, since the rows have no names.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Fixture f;
    const Err e = f.set.Parse(c.args);
    EXPECT_EQ(StatusOf(e), c.status);
    EXPECT_EQ(f.err.str(), c.err);
    // A failed row leaves state and rest empty, so they are compared only when Parse succeeded.
    if (c.status == -1) {
      EXPECT_EQ(f.State(), c.state);
      EXPECT_EQ(f.set.Args(), c.rest);
    }
  }
}

// Once "help" is defined it no longer requests help: it sets the switch, parsing goes on and
// nothing is printed. "workspace" is positional, so it ends parsing and is left in Args().
TEST(FlagSetTest, DefinedHelpSwitchIsAnOrdinarySwitch) {
  std::ostringstream err;
  FlagSet set("dux-cli", err);
  bool& help = set.Bool("help", false, "Show help");
  set.SetUsage([&] { err << "USAGE\n"; });

  // Success is a null Err, not an ExitRequest with status 0.
  EXPECT_EQ(set.Parse({"--help", "workspace"}), nullptr);
  EXPECT_TRUE(help);
  EXPECT_EQ(set.Args(), Strings{"workspace"});
  EXPECT_EQ(err.str(), "");

  // "h" is not defined, so it is still a help request.
  EXPECT_EQ(StatusOf(set.Parse({"-h"})), 0);
  // The stream was empty after the first Parse, so this is exactly the usage the help request
  // printed.
  EXPECT_EQ(err.str(), "USAGE\n");
}

// With no usage function the set prints "Usage of <name>:" and then its Defaults listing. An empty
// name gives a bare "Usage:", and with no options defined nothing follows it.
TEST(FlagSetTest, WithoutUsageFunctionListsOptionsUnderTheSetName) {
  std::ostringstream err;
  FlagSet set("config show", err);
  set.String("s", "d", "text");
  EXPECT_EQ(StatusOf(set.Parse({"-x"})), 2);
  // A string option's line names its kind, and a non-empty default is quoted.
  EXPECT_EQ(err.str(),
            "flag provided but not defined: -x\n"
            "Usage of config show:\n"
            "  -s string\n    \ttext (default \"d\")\n");

  std::ostringstream err2;
  FlagSet unnamed("", err2);
  EXPECT_EQ(StatusOf(unnamed.Parse({"-h"})), 0);
  EXPECT_EQ(err2.str(), "Usage:\n");
}

// Every definer throws std::logic_error on a name already in use, whatever its kind. It also
// throws on a name that begins with a dash or holds '=', since the parser could never match such a
// name.
TEST(FlagSetTest, RedefinitionIsAProgrammingError) {
  std::ostringstream err;
  FlagSet set("catalog list", err);
  set.String("limit", "", "");
  EXPECT_THROW(set.Int64("limit", 0, ""), std::logic_error);
  EXPECT_THROW(set.Bool("-x", false, ""), std::logic_error);
  EXPECT_THROW(set.Bool("a=b", false, ""), std::logic_error);
}

// Options are listed sorted by name. A switch shows a default only when it is true, and a number
// only when it is non-zero (20 and -1 are shown, 0 is left out). A string shows a default only
// when it is non-empty, quoted with Quote, so "a\"b\n" prints escaped. Each newline in a help text
// is followed by the "    \t" indent. Help text that happens to contain "(default: ...)" is kept
// verbatim.
TEST(FlagSetTest, DefaultsListingByteForByte) {
  std::ostringstream err;
  FlagSet set("provider-backend list", err);
  set.String("x", "a\"b\n", "quoted default");
  set.String("workspace-id", "", "Workspace ID (default: from config)");
  set.Bool("v", true, "on");
  set.String("q", "", "line one\nline two");
  set.Bool("o", false, "Output as JSON");
  set.Int64("limit", 20, "Max results");
  set.Int64("offset", 0, "Skip");
  set.Int64("min", -1, "Lower bound");
  set.String("kind", "llm", "Backend kind");
  set.Bool("all", false, "Everything");
  // Back-quotes in a help text are printed as written; the kind word stays.
  set.String("file", "", "read `path` from disk");
  EXPECT_EQ(set.Defaults(),
            "  -all\n    \tEverything\n"
            "  -file string\n    \tread `path` from disk\n"
            "  -kind string\n    \tBackend kind (default \"llm\")\n"
            "  -limit int\n    \tMax results (default 20)\n"
            "  -min int\n    \tLower bound (default -1)\n"
            "  -o\tOutput as JSON\n"
            "  -offset int\n    \tSkip\n"
            "  -q string\n    \tline one\n    \tline two\n"
            "  -v\ton (default true)\n"
            "  -workspace-id string\n    \tWorkspace ID (default: from config)\n"
            "  -x string\n    \tquoted default (default \"a\\\"b\\n\")\n");
}

// Sorting compares bytes: 'B' sorts before 'a', "a" before "a-b" before "b", and the 0xC3 lead
// byte puts "é" last. A switch's help stays on its name line only when "  -name" is at most four
// bytes, so "  -é", at five bytes, wraps just as "-a-b" does.
TEST(FlagSetTest, DefaultsOrderIsByteOrderAndShortLineIsCountedInBytes) {
  std::ostringstream err;
  FlagSet set("t", err);
  set.Bool("b", false, "1");
  set.Bool("a-b", false, "2");
  set.Bool("\xC3\xA9", false, "3");  // "é": two bytes, so the line is longer than four
  set.Bool("B", false, "4");
  set.Bool("a", false, "5");
  set.String("s", "", "6");
  EXPECT_EQ(set.Defaults(),
            "  -B\t4\n"
            "  -a\t5\n"
            "  -a-b\n    \t2\n"
            "  -b\t1\n"
            "  -s string\n    \t6\n"
            "  -\xC3\xA9\n    \t3\n");
}

// The function returns an error text, empty on success. A prefix picks the base: 0x, 0o, 0b, or a
// bare leading 0 for octal, so "010" is 8 and "08" fails. An underscore is allowed only between
// digits or after a prefix ("0_7" is octal 7). Results must fit int64, so "-0x8000000000000000" is
// accepted as INT64_MIN while "0x8000000000000000" is out of range.
TEST(ParseInt64Base0Test, Syntaxes) {
  struct Case {
    std::string in;
    std::string err;
    int64_t want;
  };
  const std::string kSyntax = "parse error";
  const std::string kRange = "value out of range";
  const std::vector<Case> cases = {
      {"0", "", 0},
      {"-0", "", 0},
      {"+7", "", 7},
      {"42", "", 42},
      {"0x1F", "", 31},
      {"0X1f", "", 31},
      {"-0x10", "", -16},
      {"010", "", 8},
      {"0o17", "", 15},
      {"0O17", "", 15},
      {"0b101", "", 5},
      {"0B11", "", 3},
      {"1_000", "", 1000},
      {"0x_1F", "", 31},
      {"0_7", "", 7},
      {"9223372036854775807", "", INT64_MAX},
      {"-9223372036854775808", "", INT64_MIN},
      {"0x7fffffffffffffff", "", INT64_MAX},
      {"-0x8000000000000000", "", INT64_MIN},
      {"", kSyntax, 0},
      {"-", kSyntax, 0},
      {"+-1", kSyntax, 0},
      {" 1", kSyntax, 0},
      {"1 ", kSyntax, 0},
      {"08", kSyntax, 0},
      {"09", kSyntax, 0},
      {"0x", kSyntax, 0},
      {"0b", kSyntax, 0},
      {"0b2", kSyntax, 0},
      {"0xg", kSyntax, 0},
      {"1e3", kSyntax, 0},
      {"_1", kSyntax, 0},
      {"1_", kSyntax, 0},
      {"1__0", kSyntax, 0},
      {"0x1F_", kSyntax, 0},
      {"9223372036854775808", kRange, 0},
      {"-9223372036854775809", kRange, 0},
      {"0x8000000000000000", kRange, 0},
      {"18446744073709551616", kRange, 0},
      {"99999999999999999999999", kRange, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // A sentinel that no row expects, so a failing call that wrote to the target is caught.
    int64_t got = 12345;
    EXPECT_EQ(ParseInt64Base0(c.in, &got), c.err);
    EXPECT_EQ(got, c.err.empty() ? c.want : 12345) << "the target is left alone on failure";
  }
}

TEST(QuoteTest, MatchesGoQuoting) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"plain text ~!", R"("plain text ~!")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1f", 3), R"("\x00\x01\x1f")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"\x7f", R"("\x7f")"},
      // Invalid UTF-8: each bad byte on its own.
      {"\xff", R"("\xff")"},
      {"a\xe4\xb8z", R"("a\xe4\xb8z")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\x80", R"("\x80")"},
      // Non-printable runes.
      {"\xc2\x85", R"("\u0085")"},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xc2\xad", R"("\u00ad")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xe3\x80\x80", R"("\u3000")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xef\xbf\xbf", R"("\uffff")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      // Printable Unicode is kept as it is.
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xe6\x95\xb0\xe6\x8d\xae", "\"\xe6\x95\xb0\xe6\x8d\xae\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"http://127.0.0.1:8050/newdux", R"("http://127.0.0.1:8050/newdux")"},
  };
  // The input is printed on failure because many cases hold bytes that a plain message would show
  // unreadably.
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(Quote(in), want) << ::testing::PrintToString(in);
  }
}

}  // namespace
}  // namespace dux::cli

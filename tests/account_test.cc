// The `account` and `dashboard` groups end to end against the loopback
// product API.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "product/account.pb.h"
#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

using Strings = std::vector<std::string>;

// Adds nothing to ApiCaseTest; RunCases, RunAPI, Run and server used below all come from that
// base.
class AccountTest : public ApiCaseTest {};

// Each case gives the config, the words typed, the replies queued and the requests expected. The
// workspace comes from the subcommand's --workspace-id, then the global -workspace-id, then the
// config's workspace_id; with none of these, nothing is sent and the status is 1. Extra positional
// words after the subcommand are ignored. An empty password and an empty sessionInitSqls list are
// dropped from the printed data. A null data member fails with ErrResponseInvalid.
TEST_F(AccountTest, DBConnection) {
  // Only w1 has a role entry, so cases that resolve to w1 expect role "12" on the request, while
  // cases resolving to wcfg or wg expect none.
  const std::string roles = R"({"workspace_id":"wcfg","workspace_current_role_ids":{"w1":"12"}})";
  const std::string path = "/user/me/db-connection";
  RunCases({
      {.name = "its own option, with the role configured for it",
       .config = roles,
       .args = {"account", "db-connection", "--workspace-id", "w1"},
       .replies = {Ok(kDBConnectionData)},
       .requests = {{"GET", path, "w1", std::nullopt, "12"}},
       .out = kDBConnectionOut},
      {.name = "-o prints the same",
       .config = roles,
       .args = {"-o", "account", "db-connection", "--workspace-id", "w1"},
       .replies = {Ok(kDBConnectionData)},
       .requests = {{"GET", path, "w1", std::nullopt, "12"}},
       .out = kDBConnectionOut},
      {.name = "the configured workspace, which has no role",
       .config = roles,
       .args = {"account", "db-connection"},
       .replies = {Ok(R"({"host":"h"})")},
       .requests = {{"GET", path, "wcfg"}},
       .out = "{\n  \"host\": \"h\"\n}\n"},
      {.name = "the global option over the configured one",
       .config = roles,
       .args = {"-workspace-id", "wg", "account", "db-connection", "positional", "ignored"},
       .replies = {Ok(R"({"host":"h","port":1})")},
       .requests = {{"GET", path, "wg"}},
       .out = "{\n  \"host\": \"h\",\n  \"port\": 1\n}\n"},
      {.name = "an empty password and no session statements are left out",
       .args = {"account", "db-connection", "--workspace-id", "w2"},
       .replies = {Ok(R"({"host":"h","password":"","sessionInitSqls":[],"username":"u"})")},
       .requests = {{"GET", path, "w2"}},
       .out = "{\n  \"host\": \"h\",\n  \"username\": \"u\"\n}\n"},
      {.name = "no workspace anywhere sends nothing",
       .args = {"account", "db-connection"},
       .err = kNoWorkspace,
       .status = 1},
      {.name = "success without data",
       .args = {"account", "db-connection", "--workspace-id", "w1"},
       .replies = {Response(200, R"({"code":0,"msg":"ok","data":null})")},
       .requests = {{"GET", path, "w1"}},
       .err = "Error: [ErrResponseInvalid] product response envelope missing data\n",
       .status = 1},
      {.name = "words are case-sensitive",
       .args = {"account", "DB-connection"},
       .err = "Error: unknown account subcommand: DB-connection\n",
       .status = 1},
  });
}

// Unlike the task overview below, this record refuses a member it does not know. Nothing is
// printed, the status is 1, and the error starts with the unmarshal prefix and names the member.
TEST_F(AccountTest, DBConnectionRefusesUnknownMembers) {
  server.Reply(200, Envelope(R"({"host":"h","extra":true})"));
  CliResult r = RunAPI({"account", "db-connection", "--workspace-id", "w1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // rfind from position 0 can only match at the start, so a result of 0 means the error begins
  // with this prefix.
  EXPECT_EQ(r.err.rfind("Error: unmarshal product response data: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("extra"), std::string::npos) << r.err;
}

// The printed form of a record with nothing read: all six members as 0, in record order, with a
// two-space indent and a trailing newline.
const char kZeroOverview[] = R"({
  "running": 0,
  "success": 0,
  "failed": 0,
  "pending": 0,
  "total": 0,
  "window_days": 0
}
)";

// This record is read leniently. Unknown members are ignored, names match in any case, a later
// spelling overwrites an earlier one, and null leaves the zero. In the second case "WINDOW_DAYS"
// sets window_days to 7, while "windowDays" counts as unknown, so 99 never lands; pending takes
// the largest int64. Types stay strict: a quoted number, 1.5, and 2147483648 (one past the 32-bit
// maximum) for window_days are each refused, as is data that is an array.
TEST_F(AccountTest, TaskExecutionOverview) {
  const std::string path = "/dashboard/task-execution-overview";
  RunCases({
      {.name = "missing members print as 0 and unknown ones are ignored",
       .args = {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       .replies = {Ok(R"({"running":2,"total":5,"extra":{"x":[1]}})")},
       .requests = {{"GET", path, "w1"}},
       .out = "{\n  \"running\": 2,\n  \"success\": 0,\n  \"failed\": 0,\n  \"pending\": 0,\n  \"total\": 5,\n"
              "  \"window_days\": 0\n}\n"},
      {.name = "names match without regard to case; null keeps zero",
       .config = R"({"workspace_id":"wcfg"})",
       .args = {"-o", "dashboard", "task-execution-overview"},
       .replies = {Ok(R"({"Running":1,"SUCCESS":-2,"failed":null,"Pending":9223372036854775807,"WINDOW_DAYS":7,)"
                      R"("windowDays":99})")},
       .requests = {{"GET", path, "wcfg"}},
       .out = "{\n  \"running\": 1,\n  \"success\": -2,\n  \"failed\": 0,\n  \"pending\": 9223372036854775807,\n"
              "  \"total\": 0,\n  \"window_days\": 7\n}\n"},
      {.name = "the last of two spellings wins",
       .args = {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       .replies = {Ok(R"({"total":1,"TOTAL":3})")},
       .requests = {{"GET", path, "w1"}},
       .out = "{\n  \"running\": 0,\n  \"success\": 0,\n  \"failed\": 0,\n  \"pending\": 0,\n  \"total\": 3,\n"
              "  \"window_days\": 0\n}\n"},
      {.name = "an empty object",
       .args = {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       .replies = {Ok("{}")},
       .requests = {{"GET", path, "w1"}},
       .out = kZeroOverview},
      {.name = "a quoted number is refused",
       .args = {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       .replies = {Ok(R"({"running":"2"})")},
       .requests = {{"GET", path, "w1"}},
       .err = "Error: unmarshal product response data: json: cannot unmarshal string into Go struct field "
              "TaskExecutionOverviewResult.running of type int64\n",
       .status = 1},
      {.name = "a fraction is refused",
       .args = {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       .replies = {Ok(R"({"total":1.5})")},
       .requests = {{"GET", path, "w1"}},
       .err = "Error: unmarshal product response data: json: cannot unmarshal number 1.5 into Go struct field "
              "TaskExecutionOverviewResult.total of type int64\n",
       .status = 1},
      {.name = "window_days beyond 32 bits is refused",
       .args = {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       .replies = {Ok(R"({"window_days":2147483648})")},
       .requests = {{"GET", path, "w1"}},
       .err = "Error: unmarshal product response data: json: cannot unmarshal number 2147483648 into Go struct "
              "field TaskExecutionOverviewResult.window_days of type int32\n",
       .status = 1},
      {.name = "data that is not an object",
       .args = {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       .replies = {Ok("[1]")},
       .requests = {{"GET", path, "w1"}},
       .err = "Error: unmarshal product response data: json: cannot unmarshal array into Go value of type "
              "product.TaskExecutionOverviewResult\n",
       .status = 1},
      {.name = "no workspace anywhere sends nothing",
       .args = {"dashboard", "task-execution-overview"},
       .err = kNoWorkspace,
       .status = 1},
      {.name = "an unknown word",
       .args = {"dashboard", "overview"},
       .err = "Error: unknown dashboard subcommand: overview\n",
       .status = 1},
  });
}

// The subcommand's own help, printed for its -help and after a flag error. The group-level help is
// read from testdata instead.
const char kAccountWordText[] =
    "Usage: dux-cli account db-connection [options]\n\nProduct SDK: AccountService.DBConnection\n\n"
    "Options:\n  -workspace-id string\n    \tWorkspace ID (default: from config)\n";
const char kDashboardWordText[] =
    "Usage: dux-cli dashboard task-execution-overview [options]\n\n"
    "Product SDK: DashboardService.TaskExecutionOverview\n\n"
    "Options:\n  -workspace-id string\n    \tWorkspace ID (default: from config)\n";

// Help goes to stderr with status 0, a flag error to stderr with status 2, and stdout stays empty.
// A double-dash --help after the subcommand prints the group's text, while single-dash -help
// prints the subcommand's. An unknown --bogus is reported as -bogus.
TEST_F(AccountTest, UsageTexts) {
  // If these files read as empty, the comparisons below would be against empty text, so that case
  // is ruled out first.
  ASSERT_FALSE(TestData("usage/account.txt").empty());
  ASSERT_FALSE(TestData("usage/dashboard.txt").empty());
  // When credentials is set the case goes through RunAPI, otherwise through Run, so help is
  // checked both ways.
  struct UsageCase {
    Strings args;
    bool credentials;
    std::string err;
    int status;
  };
  const std::vector<UsageCase> cases = {
      {{"account"}, true, TestData("usage/account.txt"), 0},
      {{"dashboard"}, true, TestData("usage/dashboard.txt"), 0},
      {{"account", "db-connection", "--help"}, false, TestData("usage/account.txt"), 0},
      {{"dashboard", "-h"}, false, TestData("usage/dashboard.txt"), 0},
      {{"account", "db-connection", "-help"}, true, kAccountWordText, 0},
      {{"dashboard", "task-execution-overview", "-help"}, true, kDashboardWordText, 0},
      {{"account", "db-connection", "--bogus"},
       true,
       std::string("flag provided but not defined: -bogus\n") + kAccountWordText,
       2},
      {{"dashboard", "task-execution-overview", "-workspace-id"},
       true,
       std::string("flag needs an argument: -workspace-id\n") + kDashboardWordText,
       2},
  };
  for (const auto& c : cases) {
    // Labels failures with the first one or two words; the size check keeps the one-word cases
    // from reading past the end.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    CliResult r = c.credentials ? RunAPI(c.args) : Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // None of the help or flag-error cases, in either setup, reaches the server.
  EXPECT_TRUE(server.requests().empty());
}

// The record's fields are what the server's data is checked against: a
// renumbered or respelled field would refuse or drop a member.
TEST(AccountRecords, DBConnectionSchema) {
  // The descriptor of the record the server's data is read into. Its file's name, package and
  // imports are checked before its fields.
  const auto* d = ::tidewell::sdk::product::DBConnectionResult::descriptor();
  EXPECT_EQ(d->file()->name(), "product/account.proto");
  EXPECT_EQ(d->file()->package(), "tidewell.sdk.product");
  EXPECT_EQ(d->file()->dependency_count(), 0);
  // No field declares a JSON name, so each reads its lowerCamelCase form.
  EXPECT_EQ(SchemaLines(d->file()),
            "DBConnectionResult: host=1 string; port=2 int32; database=3 string; account_name=4 string; "
            "username=5 string; password=6 string; session_init_sqls=7 repeated string; "
            "effective_role_id=8 string; effective_role_db_role=9 string; effective_role_source=10 string; "
            "effective_role_version=11 string\n");
  // The JSON names the data is matched against.
  std::string json;
  // Each name is followed by a space, which is why the expected text ends with one. account_name
  // becomes accountName, while host stays as it is.
  for (int f = 0; f < d->field_count(); ++f) json += d->field(f)->json_name() + " ";
  EXPECT_EQ(json,
            "host port database accountName username password sessionInitSqls effectiveRoleId "
            "effectiveRoleDbRole effectiveRoleSource effectiveRoleVersion ");
  // With no oneof, setting one field never clears another.
  EXPECT_EQ(d->oneof_decl_count(), 0);
}

}  // namespace
}  // namespace dux::testing

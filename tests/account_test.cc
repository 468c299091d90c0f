// The `account` and `dashboard` groups end to end against the loopback
// product API.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "product/account.pb.h"
#include "support/cli_test.h"

namespace dux::testing {
namespace {

using Strings = std::vector<std::string>;

std::string Env(const std::string& data) { return R"({"code":0,"msg":"ok","data":)" + data + "}"; }

/// One GET with no body, scoped to workspace (and role, when given).
struct Expected {
  Expected(std::string target, std::string workspace, std::string role = "")
      : target(std::move(target)), workspace(std::move(workspace)), role(std::move(role)) {}
  std::string target;
  std::string workspace;
  std::string role;
};

struct Case {
  std::string name;
  std::string config;  // content of ~/.dux-cli.json; "" for no file
  Strings args;        // after "-endpoint <mock> -api-key kx_test"
  std::string reply;   // the one 200 response; "" when nothing may be sent
  std::vector<Expected> requests;
  std::string out;
  std::string err;
  int status = 0;
};

class AccountTest : public CliTest {
 protected:
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.config.empty()) {
        std::filesystem::remove(ConfigPath());
      } else {
        WriteConfig(c.config);
      }
      if (!c.reply.empty()) server.Reply(200, c.reply);
      size_t before = server.requests().size();
      CliResult r = RunAPI(c.args);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.status, c.status);
      auto all = server.requests();
      ASSERT_EQ(all.size() - before, c.requests.size());
      for (size_t i = 0; i < c.requests.size(); ++i) {
        const RecordedRequest& got = all[before + i];
        const Expected& want = c.requests[i];
        EXPECT_EQ(got.method, "GET");
        EXPECT_EQ(got.target, want.target);
        EXPECT_EQ(got.Header("X-API-Key"), "kx_test");
        EXPECT_EQ(got.Header("Accept"), "application/json");
        EXPECT_EQ(got.Header("X-Workspace-ID"), want.workspace);
        EXPECT_EQ(got.HasHeader("X-DUX-Role-ID"), !want.role.empty());
        EXPECT_EQ(got.Header("X-DUX-Role-ID"), want.role);
        EXPECT_FALSE(got.HasHeader("Content-Type"));
        EXPECT_EQ(got.body, "");
      }
      EXPECT_EQ(server.pending(), 0u) << "a scripted response was not used";
    }
  }
};

const char kNoWorkspace[] =
    "Error: workspace-id is required (set with: dux-cli config set-workspace <id> or use "
    "--workspace-id)\n";

const char kDBData[] =
    R"({"host":"db.internal","port":5432,"database":"ws_w1","account_name":"acct",)"
    R"("username":"u1","password":"pa<ss>&1","sessionInitSqls":["SET ROLE r1","SET x=1"],)"
    R"("effectiveRoleId":"12","effective_role_db_role":"r1","effectiveRoleSource":"mapping",)"
    R"("effectiveRoleVersion":"3"})";
// The password is printed as received (the writer escapes < > & as usual).
const char kDBOut[] = R"({
  "host": "db.internal",
  "port": 5432,
  "database": "ws_w1",
  "account_name": "acct",
  "username": "u1",
  "password": "pa\u003css\u003e\u00261",
  "session_init_sqls": [
    "SET ROLE r1",
    "SET x=1"
  ],
  "effective_role_id": "12",
  "effective_role_db_role": "r1",
  "effective_role_source": "mapping",
  "effective_role_version": "3"
}
)";

TEST_F(AccountTest, DBConnection) {
  const std::string roles = R"({"workspace_id":"wcfg","workspace_current_role_ids":{"w1":"12"}})";
  const std::string path = "/user/me/db-connection";
  RunCases({
      {"its own option, with the role configured for it", roles,
       {"account", "db-connection", "--workspace-id", "w1"}, Env(kDBData), {{path, "w1", "12"}}, kDBOut,
       "", 0},
      {"-o prints the same", roles, {"-o", "account", "db-connection", "--workspace-id", "w1"},
       Env(kDBData), {{path, "w1", "12"}}, kDBOut, "", 0},
      {"the configured workspace, which has no role", roles, {"account", "db-connection"},
       Env(R"({"host":"h"})"), {{path, "wcfg"}}, "{\n  \"host\": \"h\"\n}\n", "", 0},
      {"the global option over the configured one", roles,
       {"-workspace-id", "wg", "account", "db-connection", "positional", "ignored"},
       Env(R"({"host":"h","port":1})"), {{path, "wg"}}, "{\n  \"host\": \"h\",\n  \"port\": 1\n}\n", "",
       0},
      {"an empty password and no session statements are left out", "",
       {"account", "db-connection", "--workspace-id", "w2"},
       Env(R"({"host":"h","password":"","sessionInitSqls":[],"username":"u"})"), {{path, "w2"}},
       "{\n  \"host\": \"h\",\n  \"username\": \"u\"\n}\n", "", 0},
      {"no workspace anywhere sends nothing", "", {"account", "db-connection"}, "", {}, "",
       kNoWorkspace, 1},
      {"success without data", "", {"account", "db-connection", "--workspace-id", "w1"},
       R"({"code":0,"msg":"ok","data":null})", {{path, "w1"}}, "",
       "Error: [ErrResponseInvalid] product response envelope missing data\n", 1},
      {"words are case-sensitive", "", {"account", "DB-connection"}, "", {}, "",
       "Error: unknown account subcommand: DB-connection\n", 1},
  });
}

TEST_F(AccountTest, DBConnectionRefusesUnknownMembers) {
  server.Reply(200, Env(R"({"host":"h","extra":true})"));
  CliResult r = RunAPI({"account", "db-connection", "--workspace-id", "w1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error: unmarshal product response data: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("extra"), std::string::npos) << r.err;
}

const char kZeroOverview[] = R"({
  "running": 0,
  "success": 0,
  "failed": 0,
  "pending": 0,
  "total": 0,
  "window_days": 0
}
)";

TEST_F(AccountTest, TaskExecutionOverview) {
  const std::string path = "/dashboard/task-execution-overview";
  RunCases({
      {"missing members print as 0 and unknown ones are ignored", "",
       {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       Env(R"({"running":2,"total":5,"extra":{"x":[1]}})"), {{path, "w1"}},
       "{\n  \"running\": 2,\n  \"success\": 0,\n  \"failed\": 0,\n  \"pending\": 0,\n  \"total\": 5,\n"
       "  \"window_days\": 0\n}\n",
       "", 0},
      {"names match without regard to case; null keeps zero", R"({"workspace_id":"wcfg"})",
       {"-o", "dashboard", "task-execution-overview"},
       Env(R"({"Running":1,"SUCCESS":-2,"failed":null,"Pending":9223372036854775807,"WINDOW_DAYS":7,)"
           R"("windowDays":99})"),
       {{path, "wcfg"}},
       "{\n  \"running\": 1,\n  \"success\": -2,\n  \"failed\": 0,\n  \"pending\": 9223372036854775807,\n"
       "  \"total\": 0,\n  \"window_days\": 7\n}\n",
       "", 0},
      {"the last of two spellings wins", "", {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       Env(R"({"total":1,"TOTAL":3})"), {{path, "w1"}},
       "{\n  \"running\": 0,\n  \"success\": 0,\n  \"failed\": 0,\n  \"pending\": 0,\n  \"total\": 3,\n"
       "  \"window_days\": 0\n}\n",
       "", 0},
      {"an empty object", "", {"dashboard", "task-execution-overview", "--workspace-id", "w1"}, Env("{}"),
       {{path, "w1"}}, kZeroOverview, "", 0},
      {"a quoted number is refused", "", {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       Env(R"({"running":"2"})"), {{path, "w1"}}, "",
       "Error: unmarshal product response data: json: cannot unmarshal string into Go struct field "
       "TaskExecutionOverviewResult.running of type int64\n",
       1},
      {"a fraction is refused", "", {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       Env(R"({"total":1.5})"), {{path, "w1"}}, "",
       "Error: unmarshal product response data: json: cannot unmarshal number 1.5 into Go struct field "
       "TaskExecutionOverviewResult.total of type int64\n",
       1},
      {"window_days beyond 32 bits is refused", "",
       {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       Env(R"({"window_days":2147483648})"), {{path, "w1"}}, "",
       "Error: unmarshal product response data: json: cannot unmarshal number 2147483648 into Go struct "
       "field TaskExecutionOverviewResult.window_days of type int32\n",
       1},
      {"data that is not an object", "", {"dashboard", "task-execution-overview", "--workspace-id", "w1"},
       Env("[1]"), {{path, "w1"}}, "",
       "Error: unmarshal product response data: json: cannot unmarshal array into Go value of type "
       "product.TaskExecutionOverviewResult\n",
       1},
      {"no workspace anywhere sends nothing", "", {"dashboard", "task-execution-overview"}, "", {}, "",
       kNoWorkspace, 1},
      {"an unknown word", "", {"dashboard", "overview"}, "", {}, "",
       "Error: unknown dashboard subcommand: overview\n", 1},
  });
}

const char kAccountText[] =
    "Usage: account <subcommand> [options]\n"
    "\n"
    "Product SDK surface: AccountService\n"
    "\n"
    "Subcommands:\n"
    "  db-connection                    AccountService.DBConnection\n"
    "\n";

const char kDashboardText[] =
    "Usage: dashboard <subcommand> [options]\n"
    "\n"
    "Product SDK surface: DashboardService\n"
    "\n"
    "Subcommands:\n"
    "  task-execution-overview          DashboardService.TaskExecutionOverview\n"
    "\n"
    "Complex arguments accept --json / --json-file.\n"
    "Stream methods accept --output <path>.\n"
    "\n";

const char kAccountWordText[] =
    "Usage: dux-cli account db-connection [options]\n\nProduct SDK: AccountService.DBConnection\n\n"
    "Options:\n  -workspace-id string\n    \tWorkspace ID (default: from config)\n";
const char kDashboardWordText[] =
    "Usage: dux-cli dashboard task-execution-overview [options]\n\n"
    "Product SDK: DashboardService.TaskExecutionOverview\n\n"
    "Options:\n  -workspace-id string\n    \tWorkspace ID (default: from config)\n";

TEST_F(AccountTest, UsageTexts) {
  ASSERT_EQ(sizeof(kAccountText) - 1, 153u);
  ASSERT_EQ(sizeof(kDashboardText) - 1, 255u);
  struct UsageCase {
    Strings args;
    bool credentials;
    std::string err;
    int status;
  };
  const std::vector<UsageCase> cases = {
      {{"account"}, true, kAccountText, 0},
      {{"dashboard"}, true, kDashboardText, 0},
      {{"account", "db-connection", "--help"}, false, kAccountText, 0},
      {{"dashboard", "-h"}, false, kDashboardText, 0},
      {{"account", "db-connection", "-help"}, true, kAccountWordText, 0},
      {{"dashboard", "task-execution-overview", "-help"}, true, kDashboardWordText, 0},
      {{"account", "db-connection", "--bogus"}, true,
       std::string("flag provided but not defined: -bogus\n") + kAccountWordText, 2},
      {{"dashboard", "task-execution-overview", "-workspace-id"}, true,
       std::string("flag needs an argument: -workspace-id\n") + kDashboardWordText, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    CliResult r = c.credentials ? RunAPI(c.args) : Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(server.requests().empty());
}

// The record's fields are what the server's data is checked against: a
// renumbered or respelled field would refuse or drop a member.
TEST(AccountRecords, DBConnectionSchema) {
  const auto* d = ::tidewell::sdk::product::DBConnectionResult::descriptor();
  EXPECT_EQ(d->file()->name(), "product/account.proto");
  EXPECT_EQ(d->file()->package(), "tidewell.sdk.product");
  std::string got;
  for (int f = 0; f < d->field_count(); ++f) {
    const google::protobuf::FieldDescriptor* fd = d->field(f);
    got += fd->name() + "=" + std::to_string(fd->number()) + " " + (fd->is_repeated() ? "repeated " : "") +
           (fd->has_optional_keyword() ? "optional " : "") + fd->type_name() + " " + fd->json_name() + "\n";
  }
  EXPECT_EQ(got,
            "host=1 string host\n"
            "port=2 int32 port\n"
            "database=3 string database\n"
            "account_name=4 string accountName\n"
            "username=5 string username\n"
            "password=6 string password\n"
            "session_init_sqls=7 repeated string sessionInitSqls\n"
            "effective_role_id=8 string effectiveRoleId\n"
            "effective_role_db_role=9 string effectiveRoleDbRole\n"
            "effective_role_source=10 string effectiveRoleSource\n"
            "effective_role_version=11 string effectiveRoleVersion\n");
  EXPECT_EQ(d->oneof_decl_count(), 0);
}

}  // namespace
}  // namespace dux::testing

// Role IDs, the checks of configured role mappings, their error text and
// snapshot, the SDK's resolution of role selections, and the reading and
// writing of the record that holds them.
#include "cli/commands/role_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cli/commands/configfile.h"
#include "cli/commands/flags.h"
#include "product-sdk/current_role.h"

namespace dux::cli {
namespace {

struct RoleCase {
  std::string role;
  std::string reason;  // "" when valid
};

TEST(CurrentRoleIDTest, ValidityAndReasons) {
  const std::vector<RoleCase> cases = {
      {"1", ""},
      {"12", ""},
      {"9223372036854775807", ""},
      {"", "role ID must be a canonical positive int64 decimal"},
      {"0", "role ID must be a canonical positive int64 decimal"},
      {"00", "role ID must not have leading zeros"},
      {"012", "role ID must not have leading zeros"},
      {"0x1F", "role ID must not have leading zeros"},
      {"-1", "role ID must not include a sign"},
      {"+5", "role ID must not include a sign"},
      {"-0", "role ID must not include a sign"},
      {" 5", "role ID must not contain surrounding whitespace"},
      {"5 ", "role ID must not contain surrounding whitespace"},
      {"5\n", "role ID must not contain surrounding whitespace"},
      {"\xC2\xA0"
       "5",
       "role ID must not contain surrounding whitespace"},  // no-break space
      {"1e3", "role ID must contain only decimal digits"},
      {"1 2", "role ID must contain only decimal digits"},
      {"\xD9\xA1", "role ID must contain only decimal digits"},  // ARABIC-INDIC DIGIT ONE
      {"9223372036854775808", "role ID must fit in a positive int64"},
      {"99999999999999999999", "role ID must fit in a positive int64"},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(Quote(c.role));
    Err err = sdk::ValidateCurrentRoleID(c.role);
    if (c.reason.empty()) {
      EXPECT_EQ(err, nullptr);
      EXPECT_EQ(workspaceCurrentRoleDisplay("\"" + c.role + "\""), c.role);
    } else {
      EXPECT_EQ(err, sdk::ErrCurrentRoleInvalid);
      EXPECT_EQ(currentRoleIssueReason(c.role), c.reason);
    }
  }
}

TEST(CurrentRoleIDTest, DecodingAndDisplay) {
  struct Case {
    std::string raw;
    bool decodes;
    std::string role;
    std::string display;
  };
  const std::vector<Case> cases = {
      {"\"12\"", true, "12", "12"},    {"\"\\u0031\\u0032\"", true, "12", "12"},  // escapes decode to the same role
      {" \"7\" ", true, "7", "7"},     {"null", true, "", "<redacted>"},         {"\" 12\"", true, " 12", "<redacted>"},
      {"12", false, "", "<redacted>"}, {"true", false, "", "<redacted>"},        {"[\"12\"]", false, "", "<redacted>"},
      {"{}", false, "", "<redacted>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string role = "stale";
    Err err = decodeWorkspaceCurrentRoleID(c.raw, &role);
    EXPECT_EQ(err == nullptr, c.decodes);
    if (c.decodes) {
      EXPECT_EQ(role, c.role);
    }
    EXPECT_EQ(workspaceCurrentRoleDisplay(c.raw), c.display);
  }
}

class RoleConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("HOME");
    had_home_ = old != nullptr;
    if (old) old_home_ = old;
    setenv("HOME", "/home/someone", 1);
  }
  void TearDown() override {
    if (had_home_) {
      setenv("HOME", old_home_.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  static Config WithRoles(std::map<std::string, std::string> roles) {
    Config cfg;
    cfg.WorkspaceCurrentRoleIDs = std::move(roles);
    return cfg;
  }

 private:
  std::string old_home_;
  bool had_home_ = false;
};

TEST_F(RoleConfigTest, AllIssuesAreReportedInWorkspaceOrder) {
  Config cfg = WithRoles({{"ws-b", "\"7\""}, {"ws-a", "3"}, {"", "\"5\""}, {"ws-c", "null"}});
  std::vector<WorkspaceCurrentRoleIssue> issues = WorkspaceCurrentRoleIssues(&cfg);
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].WorkspaceID, "");
  EXPECT_EQ(issues[0].RoleID, "5");
  EXPECT_EQ(issues[0].Reason, "workspace ID must not be empty");
  EXPECT_EQ(issues[1].WorkspaceID, "ws-a");
  EXPECT_EQ(issues[1].RoleID, "<redacted>");
  EXPECT_EQ(issues[1].Reason, "role ID must be a JSON string containing a canonical positive int64 decimal");
  EXPECT_EQ(issues[2].WorkspaceID, "ws-c");
  EXPECT_EQ(issues[2].RoleID, "<redacted>");
  EXPECT_EQ(issues[2].Reason, "role ID must be a canonical positive int64 decimal");

  std::optional<std::map<std::string, std::string>> snapshot;
  Err err = WorkspaceCurrentRoleSnapshot(&cfg, &snapshot);
  ASSERT_NE(err, nullptr);
  EXPECT_FALSE(snapshot.has_value());
  const auto* config_err = As<WorkspaceCurrentRoleConfigError>(err);
  ASSERT_NE(config_err, nullptr);
  EXPECT_EQ(config_err->ConfigPath, "/home/someone/.dux-cli.json");
  EXPECT_EQ(config_err->ContainerReason, "");
  EXPECT_EQ(config_err->Issues.size(), 3u);
  EXPECT_EQ(err->Text(),
            "invalid current role configuration in /home/someone/.dux-cli.json:\n"
            "  workspace \"\", role \"5\": workspace ID must not be empty\n"
            "    fix: dux-cli config set-role \"\" <valid-role-id> or dux-cli config unset-role \"\"\n"
            "  workspace \"ws-a\", role \"<redacted>\": role ID must be a JSON string containing a canonical "
            "positive int64 decimal\n"
            "    fix: dux-cli config set-role \"ws-a\" <valid-role-id> or dux-cli config unset-role \"ws-a\"\n"
            "  workspace \"ws-c\", role \"<redacted>\": role ID must be a canonical positive int64 decimal\n"
            "    fix: dux-cli config set-role \"ws-c\" <valid-role-id> or dux-cli config unset-role \"ws-c\"\n"
            "No request was sent.");
}

TEST_F(RoleConfigTest, IssuesFollowByteOrder) {
  // Bytes compare unsigned: a non-ASCII workspace sorts after every ASCII one.
  Config cfg = WithRoles({{"\xC3\xA9", "\"x\""}, {"z", "\"y\""}, {"A", "\"1\""}, {"B", "\"0\""}});
  std::vector<std::string> order;
  for (const WorkspaceCurrentRoleIssue& issue : WorkspaceCurrentRoleIssues(&cfg)) order.push_back(issue.WorkspaceID);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "z", "\xC3\xA9"}));
}

TEST_F(RoleConfigTest, ErrorTextQuotesWorkspaceIDs) {
  WorkspaceCurrentRoleConfigError err;
  err.ConfigPath = "/h/.dux-cli.json";
  err.Issues = {{"a \"b\"\\\n", "<redacted>", "r"}};
  EXPECT_EQ(err.Text(),
            "invalid current role configuration in /h/.dux-cli.json:\n"
            "  workspace \"a \\\"b\\\"\\\\\\n\", role \"<redacted>\": r\n"
            "    fix: dux-cli config set-role \"a \\\"b\\\"\\\\\\n\" <valid-role-id> or dux-cli config unset-role "
            "\"a \\\"b\\\"\\\\\\n\"\n"
            "No request was sent.");
}

TEST_F(RoleConfigTest, SnapshotOfValidMappings) {
  std::optional<std::map<std::string, std::string>> snapshot;
  EXPECT_EQ(WorkspaceCurrentRoleSnapshot(nullptr, &snapshot), nullptr);
  EXPECT_FALSE(snapshot.has_value());

  Config none;
  EXPECT_EQ(WorkspaceCurrentRoleSnapshot(&none, &snapshot), nullptr);
  EXPECT_FALSE(snapshot.has_value());
  Config empty = WithRoles({});
  EXPECT_EQ(WorkspaceCurrentRoleSnapshot(&empty, &snapshot), nullptr);
  EXPECT_FALSE(snapshot.has_value());

  Config cfg = WithRoles({{"ws-2", "\"9223372036854775807\""}, {"ws-1", " \"12\""}});
  ASSERT_EQ(WorkspaceCurrentRoleSnapshot(&cfg, &snapshot), nullptr);
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(*snapshot, (std::map<std::string, std::string>{{"ws-1", "12"}, {"ws-2", "9223372036854775807"}}));

  // A malformed container: only the container lines, even beside nothing else.
  Config malformed;
  ASSERT_EQ(malformed.UnmarshalJSON("{\"workspace_current_role_ids\": [\"ws\", \"x\"]}"), nullptr);
  Err err = WorkspaceCurrentRoleSnapshot(&malformed, &snapshot);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Text(),
            "invalid current role configuration in /home/someone/.dux-cli.json:\n"
            "  workspace_current_role_ids: must be a JSON object containing workspace-to-Role mappings\n"
            "    fix: dux-cli config set-role <workspace-id> <valid-role-id> or dux-cli config unset-role "
            "<workspace-id>\n"
            "No request was sent.");

  // The path is needed only for the error, and its failure replaces it.
  setenv("HOME", "", 1);
  err = WorkspaceCurrentRoleSnapshot(&malformed, &snapshot);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(As<WorkspaceCurrentRoleConfigError>(err), nullptr);
  EXPECT_EQ(err->Text(), "user: $HOME is not defined");
  EXPECT_EQ(WorkspaceCurrentRoleSnapshot(&cfg, &snapshot), nullptr);
}

TEST(ResolveWorkspaceCurrentRolesTest, ChecksEverySelection) {
  using Selections = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Selections selections;
    Err err;
  };
  const std::vector<Case> failing = {
      {{{"ws", "1"}, {"", "2"}}, sdk::ErrWorkspaceRequired},
      {{{"ws", "01"}}, sdk::ErrCurrentRoleInvalid},
      {{{"ws", "1"}, {"ws", "2"}}, sdk::ErrWorkspaceCurrentRoleConflict},
      // The first failure in option order is the one returned.
      {{{"ws", "x"}, {"", "1"}}, sdk::ErrCurrentRoleInvalid},
  };
  for (const Case& c : failing) {
    std::map<std::string, std::string> out = {{"untouched", "1"}};
    EXPECT_EQ(sdk::resolveWorkspaceCurrentRoles(c.selections, &out), c.err);
    EXPECT_EQ(out, (std::map<std::string, std::string>{{"untouched", "1"}}));
  }

  std::map<std::string, std::string> out;
  ASSERT_EQ(sdk::resolveWorkspaceCurrentRoles({{"b", "2"}, {"a", "1"}, {"b", "2"}}, &out), nullptr);
  EXPECT_EQ(out, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
}

TEST(ConfigRecordTest, ReadingAndWriting) {
  Config cfg;
  ASSERT_EQ(cfg.UnmarshalJSON("{\"API_KEY\": \"k\", \"api_\xE2\x84\xAA"
                              "ey\": \"kelvin\", \"endpoint\": \"e\", "
                              "\"workspace_current_role_ids\": {\"ws\": \"1\", \"ws\" : 2, \"x\": \"3\"}}"),
            nullptr);
  EXPECT_EQ(cfg.APIKey, "kelvin");
  EXPECT_EQ(cfg.Endpoint, "e");
  ASSERT_TRUE(cfg.WorkspaceCurrentRoleIDs.has_value());
  EXPECT_EQ(*cfg.WorkspaceCurrentRoleIDs, (std::map<std::string, std::string>{{"ws", "2"}, {"x", "\"3\""}}));
  EXPECT_FALSE(cfg.hasInvalidWorkspaceCurrentRoleContainer());

  std::string out;
  ASSERT_EQ(cfg.MarshalJSON(&out), nullptr);
  EXPECT_EQ(out, "{\"endpoint\":\"e\",\"api_key\":\"kelvin\",\"workspace_current_role_ids\":{\"ws\":2,\"x\":\"3\"}}");

  // A reading error leaves the record as it was.
  EXPECT_NE(cfg.UnmarshalJSON("{\"endpoint\": \"new\", \"api_key\": 1}"), nullptr);
  EXPECT_EQ(cfg.Endpoint, "e");

  // A later read replaces everything, the mapping included.
  ASSERT_EQ(cfg.UnmarshalJSON("{\"workspace_current_role_ids\": null}"), nullptr);
  EXPECT_EQ(cfg.Endpoint, "");
  EXPECT_FALSE(cfg.WorkspaceCurrentRoleIDs.has_value());
  EXPECT_EQ(cfg.invalidWorkspaceCurrentRoleIDs, "null");
  ASSERT_EQ(cfg.MarshalJSON(&out), nullptr);
  EXPECT_EQ(out, "{\"workspace_current_role_ids\":null}");
}

}  // namespace
}  // namespace dux::cli

// The `workspace` group end to end: every word against the loopback product
// API, with the exact request sent and the exact output.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/account.h"
#include "product-sdk/dashboard.h"
#include "product-sdk/records.h"
#include "product-sdk/workspace.h"
#include "product/audit.pb.h"
#include "support/api_case.h"
#include "support/test_util.h"
#include "support/schema_lines.h"

namespace dux::testing {
namespace {

class WorkspaceTest : public ApiCaseTest {};

const char kListData[] =
    R"({"workspaces":[{"id":"w1","name":"Sales","status":"active","ownerId":"u1",)"
    R"("created_at":"2024-05-01"},{"id":"w2","name":"Ops"}],"total":2})";
const char kListOut[] = R"({
  "workspaces": [
    {
      "id": "w1",
      "name": "Sales",
      "status": "active",
      "owner_id": "u1",
      "created_at": "2024-05-01"
    },
    {
      "id": "w2",
      "name": "Ops"
    }
  ],
  "total": 2
}
)";

TEST_F(WorkspaceTest, EveryWord) {
  const std::string cfg = R"({"workspace_id":"wcfg","workspace_current_role_ids":{"w1":"12"}})";
  RunCases({
      {"list is unscoped even with a workspace configured", cfg, {"workspace", "list"},
       {Ok(kListData)}, {{"GET", "/workspaces", ""}}, kListOut, "", 0},
      {"list prints the same JSON with -o", "", {"-o", "workspace", "list"},
       {Ok(kListData)}, {{"GET", "/workspaces", ""}}, kListOut, "", 0},
      {"list ignores arguments after its options", "", {"workspace", "list", "extra", "--name", "x"},
       {Ok(R"({"workspaces":[]})")}, {{"GET", "/workspaces", ""}}, "{}\n", "", 0},
      {"create sends the name as given", cfg, {"workspace", "create", "--name", " Data Lab "},
       {Ok(R"({"id":"w9"})")}, {{"POST", "/workspaces", "", R"({"name":" Data Lab "})"}},
       "{\n  \"id\": \"w9\"\n}\n", "", 0},
      {"create without a name sends nothing", "", {"workspace", "create"}, {}, {}, "",
       "Error: [ErrNameRequired] name is required\n", 1},
      {"claim", "", {"workspace", "claim", "--workspace-id", "w1"},
       {Ok(R"({"workspace_id":"w1","claimed":true,"alreadyClaimed":false})")},
       {{"POST", "/workspaces/claim", "", R"({"workspace_id":"w1"})"}},
       "{\n  \"workspace_id\": \"w1\",\n  \"claimed\": true\n}\n", "", 0},
      {"claim does not take the configured workspace", cfg, {"workspace", "claim"}, {}, {}, "",
       "Error: [ErrWorkspaceRequired] workspace id is required\n", 1},
      {"claim does not take the global workspace", "", {"-workspace-id", "w1", "workspace", "claim"},
       {}, {}, "", "Error: [ErrWorkspaceRequired] workspace id is required\n", 1},
      {"delete escapes the ID into the path and reads no data", cfg,
       {"workspace", "delete", "--workspace-id", "a/b c"}, {Response(200, R"({"code":0,"msg":"ok"})")},
       {{"DELETE", "/workspaces/a%2Fb%20c", ""}}, "workspace delete: ok\n", "", 0},
      {"delete does not take the configured workspace", cfg, {"workspace", "delete"}, {}, {}, "",
       "Error: [ErrIDRequired] id is required\n", 1},
      {"delete reports an envelope failure", "", {"workspace", "delete", "--workspace-id", "w1"},
       {Response(200, R"({"code":"E42","msg":"in use"})")}, {{"DELETE", "/workspaces/w1", ""}}, "",
       "Error: [E42] in use\n", 1},
      {"ensure without a name sends nothing", cfg, {"workspace", "ensure"}, {}, {}, "",
       "Error: --name is required\n", 1},
      {"ensure finds the exact name among near matches", cfg, {"workspace", "ensure", "--name", "Sales"},
       {Ok(R"({"workspaces":[{"id":"w1","name":"sales"},{"id":"w2","name":"Sales"},)"
           R"({"id":"w3","name":"Sales Team"}],"total":3})")},
       {{"GET", "/workspaces?name=Sales", ""}},
       "Workspace:\nid:              w2\nname:            Sales\n", "", 0},
      {"ensure with -o prints the handle as JSON", "", {"-o", "workspace", "ensure", "--name", "Sales"},
       {Ok(R"({"workspaces":[{"id":"w2","name":"Sales"}]})")},
       {{"GET", "/workspaces?name=Sales", ""}}, "{\n  \"id\": \"w2\",\n  \"name\": \"Sales\"\n}\n", "",
       0},
      {"ensure creates a name that is not listed exactly", "", {"workspace", "ensure", "--name", "a b&c"},
       {Ok(R"({"workspaces":[{"id":"w1","name":"a b&c team"},{"id":"w4","name":"A B&C"}]})"),
        Ok(R"({"id":"w5"})")},
       {{"GET", "/workspaces?name=a+b%26c", ""}, {"POST", "/workspaces", "", R"({"name":"a b\u0026c"})"}},
       "Workspace:\nid:              w5\nname:            a b&c\n", "", 0},
      // The IDs are the server's text: printed outside JSON, no control
      // character reaches the terminal raw.
      {"ensure escapes a found ID's controls", "", {"workspace", "ensure", "--name", "Ops"},
       {Ok(R"({"workspaces":[{"id":"\u001b]0;PWN\u0007\u001b[2J","name":"Ops"}]})")},
       {{"GET", "/workspaces?name=Ops", ""}},
       "Workspace:\nid:              \\x1b]0;PWN\\a\\x1b[2J\nname:            Ops\n", "", 0},
      {"ensure escapes a created ID's C1 controls and bidirectional overrides", "",
       {"workspace", "ensure", "--name", "Ops"},
       {Ok(R"({"workspaces":[]})"), Ok(R"({"id":"a\u009b2Jb\u202ec\u2066d"})")},
       {{"GET", "/workspaces?name=Ops", ""}, {"POST", "/workspaces", "", R"({"name":"Ops"})"}},
       "Workspace:\nid:              a\\u009b2Jb\\u202ec\\u2066d\nname:            Ops\n", "", 0},
      {"ensure creates with -o", "", {"-o", "workspace", "ensure", "--name", "New"},
       {Ok(R"({"workspaces":[],"total":0})"), Ok(R"({"id":"w6"})")},
       {{"GET", "/workspaces?name=New", ""}, {"POST", "/workspaces", "", R"({"name":"New"})"}},
       "{\n  \"id\": \"w6\",\n  \"name\": \"New\"\n}\n", "", 0},
      {"ensure refuses a name listed twice and creates nothing", "",
       {"workspace", "ensure", "--name", "Sales"},
       {Ok(R"({"workspaces":[{"id":"w1","name":"Sales"},{"id":"w2","name":"Sales"}]})")},
       {{"GET", "/workspaces?name=Sales", ""}}, "",
       "Error: [ErrDuplicateName] workspace name is not unique: Sales\n", 1},
      {"ensure returns a failed lookup unchanged", "", {"workspace", "ensure", "--name", "Sales"},
       {Response(500, R"({"code":"E1","msg":"down"})")}, {{"GET", "/workspaces?name=Sales", ""}}, "",
       "Error: [E1] down\n", 1},
      {"get shows the configured workspace and sends nothing", cfg, {"workspace", "get"}, {}, {},
       "Workspace:\nid:              wcfg\nname:            \n", "", 0},
      {"get with -o", cfg, {"-o", "workspace", "get"}, {}, {},
       "{\n  \"id\": \"wcfg\",\n  \"name\": \"\"\n}\n", "", 0},
      {"get prefers its own option", cfg, {"-workspace-id", "wg", "workspace", "get", "--workspace-id", " w "},
       {}, {}, "Workspace:\nid:               w \nname:            \n", "", 0},
      {"get without any workspace", "", {"workspace", "get"}, {}, {}, "", kNoWorkspace, 1},
      {"get-db-connection sends the workspace and its role", cfg,
       {"workspace", "get-db-connection", "--workspace-id", "w1"}, {Ok(kDBConnectionData)},
       {{"GET", "/user/me/db-connection", "w1", std::nullopt, "12"}}, kDBConnectionOut, "", 0},
      {"get-db-connection prints JSON with -o as well", cfg, {"-o", "workspace", "get-db-connection"},
       {Ok(kDBConnectionData)}, {{"GET", "/user/me/db-connection", "wcfg"}}, kDBConnectionOut, "", 0},
      {"get-db-connection reads the other spelling of each member", "",
       {"workspace", "get-db-connection", "--workspace-id", "w1"},
       {Ok(R"({"accountName":"acct","effective_role_id":"12","effective_role_source":"mapping"})")},
       {{"GET", "/user/me/db-connection", "w1"}},
       "{\n  \"account_name\": \"acct\",\n  \"effective_role_id\": \"12\",\n"
       "  \"effective_role_source\": \"mapping\"\n}\n",
       "", 0},
      {"get-db-connection without any workspace", "", {"workspace", "get-db-connection"}, {}, {}, "",
       kNoWorkspace, 1},
      {"an unknown word", "", {"workspace", "show"}, {}, {}, "",
       "Error: unknown workspace subcommand: show\n", 1},
      {"words are case-sensitive", "", {"workspace", "List"}, {}, {}, "",
       "Error: unknown workspace subcommand: List\n", 1},
  });
}

TEST_F(WorkspaceTest, GroupUsage) {
  // A help switch anywhere after the group word shows the same text, without
  // credentials.
  ExpectGroupUsage("workspace", "ensure", 543);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkspaceTest, WordUsage) {
  // An option the word does not define: the parser's line, the same text, 2.
  ExpectWordUsages("workspace", {
      {"list", "Usage: dux-cli workspace list [options]\n\nProduct SDK: WorkspaceService.List\n\nOptions:\n"},
      {"create",
       "Usage: dux-cli workspace create [options]\n\nProduct SDK: WorkspaceService.Create\n\nOptions:\n"
       "  -name string\n    \tname\n"},
      {"claim",
       "Usage: dux-cli workspace claim [options]\n\nProduct SDK: WorkspaceService.Claim\n\nOptions:\n"
       "  -workspace-id string\n    \tworkspaceID\n"},
      {"delete",
       "Usage: dux-cli workspace delete [options]\n\nProduct SDK: WorkspaceService.Delete\n\nOptions:\n"
       "  -workspace-id string\n    \tworkspaceID\n"},
      {"ensure", "Usage: dux-cli workspace ensure --name <name>\n  -name string\n    \tWorkspace name\n"},
      {"get",
       "Usage: dux-cli workspace get --workspace-id <id>\n  -workspace-id string\n    \tWorkspace ID\n"},
      {"get-db-connection",
       "Usage: dux-cli workspace get-db-connection [--workspace-id <id>]\n"
       "  -workspace-id string\n    \tWorkspace ID\n"},
  });
  // list and create have no --workspace-id at all.
  for (const std::string word : {"list", "create"}) {
    CliResult r = RunAPI({"workspace", word, "--workspace-id", "w1"});
    EXPECT_EQ(r.status, 2) << word;
    EXPECT_EQ(r.err.rfind("flag provided but not defined: -workspace-id\n", 0), 0u) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkspaceTest, ListErrors) {
  ScriptedResponse with_id = Response(401, "");
  with_id.headers = {{"X-Request-ID", "req-7"}};
  ScriptedResponse html = Response(401, "<html>denied</html>");
  html.content_type = "text/html";
  RunCases({
      {"envelope failure", "", {"workspace", "list"}, {Response(200, R"({"code":500,"msg":"boom"})")},
       {{"GET", "/workspaces", ""}}, "", "Error: [500] boom\n", 1},
      {"401 with an envelope", "", {"workspace", "list"},
       {Response(401, R"({"code":"AUTH_EXPIRED","msg":"token expired"})")}, {{"GET", "/workspaces", ""}}, "",
       "Error: [AUTH_EXPIRED] token expired\n", 1},
      {"401 without an envelope", "", {"workspace", "list"}, {html}, {{"GET", "/workspaces", ""}}, "",
       "Error: [ErrUnauthorized] Unauthorized\n", 1},
      {"401 with a request ID", "", {"workspace", "list"}, {with_id}, {{"GET", "/workspaces", ""}}, "",
       "Error: [ErrUnauthorized] Unauthorized (request_id: req-7)\n", 1},
      {"success without data", "", {"workspace", "list"}, {Response(200, R"({"code":0,"msg":"ok"})")},
       {{"GET", "/workspaces", ""}}, "",
       "Error: [ErrResponseInvalid] product response envelope missing data\n", 1},
  });
}

// The list is checked whole before the first byte prints, though it is
// decoded again as it prints: a fault in a later element leaves the output
// empty, with the error the list has when it is decoded whole.
TEST_F(WorkspaceTest, ListIsCheckedWholeBeforeItPrints) {
  const std::string first = R"({"id":"w1","name":"Sales"},)";
  RunCases({
      {"members in any order", "", {"workspace", "list"},
       {Ok(R"({"total":2,"workspaces":[{"created_at":"2024-05-01","ownerId":"u1","status":"active",)"
           R"("name":"Sales","id":"w1"},{"name":"Ops","id":"w2"}]})")},
       {{"GET", "/workspaces", ""}}, kListOut, "", 0},
      {"a null list", "", {"workspace", "list"}, {Ok(R"({"workspaces":null,"total":0})")},
       {{"GET", "/workspaces", ""}}, "{}\n", "", 0},
      {"an unknown member in a later element", "", {"workspace", "list"},
       {Ok(R"({"workspaces":[)" + first + R"({"id":"w2","extra":1}]})")}, {{"GET", "/workspaces", ""}}, "",
       "Error: unmarshal product response data: unknown field \"extra\"\n", 1},
      {"a member given twice in a later element", "", {"workspace", "list"},
       {Ok(R"({"workspaces":[)" + first + R"({"id":"w2","id":"w3"}]})")}, {{"GET", "/workspaces", ""}}, "",
       "Error: unmarshal product response data: duplicate field \"id\"\n", 1},
      {"a null element", "", {"workspace", "list"}, {Ok(R"({"workspaces":[)" + first + "null]}")},
       {{"GET", "/workspaces", ""}}, "",
       "Error: unmarshal product response data: invalid value for tidewell.sdk.product.Workspace field "
       "workspaces: null\n",
       1},
      {"a number for a text in a later element", "", {"workspace", "list"},
       {Ok(R"({"workspaces":[)" + first + R"({"name":5}]})")}, {{"GET", "/workspaces", ""}}, "",
       "Error: unmarshal product response data: invalid value for string field name: 5\n", 1},
  });
}

// The data a command prints comes only from members the record knows; an
// unknown member is refused rather than silently dropped.
TEST_F(WorkspaceTest, RecordDecoding) {
  server.Reply(200, Envelope(R"({"workspaces":[{"id":"w1","extra":1}]})"));
  CliResult r = RunAPI({"workspace", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error: unmarshal product response data: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("extra"), std::string::npos) << r.err;
}

// What the command line never reaches: the SDK's own refusals, made before
// anything is sent.
TEST_F(WorkspaceTest, SDKRefusals) {
  sdk::WorkspaceHandle h;
  EXPECT_EQ(client->Workspace("", &h), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(client->EnsureWorkspace(bg, "", &h), sdk::ErrNameRequired);
  ::tidewell::sdk::product::DBConnectionResult db;
  // A handle made without a client must not be dereferenced.
  EXPECT_EQ(sdk::WorkspaceHandle().DBConnection(bg, &db), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(client->Account().DBConnection(bg, "", &db), sdk::ErrWorkspaceRequired);
  ::tidewell::sdk::product::WorkspaceClaimResult claim;
  EXPECT_EQ(client->Workspaces().Claim(bg, "", &claim), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(client->Workspaces().Delete(bg, ""), sdk::ErrIDRequired);
  EXPECT_TRUE(server.requests().empty());

  ASSERT_EQ(client->Workspace("w1", &h), nullptr);
  EXPECT_EQ(h.ID(), "w1");
  EXPECT_EQ(h.Name(), "");
}

TEST(WorkspaceRecords, WorkspaceSchema) {
  const char want[] = R"(Workspace: id=1 string; name=2 string; status=3 string; owner_id=4 string; created_at=5 string; access_status=6 string; invitation_id=7 string; owner_name=8 string; owner_email=9 string
WorkspaceListResult: workspaces=1 repeated Workspace; total=2 int32
WorkspaceCreateResult: id=1 string
WorkspaceClaimResult: workspace_id=1 string; claimed=2 bool; already_claimed=3 bool
WorkspaceMemberRole: id=1 int64; name=2 string; status=3 string
WorkspaceMemberTag: id=1 int64; value=2 string
WorkspaceMember: id=1 string; name=2 string; description=3 string; status=4 string; created_at=5 string; updated_at=6 string; reserved=7 bool; role_list=8 repeated WorkspaceMemberRole; tag_list=9 repeated WorkspaceMemberTag; iam_user_id=10 string json=iam_user_id; github_login=11 string json=github_login
WorkspaceMemberInviteResult: id=1 string
WorkspaceMemberListResult: total=1 int32; user_list=2 repeated WorkspaceMember
CurrentWorkspaceMember: id=1 string; name=2 string; status=3 string; reserved=4 bool
WorkspaceIAMRoleOption: role_id=1 string; role_name=2 string; lifecycle_state=3 string; lifecycle_version=4 int64; system_role=5 bool; selectable=6 bool; disabled_reason=7 string
WorkspaceIAMPrincipalContext: roles=1 repeated WorkspaceIAMRoleOption; default_role_id=2 string; default_role_version=3 int64; explicit_role_id=4 string; effective_role_id=5 string; role_context_status=6 string; schema_version=7 string; capability_version=8 string; request_id=9 string; trace_id=10 string
WorkspaceIAMCapability: capability_id=1 string; action_id=2 string; resource_type=3 string; reason_code=4 string; allowed=5 bool; all_resources=6 bool; resource_ids=7 repeated string
WorkspaceIAMCapabilities: effective_role_id=1 string; capability_version=2 string; request_id=3 string; trace_id=4 string; items=5 repeated WorkspaceIAMCapability
CurrentWorkspacePrincipalResult: user=1 string; role=2 string; is_admin=3 bool; user_info=4 CurrentWorkspaceMember; iam_context=5 WorkspaceIAMPrincipalContext; iam_capabilities=6 WorkspaceIAMCapabilities; iam_snapshot_version=7 string
)";
  ExpectSchema(::tidewell::sdk::product::Workspace::descriptor()->file(), "product/workspace.proto", {}, 15, want);
}

TEST(WorkspaceRecords, AuditSchema) {
  const char want[] = R"(AuditOperationLog: id=1 string; workspace_id=2 string; operator_user_id=3 string; operator_name_snapshot=4 string; method=5 string; path=6 string; route_pattern=7 string; query_json=8 string; request_body_json=9 string; response_body_json=10 string; status_code=11 int32; result=12 string; error_code=13 string; error_message=14 string; duration_ms=15 int64; client_ip=16 string; user_agent=17 string; request_id=18 string; action_type=19 string; resource_type=20 string; resource_id=21 string; resource_name=22 string; operation_summary=23 string; metadata_json=24 string; created_at=25 string
AuditLogListResult: items=1 repeated AuditOperationLog; total=2 int64; page=3 int32; page_size=4 int32
AuditLogOverviewResult: total=1 int64; success=2 int64; failed=3 int64
)";
  ExpectSchema(::tidewell::sdk::product::AuditLogListResult::descriptor()->file(), "product/audit.proto", {}, 3, want);
}

// Decoding with the protobuf JSON mapping, then printing as every command does.
TEST(WorkspaceRecords, DecodeAndPrint) {
  namespace pb = ::tidewell::sdk::product;

  pb::WorkspaceMember member;
  pb::WorkspaceMemberRole role;
  pb::CurrentWorkspacePrincipalResult principal;
  pb::AuditLogListResult page;
  pb::AuditLogOverviewResult overview;
  ExpectDecodeAndPrint({
      {"the snake-case-only names and both spellings of created_at", &member,
       R"({"github_login":"octo","iam_user_id":"u9","createdAt":"t1","updated_at":"t2","roleList":[{"id":"7"}]})",
       "{\n  \"created_at\": \"t1\",\n  \"updated_at\": \"t2\",\n  \"role_list\": [\n    {\n      \"id\": 7\n"
       "    }\n  ],\n  \"iam_user_id\": \"u9\",\n  \"github_login\": \"octo\"\n}\n",
       ""},
      {"githubLogin is unknown", &member, R"({"githubLogin":"octo"})", "", "githubLogin"},
      {"iamUserId is unknown", &member, R"({"iamUserId":"u9"})", "", "iamUserId"},
      {"a role with only empty fields", &role, R"({"id":0,"name":"","status":""})", "{}\n", ""},
      {"a principal without iam_context", &principal,
       R"({"user":"u1","isAdmin":true,"user_info":{"id":"m1"},"iamCapabilities":{"items":[{"allowed":true}]}})",
       "{\n  \"user\": \"u1\",\n  \"is_admin\": true,\n  \"user_info\": {\n    \"id\": \"m1\"\n  },\n"
       "  \"iam_capabilities\": {\n    \"items\": [\n      {\n        \"allowed\": true\n      }\n    ]\n  }\n}\n",
       ""},
      {"a 64-bit total sent as text; JSON held as text stays text", &page,
       R"({"total":"12","page":1,"items":[{"id":"a1","requestBodyJson":"{\"a\":[1,2]}","duration_ms":"5"}]})",
       "{\n  \"items\": [\n    {\n      \"id\": \"a1\",\n      \"request_body_json\": \"{\\\"a\\\":[1,2]}\",\n"
       "      \"duration_ms\": 5\n    }\n  ],\n  \"total\": 12,\n  \"page\": 1\n}\n",
       ""},
      {"JSON held as text must arrive as text", &page, R"({"items":[{"request_body_json":{"a":1}}]})", "",
       "request_body_json"},
      {"no failures leaves failed out", &overview, R"({"total":3,"success":3,"failed":0})",
       "{\n  \"total\": 3,\n  \"success\": 3\n}\n", ""},
  });
  EXPECT_FALSE(principal.has_iam_context());
  EXPECT_EQ(principal.iam_context().effective_role_id(), "");
}

// The SDK calls behind the shortcuts, checked where the command line cannot
// see: the duplicate's details, the dashboard's own workspace check.
TEST_F(WorkspaceTest, SDKEnsureAndDashboard) {
  server.Reply(200, Envelope(R"({"workspaces":[{"id":"w1","name":"Sales"},{"id":"w2","name":"Sales"}]})"));
  sdk::WorkspaceHandle h;
  Err e = client->EnsureWorkspace(bg, "Sales", &h);
  const auto* dup = As<sdk::Error>(e);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->code, "ErrDuplicateName");
  EXPECT_EQ(dup->message, "workspace name is not unique: Sales");
  EXPECT_EQ(dup->details, (std::map<std::string, std::string>{{"kind", "workspace"}, {"name", "Sales"}}));
  EXPECT_EQ(h.ID(), "");
  ASSERT_EQ(server.requests().size(), 1u);

  // A created workspace's handle carries the new ID and the name as given.
  server.Reply(200, Envelope(R"({"workspaces":[{"id":"w1","name":"sales"},{"id":"w3","name":"Sales Team"}]})"));
  server.Reply(200, Envelope(R"({"id":"w7"})"));
  ASSERT_EQ(client->EnsureWorkspace(bg, "Sales", &h), nullptr);
  EXPECT_EQ(h.ID(), "w7");
  EXPECT_EQ(h.Name(), "Sales");
  EXPECT_EQ(h.client(), client.get());
  ASSERT_EQ(server.requests().size(), 3u);

  sdk::TaskExecutionOverviewResult r;
  r.Total = 9;
  EXPECT_EQ(client->Dashboard("").TaskExecutionOverview(bg, &r), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace
}  // namespace dux::testing

// The `workspace` group end to end: every word against the loopback product
// API, with the exact request sent and the exact output.
#include "product-sdk/workspace.h"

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
#include "product/audit.pb.h"
#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

// Shares ApiCaseTest's loopback server, client and command runner.
class WorkspaceTest : public ApiCaseTest {};

// Raw list data: the first workspace mixes ownerId in camelCase with created_at in snake case, and
// the second carries only id and name.
const char kListData[] = R"({"workspaces":[{"id":"w1","name":"Sales","status":"active","ownerId":"u1",)"
                         R"("created_at":"2024-05-01"},{"id":"w2","name":"Ops"}],"total":2})";
// Printed with snake-case names; the second workspace prints only the members it was sent.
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

// Unscoped words (list, create, claim, delete) send an empty workspace in the request's third
// slot. claim and delete read only their own --workspace-id, so neither the configured nor the
// global workspace is used. delete percent-encodes the ID into the path, "a/b c" becoming
// a%2Fb%20c, and prints ok without reading data.
TEST_F(WorkspaceTest, EveryWord) {
  // The role 12 is mapped only for w1, so get-db-connection sends it when --workspace-id w1 is
  // given but not for the configured wcfg.
  const std::string cfg = R"({"workspace_id":"wcfg","workspace_current_role_ids":{"w1":"12"}})";
  // ensure looks the name up with a query, sending "a b&c" as a+b%26c. It takes the one exact,
  // case-sensitive match, creates the workspace when there is none, and refuses two matches
  // without creating anything. A found or created ID printed outside JSON has control and
  // direction characters escaped. get sends nothing and prints the ID as given, blanks kept,
  // preferring its own option over the global one. An empty workspace list prints as {}.
  RunCases({
      {.name = "list is unscoped even with a workspace configured",
       .config = cfg,
       .args = {"workspace", "list"},
       .replies = {Ok(kListData)},
       .requests = {{"GET", "/workspaces", ""}},
       .out = kListOut},
      {.name = "list prints the same JSON with -o",
       .args = {"-o", "workspace", "list"},
       .replies = {Ok(kListData)},
       .requests = {{"GET", "/workspaces", ""}},
       .out = kListOut},
      {.name = "list ignores arguments after its options",
       .args = {"workspace", "list", "extra", "--name", "x"},
       .replies = {Ok(R"({"workspaces":[]})")},
       .requests = {{"GET", "/workspaces", ""}},
       .out = "{}\n"},
      {.name = "create sends the name as given",
       .config = cfg,
       .args = {"workspace", "create", "--name", " Data Lab "},
       .replies = {Ok(R"({"id":"w9"})")},
       .requests = {{"POST", "/workspaces", "", R"({"name":" Data Lab "})"}},
       .out = "{\n  \"id\": \"w9\"\n}\n"},
      {.name = "create without a name sends nothing",
       .args = {"workspace", "create"},
       .err = "Error: [ErrNameRequired] name is required\n",
       .status = 1},
      {.name = "claim",
       .args = {"workspace", "claim", "--workspace-id", "w1"},
       .replies = {Ok(R"({"workspace_id":"w1","claimed":true,"alreadyClaimed":false})")},
       .requests = {{"POST", "/workspaces/claim", "", R"({"workspace_id":"w1"})"}},
       .out = "{\n  \"workspace_id\": \"w1\",\n  \"claimed\": true\n}\n"},
      {.name = "claim does not take the configured workspace",
       .config = cfg,
       .args = {"workspace", "claim"},
       .err = "Error: [ErrWorkspaceRequired] workspace id is required\n",
       .status = 1},
      {.name = "claim does not take the global workspace",
       .args = {"-workspace-id", "w1", "workspace", "claim"},
       .err = "Error: [ErrWorkspaceRequired] workspace id is required\n",
       .status = 1},
      {.name = "delete escapes the ID into the path and reads no data",
       .config = cfg,
       .args = {"workspace", "delete", "--workspace-id", "a/b c"},
       .replies = {Response(200, R"({"code":0,"msg":"ok"})")},
       .requests = {{"DELETE", "/workspaces/a%2Fb%20c", ""}},
       .out = "workspace delete: ok\n"},
      {.name = "delete does not take the configured workspace",
       .config = cfg,
       .args = {"workspace", "delete"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      {.name = "delete reports an envelope failure",
       .args = {"workspace", "delete", "--workspace-id", "w1"},
       .replies = {Response(200, R"({"code":"E42","msg":"in use"})")},
       .requests = {{"DELETE", "/workspaces/w1", ""}},
       .err = "Error: [E42] in use\n",
       .status = 1},
      {.name = "ensure without a name sends nothing",
       .config = cfg,
       .args = {"workspace", "ensure"},
       .err = "Error: --name is required\n",
       .status = 1},
      {.name = "ensure finds the exact name among near matches",
       .config = cfg,
       .args = {"workspace", "ensure", "--name", "Sales"},
       .replies = {Ok(R"({"workspaces":[{"id":"w1","name":"sales"},{"id":"w2","name":"Sales"},)"
                      R"({"id":"w3","name":"Sales Team"}],"total":3})")},
       .requests = {{"GET", "/workspaces?name=Sales", ""}},
       .out = "Workspace:\nid:              w2\nname:            Sales\n"},
      {.name = "ensure with -o prints the handle as JSON",
       .args = {"-o", "workspace", "ensure", "--name", "Sales"},
       .replies = {Ok(R"({"workspaces":[{"id":"w2","name":"Sales"}]})")},
       .requests = {{"GET", "/workspaces?name=Sales", ""}},
       .out = "{\n  \"id\": \"w2\",\n  \"name\": \"Sales\"\n}\n"},
      {.name = "ensure creates a name that is not listed exactly",
       .args = {"workspace", "ensure", "--name", "a b&c"},
       .replies = {Ok(R"({"workspaces":[{"id":"w1","name":"a b&c team"},{"id":"w4","name":"A B&C"}]})"),
                   Ok(R"({"id":"w5"})")},
       .requests = {{"GET", "/workspaces?name=a+b%26c", ""}, {"POST", "/workspaces", "", R"({"name":"a b\u0026c"})"}},
       .out = "Workspace:\nid:              w5\nname:            a b&c\n"},
      // The IDs are the server's text: printed outside JSON, no control
      // character reaches the terminal raw.
      {.name = "ensure escapes a found ID's controls",
       .args = {"workspace", "ensure", "--name", "Ops"},
       .replies = {Ok(R"({"workspaces":[{"id":"\u001b]0;PWN\u0007\u001b[2J","name":"Ops"}]})")},
       .requests = {{"GET", "/workspaces?name=Ops", ""}},
       .out = "Workspace:\nid:              \\x1b]0;PWN\\a\\x1b[2J\nname:            Ops\n"},
      {.name = "ensure escapes a created ID's C1 controls and bidirectional overrides",
       .args = {"workspace", "ensure", "--name", "Ops"},
       .replies = {Ok(R"({"workspaces":[]})"), Ok(R"({"id":"a\u009b2Jb\u202ec\u2066d"})")},
       .requests = {{"GET", "/workspaces?name=Ops", ""}, {"POST", "/workspaces", "", R"({"name":"Ops"})"}},
       .out = "Workspace:\nid:              a\\u009b2Jb\\u202ec\\u2066d\nname:            Ops\n"},
      {.name = "ensure creates with -o",
       .args = {"-o", "workspace", "ensure", "--name", "New"},
       .replies = {Ok(R"({"workspaces":[],"total":0})"), Ok(R"({"id":"w6"})")},
       .requests = {{"GET", "/workspaces?name=New", ""}, {"POST", "/workspaces", "", R"({"name":"New"})"}},
       .out = "{\n  \"id\": \"w6\",\n  \"name\": \"New\"\n}\n"},
      {.name = "ensure refuses a name listed twice and creates nothing",
       .args = {"workspace", "ensure", "--name", "Sales"},
       .replies = {Ok(R"({"workspaces":[{"id":"w1","name":"Sales"},{"id":"w2","name":"Sales"}]})")},
       .requests = {{"GET", "/workspaces?name=Sales", ""}},
       .err = "Error: [ErrDuplicateName] workspace name is not unique: Sales\n",
       .status = 1},
      {.name = "ensure returns a failed lookup unchanged",
       .args = {"workspace", "ensure", "--name", "Sales"},
       .replies = {Response(500, R"({"code":"E1","msg":"down"})")},
       .requests = {{"GET", "/workspaces?name=Sales", ""}},
       .err = "Error: [E1] down\n",
       .status = 1},
      {.name = "get shows the configured workspace and sends nothing",
       .config = cfg,
       .args = {"workspace", "get"},
       .out = "Workspace:\nid:              wcfg\nname:            \n"},
      {.name = "get with -o",
       .config = cfg,
       .args = {"-o", "workspace", "get"},
       .out = "{\n  \"id\": \"wcfg\",\n  \"name\": \"\"\n}\n"},
      {.name = "get prefers its own option",
       .config = cfg,
       .args = {"-workspace-id", "wg", "workspace", "get", "--workspace-id", " w "},
       .out = "Workspace:\nid:               w \nname:            \n"},
      {.name = "get without any workspace", .args = {"workspace", "get"}, .err = kNoWorkspace, .status = 1},
      {.name = "get-db-connection sends the workspace and its role",
       .config = cfg,
       .args = {"workspace", "get-db-connection", "--workspace-id", "w1"},
       .replies = {Ok(kDBConnectionData)},
       .requests = {{"GET", "/user/me/db-connection", "w1", std::nullopt, "12"}},
       .out = kDBConnectionOut},
      {.name = "get-db-connection prints JSON with -o as well",
       .config = cfg,
       .args = {"-o", "workspace", "get-db-connection"},
       .replies = {Ok(kDBConnectionData)},
       .requests = {{"GET", "/user/me/db-connection", "wcfg"}},
       .out = kDBConnectionOut},
      {.name = "get-db-connection reads the other spelling of each member",
       .args = {"workspace", "get-db-connection", "--workspace-id", "w1"},
       .replies = {Ok(R"({"accountName":"acct","session_init_sqls":["SET x=1"],"effective_role_id":"12",)"
                      R"("effectiveRoleDbRole":"r1","effective_role_source":"mapping","effective_role_version":"3"})")},
       .requests = {{"GET", "/user/me/db-connection", "w1"}},
       .out = "{\n  \"account_name\": \"acct\",\n  \"session_init_sqls\": [\n    \"SET x=1\"\n  ],\n"
              "  \"effective_role_id\": \"12\",\n  \"effective_role_db_role\": \"r1\",\n"
              "  \"effective_role_source\": \"mapping\",\n  \"effective_role_version\": \"3\"\n}\n"},
      {.name = "get-db-connection without any workspace",
       .args = {"workspace", "get-db-connection"},
       .err = kNoWorkspace,
       .status = 1},
      {.name = "an unknown word",
       .args = {"workspace", "show"},
       .err = "Error: unknown workspace subcommand: show\n",
       .status = 1},
      {.name = "words are case-sensitive",
       .args = {"workspace", "List"},
       .err = "Error: unknown workspace subcommand: List\n",
       .status = 1},
  });
}

// Besides matching the usage text, asking for help must not send anything or need credentials.
TEST_F(WorkspaceTest, GroupUsage) {
  // A help switch anywhere after the group word shows the same text, without
  // credentials.
  ExpectGroupUsage("workspace", "ensure");
  // Not one request, for either the group text or the help switches.
  EXPECT_TRUE(server.requests().empty());
}

// The four SDK-backed words share the "Product SDK" format. ensure, get and get-db-connection
// print a shorter one-line usage with their own option text.
TEST_F(WorkspaceTest, WordUsage) {
  // An option the word does not define: the parser's line, the same text, 2.
  ExpectWordUsages(
      "workspace",
      {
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
          {"get", "Usage: dux-cli workspace get --workspace-id <id>\n  -workspace-id string\n    \tWorkspace ID\n"},
          {"get-db-connection",
           "Usage: dux-cli workspace get-db-connection [--workspace-id <id>]\n"
           "  -workspace-id string\n    \tWorkspace ID\n"},
      });
  // list and create have no --workspace-id at all.
  for (const std::string word : {"list", "create"}) {
    // Passing --workspace-id to a word that lacks it makes the flag parser fail with status 2
    // before anything is sent.
    CliResult r = RunAPI({"workspace", word, "--workspace-id", "w1"});
    EXPECT_EQ(r.status, 2) << word;
    // rfind with position 0 checks that the error starts with the parser's message; the usage text
    // that follows it is not checked here.
    EXPECT_EQ(r.err.rfind("flag provided but not defined: -workspace-id\n", 0), 0u) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(WorkspaceTest, ListErrors) {
  // A 401 with an empty body and a request ID header; the ID is appended to the generic
  // unauthorised message.
  ScriptedResponse with_id = Response(401, "");
  with_id.headers = {{"X-Request-ID", "req-7"}};
  // A 401 whose body is HTML and cannot be read as an envelope, so the generic ErrUnauthorized is
  // reported instead of the body text.
  ScriptedResponse html = Response(401, "<html>denied</html>");
  html.content_type = "text/html";
  // A numeric envelope code prints as [500], just as a text code prints as [AUTH_EXPIRED]. A
  // success envelope with no data is an error for list, unlike delete, which reads no data.
  RunCases({
      {.name = "envelope failure",
       .args = {"workspace", "list"},
       .replies = {Response(200, R"({"code":500,"msg":"boom"})")},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: [500] boom\n",
       .status = 1},
      {.name = "401 with an envelope",
       .args = {"workspace", "list"},
       .replies = {Response(401, R"({"code":"AUTH_EXPIRED","msg":"token expired"})")},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: [AUTH_EXPIRED] token expired\n",
       .status = 1},
      {.name = "401 without an envelope",
       .args = {"workspace", "list"},
       .replies = {html},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: [ErrUnauthorized] Unauthorized\n",
       .status = 1},
      {.name = "401 with a request ID",
       .args = {"workspace", "list"},
       .replies = {with_id},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: [ErrUnauthorized] Unauthorized (request_id: req-7)\n",
       .status = 1},
      {.name = "success without data",
       .args = {"workspace", "list"},
       .replies = {Response(200, R"({"code":0,"msg":"ok"})")},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: [ErrResponseInvalid] product response envelope missing data\n",
       .status = 1},
  });
}

// The list is checked whole before the first byte prints, though it is
// decoded again as it prints: a fault in a later element leaves the output
// empty, with the error the list has when it is decoded whole.
TEST_F(WorkspaceTest, ListIsCheckedWholeBeforeItPrints) {
  // A valid first element, so each fault below sits in the second element only.
  const std::string first = R"({"id":"w1","name":"Sales"},)";
  // Member order in the input does not change the output. A null list prints {}. An unknown
  // member, a repeated member, a null element or a number for a text field each fail the whole
  // list with an unmarshal error, and nothing is printed.
  RunCases({
      {.name = "members in any order",
       .args = {"workspace", "list"},
       .replies = {Ok(R"({"total":2,"workspaces":[{"created_at":"2024-05-01","ownerId":"u1","status":"active",)"
                      R"("name":"Sales","id":"w1"},{"name":"Ops","id":"w2"}]})")},
       .requests = {{"GET", "/workspaces", ""}},
       .out = kListOut},
      {.name = "a null list",
       .args = {"workspace", "list"},
       .replies = {Ok(R"({"workspaces":null,"total":0})")},
       .requests = {{"GET", "/workspaces", ""}},
       .out = "{}\n"},
      {.name = "an unknown member in a later element",
       .args = {"workspace", "list"},
       .replies = {Ok(R"({"workspaces":[)" + first + R"({"id":"w2","extra":1}]})")},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: unmarshal product response data: unknown field \"extra\"\n",
       .status = 1},
      {.name = "a member given twice in a later element",
       .args = {"workspace", "list"},
       .replies = {Ok(R"({"workspaces":[)" + first + R"({"id":"w2","id":"w3"}]})")},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: unmarshal product response data: duplicate field \"id\"\n",
       .status = 1},
      {.name = "a null element",
       .args = {"workspace", "list"},
       .replies = {Ok(R"({"workspaces":[)" + first + "null]}")},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: unmarshal product response data: invalid value for tidewell.sdk.product.Workspace field "
              "workspaces: null\n",
       .status = 1},
      {.name = "a number for a text in a later element",
       .args = {"workspace", "list"},
       .replies = {Ok(R"({"workspaces":[)" + first + R"({"name":5}]})")},
       .requests = {{"GET", "/workspaces", ""}},
       .err = "Error: unmarshal product response data: invalid value for string field name: 5\n",
       .status = 1},
  });
}

// The data a command prints comes only from members the record knows; an
// unknown member is refused rather than silently dropped.
TEST_F(WorkspaceTest, RecordDecoding) {
  // One unknown member inside an otherwise valid list element.
  server.Reply(200, Envelope(R"({"workspaces":[{"id":"w1","extra":1}]})"));
  CliResult r = RunAPI({"workspace", "list"});
  EXPECT_EQ(r.status, 1);
  // Nothing may be printed before the failure.
  EXPECT_EQ(r.out, "");
  // Only the prefix and the field name are pinned, not the rest of the message.
  EXPECT_EQ(r.err.rfind("Error: unmarshal product response data: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("extra"), std::string::npos) << r.err;
}

// What the command line never reaches: the SDK's own refusals, made before
// anything is sent.
TEST_F(WorkspaceTest, SDKRefusals) {
  // A default-constructed handle, filled only by a call that succeeds.
  sdk::WorkspaceHandle h;
  // An empty workspace ID is refused when the handle is made.
  EXPECT_EQ(client->Workspace("", &h), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(client->EnsureWorkspace(bg, "", &h), sdk::ErrNameRequired);
  ::tidewell::sdk::product::DBConnectionResult db;
  // A handle made without a client must not be dereferenced.
  EXPECT_EQ(sdk::WorkspaceHandle().DBConnection(bg, &db), sdk::ErrWorkspaceRequired);
  // The account's connection lookup refuses an empty workspace on its own, before any request.
  EXPECT_EQ(client->Account().DBConnection(bg, "", &db), sdk::ErrWorkspaceRequired);
  ::tidewell::sdk::product::WorkspaceClaimResult claim;
  EXPECT_EQ(client->Workspaces().Claim(bg, "", &claim), sdk::ErrWorkspaceRequired);
  // delete refuses an empty ID with ErrIDRequired, not ErrWorkspaceRequired, matching the command
  // line's delete case.
  EXPECT_EQ(client->Workspaces().Delete(bg, ""), sdk::ErrIDRequired);
  // All six refusals above happened without a request.
  EXPECT_TRUE(server.requests().empty());

  // A handle made from an ID alone carries that ID and leaves the name empty, as the get word
  // prints it.
  ASSERT_EQ(client->Workspace("w1", &h), nullptr);
  EXPECT_EQ(h.ID(), "w1");
  EXPECT_EQ(h.Name(), "");
}

// Each line lists a message's fields as name=number and type. A json= suffix marks a field whose
// JSON name is set explicitly, which is why DecodeAndPrint refuses githubLogin and iamUserId for a
// member.
TEST(WorkspaceRecords, WorkspaceSchema) {
  const char want[] =
      R"(Workspace: id=1 string; name=2 string; status=3 string; owner_id=4 string; created_at=5 string; access_status=6 string; invitation_id=7 string; owner_name=8 string; owner_email=9 string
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
  // Compares the whole file that defines Workspace, message by message, against want.
  ExpectSchema(::tidewell::sdk::product::Workspace::descriptor()->file(), "product/workspace.proto", {}, want);
}

// Pins the audit records, including the int64 totals and durations that may arrive as JSON text.
TEST(WorkspaceRecords, AuditSchema) {
  const char want[] =
      R"(AuditOperationLog: id=1 string; workspace_id=2 string; operator_user_id=3 string; operator_name_snapshot=4 string; method=5 string; path=6 string; route_pattern=7 string; query_json=8 string; request_body_json=9 string; response_body_json=10 string; status_code=11 int32; result=12 string; error_code=13 string; error_message=14 string; duration_ms=15 int64; client_ip=16 string; user_agent=17 string; request_id=18 string; action_type=19 string; resource_type=20 string; resource_id=21 string; resource_name=22 string; operation_summary=23 string; metadata_json=24 string; created_at=25 string
AuditLogListResult: items=1 repeated AuditOperationLog; total=2 int64; page=3 int32; page_size=4 int32
AuditLogOverviewResult: total=1 int64; success=2 int64; failed=3 int64
)";
  // The audit file is reached through AuditLogListResult's descriptor.
  ExpectSchema(::tidewell::sdk::product::AuditLogListResult::descriptor()->file(), "product/audit.proto", {}, want);
}

// Decoding with the protobuf JSON mapping, then printing as every command does.
TEST(WorkspaceRecords, DecodeAndPrint) {
  namespace pb = ::tidewell::sdk::product;

  // Each case decodes its input into one of these records and then either prints the expected text
  // or fails with an error naming the given field; "" marks the part that does not apply.
  pb::WorkspaceMember member;
  pb::WorkspaceMemberRole role;
  pb::CurrentWorkspacePrincipalResult principal;
  pb::AuditLogListResult page;
  pb::AuditLogOverviewResult overview;
  // createdAt and created_at both decode. The role ID "7" prints as 7, and a role with only empty
  // fields prints {}. The 64-bit totals and durations may arrive as text, and JSON kept as text
  // must arrive as a string. failed=0 is left out of the output.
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
  // iam_context was absent from the input, so the decoded record leaves it unset rather than
  // creating an empty one.
  EXPECT_FALSE(principal.has_iam_context());
  // Reading the unset sub-record returns its defaults, so the effective role reads as empty.
  EXPECT_EQ(principal.iam_context().effective_role_id(), "");
}

// The SDK calls behind the shortcuts, checked where the command line cannot
// see: the duplicate's details, the dashboard's own workspace check.
TEST_F(WorkspaceTest, SDKEnsureAndDashboard) {
  // Two exact matches for Sales, so ensure must refuse.
  server.Reply(200, Envelope(R"({"workspaces":[{"id":"w1","name":"Sales"},{"id":"w2","name":"Sales"}]})"));
  sdk::WorkspaceHandle h;
  Err e = client->EnsureWorkspace(bg, "Sales", &h);
  // The error is a typed sdk::Error whose code, message and details map can be read apart from its
  // text.
  const auto* dup = As<sdk::Error>(e);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->code, "ErrDuplicateName");
  EXPECT_EQ(dup->message, "workspace name is not unique: Sales");
  // The details name the kind of object and the duplicated name, so a caller can tell which lookup
  // failed.
  EXPECT_EQ(dup->details, (std::map<std::string, std::string>{{"kind", "workspace"}, {"name", "Sales"}}));
  // A refused ensure leaves the handle without an ID.
  EXPECT_EQ(h.ID(), "");
  // Only the lookup was sent; no create follows a duplicate.
  ASSERT_EQ(server.requests().size(), 1u);

  // A created workspace's handle carries the new ID and the name as given.
  server.Reply(200, Envelope(R"({"workspaces":[{"id":"w1","name":"sales"},{"id":"w3","name":"Sales Team"}]})"));
  // Neither listed name matches "Sales" exactly, so this second reply answers the create request.
  server.Reply(200, Envelope(R"({"id":"w7"})"));
  ASSERT_EQ(client->EnsureWorkspace(bg, "Sales", &h), nullptr);
  EXPECT_EQ(h.ID(), "w7");
  // The name comes from the argument, not from the create reply, which carries only the ID.
  EXPECT_EQ(h.Name(), "Sales");
  // The handle keeps a pointer to the client that made it, which its later calls go through.
  EXPECT_EQ(h.client(), client.get());
  // The lookup and the create add two requests to the one from the refused ensure.
  ASSERT_EQ(server.requests().size(), 3u);

  sdk::TaskExecutionOverviewResult r;
  r.Total = 9;
  // The dashboard checks for a workspace itself and refuses before sending; the count below
  // staying at 3 shows this.
  EXPECT_EQ(client->Dashboard("").TaskExecutionOverview(bg, &r), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace
}  // namespace dux::testing

// The `iam` group end to end, IAMService underneath it, and the IAM records.
#include "product-sdk/iam.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/records.h"
#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

// Adds nothing to ApiCaseTest. The tests get its stub server, client, the bg value and the
// RunCases and RunAPI helpers under their own suite name.
class IAMTest : public ApiCaseTest {};

// The reply mixes camelCase and snake_case member names. It also holds a false capability, an
// empty attributes map and map keys out of order, so kSchemaOut can show how each of these is
// printed.
const char kSchemaData[] =
    R"({"schemaVersion":"v3","capabilities":{"zenquistActionsIncluded":true,"row_column_contract_ready":false},)"
    R"("actions":[{"action_id":"catalog.read","attributes":{"z":"1","a":"2"},"grant_scope_modes":["all","specific"]},)"
    R"({"actionId":"catalog.write","attributes":{}}],)"
    R"("operations":[{"action_id":"op","requirements":[{"resource_name":"r","options":{"k":"v"},"directOnly":true}]}],)"
    R"("request_id":"rq"})";
// Every name is printed in snake case, and the false capability and empty attributes map are
// dropped. Map keys come sorted ("a" before "z"). Members follow their field numbers, not the
// reply's order: grant_scope_modes (8) comes before attributes (13), and direct_only (5) before
// options (6). The text ends with a newline because the command prints one after the document.
const char kSchemaOut[] = R"({
  "schema_version": "v3",
  "capabilities": {
    "zenquist_actions_included": true
  },
  "actions": [
    {
      "action_id": "catalog.read",
      "grant_scope_modes": [
        "all",
        "specific"
      ],
      "attributes": {
        "a": "2",
        "z": "1"
      }
    },
    {
      "action_id": "catalog.write"
    }
  ],
  "operations": [
    {
      "action_id": "op",
      "requirements": [
        {
          "resource_name": "r",
          "direct_only": true,
          "options": {
            "k": "v"
          }
        }
      ]
    }
  ],
  "request_id": "rq"
}
)";

// lifecycleVersion arrived as the text "3" and prints as the number 3 because the field is int64.
// role_id "7" stays text because that field is a string. The false system_role is dropped.
const char kRolesOut[] = R"({
  "roles": [
    {
      "role_id": "7",
      "role_name": "Analyst",
      "lifecycle_version": 3,
      "created_at": 1700000000000
    }
  ],
  "trace_id": "t"
}
)";

// policy_version arrived as "5" and prints as a number. lifecycle_version stays the text "4"
// because that field is a string in this record. The members are ordered by field number (1, 3, 6,
// 7, 11, 12), and the false direct_policy_included capability is dropped.
const char kViewOut[] = R"({
  "role_id": "a/b",
  "policy_version": 5,
  "role_graph_version": "g1",
  "lifecycle_version": "4",
  "capabilities": {
    "zenquist_data_privileges_included": true
  },
  "direct_grants": [
    {
      "statement_id": "s1",
      "grant_delegatable": true
    }
  ]
}
)";

// The --json input, with member names in mixed case and one change whose remove is false.
const char kGrantsJSON[] =
    R"({"schema_version":"v3","expected_policy_version":4,"Expected_Role_Lifecycle_Version":2,"request_id":"g1",)"
    R"("changes":[{"remove":false,"action_id":"read"},{"REMOVE":true,"action_id":"write","condition_hash":"h"}]})";
// The body sent for kGrantsJSON: names in lower case, the false remove left out, the true one
// kept, and the changes in their given order.
const char kGrantsBody[] =
    R"({"schema_version":"v3","expected_policy_version":4,"expected_role_lifecycle_version":2,"request_id":"g1",)"
    R"("changes":[{"action_id":"read"},{"remove":true,"action_id":"write","condition_hash":"h"}]})";

// Each row runs one command line against queued replies. It checks every request sent (method,
// path, workspace as sent, then body) and the exact output. The workspace appears percent-escaped
// in the path but unescaped in the third item, as the "w 3" row shows.
TEST_F(IAMTest, EveryWord) {
  // The file's content differs from the --json text in the same row, so the request body shows
  // which input was read.
  const std::string lifecycleFile = WriteFile(
      "lifecycle.json", R"({"target_state":"retired","reason_code":"cleanup","Expected_Lifecycle_Version":3})");
  RunCases({
      {.name = "permission-schema sends the configured workspace and its role",
       .config = kRoleConfig,
       .args = {"iam", "permission-schema"},
       .replies = {Ok(kSchemaData)},
       .requests = {{"GET", "/workspaces/w1/iam/permissions/schema", "w1", std::nullopt, "12"}},
       .out = kSchemaOut},
      {.name = "roles: 64-bit members as numbers whatever the data's form",
       .config = kRoleConfig,
       .args = {"iam", "roles", "--workspace-id", "w2"},
       .replies = {Ok(
           R"({"roles":[{"role_id":"7","roleName":"Analyst","lifecycleVersion":"3","created_at":1700000000000,)"
           R"("system_role":false}],"trace_id":"t"})")},
       .requests = {{"GET", "/workspaces/w2/iam/roles", "w2"}},
       .out = kRolesOut},
      {.name = "create-role without JSON sends an empty record",
       .config = kRoleConfig,
       .args = {"iam", "create-role"},
       .replies = {Ok(R"({"role_id":"9","role_version":1,"provisioningState":"ready"})")},
       .requests = {{"POST", "/workspaces/w1/iam/roles", "w1", "{}", "12"}},
       .out = "{\n  \"role_id\": \"9\",\n  \"role_version\": 1,\n  \"provisioning_state\": \"ready\"\n}\n"},
      {.name = "create-role reads field names without regard to case and nothing else",
       .args = {"-workspace-id", "w2", "iam", "create-role", "--json",
                R"({"NAME":"Ops","Description":"d <x>","schemaVersion":"ignored","SCHEMA_version":"v3","extra":[1],)"
                R"("request_id":"r1"})"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/workspaces/w2/iam/roles", "w2",
                     R"({"name":"Ops","description":"d \u003cx\u003e","schema_version":"v3","request_id":"r1"})"}},
       .out = "{}\n"},
      {.name = "role-permission-view escapes a slash inside the role ID",
       .args = {"iam", "role-permission-view", "--workspace-id", "w1", "--role-id", "a/b"},
       .replies = {Ok(R"({"role_id":"a/b","lifecycle_version":"4","role_graph_version":"g1","policy_version":"5",)"
                      R"("capabilities":{"zenquistDataPrivilegesIncluded":true,"direct_policy_included":false},)"
                      R"("direct_grants":[{"statement_id":"s1","grant_delegatable":true}]})")},
       .requests = {{"GET", "/workspaces/w1/iam/roles/a%2Fb/permission-view", "w1"}},
       .out = kViewOut},
      {.name = "update-role leaves a zero version out and keeps spaces",
       .args = {"iam", "update-role", "--workspace-id", "w1", "--role-id", " r 1 ", "--json",
                R"({"name":"New","expected_lifecycle_version":0})"},
       .replies = {Ok(R"({"role":{"role_id":" r 1 ","lifecycle_version":"2"},"idempotent_replay":false})")},
       .requests = {{"PATCH", "/workspaces/w1/iam/roles/%20r%201%20", "w1", R"({"name":"New"})"}},
       .out = "{\n  \"role\": {\n    \"role_id\": \" r 1 \",\n    \"lifecycle_version\": 2\n  }\n}\n"},
      {.name = "update-role sends a version as a number",
       .args = {"iam", "update-role", "--workspace-id", "w1", "--role-id", "analyst", "--json",
                R"({"description":"x","expected_lifecycle_version":7})"},
       .replies = {Ok(R"({"idempotent_replay":true})")},
       .requests = {{"PATCH", "/workspaces/w1/iam/roles/analyst", "w1",
                     R"({"description":"x","expected_lifecycle_version":7})"}},
       .out = "{\n  \"idempotent_replay\": true\n}\n"},
      {.name = "update-role-lifecycle reads only the file when both are given",
       .args = {"iam", "update-role-lifecycle", "--workspace-id", "w1", "--role-id", "r1", "--json",
                R"({"target_state":"active"})", "--json-file", lifecycleFile},
       .replies = {Ok(R"({"role":{"lifecycle_state":"retired"}})")},
       .requests = {{"PUT", "/workspaces/w1/iam/roles/r1/lifecycle", "w1",
                     R"({"target_state":"retired","reason_code":"cleanup","expected_lifecycle_version":3})"}},
       .out = "{\n  \"role\": {\n    \"lifecycle_state\": \"retired\"\n  }\n}\n"},
      {.name = "update-role-lifecycle without JSON",
       .args = {"iam", "update-role-lifecycle", "--workspace-id", "w1", "--role-id", "r1"},
       .replies = {Ok("{}")},
       .requests = {{"PUT", "/workspaces/w1/iam/roles/r1/lifecycle", "w1", "{}"}},
       .out = "{}\n"},
      {.name = "role-delete-impact puts the version in the query",
       .args = {"iam", "role-delete-impact", "--workspace-id", "w1", "--role-id", "r1", "--expected-lifecycle-version",
                "12"},
       .replies = {Ok(R"({"role":{"role_id":"r1"},"direct_binding_count":"2","blocked":true})")},
       .requests = {{"GET", "/workspaces/w1/iam/roles/r1/delete-impact?expected_lifecycle_version=12", "w1"}},
       .out =
           "{\n  \"role\": {\n    \"role_id\": \"r1\"\n  },\n  \"direct_binding_count\": 2,\n  \"blocked\": true\n}\n"},
      {.name = "delete-role sends its record as a body",
       .args = {"iam", "delete-role", "--workspace-id", "w1", "--role-id", "r1"},
       .replies = {Ok(R"({"role":{"role_id":"r1","lifecycle_state":"deleted"}})")},
       .requests = {{"DELETE", "/workspaces/w1/iam/roles/r1", "w1", "{}"}},
       .out = "{\n  \"role\": {\n    \"role_id\": \"r1\",\n    \"lifecycle_state\": \"deleted\"\n  }\n}\n"},
      {.name = "delete-role with a null document",
       .args = {"iam", "delete-role", "--workspace-id", "w1", "--role-id", "r1", "--json", "null"},
       .replies = {Ok("{}")},
       .requests = {{"DELETE", "/workspaces/w1/iam/roles/r1", "w1", "{}"}},
       .out = "{}\n"},
      {.name = "validate-object-grants keeps the changes' order and leaves a false remove out",
       .args = {"iam", "validate-object-grants", "--workspace-id", "w1", "--resource-type", "table", "--resource-id",
                "t 1", "--role-id", "r1", "--json", kGrantsJSON},
       .replies = {Ok(R"({"validate_only":true,"addedCount":"1","removed_count":1})")},
       .requests = {{"POST", "/workspaces/w1/iam/permissions/objects/table/t%201/roles/r1/grants:validate", "w1",
                     kGrantsBody}},
       .out = "{\n  \"added_count\": 1,\n  \"removed_count\": 1,\n  \"validate_only\": true\n}\n"},
      {.name = "apply-object-grants sends the same body with PUT",
       .args = {"iam", "apply-object-grants", "--workspace-id", "w1", "--resource-type", "table", "--resource-id",
                "t 1", "--role-id", "r1", "--json", kGrantsJSON},
       .replies = {Ok(R"({"validateOnly":false,"policy_version":5})")},
       .requests = {{"PUT", "/workspaces/w1/iam/permissions/objects/table/t%201/roles/r1/grants", "w1", kGrantsBody}},
       .out = "{\n  \"policy_version\": 5\n}\n"},
      {.name = "object-permission-view: an escaped workspace in the path, as given in the header",
       .config = kRoleConfig,
       .args = {"iam", "object-permission-view", "--workspace-id", "w 3", "--resource-type", "table", "--resource-id",
                "t1"},
       .replies = {Ok(R"({"owner":{"role_id":"r1","ownershipVersion":"2"},)"
                      R"("all_scope_grants":[{"role_id":"r2","policy_version":1}]})")},
       .requests = {{"GET", "/workspaces/w%203/iam/permissions/objects/table/t1/permission-view", "w 3"}},
       .out = "{\n  \"owner\": {\n    \"role_id\": \"r1\",\n    \"ownership_version\": 2\n  },\n"
              "  \"all_scope_grants\": [\n    {\n      \"role_id\": \"r2\",\n      \"policy_version\": 1\n    }\n  "
              "]\n}\n"},
      {.name = "a server failure is returned unchanged",
       .args = {"iam", "roles", "--workspace-id", "w1"},
       .replies = {Response(403, R"({"code":"IAM_DENIED","msg":"no"})")},
       .requests = {{"GET", "/workspaces/w1/iam/roles", "w1"}},
       .err = "Error: [IAM_DENIED] no\n",
       .status = 1},
  });
}

// No row queues a reply, so each one must fail before anything is sent. Together the rows fix the
// order of the checks: the workspace before the input file, reading the file before --json,
// parsing before the role ID, and the ID checks before the path check.
TEST_F(IAMTest, ErrorsBeforeAnyRequest) {
  // A path under the test home that nothing creates, so opening it fails.
  const std::string missing = home() + "/missing.json";
  RunCases({
      {.name = "words are matched in full",
       .config = kRoleConfig,
       .args = {"iam", "role"},
       .err = "Error: unknown iam subcommand: role\n",
       .status = 1},
      {.name = "no workspace, before the input is read",
       .args = {"iam", "create-role", "--json-file", missing},
       .err = kNoWorkspace,
       .status = 1},
      {.name = "an unreadable file",
       .config = kRoleConfig,
       .args = {"iam", "create-role", "--json-file", missing, "--json", "{}"},
       .err = "Error: open " + missing + ": no such file or directory\n",
       .status = 1},
      {.name = "a blank document",
       .config = kRoleConfig,
       .args = {"iam", "create-role", "--json", " "},
       .err = "Error: parse --json: unexpected end of JSON input\n",
       .status = 1},
      {.name = "a document that is not an object",
       .config = kRoleConfig,
       .args = {"iam", "create-role", "--json", "[]"},
       .err = "Error: parse --json: cannot unmarshal array into value of type IAMRoleCreateRequest\n",
       .status = 1},
      {.name = "a quoted number",
       .config = kRoleConfig,
       .args = {"iam", "update-role", "--role-id", "r1", "--json", R"({"expected_lifecycle_version":"3"})"},
       .err =
           "Error: parse --json: cannot unmarshal string into field IAMRoleUpdateRequest.expected_lifecycle_version of "
           "type int64\n",
       .status = 1},
      {.name = "malformed JSON fails before the missing role",
       .config = kRoleConfig,
       .args = {"iam", "update-role", "--json", "{"},
       .err = "Error: parse --json: unexpected end of JSON input\n",
       .status = 1},
      {.name = "no role ID",
       .config = kRoleConfig,
       .args = {"iam", "update-role", "--json", R"({"name":"x"})"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      {.name = "no version",
       .config = kRoleConfig,
       .args = {"iam", "role-delete-impact", "--role-id", "r1"},
       .err = "Error: [ErrVersionRequired] version is required\n",
       .status = 1},
      {.name = "a negative version",
       .config = kRoleConfig,
       .args = {"iam", "role-delete-impact", "--role-id", "r1", "--expected-lifecycle-version", "-1"},
       .err = "Error: [ErrVersionRequired] version is required\n",
       .status = 1},
      {.name = "no resource type",
       .config = kRoleConfig,
       .args = {"iam", "validate-object-grants", "--resource-id", "t1", "--role-id", "r1"},
       .err = "Error: [ErrTypeRequired] type is required\n",
       .status = 1},
      {.name = "no resource ID",
       .config = kRoleConfig,
       .args = {"iam", "object-permission-view", "--resource-type", "table"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      {.name = "no role ID for grants",
       .config = kRoleConfig,
       .args = {"iam", "apply-object-grants", "--resource-type", "table", "--resource-id", "t1"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      // A dot segment would make the path name the roles collection itself.
      {.name = "a role ID that is a dot segment",
       .config = kRoleConfig,
       .args = {"iam", "delete-role", "--role-id", ".."},
       .err = "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n",
       .status = 1},
  });
}

// Data the records do not describe is refused, not dropped.
TEST_F(IAMTest, ResponseDecoding) {
  // The role view's lifecycle_version is a string field, so the number 4 cannot be decoded.
  server.Reply(200, Envelope(R"({"role_id":"r1","lifecycle_version":4})"));
  CliResult r = RunAPI({"iam", "role-permission-view", "--workspace-id", "w1", "--role-id", "r1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The decoding error names the member it refused, so a user can see which part of the reply did
  // not fit.
  EXPECT_EQ(r.err.rfind("Error: unmarshal product response data: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("lifecycle_version"), std::string::npos) << r.err;
}

TEST_F(IAMTest, GroupUsage) { ExpectGroupUsage("iam", "roles"); }

// Used by every row of WordUsage below; each call adds a word, a method name and that word's own
// option text.
const UsageText Usage("iam", "IAMService", kWorkspaceOpt);

TEST_F(IAMTest, WordUsage) {
  // Opt takes an option name and the placeholder shown for it; the role-delete-impact row also
  // passes an "int" kind before its placeholder.
  const std::string role = Opt("role-id", "roleID");
  const std::string object = Opt("resource-id", "resourceID") + Opt("resource-type", "resourceType");
  ExpectWordUsages(
      "iam",
      {
          {"permission-schema", Usage("permission-schema", "PermissionSchema", "")},
          {"roles", Usage("roles", "Roles", "")},
          {"create-role", Usage("create-role", "CreateRole", kJSONOpts)},
          {"role-permission-view", Usage("role-permission-view", "RolePermissionView", role)},
          {"update-role", Usage("update-role", "UpdateRole", {kJSONOpts, role})},
          {"update-role-lifecycle", Usage("update-role-lifecycle", "UpdateRoleLifecycle", {kJSONOpts, role})},
          {"role-delete-impact", Usage("role-delete-impact", "RoleDeleteImpact",
                                       {Opt("expected-lifecycle-version", "int", "expectedLifecycleVersion"), role})},
          {"delete-role", Usage("delete-role", "DeleteRole", {kJSONOpts, role})},
          {"validate-object-grants",
           Usage("validate-object-grants", "ValidateObjectGrants", {kJSONOpts, object, role})},
          {"apply-object-grants", Usage("apply-object-grants", "ApplyObjectGrants", {kJSONOpts, object, role})},
          {"object-permission-view", Usage("object-permission-view", "ObjectPermissionView", object)},
      });
  // The words without JSON input do not take it.
  for (const std::string word :
       {"permission-schema", "roles", "role-permission-view", "role-delete-impact", "object-permission-view"}) {
    // These words define no json option, so the flag parser rejects it with status 2 before any
    // request.
    CliResult r = RunAPI({"iam", word, "--workspace-id", "w1", "--json", "{}"});
    EXPECT_EQ(r.status, 2) << word;
    EXPECT_EQ(r.err.rfind("flag provided but not defined: -json\n", 0), 0u) << r.err;
  }
  // Neither the usage listings nor the rejected options reach the server.
  EXPECT_TRUE(server.requests().empty());
}

// IAMService's own checks, in their order, for callers other than the
// command line; none of them sends anything.
TEST_F(IAMTest, SDKChecks) {
  // A service with an empty workspace, to show where the workspace check falls among the others.
  sdk::IAMService none = client->IAM("");
  sdk::IAMService w1 = client->IAM("w1");
  pb::IAMRoleListResult roles;
  pb::IAMRoleCreateResult created;
  pb::IAMRoleMutationResult mutated;
  pb::IAMRoleDeleteImpactResult impact;
  pb::IAMRolePermissionViewResult view;
  pb::IAMObjectGrantsMutationResult grants;
  pb::IAMObjectPermissionViewResult object;
  pb::IAMObjectGrantsMutationRequest grantsReq;

  EXPECT_EQ(none.Roles(bg, &roles), sdk::ErrWorkspaceRequired);
  // The workspace check fires even with no result record to fill.
  EXPECT_EQ(none.PermissionSchema(bg, nullptr), sdk::ErrWorkspaceRequired);

  // An absent request is refused first in the role calls.
  Err e = none.CreateRole(bg, nullptr, &created);
  // A missing request is an sdk::Error with only code and message set. Text() renders it as
  // "[code] message", the same form the command line prints after "Error: ".
  const auto* missing = As<sdk::Error>(e);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->code, "ErrRequestRequired");
  EXPECT_EQ(missing->message, "request is required");
  EXPECT_EQ(missing->status, 0);
  EXPECT_EQ(missing->request_id, "");
  EXPECT_TRUE(missing->details.empty());
  EXPECT_EQ(e->Text(), "[ErrRequestRequired] request is required");
  // Even with an empty ID and no workspace, each role mutation reports the missing request first.
  for (Err got : {none.UpdateRole(bg, "", nullptr, &mutated), none.UpdateRoleLifecycle(bg, "", nullptr, &mutated),
                  none.DeleteRole(bg, "", nullptr, &mutated)}) {
    ASSERT_NE(As<sdk::Error>(got), nullptr);
    EXPECT_EQ(As<sdk::Error>(got)->code, "ErrRequestRequired");
  }
  pb::IAMRoleUpdateRequest update;
  // With a request present, the workspace is checked next, then the ID, then the dot-segment test.
  EXPECT_EQ(none.UpdateRole(bg, "r1", &update, &mutated), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(w1.UpdateRole(bg, "", &update, &mutated), sdk::ErrIDRequired);
  EXPECT_EQ(w1.RolePermissionView(bg, ".", &view), sdk::ErrPathIDInvalid);

  // The version comes before everything else.
  EXPECT_EQ(none.RoleDeleteImpact(bg, "", 0, &impact), sdk::ErrVersionRequired);
  // A negative version is refused like zero, so only versions of at least 1 pass.
  EXPECT_EQ(none.RoleDeleteImpact(bg, "", -1, &impact), sdk::ErrVersionRequired);
  // Once the version passes, the workspace and then the role ID are checked.
  EXPECT_EQ(none.RoleDeleteImpact(bg, "r1", 1, &impact), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(w1.RoleDeleteImpact(bg, "", 1, &impact), sdk::ErrIDRequired);

  // In the object-grant calls the request is tested last.
  EXPECT_EQ(none.ApplyObjectGrants(bg, "", "", "", nullptr, &grants), sdk::ErrWorkspaceRequired);
  // Here the resource type is checked before either ID, and the missing request only after all of
  // them.
  EXPECT_EQ(w1.ApplyObjectGrants(bg, "", "", "", nullptr, &grants), sdk::ErrTypeRequired);
  EXPECT_EQ(w1.ValidateObjectGrants(bg, "table", "", "", nullptr, &grants), sdk::ErrIDRequired);
  // The resource ID and role ID share ErrIDRequired, so the error alone does not say which one is
  // empty.
  EXPECT_EQ(w1.ValidateObjectGrants(bg, "table", "t1", "", nullptr, &grants), sdk::ErrIDRequired);
  // ".." is refused as the resource type too, not only as an ID.
  EXPECT_EQ(w1.ValidateObjectGrants(bg, "..", "t1", "r1", &grantsReq, &grants), sdk::ErrPathIDInvalid);
  e = w1.ApplyObjectGrants(bg, "table", "t1", "r1", nullptr, &grants);
  ASSERT_NE(As<sdk::Error>(e), nullptr);
  EXPECT_EQ(As<sdk::Error>(e)->code, "ErrRequestRequired");
  // The object view checks workspace, then type, then ID.
  EXPECT_EQ(none.ObjectPermissionView(bg, "", "", &object), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(w1.ObjectPermissionView(bg, "", "t1", &object), sdk::ErrTypeRequired);
  EXPECT_EQ(w1.ObjectPermissionView(bg, "table", "", &object), sdk::ErrIDRequired);

  // Every check above ran without sending anything.
  EXPECT_TRUE(server.requests().empty());
}

// A response that fails half way leaves nothing of itself in the caller's
// record, nor anything of an earlier result.
TEST_F(IAMTest, SDKFailureLeavesNoResult) {
  // A value left from an earlier call, to show that a failed call clears it rather than keeping
  // it.
  pb::IAMRolePermissionViewResult view;
  view.set_trace_id("earlier");
  // The number 4 does not fit the string lifecycle_version field, so decoding fails after role_id
  // may already have been read.
  server.Reply(200, Envelope(R"({"role_id":"r1","lifecycle_version":4})"));
  EXPECT_NE(client->IAM("w1").RolePermissionView(bg, "r1", &view), nullptr);
  // A byte size of zero means every field is at its default: neither "r1" nor "earlier" survived.
  EXPECT_EQ(view.ByteSizeLong(), 0u) << view.DebugString();

  // A reply that fits decodes normally into the same record.
  server.Reply(200, Envelope(R"({"role_id":"r1"})"));
  ASSERT_EQ(client->IAM("w1").RolePermissionView(bg, "r1", &view), nullptr);
  EXPECT_EQ(view.role_id(), "r1");
  ASSERT_EQ(server.requests().size(), 2u);
}

// A caller that passes no result record still makes the call and hears of
// its failure.
TEST_F(IAMTest, SDKWithoutResultRecord) {
  pb::IAMRoleDeleteRequest del;
  del.set_reason_code("cleanup");
  // The reply is decoded even though no record receives it.
  server.Reply(200, Envelope(R"({"role":{"role_id":"r1"}})"));
  // A null result record is allowed; the call still succeeds and sends its request.
  EXPECT_EQ(client->IAM("w1").DeleteRole(bg, "r1", &del, nullptr), nullptr);
  // This body is not wrapped by Envelope. Its code and msg are reported as the error even though
  // the status is 200.
  server.Reply(200, R"({"code":"E1","msg":"in use"})");
  Err e = client->IAM("w1").Roles(bg, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Text(), "[E1] in use");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Only the set reason_code is in the body; the unset version and request ID are left out.
  ExpectRequest(reqs[0], {"DELETE", "/workspaces/w1/iam/roles/r1", "w1", R"({"reason_code":"cleanup"})"});
  ExpectRequest(reqs[1], {"GET", "/workspaces/w1/iam/roles", "w1"});
}

// Pins every IAM record's fields as one "name=number type" line per message, so an added,
// renumbered or retyped field shows up in the diff.
TEST(IAMRecords, Schema) {
  const char want[] = R"(IAMPermissionSchemaScopeOption: mode=1 string; enabled=2 bool; disabled_reason=3 string
IAMPermissionSchemaCapabilities: application_policy_actions_included=1 bool; zenquist_actions_included=2 bool; operation_requirements_included=3 bool; row_column_rule_schema_included=4 bool; data_privilege_transport_ready=5 bool; database_table_dcl_verified=6 bool; row_column_contract_ready=7 bool; row_column_enforcement_verified=8 bool
IAMPermissionSchemaResource: resource_type=1 string; schema_version=2 string; scope_options=3 repeated IAMPermissionSchemaScopeOption
IAMPermissionSchemaGrantAction: action_id=1 string; persistence_target=2 string; grant_scope_modes=3 repeated string; grant_inheritable=4 bool
IAMPermissionSchemaAction: action_id=1 string; resource_type=2 string; persistence_target=3 string; grantable=4 bool; grant_action=5 bool; grant_target_action_id=6 string; scope_options=7 repeated IAMPermissionSchemaScopeOption; grant_scope_modes=8 repeated string; inheritable=9 bool; grant_inheritable=10 bool; covering_action_ids=11 repeated string; description=12 string; attributes=13 map<string, string>; grant_supported=14 bool; grant_actions=15 repeated IAMPermissionSchemaGrantAction
IAMPermissionSchemaRequirement: resource_name=1 string; resource_type=2 string; action_ids=3 repeated string; mode=4 string; direct_only=5 bool; options=6 map<string, string>
IAMPermissionSchemaOperation: action_id=1 string; schema_version=2 string; requirements=3 repeated IAMPermissionSchemaRequirement
IAMPermissionSchemaResult: schema_version=1 string; capabilities=2 IAMPermissionSchemaCapabilities; resources=3 repeated IAMPermissionSchemaResource; actions=4 repeated IAMPermissionSchemaAction; operations=5 repeated IAMPermissionSchemaOperation; request_id=6 string; trace_id=7 string
IAMRoleSummary: role_id=1 string; role_name=2 string; description=3 string; lifecycle_state=4 string; lifecycle_version=5 int64; system_role=6 bool; protected_role=7 bool; policy_mutation_allowed=8 bool; created_at=9 int64; updated_at=10 int64; system_role_name=11 string
IAMRoleListResult: roles=1 repeated IAMRoleSummary; request_id=2 string; trace_id=3 string
IAMRoleCreateRequest: name=1 string; description=2 string; schema_version=3 string; request_id=4 string
IAMRoleCreateResult: role_id=1 string; role_version=2 int64; policy_version=3 int64; provisioning_state=4 string; provisioning_version=5 int64; provisioning_error_code=6 string; request_id=7 string; trace_id=8 string
IAMRoleUpdateRequest: name=1 string; description=2 string; expected_lifecycle_version=3 int64; request_id=4 string
IAMRoleLifecycleRequest: target_state=1 string; reason_code=2 string; expected_lifecycle_version=3 int64; request_id=4 string
IAMRoleDeleteRequest: reason_code=1 string; expected_lifecycle_version=2 int64; request_id=3 string
IAMRoleRecord: workspace_id=1 string; role_id=2 string; role_name=3 string; description=4 string; lifecycle_state=5 string; lifecycle_version=6 int64; system_role=7 bool
IAMRoleMutationResult: role=1 IAMRoleRecord; idempotent_replay=2 bool
IAMRoleDeleteImpactResult: role=1 IAMRoleRecord; direct_binding_count=2 int64; default_role_count=3 int64; parent_inheritance_count=4 int64; child_inheritance_count=5 int64; active_ownership_count=6 int64; active_policy_grant_count=7 int64; pending_operation_count=8 int64; blocked=9 bool
IAMRolePermissionViewCapabilities: direct_policy_included=1 bool; inherited_policy_included=2 bool; effective_policy_included=3 bool; zenquist_data_privileges_included=4 bool; ownership_impact_included=5 bool; caller_editable_state_included=6 bool
IAMRolePermissionGrant: policy_version=1 int64; statement_id=2 string; statement_kind=3 string; action_id=4 string; resource_type=5 string; scope_mode=6 string; resource_id=7 string; resource_key=8 string; grant_index_key=9 string; condition_hash=10 string; target_action_id=11 string; grant_scope_mode=12 string; grant_delegatable=13 bool
IAMRolePermissionViewResult: role_id=1 string; schema_version=2 string; policy_version=3 int64; policy_hash=4 string; role_kind=5 string; role_graph_version=6 string; lifecycle_version=7 string; system_role=8 bool; protected_role=9 bool; policy_mutation_allowed=10 bool; capabilities=11 IAMRolePermissionViewCapabilities; direct_grants=12 repeated IAMRolePermissionGrant; request_id=13 string; trace_id=14 string
IAMObjectGrantChange: remove=1 bool; action_id=2 string; condition_hash=3 string
IAMObjectGrantsMutationRequest: schema_version=1 string; expected_policy_version=2 int64; expected_role_lifecycle_version=3 int64; request_id=4 string; changes=5 repeated IAMObjectGrantChange
IAMObjectGrantsMutationResult: workspace_id=1 string; resource_type=2 string; resource_id=3 string; target_role_id=4 string; previous_policy_version=5 int64; policy_version=6 int64; statement_count=7 int64; added_count=8 int64; removed_count=9 int64; idempotent_replay=10 bool; canonical_policy_hash=11 string; validate_only=12 bool; request_id=13 string; trace_id=14 string
IAMObjectPermissionOwner: role_id=1 string; ownership_version=2 int64; ownership_status=3 string; ownership_audit_id=4 string; created_by_principal=5 string; created_by_role_id=6 string
IAMObjectPermissionViewCapabilities: owner_included=1 bool; direct_specific_grants_included=2 bool; all_scope_grants_included=3 bool; inherited_grants_included=4 bool; system_sources_included=5 bool; zenquist_data_privileges_included=6 bool; editable_state_included=7 bool
IAMObjectPermissionGrant: role_id=1 string; policy_version=2 int64; statement_id=3 string; statement_kind=4 string; action_id=5 string; resource_type=6 string; scope_mode=7 string; resource_id=8 string; resource_key=9 string; grant_index_key=10 string; condition_hash=11 string; target_action_id=12 string; grant_scope_mode=13 string; grant_delegatable=14 bool
IAMObjectPermissionViewResult: workspace_id=1 string; resource_type=2 string; resource_id=3 string; owner=4 IAMObjectPermissionOwner; capabilities=5 IAMObjectPermissionViewCapabilities; direct_grants=6 repeated IAMObjectPermissionGrant; all_scope_grants=7 repeated IAMObjectPermissionGrant; request_id=8 string; trace_id=9 string
)";
  // The records are found through the file that defines IAMRoleSummary, and that file's path is
  // checked as well.
  ExpectSchema(pb::IAMRoleSummary::descriptor()->file(), "product/iam.proto", {}, want);
}

// Decoding with the protobuf JSON mapping, then printing as the words do.
TEST(IAMRecords, DecodeAndPrint) {
  // Each case gives its input, the printed result expected on success, and a fragment the error
  // must contain on failure. A version given as the text "5" decodes into an int64, but a number
  // is refused for the string lifecycle_version. Members are accepted by either their JSON or
  // their field name. A number is refused inside a string map, and so is an unknown member. A
  // record left at its zero values prints as "{}".
  pb::IAMRoleRecord roleRecord;
  pb::IAMRolePermissionViewResult rolePermissionViewResult;
  pb::IAMObjectPermissionViewCapabilities objectPermissionViewCapabilities;
  pb::IAMPermissionSchemaRequirement permissionSchemaRequirement;
  pb::IAMRoleMutationResult roleMutationResult;
  pb::IAMRoleListResult roleListResult;
  // Each case decodes into its own record.
  ExpectDecodeAndPrint({
      {"a role record's version given as text prints as a number", &roleRecord,
       R"({"lifecycleVersion":"5","systemRole":true})", "{\n  \"lifecycle_version\": 5,\n  \"system_role\": true\n}\n",
       ""},
      {"the role view's version is text only", &rolePermissionViewResult, R"({"lifecycle_version":5})", "",
       "lifecycle_version"},
      {"a flag by either name", &objectPermissionViewCapabilities,
       R"({"zenquist_data_privileges_included":true,"ownerIncluded":false})",
       "{\n  \"zenquist_data_privileges_included\": true\n}\n", ""},
      {"a map of text only", &permissionSchemaRequirement, R"({"options":{"k":1}})", "", "options"},
      {"a mutation result at its zero values", &roleMutationResult, R"({"idempotentReplay":false})", "{}\n", ""},
      {"an unknown member", &roleListResult, R"({"roles":[],"next":1})", "", "next"},
  });
}

}  // namespace
}  // namespace dux::testing

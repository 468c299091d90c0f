// The `workspace-member` group end to end, and the invitation and role rules
// of WorkspaceMemberService underneath it.
#include "product-sdk/workspace_member.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/api_case.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

using WorkspaceMemberTest = ApiCaseTest;

// Raw member data as the server sends it: roleList uses the camelCase spelling while tag_list,
// github_login and iam_user_id use snake case, the role ID arrives as the text "3", and reserved
// is false.
const char kMemberData[] =
    R"({"id":"u1","name":"Ann","status":"active","reserved":false,"roleList":[{"id":"3","name":"admin"}],)"
    R"("tag_list":[{"id":5,"value":"ops"}],"github_login":"ann","iam_user_id":"i1"})";
// The printed form of kMemberData. Names come out in snake case, the role ID "3" becomes the
// number 3, and reserved=false is left out as a default value. Members print in field order, so
// iam_user_id comes before github_login even though the input lists them the other way round.
const char kMemberOut[] = R"({
  "id": "u1",
  "name": "Ann",
  "status": "active",
  "role_list": [
    {
      "id": 3,
      "name": "admin"
    }
  ],
  "tag_list": [
    {
      "id": 5,
      "value": "ops"
    }
  ],
  "iam_user_id": "i1",
  "github_login": "ann"
}
)";

// Each case runs the command line against the loopback server with the given config and scripted
// replies. It compares every request sent and the exact stdout, stderr and exit status. A case
// with no replies and no requests must send nothing.
TEST_F(WorkspaceMemberTest, EveryWord) {
  // Requests without --workspace-id fall back to wcfg. The role ID 12 is keyed by w1, so only the
  // current-principal case, which names w1, expects it in the request's fifth slot.
  const std::string cfg = R"({"workspace_id":"wcfg","workspace_current_role_ids":{"w1":"12"}})";
  RunCases({
      {.name = "current-principal posts no body and carries the role",
       .config = cfg,
       .args = {"workspace-member", "current-principal", "--workspace-id", "w1"},
       .replies = {Ok(R"({"user":"u1","isAdmin":true,"user_info":{"id":"u1","name":"Ann"}})")},
       .requests = {{"POST", "/user/info", "w1", std::nullopt, "12"}},
       .out = "{\n  \"user\": \"u1\",\n  \"is_admin\": true,\n  \"user_info\": {\n    \"id\": \"u1\",\n"
              "    \"name\": \"Ann\"\n  }\n}\n"},
      {.name = "members sends an empty object",
       .config = cfg,
       .args = {"workspace-member", "members"},
       .replies = {Ok(R"({"total":1,"user_list":[{"id":"u1"}]})")},
       .requests = {{"POST", "/user/list", "wcfg", "{}"}},
       .out = "{\n  \"total\": 1,\n  \"user_list\": [\n    {\n      \"id\": \"u1\"\n    }\n  ]\n}\n"},
      {.name = "members prints the same JSON with -o",
       .config = cfg,
       .args = {"-o", "workspace-member", "members"},
       .replies = {Ok(R"({"total":0})")},
       .requests = {{"POST", "/user/list", "wcfg", "{}"}},
       .out = "{}\n"},
      {.name = "invite by GitHub login without roles, normalised",
       .config = cfg,
       .args = {"workspace-member", "invite", "--name", "Ann", "--github-login", " @Octo-Cat "},
       .replies = {Ok(R"({"id":"u9"})")},
       .requests = {{"POST", "/user/create", "wcfg",
                     R"({"default_role_id":0,"github_login":"octo-cat","name":"Ann","role_id_list":[]})"}},
       .out = "{\n  \"id\": \"u9\"\n}\n"},
      {.name = "invite by e-mail with a role list",
       .config = cfg,
       .args = {"workspace-member", "invite", "--name", "Ann", "--email", "a@b.c", "--role-id-list", "4, 5",
                "--default-role-id", "5", "--description", "<d>"},
       .replies = {Ok(R"({"id":"u9"})")},
       .requests = {{"POST", "/user/create", "wcfg",
                     R"({"default_role_id":5,"description":"\u003cd\u003e","email":"a@b.c","name":"Ann",)"
                     R"("role_id_list":[4,5]})"}},
       .out = "{\n  \"id\": \"u9\"\n}\n"},
      {.name = "invite by mobile number",
       .config = cfg,
       .args = {"workspace-member", "invite", "--name", "Bo", "--mobile-number", "13800138000", "--role-id-list", "2",
                "--default-role-id", "2"},
       .replies = {Ok(R"({"id":"u8"})")},
       .requests = {{"POST", "/user/create", "wcfg",
                     R"({"default_role_id":2,"mobile_number":"13800138000","name":"Bo","role_id_list":[2]})"}},
       .out = "{\n  \"id\": \"u8\"\n}\n"},
      {.name = "invite without a contact sends nothing",
       .config = cfg,
       .args = {"workspace-member", "invite", "--name", "Ann"},
       .err = "Error: [ErrInvitationContactRequired] exactly one invitation contact is required\n",
       .status = 1},
      {.name = "invite with two contacts",
       .config = cfg,
       .args = {"workspace-member", "invite", "--name", "Ann", "--email", "a@b.c", "--mobile-number", "13800138000"},
       .err = "Error: [ErrInvitationContactConflict] email, mobile number, and github login cannot be combined\n",
       .status = 1},
      {.name = "invite with a mobile number that is not one",
       .config = cfg,
       .args = {"workspace-member", "invite", "--name", "Ann", "--mobile-number", "+8613800138000"},
       .err = "Error: [ErrInvitationMobileNumberInvalid] invitation mobile number must be an 11-digit mainland China "
              "number\n",
       .status = 1},
      {.name = "invite with a GitHub login that is not one",
       .config = cfg,
       .args = {"workspace-member", "invite", "--name", "Ann", "--github-login", "@-octo"},
       .err = "Error: [ErrInvitationGitHubLoginInvalid] github login must be 1-39 letters, digits, or hyphens and "
              "cannot start or end with a hyphen\n",
       .status = 1},
      {.name = "invite without a name",
       .config = cfg,
       .args = {"workspace-member", "invite", "--github-login", "octo"},
       .err = "Error: [ErrNameRequired] name is required\n",
       .status = 1},
      {.name = "invite by e-mail without a default role",
       .config = cfg,
       .args = {"workspace-member", "invite", "--name", "Ann", "--email", "a@b.c"},
       .err = "Error: [ErrDefaultRoleRequired] default role id is required\n",
       .status = 1},
      {.name = "member",
       .config = cfg,
       .args = {"workspace-member", "member", "--user-id", "u1"},
       .replies = {Ok(kMemberData)},
       .requests = {{"POST", "/user/detail_info", "wcfg", R"({"id":"u1"})"}},
       .out = kMemberOut},
      {.name = "update with a user ID and a name only",
       .config = cfg,
       .args = {"workspace-member", "update", "--user-id", "u1", "--name", "Ann"},
       .replies = {Ok(R"({"ignored":true})")},
       .requests = {{"POST", "/user/update_info", "wcfg",
                     R"({"description":"","id":"u1","name":"Ann","tag_list":[]})"}},
       .out = "workspace-member update: ok\n"},
      {.name = "update with a description",
       .config = cfg,
       .args = {"workspace-member", "update", "--user-id", "u1", "--name", "Ann", "--description", "lead"},
       .replies = {Response(200, R"({"code":0,"msg":"ok"})")},
       .requests = {{"POST", "/user/update_info", "wcfg",
                     R"({"description":"lead","id":"u1","name":"Ann","tag_list":[]})"}},
       .out = "workspace-member update: ok\n"},
      {.name = "set-roles drops items that are not integers",
       .config = cfg,
       .args = {"workspace-member", "set-roles", "--user-id", "u1", "--role-id-list", "1,x, 2,,3", "--default-role-id",
                "2"},
       .replies = {Ok("null")},
       .requests = {{"POST", "/user/update_role_list", "wcfg",
                     R"({"default_role_id":2,"id":"u1","role_id_list":[1,2,3]})"}},
       .out = "workspace-member set-roles: ok\n"},
      {.name = "set-roles with neither roles nor a default",
       .config = cfg,
       .args = {"workspace-member", "set-roles", "--user-id", "u1"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/user/update_role_list", "wcfg", R"({"default_role_id":0,"id":"u1","role_id_list":[]})"}},
       .out = "workspace-member set-roles: ok\n"},
      {.name = "set-roles with a default but no roles sends nothing",
       .config = cfg,
       .args = {"workspace-member", "set-roles", "--user-id", "u1", "--default-role-id", "5"},
       .err = "Error: [ErrDefaultRoleNotAssigned] default role must be included in assigned roles\n",
       .status = 1},
      {.name = "delete",
       .config = cfg,
       .args = {"workspace-member", "delete", "--user-id", "u1"},
       .replies = {Ok("[1]")},
       .requests = {{"POST", "/user/delete", "wcfg", R"({"id":"u1"})"}},
       .out = "workspace-member delete: ok\n"},
      {.name = "delete without a user ID",
       .config = cfg,
       .args = {"workspace-member", "delete"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      {.name = "delete without any workspace reports the workspace first",
       .args = {"workspace-member", "delete"},
       .err = kNoWorkspace,
       .status = 1},
      {.name = "update-status passes the action through",
       .config = cfg,
       .args = {"workspace-member", "update-status", "--user-id", "u1", "--action", "Whatever"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/user/update_status", "wcfg", R"({"action":"Whatever","id":"u1"})"}},
       .out = "workspace-member update-status: ok\n"},
      {.name = "update-status without an action",
       .config = cfg,
       .args = {"workspace-member", "update-status", "--user-id", "u1"},
       .err = "Error: [ErrActionRequired] action is required\n",
       .status = 1},
      {.name = "create-user-tag",
       .config = cfg,
       .args = {"workspace-member", "create-user-tag", "--name", "ops"},
       .replies = {Ok(R"({"id":"7"})")},
       .requests = {{"POST", "/user/tag/create", "wcfg", R"({"name":"ops"})"}},
       .out = "{\n  \"id\": 7\n}\n"},
      {.name = "user-tags sends an empty object",
       .config = cfg,
       .args = {"workspace-member", "user-tags"},
       .replies = {Ok(R"({"total":1,"tag_list":[{"id":7,"name":"ops"}]})")},
       .requests = {{"POST", "/user/tag/list", "wcfg", "{}"}},
       .out =
           "{\n  \"total\": 1,\n  \"tag_list\": [\n    {\n      \"id\": 7,\n      \"name\": \"ops\"\n    }\n  ]\n}\n"},
      {.name = "update-user-tag sends a negative ID",
       .config = cfg,
       .args = {"workspace-member", "update-user-tag", "--tag-id", "-4", "--name", "n"},
       .replies = {Ok(R"({"id":-4})")},
       .requests = {{"POST", "/user/tag/update", "wcfg", R"({"id":-4,"name":"n"})"}},
       .out = "{\n  \"id\": -4\n}\n"},
      {.name = "update-user-tag without an ID",
       .config = cfg,
       .args = {"workspace-member", "update-user-tag", "--name", "n"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      {.name = "delete-user-tag",
       .config = cfg,
       .args = {"workspace-member", "delete-user-tag", "--tag-id", "7"},
       .replies = {Ok(R"({"id":7})")},
       .requests = {{"POST", "/user/tag/delete", "wcfg", R"({"id":7})"}},
       .out = "{\n  \"id\": 7\n}\n"},
      {.name = "a tag ID that is not a number",
       .config = cfg,
       .args = {"workspace-member", "delete-user-tag", "--tag-id", "x"},
       .err = "invalid value \"x\" for flag -tag-id: parse error\n"
              "Usage: dux-cli workspace-member delete-user-tag [options]\n\n"
              "Product SDK: WorkspaceMemberService.DeleteUserTag\n\nOptions:\n"
              "  -tag-id int\n    \ttagID\n  -workspace-id string\n    \tWorkspace ID (default: from config)\n",
       .status = 2},
      {.name = "audit-logs sends no query",
       .config = cfg,
       .args = {"workspace-member", "audit-logs"},
       .replies = {Ok(R"({"items":[{"id":"a1","status_code":200}],"total":"1"})")},
       .requests = {{"GET", "/audit/logs", "wcfg"}},
       .out = "{\n  \"items\": [\n    {\n      \"id\": \"a1\",\n      \"status_code\": 200\n    }\n  ],\n"
              "  \"total\": 1\n}\n"},
      {.name = "audit-log-overview",
       .config = cfg,
       .args = {"workspace-member", "audit-log-overview"},
       .replies = {Ok(R"({"total":3,"success":2,"failed":1})")},
       .requests = {{"GET", "/audit/logs/overview", "wcfg"}},
       .out = "{\n  \"total\": 3,\n  \"success\": 2,\n  \"failed\": 1\n}\n"},
      {.name = "an envelope failure is returned unchanged",
       .config = cfg,
       .args = {"workspace-member", "members"},
       .replies = {Response(200, R"({"code":"E403","msg":"forbidden"})")},
       .requests = {{"POST", "/user/list", "wcfg", "{}"}},
       .err = "Error: [E403] forbidden\n",
       .status = 1},
      {.name = "a call without a result still fails on an error envelope",
       .config = cfg,
       .args = {"workspace-member", "delete", "--user-id", "u1"},
       .replies = {Response(200, R"({"code":"E1","msg":"in use"})")},
       .requests = {{"POST", "/user/delete", "wcfg", R"({"id":"u1"})"}},
       .err = "Error: [E1] in use\n",
       .status = 1},
      {.name = "an unknown word",
       .config = cfg,
       .args = {"workspace-member", "list"},
       .err = "Error: unknown workspace-member subcommand: list\n",
       .status = 1},
      {.name = "words are case-sensitive",
       .config = cfg,
       .args = {"workspace-member", "Members"},
       .err = "Error: unknown workspace-member subcommand: Members\n",
       .status = 1},
  });
}

// The group word alone, or with a help switch, must print the shared group usage text.
TEST_F(WorkspaceMemberTest, GroupUsage) { ExpectGroupUsage("workspace-member", "members"); }

// Builds each word's expected usage from the group word, the service name and the workspace
// option. The option lists below follow alphabetical flag order, the order the usage text prints
// them in. For example, -tag-id precedes -workspace-id in delete-user-tag's text in EveryWord.
const UsageText WordText("workspace-member", "WorkspaceMemberService", kWorkspaceOpt);

// Every one of the 14 words of the group must have its own usage text, listing exactly its options
// plus the workspace one.
TEST_F(WorkspaceMemberTest, WordUsage) {
  // The two-argument form is used for text options; only tag-id and default-role-id below name an
  // int type.
  const std::string userID = Opt("user-id", "userID");
  const std::string name = Opt("name", "name");
  // tag-id is parsed as an int by the flag parser, which is why "--tag-id x" ends in a parse error
  // with status 2, not in an SDK error.
  const std::string tagID = Opt("tag-id", "int", "tagID");
  const std::string defaultRole = Opt("default-role-id", "int", "defaultRoleID");
  // The role list is a plain text flag split on commas, not an int flag. Bad items are therefore
  // dropped quietly rather than refused, as set-roles shows in EveryWord.
  const std::string roleList = Opt("role-id-list", "roleIDList (comma-separated)");
  const std::string description = Opt("description", "description");
  // Words given "" define no option of their own; words given one Opt take a single option, and
  // the rest take a list.
  ExpectWordUsages(
      "workspace-member",
      {
          {"current-principal", WordText("current-principal", "CurrentPrincipal", "")},
          {"members", WordText("members", "Members", "")},
          {"invite", WordText("invite", "Invite",
                              {defaultRole, description, Opt("email", "email"), Opt("github-login", "githubLogin"),
                               Opt("mobile-number", "mobileNumber"), name, roleList})},
          {"member", WordText("member", "Member", userID)},
          {"update", WordText("update", "Update", {description, name, userID})},
          {"set-roles", WordText("set-roles", "SetRoles", {defaultRole, roleList, userID})},
          {"delete", WordText("delete", "Delete", userID)},
          {"update-status", WordText("update-status", "UpdateStatus", {Opt("action", "action"), userID})},
          {"create-user-tag", WordText("create-user-tag", "CreateUserTag", name)},
          {"user-tags", WordText("user-tags", "UserTags", "")},
          {"update-user-tag", WordText("update-user-tag", "UpdateUserTag", {name, tagID})},
          {"delete-user-tag", WordText("delete-user-tag", "DeleteUserTag", tagID)},
          {"audit-logs", WordText("audit-logs", "AuditLogs", "")},
          {"audit-log-overview", WordText("audit-log-overview", "AuditLogOverview", "")},
      });
}

// The invitation rules, in the order they are applied; a refused invitation
// sends nothing.
TEST_F(WorkspaceMemberTest, InvitationRules) {
  // The handle is bound to w1, so every refusal below comes from the argument rules, never from a
  // missing workspace.
  sdk::WorkspaceMemberService svc = client->WorkspaceMembers("w1");
  using namespace sdk;
  // 39 characters is the longest login accepted; login39 + "a" is the 40-character case that must
  // be refused.
  const std::string login39(39, 'a');
  // One Invite call: who is the name argument, defaultRole the default role ID, opts the options
  // applied in order, and body the exact JSON expected when the call is sent.
  struct Case {
    std::string name;
    std::string who;
    int64_t defaultRole;
    std::vector<CreateUserOption> opts;
    Err want;  // null: sent with body
    std::string body;
  };
  // The order is checked here. An empty name fails before any contact check, a second contact
  // fails before any pattern check (so "--bad--" reports a conflict), and the role rules come
  // last. Contacts blank after trimming count as absent. Mobile numbers are not trimmed and must
  // be 11 ASCII digits; one starting with 2 fails. Logins are trimmed, lose one leading @ and are
  // lower-cased; "@@octo" still fails. A GitHub invite may omit roles with default 0, but given
  // roles need their default in them. E-mail needs a positive default inside the list.
  const std::vector<Case> cases = {
      {"empty name before any contact check", "", 0, {}, ErrNameRequired, ""},
      {"no contact", "Ann", 1, {WithCreateUserRoleIDs({1})}, ErrInvitationContactRequired, ""},
      {"blank contacts count as none",
       "Ann",
       1,
       {WithCreateUserEmail(" "), WithCreateUserMobileNumber("\t"), WithCreateUserGitHubLogin("\xC2\xA0")},
       ErrInvitationContactRequired,
       ""},
      {"two contacts before any pattern",
       "Ann",
       1,
       {WithCreateUserEmail("a@b.c"), WithCreateUserGitHubLogin("--bad--")},
       ErrInvitationContactConflict,
       ""},
      {"mobile beginning with 2",
       "Ann",
       1,
       {WithCreateUserMobileNumber("23800138000")},
       ErrInvitationMobileNumberInvalid,
       ""},
      {"mobile of ten digits",
       "Ann",
       1,
       {WithCreateUserMobileNumber("1380013800")},
       ErrInvitationMobileNumberInvalid,
       ""},
      {"mobile of twelve digits",
       "Ann",
       1,
       {WithCreateUserMobileNumber("138001380001")},
       ErrInvitationMobileNumberInvalid,
       ""},
      {"mobile with a leading blank",
       "Ann",
       1,
       {WithCreateUserMobileNumber(" 13800138000")},
       ErrInvitationMobileNumberInvalid,
       ""},
      {"mobile with a trailing line feed",
       "Ann",
       1,
       {WithCreateUserMobileNumber("13800138000\n")},
       ErrInvitationMobileNumberInvalid,
       ""},
      {"mobile with non-ASCII digits",
       "Ann",
       1,
       {WithCreateUserMobileNumber("1380013800\xD9\xA1")},
       ErrInvitationMobileNumberInvalid,
       ""},
      {"a lone at sign", "Ann", 0, {WithCreateUserGitHubLogin("@")}, ErrInvitationGitHubLoginInvalid, ""},
      {"two at signs", "Ann", 0, {WithCreateUserGitHubLogin("@@octo")}, ErrInvitationGitHubLoginInvalid, ""},
      {"a 40-character login",
       "Ann",
       0,
       {WithCreateUserGitHubLogin(login39 + "a")},
       ErrInvitationGitHubLoginInvalid,
       ""},
      {"a leading hyphen", "Ann", 0, {WithCreateUserGitHubLogin("-octo")}, ErrInvitationGitHubLoginInvalid, ""},
      {"a trailing hyphen", "Ann", 0, {WithCreateUserGitHubLogin("octo-")}, ErrInvitationGitHubLoginInvalid, ""},
      {"a login with an underscore",
       "Ann",
       0,
       {WithCreateUserGitHubLogin("oc_to")},
       ErrInvitationGitHubLoginInvalid,
       ""},
      {"GitHub with roles and default 0",
       "Ann",
       0,
       {WithCreateUserGitHubLogin("octo"), WithCreateUserRoleIDs({1, 2})},
       ErrDefaultRoleRequired,
       ""},
      {"GitHub without roles and default 3",
       "Ann",
       3,
       {WithCreateUserGitHubLogin("octo")},
       ErrDefaultRoleNotAssigned,
       ""},
      {"e-mail with default 0 and no roles", "Ann", 0, {WithCreateUserEmail("a@b.c")}, ErrDefaultRoleRequired, ""},
      {"e-mail with a negative default",
       "Ann",
       -5,
       {WithCreateUserEmail("a@b.c"), WithCreateUserRoleIDs({-5})},
       ErrDefaultRoleRequired,
       ""},
      {"e-mail with a default outside the roles",
       "Ann",
       5,
       {WithCreateUserEmail("a@b.c"), WithCreateUserRoleIDs({4})},
       ErrDefaultRoleNotAssigned,
       ""},
      {"e-mail with roles holding the default",
       "Ann",
       5,
       {WithCreateUserEmail("a@b.c"), WithCreateUserRoleIDs({4, 5})},
       nullptr,
       R"({"default_role_id":5,"email":"a@b.c","name":"Ann","role_id_list":[4,5]})"},
      {"a 39-character login passes",
       "Ann",
       0,
       {WithCreateUserGitHubLogin(login39)},
       nullptr,
       R"({"default_role_id":0,"github_login":")" + login39 + R"(","name":"Ann","role_id_list":[]})"},
      {"a login is trimmed, loses one at sign and is lower-cased",
       "Ann",
       0,
       {WithCreateUserGitHubLogin("\xE3\x80\x80 @ Octo-Cat9 \n")},
       nullptr,
       R"({"default_role_id":0,"github_login":"octo-cat9","name":"Ann","role_id_list":[]})"},
      {"GitHub with an empty role list given",
       "Ann",
       0,
       {WithCreateUserGitHubLogin("octo"), WithCreateUserRoleIDs({})},
       nullptr,
       R"({"default_role_id":0,"github_login":"octo","name":"Ann","role_id_list":[]})"},
      {"GitHub with a role and its default",
       "Ann",
       2,
       {WithCreateUserGitHubLogin("octo"), WithCreateUserRoleIDs({2})},
       nullptr,
       R"({"default_role_id":2,"github_login":"octo","name":"Ann","role_id_list":[2]})"},
      {"a blank contact that was given is sent as it is",
       "Ann",
       1,
       {WithCreateUserEmail(""), WithCreateUserMobileNumber("13800138000"), WithCreateUserRoleIDs({1})},
       nullptr,
       R"({"default_role_id":1,"email":"","mobile_number":"13800138000","name":"Ann","role_id_list":[1]})"},
      {"every option; a later one wins",
       " ",
       1,
       {WithCreateUserEmail("x@y.z"), WithCreateUserEmail("a@b.c"), WithCreateUserDescription(""),
        WithCreateUserPassword("p w"), WithCreateUserRoleIDs({1}), WithCreateUserTags({{0, ""}, {9, "ops"}})},
       nullptr,
       R"({"default_role_id":1,"description":"","email":"a@b.c","name":" ","password":"p w",)"
       R"("role_id_list":[1],"tag_list":[{"id":0,"value":""},{"id":9,"value":"ops"}]})"},
  };
  // Counts requests that should have reached the server so far. A refused case must leave
  // server.requests() at exactly this size, which proves it sent nothing.
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pb::WorkspaceMemberInviteResult r;
    // Starts each case with a non-empty ID, so a sent case can be seen overwriting it with u9.
    r.set_id("stale");
    // A reply is queued only for cases expected to send; refused cases are judged by the unchanged
    // request count instead.
    if (c.want == nullptr) server.Reply(200, Envelope(R"({"id":"u9"})"));
    // The options vector is applied in order, so in the last case the second WithCreateUserEmail
    // replaces the first.
    Err e = svc.Invite(bg, c.who, c.defaultRole, &r, c.opts);
    // On a mismatch, prints the returned error's text so the failing rule is visible.
    EXPECT_EQ(e, c.want) << (e ? e->Text() : "no error");
    auto reqs = server.requests();
    if (c.want != nullptr) {
      EXPECT_EQ(reqs.size(), sent);
      EXPECT_EQ(r.id(), "stale");  // an argument failure makes no record
      continue;
    }
    // ASSERT rather than EXPECT: reqs.back() below would read past an empty list if no request was
    // sent.
    ASSERT_EQ(reqs.size(), ++sent);
    EXPECT_EQ(reqs.back().method, "POST");
    EXPECT_EQ(reqs.back().target, "/user/create");
    // The body is compared byte for byte. Keys appear in alphabetical order, role_id_list is sent
    // as [] when no roles were given, and description, password and tag_list appear only when
    // their option was given.
    EXPECT_EQ(reqs.back().body, c.body);
    EXPECT_EQ(r.id(), "u9");
  }
}

// Each SdkCall either names the method, target and exact body of the request it must send, or
// names the error it must return with nothing sent.
TEST_F(WorkspaceMemberTest, RoleAssignmentAndBodies) {
  sdk::WorkspaceMemberService svc = client->WorkspaceMembers("w1");
  using namespace sdk;
  pb::WorkspaceMemberListResult list;
  pb::AuditLogListResult logs;
  // SetRoles keeps its own rules. An empty list needs default 0, and -1 or 7 give
  // ErrDefaultRoleNotAssigned. A non-empty list with default -1 gives ErrDefaultRoleRequired, and
  // a default outside the list gives NotAssigned. std::nullopt is sent as null, while an empty
  // vector is sent as []. The user ID is checked as well.
  const std::vector<SdkCall> cases = {
      {"an empty role list with default 0", [&] { return svc.SetRoles(bg, "u1", std::vector<int64_t>{}, 0); }, "POST",
       "/user/update_role_list", R"({"default_role_id":0,"id":"u1","role_id_list":[]})"},
      {"an absent role list is written as null", [&] { return svc.SetRoles(bg, "u1", std::nullopt, 0); }, "POST",
       "/user/update_role_list", R"({"default_role_id":0,"id":"u1","role_id_list":null})"},
      {.name = "an empty role list with default -1",
       .call = [&] { return svc.SetRoles(bg, "u1", std::vector<int64_t>{}, -1); },
       .want = ErrDefaultRoleNotAssigned},
      {.name = "an empty role list with default 7",
       .call = [&] { return svc.SetRoles(bg, "u1", std::vector<int64_t>{}, 7); },
       .want = ErrDefaultRoleNotAssigned},
      {.name = "a role list with default -1",
       .call = [&] { return svc.SetRoles(bg, "u1", std::vector<int64_t>{3}, -1); },
       .want = ErrDefaultRoleRequired},
      {.name = "a role list without its default",
       .call = [&] { return svc.SetRoles(bg, "u1", std::vector<int64_t>{3}, 4); },
       .want = ErrDefaultRoleNotAssigned},
      {.name = "set-roles without a user",
       .call = [&] { return svc.SetRoles(bg, "", std::vector<int64_t>{3}, 3); },
       .want = ErrIDRequired},
      {.name = "update without a name", .call = [&] { return svc.Update(bg, "u1", "", "d"); }, .want = ErrNameRequired},
      {"update with tags; the last option wins",
       [&] {
         // A blank " " ID and name are accepted because only empty values are refused. The second
         // WithUpdateUserTags replaces the first rather than adding to it, so only tag 2 is sent.
         return svc.Update(bg, " ", " ", "", {WithUpdateUserTags({{1, "a"}}), WithUpdateUserTags({{2, ""}})});
       },
       "POST", "/user/update_info", R"({"description":"","id":" ","name":" ","tag_list":[{"id":2,"value":""}]})"},
      {"members with every option",
       [&] {
         // Page 0 is still written to the body because the option was given. The filter list keeps
         // its empty second object as {}.
         return svc.Members(bg, &list,
                            {WithWorkspaceMemberListPageSize(20), WithWorkspaceMemberListPage(0),
                             WithWorkspaceMemberListFilters(
                                 {{{"field", json::Any::String("status")}, {"values", json::Any::Array()}}, {}})});
       },
       "POST", "/user/list", R"({"filters":[{"field":"status","values":[]},{}],"page":0,"page_size":20})"},
      {"audit logs with paging",
       [&] {
         // AuditLogs sends a GET, so the paging options become the query string rather than a
         // body.
         return svc.AuditLogs(bg, &logs, {WithPage(2), WithPageSize(50)});
       },
       "GET", "/audit/logs?page=2&page_size=50"},
  };
  // Runs each case against the handle's workspace w1 and checks the requests and errors.
  ExpectCalls("w1", cases);
}

// A handle without a workspace fails every call once its arguments pass,
// and the arguments are checked first.
TEST_F(WorkspaceMemberTest, WorkspaceRequired) {
  // An empty workspace ID yields a handle that refuses calls instead of failing at construction.
  sdk::WorkspaceMemberService svc = client->WorkspaceMembers("");
  using namespace sdk;
  pb::CurrentWorkspacePrincipalResult principal;
  pb::WorkspaceMemberListResult list;
  pb::WorkspaceMemberInviteResult invite;
  pb::WorkspaceMember member;
  pb::IDResult id;
  pb::DataTagListResult tags;
  pb::AuditLogListResult logs;
  pb::AuditLogOverviewResult overview;
  // Seeded with a non-zero total, so the check after the calls shows AuditLogOverview reset the
  // record although it sent nothing.
  overview.set_total(9);
  // A GitHub contact with default 0 and no roles passes every invitation rule, so Invite gets as
  // far as the workspace check.
  const std::vector<CreateUserOption> github = {WithCreateUserGitHubLogin("octo")};

  // Each call below has valid arguments, so the missing workspace is the only error left to
  // report.
  EXPECT_EQ(svc.CurrentPrincipal(bg, &principal), ErrWorkspaceRequired);
  EXPECT_EQ(svc.Members(bg, &list), ErrWorkspaceRequired);
  EXPECT_EQ(svc.Invite(bg, "Ann", 0, &invite, github), ErrWorkspaceRequired);
  EXPECT_EQ(svc.Member(bg, "u1", &member), ErrWorkspaceRequired);
  EXPECT_EQ(svc.Update(bg, "u1", "Ann", ""), ErrWorkspaceRequired);
  // An empty role list with default 0 is the one SetRoles input that passes the role rules.
  EXPECT_EQ(svc.SetRoles(bg, "u1", std::vector<int64_t>{}, 0), ErrWorkspaceRequired);
  EXPECT_EQ(svc.Delete(bg, "u1"), ErrWorkspaceRequired);
  EXPECT_EQ(svc.UpdateStatus(bg, "u1", "disable"), ErrWorkspaceRequired);
  EXPECT_EQ(svc.CreateUserTag(bg, "t", &id), ErrWorkspaceRequired);
  EXPECT_EQ(svc.UserTags(bg, &tags), ErrWorkspaceRequired);
  EXPECT_EQ(svc.UpdateUserTag(bg, 1, "t", &id), ErrWorkspaceRequired);
  EXPECT_EQ(svc.DeleteUserTag(bg, 1, &id), ErrWorkspaceRequired);
  EXPECT_EQ(svc.AuditLogs(bg, &logs), ErrWorkspaceRequired);
  EXPECT_EQ(svc.AuditLogOverview(bg, &overview), ErrWorkspaceRequired);
  // The record made for the call comes back empty beside the error.
  EXPECT_EQ(overview.total(), 0);

  // Here argument checks win over the missing workspace. The command line's delete case in
  // EveryWord reports the workspace first, because it resolves the workspace before it calls the
  // SDK.
  EXPECT_EQ(svc.Invite(bg, "", 0, &invite, github), ErrNameRequired);
  EXPECT_EQ(svc.Member(bg, "", &member), ErrIDRequired);
  EXPECT_EQ(svc.Update(bg, "", "Ann", ""), ErrIDRequired);
  EXPECT_EQ(svc.Delete(bg, ""), ErrIDRequired);
  EXPECT_EQ(svc.UpdateStatus(bg, "", "x"), ErrIDRequired);
  EXPECT_EQ(svc.CreateUserTag(bg, "", &id), ErrNameRequired);
  // Tag ID 0 counts as missing. A negative ID such as -4 is accepted, as the update-user-tag case
  // in EveryWord shows.
  EXPECT_EQ(svc.UpdateUserTag(bg, 0, "t", &id), ErrIDRequired);
  EXPECT_EQ(svc.UpdateUserTag(bg, 1, "", &id), ErrNameRequired);
  EXPECT_EQ(svc.DeleteUserTag(bg, 0, &id), ErrIDRequired);
  // None of the 23 calls above may reach the server.
  EXPECT_TRUE(server.requests().empty());
}

// A reused record holds only the latest result, also when a success carries
// an empty body.
TEST_F(WorkspaceMemberTest, ReusedRecordHoldsOnlyTheLatestResult) {
  // The same record is passed to two Member calls in a row.
  sdk::WorkspaceMemberService svc = client->WorkspaceMembers("w1");
  pb::WorkspaceMember member;
  server.Reply(200, Envelope(kMemberData));
  ASSERT_EQ(svc.Member(bg, "u1", &member), nullptr);
  EXPECT_EQ(member.name(), "Ann");
  // A raw empty body, not an envelope, with status 200.
  server.Reply(200, "");
  // Still a success. The second call clears the record instead of leaving the first member's name
  // and roles in place.
  ASSERT_EQ(svc.Member(bg, "u2", &member), nullptr);
  EXPECT_EQ(member.name(), "");
  EXPECT_EQ(member.role_list_size(), 0);
}

}  // namespace
}  // namespace dux::testing

// The `workspace-member` command group: one word per WorkspaceMemberService
// method. The handlers pass option values through unchanged: an omitted ID
// is empty or 0, which the SDK refuses with its own errors once the
// workspace is known.
#include <vector>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "product-sdk/workspace_member.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

Err runWorkspaceMemberServiceCurrentPrincipal(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::CurrentWorkspacePrincipalResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).CurrentPrincipal(c.call(), &r), r);
}

Err runWorkspaceMemberServiceMembers(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::WorkspaceMemberListResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).Members(c.call(r), &r), r);
}

// The service needs exactly one contact and, except for a GitHub invitation
// without roles, a role list holding the default role. The password is not
// offered here: a command line is visible to every user of the machine.
Err runWorkspaceMemberServiceInvite(Command& c) {
  auto& name = c.Text("name", "name");
  auto& defaultRoleID = c.Int("default-role-id", "defaultRoleID");
  auto& email = c.Text("email", "email");
  auto& mobile = c.Text("mobile-number", "mobileNumber");
  auto& githubLogin = c.Text("github-login", "githubLogin");
  auto& description = c.Text("description", "description");
  auto& roleIDList = c.Text("role-id-list", "roleIDList (comma-separated)");
  if (auto e = c.Parse()) return e;
  std::vector<sdk::CreateUserOption> opts;
  if (!email.empty()) opts.push_back(sdk::WithCreateUserEmail(email));
  if (!mobile.empty()) opts.push_back(sdk::WithCreateUserMobileNumber(mobile));
  if (!githubLogin.empty()) opts.push_back(sdk::WithCreateUserGitHubLogin(githubLogin));
  if (!description.empty()) opts.push_back(sdk::WithCreateUserDescription(description));
  if (!roleIDList.empty()) opts.push_back(sdk::WithCreateUserRoleIDs(parseIntCSV(roleIDList)));
  pb::WorkspaceMemberInviteResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).Invite(c.call(), name, defaultRoleID, &r, opts), r);
}

Err runWorkspaceMemberServiceMember(Command& c) {
  auto& userID = c.Text("user-id", "userID");
  if (auto e = c.Parse()) return e;
  pb::WorkspaceMember r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).Member(c.call(), userID, &r), r);
}

Err runWorkspaceMemberServiceUpdate(Command& c) {
  auto& userID = c.Text("user-id", "userID");
  auto& name = c.Text("name", "name");
  auto& description = c.Text("description", "description");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().WorkspaceMembers(c.ws()).Update(c.call(), userID, name, description));
}

Err runWorkspaceMemberServiceSetRoles(Command& c) {
  auto& userID = c.Text("user-id", "userID");
  auto& defaultRoleID = c.Int("default-role-id", "defaultRoleID");
  auto& roleIDList = c.Text("role-id-list", "roleIDList (comma-separated)");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().WorkspaceMembers(c.ws()).SetRoles(c.call(), userID, parseIntCSV(roleIDList),
                                                              defaultRoleID));
}

Err runWorkspaceMemberServiceDelete(Command& c) {
  auto& userID = c.Text("user-id", "userID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().WorkspaceMembers(c.ws()).Delete(c.call(), userID));
}

Err runWorkspaceMemberServiceUpdateStatus(Command& c) {
  auto& userID = c.Text("user-id", "userID");
  auto& action = c.Text("action", "action");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().WorkspaceMembers(c.ws()).UpdateStatus(c.call(), userID, action));
}

Err runWorkspaceMemberServiceCreateUserTag(Command& c) {
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::IDResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).CreateUserTag(c.call(), name, &r), r);
}

Err runWorkspaceMemberServiceUserTags(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::DataTagListResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).UserTags(c.call(r), &r), r);
}

Err runWorkspaceMemberServiceUpdateUserTag(Command& c) {
  auto& tagID = c.Int("tag-id", "tagID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::IDResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).UpdateUserTag(c.call(), tagID, name, &r), r);
}

Err runWorkspaceMemberServiceDeleteUserTag(Command& c) {
  auto& tagID = c.Int("tag-id", "tagID");
  if (auto e = c.Parse()) return e;
  pb::IDResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).DeleteUserTag(c.call(), tagID, &r), r);
}

Err runWorkspaceMemberServiceAuditLogs(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::AuditLogListResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).AuditLogs(c.call(r), &r), r);
}

Err runWorkspaceMemberServiceAuditLogOverview(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::AuditLogOverviewResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).AuditLogOverview(c.call(), &r), r);
}

constexpr Row kWorkspaceMemberRows[] = {
    {"current-principal", "CurrentPrincipal", runWorkspaceMemberServiceCurrentPrincipal},
    {"members", "Members", runWorkspaceMemberServiceMembers},
    {"invite", "Invite", runWorkspaceMemberServiceInvite},
    {"member", "Member", runWorkspaceMemberServiceMember},
    {"update", "Update", runWorkspaceMemberServiceUpdate},
    {"set-roles", "SetRoles", runWorkspaceMemberServiceSetRoles},
    {"delete", "Delete", runWorkspaceMemberServiceDelete},
    {"update-status", "UpdateStatus", runWorkspaceMemberServiceUpdateStatus},
    {"create-user-tag", "CreateUserTag", runWorkspaceMemberServiceCreateUserTag},
    {"user-tags", "UserTags", runWorkspaceMemberServiceUserTags},
    {"update-user-tag", "UpdateUserTag", runWorkspaceMemberServiceUpdateUserTag},
    {"delete-user-tag", "DeleteUserTag", runWorkspaceMemberServiceDeleteUserTag},
    {"audit-logs", "AuditLogs", runWorkspaceMemberServiceAuditLogs},
    {"audit-log-overview", "AuditLogOverview", runWorkspaceMemberServiceAuditLogOverview},
};

}  // namespace

const Group kWorkspaceMemberGroup{
    .word = "workspace-member",
    .service = "WorkspaceMemberService",
    .summary = "WorkspaceMemberService",
    .rows = kWorkspaceMemberRows,
};


}  // namespace dux::cli

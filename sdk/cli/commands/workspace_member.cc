// The `workspace-member` command group: one word per WorkspaceMemberService
// method. The handlers pass option values through unchanged: an omitted ID
// is empty or 0, which the SDK refuses with its own errors once the
// workspace is known.
#include <vector>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/output.h"
#include "product-sdk/workspace_members.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

Err runWorkspaceMemberServiceCurrentPrincipal(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "current-principal", "WorkspaceMemberService.CurrentPrincipal");
  if (auto e = c.Parse(args)) return e;
  pb::CurrentWorkspacePrincipalResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).CurrentPrincipal(c.call(), &r), r);
}

Err runWorkspaceMemberServiceMembers(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "members", "WorkspaceMemberService.Members");
  if (auto e = c.Parse(args)) return e;
  pb::WorkspaceMemberListResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).Members(c.call(), &r), r);
}

// The service needs exactly one contact and, except for a GitHub invitation
// without roles, a role list holding the default role. The password is not
// offered here: a command line is visible to every user of the machine.
Err runWorkspaceMemberServiceInvite(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "invite", "WorkspaceMemberService.Invite");
  auto& name = c.Text("name", "name");
  auto& defaultRoleID = c.Int("default-role-id", "defaultRoleID");
  auto& email = c.Text("email", "email");
  auto& mobile = c.Text("mobile-number", "mobileNumber");
  auto& githubLogin = c.Text("github-login", "githubLogin");
  auto& description = c.Text("description", "description");
  auto& roleIDList = c.Text("role-id-list", "roleIDList (comma-separated)");
  if (auto e = c.Parse(args)) return e;
  std::vector<sdk::CreateUserOption> opts;
  if (!email.empty()) opts.push_back(sdk::WithCreateUserEmail(email));
  if (!mobile.empty()) opts.push_back(sdk::WithCreateUserMobileNumber(mobile));
  if (!githubLogin.empty()) opts.push_back(sdk::WithCreateUserGitHubLogin(githubLogin));
  if (!description.empty()) opts.push_back(sdk::WithCreateUserDescription(description));
  if (!roleIDList.empty()) opts.push_back(sdk::WithCreateUserRoleIDs(parseIntCSV(roleIDList)));
  pb::WorkspaceMemberInviteResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).Invite(c.call(), name, defaultRoleID, &r, opts), r);
}

Err runWorkspaceMemberServiceMember(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "member", "WorkspaceMemberService.Member");
  auto& userID = c.Text("user-id", "userID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkspaceMember r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).Member(c.call(), userID, &r), r);
}

Err runWorkspaceMemberServiceUpdate(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "update", "WorkspaceMemberService.Update");
  auto& userID = c.Text("user-id", "userID");
  auto& name = c.Text("name", "name");
  auto& description = c.Text("description", "description");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->WorkspaceMembers(c.ws()).Update(c.call(), userID, name, description));
}

Err runWorkspaceMemberServiceSetRoles(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "set-roles", "WorkspaceMemberService.SetRoles");
  auto& userID = c.Text("user-id", "userID");
  auto& defaultRoleID = c.Int("default-role-id", "defaultRoleID");
  auto& roleIDList = c.Text("role-id-list", "roleIDList (comma-separated)");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->WorkspaceMembers(c.ws()).SetRoles(c.call(), userID, parseIntCSV(roleIDList),
                                                              defaultRoleID));
}

Err runWorkspaceMemberServiceDelete(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "delete", "WorkspaceMemberService.Delete");
  auto& userID = c.Text("user-id", "userID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->WorkspaceMembers(c.ws()).Delete(c.call(), userID));
}

Err runWorkspaceMemberServiceUpdateStatus(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "update-status", "WorkspaceMemberService.UpdateStatus");
  auto& userID = c.Text("user-id", "userID");
  auto& action = c.Text("action", "action");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->WorkspaceMembers(c.ws()).UpdateStatus(c.call(), userID, action));
}

Err runWorkspaceMemberServiceCreateUserTag(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "create-user-tag", "WorkspaceMemberService.CreateUserTag");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  pb::IDResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).CreateUserTag(c.call(), name, &r), r);
}

Err runWorkspaceMemberServiceUserTags(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "user-tags", "WorkspaceMemberService.UserTags");
  if (auto e = c.Parse(args)) return e;
  pb::DataTagListResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).UserTags(c.call(), &r), r);
}

Err runWorkspaceMemberServiceUpdateUserTag(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "update-user-tag", "WorkspaceMemberService.UpdateUserTag");
  auto& tagID = c.Int("tag-id", "tagID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  pb::IDResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).UpdateUserTag(c.call(), tagID, name, &r), r);
}

Err runWorkspaceMemberServiceDeleteUserTag(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "delete-user-tag", "WorkspaceMemberService.DeleteUserTag");
  auto& tagID = c.Int("tag-id", "tagID");
  if (auto e = c.Parse(args)) return e;
  pb::IDResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).DeleteUserTag(c.call(), tagID, &r), r);
}

Err runWorkspaceMemberServiceAuditLogs(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "audit-logs", "WorkspaceMemberService.AuditLogs");
  if (auto e = c.Parse(args)) return e;
  pb::AuditLogListResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).AuditLogs(c.call(), &r), r);
}

Err runWorkspaceMemberServiceAuditLogOverview(Context& ctx, const Args& args) {
  Command c(ctx, "workspace-member", "audit-log-overview", "WorkspaceMemberService.AuditLogOverview");
  if (auto e = c.Parse(args)) return e;
  pb::AuditLogOverviewResult r;
  return c.Result(ctx.Client->WorkspaceMembers(c.ws()).AuditLogOverview(c.call(), &r), r);
}

const Group kWorkspaceMemberGroup{"workspace-member", "WorkspaceMemberService", true, {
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
}};

}  // namespace

Err ExecuteWorkspaceMemberCommand(Context& ctx, const Args& args) { return Dispatch(kWorkspaceMemberGroup, ctx, args); }
void ShowWorkspaceMemberHelp(std::ostream& err) { err << GroupUsage(kWorkspaceMemberGroup); }

}  // namespace dux::cli

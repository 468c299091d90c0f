// The `workspace-member` command group: one word per WorkspaceMemberService
// method. The handlers pass option values through unchanged: an omitted ID
// is empty or 0, which the SDK refuses with its own errors once the
// workspace is known.
#include "product-sdk/workspace_member.h"

#include <vector>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "cli/commands/method_word.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

constexpr Opt kUserID{"user-id", "userID"};
constexpr Opt kDescription{"description", "description"};
constexpr Opt kAction{"action", "action"};
constexpr Opt kTagID{"tag-id", "tagID"};
constexpr Opt kDefaultRoleID{"default-role-id", "defaultRoleID"};
constexpr Opt kRoleIDList{"role-id-list", "roleIDList (comma-separated)"};

// The service needs exactly one contact and, except for a GitHub invitation
// without roles, a role list holding the default role. The password is not
// offered here: a command line is visible to every user of the machine.
Err runWorkspaceMemberServiceInvite(Command& c) {
  auto& name = c.Text(kName);
  auto& defaultRoleID = c.Int(kDefaultRoleID);
  auto& email = c.Text("email", "email");
  auto& mobile = c.Text("mobile-number", "mobileNumber");
  auto& githubLogin = c.Text("github-login", "githubLogin");
  auto& description = c.Text(kDescription);
  auto& roleIDList = c.Text(kRoleIDList);
  if (auto e = c.Parse()) return e;
  std::vector<sdk::CreateUserOption> opts;
  if (!email.empty()) opts.push_back(sdk::WithCreateUserEmail(email));
  if (!mobile.empty()) opts.push_back(sdk::WithCreateUserMobileNumber(mobile));
  if (!githubLogin.empty()) opts.push_back(sdk::WithCreateUserGitHubLogin(githubLogin));
  if (!description.empty()) opts.push_back(sdk::WithCreateUserDescription(description));
  if (!roleIDList.empty()) opts.push_back(sdk::WithCreateUserRoleIDs(parseInt64CSV(roleIDList)));
  pb::WorkspaceMemberInviteResult r;
  return c.Result(c.client().WorkspaceMembers(c.ws()).Invite(c.call(r), name, defaultRoleID, &r, opts), r);
}

using S = sdk::WorkspaceMemberService;

constexpr Row kWorkspaceMemberRows[] = {
    {"current-principal", "CurrentPrincipal", word<&S::CurrentPrincipal>},
    {"members", "Members", word<&S::Members>},
    {"invite", "Invite", runWorkspaceMemberServiceInvite},
    {"member", "Member", word<&S::Member, kUserID>},
    {"update", "Update", word<&S::Update, kUserID, kName, kDescription>},
    {"set-roles", "SetRoles", word<&S::SetRoles, kUserID, kRoleIDList, kDefaultRoleID>},
    {"delete", "Delete", word<&S::Delete, kUserID>},
    {"update-status", "UpdateStatus", word<&S::UpdateStatus, kUserID, kAction>},
    {"create-user-tag", "CreateUserTag", word<&S::CreateUserTag, kName>},
    {"user-tags", "UserTags", word<&S::UserTags>},
    {"update-user-tag", "UpdateUserTag", word<&S::UpdateUserTag, kTagID, kName>},
    {"delete-user-tag", "DeleteUserTag", word<&S::DeleteUserTag, kTagID>},
    {"audit-logs", "AuditLogs", word<&S::AuditLogs>},
    {"audit-log-overview", "AuditLogOverview", word<&S::AuditLogOverview>},
};

}  // namespace

const Group kWorkspaceMemberGroup = ServiceGroup("workspace-member", "WorkspaceMemberService", kWorkspaceMemberRows);

}  // namespace dux::cli

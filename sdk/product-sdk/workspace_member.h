// WorkspaceMemberService: the people of one workspace, their roles and tags,
// and the workspace's audit log. Member and tag IDs travel in the JSON body,
// never in the path, and every member and tag call is a POST, reads included.
#ifndef DUX_SDK_WORKSPACE_MEMBER_H_
#define DUX_SDK_WORKSPACE_MEMBER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/options.h"
#include "product/audit.pb.h"
#include "product/catalog_common.pb.h"
#include "product/workspace.pb.h"

namespace dux::sdk {

/// A tag of a member: both members are always written, zero and empty too.
struct userTag {
  int64_t ID = 0;
  std::string Value;
};

struct createUserOptions {
  std::optional<std::string> email;
  std::optional<std::string> mobile;
  std::optional<std::string> githubLogin;
  std::optional<std::string> description;
  std::optional<std::string> password;
  std::optional<std::vector<int64_t>> roleIDs;
  std::optional<std::vector<userTag>> tags;
};
using CreateUserOption = std::function<void(createUserOptions&)>;

struct updateUserOptions {
  std::optional<std::vector<userTag>> tags;
};
using UpdateUserOption = std::function<void(updateUserOptions&)>;

/// One filter of the member list; its shape is the server's.
using MemberListFilter = std::map<std::string, json::Any>;

struct workspaceMemberListOptions {
  std::optional<int64_t> page;
  std::optional<int64_t> pageSize;
  std::optional<std::vector<MemberListFilter>> filters;
};
using WorkspaceMemberListOption = std::function<void(workspaceMemberListOptions&)>;

DUX_SDK_OPTION(CreateUserOption, WithCreateUserEmail, std::string, email);
DUX_SDK_OPTION(CreateUserOption, WithCreateUserMobileNumber, std::string, mobile);
/// Normalised before it is checked and sent: trimmed, one leading "@"
/// dropped, lower-cased.
DUX_SDK_OPTION(CreateUserOption, WithCreateUserGitHubLogin, std::string, githubLogin);
DUX_SDK_OPTION(CreateUserOption, WithCreateUserDescription, std::string, description);
DUX_SDK_OPTION(CreateUserOption, WithCreateUserPassword, std::string, password);
DUX_SDK_OPTION(CreateUserOption, WithCreateUserRoleIDs, std::vector<int64_t>, roleIDs);
DUX_SDK_OPTION(CreateUserOption, WithCreateUserTags, std::vector<userTag>, tags);
DUX_SDK_OPTION(UpdateUserOption, WithUpdateUserTags, std::vector<userTag>, tags);
DUX_SDK_OPTION(WorkspaceMemberListOption, WithWorkspaceMemberListPage, int64_t, page);
DUX_SDK_OPTION(WorkspaceMemberListOption, WithWorkspaceMemberListPageSize, int64_t, pageSize);
DUX_SDK_OPTION(WorkspaceMemberListOption, WithWorkspaceMemberListFilters, std::vector<MemberListFilter>, filters);

class WorkspaceMemberService {
 public:
  WorkspaceMemberService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  /// POST /user/info, no body.
  Err CurrentPrincipal(const CallContext& ctx, ::tidewell::sdk::product::CurrentWorkspacePrincipalResult* out) const;
  /// POST /user/list
  Err Members(const CallContext& ctx, ::tidewell::sdk::product::WorkspaceMemberListResult* out,
              const std::vector<WorkspaceMemberListOption>& opts = {}) const;
  /// POST /user/create. Exactly one contact (e-mail, mobile number or GitHub
  /// login); the default role must be one of the assigned roles, except for
  /// a GitHub invitation with neither.
  Err Invite(const CallContext& ctx, const std::string& name, int64_t defaultRoleID,
             ::tidewell::sdk::product::WorkspaceMemberInviteResult* out,
             const std::vector<CreateUserOption>& opts = {}) const;
  /// POST /user/detail_info
  Err Member(const CallContext& ctx, const std::string& userID, ::tidewell::sdk::product::WorkspaceMember* out) const;
  /// POST /user/update_info; description and tag_list are always sent.
  Err Update(const CallContext& ctx, const std::string& userID, const std::string& name, const std::string& description,
             const std::vector<UpdateUserOption>& opts = {}) const;
  /// POST /user/update_role_list. An absent list is sent as null, an empty
  /// one as [].
  Err SetRoles(const CallContext& ctx, const std::string& userID, const std::optional<std::vector<int64_t>>& roleIDList,
               int64_t defaultRoleID) const;
  /// POST /user/delete
  Err Delete(const CallContext& ctx, const std::string& userID) const;
  /// POST /user/update_status; the action is the server's to judge.
  Err UpdateStatus(const CallContext& ctx, const std::string& userID, const std::string& action) const;

  /// POST /user/tag/create
  Err CreateUserTag(const CallContext& ctx, const std::string& name, ::tidewell::sdk::product::IDResult* out) const;
  /// POST /user/tag/list with {}.
  Err UserTags(const CallContext& ctx, ::tidewell::sdk::product::DataTagListResult* out) const;
  /// POST /user/tag/update; only tag ID 0 is refused.
  Err UpdateUserTag(const CallContext& ctx, int64_t tagID, const std::string& name,
                    ::tidewell::sdk::product::IDResult* out) const;
  /// POST /user/tag/delete
  Err DeleteUserTag(const CallContext& ctx, int64_t tagID, ::tidewell::sdk::product::IDResult* out) const;

  /// GET /audit/logs with the options' query.
  Err AuditLogs(const CallContext& ctx, ::tidewell::sdk::product::AuditLogListResult* out,
                const std::vector<QueryOption>& opts = {}) const;
  /// GET /audit/logs/overview
  Err AuditLogOverview(const CallContext& ctx, ::tidewell::sdk::product::AuditLogOverviewResult* out) const;

  const workspaceService& workspace() const { return ws_; }

 private:
  /// A POST whose response data is not read, whatever it holds.
  Err postNoData(const CallContext& ctx, const std::string& path, const json::Any& body) const;

  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_WORKSPACE_MEMBER_H_

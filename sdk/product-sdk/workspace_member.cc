/*
 * Sends member, role, tag and audit-log requests for one workspace. Client::WorkspaceMembers
 * builds a WorkspaceMemberService from a workspace ID. Each method checks its arguments locally,
 * builds a JSON body and sends one request: a POST for everything except the two audit-log GETs.
 * Invite does the most work: it demands exactly one contact, checks that contact's format, and
 * then applies the role rules before the body is built. The regex and login helpers above serve
 * only Invite.
 */
#include "product-sdk/workspace_member.h"

#include <algorithm>
#include <regex>
#include <string_view>

#include "product-sdk/options.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"
#include "product-sdk/strconv.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;
using options_internal::applied;

namespace {

// Compiled on first use, then only read: most commands never check an
// invitation, and a regex built at start-up costs every one of them. [0-9]
// rather than \d: the digit class of std::regex follows the locale, and only
// ASCII digits count.
const std::regex& mainlandChinaInvitationMobileNumberRegexp() {
  // Exactly eleven ASCII digits with a leading 1: a 1 followed by ten digits passes, while ten or
  // twelve digits fail.
  static const std::regex re("^1[0-9]{10}$");
  return re;
}
const std::regex& githubLoginRegexp() {
  // One to 39 characters of lower-case letters, digits and hyphens, never starting or ending with
  // a hyphen: a and a-b pass, -ab and ab- fail, and 40 characters fail because the middle run is
  // capped at 37.
  static const std::regex re("^[a-z0-9](?:[a-z0-9-]{0,37}[a-z0-9])?$");
  return re;
}

// Unicode lower case as far as it can produce what a login may hold: ASCII
// letters, and the two signs whose lower case is an ASCII letter (KELVIN
// SIGN to k, CAPITAL I WITH DOT ABOVE to i). Anything else that is not ASCII
// fails the login pattern whatever its case.
std::string LowerLogin(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // compare clips its count to the bytes that remain, so a short tail just fails to match. After
    // a three-byte match, i moves two more here and the loop's ++i covers the third.
    if (s.compare(i, 3, "\xE2\x84\xAA") == 0) {
      out += 'k';
      i += 2;
    } else if (s.compare(i, 2, "\xC4\xB0") == 0) {
      out += 'i';
      i += 1;
    } else {
      char c = s[i];
      // Only ASCII A-Z change; other bytes, including the rest of any multibyte character, pass
      // through and later fail the login pattern.
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

std::string NormalizeGitHubLogin(std::string_view login) {
  login = TrimSpace(login);
  // At most one leading @ is removed, and the trim runs again after it: " @Octo-Cat " becomes
  // octo-cat.
  if (!login.empty() && login.front() == '@') login.remove_prefix(1);
  return LowerLogin(TrimSpace(login));
}

// Whitespace alone counts as not given, so an email of only spaces neither counts as a contact nor
// conflicts with another one.
bool Given(const std::optional<std::string>& contact) { return contact.has_value() && !TrimSpace(*contact).empty(); }

bool Contains(const std::optional<std::vector<int64_t>>& list, int64_t id) {
  return list.has_value() && std::find(list->begin(), list->end(), id) != list->end();
}

json::Any TagArray(const std::vector<userTag>& tags) {
  return json::ArrayOf(tags, [](const userTag& t) {
    json::Any tag = json::Any::Struct();
    tag.Set("id", json::Any::Int(t.ID));
    tag.Set("value", json::Any::String(t.Value));
    return tag;
  });
}

json::Any IDBody(const std::string& userID) { return textBody({{"id", &userID}}); }

}  // namespace

WorkspaceMemberService Client::WorkspaceMembers(std::string workspaceID) const {
  return WorkspaceMemberService(this, std::move(workspaceID));
}

namespace {

json::Any memberFilterJSON(const MemberListFilter& f) {
  json::Any m = json::Any::Map();
  for (const auto& [k, v] : f) m.Set(k, v);
  return m;
}

/// The body of Members: only the keys the options set; {} without any.
json::Any memberListBody(const std::vector<WorkspaceMemberListOption>& opts) {
  auto o = applied<workspaceMemberListOptions>(opts);
  json::Any body = json::Any::Map();
  body.SetInt("page", o.page);
  body.SetInt("page_size", o.pageSize);
  if (o.filters) {
    body.Set("filters", json::ArrayOf(*o.filters, memberFilterJSON));
  }
  return body;
}

}  // namespace

Err WorkspaceMemberService::postNoData(const CallContext& ctx, const std::string& path, const json::Any& body) const {
  return ws_.Call(ctx, "POST", path, &body);
}

Err WorkspaceMemberService::CurrentPrincipal(const CallContext& ctx, pb::CurrentWorkspacePrincipalResult* out) const {
  return ws_.Call(ctx, "POST", "/user/info", nullptr, out);
}

Err WorkspaceMemberService::Members(const CallContext& ctx, pb::WorkspaceMemberListResult* out,
                                    const std::vector<WorkspaceMemberListOption>& opts) const {
  json::Any body = memberListBody(opts);
  return ws_.Call(ctx, "POST", "/user/list", &body, out);
}

Err WorkspaceMemberService::Invite(const CallContext& ctx, const std::string& name, int64_t defaultRoleID,
                                   pb::WorkspaceMemberInviteResult* out,
                                   const std::vector<CreateUserOption>& opts) const {
  if (name.empty()) return ErrNameRequired;
  auto o = applied<createUserOptions>(opts);

  // Worked case: a mobile plus an email of only spaces count as one contact and pass, while a
  // mobile plus a GitHub login give ErrInvitationContactConflict before either format is checked.
  const bool byEmail = Given(o.email), byMobile = Given(o.mobile), byGitHub = Given(o.githubLogin);
  const int contacts = int(byEmail) + int(byMobile) + int(byGitHub);
  if (contacts == 0) return ErrInvitationContactRequired;
  if (contacts > 1) return ErrInvitationContactConflict;

  // The mobile is matched as given, untrimmed, so surrounding spaces that Given ignored make it
  // fail here; it is also sent untrimmed.
  if (byMobile && !std::regex_match(*o.mobile, mainlandChinaInvitationMobileNumberRegexp())) {
    return ErrInvitationMobileNumberInvalid;
  }
  if (byGitHub) {
    std::string login = NormalizeGitHubLogin(*o.githubLogin);
    if (!std::regex_match(login, githubLoginRegexp())) return ErrInvitationGitHubLoginInvalid;
    // The normalized login replaces the option, so the body carries the lower-cased form that
    // passed the check.
    o.githubLogin = std::move(login);
  }

  json::Any body = textBody({{"name", &name}});
  const bool noRoles = !o.roleIDs.has_value() || o.roleIDs->empty();
  // Only a GitHub invitation with default role 0 and no roles skips the role rules, sending 0 and
  // an empty list. A GitHub invitation with roles but default 0 takes the other branch and fails
  // with ErrDefaultRoleRequired; an email invitation with default 5 and roles [3] fails with
  // ErrDefaultRoleNotAssigned.
  if (byGitHub && defaultRoleID == 0 && noRoles) {
    body.Set("default_role_id", json::Any::Int(0));
    body.Set("role_id_list", json::Any::Array());
  } else {
    if (defaultRoleID <= 0) return ErrDefaultRoleRequired;
    if (!Contains(o.roleIDs, defaultRoleID)) return ErrDefaultRoleNotAssigned;
    body.Set("default_role_id", json::Any::Int(defaultRoleID));
  }

  body.SetGiven({{"email", &o.email},
                 {"mobile_number", &o.mobile},
                 {"github_login", &o.githubLogin},
                 {"description", &o.description},
                 {"password", &o.password}});
  // When roles are given, this sets role_id_list; if they were given empty in the no-role branch,
  // it replaces that empty list with another empty one.
  if (o.roleIDs) body.Set("role_id_list", json::IntArray(*o.roleIDs));
  if (o.tags) body.Set("tag_list", TagArray(*o.tags));
  return ws_.Call(ctx, "POST", "/user/create", &body, out);
}

Err WorkspaceMemberService::Member(const CallContext& ctx, const std::string& userID, pb::WorkspaceMember* out) const {
  if (userID.empty()) return ErrIDRequired;
  json::Any body = IDBody(userID);
  return ws_.Call(ctx, "POST", "/user/detail_info", &body, out);
}

Err WorkspaceMemberService::Update(const CallContext& ctx, const std::string& userID, const std::string& name,
                                   const std::string& description, const std::vector<UpdateUserOption>& opts) const {
  if (userID.empty()) return ErrIDRequired;
  if (name.empty()) return ErrNameRequired;
  auto o = applied<updateUserOptions>(opts);
  json::Any body = textBody({{"id", &userID}, {"name", &name}, {"description", &description}});
  // tag_list is always sent; without the tags option it is an empty array.
  body.Set("tag_list", TagArray(o.tags.value_or(std::vector<userTag>{})));
  return postNoData(ctx, "/user/update_info", body);
}

Err WorkspaceMemberService::SetRoles(const CallContext& ctx, const std::string& userID,
                                     const std::optional<std::vector<int64_t>>& roleIDList,
                                     int64_t defaultRoleID) const {
  if (userID.empty()) return ErrIDRequired;
  // An absent or empty role list needs default 0, and a non-empty one needs a positive default
  // that it contains: roles [2,7] pass with default 7 and fail with default 0.
  if (!roleIDList.has_value() || roleIDList->empty()) {
    if (defaultRoleID != 0) return ErrDefaultRoleNotAssigned;
  } else {
    if (defaultRoleID <= 0) return ErrDefaultRoleRequired;
    if (!Contains(roleIDList, defaultRoleID)) return ErrDefaultRoleNotAssigned;
  }
  json::Any body = IDBody(userID);
  // An absent list is sent as null and an empty one as [], so the two stay apart in the request
  // even though the checks treat them alike.
  body.Set("role_id_list", roleIDList ? json::IntArray(*roleIDList) : json::Any::Null());
  body.Set("default_role_id", json::Any::Int(defaultRoleID));
  return postNoData(ctx, "/user/update_role_list", body);
}

Err WorkspaceMemberService::Delete(const CallContext& ctx, const std::string& userID) const {
  if (userID.empty()) return ErrIDRequired;
  return postNoData(ctx, "/user/delete", IDBody(userID));
}

Err WorkspaceMemberService::UpdateStatus(const CallContext& ctx, const std::string& userID,
                                         const std::string& action) const {
  if (userID.empty()) return ErrIDRequired;
  if (action.empty()) return ErrActionRequired;
  json::Any body = IDBody(userID);
  body.Set("action", json::Any::String(action));
  return postNoData(ctx, "/user/update_status", body);
}

Err WorkspaceMemberService::CreateUserTag(const CallContext& ctx, const std::string& name, pb::IDResult* out) const {
  if (name.empty()) return ErrNameRequired;
  json::Any body = textBody({{"name", &name}});
  return ws_.Call(ctx, "POST", "/user/tag/create", &body, out);
}

Err WorkspaceMemberService::UserTags(const CallContext& ctx, pb::DataTagListResult* out) const {
  json::Any body = json::Any::Map();
  return ws_.Call(ctx, "POST", "/user/tag/list", &body, out);
}

Err WorkspaceMemberService::UpdateUserTag(const CallContext& ctx, int64_t tagID, const std::string& name,
                                          pb::IDResult* out) const {
  // Only zero is refused as a missing tag ID.
  if (tagID == 0) return ErrIDRequired;
  if (name.empty()) return ErrNameRequired;
  json::Any body = json::Any::Map();
  body.Set("id", json::Any::Int(tagID));
  body.Set("name", json::Any::String(name));
  return ws_.Call(ctx, "POST", "/user/tag/update", &body, out);
}

Err WorkspaceMemberService::DeleteUserTag(const CallContext& ctx, int64_t tagID, pb::IDResult* out) const {
  if (tagID == 0) return ErrIDRequired;
  json::Any body = json::Any::Map();
  body.Set("id", json::Any::Int(tagID));
  return ws_.Call(ctx, "POST", "/user/tag/delete", &body, out);
}

Err WorkspaceMemberService::AuditLogs(const CallContext& ctx, pb::AuditLogListResult* out,
                                      const std::vector<QueryOption>& opts) const {
  // The audit log list is a GET whose filters come only from the query options.
  return ws_.Call(ctx, "GET", withQuery("/audit/logs", opts), nullptr, out);
}

Err WorkspaceMemberService::AuditLogOverview(const CallContext& ctx, pb::AuditLogOverviewResult* out) const {
  return ws_.Call(ctx, "GET", "/audit/logs/overview", nullptr, out);
}

}  // namespace dux::sdk

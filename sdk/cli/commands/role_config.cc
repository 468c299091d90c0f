/*
 * Checks the per-workspace role mappings of a loaded configuration, builds the text shown for each
 * bad one, and turns the valid ones into a workspace-to-role map for the client.
 * WorkspaceCurrentRoleSnapshot is the entry point. It gathers a container problem and the
 * per-mapping issues, found through MappingIssue, decodeWorkspaceCurrentRoleID and
 * currentRoleIssueReason, into one WorkspaceCurrentRoleConfigError that carries the config path.
 * Only when nothing is wrong does it decode each raw JSON value into the snapshot.
 */
#include "cli/commands/role_config.h"

#include "product-sdk/current_role.h"
#include "product-sdk/json.h"
#include "product-sdk/strconv.h"

namespace dux::cli {
namespace {

// Shown in place of any role ID that fails decoding or validation, so a bad value from the file is
// never echoed.
constexpr const char* kRedacted = "<redacted>";
constexpr const char* kContainerReason = "must be a JSON object containing workspace-to-Role mappings";
// Covers every decode failure, a JSON parse error as well as a value that is not a string.
constexpr const char* kNotStringReason = "role ID must be a JSON string containing a canonical positive int64 decimal";
constexpr const char* kCanonicalReason = "role ID must be a canonical positive int64 decimal";

// The issue of one mapping, or "" when it is valid.
std::string MappingIssue(const std::string& workspace, const std::string& raw) {
  std::string role;
  Err decode_err = decodeWorkspaceCurrentRoleID(raw, &role);
  // The empty-workspace check comes before any role check, so a mapping with both faults reports
  // only this one.
  if (workspace.empty()) return "workspace ID must not be empty";
  // JSON null decodes with no error to an empty role, which then goes through the role checks as
  // "".
  if (decode_err) return kNotStringReason;
  if (sdk::ValidateCurrentRoleID(role)) return currentRoleIssueReason(role);
  return {};
}

}  // namespace

Err decodeWorkspaceCurrentRoleID(const std::string& rawRoleID, std::string* out) {
  // Cleared first, so on any error or on null the caller holds "".
  out->clear();
  json::Value v;
  if (Err err = json::Parse(rawRoleID, &v)) return err;
  if (v.is_null()) return nullptr;
  if (!v.is_string()) {
    // For example, the raw text 42 parses as a number and is refused here, because the ID must be
    // quoted.
    return json::UnmarshalTypeError(json::KindName(v.kind), "role ID of type string");
  }
  *out = v.text;
  return nullptr;
}

std::string workspaceCurrentRoleDisplay(const std::string& rawRoleID) {
  std::string role;
  // Either failure gives the placeholder, so the display shows only a role ID that passes both
  // checks.
  if (decodeWorkspaceCurrentRoleID(rawRoleID, &role) || sdk::ValidateCurrentRoleID(role)) return kRedacted;
  return role;
}

std::string currentRoleIssueReason(const std::string& roleID) {
  switch (sdk::RoleIDFaultOf(roleID)) {
    case sdk::RoleIDFault::kSurroundingSpace: return "role ID must not contain surrounding whitespace";
    case sdk::RoleIDFault::kSign: return "role ID must not include a sign";
    case sdk::RoleIDFault::kLeadingZero: return "role ID must not have leading zeros";
    case sdk::RoleIDFault::kNotDigits: return "role ID must contain only decimal digits";
    case sdk::RoleIDFault::kTooLarge: return "role ID must fit in a positive int64";
    case sdk::RoleIDFault::kNone:
    // Both fall through to the general reason, so every fault value yields some text.
    case sdk::RoleIDFault::kNotCanonical: break;
  }
  return kCanonicalReason;
}

std::vector<WorkspaceCurrentRoleIssue> WorkspaceCurrentRoleIssues(const Config* cfg) {
  std::vector<WorkspaceCurrentRoleIssue> issues;
  // A null config or an absent map gives no issues rather than an error.
  if (cfg == nullptr || !cfg->WorkspaceCurrentRoleIDs) return issues;
  // The map is ordered by byte, which is the order issues are reported in.
  for (const auto& [workspace, raw] : *cfg->WorkspaceCurrentRoleIDs) {
    std::string reason = MappingIssue(workspace, raw);
    if (reason.empty()) continue;
    issues.push_back({workspace, workspaceCurrentRoleDisplay(raw), std::move(reason)});
  }
  return issues;
}

Err WorkspaceCurrentRoleSnapshot(const Config* cfg, std::optional<std::map<std::string, std::string>>* out) {
  // Reset first, so every early return leaves nullopt.
  out->reset();
  std::string container_reason;
  // The container check is separate from the mapping checks, and one error can carry both.
  if (cfg != nullptr && cfg->hasInvalidWorkspaceCurrentRoleContainer()) container_reason = kContainerReason;
  std::vector<WorkspaceCurrentRoleIssue> issues = WorkspaceCurrentRoleIssues(cfg);
  if (!container_reason.empty() || !issues.empty()) {
    auto err = std::make_shared<WorkspaceCurrentRoleConfigError>();
    // If the config path cannot be found, that error is returned instead of the issues.
    if (Err path_err = GetConfigPath(&err->ConfigPath)) return path_err;
    err->ContainerReason = std::move(container_reason);
    err->Issues = std::move(issues);
    return err;
  }
  // A present but empty map leaves nullopt, the same as having no map.
  if (cfg == nullptr || !cfg->WorkspaceCurrentRoleIDs || cfg->WorkspaceCurrentRoleIDs->empty()) return nullptr;

  std::map<std::string, std::string> snapshot;
  for (const auto& [workspace, raw] : *cfg->WorkspaceCurrentRoleIDs) {
    std::string role;
    if (Err err = decodeWorkspaceCurrentRoleID(raw, &role)) return err;  // ruled out by the issues above
    snapshot.emplace(workspace, std::move(role));
  }
  *out = std::move(snapshot);
  return nullptr;
}

std::string WorkspaceCurrentRoleConfigError::Text() const {
  std::string s = "invalid current role configuration in " + ConfigPath + ":\n";
  if (!ContainerReason.empty()) {
    s += "  workspace_current_role_ids: " + ContainerReason + "\n";
    s += "    fix: dux-cli config set-role <workspace-id> <valid-role-id> or dux-cli config unset-role "
         "<workspace-id>\n";
  }
  for (const WorkspaceCurrentRoleIssue& issue : Issues) {
    s += "  workspace " + Quote(issue.WorkspaceID) + ", role " + Quote(issue.RoleID) + ": " + issue.Reason + "\n";
    s += "    fix: dux-cli config set-role " + Quote(issue.WorkspaceID) +
         " <valid-role-id> or dux-cli config unset-role " + Quote(issue.WorkspaceID) + "\n";
  }
  // No trailing line feed; Fail in root.cc adds one when printing.
  s += "No request was sent.";
  return s;
}

}  // namespace dux::cli

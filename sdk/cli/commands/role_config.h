// Validation, redaction and the start-up snapshot of the configured
// per-workspace role mappings.
#ifndef DUX_CLI_ROLE_CONFIG_H_
#define DUX_CLI_ROLE_CONFIG_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/configfile.h"
#include "product-sdk/errors.h"

namespace dux::cli {

struct WorkspaceCurrentRoleIssue {
  std::string WorkspaceID;
  std::string RoleID;  // display form: the role ID when valid, else "<redacted>"
  std::string Reason;
};

class WorkspaceCurrentRoleConfigError : public ErrorValue {
 public:
  std::string ConfigPath;
  std::string ContainerReason;
  std::vector<WorkspaceCurrentRoleIssue> Issues;
  std::string Text() const override;
};

Err decodeWorkspaceCurrentRoleID(const std::string& rawRoleID, std::string* out);
std::string workspaceCurrentRoleDisplay(const std::string& rawRoleID);
std::string currentRoleIssueReason(const std::string& roleID);
std::vector<WorkspaceCurrentRoleIssue> WorkspaceCurrentRoleIssues(const Config* cfg);
/// The valid mappings, workspace to role; nullopt when there are none.
Err WorkspaceCurrentRoleSnapshot(const Config* cfg, std::optional<std::map<std::string, std::string>>* out);

}  // namespace dux::cli

#endif  // DUX_CLI_ROLE_CONFIG_H_

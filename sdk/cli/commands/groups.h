// Every command group the main line knows, each defined in its own file and
// listed once, in the order of the main help, in registry.cc.
#ifndef DUX_CLI_GROUPS_H_
#define DUX_CLI_GROUPS_H_

#include "cli/commands/group.h"

namespace dux::cli {

extern const Group kConfigGroup;
extern const Group kWorkspaceGroup;
extern const Group kWorkspaceMemberGroup;
extern const Group kCatalogGroup;
extern const Group kWorkflowGroup;
extern const Group kSQLGroup;
extern const Group kAgentGroup;
extern const Group kAccountGroup;
extern const Group kSemanticModelGroup;
extern const Group kIAMGroup;
extern const Group kModelGroup;
extern const Group kProviderBackendGroup;
extern const Group kConnectorGroup;
extern const Group kComputeGroup;
extern const Group kDashboardGroup;
extern const Group kDataShareGroup;

}  // namespace dux::cli

#endif  // DUX_CLI_GROUPS_H_

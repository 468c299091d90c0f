// The command words of the main line, in the order of its help text. A group
// not built yet stands here as a placeholder: listed in the help, otherwise an
// unknown command.
#include "cli/commands/groups.h"

namespace dux::cli {


namespace {

constexpr const Group* kGroups[] = {
    &kConfigGroup,       &kWorkspaceGroup, &kWorkspaceMemberGroup, &kCatalogGroup,
    &kWorkflowGroup,     &kSQLGroup,       &kAgentGroup,           &kAccountGroup,
    &kSemanticModelGroup, &kIAMGroup,      &kModelGroup,           &kProviderBackendGroup,
    &kConnectorGroup,    &kComputeGroup,   &kDashboardGroup,       &kDataShareGroup,
};

}  // namespace

std::span<const Group* const> Groups() { return kGroups; }

}  // namespace dux::cli

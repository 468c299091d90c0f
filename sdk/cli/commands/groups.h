// Every command group the main line knows, listed once, here, in the order of
// the main help; each is defined in its own file as `const Group k<Name>Group`.
#ifndef DUX_CLI_GROUPS_H_
#define DUX_CLI_GROUPS_H_

#include "cli/commands/group.h"

// X(Name) for each group, k<Name>Group being its definition.
// clang-format off
#define DUX_CLI_GROUPS(X) \
  X(Config) \
  X(Workspace) \
  X(WorkspaceMember) \
  X(Catalog) \
  X(Workflow) \
  X(SQL) \
  X(Agent) \
  X(Account) \
  X(SemanticModel) \
  X(IAM) \
  X(Model) \
  X(ProviderBackend) \
  X(Connector) \
  X(Compute) \
  X(Dashboard) \
  X(DataShare)
// clang-format on

namespace dux::cli {

#define DUX_CLI_DECLARE_GROUP(Name) extern const Group k##Name##Group;
DUX_CLI_GROUPS(DUX_CLI_DECLARE_GROUP)
#undef DUX_CLI_DECLARE_GROUP

}  // namespace dux::cli

#endif  // DUX_CLI_GROUPS_H_

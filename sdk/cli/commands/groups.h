// The command groups the main line dispatches to. Each group's file defines
// its word table, its dispatcher and its usage printer.
#ifndef DUX_CLI_GROUPS_H_
#define DUX_CLI_GROUPS_H_

#include <ostream>

#include "cli/commands/context.h"

namespace dux::cli {

Err ExecuteAccountCommand(Context& ctx, const Args& args);
void ShowAccountHelp(std::ostream& err);
Err ExecuteDashboardCommand(Context& ctx, const Args& args);
void ShowDashboardHelp(std::ostream& err);
Err ExecuteWorkspaceCommand(Context& ctx, const Args& args);
void ShowWorkspaceHelp(std::ostream& err);
Err ExecuteCatalogCommand(Context& ctx, const Args& args);
void ShowCatalogHelp(std::ostream& err);
Err ExecuteDataShareCommand(Context& ctx, const Args& args);
void ShowDataShareHelp(std::ostream& err);
Err ExecuteWorkspaceMemberCommand(Context& ctx, const Args& args);
void ShowWorkspaceMemberHelp(std::ostream& err);
Err ExecuteIAMCommand(Context& ctx, const Args& args);
void ShowIAMHelp(std::ostream& err);
Err ExecuteWorkflowCommand(Context& ctx, const Args& args);
void ShowWorkflowHelp(std::ostream& err);

}  // namespace dux::cli

#endif  // DUX_CLI_GROUPS_H_

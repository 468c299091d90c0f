// Shortcut handlers: words that start from a workspace handle rather than
// call one service method, with usage texts of their own.
#ifndef DUX_CLI_ALIASES_H_
#define DUX_CLI_ALIASES_H_

#include "cli/commands/context.h"

namespace dux::cli {

/// catalog prepare --name <name>: find or create a catalog by name.
Err runCatalogPrepareAlias(Context& ctx, const Args& args);
/// workspace ensure --name <name>: find or create by name.
Err runWorkspaceEnsureAlias(Context& ctx, const Args& args);
/// workspace get: the workspace a command would use; sends nothing.
Err runWorkspaceGetAlias(Context& ctx, const Args& args);
/// workspace get-db-connection: the account's database connection.
Err runWorkspaceGetDBConnectionAlias(Context& ctx, const Args& args);

}  // namespace dux::cli

#endif  // DUX_CLI_ALIASES_H_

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

/// sql execute --query <sql>: runs a statement from the command line or a
/// file, with an optional database and row limit.
Err runSQLExecuteAlias(Context& ctx, const Args& args);
/// sql describe, kill, result and history: the words describe-query,
/// kill-query, query-result and query-history under shorter names.
Err runSQLDescribeAlias(Context& ctx, const Args& args);
Err runSQLKillAlias(Context& ctx, const Args& args);
Err runSQLResultAlias(Context& ctx, const Args& args);
Err runSQLHistoryAlias(Context& ctx, const Args& args);
/// sql meta-tables: meta-db-tables, also taking --db for --db-name.
Err runSQLMetaTablesAlias(Context& ctx, const Args& args);

/// args with every "--<from> value" and "--<from>=value" written as
/// "--<to> ..."; a trailing "--<from>" without a value, the single-dash form
/// and any other spelling stay as they are.
Args remapFlag(const Args& args, const std::string& from, const std::string& to);

}  // namespace dux::cli

#endif  // DUX_CLI_ALIASES_H_

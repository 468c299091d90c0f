// The `sql` handlers that the shortcut words forward to (aliases.cc); the
// word table in sql.cc lists them.
#ifndef DUX_CLI_SQL_WORDS_H_
#define DUX_CLI_SQL_WORDS_H_

#include "cli/commands/context.h"

namespace dux::cli {

Err runSQLServiceDescribeQuery(Context& ctx, const Args& args);
Err runSQLServiceKillQuery(Context& ctx, const Args& args);
Err runSQLServiceQueryResult(Context& ctx, const Args& args);
Err runSQLServiceQueryHistory(Context& ctx, const Args& args);
Err runSQLServiceMetaDBTables(Context& ctx, const Args& args);

}  // namespace dux::cli

#endif  // DUX_CLI_SQL_WORDS_H_

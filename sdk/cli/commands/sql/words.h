// The `sql` shortcut words defined outside sql.cc; the word table in sql.cc
// lists them.
#ifndef DUX_CLI_SQL_WORDS_H_
#define DUX_CLI_SQL_WORDS_H_

#include <string>

#include "cli/commands/group.h"

namespace dux::cli {

/// sql execute --query <sql>: runs a statement from the command line or a
/// file, with an optional database and row limit.
Err runSQLExecuteAlias(Command& c);

/// The arguments of sql meta-tables as meta-db-tables reads them: --db is
/// taken for --db-name.
Args sqlMetaTablesArgs(const Args& args);

/// args with every "--<from> value" and "--<from>=value" written as
/// "--<to> ..."; a trailing "--<from>" without a value, the single-dash form
/// and any other spelling stay as they are.
Args remapFlag(const Args& args, const std::string& from, const std::string& to);

}  // namespace dux::cli

#endif  // DUX_CLI_SQL_WORDS_H_

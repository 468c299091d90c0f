// The `sql` command group. Option values go to SQLService as given, neither
// trimmed nor checked: the SDK refuses what it must, once the workspace is
// known.
#include "product-sdk/sql.h"

#include <optional>
#include <string>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"
#include "cli/commands/sql/words.h"

namespace dux::cli {

namespace {

// Each Opt pairs a dashed flag spelling with a camel-case name, and a row lists them after the
// service method they feed. For example, meta-table-info takes kDBName and then kTableName.
constexpr Opt kWorkbookID{"workbook-id", "workbookID"};
constexpr Opt kSQLContent{"sql-content", "sqlContent"};
constexpr Opt kDBName{"db-name", "dbName"};
constexpr Opt kTableName{"table-name", "tableName"};
// The execute-query word reads its SQL only from --query. The execute shortcut, which also accepts
// --query-file, --db and --limit, is a separate row.
constexpr Opt kQuery{"query", "query"};
constexpr Opt kQueryID{"query-id", "queryID"};
// The query-result, query-detail and query-profile words are keyed by a statement ID, whereas
// describe-query and kill-query are keyed by kQueryID.
constexpr Opt kStatementID{"statement-id", "statementID"};

/// The SQL text as one JSON string literal: a string gives the text (empty
/// included); null, or no input at all, gives none.
Err readSQLText(const json::Value& v, std::optional<std::string>* out) {
  // A string is written to *out, even when it is empty. For null, *out is left untouched, so it
  // keeps whatever value the caller set.
  if (v.is_string()) *out = v.text;
  // Any other kind, such as a number or an object, fails with an UnmarshalTypeError that names the
  // kind found and the string type wanted.
  if (v.is_string() || v.is_null()) return nullptr;
  return json::UnmarshalTypeError(json::KindName(v.kind), "value of type string");
}
// Only save-workbook-version uses this input, so its SQL arrives as an optional string. The
// workbook-version words that create and update take a kSQLContent flag instead.
constexpr Input<std::optional<std::string>> kSQLText{readSQLText};

// The address is written into a local string and handed to Result as a JSON string value. Unlike
// the table words, this call gets no call context and no options.
Err runSQLServiceQueryWebSocketURL(Command& c) {
  if (auto e = c.Parse()) return e;
  std::string address;
  // The error is kept instead of being returned early, so Result receives both it and the address.
  // The address stays empty unless the call wrote one.
  Err callErr = c.client().SQL(c.ws()).QueryWebSocketURL(&address);
  return c.Result(callErr, json::Any::String(address));
}

using S = sdk::SQLService;

// Every word, in the order of the usage text.
constexpr Row kSQLRows[] = {
    {.word = "execute", .run = runSQLExecuteAlias, .usage = "Usage: dux-cli sql execute --query <sql>\n"},
    {.word = "describe", .runs = "describe-query"},
    {.word = "kill", .runs = "kill-query"},
    {.word = "result", .runs = "query-result"},
    {.word = "history", .runs = "query-history"},
    {.word = "meta-tables", .runs = "meta-db-tables", .rewrite = sqlMetaTablesArgs},
    {"create-workbook", "CreateWorkbook", word<&S::CreateWorkbook, kName>},
    {"workbooks", "Workbooks", word<&S::Workbooks>},
    {"update-workbook", "UpdateWorkbook", word<&S::UpdateWorkbook, kWorkbookID, kName>},
    {"delete-workbook", "DeleteWorkbook", word<&S::DeleteWorkbook, kWorkbookID>},
    {"workbook-detail", "WorkbookDetail", word<&S::WorkbookDetail, kWorkbookID, kVersionID>},
    {"workbook-versions", "WorkbookVersions", word<&S::WorkbookVersions, kWorkbookID>},
    {"create-workbook-version", "CreateWorkbookVersion", word<&S::CreateWorkbookVersion, kWorkbookID, kSQLContent>},
    {"update-workbook-version", "UpdateWorkbookVersion",
     word<&S::UpdateWorkbookVersion, kWorkbookID, kVersionID, kSQLContent>},
    {"save-workbook-version", "SaveWorkbookVersion", word<&S::SaveWorkbookVersion, kWorkbookID, kVersionID, kSQLText>},
    {"meta-databases", "MetaDatabases", word<&S::MetaDatabases>},
    {"meta-db-tree", "MetaDBTree", word<&S::MetaDBTree>},
    {"meta-db-tables", "MetaDBTables", word<&S::MetaDBTables, kDBName>},
    {"meta-table-info", "MetaTableInfo", word<&S::MetaTableInfo, kDBName, kTableName>},
    {"meta-table-columns", "MetaTableColumns", word<&S::MetaTableColumns, kDBName, kTableName>},
    {"meta-table-column-stats", "MetaTableColumnStats", word<&S::MetaTableColumnStats, kDBName, kTableName>},
    {"meta-table-ddl", "MetaTableDDL", word<&S::MetaTableDDL, kDBName, kTableName>},
    {"drop-meta-database", "DropMetaDatabase", word<&S::DropMetaDatabase, kDBName>},
    {"drop-meta-table", "DropMetaTable", word<&S::DropMetaTable, kDBName, kTableName>},
    {"drop-meta-view", "DropMetaView", word<&S::DropMetaView, kDBName, kTableName>},
    {"execute-query", "ExecuteQuery", word<&S::ExecuteQuery, kQuery>},
    {"describe-query", "DescribeQuery", word<&S::DescribeQuery, kQueryID>},
    {"kill-query", "KillQuery", word<&S::KillQuery, kQueryID>},
    {"query-result", "QueryResult", word<&S::QueryResult, kStatementID>},
    {"query-history-overview", "QueryHistoryOverview", word<&S::QueryHistoryOverview>},
    {"query-history", "QueryHistory", word<&S::QueryHistory>},
    {"query-detail", "QueryDetail", word<&S::QueryDetail, kStatementID>},
    {"query-profile", "QueryProfile", word<&S::QueryProfile, kStatementID>},
    {"query-web-socket-url", "QueryWebSocketURL", runSQLServiceQueryWebSocketURL},
};

}  // namespace

// ServiceGroup builds the group from the rows. A row with .runs is served by the row of that word.
// Meta-tables first passes its arguments through sqlMetaTablesArgs, so "--db x" reaches
// meta-db-tables as "--db-name x".
const Group kSQLGroup = ServiceGroup("sql", "SQLService", kSQLRows);

}  // namespace dux::cli

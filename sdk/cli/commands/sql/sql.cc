// The `sql` command group. Option values go to SQLService as given, neither
// trimmed nor checked: the SDK refuses what it must, once the workspace is
// known.
#include <optional>
#include <string>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/sql/words.h"
#include "product-sdk/sql.h"

namespace dux::cli {

namespace pb = ::tidewell::sdk::product;

namespace {

// Workbooks.

Err runSQLServiceCreateWorkbook(Command& c) {
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::SQLWorkbook r;
  return c.Result(c.client().SQL(c.ws()).CreateWorkbook(c.call(), name, &r), r);
}

Err runSQLServiceWorkbooks(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::SQLWorkbookListResult r;
  return c.Result(c.client().SQL(c.ws()).Workbooks(c.call(r), &r), r);
}

Err runSQLServiceUpdateWorkbook(Command& c) {
  auto& workbookID = c.Text("workbook-id", "workbookID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().SQL(c.ws()).UpdateWorkbook(c.call(), workbookID, name));
}

Err runSQLServiceDeleteWorkbook(Command& c) {
  auto& workbookID = c.Text("workbook-id", "workbookID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().SQL(c.ws()).DeleteWorkbook(c.call(), workbookID));
}

Err runSQLServiceWorkbookDetail(Command& c) {
  auto& workbookID = c.Text("workbook-id", "workbookID");
  auto& versionID = c.Text("version-id", "versionID");
  if (auto e = c.Parse()) return e;
  pb::SQLWorkbookDetailResult r;
  return c.Result(c.client().SQL(c.ws()).WorkbookDetail(c.call(), workbookID, versionID, &r), r);
}

Err runSQLServiceWorkbookVersions(Command& c) {
  auto& workbookID = c.Text("workbook-id", "workbookID");
  if (auto e = c.Parse()) return e;
  pb::SQLWorkbookVersionListResult r;
  return c.Result(c.client().SQL(c.ws()).WorkbookVersions(c.call(r), workbookID, &r), r);
}

Err runSQLServiceCreateWorkbookVersion(Command& c) {
  auto& workbookID = c.Text("workbook-id", "workbookID");
  auto& sqlContent = c.Text("sql-content", "sqlContent");
  if (auto e = c.Parse()) return e;
  pb::SQLWorkbookVersionCreateResult r;
  return c.Result(c.client().SQL(c.ws()).CreateWorkbookVersion(c.call(), workbookID, sqlContent, &r), r);
}

Err runSQLServiceUpdateWorkbookVersion(Command& c) {
  auto& workbookID = c.Text("workbook-id", "workbookID");
  auto& versionID = c.Text("version-id", "versionID");
  auto& sqlContent = c.Text("sql-content", "sqlContent");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().SQL(c.ws()).UpdateWorkbookVersion(c.call(), workbookID, versionID, sqlContent));
}

/// The SQL text as one JSON string literal: a string gives the text (empty
/// included); null, or no input at all, gives none.
Err readSQLText(const Command& c, std::optional<std::string>* out) {
  out->reset();
  return c.DecodeJSON([out](const json::Value& v) -> Err {
    if (v.is_string()) *out = v.text;
    if (v.is_string() || v.is_null()) return nullptr;
    return json::UnmarshalTypeError(json::KindName(v.kind), "value of type string");
  });
}

Err runSQLServiceSaveWorkbookVersion(Command& c) {
  auto& workbookID = c.Text("workbook-id", "workbookID");
  auto& versionID = c.Text("version-id", "versionID");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::optional<std::string> sqlContent;
  if (auto e = readSQLText(c, &sqlContent)) return e;
  return c.Done(c.client().SQL(c.ws()).SaveWorkbookVersion(c.call(), workbookID, versionID, sqlContent));
}

// Database metadata.

Err runSQLServiceMetaDatabases(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::SQLDatabaseListResult r;
  return c.Result(c.client().SQL(c.ws()).MetaDatabases(c.call(r), &r), r);
}

Err runSQLServiceMetaDBTree(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::SQLDatabaseTreeResult r;
  return c.Result(c.client().SQL(c.ws()).MetaDBTree(c.call(), &r), r);
}

Err runSQLServiceMetaTableInfo(Command& c) {
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse()) return e;
  pb::SQLTableInfoResult r;
  return c.Result(c.client().SQL(c.ws()).MetaTableInfo(c.call(), dbName, tableName, &r), r);
}

Err runSQLServiceMetaTableColumns(Command& c) {
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse()) return e;
  pb::SQLTableColumnsResult r;
  return c.Result(c.client().SQL(c.ws()).MetaTableColumns(c.call(), dbName, tableName, &r), r);
}

Err runSQLServiceMetaTableColumnStats(Command& c) {
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse()) return e;
  pb::SQLTableColumnsResult r;
  return c.Result(c.client().SQL(c.ws()).MetaTableColumnStats(c.call(), dbName, tableName, &r), r);
}

Err runSQLServiceMetaTableDDL(Command& c) {
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse()) return e;
  pb::SQLTableDDLResult r;
  return c.Result(c.client().SQL(c.ws()).MetaTableDDL(c.call(), dbName, tableName, &r), r);
}

Err runSQLServiceDropMetaDatabase(Command& c) {
  auto& dbName = c.Text("db-name", "dbName");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().SQL(c.ws()).DropMetaDatabase(c.call(), dbName));
}

Err runSQLServiceDropMetaTable(Command& c) {
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().SQL(c.ws()).DropMetaTable(c.call(), dbName, tableName));
}

Err runSQLServiceDropMetaView(Command& c) {
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().SQL(c.ws()).DropMetaView(c.call(), dbName, tableName));
}

// Queries.

Err runSQLServiceExecuteQuery(Command& c) {
  auto& query = c.Text("query", "query");
  if (auto e = c.Parse()) return e;
  pb::SQLQueryStartResult r;
  return c.Result(c.client().SQL(c.ws()).ExecuteQuery(c.call(), query, &r), r);
}

Err runSQLServiceQueryWebSocketURL(Command& c) {
  if (auto e = c.Parse()) return e;
  std::string address;
  Err callErr = c.client().SQL(c.ws()).QueryWebSocketURL(&address);
  return c.Result(callErr, json::Any::String(address));
}

// Query history.

Err runSQLServiceQueryHistoryOverview(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::SQLQueryHistoryOverviewResult r;
  return c.Result(c.client().SQL(c.ws()).QueryHistoryOverview(c.call(), &r), r);
}

Err runSQLServiceQueryDetail(Command& c) {
  auto& statementID = c.Text("statement-id", "statementID");
  if (auto e = c.Parse()) return e;
  pb::SQLStatementRecord r;
  return c.Result(c.client().SQL(c.ws()).QueryDetail(c.call(), statementID, &r), r);
}

Err runSQLServiceQueryProfile(Command& c) {
  auto& statementID = c.Text("statement-id", "statementID");
  if (auto e = c.Parse()) return e;
  pb::SQLQueryProfileResult r;
  return c.Result(c.client().SQL(c.ws()).QueryProfile(c.call(), statementID, &r), r);
}

Err runSQLServiceMetaDBTables(Command& c) {
  auto& dbName = c.Text("db-name", "dbName");
  if (auto e = c.Parse()) return e;
  pb::SQLDatabaseTablesResult r;
  return c.Result(c.client().SQL(c.ws()).MetaDBTables(c.call(r), dbName, &r), r);
}

Err runSQLServiceDescribeQuery(Command& c) {
  auto& queryID = c.Text("query-id", "queryID");
  if (auto e = c.Parse()) return e;
  pb::SQLQueryOperation r;
  return c.Result(c.client().SQL(c.ws()).DescribeQuery(c.call(), queryID, &r), r);
}

Err runSQLServiceKillQuery(Command& c) {
  auto& queryID = c.Text("query-id", "queryID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().SQL(c.ws()).KillQuery(c.call(), queryID));
}

Err runSQLServiceQueryResult(Command& c) {
  auto& statementID = c.Text("statement-id", "statementID");
  if (auto e = c.Parse()) return e;
  pb::SQLQueryResult r;
  return c.Result(c.client().SQL(c.ws()).QueryResult(c.call(), statementID, &r), r);
}

Err runSQLServiceQueryHistory(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::SQLQueryHistoryResult r;
  return c.Result(c.client().SQL(c.ws()).QueryHistory(c.call(r), &r), r);
}

// Every word, in the order of the usage text.
constexpr Row kSQLRows[] = {
    {.word = "execute", .run = runSQLExecuteAlias, .usage = "Usage: dux-cli sql execute --query <sql>\n"},
    {.word = "describe", .runs = "describe-query"},
    {.word = "kill", .runs = "kill-query"},
    {.word = "result", .runs = "query-result"},
    {.word = "history", .runs = "query-history"},
    {.word = "meta-tables", .runs = "meta-db-tables", .rewrite = sqlMetaTablesArgs},
    {"create-workbook", "CreateWorkbook", runSQLServiceCreateWorkbook},
    {"workbooks", "Workbooks", runSQLServiceWorkbooks},
    {"update-workbook", "UpdateWorkbook", runSQLServiceUpdateWorkbook},
    {"delete-workbook", "DeleteWorkbook", runSQLServiceDeleteWorkbook},
    {"workbook-detail", "WorkbookDetail", runSQLServiceWorkbookDetail},
    {"workbook-versions", "WorkbookVersions", runSQLServiceWorkbookVersions},
    {"create-workbook-version", "CreateWorkbookVersion", runSQLServiceCreateWorkbookVersion},
    {"update-workbook-version", "UpdateWorkbookVersion", runSQLServiceUpdateWorkbookVersion},
    {"save-workbook-version", "SaveWorkbookVersion", runSQLServiceSaveWorkbookVersion},
    {"meta-databases", "MetaDatabases", runSQLServiceMetaDatabases},
    {"meta-db-tree", "MetaDBTree", runSQLServiceMetaDBTree},
    {"meta-db-tables", "MetaDBTables", runSQLServiceMetaDBTables},
    {"meta-table-info", "MetaTableInfo", runSQLServiceMetaTableInfo},
    {"meta-table-columns", "MetaTableColumns", runSQLServiceMetaTableColumns},
    {"meta-table-column-stats", "MetaTableColumnStats", runSQLServiceMetaTableColumnStats},
    {"meta-table-ddl", "MetaTableDDL", runSQLServiceMetaTableDDL},
    {"drop-meta-database", "DropMetaDatabase", runSQLServiceDropMetaDatabase},
    {"drop-meta-table", "DropMetaTable", runSQLServiceDropMetaTable},
    {"drop-meta-view", "DropMetaView", runSQLServiceDropMetaView},
    {"execute-query", "ExecuteQuery", runSQLServiceExecuteQuery},
    {"describe-query", "DescribeQuery", runSQLServiceDescribeQuery},
    {"kill-query", "KillQuery", runSQLServiceKillQuery},
    {"query-result", "QueryResult", runSQLServiceQueryResult},
    {"query-history-overview", "QueryHistoryOverview", runSQLServiceQueryHistoryOverview},
    {"query-history", "QueryHistory", runSQLServiceQueryHistory},
    {"query-detail", "QueryDetail", runSQLServiceQueryDetail},
    {"query-profile", "QueryProfile", runSQLServiceQueryProfile},
    {"query-web-socket-url", "QueryWebSocketURL", runSQLServiceQueryWebSocketURL},
};

}  // namespace

const Group kSQLGroup{
    .word = "sql",
    .service = "SQLService",
    .summary = "SQLService",
    .rows = kSQLRows,
};

}  // namespace dux::cli

// The `sql` command group. Option values go to SQLService as given, neither
// trimmed nor checked: the SDK refuses what it must, once the workspace is
// known.
#include <optional>
#include <string>

#include "cli/commands/aliases.h"
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/sql_words.h"
#include "product-sdk/sql.h"

namespace dux::cli {

namespace pb = ::tidewell::sdk::product;

namespace {

// Workbooks.

Err runSQLServiceCreateWorkbook(Context& ctx, const Args& args) {
  // Each handler keeps one order: build the Command for the group word, the command word and the
  // service method it names, declare the options, Parse, then make one SQLService call for the
  // workspace given by c.ws().
  Command c(ctx, "sql", "create-workbook", "SQLService.CreateWorkbook");
  // The returned reference is filled by Parse below, so each option has to be declared before that
  // call. An option that is left out stays empty and is still sent.
  auto& name = c.Text("name", "name");
  // A parse failure returns before any request is made, so no workbook is created.
  if (auto e = c.Parse(args)) return e;
  pb::SQLWorkbook r;
  // r is filled by the call and passed to c.Result together with the call's error.
  return c.Result(ctx.Client->SQL(c.ws()).CreateWorkbook(c.call(), name, &r), r);
}

Err runSQLServiceWorkbooks(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "workbooks", "SQLService.Workbooks");
  // No options are declared, but every argument still goes through Parse before the call.
  if (auto e = c.Parse(args)) return e;
  pb::SQLWorkbookListResult r;
  return c.Result(ctx.Client->SQL(c.ws()).Workbooks(c.call(), &r), r);
}

Err runSQLServiceUpdateWorkbook(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "update-workbook", "SQLService.UpdateWorkbook");
  auto& workbookID = c.Text("workbook-id", "workbookID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  // This call fills no result object, so c.Done receives only its error.
  return c.Done(ctx.Client->SQL(c.ws()).UpdateWorkbook(c.call(), workbookID, name));
}

Err runSQLServiceDeleteWorkbook(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "delete-workbook", "SQLService.DeleteWorkbook");
  auto& workbookID = c.Text("workbook-id", "workbookID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->SQL(c.ws()).DeleteWorkbook(c.call(), workbookID));
}

Err runSQLServiceWorkbookDetail(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "workbook-detail", "SQLService.WorkbookDetail");
  auto& workbookID = c.Text("workbook-id", "workbookID");
  // An empty version ID is sent unchanged when --version-id is left out.
  auto& versionID = c.Text("version-id", "versionID");
  if (auto e = c.Parse(args)) return e;
  pb::SQLWorkbookDetailResult r;
  return c.Result(ctx.Client->SQL(c.ws()).WorkbookDetail(c.call(), workbookID, versionID, &r), r);
}

Err runSQLServiceWorkbookVersions(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "workbook-versions", "SQLService.WorkbookVersions");
  auto& workbookID = c.Text("workbook-id", "workbookID");
  if (auto e = c.Parse(args)) return e;
  pb::SQLWorkbookVersionListResult r;
  return c.Result(ctx.Client->SQL(c.ws()).WorkbookVersions(c.call(), workbookID, &r), r);
}

Err runSQLServiceCreateWorkbookVersion(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "create-workbook-version", "SQLService.CreateWorkbookVersion");
  auto& workbookID = c.Text("workbook-id", "workbookID");
  // The SQL arrives here as plain option text, unlike save-workbook-version, which reads it as a
  // JSON string.
  auto& sqlContent = c.Text("sql-content", "sqlContent");
  if (auto e = c.Parse(args)) return e;
  pb::SQLWorkbookVersionCreateResult r;
  return c.Result(ctx.Client->SQL(c.ws()).CreateWorkbookVersion(c.call(), workbookID, sqlContent, &r), r);
}

Err runSQLServiceUpdateWorkbookVersion(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "update-workbook-version", "SQLService.UpdateWorkbookVersion");
  auto& workbookID = c.Text("workbook-id", "workbookID");
  auto& versionID = c.Text("version-id", "versionID");
  auto& sqlContent = c.Text("sql-content", "sqlContent");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->SQL(c.ws()).UpdateWorkbookVersion(c.call(), workbookID, versionID, sqlContent));
}

/// The SQL text as one JSON string literal: a string gives the text (empty
/// included); null, or no input at all, gives none.
Err readSQLText(const Command& c, std::optional<std::string>* out) {
  // Reset first, so every error return and every no-input case leaves nullopt.
  out->reset();
  std::optional<std::string> bytes;
  if (Err e = c.JSONBytes(&bytes)) return e;
  // Empty bytes count as no input. The two-byte literal "" is different: it parses to an empty
  // text that is kept.
  if (!bytes || bytes->empty()) return nullptr;
  json::Value v;
  Err e = json::Parse(*bytes, &v);
  // Both steps are guarded by !e, so a parse error skips them and is wrapped below.
  if (!e && v.is_string()) *out = v.text;
  // For example, --json 42 gives a type error and --json null gives no text and no error.
  if (!e && !v.is_string() && !v.is_null()) e = json::UnmarshalTypeError(json::KindName(v.kind), "value of type string");
  // Parse errors and type errors alike come back prefixed with "parse --json: ".
  if (e) return Wrap("parse --json: ", e);
  return nullptr;
}

Err runSQLServiceSaveWorkbookVersion(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "save-workbook-version", "SQLService.SaveWorkbookVersion");
  auto& workbookID = c.Text("workbook-id", "workbookID");
  auto& versionID = c.Text("version-id", "versionID");
  // Registers the JSON input before Parse, so that readSQLText can read its bytes afterwards.
  c.JSONInput();
  if (auto e = c.Parse(args)) return e;
  std::optional<std::string> sqlContent;
  // A decode error returns before any request is made.
  if (auto e = readSQLText(c, &sqlContent)) return e;
  // nullopt, from null or no input, and an empty text, from "", reach SaveWorkbookVersion as
  // different values.
  return c.Done(ctx.Client->SQL(c.ws()).SaveWorkbookVersion(c.call(), workbookID, versionID, sqlContent));
}

// Database metadata.

Err runSQLServiceMetaDatabases(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "meta-databases", "SQLService.MetaDatabases");
  // Takes no options, so it lists whatever the workspace holds.
  if (auto e = c.Parse(args)) return e;
  pb::SQLDatabaseListResult r;
  return c.Result(ctx.Client->SQL(c.ws()).MetaDatabases(c.call(), &r), r);
}

Err runSQLServiceMetaDBTree(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "meta-db-tree", "SQLService.MetaDBTree");
  if (auto e = c.Parse(args)) return e;
  pb::SQLDatabaseTreeResult r;
  return c.Result(ctx.Client->SQL(c.ws()).MetaDBTree(c.call(), &r), r);
}

Err runSQLServiceMetaTableInfo(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "meta-table-info", "SQLService.MetaTableInfo");
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  // Either name may be empty if its option is left out.
  if (auto e = c.Parse(args)) return e;
  pb::SQLTableInfoResult r;
  return c.Result(ctx.Client->SQL(c.ws()).MetaTableInfo(c.call(), dbName, tableName, &r), r);
}

Err runSQLServiceMetaTableColumns(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "meta-table-columns", "SQLService.MetaTableColumns");
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse(args)) return e;
  pb::SQLTableColumnsResult r;
  return c.Result(ctx.Client->SQL(c.ws()).MetaTableColumns(c.call(), dbName, tableName, &r), r);
}

Err runSQLServiceMetaTableColumnStats(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "meta-table-column-stats", "SQLService.MetaTableColumnStats");
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse(args)) return e;
  // Column stats fill the same result type as meta-table-columns.
  pb::SQLTableColumnsResult r;
  return c.Result(ctx.Client->SQL(c.ws()).MetaTableColumnStats(c.call(), dbName, tableName, &r), r);
}

Err runSQLServiceMetaTableDDL(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "meta-table-ddl", "SQLService.MetaTableDDL");
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse(args)) return e;
  pb::SQLTableDDLResult r;
  return c.Result(ctx.Client->SQL(c.ws()).MetaTableDDL(c.call(), dbName, tableName, &r), r);
}

Err runSQLServiceDropMetaDatabase(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "drop-meta-database", "SQLService.DropMetaDatabase");
  auto& dbName = c.Text("db-name", "dbName");
  if (auto e = c.Parse(args)) return e;
  // The drop runs as soon as Parse succeeds; this handler asks for no confirmation.
  return c.Done(ctx.Client->SQL(c.ws()).DropMetaDatabase(c.call(), dbName));
}

Err runSQLServiceDropMetaTable(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "drop-meta-table", "SQLService.DropMetaTable");
  auto& dbName = c.Text("db-name", "dbName");
  // Table and view drops take the same two options.
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->SQL(c.ws()).DropMetaTable(c.call(), dbName, tableName));
}

Err runSQLServiceDropMetaView(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "drop-meta-view", "SQLService.DropMetaView");
  auto& dbName = c.Text("db-name", "dbName");
  auto& tableName = c.Text("table-name", "tableName");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->SQL(c.ws()).DropMetaView(c.call(), dbName, tableName));
}

// Queries.

Err runSQLServiceExecuteQuery(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "execute-query", "SQLService.ExecuteQuery");
  // The query text is sent exactly as typed, with nothing trimmed.
  auto& query = c.Text("query", "query");
  if (auto e = c.Parse(args)) return e;
  // Only the start result comes back here; describe-query and query-result take the IDs it
  // carries.
  pb::SQLQueryStartResult r;
  return c.Result(ctx.Client->SQL(c.ws()).ExecuteQuery(c.call(), query, &r), r);
}

Err runSQLServiceQueryWebSocketURL(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "query-web-socket-url", "SQLService.QueryWebSocketURL");
  if (auto e = c.Parse(args)) return e;
  std::string address;
  // No call context is passed, unlike every other handler here, and the address is written through
  // the pointer.
  Err callErr = ctx.Client->SQL(c.ws()).QueryWebSocketURL(&address);
  // The address starts empty, so after a failed call the value paired with callErr is whatever the
  // call left in it.
  return c.Result(callErr, json::Any::String(address));
}

// Query history.

Err runSQLServiceQueryHistoryOverview(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "query-history-overview", "SQLService.QueryHistoryOverview");
  if (auto e = c.Parse(args)) return e;
  pb::SQLQueryHistoryOverviewResult r;
  return c.Result(ctx.Client->SQL(c.ws()).QueryHistoryOverview(c.call(), &r), r);
}

Err runSQLServiceQueryDetail(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "query-detail", "SQLService.QueryDetail");
  auto& statementID = c.Text("statement-id", "statementID");
  if (auto e = c.Parse(args)) return e;
  pb::SQLStatementRecord r;
  return c.Result(ctx.Client->SQL(c.ws()).QueryDetail(c.call(), statementID, &r), r);
}

Err runSQLServiceQueryProfile(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "query-profile", "SQLService.QueryProfile");
  auto& statementID = c.Text("statement-id", "statementID");
  if (auto e = c.Parse(args)) return e;
  pb::SQLQueryProfileResult r;
  return c.Result(ctx.Client->SQL(c.ws()).QueryProfile(c.call(), statementID, &r), r);
}

}  // namespace

// The handlers the shortcut words forward to.

Err runSQLServiceMetaDBTables(Context& ctx, const Args& args) {
  // These handlers live outside the anonymous namespace so the shortcut words in aliases.h can
  // call them.
  Command c(ctx, "sql", "meta-db-tables", "SQLService.MetaDBTables");
  auto& dbName = c.Text("db-name", "dbName");
  if (auto e = c.Parse(args)) return e;
  pb::SQLDatabaseTablesResult r;
  return c.Result(ctx.Client->SQL(c.ws()).MetaDBTables(c.call(), dbName, &r), r);
}

Err runSQLServiceDescribeQuery(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "describe-query", "SQLService.DescribeQuery");
  // Takes a query ID, while query-result and query-detail take a statement ID.
  auto& queryID = c.Text("query-id", "queryID");
  if (auto e = c.Parse(args)) return e;
  pb::SQLQueryOperation r;
  return c.Result(ctx.Client->SQL(c.ws()).DescribeQuery(c.call(), queryID, &r), r);
}

Err runSQLServiceKillQuery(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "kill-query", "SQLService.KillQuery");
  auto& queryID = c.Text("query-id", "queryID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->SQL(c.ws()).KillQuery(c.call(), queryID));
}

Err runSQLServiceQueryResult(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "query-result", "SQLService.QueryResult");
  // The statement ID is sent as given, empty when the option is left out.
  auto& statementID = c.Text("statement-id", "statementID");
  if (auto e = c.Parse(args)) return e;
  pb::SQLQueryResult r;
  return c.Result(ctx.Client->SQL(c.ws()).QueryResult(c.call(), statementID, &r), r);
}

Err runSQLServiceQueryHistory(Context& ctx, const Args& args) {
  Command c(ctx, "sql", "query-history", "SQLService.QueryHistory");
  // Takes no options, unlike query-detail and query-profile.
  if (auto e = c.Parse(args)) return e;
  pb::SQLQueryHistoryResult r;
  return c.Result(ctx.Client->SQL(c.ws()).QueryHistory(c.call(), &r), r);
}

namespace {

// Every word, in the order of the usage text.
const Group kSQLGroup{
    "sql",
    "SQLService",
    true,
    {
        {"execute", "", runSQLExecuteAlias},
        {"describe", "", runSQLDescribeAlias},
        {"kill", "", runSQLKillAlias},
        {"result", "", runSQLResultAlias},
        {"history", "", runSQLHistoryAlias},
        {"meta-tables", "", runSQLMetaTablesAlias},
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
    }};

}  // namespace

// Dispatch reads the first argument as the word within kSQLGroup and passes the rest to its
// handler.
Err ExecuteSQLCommand(Context& ctx, const Args& args) { return Dispatch(kSQLGroup, ctx, args); }
// The group help goes to the error stream, as the other help texts in root.cc do.
void ShowSQLHelp(std::ostream& err) { err << GroupUsage(kSQLGroup); }

}  // namespace dux::cli

// SQLService: SQL workbooks and their versions, database metadata, query
// execution and results, query history and profiles, and the address of the
// query stream. Every call is a POST to a fixed path; identifiers travel in
// the body, never in the path.
#ifndef DUX_SDK_SQL_H_
#define DUX_SDK_SQL_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/options.h"
#include "product/sql.pb.h"

namespace dux::sdk {

// --- per-method options ------------------------------------------------------
// Each setter stores its value unconditionally: an empty text or a zero is
// set and is sent.

struct sqlQueryOptions {
  std::optional<std::string> dbName;
  std::optional<std::string> sqlType;
  std::optional<int64_t> offset;
  std::optional<int64_t> limit;
};
using SQLQueryOption = std::function<void(sqlQueryOptions&)>;
DUX_SDK_OPTION(SQLQueryOption, WithSQLQueryDBName, std::string, dbName);
DUX_SDK_OPTION(SQLQueryOption, WithSQLQueryType, std::string, sqlType);
DUX_SDK_OPTION(SQLQueryOption, WithSQLQueryOffset, int64_t, offset);
DUX_SDK_OPTION(SQLQueryOption, WithSQLQueryLimit, int64_t, limit);

struct sqlResultOptions {
  std::optional<int64_t> offset;
  std::optional<int64_t> limit;
};
using SQLResultOption = std::function<void(sqlResultOptions&)>;
DUX_SDK_OPTION(SQLResultOption, WithSQLResultOffset, int64_t, offset);
DUX_SDK_OPTION(SQLResultOption, WithSQLResultLimit, int64_t, limit);

struct workbookListOptions {
  std::optional<std::string> search;
  std::optional<int64_t> pageSize;
  std::optional<std::string> pageToken;
};
using WorkbookListOption = std::function<void(workbookListOptions&)>;
DUX_SDK_OPTION(WorkbookListOption, WithWorkbookSearch, std::string, search);
DUX_SDK_OPTION(WorkbookListOption, WithWorkbookPageSize, int64_t, pageSize);
DUX_SDK_OPTION(WorkbookListOption, WithWorkbookPageToken, std::string, pageToken);

struct workbookVersionListOptions {
  std::optional<int64_t> pageSize;
  std::optional<std::string> pageToken;
};
using WorkbookVersionListOption = std::function<void(workbookVersionListOptions&)>;
DUX_SDK_OPTION(WorkbookVersionListOption, WithWorkbookVersionPageSize, int64_t, pageSize);
DUX_SDK_OPTION(WorkbookVersionListOption, WithWorkbookVersionPageToken, std::string, pageToken);

/// A moment with the UTC offset it is written in ("...+08:00"; "Z" for 0).
/// Whole seconds and nanoseconds apart, so any year can be held and the
/// years the text cannot hold can be refused.
struct SQLTime {
  std::chrono::sys_seconds seconds;
  int32_t nanos = 0;  // 0 to 999,999,999
  std::chrono::minutes offset{0};

  static SQLTime At(std::chrono::system_clock::time_point t, std::chrono::minutes offset = {});
};
/// The RFC 3339 text of t with the fraction of the second to nanoseconds,
/// trailing zeros dropped; fails for a local year outside 0 to 9999 or an
/// offset of a day or more, which that form cannot hold.
Err formatSQLTime(const SQLTime& t, std::string* out);

/// The length of the history window asked for when a call names neither end.
inline constexpr std::chrono::seconds DefaultQueryHistoryLookback{300};

/// The window and sources both history calls take, under the same keys.
struct queryHistoryWindowOptions {
  std::optional<SQLTime> start;
  std::optional<SQLTime> end;
  std::vector<std::string> sqlSourceTypes;
};

struct queryHistoryOverviewOptions : queryHistoryWindowOptions {
  std::optional<bool> nonUser;
};
using QueryHistoryOverviewOption = std::function<void(queryHistoryOverviewOptions&)>;
DUX_SDK_OPTION(QueryHistoryOverviewOption, WithQueryHistoryOverviewNonUser, bool, nonUser);
DUX_SDK_OPTION(QueryHistoryOverviewOption, WithQueryHistoryOverviewStart, SQLTime, start);
DUX_SDK_OPTION(QueryHistoryOverviewOption, WithQueryHistoryOverviewEnd, SQLTime, end);
/// Replaces the list.
DUX_SDK_OPTION(QueryHistoryOverviewOption, WithQueryHistoryOverviewSQLSourceTypes, std::vector<std::string>,
               sqlSourceTypes);

struct queryHistoryOptions : queryHistoryWindowOptions {
  std::optional<std::string> status;
  std::vector<std::string> users;
  std::vector<std::string> databases;
  std::optional<std::string> statement;
  std::vector<std::string> queryTypes;
  std::optional<uint64_t> minDuration;
  std::optional<std::string> statementID;
  std::optional<std::string> transactionID;
  std::optional<std::string> sessionID;
  std::vector<std::string> selectedFields;
  std::optional<uint64_t> offset;
  std::optional<uint64_t> limit;
  std::vector<std::string> orderBy;
  std::optional<std::string> order;
  std::optional<uint64_t> cu;
};
using QueryHistoryOption = std::function<void(queryHistoryOptions&)>;
// The list setters replace the list.
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryStatus, std::string, status);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryUsers, std::vector<std::string>, users);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryDatabases, std::vector<std::string>, databases);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryStatement, std::string, statement);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryQueryTypes, std::vector<std::string>, queryTypes);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryMinDuration, uint64_t, minDuration);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryStart, SQLTime, start);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryEnd, SQLTime, end);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryStatementID, std::string, statementID);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryTransactionID, std::string, transactionID);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistorySessionID, std::string, sessionID);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistorySelectedFields, std::vector<std::string>, selectedFields);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistorySQLSourceTypes, std::vector<std::string>, sqlSourceTypes);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryOffset, uint64_t, offset);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryLimit, uint64_t, limit);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryOrderBy, std::vector<std::string>, orderBy);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryOrder, std::string, order);
DUX_SDK_OPTION(QueryHistoryOption, WithQueryHistoryCU, uint64_t, cu);

struct queryRecordOptions {
  std::optional<std::string> start;  // sent as given, never parsed
  std::optional<std::string> end;
};
using QueryRecordOption = std::function<void(queryRecordOptions&)>;
DUX_SDK_OPTION(QueryRecordOption, WithQueryRecordStart, std::string, start);
DUX_SDK_OPTION(QueryRecordOption, WithQueryRecordEnd, std::string, end);

// --- body builders -----------------------------------------------------------

json::Any sqlQueryBody(const std::string& query, const std::vector<SQLQueryOption>& opts);
json::Any sqlResultBody(const std::string& statementID, const std::vector<SQLResultOption>& opts);
json::Any workbookListBody(const std::vector<WorkbookListOption>& opts);
json::Any workbookVersionListBody(const std::string& workbookID, const std::vector<WorkbookVersionListOption>& opts);
json::Any queryRecordBody(const std::string& statementID, const std::vector<QueryRecordOption>& opts);

/// The history bodies at the moment now; an error only for a time that
/// cannot be written (formatSQLTime).
Err queryHistoryOverviewBody(const std::vector<QueryHistoryOverviewOption>& opts,
                             std::chrono::system_clock::time_point now, json::Any* out);
Err queryHistoryBody(const std::vector<QueryHistoryOption>& opts, std::chrono::system_clock::time_point now,
                     json::Any* out);

// --- the service -------------------------------------------------------------

/// Each method checks its arguments in order, then the workspace, and sends
/// nothing when a check fails. A method with a result clears out first and
/// decodes the response data into it.
class SQLService {
 public:
  SQLService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  // Workbooks.
  /// POST /workbook/create; the name is sent even when empty.
  Err CreateWorkbook(const CallContext& ctx, const std::string& name, ::tidewell::sdk::product::SQLWorkbook* out) const;
  /// POST /workbook/list
  Err Workbooks(const CallContext& ctx, ::tidewell::sdk::product::SQLWorkbookListResult* out,
                const std::vector<WorkbookListOption>& opts = {}) const;
  /// POST /workbook/update
  Err UpdateWorkbook(const CallContext& ctx, const std::string& workbookID, const std::string& name) const;
  /// POST /workbook/delete
  Err DeleteWorkbook(const CallContext& ctx, const std::string& workbookID) const;
  /// POST /workbook/detail
  Err WorkbookDetail(const CallContext& ctx, const std::string& workbookID, const std::string& versionID,
                     ::tidewell::sdk::product::SQLWorkbookDetailResult* out) const;
  /// POST /workbook/version/list
  Err WorkbookVersions(const CallContext& ctx, const std::string& workbookID,
                       ::tidewell::sdk::product::SQLWorkbookVersionListResult* out,
                       const std::vector<WorkbookVersionListOption>& opts = {}) const;
  /// POST /workbook/version/create
  Err CreateWorkbookVersion(const CallContext& ctx, const std::string& workbookID, const std::string& sqlContent,
                            ::tidewell::sdk::product::SQLWorkbookVersionCreateResult* out) const;
  /// POST /workbook/version/update
  Err UpdateWorkbookVersion(const CallContext& ctx, const std::string& workbookID, const std::string& versionID,
                            const std::string& sqlContent) const;
  /// POST /workbook/version/save; sql_content only when sqlContent is present.
  Err SaveWorkbookVersion(const CallContext& ctx, const std::string& workbookID, const std::string& versionID,
                          const std::optional<std::string>& sqlContent) const;

  // Database metadata.
  /// POST /meta/db/info, without a body.
  Err MetaDatabases(const CallContext& ctx, ::tidewell::sdk::product::SQLDatabaseListResult* out) const;
  /// POST /meta/db/tree, without a body.
  Err MetaDBTree(const CallContext& ctx, ::tidewell::sdk::product::SQLDatabaseTreeResult* out) const;
  /// POST /meta/db/table; the database goes under "name".
  Err MetaDBTables(const CallContext& ctx, const std::string& dbName,
                   ::tidewell::sdk::product::SQLDatabaseTablesResult* out) const;
  /// POST /meta/table/info
  Err MetaTableInfo(const CallContext& ctx, const std::string& dbName, const std::string& tableName,
                    ::tidewell::sdk::product::SQLTableInfoResult* out) const;
  /// POST /meta/table/column
  Err MetaTableColumns(const CallContext& ctx, const std::string& dbName, const std::string& tableName,
                       ::tidewell::sdk::product::SQLTableColumnsResult* out) const;
  /// POST /meta/table/column_stat
  Err MetaTableColumnStats(const CallContext& ctx, const std::string& dbName, const std::string& tableName,
                           ::tidewell::sdk::product::SQLTableColumnsResult* out) const;
  /// POST /meta/table/ddl
  Err MetaTableDDL(const CallContext& ctx, const std::string& dbName, const std::string& tableName,
                   ::tidewell::sdk::product::SQLTableDDLResult* out) const;
  /// POST /meta/db/drop
  Err DropMetaDatabase(const CallContext& ctx, const std::string& dbName) const;
  /// POST /meta/table/drop
  Err DropMetaTable(const CallContext& ctx, const std::string& dbName, const std::string& tableName) const;
  /// POST /meta/view/drop; the view's name goes under "table_name".
  Err DropMetaView(const CallContext& ctx, const std::string& dbName, const std::string& tableName) const;

  // Queries.
  /// POST /query/execute; the query is sent untrimmed.
  Err ExecuteQuery(const CallContext& ctx, const std::string& query, ::tidewell::sdk::product::SQLQueryStartResult* out,
                   const std::vector<SQLQueryOption>& opts = {}) const;
  /// POST /query/describe
  Err DescribeQuery(const CallContext& ctx, const std::string& queryID,
                    ::tidewell::sdk::product::SQLQueryOperation* out) const;
  /// POST /query/kill
  Err KillQuery(const CallContext& ctx, const std::string& queryID) const;
  /// POST /query/result
  Err QueryResult(const CallContext& ctx, const std::string& statementID, ::tidewell::sdk::product::SQLQueryResult* out,
                  const std::vector<SQLResultOption>& opts = {}) const;
  /// The query stream address: the endpoint with ws or wss for http or
  /// https, "/query/ws" after its path and no query. Sends nothing.
  Err QueryWebSocketURL(std::string* out) const;

  // Query history.
  /// POST /query/history/overview; the last five minutes unless a bound is given.
  Err QueryHistoryOverview(const CallContext& ctx, ::tidewell::sdk::product::SQLQueryHistoryOverviewResult* out,
                           const std::vector<QueryHistoryOverviewOption>& opts = {}) const;
  /// POST /query/history; the last five minutes unless a bound is given.
  Err QueryHistory(const CallContext& ctx, ::tidewell::sdk::product::SQLQueryHistoryResult* out,
                   const std::vector<QueryHistoryOption>& opts = {}) const;
  /// POST /query/detail
  Err QueryDetail(const CallContext& ctx, const std::string& statementID,
                  ::tidewell::sdk::product::SQLStatementRecord* out,
                  const std::vector<QueryRecordOption>& opts = {}) const;
  /// POST /query/profile
  Err QueryProfile(const CallContext& ctx, const std::string& statementID,
                   ::tidewell::sdk::product::SQLQueryProfileResult* out,
                   const std::vector<QueryRecordOption>& opts = {}) const;

 private:
  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_SQL_H_

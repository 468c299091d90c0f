/*
 * Builds request bodies for the SQL area and sends them through the workspace-scoped ws_.Call:
 * workbooks and their versions, metadata lookups and drops, query execution, results and history.
 * Each method checks its required text arguments first and returns the matching error before any
 * body is built. Body builders fold the option lists into one applied value and copy its members
 * into the JSON body. Times are written by formatSQLTime as date, time, optional fraction and
 * zone, with errors worded under kPrefix. The history calls fill in a default window from the
 * current clock. QueryWebSocketURL derives a ws or wss address from the client endpoint without
 * sending anything.
 */
#include "product-sdk/sql.h"

#include <cstdio>

#include "product-sdk/options.h"
#include "product-sdk/request_body.h"
#include "product-sdk/url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using options_internal::applied;

namespace {

// An unset optional writes nothing and succeeds. A formatting failure is returned before the key
// is set, so the body never holds a half-written time.
Err setTime(json::Any& body, const char* key, const std::optional<SQLTime>& v) {
  if (!v) return nullptr;
  std::string text;
  if (Err e = formatSQLTime(*v, &text)) return e;
  body.Set(key, json::Any::String(std::move(text)));
  return nullptr;
}

}  // namespace

// Only binds the client and the workspace ID. The ID is not checked here; QueryWebSocketURL, for
// one, checks it itself.
SQLService Client::SQL(std::string workspaceID) const { return SQLService(this, std::move(workspaceID)); }

// --- times -------------------------------------------------------------------

SQLTime SQLTime::At(std::chrono::system_clock::time_point t, std::chrono::minutes offset) {
  // floor rounds toward negative infinity, so nanos stay in [0, 1e9) even before the epoch.
  // Example: half a second before the epoch gives s = -1 s and nanos = 500000000.
  const auto s = std::chrono::floor<std::chrono::seconds>(t);
  return SQLTime{s, static_cast<int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t - s).count()), offset};
}

Err formatSQLTime(const SQLTime& t, std::string* out) {
  using namespace std::chrono;
  const char* kPrefix = "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: ";
  // The magnitude of the offset must stay below a whole day: 23 h 59 min passes and 24 h fails, on
  // either side of UTC.
  if (abs(t.offset) >= hours(24)) return Errorf(std::string(kPrefix) + "timezone hour outside of range [0,23]");
  // The wall-clock time is the UTC seconds plus the offset. For example, 00:30 UTC with an offset
  // of +60 minutes prints as 01:30.
  const sys_seconds local = t.seconds + t.offset;
  // floor rather than truncation, so a local time before the epoch lands on its own day. One
  // second before the epoch falls on the previous day at 23:59:59.
  const auto day = floor<days>(local);
  const year_month_day ymd(day);
  const int y = static_cast<int>(ymd.year());
  // The range is checked on the local year, after the offset. A UTC instant late in year 9999 with
  // a positive offset can therefore fail here.
  if (y < 0 || y > 9999) return Errorf(std::string(kPrefix) + "year outside of range [0,9999]");
  // The time of day is local minus its floored day, so it always lies in [0, 24 h) and the hour
  // prints as 00 to 23.
  const hh_mm_ss<seconds> tod(local - day);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", y, static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(tod.hours().count()),
                static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()));
  std::string s = buf;
  // A fraction appears only for nonzero nanos. It is written as nine digits, then trailing zeros
  // are trimmed, so 120000000 becomes ".12". At least one digit is nonzero, so the loop never
  // reaches the dot.
  if (t.nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", static_cast<int>(t.nanos));
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    s += frac;
  }
  // A zero offset prints as "Z", never as "+00:00".
  if (t.offset.count() == 0) {
    s += "Z";
  } else {
    // Hours and minutes come from the magnitude, and the sign is written separately. An offset of
    // -330 minutes prints as "-05:30".
    const auto m = abs(t.offset).count();
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset.count() < 0 ? '-' : '+', static_cast<int>(m / 60),
                  static_cast<int>(m % 60));
    s += buf;
  }
  *out = std::move(s);
  return nullptr;
}

namespace {

/// The window both history bodies carry. With both ends unset: end = now in
/// UTC, start = end minus the lookback; either end set: the ends as given.
Err setWindow(json::Any& body, queryHistoryWindowOptions w, std::chrono::system_clock::time_point now) {
  // w is a copy, so the defaults filled in here never reach the caller's options. They apply only
  // when both ends are unset. One end alone is sent as given, with the other left out.
  if (!w.start && !w.end) {
    const SQLTime e = SQLTime::At(now);
    w.end = e;
    // start copies end's nanos and offset and differs only by the lookback in whole seconds. Both
    // ends therefore come from the single clock reading now.
    w.start = SQLTime{e.seconds - DefaultQueryHistoryLookback, e.nanos, e.offset};
  }
  // start is written before end. A start that cannot be formatted returns before end is touched.
  if (Err e = setTime(body, "start", w.start)) return e;
  if (Err e = setTime(body, "end", w.end)) return e;
  body.SetNonEmpty("sql_source_type", w.sqlSourceTypes);
  return nullptr;
}

}  // namespace

// --- bodies ------------------------------------------------------------------

json::Any sqlQueryBody(const std::string& query, const std::vector<SQLQueryOption>& opts) {
  // The query text is always sent, even when empty. Callers that need it check first, as
  // ExecuteQuery does.
  const auto o = applied<sqlQueryOptions>(opts);
  json::Any body = textBody({{"query", &query}});
  body.SetGiven({{"db_name", &o.dbName}, {"sql_type", &o.sqlType}, {"offset", &o.offset}, {"limit", &o.limit}});
  return body;
}

json::Any sqlResultBody(const std::string& statementID, const std::vector<SQLResultOption>& opts) {
  const auto o = applied<sqlResultOptions>(opts);
  json::Any body = textBody({{"statement_id", &statementID}});
  body.SetInt("offset", o.offset);
  body.SetInt("limit", o.limit);
  return body;
}

json::Any workbookListBody(const std::vector<WorkbookListOption>& opts) {
  const auto o = applied<workbookListOptions>(opts);
  // The body starts as an empty object, so a call without options still sends {} rather than no
  // body.
  json::Any body = json::Any::Map();
  body.SetGiven({{"search", &o.search}, {"page_size", &o.pageSize}, {"page_token", &o.pageToken}});
  return body;
}

json::Any workbookVersionListBody(const std::string& workbookID, const std::vector<WorkbookVersionListOption>& opts) {
  const auto o = applied<workbookVersionListOptions>(opts);
  json::Any body = textBody({{"workbook_id", &workbookID}});
  body.SetInt("page_size", o.pageSize);
  body.SetText("page_token", o.pageToken);
  return body;
}

json::Any queryRecordBody(const std::string& statementID, const std::vector<QueryRecordOption>& opts) {
  const auto o = applied<queryRecordOptions>(opts);
  json::Any body = textBody({{"statement_id", &statementID}});
  body.SetText("start", o.start);
  body.SetText("end", o.end);
  return body;
}

Err queryHistoryOverviewBody(const std::vector<QueryHistoryOverviewOption>& opts,
                             std::chrono::system_clock::time_point now, json::Any* out) {
  const auto o = applied<queryHistoryOverviewOptions>(opts);
  json::Any body = json::Any::Map();
  // A window error returns before non_user is set. out is assigned only after every step succeeds.
  if (Err e = setWindow(body, o, now)) return e;
  body.SetBool("non_user", o.nonUser);
  *out = std::move(body);
  return nullptr;
}

Err queryHistoryBody(const std::vector<QueryHistoryOption>& opts, std::chrono::system_clock::time_point now,
                     json::Any* out) {
  const auto o = applied<queryHistoryOptions>(opts);
  json::Any body = json::Any::Map();
  // Same window handling as the overview body. The filter members follow the window in one
  // SetGiven call.
  if (Err e = setWindow(body, o, now)) return e;
  body.SetGiven({{"status", &o.status},
                 {"user", &o.users},
                 {"databases", &o.databases},
                 {"statement", &o.statement},
                 {"query_type", &o.queryTypes},
                 {"duration", &o.minDuration},
                 {"statement_id", &o.statementID},
                 {"transaction_id", &o.transactionID},
                 {"session_id", &o.sessionID},
                 {"selected_field", &o.selectedFields},
                 {"offset", &o.offset},
                 {"limit", &o.limit},
                 {"order_by", &o.orderBy},
                 {"order", &o.order},
                 {"cu", &o.cu}});
  *out = std::move(body);
  return nullptr;
}

// --- workbooks ---------------------------------------------------------------

Err SQLService::CreateWorkbook(const CallContext& ctx, const std::string& name, pb::SQLWorkbook* out) const {
  json::Any body = textBody({{"name", &name}});
  return ws_.Call(ctx, "POST", "/workbook/create", &body, out);
}

Err SQLService::Workbooks(const CallContext& ctx, pb::SQLWorkbookListResult* out,
                          const std::vector<WorkbookListOption>& opts) const {
  json::Any body = workbookListBody(opts);
  return ws_.Call(ctx, "POST", "/workbook/list", &body, out);
}

Err SQLService::UpdateWorkbook(const CallContext& ctx, const std::string& workbookID, const std::string& name) const {
  // The workbook ID is checked before the name, so with both empty the error is
  // ErrWorkbookIDRequired.
  if (workbookID.empty()) return ErrWorkbookIDRequired;
  if (name.empty()) return ErrNameRequired;
  json::Any body = textBody({{"workbook_id", &workbookID}, {"name", &name}});
  return ws_.Call(ctx, "POST", "/workbook/update", &body);
}

Err SQLService::DeleteWorkbook(const CallContext& ctx, const std::string& workbookID) const {
  if (workbookID.empty()) return ErrWorkbookIDRequired;
  json::Any body = textBody({{"workbook_id", &workbookID}});
  return ws_.Call(ctx, "POST", "/workbook/delete", &body);
}

Err SQLService::WorkbookDetail(const CallContext& ctx, const std::string& workbookID, const std::string& versionID,
                               pb::SQLWorkbookDetailResult* out) const {
  if (workbookID.empty()) return ErrWorkbookIDRequired;
  if (versionID.empty()) return ErrVersionIDRequired;
  json::Any body = textBody({{"workbook_id", &workbookID}, {"version_id", &versionID}});
  return ws_.Call(ctx, "POST", "/workbook/detail", &body, out);
}

Err SQLService::WorkbookVersions(const CallContext& ctx, const std::string& workbookID,
                                 pb::SQLWorkbookVersionListResult* out,
                                 const std::vector<WorkbookVersionListOption>& opts) const {
  if (workbookID.empty()) return ErrWorkbookIDRequired;
  json::Any body = workbookVersionListBody(workbookID, opts);
  return ws_.Call(ctx, "POST", "/workbook/version/list", &body, out);
}

Err SQLService::CreateWorkbookVersion(const CallContext& ctx, const std::string& workbookID,
                                      const std::string& sqlContent, pb::SQLWorkbookVersionCreateResult* out) const {
  if (workbookID.empty()) return ErrWorkbookIDRequired;
  json::Any body = textBody({{"workbook_id", &workbookID}, {"sql_content", &sqlContent}});
  return ws_.Call(ctx, "POST", "/workbook/version/create", &body, out);
}

Err SQLService::UpdateWorkbookVersion(const CallContext& ctx, const std::string& workbookID,
                                      const std::string& versionID, const std::string& sqlContent) const {
  if (workbookID.empty()) return ErrWorkbookIDRequired;
  if (versionID.empty()) return ErrVersionIDRequired;
  json::Any body = textBody({{"workbook_id", &workbookID}, {"version_id", &versionID}, {"sql_content", &sqlContent}});
  return ws_.Call(ctx, "POST", "/workbook/version/update", &body);
}

Err SQLService::SaveWorkbookVersion(const CallContext& ctx, const std::string& workbookID, const std::string& versionID,
                                    const std::optional<std::string>& sqlContent) const {
  if (workbookID.empty()) return ErrWorkbookIDRequired;
  if (versionID.empty()) return ErrVersionIDRequired;
  json::Any body = textBody({{"workbook_id", &workbookID}, {"version_id", &versionID}});
  // Here the SQL content is optional and goes through SetText. UpdateWorkbookVersion, by contrast,
  // always sends sql_content as required text.
  body.SetText("sql_content", sqlContent);
  return ws_.Call(ctx, "POST", "/workbook/version/save", &body);
}

// --- metadata ----------------------------------------------------------------

namespace {

Err checkTable(const std::string& dbName, const std::string& tableName) {
  // The database is checked first, so with both names empty the error is ErrDatabaseRequired.
  if (dbName.empty()) return ErrDatabaseRequired;
  if (tableName.empty()) return ErrTableRequired;
  return nullptr;
}

}  // namespace

Err SQLService::MetaDatabases(const CallContext& ctx, pb::SQLDatabaseListResult* out) const {
  // The listing calls pass a null body.
  return ws_.Call(ctx, "POST", "/meta/db/info", nullptr, out);
}

Err SQLService::MetaDBTree(const CallContext& ctx, pb::SQLDatabaseTreeResult* out) const {
  return ws_.Call(ctx, "POST", "/meta/db/tree", nullptr, out);
}

Err SQLService::MetaDBTables(const CallContext& ctx, const std::string& dbName,
                             pb::SQLDatabaseTablesResult* out) const {
  if (dbName.empty()) return ErrDatabaseRequired;
  // This call names the database "name", where the table calls use "db_name".
  json::Any body = textBody({{"name", &dbName}});
  return ws_.Call(ctx, "POST", "/meta/db/table", &body, out);
}

Err SQLService::MetaTableInfo(const CallContext& ctx, const std::string& dbName, const std::string& tableName,
                              pb::SQLTableInfoResult* out) const {
  if (Err e = checkTable(dbName, tableName)) return e;
  json::Any body = textBody({{"db_name", &dbName}, {"table_name", &tableName}});
  return ws_.Call(ctx, "POST", "/meta/table/info", &body, out);
}

Err SQLService::MetaTableColumns(const CallContext& ctx, const std::string& dbName, const std::string& tableName,
                                 pb::SQLTableColumnsResult* out) const {
  if (Err e = checkTable(dbName, tableName)) return e;
  json::Any body = textBody({{"db_name", &dbName}, {"table_name", &tableName}});
  return ws_.Call(ctx, "POST", "/meta/table/column", &body, out);
}

Err SQLService::MetaTableColumnStats(const CallContext& ctx, const std::string& dbName, const std::string& tableName,
                                     pb::SQLTableColumnsResult* out) const {
  if (Err e = checkTable(dbName, tableName)) return e;
  json::Any body = textBody({{"db_name", &dbName}, {"table_name", &tableName}});
  return ws_.Call(ctx, "POST", "/meta/table/column_stat", &body, out);
}

Err SQLService::MetaTableDDL(const CallContext& ctx, const std::string& dbName, const std::string& tableName,
                             pb::SQLTableDDLResult* out) const {
  if (Err e = checkTable(dbName, tableName)) return e;
  json::Any body = textBody({{"db_name", &dbName}, {"table_name", &tableName}});
  return ws_.Call(ctx, "POST", "/meta/table/ddl", &body, out);
}

Err SQLService::DropMetaDatabase(const CallContext& ctx, const std::string& dbName) const {
  if (dbName.empty()) return ErrDatabaseRequired;
  json::Any body = textBody({{"db_name", &dbName}});
  return ws_.Call(ctx, "POST", "/meta/db/drop", &body);
}

Err SQLService::DropMetaTable(const CallContext& ctx, const std::string& dbName, const std::string& tableName) const {
  if (Err e = checkTable(dbName, tableName)) return e;
  json::Any body = textBody({{"db_name", &dbName}, {"table_name", &tableName}});
  return ws_.Call(ctx, "POST", "/meta/table/drop", &body);
}

Err SQLService::DropMetaView(const CallContext& ctx, const std::string& dbName, const std::string& tableName) const {
  if (Err e = checkTable(dbName, tableName)) return e;
  json::Any body = textBody({{"db_name", &dbName}, {"table_name", &tableName}});
  return ws_.Call(ctx, "POST", "/meta/view/drop", &body);
}

// --- queries -----------------------------------------------------------------

Err SQLService::ExecuteQuery(const CallContext& ctx, const std::string& query, pb::SQLQueryStartResult* out,
                             const std::vector<SQLQueryOption>& opts) const {
  // An empty query is refused here, since sqlQueryBody would send it as is.
  if (query.empty()) return ErrQueryRequired;
  json::Any body = sqlQueryBody(query, opts);
  return ws_.Call(ctx, "POST", "/query/execute", &body, out);
}

Err SQLService::DescribeQuery(const CallContext& ctx, const std::string& queryID, pb::SQLQueryOperation* out) const {
  if (queryID.empty()) return ErrQueryIDRequired;
  json::Any body = textBody({{"query_id", &queryID}});
  return ws_.Call(ctx, "POST", "/query/describe", &body, out);
}

Err SQLService::KillQuery(const CallContext& ctx, const std::string& queryID) const {
  if (queryID.empty()) return ErrQueryIDRequired;
  json::Any body = textBody({{"query_id", &queryID}});
  return ws_.Call(ctx, "POST", "/query/kill", &body);
}

Err SQLService::QueryResult(const CallContext& ctx, const std::string& statementID, pb::SQLQueryResult* out,
                            const std::vector<SQLResultOption>& opts) const {
  if (statementID.empty()) return ErrStatementIDRequired;
  json::Any body = sqlResultBody(statementID, opts);
  return ws_.Call(ctx, "POST", "/query/result", &body, out);
}

Err SQLService::QueryWebSocketURL(std::string* out) const {
  // No request is made, but a workspace ID is still required before the endpoint is parsed.
  if (ws_.workspaceID().empty()) return ErrWorkspaceRequired;
  url::URL u;
  if (Err e = url::Parse(ws_.client()->endpoint(), &u)) return Wrap("parse product endpoint: ", e);
  // Only http and https map, to ws and wss respectively. Any other scheme is refused with
  // ErrEndpointSchemeUnsupported.
  if (u.scheme == "http") {
    u.scheme = "ws";
  } else if (u.scheme == "https") {
    u.scheme = "wss";
  } else {
    return NewError("ErrEndpointSchemeUnsupported", "product endpoint must use http or https");
  }
  while (!u.path.empty() && u.path.back() == '/') u.path.pop_back();
  u.path += "/query/ws";
  // The whole query goes, a bare "?" included.
  u.rawQuery.clear();
  u.forceQuery = false;
  *out = u.String();
  return nullptr;
}

// --- history -----------------------------------------------------------------

Err SQLService::QueryHistoryOverview(const CallContext& ctx, pb::SQLQueryHistoryOverviewResult* out,
                                     const std::vector<QueryHistoryOverviewOption>& opts) const {
  // body stays default-constructed if the builder fails, because the history builders write out
  // only on success. now is read once, so both window ends share one instant.
  json::Any body;
  // A time the body cannot hold fails where the body is written: after the
  // workspace check.
  Err bodyErr = queryHistoryOverviewBody(opts, std::chrono::system_clock::now(), &body);
  if (bodyErr && !ws_.workspaceID().empty()) return Wrap("marshal product request body: ", bodyErr);
  return ws_.Call(ctx, "POST", "/query/history/overview", &body, out);
}

Err SQLService::QueryHistory(const CallContext& ctx, pb::SQLQueryHistoryResult* out,
                             const std::vector<QueryHistoryOption>& opts) const {
  json::Any body;
  Err bodyErr = queryHistoryBody(opts, std::chrono::system_clock::now(), &body);
  // Same order as QueryHistoryOverview. A body error surfaces only when a workspace ID is present.
  // Otherwise ws_.Call runs with the unwritten body and its own checks decide the result.
  if (bodyErr && !ws_.workspaceID().empty()) return Wrap("marshal product request body: ", bodyErr);
  return ws_.Call(ctx, "POST", "/query/history", &body, out);
}

Err SQLService::QueryDetail(const CallContext& ctx, const std::string& statementID, pb::SQLStatementRecord* out,
                            const std::vector<QueryRecordOption>& opts) const {
  if (statementID.empty()) return ErrStatementIDRequired;
  json::Any body = queryRecordBody(statementID, opts);
  return ws_.Call(ctx, "POST", "/query/detail", &body, out);
}

Err SQLService::QueryProfile(const CallContext& ctx, const std::string& statementID, pb::SQLQueryProfileResult* out,
                             const std::vector<QueryRecordOption>& opts) const {
  if (statementID.empty()) return ErrStatementIDRequired;
  // QueryProfile and QueryDetail build the same body with queryRecordBody and differ only in path
  // and result type.
  json::Any body = queryRecordBody(statementID, opts);
  return ws_.Call(ctx, "POST", "/query/profile", &body, out);
}

}  // namespace dux::sdk

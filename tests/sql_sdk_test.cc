// SQLService below the command line: the stream address, the history
// window and time texts, the option-built bodies, the order of the checks,
// and the SQL records' schema and printed forms.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/records.h"
#include "product-sdk/sql.h"
#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;
using namespace std::chrono;
using namespace std::chrono_literals;

// Turns a body into its compact JSON text so whole bodies compare as one string. A marshal error
// comes back as "marshal: " plus its text, so it shows as a mismatch rather than stopping the
// test. Body expectations below list keys in alphabetical order, whatever order the options were
// given in.
std::string Compact(const json::Any& v) {
  std::string s;
  Err e = json::Marshal(v, &s);
  return e ? "marshal: " + e->Text() : s;
}

std::unique_ptr<sdk::Client> NewClient(const std::string& endpoint) {
  std::unique_ptr<sdk::Client> c;
  EXPECT_EQ(Text(sdk::Client::NewWithPersonalAccessToken(endpoint, "kx_test", {}, &c)), "<nil>");
  return c;
}

// Each case is the endpoint a client is built with and the stream address it should give. Scheme
// http becomes ws and https becomes wss, matched without regard to case. The host and port,
// userinfo, escaped path and fragment pass through as written. A query string is dropped, a
// trailing slash is folded, and a raw space in the path comes out as %20. Every other outcome is
// an error whose full text is compared.
TEST(SQLStreamAddressTest, FromEndpoint) {
  struct Case {
    std::string endpoint;
    std::string want;  // the address, or "Error: " and the error text
  };
  const std::vector<Case> cases = {
      {"http://dux.example.com:8050/newdux", "ws://dux.example.com:8050/newdux/query/ws"},
      {"https://dux.example.com", "wss://dux.example.com/query/ws"},
      {"HTTPS://Dux.Example.com:443/a/", "wss://Dux.Example.com:443/a/query/ws"},
      {"http://u:p%40ss@h:1/x?token=abc#top", "ws://u:p%40ss@h:1/x/query/ws#top"},
      {"http://h/x?", "ws://h/x/query/ws"},
      {"http://[::1]:8050/b%20c", "ws://[::1]:8050/b%20c/query/ws"},
      {"http://h/a b", "ws://h/a%20b/query/ws"},
      {"ftp://h/x", "Error: [ErrEndpointSchemeUnsupported] product endpoint must use http or https"},
      {"localhost:8050", "Error: [ErrEndpointSchemeUnsupported] product endpoint must use http or https"},
      {"//h/x", "Error: [ErrEndpointSchemeUnsupported] product endpoint must use http or https"},
      {"127.0.0.1:8050/x",
       "Error: parse product endpoint: parse \"127.0.0.1:8050/x\": first path segment in URL cannot contain colon"},
      {"http://h:port/x",
       "Error: parse product endpoint: parse \"http://h:port/x\": invalid port \":port\" after host"},
      {"http://h/%zz", "Error: parse product endpoint: parse \"http://h/%zz\": invalid URL escape \"%zz\""},
      {"http://h/x#%g", "Error: parse product endpoint: parse \"http://h/x#%g\": invalid URL escape \"%g\""},
      {"http://h\x01/x",
       "Error: parse product endpoint: parse \"http://h\\x01/x\": net/url: invalid control character in URL"},
      {":8050", "Error: parse product endpoint: parse \":8050\": missing protocol scheme"},
      {"http://[::1/x", "Error: parse product endpoint: parse \"http://[::1/x\": missing ']' in host"},
      {"http://a b/x", "Error: parse product endpoint: parse \"http://a b/x\": invalid character \" \" in host name"},
  };
  // Each endpoint gets a fresh client, and SCOPED_TRACE tags any failure with the endpoint being
  // tried.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    auto client = NewClient(c.endpoint);
    std::string got;
    // A nonempty workspace is used so that the endpoint, not the workspace check, decides the
    // outcome.
    Err e = client->SQL("w1").QueryWebSocketURL(&got);
    // Folding the error into the compared string lets one column hold both addresses and errors,
    // as the Case comment describes.
    EXPECT_EQ(e ? "Error: " + e->Text() : got, c.want);
  }
  // The "unchanged" sentinel shows that the output string is left alone when an error is returned.
  std::string got = "unchanged";
  // An empty workspace is reported even with an unsupported scheme, so the workspace check runs
  // before the endpoint is parsed.
  EXPECT_EQ(NewClient("ftp://h")->SQL("").QueryWebSocketURL(&got), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(got, "unchanged");
}

// The shared base instant, 10:00:00 UTC at whole-second precision, used by the time and history
// cases below.
const sys_seconds kTen = sys_days{2025y / March / 1} + 10h;

// SQLTime is built from an instant, optional nanoseconds and an optional offset. It prints in RFC
// 3339 form: trailing zeros of the fraction are dropped, and a zero fraction is left out entirely.
// The offset shifts the wall clock shown, not the instant: 10:00 UTC with +8h prints 18:00+08:00,
// and with -5h30m prints 04:30-05:30. At splits an instant half a second before the epoch into the
// whole second below plus .5, so the fraction stays positive.
TEST(SQLTimeTest, Texts) {
  struct Case {
    sdk::SQLTime t;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{kTen, 120000000}, "2025-03-01T10:00:00.12Z"},
      {{kTen}, "2025-03-01T10:00:00Z"},
      {{kTen, 5}, "2025-03-01T10:00:00.000000005Z"},
      {{kTen, 0, 8h}, "2025-03-01T18:00:00+08:00"},
      {{kTen, 0, -(5h + 30min)}, "2025-03-01T04:30:00-05:30"},
      {sdk::SQLTime::At(sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms), "1969-12-31T23:59:59.5Z"},
      {{sys_days{0y / January / 1}}, "0000-01-01T00:00:00Z"},
      {{sys_days{9999y / December / 31} + 23h + 59min + 59s, 999999999}, "9999-12-31T23:59:59.999999999Z"},
  };
  // Each case folds an error into the compared string, so an unexpected failure shows its text
  // instead of an empty time.
  for (const Case& c : cases) {
    std::string got;
    Err e = sdk::formatSQLTime(c.t, &got);
    EXPECT_EQ(e ? e->Text() : got, c.want);
  }
  // The year check applies to the shifted local time. 23:00 on the last day of year 9999 is valid
  // in UTC, but with +2h it falls in year 10000 and fails. Year -1 and year 10000 in UTC fail the
  // same way.
  const std::string kRange =
      "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: year outside of range [0,9999]";
  std::string got;
  EXPECT_EQ(Text(sdk::formatSQLTime({sys_days{10000y / January / 1}}, &got)), kRange);
  EXPECT_EQ(Text(sdk::formatSQLTime({sys_days{9999y / December / 31} + 23h, 0, 2h}, &got)), kRange);
  EXPECT_EQ(Text(sdk::formatSQLTime({sys_days{-1y / December / 31}}, &got)), kRange);
  // An offset of a full 24 hours is rejected with its own message, so offset hours must stay
  // within 0..23.
  EXPECT_EQ(Text(sdk::formatSQLTime({kTen, 0, 24h}, &got)),
            "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: timezone hour outside of range "
            "[0,23]");
}

// The default window is read from the clock given, in UTC, five minutes wide.
TEST(SQLHistoryBodyTest, DefaultWindowAndOptions) {
  // 120ms past the base instant. The fraction is carried into both ends, so the start is
  // 09:55:00.12, five minutes before 10:00:00.12.
  const system_clock::time_point now = kTen + 120ms;
  json::Any body;
  // With no options, both start and end are filled from the clock value passed in, not from the
  // system clock.
  ASSERT_EQ(sdk::queryHistoryBody({}, now, &body), nullptr);
  EXPECT_EQ(Compact(body), R"({"end":"2025-03-01T10:00:00.12Z","start":"2025-03-01T09:55:00.12Z"})");
  ASSERT_EQ(sdk::queryHistoryOverviewBody({}, now, &body), nullptr);
  EXPECT_EQ(Compact(body), R"({"end":"2025-03-01T10:00:00.12Z","start":"2025-03-01T09:55:00.12Z"})");
  // A clock value at whole seconds yields times with no fraction at all.
  ASSERT_EQ(sdk::queryHistoryBody({}, system_clock::time_point(kTen), &body), nullptr);
  EXPECT_EQ(Compact(body), R"({"end":"2025-03-01T10:00:00Z","start":"2025-03-01T09:55:00Z"})");

  const sdk::SQLTime plus8{kTen, 0, 8h};
  // Giving only a start drops the default end as well, and giving only an end drops the default
  // start. The default window applies only when neither end is set. The +08:00 offset survives
  // into the text.
  ASSERT_EQ(sdk::queryHistoryBody({sdk::WithQueryHistoryStart(plus8)}, now, &body), nullptr);
  EXPECT_EQ(Compact(body), R"({"start":"2025-03-01T18:00:00+08:00"})");
  ASSERT_EQ(sdk::queryHistoryBody({sdk::WithQueryHistoryEnd(plus8)}, now, &body), nullptr);
  EXPECT_EQ(Compact(body), R"({"end":"2025-03-01T18:00:00+08:00"})");
  // The overview body takes the same time options plus non_user and source types. non_user is
  // written even when false, so the option's presence decides the key, not its value. The source
  // list goes under the singular key sql_source_type.
  ASSERT_EQ(
      sdk::queryHistoryOverviewBody(
          {sdk::WithQueryHistoryOverviewStart(plus8), sdk::WithQueryHistoryOverviewEnd({kTen + 1h, 0, 8h}),
           sdk::WithQueryHistoryOverviewNonUser(false), sdk::WithQueryHistoryOverviewSQLSourceTypes({"api", "ui"})},
          now, &body),
      nullptr);
  EXPECT_EQ(Compact(body), R"({"end":"2025-03-01T19:00:00+08:00","non_user":false,"sql_source_type":["api","ui"],)"
                           R"("start":"2025-03-01T18:00:00+08:00"})");

  // Every key of the history body; an empty text and a zero are set.
  ASSERT_EQ(sdk::queryHistoryBody(
                {sdk::WithQueryHistoryStatus(""), sdk::WithQueryHistoryUsers({}), sdk::WithQueryHistoryDatabases({"d"}),
                 sdk::WithQueryHistoryStatement("SELECT <1>"), sdk::WithQueryHistoryQueryTypes({"q"}),
                 sdk::WithQueryHistoryMinDuration(0), sdk::WithQueryHistoryStatementID("s"),
                 sdk::WithQueryHistoryTransactionID("t"), sdk::WithQueryHistorySessionID("se"),
                 sdk::WithQueryHistorySelectedFields({"a", "b"}), sdk::WithQueryHistorySQLSourceTypes({"api"}),
                 sdk::WithQueryHistoryOffset(18446744073709551615ull), sdk::WithQueryHistoryLimit(10),
                 sdk::WithQueryHistoryOrderBy({"duration"}), sdk::WithQueryHistoryOrder("desc"),
                 sdk::WithQueryHistoryCU(3), sdk::WithQueryHistoryStatus("ok")},
                system_clock::time_point(kTen), &body),
            nullptr);
  EXPECT_EQ(Compact(body), R"({"cu":3,"databases":["d"],"duration":0,"end":"2025-03-01T10:00:00Z","limit":10,)"
                           R"("offset":18446744073709551615,"order":"desc","order_by":["duration"],"query_type":["q"],)"
                           R"("selected_field":["a","b"],"session_id":"se","sql_source_type":["api"],)"
                           R"("start":"2025-03-01T09:55:00Z","statement":"SELECT \u003c1\u003e","statement_id":"s",)"
                           R"("status":"ok","transaction_id":"t"})");
}

TEST(SQLBodyTest, OptionBuiltBodies) {
  // The query text is kept as given; surrounding spaces are not trimmed.
  EXPECT_EQ(Compact(sdk::sqlQueryBody(" q ", {})), R"({"query":" q "})");
  // A repeated option overwrites the earlier one, so an empty db name replaces "a". A zero limit
  // and a negative offset are still written, showing that these builders keep whatever value an
  // option carries.
  EXPECT_EQ(Compact(sdk::sqlQueryBody(
                "q", {sdk::WithSQLQueryDBName("a"), sdk::WithSQLQueryDBName(""), sdk::WithSQLQueryLimit(0),
                      sdk::WithSQLQueryOffset(-1), sdk::WithSQLQueryType("ddl")})),
            R"({"db_name":"","limit":0,"offset":-1,"query":"q","sql_type":"ddl"})");
  // Both a nonzero limit and a zero offset reach the body next to the statement id.
  EXPECT_EQ(Compact(sdk::sqlResultBody("s1", {sdk::WithSQLResultLimit(5), sdk::WithSQLResultOffset(0)})),
            R"({"limit":5,"offset":0,"statement_id":"s1"})");
  // An empty option is passed over, as in the other services, not called.
  EXPECT_EQ(Compact(sdk::sqlResultBody("s1", {sdk::SQLResultOption(), sdk::WithSQLResultLimit(5)})),
            R"({"limit":5,"statement_id":"s1"})");
  // No options give an empty object, not null.
  EXPECT_EQ(Compact(sdk::workbookListBody({})), "{}");
  EXPECT_EQ(Compact(sdk::workbookListBody(
                {sdk::WithWorkbookSearch(""), sdk::WithWorkbookPageSize(0), sdk::WithWorkbookPageToken("p")})),
            R"({"page_size":0,"page_token":"p","search":""})");
  // An empty workbook id and an empty page token are still written. The builders do not check
  // arguments; the service methods do that before calling them.
  EXPECT_EQ(Compact(sdk::workbookVersionListBody(
                "", {sdk::WithWorkbookVersionPageSize(2), sdk::WithWorkbookVersionPageToken("")})),
            R"({"page_size":2,"page_token":"","workbook_id":""})");
  // Record start and end are plain strings, copied as given without parsing them as times, so
  // "abc" and "" both pass through.
  EXPECT_EQ(Compact(sdk::queryRecordBody("s1", {})), R"({"statement_id":"s1"})");
  EXPECT_EQ(Compact(sdk::queryRecordBody("s1", {sdk::WithQueryRecordStart("abc"), sdk::WithQueryRecordEnd("")})),
            R"({"end":"","start":"abc","statement_id":"s1"})");
}

// Uses the fixture's client, bg context and recording server, whose requests() list is checked
// after the calls.
class SQLServiceTest : public ApiCaseTest {};

// Argument checks in their order, then the workspace; nothing is sent.
TEST_F(SQLServiceTest, ChecksBeforeSending) {
  // none has an empty workspace and w1 a set one. Cases on none show an argument check failing
  // before the workspace check. Cases on w1 show an argument check failing with the workspace
  // present.
  sdk::SQLService none = client->SQL("");
  sdk::SQLService w1 = client->SQL("w1");
  // Output holders for the calls below; none of them is filled, since every call in the table
  // fails.
  pb::SQLWorkbook wb;
  pb::SQLWorkbookListResult wbs;
  pb::SQLWorkbookDetailResult detail;
  pb::SQLWorkbookVersionListResult versions;
  pb::SQLWorkbookVersionCreateResult created;
  pb::SQLDatabaseListResult dbs;
  pb::SQLDatabaseTreeResult tree;
  pb::SQLDatabaseTablesResult tables;
  pb::SQLTableInfoResult info;
  pb::SQLTableColumnsResult columns;
  pb::SQLTableDDLResult ddl;
  pb::SQLQueryStartResult started;
  pb::SQLQueryOperation op;
  pb::SQLQueryResult result;
  pb::SQLQueryHistoryOverviewResult overview;
  pb::SQLQueryHistoryResult history;
  pb::SQLStatementRecord record;
  pb::SQLQueryProfileResult profile;
  // got holds the error already returned. Every call runs while the vector is built, in listed
  // order, before any comparison happens.
  struct Case {
    std::string name;
    Err got;
    Err want;
  };
  // Each method's checks run in argument order, then the workspace. For example, UpdateWorkbook
  // with ("", "") reports the id, with ("b", "") the name, and with ("b", "n") the workspace. An
  // empty name for CreateWorkbook and a nullopt content for SaveWorkbookVersion go straight to the
  // workspace check. A query of " " passes the query check. An empty view name for DropMetaView is
  // reported as ErrTableRequired.
  const std::vector<Case> cases = {
      {"CreateWorkbook", none.CreateWorkbook(bg, "", &wb), sdk::ErrWorkspaceRequired},
      {"Workbooks", none.Workbooks(bg, &wbs), sdk::ErrWorkspaceRequired},
      {"UpdateWorkbook id", none.UpdateWorkbook(bg, "", ""), sdk::ErrWorkbookIDRequired},
      {"UpdateWorkbook name", none.UpdateWorkbook(bg, "b", ""), sdk::ErrNameRequired},
      {"UpdateWorkbook ws", none.UpdateWorkbook(bg, "b", "n"), sdk::ErrWorkspaceRequired},
      {"DeleteWorkbook id", none.DeleteWorkbook(bg, ""), sdk::ErrWorkbookIDRequired},
      {"DeleteWorkbook ws", none.DeleteWorkbook(bg, "b"), sdk::ErrWorkspaceRequired},
      {"WorkbookDetail id", none.WorkbookDetail(bg, "", "", &detail), sdk::ErrWorkbookIDRequired},
      {"WorkbookDetail version", none.WorkbookDetail(bg, "b", "", &detail), sdk::ErrVersionIDRequired},
      {"WorkbookDetail ws", none.WorkbookDetail(bg, "b", "v", &detail), sdk::ErrWorkspaceRequired},
      {"WorkbookVersions id", none.WorkbookVersions(bg, "", &versions), sdk::ErrWorkbookIDRequired},
      {"WorkbookVersions ws", none.WorkbookVersions(bg, "b", &versions), sdk::ErrWorkspaceRequired},
      {"CreateWorkbookVersion id", none.CreateWorkbookVersion(bg, "", "", &created), sdk::ErrWorkbookIDRequired},
      {"CreateWorkbookVersion ws", none.CreateWorkbookVersion(bg, "b", "", &created), sdk::ErrWorkspaceRequired},
      {"UpdateWorkbookVersion id", none.UpdateWorkbookVersion(bg, "", "", ""), sdk::ErrWorkbookIDRequired},
      {"UpdateWorkbookVersion version", none.UpdateWorkbookVersion(bg, "b", "", ""), sdk::ErrVersionIDRequired},
      {"UpdateWorkbookVersion ws", none.UpdateWorkbookVersion(bg, "b", "v", ""), sdk::ErrWorkspaceRequired},
      {"SaveWorkbookVersion id", none.SaveWorkbookVersion(bg, "", "", ""), sdk::ErrWorkbookIDRequired},
      {"SaveWorkbookVersion version", none.SaveWorkbookVersion(bg, "b", "", ""), sdk::ErrVersionIDRequired},
      {"SaveWorkbookVersion ws", none.SaveWorkbookVersion(bg, "b", "v", std::nullopt), sdk::ErrWorkspaceRequired},
      {"MetaDatabases", none.MetaDatabases(bg, &dbs), sdk::ErrWorkspaceRequired},
      {"MetaDBTree", none.MetaDBTree(bg, &tree), sdk::ErrWorkspaceRequired},
      {"MetaDBTables db", none.MetaDBTables(bg, "", &tables), sdk::ErrDatabaseRequired},
      {"MetaDBTables ws", none.MetaDBTables(bg, "d", &tables), sdk::ErrWorkspaceRequired},
      {"MetaTableInfo db", none.MetaTableInfo(bg, "", "", &info), sdk::ErrDatabaseRequired},
      {"MetaTableInfo table", none.MetaTableInfo(bg, "d", "", &info), sdk::ErrTableRequired},
      {"MetaTableInfo ws", none.MetaTableInfo(bg, "d", "t", &info), sdk::ErrWorkspaceRequired},
      {"MetaTableColumns table", w1.MetaTableColumns(bg, "d", "", &columns), sdk::ErrTableRequired},
      {"MetaTableColumns ws", none.MetaTableColumns(bg, "d", "t", &columns), sdk::ErrWorkspaceRequired},
      {"MetaTableColumnStats db", w1.MetaTableColumnStats(bg, "", "t", &columns), sdk::ErrDatabaseRequired},
      {"MetaTableColumnStats ws", none.MetaTableColumnStats(bg, "d", "t", &columns), sdk::ErrWorkspaceRequired},
      {"MetaTableDDL table", w1.MetaTableDDL(bg, "d", "", &ddl), sdk::ErrTableRequired},
      {"MetaTableDDL ws", none.MetaTableDDL(bg, "d", "t", &ddl), sdk::ErrWorkspaceRequired},
      {"DropMetaDatabase db", w1.DropMetaDatabase(bg, ""), sdk::ErrDatabaseRequired},
      {"DropMetaDatabase ws", none.DropMetaDatabase(bg, "d"), sdk::ErrWorkspaceRequired},
      {"DropMetaTable table", w1.DropMetaTable(bg, "d", ""), sdk::ErrTableRequired},
      {"DropMetaTable ws", none.DropMetaTable(bg, "d", "t"), sdk::ErrWorkspaceRequired},
      {"DropMetaView db", w1.DropMetaView(bg, "", "v"), sdk::ErrDatabaseRequired},
      {"DropMetaView view", w1.DropMetaView(bg, "d", ""), sdk::ErrTableRequired},
      {"DropMetaView ws", none.DropMetaView(bg, "d", "v"), sdk::ErrWorkspaceRequired},
      {"ExecuteQuery query", none.ExecuteQuery(bg, "", &started), sdk::ErrQueryRequired},
      {"ExecuteQuery ws", none.ExecuteQuery(bg, " ", &started), sdk::ErrWorkspaceRequired},
      {"DescribeQuery id", none.DescribeQuery(bg, "", &op), sdk::ErrQueryIDRequired},
      {"DescribeQuery ws", none.DescribeQuery(bg, "q", &op), sdk::ErrWorkspaceRequired},
      {"KillQuery id", none.KillQuery(bg, ""), sdk::ErrQueryIDRequired},
      {"KillQuery ws", none.KillQuery(bg, "q"), sdk::ErrWorkspaceRequired},
      {"QueryResult id", none.QueryResult(bg, "", &result), sdk::ErrStatementIDRequired},
      {"QueryResult ws", none.QueryResult(bg, "s", &result), sdk::ErrWorkspaceRequired},
      {"QueryHistoryOverview", none.QueryHistoryOverview(bg, &overview), sdk::ErrWorkspaceRequired},
      {"QueryHistory", none.QueryHistory(bg, &history), sdk::ErrWorkspaceRequired},
      {"QueryDetail id", none.QueryDetail(bg, "", &record), sdk::ErrStatementIDRequired},
      {"QueryDetail ws", none.QueryDetail(bg, "s", &record), sdk::ErrWorkspaceRequired},
      {"QueryProfile id", w1.QueryProfile(bg, "", &profile), sdk::ErrStatementIDRequired},
      {"QueryProfile ws", none.QueryProfile(bg, "s", &profile), sdk::ErrWorkspaceRequired},
  };
  // Errors are compared by text, so separate error values with the same message match. The case
  // name is streamed so a failure names the call.
  for (const Case& c : cases) EXPECT_EQ(Text(c.got), Text(c.want)) << c.name;

  // A time the body cannot hold fails after the workspace check, before sending.
  const sdk::SQLTime far{sys_days{10000y / January / 1}};
  // With no workspace, the workspace error wins over the bad time, so the body is built only after
  // the workspace check.
  EXPECT_EQ(none.QueryHistory(bg, &history, {sdk::WithQueryHistoryStart(far)}), sdk::ErrWorkspaceRequired);
  // With a workspace, the marshal error is wrapped as "marshal product request body: " before
  // anything is sent.
  EXPECT_EQ(Text(w1.QueryHistory(bg, &history, {sdk::WithQueryHistoryEnd(far)})),
            "marshal product request body: json: error calling MarshalJSON for type time.Time: "
            "Time.MarshalJSON: year outside of range [0,9999]");
  EXPECT_EQ(Text(w1.QueryHistoryOverview(bg, &overview, {sdk::WithQueryHistoryOverviewStart(far)})),
            "marshal product request body: json: error calling MarshalJSON for type time.Time: "
            "Time.MarshalJSON: year outside of range [0,9999]");
  // The empty request list shows that no failing call in this test reached the server.
  EXPECT_TRUE(server.requests().empty());
}

// The SDK options reach the wire as the body builders write them.
TEST_F(SQLServiceTest, OptionsOnTheWire) {
  sdk::SQLService w1 = client->SQL("w1");
  pb::SQLQueryStartResult started;
  pb::SQLQueryResult result;
  pb::SQLWorkbookListResult wbs;
  pb::SQLWorkbookVersionListResult versions;
  pb::SQLStatementRecord record;
  // One queued empty-envelope reply for each of the five calls that follow.
  for (int i = 0; i < 5; ++i) server.Reply(200, Envelope("{}"));
  // Two db names are given; only the later "b" reaches the body.
  EXPECT_EQ(w1.ExecuteQuery(bg, "q", &started,
                            {sdk::WithSQLQueryDBName("a"), sdk::WithSQLQueryDBName("b"), sdk::WithSQLQueryLimit(0)}),
            nullptr);
  // Offset is given before limit, but the body's keys still come out in alphabetical order.
  EXPECT_EQ(w1.QueryResult(bg, "s1", &result, {sdk::WithSQLResultOffset(20), sdk::WithSQLResultLimit(10)}), nullptr);
  EXPECT_EQ(w1.Workbooks(bg, &wbs, {sdk::WithWorkbookSearch("x")}), nullptr);
  EXPECT_EQ(w1.WorkbookVersions(bg, "b1", &versions, {sdk::WithWorkbookVersionPageToken("t")}), nullptr);
  EXPECT_EQ(w1.QueryDetail(bg, "s1", &record, {sdk::WithQueryRecordStart("abc")}), nullptr);
  // Requests are recorded in call order, so got[i] matches the i-th call above.
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 5u);
  // Each call is a POST to its own path, carrying w1 and exactly the body its builder writes for
  // the options given.
  ExpectRequest(got[0], {"POST", "/query/execute", "w1", R"({"db_name":"b","limit":0,"query":"q"})"});
  ExpectRequest(got[1], {"POST", "/query/result", "w1", R"({"limit":10,"offset":20,"statement_id":"s1"})"});
  ExpectRequest(got[2], {"POST", "/workbook/list", "w1", R"({"search":"x"})"});
  ExpectRequest(got[3], {"POST", "/workbook/version/list", "w1", R"({"page_token":"t","workbook_id":"b1"})"});
  ExpectRequest(got[4], {"POST", "/query/detail", "w1", R"({"start":"abc","statement_id":"s1"})"});
}

TEST(SQLRecordsTest, Schema) {
  // One line per message: each field's name, number and type, with json= shown where a JSON name
  // is listed. SQLQueryResultItem lists the capitalized names String and Valid.
  const std::string want = R"(SQLWorkbook: workbook_id=1 string json=workbook_id; name=2 string
SQLWorkbookListResult: total=1 int64; result=2 repeated SQLWorkbook; next_page_token=3 string json=next_page_token
SQLWorkbookDetailResult: sql_content=1 string json=sql_content; created_at=2 google.protobuf.Timestamp json=created_at; updated_at=3 google.protobuf.Timestamp json=updated_at
SQLWorkbookVersion: id=1 string; name=2 string; status=3 string
SQLWorkbookVersionListResult: total=1 int64; result=2 repeated SQLWorkbookVersion; next_page_token=3 string json=next_page_token
SQLWorkbookVersionCreateResult: id=1 string; version=2 string; status=3 string
SQLDatabaseMetadata: db_name=1 string json=db_name; db_owner=2 string json=db_owner; is_internal=3 bool json=is_internal; is_subscription=4 bool json=is_subscription; has_published=5 bool json=has_published; tables=6 SQLTableGroup; views=7 SQLTableGroup; display_name=8 string json=display_name
SQLDatabaseListResult: result=1 repeated SQLDatabaseMetadata; total=2 int64
SQLDatabaseTreeResult: db_list=1 repeated SQLDatabaseMetadata json=db_list
SQLTableMetadata: name=1 string; owner=2 string; created=3 string; rows=4 int64; size=5 int64
SQLTableGroup: tables=1 repeated SQLTableMetadata; total=2 int64
SQLDatabaseTablesResult: db_name=1 string json=db_name; tables=2 SQLTableGroup; views=3 SQLTableGroup
SQLColumnMetadata: name=1 string; data_type=2 string json=data_type; nullable=3 string; default_value=4 string json=default_value; key_type=5 string json=key_type; comment=6 string
SQLTableInfoResult: columns=1 repeated SQLColumnMetadata; total=2 int64; rows=3 int64
SQLTableColumnsResult: columns=1 repeated SQLColumnMetadata; total=2 int64
SQLTableDDLResult: create_sql=1 string json=create_sql
SQLQueryStartResult: id=1 string; query_id=2 string json=query_id
SQLQueryOperation: query_id=1 string json=query_id; created_at=2 google.protobuf.Timestamp json=created_at; statement_id=3 string json=statement_id; db_name=4 string json=db_name; status=5 string; err_msg=6 string json=err_msg; rows_affected=7 int64 json=rows_affected
SQLQueryResultColumn: name=1 string; type=2 string
SQLQueryResultItem: string=1 string json=String; valid=2 bool json=Valid
SQLEmptySet: msg=1 string
SQLQueryResult: query_id=1 string json=query_id; db_name=2 string json=db_name; statement_id=3 string json=statement_id; status=4 string; err_msg=5 string json=err_msg; offset=6 int64; limit=7 int64; total=8 int64; columns=9 repeated SQLQueryResultColumn; result=10 repeated google.protobuf.ListValue; empty_set=11 SQLEmptySet json=empty_set
SQLQueryHistoryOverviewResult: total=1 int64; success=2 int64; running=3 int64; failed=4 int64
SQLStatementRecord: statement_id=1 string json=statement_id; transaction_id=2 string json=transaction_id; session_id=3 string json=session_id; account=4 string; user=5 string; host=6 string; database=7 string; statement=8 string; statement_tag=9 string json=statement_tag; statement_fingerprint=10 string json=statement_fingerprint; node_uuid=11 string json=node_uuid; node_type=12 string json=node_type; request_at=13 google.protobuf.Timestamp json=request_at; response_at=14 google.protobuf.Timestamp json=response_at; duration=15 uint64; status=16 string; error_code=17 string json=error_code; error=18 string; exec_plan=19 string json=exec_plan; rows_read=20 uint64 json=rows_read; bytes_scan=21 uint64 json=bytes_scan; statement_type=22 string json=statement_type; query_type=23 string json=query_type; role_id=24 uint64 json=role_id; sql_source_type=25 string json=sql_source_type; result_count=26 int64 json=result_count; cu=27 double; connection_id=28 int64 json=connection_id
SQLQueryHistoryResult: total=1 int64; offset=2 uint64; limit=3 uint64; query_list=4 repeated SQLStatementRecord json=query_list
SQLQueryProfileResult: statement_id=1 string json=statement_id; profile=2 SQLExplainData
SQLExplainData: steps=1 repeated SQLExplainStep; code=2 uint32; message=3 string; success=4 bool; uuid=5 string
SQLExplainStep: graph_data=1 SQLGraphData; step=2 int64; description=3 string; state=4 string
SQLGraphData: nodes=1 repeated SQLGraphNode; edges=2 repeated SQLGraphEdge; labels=3 repeated SQLGraphLabel; global=4 SQLGraphGlobal
SQLGraphNode: id=1 string; name=2 string; title=3 string; labels=4 repeated SQLGraphLabel; statistics=5 SQLStatistics; cost=6 SQLCost; total_stats=7 SQLTotalStats
SQLGraphEdge: id=1 string; src=2 string; dst=3 string; output=4 int64; unit=5 string
SQLGraphLabel: name=1 string; value=2 google.protobuf.Value
SQLGraphGlobal: statistics=1 SQLStatistics; total_stats=2 SQLTotalStats
SQLStatistics: memory=1 repeated SQLStatisticValue; throughput=2 repeated SQLStatisticValue; io=3 repeated SQLStatisticValue; network=4 repeated SQLStatisticValue
SQLCost: start=1 double; total=2 double; card=3 double; ndv=4 double; rowsize=5 double
SQLTotalStats: name=1 string; value=2 int64; unit=3 string
SQLStatisticValue: name=1 string; value=2 int64; unit=3 string
)";
  // The file is reached through SQLWorkbook's descriptor and is expected to import only the
  // timestamp and struct files.
  ExpectSchema(pb::SQLWorkbook::descriptor()->file(), "product/sql.proto",
               {"google/protobuf/timestamp.proto", "google/protobuf/struct.proto"}, want);
}

// Decoding with the protobuf JSON mapping, printing with the plain writer.
TEST(SQLRecordsTest, DecodedAndPrinted) {
  struct Case {
    // Makes a fresh, empty message for each case; it is owned by the unique_ptr in the loop.
    std::function<google::protobuf::Message*()> make;
    std::string in;
    std::string printed;  // compact; empty: decoding must fail
  };
  // Decoding accepts a field's JSON name or its proto name, so graphData and totalStats are read.
  // It rejects statementId, queryId, workbookId and dbName. Printing uses proto names, writes in
  // field-number order, and leaves out default scalars. So "steps" comes before "success" and the
  // zero total vanishes. Int64 values written as strings come back out as numbers.
  const std::vector<Case> cases = {
      {[] { return new pb::SQLQueryProfileResult; },
       R"({"statement_id":"s1","profile":{"success":true,"steps":[{"step":1,"graphData":{"nodes":[{"id":"1",)"
       R"("totalStats":{"name":"time","value":"12","unit":"ns"}}]}}]}})",
       R"({"statement_id":"s1","profile":{"steps":[{"graph_data":{"nodes":[{"id":"1","total_stats":)"
       R"({"name":"time","value":12,"unit":"ns"}}]},"step":1}],"success":true}})"},
      {[] { return new pb::SQLExplainStep; }, R"({"graphData":{},"graph_data":{}})", ""},
      {[] { return new pb::SQLGraphGlobal; }, R"({"total_stats":{"value":1},"statistics":{"io":[{"value":"2"}]}})",
       R"({"statistics":{"io":[{"value":2}]},"total_stats":{"value":1}})"},
      {[] { return new pb::SQLStatementRecord; }, R"({"statementId":"s1"})", ""},
      {[] { return new pb::SQLStatementRecord; }, R"({"request_at":"1970-01-01T00:00:10.000000005Z"})",
       R"({"request_at":{"seconds":10,"nanos":5}})"},
      {[] { return new pb::SQLStatementRecord; }, R"({"request_at":"1970-01-01T02:00:10+02:00"})",
       R"({"request_at":{"seconds":10}})"},
      {[] { return new pb::SQLStatementRecord; }, R"({"request_at":{"seconds":10}})", ""},
      {[] { return new pb::SQLStatementRecord; }, R"({"rows_read":-1})", ""},
      {[] { return new pb::SQLStatementRecord; }, R"({"role_id":"18446744073709551615","cu":"1.5"})",
       R"({"role_id":18446744073709551615,"cu":1.5})"},
      {[] { return new pb::SQLGraphLabel; }, R"({"name":"n","value":null})", R"({"name":"n","value":null})"},
      {[] { return new pb::SQLGraphLabel; }, R"({"value":{"a":[1,"x"]}})", R"({"value":{"a":[1,"x"]}})"},
      {[] { return new pb::SQLQueryHistoryResult; }, R"({"total":0,"offset":0,"limit":0,"query_list":[]})", "{}"},
      {[] { return new pb::SQLQueryHistoryResult; }, R"({"total":"3","offset":0})", R"({"total":3})"},
      {[] { return new pb::SQLDatabaseListResult; },
       R"({"result":[{"db_name":"test","is_internal":false,"tables":{"total":2,"tables":[{"name":"orders",)"
       R"("rows":"120"}]}}],"total":1})",
       R"({"result":[{"db_name":"test","tables":{"tables":[{"name":"orders","rows":120}],"total":2}}],"total":1})"},
      {[] { return new pb::SQLDatabaseListResult; }, R"({"result":[{"dbName":"test"}]})", ""},
      {[] { return new pb::SQLDatabaseMetadata; }, R"({"tables":{},"views":{"total":0}})",
       R"({"tables":{},"views":{}})"},
      {[] { return new pb::SQLDatabaseMetadata; }, R"({"tables":null})", "{}"},
      {[] { return new pb::SQLTableMetadata; }, R"({"rows":"x"})", ""},
      {[] { return new pb::SQLColumnMetadata; }, R"({"nullable":true})", ""},
      {[] { return new pb::SQLTableDDLResult; }, R"({"create_sql":""})", "{}"},
      {[] { return new pb::SQLQueryOperation; }, R"({"queryId":"q"})", ""},
      {[] { return new pb::SQLQueryOperation; }, R"({"created_at":"2024-01-02T03:04:05Z","rows_affected":"7"})",
       R"({"created_at":{"seconds":1704164645},"rows_affected":7})"},
      {[] { return new pb::SQLQueryResultItem; }, R"({"String":"a","Valid":true})", R"({"string":"a","valid":true})"},
      {[] { return new pb::SQLQueryResultItem; }, R"({"string":"a","valid":true})", R"({"string":"a","valid":true})"},
      {[] { return new pb::SQLQueryResult; },
       R"({"columns":[{"name":"x","type":"int"}],"result":[[1,"a",null]],"empty_set":{}})",
       R"({"columns":[{"name":"x","type":"int"}],"result":[[1,"a",null]],"empty_set":{}})"},
      {[] { return new pb::SQLQueryResult; }, R"({"result":[[9007199254740993]]})",
       R"({"result":[[9007199254740992]]})"},
      {[] { return new pb::SQLWorkbook; }, R"({"workbookId":"b"})", ""},
      {[] { return new pb::SQLWorkbookDetailResult; }, R"({"sql_content":"x"})", R"({"sql_content":"x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::unique_ptr<google::protobuf::Message> m(c.make());
    Err e = sdk::DecodeRecord(c.in, m.get());
    // An empty expected print means decoding must fail; only the presence of an error is checked,
    // not its text.
    if (c.printed.empty()) {
      EXPECT_NE(e, nullptr);
      continue;
    }
    // ASSERT stops the case here, so a message that failed to decode is never printed.
    ASSERT_EQ(Text(e), "<nil>");
    EXPECT_EQ(Compact(sdk::RecordJSON(*m)), c.printed);
  }
}

// A non-finite double is kept when decoded but cannot be printed: nothing
// is written.
TEST(SQLRecordsTest, NonFiniteCannotBePrinted) {
  // The decoder accepts the string forms "NaN", "Infinity" and "-Infinity" for the double field
  // cu.
  for (const char* in : {R"({"cu":"NaN"})", R"({"cu":"Infinity"})", R"({"cu":"-Infinity"})"}) {
    pb::SQLStatementRecord r;
    ASSERT_EQ(sdk::DecodeRecord(in, &r), nullptr) << in;
    std::ostringstream out;
    // A default RecordReply is passed so that printJSON goes through its plain output path with no
    // extra reply data.
    sdk::RecordReply none;
    // printJSON must return an error for the non-finite cu.
    EXPECT_NE(cli::printJSON(out, r, none), nullptr) << in;
    // The empty stream shows the whole text is built before anything is written, so a failed print
    // leaves no partial output.
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace dux::testing

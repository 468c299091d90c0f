// The `sql` group end to end: every word against the loopback product API,
// the group text and each word's usage text, and the shortcut words.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/commands/sql/words.h"
#include "product-sdk/records.h"
#include "product/sql.pb.h"
#include "support/api_case.h"
#include "support/raw_server.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

class SQLTest : public ApiCaseTest {};

// Checks the help text of the whole sql group through the fixture's helper, passing both strings
// to it unchanged.
TEST_F(SQLTest, GroupUsage) { ExpectGroupUsage("sql", "workbooks"); }

// Usage(word, method, options) builds the expected help text of one word, in the shape shown in
// full by the meta-tables cases in Shortcuts: the usage line, the SQLService method, then the
// options. Options are joined in the alphabetical order of their flag names, and the workspace
// option is added last.
const UsageText Usage("sql", "SQLService", kWorkspaceOpt);

// execute has options of its own and no SDK method line, so its text is written out whole. It is
// reused as the tail of the flag parse error in Shortcuts. Its workspace option carries no default
// note, unlike the ones that Usage builds.
const char kExecuteUsage[] =
    "Usage: dux-cli sql execute --query <sql>\n"
    "  -db string\n    \tDatabase name\n"
    "  -limit int\n    \tLimit\n"
    "  -query string\n    \tSQL query\n"
    "  -query-file string\n    \tSQL file\n"
    "  -workspace-id string\n    \tWorkspace ID\n";

// Each word, the shortcuts included, is paired with its help text. The shortcut words describe,
// kill, result, history and meta-tables show the text of the word they forward to. For example,
// meta-tables shows meta-db-tables with its --db-name option, not --db.
TEST_F(SQLTest, WordUsage) {
  // Opt(flag, help) makes one option entry. The help text is the camel-case field name, so the
  // flag and its help differ.
  const std::string workbook = Opt("workbook-id", "workbookID");
  const std::string version = Opt("version-id", "versionID");
  const std::string sql = Opt("sql-content", "sqlContent");
  const std::string db = Opt("db-name", "dbName");
  const std::string table = Opt("table-name", "tableName");
  const std::string queryID = Opt("query-id", "queryID");
  const std::string statement = Opt("statement-id", "statementID");
  // save-workbook-version takes both JSON inputs, and they sort ahead of version-id and
  // workbook-id in its option list.
  const std::string json =
      Opt("json", "JSON for complex arguments") + Opt("json-file", "JSON file for complex arguments");
  // Each pair is a word and the exact text it must print for help; execute uses the hand-written
  // text, the rest use Usage.
  ExpectWordUsages(
      "sql",
      {
          {"execute", kExecuteUsage},
          {"describe", Usage("describe-query", "DescribeQuery", queryID)},
          {"kill", Usage("kill-query", "KillQuery", queryID)},
          {"result", Usage("query-result", "QueryResult", statement)},
          {"history", Usage("query-history", "QueryHistory", "")},
          {"meta-tables", Usage("meta-db-tables", "MetaDBTables", db)},
          {"create-workbook", Usage("create-workbook", "CreateWorkbook", Opt("name", "name"))},
          {"workbooks", Usage("workbooks", "Workbooks", "")},
          {"update-workbook", Usage("update-workbook", "UpdateWorkbook", Opt("name", "name") + workbook)},
          {"delete-workbook", Usage("delete-workbook", "DeleteWorkbook", workbook)},
          {"workbook-detail", Usage("workbook-detail", "WorkbookDetail", version + workbook)},
          {"workbook-versions", Usage("workbook-versions", "WorkbookVersions", workbook)},
          {"create-workbook-version", Usage("create-workbook-version", "CreateWorkbookVersion", sql + workbook)},
          {"update-workbook-version",
           Usage("update-workbook-version", "UpdateWorkbookVersion", sql + version + workbook)},
          {"save-workbook-version", Usage("save-workbook-version", "SaveWorkbookVersion", json + version + workbook)},
          {"meta-databases", Usage("meta-databases", "MetaDatabases", "")},
          {"meta-db-tree", Usage("meta-db-tree", "MetaDBTree", "")},
          {"meta-db-tables", Usage("meta-db-tables", "MetaDBTables", db)},
          {"meta-table-info", Usage("meta-table-info", "MetaTableInfo", db + table)},
          {"meta-table-columns", Usage("meta-table-columns", "MetaTableColumns", db + table)},
          {"meta-table-column-stats", Usage("meta-table-column-stats", "MetaTableColumnStats", db + table)},
          {"meta-table-ddl", Usage("meta-table-ddl", "MetaTableDDL", db + table)},
          {"drop-meta-database", Usage("drop-meta-database", "DropMetaDatabase", db)},
          {"drop-meta-table", Usage("drop-meta-table", "DropMetaTable", db + table)},
          {"drop-meta-view", Usage("drop-meta-view", "DropMetaView", db + table)},
          {"execute-query", Usage("execute-query", "ExecuteQuery", Opt("query", "query"))},
          {"describe-query", Usage("describe-query", "DescribeQuery", queryID)},
          {"kill-query", Usage("kill-query", "KillQuery", queryID)},
          {"query-result", Usage("query-result", "QueryResult", statement)},
          {"query-history-overview", Usage("query-history-overview", "QueryHistoryOverview", "")},
          {"query-history", Usage("query-history", "QueryHistory", "")},
          {"query-detail", Usage("query-detail", "QueryDetail", statement)},
          {"query-profile", Usage("query-profile", "QueryProfile", statement)},
          {"query-web-socket-url", Usage("query-web-socket-url", "QueryWebSocketURL", "")},
      });
}

// A start reply whose fields are already strings, so the output only re-indents it.
const char kStartData[] = R"({"id":"1","query_id":"q1"})";
// Printed records use two-space indentation and end with one newline; the same pair is reused by
// execute, execute-query and the -o case.
const char kStartOut[] = "{\n  \"id\": \"1\",\n  \"query_id\": \"q1\"\n}\n";

// The reply mixes types: total arrives as the string "1", and the row holds an integer above 2^53,
// a cell with "<" and a null cell.
const char kResultData[] =
    R"({"query_id":"q1","statement_id":"s1","status":"finished","total":"1","columns":[{"name":"n","type":"BIGINT"},)"
    R"({"name":"s","type":"TEXT"},{"name":"x","type":"TEXT"}],"result":[[9007199254740993,"a<b",null]]})";
const char kResultOut[] = R"({
  "query_id": "q1",
  "statement_id": "s1",
  "status": "finished",
  "total": 1,
  "columns": [
    {
      "name": "n",
      "type": "BIGINT"
    },
    {
      "name": "s",
      "type": "TEXT"
    },
    {
      "name": "x",
      "type": "TEXT"
    }
  ],
  "result": [
    [
      9007199254740992,
      "a\u003cb",
      null
    ]
  ]
}
)";

// A failed query is the server's answer, printed like any other.
const char kDescribeData[] =
    R"({"query_id":"q1","created_at":"2024-01-02T03:04:05.5Z","status":"failed","err_msg":"syntax error",)"
    R"("rows_affected":"0"})";
// The created_at text becomes seconds and nanos, with the ".5" fraction giving 500000000 nanos.
// rows_affected "0" is left out as a zero value. The failed status and err_msg print like any
// field, and the command exits 0.
const char kDescribeOut[] = R"({
  "query_id": "q1",
  "created_at": {
    "seconds": 1704164645,
    "nanos": 500000000
  },
  "status": "failed",
  "err_msg": "syntax error"
}
)";

// The reply's views object {"total":0} prints as {} because its only field is zero. The table's
// rows value of 120 stays.
const char kTablesOut[] = R"({
  "db_name": "d1",
  "tables": {
    "tables": [
      {
        "name": "orders",
        "rows": 120
      }
    ],
    "total": 1
  },
  "views": {}
}
)";

// The profile arrives with camel-case keys, graphData and totalStats, a numeric value given as the
// string "12", and a label whose value is null.
const char kProfileData[] =
    R"({"statement_id":"s1","profile":{"success":true,"steps":[{"step":1,"graphData":{"nodes":[{"id":"1",)"
    R"("totalStats":{"name":"time","value":"12","unit":"ns"},"labels":[{"name":"l","value":null}]}]}}]}})";
// Inside profile, the keys come out in snake case, and the members of these objects are listed
// alphabetically: steps before success, graph_data before step, id before labels before
// total_stats. total_stats keeps name, value, unit, and its value becomes the number 12. The null
// label value is kept.
const char kProfileOut[] = R"({
  "statement_id": "s1",
  "profile": {
    "steps": [
      {
        "graph_data": {
          "nodes": [
            {
              "id": "1",
              "labels": [
                {
                  "name": "l",
                  "value": null
                }
              ],
              "total_stats": {
                "name": "time",
                "value": 12,
                "unit": "ns"
              }
            }
          ]
        },
        "step": 1
      }
    ],
    "success": true
  }
}
)";

// RunCases runs each argument list against the loopback server with the canned replies. It checks
// every request sent, by method, path, workspace header and body, and it checks stdout, stderr and
// exit status exactly. The workspace is w1 from kRoleConfig unless --workspace-id w2 is given
// without a config. The fifth request value appears only with kRoleConfig.
TEST_F(SQLTest, EveryWord) {
  using R = ExpectedRequest;
  // A success envelope with no data. Action words that print "sql <word>: ok" accept it, as they
  // do a null, [] or any other data.
  const std::string ok = R"({"code":0,"msg":"ok"})";
  RunCases({
      {.name = "execute-query",
       .config = kRoleConfig,
       .args = {"sql", "execute-query", "--query", " SELECT 1 "},
       .replies = {Ok(kStartData)},
       .requests = {R("POST", "/query/execute", "w1", R"({"query":" SELECT 1 "})", "12")},
       .out = kStartOut},
      {.name = "describe-query prints a failed query and succeeds",
       .config = kRoleConfig,
       .args = {"sql", "describe-query", "--query-id", "q1"},
       .replies = {Ok(kDescribeData)},
       .requests = {R("POST", "/query/describe", "w1", R"({"query_id":"q1"})", "12")},
       .out = kDescribeOut},
      {.name = "kill-query ignores the data",
       .config = kRoleConfig,
       .args = {"sql", "kill-query", "--query-id", "q1"},
       .replies = {Ok(R"({"x":[1]})")},
       .requests = {R("POST", "/query/kill", "w1", R"({"query_id":"q1"})", "12")},
       .out = "sql kill-query: ok\n"},
      {.name = "query-result",
       .args = {"sql", "query-result", "--workspace-id", "w2", "--statement-id", "s1"},
       .replies = {Ok(kResultData)},
       .requests = {R("POST", "/query/result", "w2", R"({"statement_id":"s1"})")},
       .out = kResultOut},
      {.name = "create-workbook sends an empty name",
       .config = kRoleConfig,
       .args = {"sql", "create-workbook"},
       .replies = {Ok(R"({"workbook_id":"b1","name":""})")},
       .requests = {R("POST", "/workbook/create", "w1", R"({"name":""})", "12")},
       .out = "{\n  \"workbook_id\": \"b1\"\n}\n"},
      {.name = "workbooks sends an empty object",
       .config = kRoleConfig,
       .args = {"sql", "workbooks"},
       .replies = {Ok(R"({"total":2,"result":[{"workbook_id":"b1","name":"a"},{"workbook_id":"b2","name":"b"}]})")},
       .requests = {R("POST", "/workbook/list", "w1", "{}", "12")},
       .out =
           "{\n  \"total\": 2,\n  \"result\": [\n    {\n      \"workbook_id\": \"b1\",\n      \"name\": \"a\"\n    },\n"
           "    {\n      \"workbook_id\": \"b2\",\n      \"name\": \"b\"\n    }\n  ]\n}\n"},
      {.name = "update-workbook",
       .config = kRoleConfig,
       .args = {"sql", "update-workbook", "--workbook-id", "b1", "--name", "n & m"},
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/workbook/update", "w1", R"({"name":"n \u0026 m","workbook_id":"b1"})", "12")},
       .out = "sql update-workbook: ok\n"},
      {.name = "delete-workbook",
       .config = kRoleConfig,
       .args = {"sql", "delete-workbook", "--workbook-id", "b1"},
       .replies = {Ok("null")},
       .requests = {R("POST", "/workbook/delete", "w1", R"({"workbook_id":"b1"})", "12")},
       .out = "sql delete-workbook: ok\n"},
      {.name = "workbook-detail",
       .config = kRoleConfig,
       .args = {"sql", "workbook-detail", "--workbook-id", "b1", "--version-id", "v1"},
       .replies = {Ok(R"({"sql_content":"SELECT 1","updated_at":"2024-01-02T03:04:05Z"})")},
       .requests = {R("POST", "/workbook/detail", "w1", R"({"version_id":"v1","workbook_id":"b1"})", "12")},
       .out = "{\n  \"sql_content\": \"SELECT 1\",\n  \"updated_at\": {\n    \"seconds\": 1704164645\n  }\n}\n"},
      {.name = "workbook-versions",
       .config = kRoleConfig,
       .args = {"sql", "workbook-versions", "--workbook-id", "b1"},
       .replies = {Ok(
           R"({"total":"1","result":[{"id":"v1","name":"first","status":"saved"}],"next_page_token":"t2"})")},
       .requests = {R("POST", "/workbook/version/list", "w1", R"({"workbook_id":"b1"})", "12")},
       .out = "{\n  \"total\": 1,\n  \"result\": [\n    {\n      \"id\": \"v1\",\n      \"name\": \"first\",\n"
              "      \"status\": \"saved\"\n    }\n  ],\n  \"next_page_token\": \"t2\"\n}\n"},
      {.name = "create-workbook-version sends empty SQL",
       .config = kRoleConfig,
       .args = {"sql", "create-workbook-version", "--workbook-id", "b1"},
       .replies = {Ok(R"({"id":"v2","version":"2","status":"draft"})")},
       .requests = {R("POST", "/workbook/version/create", "w1", R"({"sql_content":"","workbook_id":"b1"})", "12")},
       .out = "{\n  \"id\": \"v2\",\n  \"version\": \"2\",\n  \"status\": \"draft\"\n}\n"},
      {.name = "update-workbook-version",
       .config = kRoleConfig,
       .args = {"sql", "update-workbook-version", "--workbook-id", "b1", "--version-id", "v1", "--sql-content",
                "SELECT 2"},
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/workbook/version/update", "w1",
                      R"({"sql_content":"SELECT 2","version_id":"v1","workbook_id":"b1"})", "12")},
       .out = "sql update-workbook-version: ok\n"},
      {.name = "save-workbook-version reads a JSON string",
       .config = kRoleConfig,
       .args = {"sql", "save-workbook-version", "--workbook-id", "b1", "--version-id", "v1", "--json",
                R"("SELECT\n1")"},
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/workbook/version/save", "w1",
                      R"({"sql_content":"SELECT\n1","version_id":"v1","workbook_id":"b1"})", "12")},
       .out = "sql save-workbook-version: ok\n"},
      {.name = "meta-databases sends no body",
       .config = kRoleConfig,
       .args = {"sql", "meta-databases"},
       .replies = {Ok(
           R"({"result":[{"db_name":"test","is_internal":false,"tables":{"total":2,"tables":[{"name":"orders",)"
           R"("rows":"120"}]}}],"total":1})")},
       .requests = {R("POST", "/meta/db/info", "w1", std::nullopt, "12")},
       .out = "{\n  \"result\": [\n    {\n      \"db_name\": \"test\",\n      \"tables\": {\n        \"tables\": [\n"
              "          {\n            \"name\": \"orders\",\n            \"rows\": 120\n          }\n        ],\n"
              "        \"total\": 2\n      }\n    }\n  ],\n  \"total\": 1\n}\n"},
      {.name = "meta-db-tree sends no body",
       .config = kRoleConfig,
       .args = {"sql", "meta-db-tree"},
       .replies = {Ok(R"({"db_list":[{"db_name":"d1","display_name":"D"}]})")},
       .requests = {R("POST", "/meta/db/tree", "w1", std::nullopt, "12")},
       .out = "{\n  \"db_list\": [\n    {\n      \"db_name\": \"d1\",\n      \"display_name\": \"D\"\n    }\n  ]\n}\n"},
      {.name = "meta-db-tables sends the name as name",
       .config = kRoleConfig,
       .args = {"sql", "meta-db-tables", "--db-name", "d1"},
       .replies = {Ok(
           R"({"db_name":"d1","tables":{"tables":[{"name":"orders","rows":120}],"total":1},"views":{"total":0}})")},
       .requests = {R("POST", "/meta/db/table", "w1", R"({"name":"d1"})", "12")},
       .out = kTablesOut},
      {.name = "meta-table-info",
       .config = kRoleConfig,
       .args = {"sql", "meta-table-info", "--db-name", "d1", "--table-name", "t1"},
       .replies = {Ok(
           R"({"columns":[{"name":"id","data_type":"INT","nullable":"NO","key_type":"PRI"}],"total":1,"rows":"5"})")},
       .requests = {R("POST", "/meta/table/info", "w1", R"({"db_name":"d1","table_name":"t1"})", "12")},
       .out = "{\n  \"columns\": [\n    {\n      \"name\": \"id\",\n      \"data_type\": \"INT\",\n"
              "      \"nullable\": \"NO\",\n"
              "      \"key_type\": \"PRI\"\n    }\n  ],\n  \"total\": 1,\n  \"rows\": 5\n}\n"},
      {.name = "meta-table-columns",
       .config = kRoleConfig,
       .args = {"sql", "meta-table-columns", "--db-name", "d1", "--table-name", "t1"},
       .replies = {Ok(R"({"columns":[{"name":"id","comment":"key"}],"total":1})")},
       .requests = {R("POST", "/meta/table/column", "w1", R"({"db_name":"d1","table_name":"t1"})", "12")},
       .out = "{\n  \"columns\": [\n    {\n      \"name\": \"id\",\n      \"comment\": \"key\"\n    }\n  ],\n"
              "  \"total\": 1\n}\n"},
      {.name = "meta-table-column-stats",
       .config = kRoleConfig,
       .args = {"sql", "meta-table-column-stats", "--db-name", "d1", "--table-name", "t1"},
       .replies = {Ok(R"({"columns":[{"name":"id","default_value":"0"}]})")},
       .requests = {R("POST", "/meta/table/column_stat", "w1", R"({"db_name":"d1","table_name":"t1"})", "12")},
       .out = "{\n  \"columns\": [\n    {\n      \"name\": \"id\",\n      \"default_value\": \"0\"\n    }\n  ]\n}\n"},
      {.name = "meta-table-ddl",
       .config = kRoleConfig,
       .args = {"sql", "meta-table-ddl", "--db-name", "d1", "--table-name", "t1"},
       .replies = {Ok(R"j({"create_sql":"CREATE TABLE t1 (id INT)"})j")},
       .requests = {R("POST", "/meta/table/ddl", "w1", R"({"db_name":"d1","table_name":"t1"})", "12")},
       .out = "{\n  \"create_sql\": \"CREATE TABLE t1 (id INT)\"\n}\n"},
      {.name = "drop-meta-database",
       .config = kRoleConfig,
       .args = {"sql", "drop-meta-database", "--db-name", "d1"},
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/meta/db/drop", "w1", R"({"db_name":"d1"})", "12")},
       .out = "sql drop-meta-database: ok\n"},
      {.name = "drop-meta-table",
       .config = kRoleConfig,
       .args = {"sql", "drop-meta-table", "--db-name", "d1", "--table-name", "t1"},
       .replies = {Ok(R"({"dropped":true})")},
       .requests = {R("POST", "/meta/table/drop", "w1", R"({"db_name":"d1","table_name":"t1"})", "12")},
       .out = "sql drop-meta-table: ok\n"},
      {.name = "drop-meta-view sends the view as table_name",
       .config = kRoleConfig,
       .args = {"sql", "drop-meta-view", "--db-name", "d1", "--table-name", "w2"},
       .replies = {Ok("[]")},
       .requests = {R("POST", "/meta/view/drop", "w1", R"({"db_name":"d1","table_name":"w2"})", "12")},
       .out = "sql drop-meta-view: ok\n"},
      {.name = "query-detail",
       .config = kRoleConfig,
       .args = {"sql", "query-detail", "--statement-id", "s1"},
       .replies = {Ok(R"({"statement_id":"s1","role_id":"18446744073709551615","cu":0.5,"duration":"7"})")},
       .requests = {R("POST", "/query/detail", "w1", R"({"statement_id":"s1"})", "12")},
       .out = "{\n  \"statement_id\": \"s1\",\n  \"duration\": 7,\n  \"role_id\": 18446744073709551615,\n"
              "  \"cu\": 0.5\n}\n"},
      {.name = "query-profile",
       .config = kRoleConfig,
       .args = {"sql", "query-profile", "--statement-id", "s1"},
       .replies = {Ok(kProfileData)},
       .requests = {R("POST", "/query/profile", "w1", R"({"statement_id":"s1"})", "12")},
       .out = kProfileOut},
      {.name = "the JSON-output switch changes nothing",
       .config = kRoleConfig,
       .args = {"-o", "sql", "execute-query", "--query", "q"},
       .replies = {Ok(kStartData)},
       .requests = {R("POST", "/query/execute", "w1", R"({"query":"q"})", "12")},
       .out = kStartOut},
      {.name = "a server failure",
       .config = kRoleConfig,
       .args = {"sql", "workbooks"},
       .replies = {Response(500, R"({"code":"SQL_DOWN","msg":"down"})")},
       .requests = {R("POST", "/workbook/list", "w1", "{}", "12")},
       .err = "Error: [SQL_DOWN] down\n",
       .status = 1},
      {.name = "an empty success body prints an empty record",
       .config = kRoleConfig,
       .args = {"sql", "meta-table-ddl", "--db-name", " ", "--table-name", " "},
       .replies = {Response(200, "")},
       .requests = {R("POST", "/meta/table/ddl", "w1", R"({"db_name":" ","table_name":" "})", "12")},
       .out = "{}\n"},
      {.name = "a drop succeeds without data",
       .config = kRoleConfig,
       .args = {"sql", "drop-meta-database", "--db-name", "d1"},
       .replies = {Ok("null")},
       .requests = {R("POST", "/meta/db/drop", "w1", R"({"db_name":"d1"})", "12")},
       .out = "sql drop-meta-database: ok\n"},
  });
}

// The SQL text of save-workbook-version is one JSON string literal; null,
// or no input at all, leaves sql_content out.
TEST_F(SQLTest, SaveWorkbookVersionInput) {
  using R = ExpectedRequest;
  // A bare success envelope, which the save word accepts as its reply.
  const std::string ok = R"({"code":0,"msg":"ok"})";
  // The file holds a JSON string literal, so its content decodes to the text FROM FILE.
  const std::string file = WriteFile("sql.json", R"("FROM FILE")");
  // A path under home that is never created, so reading it fails with the operating system's open
  // error.
  const std::string missing = home() + "/missing.json";
  // The base command with both required IDs; each case adds its JSON input to it.
  const std::vector<std::string> save = {"sql", "save-workbook-version", "--workbook-id", "b1", "--version-id", "v1"};
  // Copies save and appends the extra arguments, so no case changes the base list seen by later
  // cases.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = save;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // The body with no sql_content, expected for no input, an empty --json and a JSON null.
  const std::string without = R"({"version_id":"v1","workbook_id":"b1"})";
  // An empty --json counts as no input, and " null " with blanks around it is still null. The JSON
  // empty string "" differs: it sends sql_content as "". --json-file overrides --json. An object,
  // a number or text that is not JSON fails with a parse --json error, and nothing is sent. The
  // parse error comes before the missing workbook ID check. The version ID is checked only once
  // the input has parsed.
  RunCases({
      {.name = "no input",
       .config = kRoleConfig,
       .args = save,
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/workbook/version/save", "w1", without, "12")},
       .out = "sql save-workbook-version: ok\n"},
      {.name = "empty --json",
       .config = kRoleConfig,
       .args = with({"--json", ""}),
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/workbook/version/save", "w1", without, "12")},
       .out = "sql save-workbook-version: ok\n"},
      {.name = "null",
       .config = kRoleConfig,
       .args = with({"--json", " null "}),
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/workbook/version/save", "w1", without, "12")},
       .out = "sql save-workbook-version: ok\n"},
      {.name = "an empty string",
       .config = kRoleConfig,
       .args = with({"--json", R"("")"}),
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/workbook/version/save", "w1",
                      R"({"sql_content":"","version_id":"v1","workbook_id":"b1"})", "12")},
       .out = "sql save-workbook-version: ok\n"},
      {.name = "the file wins",
       .config = kRoleConfig,
       .args = with({"--json", R"("inline")", "--json-file", file}),
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/workbook/version/save", "w1",
                      R"({"sql_content":"FROM FILE","version_id":"v1","workbook_id":"b1"})", "12")},
       .out = "sql save-workbook-version: ok\n"},
      {.name = "an object",
       .config = kRoleConfig,
       .args = with({"--json", R"({"sql":"x"})"}),
       .err = "Error: parse --json: json: cannot unmarshal object into value of type string\n",
       .status = 1},
      {.name = "not JSON",
       .config = kRoleConfig,
       .args = with({"--json", "SELECT 1"}),
       .err = "Error: parse --json: invalid character 'S' looking for beginning of value\n",
       .status = 1},
      {.name = "a JSON problem beats a missing workbook ID",
       .config = kRoleConfig,
       .args = {"sql", "save-workbook-version", "--json", "1"},
       .err = "Error: parse --json: json: cannot unmarshal number into value of type string\n",
       .status = 1},
      {.name = "an unreadable file",
       .config = kRoleConfig,
       .args = with({"--json-file", missing}),
       .err = "Error: open " + missing + ": no such file or directory\n",
       .status = 1},
      {.name = "no version ID",
       .config = kRoleConfig,
       .args = {"sql", "save-workbook-version", "--workbook-id", "b1", "--json", R"("x")"},
       .err = "Error: [ErrVersionIDRequired] version_id is required\n",
       .status = 1},
  });
}

// Each argument list after the sql prefix must fail with its exact message; the test name says
// none of them may send a request.
TEST_F(SQLTest, RefusedBeforeSending) {
  // A workspace is configured so that the errors below come from the words' own checks.
  // NoWorkspace shows that the workspace check would otherwise come first.
  WriteConfig(kRoleConfig);
  // Word names must match exactly: no case folding, no prefixes, and neither help nor the empty
  // word is a word. Required IDs are checked in a fixed order, workbook before version, database
  // before table, and name after workbook. The stray word ahead of the options stops option
  // parsing, so the IDs after it are never read. A --query of only blanks counts as missing.
  ExpectRefused(
      {"sql"},
      {
          {{""}, "Error: unknown sql subcommand: \n"},
          {{"Workbooks"}, "Error: unknown sql subcommand: Workbooks\n"},
          {{"work"}, "Error: unknown sql subcommand: work\n"},
          {{"help"}, "Error: unknown sql subcommand: help\n"},
          {{"kill-query"}, "Error: [ErrQueryIDRequired] query_id is required\n"},
          {{"kill"}, "Error: [ErrQueryIDRequired] query_id is required\n"},
          {{"describe-query"}, "Error: [ErrQueryIDRequired] query_id is required\n"},
          {{"execute-query"}, "Error: [ErrQueryRequired] query is required\n"},
          {{"query-result"}, "Error: [ErrStatementIDRequired] statement_id is required\n"},
          {{"query-detail"}, "Error: [ErrStatementIDRequired] statement_id is required\n"},
          {{"query-profile", "--statement-id", ""}, "Error: [ErrStatementIDRequired] statement_id is required\n"},
          {{"workbook-detail", "stray", "--workbook-id", "b1", "--version-id", "v1"},
           "Error: [ErrWorkbookIDRequired] workbook_id is required\n"},
          {{"workbook-detail", "--workbook-id", "b1"}, "Error: [ErrVersionIDRequired] version_id is required\n"},
          {{"update-workbook"}, "Error: [ErrWorkbookIDRequired] workbook_id is required\n"},
          {{"update-workbook", "--workbook-id", "b1"}, "Error: [ErrNameRequired] name is required\n"},
          {{"delete-workbook"}, "Error: [ErrWorkbookIDRequired] workbook_id is required\n"},
          {{"workbook-versions"}, "Error: [ErrWorkbookIDRequired] workbook_id is required\n"},
          {{"create-workbook-version"}, "Error: [ErrWorkbookIDRequired] workbook_id is required\n"},
          {{"update-workbook-version", "--workbook-id", "b1"},
           "Error: [ErrVersionIDRequired] version_id is required\n"},
          {{"meta-db-tables"}, "Error: [ErrDatabaseRequired] database is required\n"},
          {{"meta-table-info", "--db-name", "d1"}, "Error: [ErrTableRequired] table is required\n"},
          {{"meta-table-columns", "--table-name", "t1"}, "Error: [ErrDatabaseRequired] database is required\n"},
          {{"meta-table-column-stats", "--db-name", "d1"}, "Error: [ErrTableRequired] table is required\n"},
          {{"meta-table-ddl", "--db-name", "d1"}, "Error: [ErrTableRequired] table is required\n"},
          {{"drop-meta-database"}, "Error: [ErrDatabaseRequired] database is required\n"},
          {{"drop-meta-table", "--db-name", "d1"}, "Error: [ErrTableRequired] table is required\n"},
          {{"drop-meta-view", "--db-name", "d1"}, "Error: [ErrTableRequired] table is required\n"},
          {{"execute"}, "Error: --query or --query-file is required\n"},
          {{"execute", "--query", " \t\n"}, "Error: --query or --query-file is required\n"},
      });
}

// A workspace ID that is not empty is sent, blanks and all; a value of
// blanks goes out empty, as header values are read without surrounding
// blanks, but the header is there.
TEST_F(SQLTest, BlankWorkspaceIDIsSent) {
  // Two values made only of blanks; each one runs with a fresh raw server.
  for (const std::string ws : {" ", "\t "}) {
    // The raw server lets the test read the exact header bytes of the request line and headers.
    RawServer raw(Envelope(R"({"total":0})"));
    // No config is written, so the workspace comes only from the flag; the endpoint and key are
    // given on the command line.
    CliResult r = Run({"-endpoint", raw.URL(), "-api-key", "kx_test", "sql", "workbooks", "--workspace-id", ws});
    EXPECT_EQ(r.status, 0) << r.err;
    // The reply's total of 0 is a zero value, so the printed record is empty.
    EXPECT_EQ(r.out, "{}\n");
    auto [head, body] = raw.Request();
    // The shortcut-free word workbooks must still post to the list path.
    EXPECT_TRUE(head.starts_with("POST /workbook/list HTTP/1.1\r\n")) << head;
    // Matching the whole header line fails if the header is missing or if anything visible is read
    // after the colon.
    EXPECT_NE(head.find("\r\nX-Workspace-Id:\r\n"), std::string::npos) << head;
    // Like EveryWord, workbooks sends an empty JSON object as its body.
    EXPECT_EQ(body, "{}");
  }
}

// Each of the 34 words must fail with the missing-workspace error when no workspace is configured
// or given.
TEST_F(SQLTest, NoWorkspace) {
  // Each entry is one full argument list handed to ExpectNoWorkspace.
  std::vector<std::vector<std::string>> lines;
  // The same words, in the same order, as WordUsage. They run bare, so a required option check
  // that ran first would give a different error.
  for (const char* word : {"execute",
                           "describe",
                           "kill",
                           "result",
                           "history",
                           "meta-tables",
                           "create-workbook",
                           "workbooks",
                           "update-workbook",
                           "delete-workbook",
                           "workbook-detail",
                           "workbook-versions",
                           "create-workbook-version",
                           "update-workbook-version",
                           "save-workbook-version",
                           "meta-databases",
                           "meta-db-tree",
                           "meta-db-tables",
                           "meta-table-info",
                           "meta-table-columns",
                           "meta-table-column-stats",
                           "meta-table-ddl",
                           "drop-meta-database",
                           "drop-meta-table",
                           "drop-meta-view",
                           "execute-query",
                           "describe-query",
                           "kill-query",
                           "query-result",
                           "query-history-overview",
                           "query-history",
                           "query-detail",
                           "query-profile",
                           "query-web-socket-url"}) {
    // No options are added, so only the workspace check can pass or fail before the required
    // options are looked at.
    lines.push_back({"sql", word});
  }
  // The workspace comes first, even before the JSON input is read.
  lines.push_back({"sql", "save-workbook-version", "--json", "{"});
  // Checks every line against the shared missing-workspace error.
  ExpectNoWorkspace(lines);
}

// Replies that must fail the command: nothing reaches standard output.
TEST_F(SQLTest, FailingReplies) {
  // Each reply must fail the command with the given message and no output. A NaN or Infinity cu
  // decodes but cannot be written as JSON, and Infinity is reported as +Inf. A camel-case field
  // unknown to the record is rejected. An envelope with code 0 but no data fails for a word that
  // prints a record, whereas an empty body prints {} in EveryWord. A string error code is reported
  // as [code] msg.
  ExpectFailures("sql", {
                            {{"query-detail", "--statement-id", "s1"},
                             Envelope(R"({"statement_id":"s1","cu":"NaN"})"),
                             "Error: json: unsupported value: NaN\n"},
                            {{"query-history"},
                             Envelope(R"({"total":1,"query_list":[{"cu":"Infinity"}]})"),
                             "Error: json: unsupported value: +Inf\n"},
                            {{"describe-query", "--query-id", "q1"},
                             Envelope(R"({"queryId":"q1"})"),
                             "Error: unmarshal product response data: unknown field \"queryId\"\n"},
                            {{"meta-databases"},
                             R"({"code":0,"msg":"ok"})",
                             "Error: [ErrResponseInvalid] product response envelope missing data\n"},
                            {{"kill-query", "--query-id", "q1"},
                             R"({"code":"E_KILL","msg":"not running"})",
                             "Error: [E_KILL] not running\n"},
                        });
}

// The stream address is derived from the endpoint; nothing is sent.
TEST_F(SQLTest, QueryWebSocketURL) {
  // One endpoint with the exact stdout, stderr and exit status expected for it.
  struct Case {
    std::string endpoint;
    std::string out;
    std::string err;
    int status;
  };
  const std::vector<Case> cases = {
      {"http://dux.example.com:8050/newdux/", "\"ws://dux.example.com:8050/newdux/query/ws\"\n", "", 0},
      {"https://dux.example.com?a=1&b=2", "\"wss://dux.example.com/query/ws\"\n", "", 0},
      {"http://h/a&b", "\"ws://h/a\\u0026b/query/ws\"\n", "", 0},
      // The address is the output itself: its password stays; in a message it does not.
      {"http://u:p%40w@h/newdux", "\"ws://u:p%40w@h/newdux/query/ws\"\n", "", 0},
      {"http://u:s3cret@h:80a/newdux", "",
       "Error: parse product endpoint: parse \"http://u:xxxxx@h:80a/newdux\": invalid port \":80a\" after host\n", 1},
      {"ftp://dux.example.com", "", "Error: [ErrEndpointSchemeUnsupported] product endpoint must use http or https\n",
       1},
      {"127.0.0.1:8050/newdux", "",
       "Error: parse product endpoint: parse \"127.0.0.1:8050/newdux\": first path segment in URL cannot contain "
       "colon\n",
       1},
  };
  // Every case runs on its own with no config; the workspace comes from the flag.
  for (const Case& c : cases) {
    // Adds the endpoint to any failure message so the failing case can be told apart.
    SCOPED_TRACE(c.endpoint);
    // The endpoint is given on the command line, so no case here touches the loopback server.
    CliResult r =
        Run({"-endpoint", c.endpoint, "-api-key", "kx_test", "sql", "query-web-socket-url", "--workspace-id", "w1"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  CliResult r = RunAPI({"sql", "query-web-socket-url", "--workspace-id", "w1"});
  EXPECT_EQ(r.out, "\"ws://" + server.URL().substr(7) + "/query/ws\"\n");
  EXPECT_EQ(r.status, 0);
  // The workspace is required, and looked for before the endpoint.
  r = Run({"-endpoint", "ftp://h", "-api-key", "kx_test", "sql", "query-web-socket-url"});
  // Nothing is printed when the workspace is missing.
  EXPECT_EQ(r.out, "");
  // The ftp endpoint would also fail, but the missing-workspace error wins, which shows that the
  // workspace is checked first.
  EXPECT_EQ(r.err, kNoWorkspace);
  EXPECT_EQ(r.status, 1);
  // Even the RunAPI run sent nothing, since the address is built locally from the endpoint.
  EXPECT_TRUE(server.requests().empty());
}

// The shortcut words: execute with its own options, four plain forwards,
// and meta-tables with its --db.
TEST_F(SQLTest, Shortcuts) {
  using R = ExpectedRequest;
  // A bare success envelope for the kill shortcut.
  const std::string ok = R"({"code":0,"msg":"ok"})";
  // The query file ends in a newline, and the request body must keep it.
  const std::string file = WriteFile("q.sql", "SELECT 2\n");
  // A file of only blanks and whitespace, which execute treats as no query at all.
  const std::string blank = WriteFile("blank.sql", " \n\t ");
  const std::string missing = home() + "/missing.sql";
  // --db and --limit are sent as db_name and limit. An empty database and a limit of zero or less
  // are left out, and 0x10 is read as 16. The file overrides --query and is sent untrimmed, yet a
  // blank file fails even when --query is set. A limit that is not a number is a flag error with
  // exit 2 and execute's help text. describe, kill and result forward to the full words, so kill
  // prints kill-query's ok line. meta-tables rewrites --db and --db= to --db-name, but not -db. A
  // bad history option shows query-history's help text.
  RunCases({
      {.name = "execute with a database and a limit",
       .config = kRoleConfig,
       .args = {"sql", "execute", "--query", "SELECT 1", "--db", "d1", "--limit", "10"},
       .replies = {Ok(kStartData)},
       .requests = {R("POST", "/query/execute", "w1", R"({"db_name":"d1","limit":10,"query":"SELECT 1"})", "12")},
       .out = kStartOut},
      {.name = "execute: a zero limit and an empty database add nothing",
       .config = kRoleConfig,
       .args = {"sql", "execute", "--query", "q", "--db", "", "--limit", "0"},
       .replies = {Ok(kStartData)},
       .requests = {R("POST", "/query/execute", "w1", R"({"query":"q"})", "12")},
       .out = kStartOut},
      {.name = "execute: a negative limit adds nothing",
       .config = kRoleConfig,
       .args = {"sql", "execute", "--query", "q", "--limit=-5"},
       .replies = {Ok(kStartData)},
       .requests = {R("POST", "/query/execute", "w1", R"({"query":"q"})", "12")},
       .out = kStartOut},
      {.name = "execute: a hexadecimal limit",
       .config = kRoleConfig,
       .args = {"sql", "execute", "--query", "q", "-limit", "0x10"},
       .replies = {Ok(kStartData)},
       .requests = {R("POST", "/query/execute", "w1", R"({"limit":16,"query":"q"})", "12")},
       .out = kStartOut},
      {.name = "execute: the file wins and keeps its line break",
       .args = {"sql", "execute", "--workspace-id", "w2", "--query", "ignored", "--query-file", file},
       .replies = {Ok(kStartData)},
       .requests = {R("POST", "/query/execute", "w2", R"({"query":"SELECT 2\n"})")},
       .out = kStartOut},
      {.name = "execute: a blank file",
       .config = kRoleConfig,
       .args = {"sql", "execute", "--query", "q", "--query-file", blank},
       .err = "Error: --query or --query-file is required\n",
       .status = 1},
      {.name = "execute: a missing file",
       .config = kRoleConfig,
       .args = {"sql", "execute", "--query-file", missing},
       .err = "Error: open " + missing + ": no such file or directory\n",
       .status = 1},
      {.name = "execute: a limit that is no integer",
       .config = kRoleConfig,
       .args = {"sql", "execute", "--query", "q", "--limit", "ten"},
       .err = std::string("invalid value \"ten\" for flag -limit: parse error\n") + kExecuteUsage,
       .status = 2},
      {.name = "execute: the workspace before the query", .args = {"sql", "execute"}, .err = kNoWorkspace, .status = 1},
      {.name = "describe",
       .config = kRoleConfig,
       .args = {"sql", "describe", "--query-id", "q1"},
       .replies = {Ok(kDescribeData)},
       .requests = {R("POST", "/query/describe", "w1", R"({"query_id":"q1"})", "12")},
       .out = kDescribeOut},
      {.name = "kill",
       .config = kRoleConfig,
       .args = {"sql", "kill", "--query-id", "q1"},
       .replies = {Response(200, ok)},
       .requests = {R("POST", "/query/kill", "w1", R"({"query_id":"q1"})", "12")},
       .out = "sql kill-query: ok\n"},
      {.name = "result",
       .config = kRoleConfig,
       .args = {"sql", "result", "--statement-id", "s1"},
       .replies = {Ok(kResultData)},
       .requests = {R("POST", "/query/result", "w1", R"({"statement_id":"s1"})", "12")},
       .out = kResultOut},
      {.name = "meta-tables --db value",
       .config = kRoleConfig,
       .args = {"sql", "meta-tables", "--db", "d1"},
       .replies = {Ok(R"({"db_name":"d1"})")},
       .requests = {R("POST", "/meta/db/table", "w1", R"({"name":"d1"})", "12")},
       .out = "{\n  \"db_name\": \"d1\"\n}\n"},
      {.name = "meta-tables --db=value",
       .config = kRoleConfig,
       .args = {"sql", "meta-tables", "--db=d 2"},
       .replies = {Ok(R"({"db_name":"d 2"})")},
       .requests = {R("POST", "/meta/db/table", "w1", R"({"name":"d 2"})", "12")},
       .out = "{\n  \"db_name\": \"d 2\"\n}\n"},
      {.name = "meta-tables --db-name",
       .config = kRoleConfig,
       .args = {"sql", "meta-tables", "--db-name", "d3"},
       .replies = {Ok("{}")},
       .requests = {R("POST", "/meta/db/table", "w1", R"({"name":"d3"})", "12")},
       .out = "{}\n"},
      {.name = "meta-tables -db is not rewritten",
       .config = kRoleConfig,
       .args = {"sql", "meta-tables", "-db", "d1"},
       .err = "flag provided but not defined: -db\nUsage: dux-cli sql meta-db-tables [options]\n\nProduct SDK: "
              "SQLService.MetaDBTables\n\nOptions:\n  -db-name string\n    \tdbName\n  -workspace-id string\n"
              "    \tWorkspace ID (default: from config)\n",
       .status = 2},
      {.name = "meta-db-tables has no --db",
       .config = kRoleConfig,
       .args = {"sql", "meta-db-tables", "--db", "d1"},
       .err = "flag provided but not defined: -db\nUsage: dux-cli sql meta-db-tables [options]\n\nProduct SDK: "
              "SQLService.MetaDBTables\n\nOptions:\n  -db-name string\n    \tdbName\n  -workspace-id string\n"
              "    \tWorkspace ID (default: from config)\n",
       .status = 2},
      {.name = "history: a bad option shows the usage of query-history",
       .config = kRoleConfig,
       .args = {"sql", "history", "--status", "x"},
       .err =
           "flag provided but not defined: -status\nUsage: dux-cli sql query-history [options]\n\nProduct SDK: "
           "SQLService.QueryHistory\n\nOptions:\n  -workspace-id string\n    \tWorkspace ID (default: from config)\n",
       .status = 2},
  });
}

// Reads an RFC 3339 text with the record decoder, as seconds and nanos.
std::pair<int64_t, int32_t> Instant(const std::string& text) {
  // The record's request_at field is used only to parse the text with the same decoder the CLI
  // uses.
  pb::SQLStatementRecord r;
  // The text is wrapped as request_at in a JSON object; a null return means the decode succeeded.
  EXPECT_EQ(sdk::DecodeRecord(R"({"request_at":")" + text + R"("})", &r), nullptr) << text;
  // Returns the parsed instant as whole seconds and a nanosecond part.
  return {r.request_at().seconds(), r.request_at().nanos()};
}

// The history words ask for the five minutes up to the moment of the call,
// in UTC, and nothing else; history runs query-history.
TEST_F(SQLTest, HistoryWindow) {
  // The config supplies the workspace, w1, that the header check below expects.
  WriteConfig(kRoleConfig);
  // Both history and query-history must reach the same path; the overview has its own path.
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"sql", "query-history"}, "/query/history"},
      {{"sql", "history"}, "/query/history"},
      {{"sql", "query-history-overview"}, "/query/history/overview"},
  };
  // Each run queues its own reply, so replies are not mixed up between the words.
  for (const auto& [args, path] : runs) {
    SCOPED_TRACE(Join(args));
    // The history reply gives total as a string and offset as zero. The overview reply gives
    // success as a string.
    server.Reply(200, Envelope(path == "/query/history" ? R"({"total":"1","offset":0,"query_list":[{"user":"u"}]})"
                                                        : R"({"total":3,"success":"2","failed":1})"));
    // The two clock readings bracket the call, so the sent end time must fall between them.
    const auto before = std::chrono::system_clock::now();
    CliResult r = RunAPI(args);
    const auto after = std::chrono::system_clock::now();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // offset 0 is dropped as a zero value, and the string counts print as numbers.
    EXPECT_EQ(r.out, path == "/query/history"
                         ? "{\n  \"total\": 1,\n  \"query_list\": [\n    {\n      \"user\": \"u\"\n    }\n  ]\n}\n"
                         : "{\n  \"total\": 3,\n  \"success\": 2,\n  \"failed\": 1\n}\n");
    // The request for this run is the last one the server recorded.
    const auto sent = server.requests();
    ASSERT_FALSE(sent.empty());
    const RecordedRequest& got = sent.back();
    EXPECT_EQ(got.target, path);
    // The workspace header comes from the config and not from any flag.
    EXPECT_EQ(got.Header("X-Workspace-ID"), "w1");
    json::Value body;
    // The body is parsed rather than compared as text, because the times change on every run.
    ASSERT_EQ(json::Parse(got.body, &body), nullptr) << got.body;
    ASSERT_TRUE(body.is_object());
    // Exactly two members, end before start, so no other filter is sent.
    ASSERT_EQ(body.members.size(), 2u) << got.body;
    EXPECT_EQ(body.members[0].first, "end");
    EXPECT_EQ(body.members[1].first, "start");
    const std::string end = body.members[0].second.text;
    const std::string start = body.members[1].second.text;
    // A trailing Z marks UTC times.
    EXPECT_EQ(end.back(), 'Z');
    EXPECT_EQ(start.back(), 'Z');
    // The same fraction, so the two texts differ only in the minutes.
    EXPECT_EQ(end.substr(19), start.substr(19));
    // Both texts are decoded the way the server side would read them.
    auto [endS, endN] = Instant(end);
    auto [startS, startN] = Instant(start);
    // 300 seconds is the five-minute window. Equal nanos mean start is end minus exactly five
    // minutes, not a rounded value.
    EXPECT_EQ(endS - startS, 300);
    EXPECT_EQ(endN, startN);
    // Rebuilds the end instant from its parts to compare it with the system clock.
    const auto endAt = std::chrono::sys_seconds(std::chrono::seconds(endS)) + std::chrono::nanoseconds(endN);
    // before is floored to microseconds so that an end text cut to microseconds still passes. A
    // before of ...123456789 ns becomes ...123456000, which is not later than an end of ...123456
    // µs.
    EXPECT_LE(std::chrono::floor<std::chrono::microseconds>(before), endAt);
    // End must not be later than the moment the call returned.
    EXPECT_LE(endAt, after);
  }
}

// cli::remapFlag(args, from, to) returns a copy of args with the double-dash forms of one flag
// renamed.
TEST(RemapFlagTest, OnlyTheDoubleDashForms) {
  struct Case {
    cli::Args in;
    cli::Args want;
  };
  // Only exact "--db" followed by a value, and "--db=...", are rewritten. A lone trailing "--db"
  // stays, and the token after a rewritten "--db" is taken as its value and kept as is, so the
  // second "--db" in the fourth case stays. Single dashes, other cases, longer names and the
  // target name itself are untouched. A word before the flags does not stop the rewriting.
  const std::vector<Case> cases = {
      {{"--db"}, {"--db"}},
      {{"--db", "a", "--db=b"}, {"--db-name", "a", "--db-name=b"}},
      {{"-db", "a", "--DB", "b", "--dbx", "c", "-db=d"}, {"-db", "a", "--DB", "b", "--dbx", "c", "-db=d"}},
      {{"word", "--db", "--db", "--db="}, {"word", "--db-name", "--db", "--db-name="}},
      {{"--db-name", "a"}, {"--db-name", "a"}},
  };
  // Each case keeps a copy of its input to check afterwards.
  for (const Case& c : cases) {
    const cli::Args before = c.in;
    EXPECT_EQ(cli::remapFlag(c.in, "db", "db-name"), c.want) << Join(c.in);
    // The input list is unchanged, so remapFlag works on its own copy.
    EXPECT_EQ(c.in, before);
  }
}

}  // namespace
}  // namespace dux::testing

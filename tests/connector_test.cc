// End-to-end tests of the `connector` command group: the group and word
// usage texts, every word's exact request and output, the input specs read
// from --json, the stream and the uploads, and the errors before sending.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/api_case.h"
#include "support/raw_server.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

// Adds nothing to ApiCaseTest. Each test below uses the base's members directly: `server` and its
// recorded `requests()`, `RunAPI`, `RunCases`, `ExpectRefused`, `WriteFile` and `home()`.
class ConnectorTest : public ApiCaseTest {};

// Checks the group-level help and the rejection of words the group does not have, before any
// word-specific behaviour is looked at.
TEST_F(ConnectorTest, GroupUsageAndUnknownWords) {
  // A help switch after a word prints the group's text, not the word's.
  ExpectGroupUsage("connector", "create");
  // Lists near-misses of real words (a plural, a capitalised form) and two spellings of help, each
  // expected to be refused as unknown. So word matching is exact and case-sensitive, and help is
  // not a word of this group.
  ExpectUnknownWords("connector", {"lists", "help", "-help", "List"});
}

// Called below as Usage(word, method, options) to build the exact usage text a word prints. The
// workspace option is passed once here rather than in each call's option list.
const UsageText Usage("connector", "ConnectorService", kWorkspaceOpt);

// Opt takes a flag name, its value type and its help text; the output option of file-stream shows
// that the third argument is free text. For these shared options the help text is the request
// field name in camelCase.
const std::string kConnectorOpt = Opt("connector-id", "string", "connectorID");
// Shared by every word that needs a database: the db-, structured-source- and zq- words.
const std::string kDatabaseOpt = Opt("database", "string", "database");
// Shared by db-source-schema, zq-check-table-name and zq-column-mapping.
const std::string kTableOpt = Opt("table", "string", "table");
// The file words (file-download, file-stream, file-delete) take this ID instead of a connector ID.
const std::string kConnFileOpt = Opt("conn-file-id", "string", "connFileID");
// The flag is --task-id for both import and export task words, although the export words send it
// under different request names ("id" or a path segment).
const std::string kTaskOpt = Opt("task-id", "string", "taskID");
// One string holding three option lines in flag-name order, used for both create and validate. The
// two type options are integers here, unlike kSourceTypeText.
const std::string kDefinitionOpts =
    Opt("name", "string", "name") + Opt("source-type", "int", "sourceType") + Opt("usage-type", "int", "usageType");
// Same flag name as in kDefinitionOpts but typed string. The structured-source words send the
// source type as text: --source-type 5 goes out as "5", not 5.
const std::string kSourceTypeText = Opt("source-type", "string", "sourceType");

// Compares every word's usage text, then checks that a flag value the parser refuses gives status
// 2, the parse error followed by the word's usage on standard error, and no request.
TEST_F(ConnectorTest, WordUsageTexts) {
  // Lists every word of the group with its method name and its options. Each option list is in
  // alphabetical flag order: connector-id, database, then the JSON options, then table. The
  // expected text must match byte for byte, so a new flag has to appear in the same position here.
  // Words such as list, files, upload and tasks show only the workspace option passed to Usage.
  ExpectWordUsages(
      "connector",
      {
          {"list", Usage("list", "List", {})},
          {"get", Usage("get", "Get", {kConnectorOpt})},
          {"create", Usage("create", "Create", {kDefinitionOpts})},
          {"update", Usage("update", "Update", {kConnectorOpt})},
          {"delete", Usage("delete", "Delete", {kConnectorOpt})},
          {"validate", Usage("validate", "Validate", {kDefinitionOpts})},
          {"files", Usage("files", "Files", {})},
          {"upload", Usage("upload", "Upload", {})},
          {"local-upload", Usage("local-upload", "LocalUpload", {})},
          {"preview-file", Usage("preview-file", "PreviewFile", {kConnectorOpt, Opt("uri", "string", "uri")})},
          {"db-list-databases", Usage("db-list-databases", "DBListDatabases", {kConnectorOpt})},
          {"db-list-schemas", Usage("db-list-schemas", "DBListSchemas", {kConnectorOpt, kDatabaseOpt})},
          {"db-list-tables", Usage("db-list-tables", "DBListTables", {kConnectorOpt, kDatabaseOpt})},
          {"db-source-schema", Usage("db-source-schema", "DBSourceSchema", {kConnectorOpt, kDatabaseOpt, kTableOpt})},
          {"structured-sources", Usage("structured-sources", "StructuredSources", {})},
          {"structured-source-databases",
           Usage("structured-source-databases", "StructuredSourceDatabases", {kConnectorOpt, kSourceTypeText})},
          {"structured-source-schemas", Usage("structured-source-schemas", "StructuredSourceSchemas",
                                              {kConnectorOpt, kDatabaseOpt, kSourceTypeText})},
          {"structured-source-objects", Usage("structured-source-objects", "StructuredSourceObjects", {kJSONOpts})},
          {"structured-source-schema", Usage("structured-source-schema", "StructuredSourceSchema", {kJSONOpts})},
          {"structured-backfill-start-resolve",
           Usage("structured-backfill-start-resolve", "StructuredBackfillStartResolve", {kJSONOpts})},
          {"file-download", Usage("file-download", "FileDownload", {kConnFileOpt})},
          {"file-stream", Usage("file-stream", "FileStream",
                                {kConnFileOpt, Opt("output", "string", "Write stream to file (default stdout)")})},
          {"file-delete", Usage("file-delete", "FileDelete", {kConnFileOpt})},
          {"zq-database-list", Usage("zq-database-list", "ZQDatabaseList", {kConnectorOpt})},
          {"zq-database-table-list",
           Usage("zq-database-table-list", "ZQDatabaseTableList", {kConnectorOpt, kDatabaseOpt})},
          {"zq-check-table-name",
           Usage("zq-check-table-name", "ZQCheckTableName", {kConnectorOpt, kDatabaseOpt, kTableOpt})},
          {"zq-column-mapping",
           Usage("zq-column-mapping", "ZQColumnMapping", {kConnectorOpt, kDatabaseOpt, kJSONOpts, kTableOpt})},
          {"tasks", Usage("tasks", "Tasks", {})},
          {"create-task", Usage("create-task", "CreateTask", {kJSONOpts})},
          {"update-task", Usage("update-task", "UpdateTask", {kJSONOpts, kTaskOpt})},
          {"update-task-from-spec", Usage("update-task-from-spec", "UpdateTaskFromSpec", {kJSONOpts, kTaskOpt})},
          {"delete-task", Usage("delete-task", "DeleteTask", {kTaskOpt})},
          {"pause-task", Usage("pause-task", "PauseTask", {kTaskOpt})},
          {"resume-task", Usage("resume-task", "ResumeTask", {kTaskOpt})},
          {"get-task", Usage("get-task", "GetTask", {kTaskOpt})},
          {"task-files", Usage("task-files", "TaskFiles", {})},
          {"task-runs", Usage("task-runs", "TaskRuns", {kTaskOpt})},
          {"retry-task-files", Usage("retry-task-files", "RetryTaskFiles", {kTaskOpt})},
          {"export-tasks", Usage("export-tasks", "ExportTasks", {})},
          {"export-task-info", Usage("export-task-info", "ExportTaskInfo", {kTaskOpt})},
          {"export-task-files", Usage("export-task-files", "ExportTaskFiles", {kTaskOpt})},
          {"delete-export-task", Usage("delete-export-task", "DeleteExportTask", {kTaskOpt})},
          {"create-export-task", Usage("create-export-task", "CreateExportTask", {kJSONOpts})},
          {"retry-export-task", Usage("retry-export-task", "RetryExportTask", {kTaskOpt})},
          {"export-task-state", Usage("export-task-state", "ExportTaskState", {kTaskOpt})},
      });
  // The source type of create and validate is an integer option.
  struct Case {
    // Everything after the group word: the word and its flags.
    std::vector<std::string> args;
    // The full expected standard error: one parser line, which spells the flag with a single dash
    // whatever form was typed, followed by the word's complete usage text.
    std::string err;
  };
  // Covers three parse failures: a word where an integer is needed, a decimal given in the
  // --flag=value form, and a flag that the word does not define at all (task-files takes no task
  // ID).
  const std::vector<Case> cases = {
      {{"create", "--name", "pg", "--source-type", "pg"},
       "invalid value \"pg\" for flag -source-type: parse error\n" + Usage("create", "Create", {kDefinitionOpts})},
      {{"validate", "--usage-type=1.5"},
       "invalid value \"1.5\" for flag -usage-type: parse error\n" + Usage("validate", "Validate", {kDefinitionOpts})},
      {{"task-files", "--task-id", "t1"},
       "flag provided but not defined: -task-id\n" + Usage("task-files", "TaskFiles", {})},
  };
  // Each case runs separately, so one failing case does not hide the others.
  for (const Case& c : cases) {
    // Starts from the group word so that Case.args holds only what varies.
    std::vector<std::string> args = {"connector"};
    // Appends the word and its flags after "connector".
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Labels any failure inside this iteration with the full command line.
    SCOPED_TRACE(Join(args));
    // No workspace is given. The flag errors must still come out, because parsing fails before any
    // workspace check.
    CliResult r = RunAPI(args);
    // Status 2 marks a command-line error, as distinct from the status 1 that the file-stream
    // tests expect when a request fails.
    EXPECT_EQ(r.status, 2);
    // Usage and parse errors go to standard error only.
    EXPECT_EQ(r.out, "");
    // Exact comparison, so the trailing usage text must match too.
    EXPECT_EQ(r.err, c.err);
  }
  // Checked once after all cases: none of the three refused command lines reached the server.
  EXPECT_TRUE(server.requests().empty());
}

// One row per word whose request is JSON or has no body: the exact request
// and the exact output.
TEST_F(ConnectorTest, EveryWordSendsItsRequestAndPrintsItsResult) {
  // The workspace value each request row expects. It has to equal the "ws1" the lambda appends,
  // which is written out separately.
  const std::string ws = "ws1";
  // Wraps a row's word and options into a full command line. For example, args({"list"}) gives
  // {"connector", "list", "--workspace-id", "ws1"}.
  auto args = [](std::vector<std::string> words) {
    // Inserting at the front puts the group word before the word.
    words.insert(words.begin(), "connector");
    // The workspace option goes last. That works only because no row ends in a bare value: parsing
    // stops at the first bare value, as ArgumentErrorsSendNothing shows, and an option after it
    // would be ignored.
    words.insert(words.end(), {"--workspace-id", "ws1"});
    // The vector is returned by value, so each row gets its own copy.
    return words;
  };
  RunCases({
      // Connector configurations are printed as the server sent them.
      {.name = "list",
       .args = args({"list"}),
       .replies = {Ok(
           R"({"connectors":[{"id":"c1","name":"pg","source_type":3,"created_at":"1700000000","usage_type":[1,2],)"
           R"("config":{"port":5432,"host":"db","password":"p<w>"}}],"total":1})")},
       .requests = {{"GET", "/connectors/list", ws}},
       .out = R"({
  "connectors": [
    {
      "id": "c1",
      "name": "pg",
      "source_type": 3,
      "created_at": 1700000000,
      "usage_type": [
        1,
        2
      ],
      "config": {
        "host": "db",
        "password": "p\u003cw\u003e",
        "port": 5432
      }
    }
  ],
  "total": 1
}
)"},
      {.name = "get",
       .args = args({"get", "--connector-id", "c 1"}),
       .replies = {Ok(R"({"id":"c 1","status":"ok","related_task_ids":["t1"]})")},
       .requests = {{"POST", "/connectors/get", ws, R"({"id":"c 1"})"}},
       .out = "{\n  \"id\": \"c 1\",\n  \"status\": \"ok\",\n  \"related_task_ids\": [\n    \"t1\"\n  ]\n}\n"},
      // Integer options read 0x and leading-0 forms; no config is ever sent.
      {.name = "create",
       .args = args({"create", "--name", "pg", "--source-type", "0x10", "--usage-type", "010"}),
       .replies = {Ok(R"({"id":"c2","name":"pg","source_type":16})")},
       .requests = {{"POST", "/connectors", ws, R"({"name":"pg","source_type":16,"usage_type":8})"}},
       .out = "{\n  \"id\": \"c2\",\n  \"name\": \"pg\",\n  \"source_type\": 16\n}\n"},
      {.name = "update sends {}",
       .args = args({"update", "--connector-id", "a/b c"}),
       .replies = {Ok("null")},
       .requests = {{"PUT", "/connectors/a%2Fb%20c", ws, "{}"}},
       .out = "connector update: ok\n"},
      {.name = "delete",
       .args = args({"delete", "--connector-id", "c1"}),
       .replies = {Ok("{}")},
       .requests = {{"DELETE", "/connectors/c1", ws}},
       .out = "connector delete: ok\n"},
      {.name = "validate",
       .args = args({"validate", "--name", "pg"}),
       .replies = {Ok(R"({"valid":true})")},
       .requests = {{"POST", "/connectors/validate", ws, R"({"name":"pg","source_type":0,"usage_type":0})"}},
       .out = "{\n  \"valid\": true\n}\n"},
      {.name = "files",
       .args = args({"files"}),
       .replies = {Ok(R"({"files":[{"uri":"s3://b/a.csv","filename":"a.csv","size":"12","type":1}],"cursor":"n",)"
                      R"("has_more":true})")},
       .requests = {{"GET", "/connectors/files/list", ws}},
       .out = R"({
  "files": [
    {
      "uri": "s3://b/a.csv",
      "filename": "a.csv",
      "size": 12,
      "type": 1
    }
  ],
  "cursor": "n",
  "has_more": true
}
)"},
      // The preview row's columns arrive in either spelling and print in snake_case.
      {.name = "preview-file",
       .args = args({"preview-file", "--connector-id", "c1", "--uri", "s3://b/a.csv"}),
       .replies = {Ok(
           R"({"conn_file_id":"f1","file_type":2,"rows":[{"number":1,"columnName":"a","column_values":["1",""]}],)"
           R"("sheets":[{"name":"S1","row_count":3}]})")},
       .requests = {{"POST", "/connectors/file/preview", ws, R"({"connector_id":"c1","uri":"s3://b/a.csv"})"}},
       .out = R"({
  "conn_file_id": "f1",
  "file_type": 2,
  "rows": [
    {
      "number": 1,
      "column_name": "a",
      "column_values": [
        "1",
        ""
      ]
    }
  ],
  "sheets": [
    {
      "name": "S1",
      "row_count": 3
    }
  ]
}
)"},
      {.name = "preview-file without a URI",
       .args = args({"preview-file", "--connector-id", "c1"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/connectors/file/preview", ws, R"({"connector_id":"c1","uri":""})"}},
       .out = "{}\n"},
      {.name = "db-list-databases",
       .args = args({"db-list-databases", "--connector-id", "c1"}),
       .replies = {Ok(R"({"databases":["d1","d2"]})")},
       .requests = {{"POST", "/connectors/db/database/list", ws, R"({"connector_id":"c1"})"}},
       .out = "{\n  \"databases\": [\n    \"d1\",\n    \"d2\"\n  ]\n}\n"},
      {.name = "db-list-schemas",
       .args = args({"db-list-schemas", "--connector-id", "c1", "--database", "d1"}),
       .replies = {Ok(R"({"schemas":["public"]})")},
       .requests = {{"POST", "/connectors/db/database/schema/list", ws, R"({"connector_id":"c1","database":"d1"})"}},
       .out = "{\n  \"schemas\": [\n    \"public\"\n  ]\n}\n"},
      {.name = "db-list-tables sends no schema",
       .args = args({"db-list-tables", "--connector-id", "c1", "--database", "d1"}),
       .replies = {Ok(R"({"tables":["t1"]})")},
       .requests = {{"POST", "/connectors/db/database/table/list", ws, R"({"connector_id":"c1","database":"d1"})"}},
       .out = "{\n  \"tables\": [\n    \"t1\"\n  ]\n}\n"},
      {.name = "db-source-schema",
       .args = args({"db-source-schema", "--connector-id", "c1", "--database", "d1", "--table", "t1"}),
       .replies = {Ok(R"({"columns":[{"name":"id","data_type":"int4","mapped_type":"INT","is_primary_key":true,)"
                      R"("is_nullable":false}]})")},
       .requests = {{"POST", "/connectors/db/schema", ws, R"({"connector_id":"c1","database":"d1","table":"t1"})"}},
       .out = R"({
  "columns": [
    {
      "name": "id",
      "data_type": "int4",
      "mapped_type": "INT",
      "is_primary_key": true
    }
  ]
}
)"},
      // SDK structures: every member in declared order, unknown ones ignored.
      {.name = "structured-sources",
       .args = args({"structured-sources"}),
       .replies = {Ok(
           R"({"sources":[{"connector_id":"c1","connector_name":"pg","source_type":"postgres","enabled":false,)"
           R"("capabilities":{"List_Databases":true,"sample":true},"extra":1}],"more":[]})")},
       .requests = {{"GET", "/connectors/structured/v1/sources", ws}},
       .out = R"({
  "sources": [
    {
      "connector_id": "c1",
      "connector_name": "pg",
      "source_type": "postgres",
      "enabled": false,
      "disabled_reason": "",
      "capabilities": {
        "list_databases": true,
        "list_schemas": false,
        "list_tables": false,
        "describe_schema": false,
        "sample": true,
        "backfill_start_resolve": false,
        "hive_partitions": false,
        "mongodb_flatten": false
      }
    }
  ]
}
)"},
      {.name = "structured-sources without sources",
       .args = args({"structured-sources"}),
       .replies = {Ok("{}")},
       .requests = {{"GET", "/connectors/structured/v1/sources", ws}},
       .out = "{\n  \"sources\": null\n}\n"},
      // The text source type is sent as text; endpoint results are kept as
      // they came, member order included.
      {.name = "structured-source-databases",
       .args = args({"structured-source-databases", "--connector-id", "c1", "--source-type", "5"}),
       .replies = {Ok(R"({"databases":[{"name":"d1"}],"endpoint_results":[{"b":1,"a":[1, 2.50]},null]})")},
       .requests = {{"POST", "/connectors/structured/v1/source/databases", ws,
                     R"({"connector_id":"c1","source_type":"5"})"}},
       .out = R"({
  "databases": [
    {
      "name": "d1",
      "display_name": ""
    }
  ],
  "endpoint_results": [
    {
      "b": 1,
      "a": [
        1,
        2.50
      ]
    },
    null
  ]
}
)"},
      {.name = "structured-source-schemas",
       .args =
           args({"structured-source-schemas", "--connector-id", "c1", "--source-type", "mysql", "--database", "d1"}),
       .replies = {Ok(R"({"schemas":[]})")},
       .requests = {{"POST", "/connectors/structured/v1/source/schemas", ws,
                     R"({"connector_id":"c1","database":"d1","source_type":"mysql"})"}},
       .out = "{\n  \"schemas\": [],\n  \"endpoint_results\": null\n}\n"},
      // Request structures: members in declared order, empty optional ones left out.
      {.name = "structured-source-objects",
       .args = args({"structured-source-objects", "--json",
                     R"({"Connector_ID":"c9","connector_id":"c1","source_type":"mongo","database":"d1","schema":""})"}),
       .replies = {Ok(R"({"objects":[{"collection":"c","object_kind":"collection"},{}]})")},
       .requests = {{"POST", "/connectors/structured/v1/source/objects", ws,
                     R"({"connector_id":"c1","source_type":"mongo","database":"d1"})"}},
       .out = R"({
  "objects": [
    {
      "collection": "c",
      "object_kind": "collection"
    },
    {
      "object_kind": ""
    }
  ],
  "endpoint_results": null
}
)"},
      // A collection stands in for the table; the source's own connector ID
      // is sent empty; a sample limit of 0 is sent.
      {.name = "structured-source-schema",
       .args = args({"structured-source-schema", "--json",
                     R"({"connector_id":"c1","source":{"source_type":"mongo","database":"d1","collection":"c"},)"
                     R"("mongo_sample_limit":0})"}),
       .replies = {Ok(R"({"schema_snapshot":{"fields":[ {"n":"a&b"} ]},"source_schema_hash":"h1"})")},
       .requests = {{"POST", "/connectors/structured/v1/source/schema", ws,
                     R"({"connector_id":"c1","source":{"connector_id":"","source_type":"mongo","database":"d1",)"
                     R"("collection":"c"},"mongo_sample_limit":0})"}},
       .out = R"({
  "schema_snapshot": {
    "fields": [
      {
        "n": "a\u0026b"
      }
    ]
  },
  "source_schema_hash": "h1",
  "endpoint_results": null
}
)"},
      {.name = "structured-source-schema without a limit or a snapshot",
       .args = args(
           {"structured-source-schema", "--json",
            R"({"connector_id":"c1","source":{"connector_id":"c2","source_type":"pg","database":"d1","table":"t"}})"}),
       .replies = {Ok("{}")},
       .requests =
           {{"POST", "/connectors/structured/v1/source/schema", ws,
             R"({"connector_id":"c1","source":{"connector_id":"c2","source_type":"pg","database":"d1","table":"t"}})"}},
       .out = "{\n  \"schema_snapshot\": null,\n  \"endpoint_results\": null\n}\n"},
      // Raw values travel as written, compacted.
      {.name = "structured-backfill-start-resolve",
       .args = args({"structured-backfill-start-resolve", "--json",
                     R"({"connector_id":"c1","source":{"source_type":"pg","database":"d1"},"watermark":{"col": "id"},)"
                     R"("start_mode":"custom","custom_start_value": 1.50})"}),
       .replies = {Ok(R"({"start_position":"2024","display_value":"2024"})")},
       .requests = {{"POST", "/connectors/structured/v1/source/backfill-start/resolve", ws,
                     R"({"connector_id":"c1","source":{"connector_id":"","source_type":"pg","database":"d1"},)"
                     R"("watermark":{"col":"id"},"start_mode":"custom","custom_start_value":1.50})"}},
       .out = "{\n  \"start_position\": \"2024\",\n  \"display_value\": \"2024\"\n}\n"},
      {.name = "structured-backfill-start-resolve without raw values",
       .args = args({"structured-backfill-start-resolve", "--json",
                     R"({"connector_id":"c1","source":{"source_type":"pg","database":"d1"},"start_mode":"latest"})"}),
       .replies = {Ok(R"({"start_position":null})")},
       .requests = {{"POST", "/connectors/structured/v1/source/backfill-start/resolve", ws,
                     R"({"connector_id":"c1","source":{"connector_id":"","source_type":"pg","database":"d1"},)"
                     R"("start_mode":"latest"})"}},
       .out = "{\n  \"start_position\": null\n}\n"},
      {.name = "file-download prints the address",
       .args = args({"file-download", "--conn-file-id", "f1"}),
       .replies = {Ok(R"({"url":"https://x/y?a=1&b=2"})")},
       .requests = {{"POST", "/connectors/file/download", ws, R"({"conn_file_id":"f1"})"}},
       .out = "{\n  \"url\": \"https://x/y?a=1\\u0026b=2\"\n}\n"},
      {.name = "file-delete",
       .args = args({"file-delete", "--conn-file-id", "f1"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/connectors/file/delete", ws, R"({"conn_file_id":"f1"})"}},
       .out = "connector file-delete: ok\n"},
      {.name = "zq-database-list",
       .args = args({"zq-database-list", "--connector-id", "c1"}),
       .replies = {Ok(R"({"databases":["zq"]})")},
       .requests = {{"POST", "/connectors/zq/database/list", ws, R"({"connector_id":"c1"})"}},
       .out = "{\n  \"databases\": [\n    \"zq\"\n  ]\n}\n"},
      {.name = "zq-database-table-list",
       .args = args({"zq-database-table-list", "--connector-id", "c1", "--database", "zq"}),
       .replies = {Ok(R"({"tables":["t"]})")},
       .requests = {{"POST", "/connectors/zq/database/table/list", ws, R"({"connector_id":"c1","database":"zq"})"}},
       .out = "{\n  \"tables\": [\n    \"t\"\n  ]\n}\n"},
      {.name = "zq-check-table-name",
       .args = args({"zq-check-table-name", "--connector-id", "c1", "--database", "zq", "--table", "t"}),
       .replies = {Ok(R"({"exists":true})")},
       .requests = {{"POST", "/connectors/zq/check_table_name", ws,
                     R"({"connector_id":"c1","database":"zq","table":"t"})"}},
       .out = "{\n  \"exists\": true\n}\n"},
      // The column map prints with its keys sorted.
      {.name = "zq-column-mapping",
       .args = args({"zq-column-mapping", "--connector-id", "c1", "--database", "zq", "--table", "t", "--json",
                     R"({"b":"int","a":"text","c":null})"}),
       .replies = {Ok(R"({"column_map":{"b":[1,"x"],"a":[true]},"need_mapping_columns":["b"]})")},
       .requests =
           {{"POST", "/connectors/zq/column/mapping", ws,
             R"({"connector_id":"c1","database":"zq","export_columns":{"a":"text","b":"int","c":""},"table":"t"})"}},
       .out = R"({
  "column_map": {
    "a": [
      true
    ],
    "b": [
      1,
      "x"
    ]
  },
  "need_mapping_columns": [
    "b"
  ]
}
)"},
      {.name = "zq-column-mapping without JSON",
       .args = args({"zq-column-mapping", "--connector-id", "c1", "--database", "zq", "--table", "t"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/connectors/zq/column/mapping", ws,
                     R"({"connector_id":"c1","database":"zq","export_columns":null,"table":"t"})"}},
       .out = "{}\n"},
      {.name = "zq-column-mapping with null",
       .args =
           args({"zq-column-mapping", "--connector-id", "c1", "--database", "zq", "--table", "t", "--json", "null"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/connectors/zq/column/mapping", ws,
                     R"({"connector_id":"c1","database":"zq","export_columns":null,"table":"t"})"}},
       .out = "{}\n"},
      {.name = "zq-column-mapping with {}",
       .args = args({"zq-column-mapping", "--connector-id", "c1", "--database", "zq", "--table", "t", "--json", "{}"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/connectors/zq/column/mapping", ws,
                     R"({"connector_id":"c1","database":"zq","export_columns":{},"table":"t"})"}},
       .out = "{}\n"},
      // Counters are printed when present, also as 0; a present empty record as {}.
      {.name = "tasks",
       .args = args({"tasks"}),
       .replies = {Ok(R"({"tasks":[{"id":"t1","status":2,"latest_rows":{"read_rows":0},"cumulative_rows":{},)"
                      R"("source_config":{"path":"/in"}}],"total":"1"})")},
       .requests = {{"GET", "/task/list", ws}},
       .out = R"({
  "tasks": [
    {
      "id": "t1",
      "status": 2,
      "source_config": {
        "path": "/in"
      },
      "latest_rows": {
        "read_rows": 0
      },
      "cumulative_rows": {}
    }
  ],
  "total": 1
}
)"},
      // Spec members match without regard to case.
      {.name = "create-task",
       .args = args({"create-task", "--json",
                     R"({"sourceconnectorid":"c1","SOURCECONFIG":{"path":"/a"},"Name":"n",)"
                     R"("VolumeID":"v1","ConfigType":3})"}),
       .replies = {Ok(R"({"task_id":"t1"})")},
       .requests =
           {{"POST", "/task", ws,
             R"({"config_type":3,"name":"n","source_config":{"path":"/a"},"source_connector_id":"c1","volume_id":"v1"})"}},
       .out = "{\n  \"task_id\": \"t1\"\n}\n"},
      {.name = "create-task with an empty source config",
       .args = args({"create-task", "--json", R"({"SourceConnectorID":"c1","SourceConfig":{},"Name":""})"}),
       .replies = {Ok(R"({"task_id":"t2"})")},
       .requests = {{"POST", "/task", ws, R"({"config_type":0,"source_config":{},"source_connector_id":"c1"})"}},
       .out = "{\n  \"task_id\": \"t2\"\n}\n"},
      {.name = "update-task",
       .args = args({"update-task", "--task-id", "t1", "--json", R"({"Name":"n2","task_id":"x"})"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/task/update", ws, R"({"name":"n2","task_id":"t1"})"}},
       .out = "connector update-task: ok\n"},
      // A present empty map is sent; null leaves a member absent.
      {.name = "update-task-from-spec",
       .args = args({"update-task-from-spec", "--task-id", "t1", "--json",
                     R"({"LoadModeConfig":{},"FileFilterConfig":null,"uris":["s3://a"]})"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/task/update", ws, R"({"load_mode_config":{},"task_id":"t1","uris":["s3://a"]})"}},
       .out = "connector update-task-from-spec: ok\n"},
      {.name = "delete-task",
       .args = args({"delete-task", "--task-id", "t1"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/task/delete", ws, R"({"task_id":"t1"})"}},
       .out = "connector delete-task: ok\n"},
      {.name = "pause-task",
       .args = args({"pause-task", "--task-id", "t1"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/task/pause", ws, R"({"task_id":"t1"})"}},
       .out = "connector pause-task: ok\n"},
      {.name = "resume-task",
       .args = args({"resume-task", "--task-id", "t1"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/task/resume", ws, R"({"task_id":"t1"})"}},
       .out = "connector resume-task: ok\n"},
      // The task configuration is printed as the server sent it, also with -o.
      {.name = "get-task",
       .args = {"-o", "connector", "get-task", "--task-id", "t 1/&", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"task":{"id":"t 1/&","source_config":{"secret":"s"},"volume_path":{"id_list":["1"],)"
                      R"("name_list":["c"]}}})")},
       .requests = {{"GET", "/task/get?task_id=t+1%2F%26", ws}},
       .out = R"({
  "task": {
    "id": "t 1/\u0026",
    "volume_path": {
      "id_list": [
        "1"
      ],
      "name_list": [
        "c"
      ]
    },
    "source_config": {
      "secret": "s"
    }
  }
}
)"},
      {.name = "task-files",
       .args = args({"task-files"}),
       .replies = {Ok(R"({"files":[{"id":"f1","size":18446744073709551615,"update_time":"5"}],"total":1})")},
       .requests = {{"GET", "/task/files", ws}},
       .out = R"({
  "files": [
    {
      "id": "f1",
      "size": 18446744073709551615,
      "update_time": 5
    }
  ],
  "total": 1
}
)"},
      {.name = "task-runs",
       .args = args({"task-runs", "--task-id", "t1"}),
       .replies = {Ok(R"({"runs":[{"id":"r1","status":2,"started_at":"2024-01-01"}],"total":1})")},
       .requests = {{"GET", "/task/runs?task_id=t1", ws}},
       .out = R"({
  "runs": [
    {
      "id": "r1",
      "status": 2,
      "started_at": "2024-01-01"
    }
  ],
  "total": 1
}
)"},
      {.name = "retry-task-files sends a null list",
       .args = args({"retry-task-files", "--task-id", "t1"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/task/retry", ws, R"({"ids":null,"task_id":"t1"})"}},
       .out = "connector retry-task-files: ok\n"},
      // Either spelling of the file counters; printed in snake_case.
      {.name = "export-tasks",
       .args = args({"export-tasks"}),
       .replies = {Ok(R"({"tasks":[{"id":"e1","fileSuccess":3,"file_fail":1,"export_source":[{"a":1}]}],"total":1})")},
       .requests = {{"POST", "/export/task/list", ws, "{}"}},
       .out = R"({
  "tasks": [
    {
      "id": "e1",
      "export_source": [
        {
          "a": 1
        }
      ],
      "file_success": 3,
      "file_fail": 1
    }
  ],
  "total": 1
}
)"},
      {.name = "export-task-info",
       .args = args({"export-task-info", "--task-id", "e1"}),
       .replies = {Ok(R"({"id":"e1","config":{"s3_config":{"secret_key":"k"}},"file_stats":{"total":2,"failed":0},)"
                      R"("fileFail":1})")},
       .requests = {{"POST", "/export/task/info", ws, R"({"id":"e1"})"}},
       .out = R"({
  "id": "e1",
  "config": {
    "s3_config": {
      "secret_key": "k"
    }
  },
  "file_stats": {
    "total": 2
  },
  "file_fail": 1
}
)"},
      {.name = "export-task-files",
       .args = args({"export-task-files", "--task-id", "e1"}),
       .replies = {Ok(R"({"files":[{"id":"f1","full_path":["a","b"],"file_type":"pdf"}],"total_files":1})")},
       .requests = {{"POST", "/export/task/files", ws, R"({"task_id":"e1"})"}},
       .out = R"({
  "files": [
    {
      "id": "f1",
      "file_type": "pdf",
      "full_path": [
        "a",
        "b"
      ]
    }
  ],
  "total_files": 1
}
)"},
      {.name = "delete-export-task",
       .args = args({"delete-export-task", "--task-id", "e1"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/export/task/delete", ws, R"({"id":"e1"})"}},
       .out = "connector delete-export-task: ok\n"},
      {.name = "create-export-task",
       .args = args(
           {"create-export-task", "--json",
            R"({"name":"exp","connectorId":"c2","connectorName":"s3","type":2,"config":{"mergeTitleToText":false},)"
            R"("files":[{"fileId":"f1","fullPath":["v","a.pdf"],"RefFileID":""},)"
            R"({"FileID":"f2","FullPath":["b"],"IsRaw":true,"RefFileID":"r2","ParsedFileID":"p2"}],)"
            R"("task_name":"ignored"})"}),
       .replies = {Ok(R"({"id":"e2","name":"exp","type":2})")},
       .requests = {{"POST", "/export/task/create", ws,
                     R"({"config":{"merge_title_to_text":false},"connector_id":"c2","connector_name":"s3",)"
                     R"("files":[{"file_id":"f1","full_path":["v","a.pdf"],"is_raw":false},)"
                     R"({"file_id":"f2","ref_file_id":"r2","parsed_file_id":"p2","full_path":["b"],"is_raw":true}],)"
                     R"("task_name":"exp","type":2})"}},
       .out = "{\n  \"id\": \"e2\",\n  \"name\": \"exp\",\n  \"type\": 2\n}\n"},
      {.name = "create-export-task with an empty Dify config and a negative type",
       .args = args({"create-export-task", "--json",
                     R"({"Name":"e","ConnectorID":"c","ConnectorName":"d","Type":-1,"Config":{"DifyConfig":{}},)"
                     R"("Files":[{"FileID":"f","FullPath":["p"],"IsRaw":null}]})"}),
       .replies = {Ok(R"({"id":"e3"})")},
       .requests = {{"POST", "/export/task/create", ws,
                     R"({"config":{"dify_config":{}},"connector_id":"c","connector_name":"d",)"
                     R"("files":[{"file_id":"f","full_path":["p"],"is_raw":false}],"task_name":"e","type":-1})"}},
       .out = "{\n  \"id\": \"e3\"\n}\n"},
      {.name = "retry-export-task sends a null list",
       .args = args({"retry-export-task", "--task-id", "a/b"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", "/export/task/a%2Fb/rerun", ws, R"({"files":null})"}},
       .out = "connector retry-export-task: ok\n"},
      {.name = "export-task-state",
       .args = args({"export-task-state", "--task-id", "e 1"}),
       .replies = {Ok(R"({"total":3,"completed":3,"pending":0})")},
       .requests = {{"GET", "/export/task/e%201/state", ws}},
       .out = "{\n  \"total\": 3,\n  \"completed\": 3\n}\n"},
      // The workspace comes from the configuration when no option gives it.
      {.name = "workspace from the configuration",
       .config = R"({"workspace_id":"ws9"})",
       .args = {"connector", "list"},
       .replies = {Ok("{}")},
       .requests = {{"GET", "/connectors/list", "ws9"}},
       .out = "{}\n"},
  });
}

// Checks that --json-file takes precedence over --json, that an empty file counts as no input at
// all, and that a missing file fails with the open error before any request.
TEST_F(ConnectorTest, JSONFileWinsOverJSON) {
  // Uses camelCase member names, which the create-task reader accepts without regard to case. The
  // source config carries a marker, so the sent body shows which input was used.
  const std::string file = WriteFile("spec.json", R"({"SourceConnectorID":"c1","SourceConfig":{"from":"file"}})");
  // A zero-byte file. In the refused case --json holds a spec with a connector ID, so the
  // ErrConnectorIDRequired error shows that the --json text was dropped, not used as a fallback.
  const std::string empty = WriteFile("empty.json", "");
  // An empty file is no input at all, whatever --json holds.
  ExpectRefused({"connector", "create-task", "--workspace-id", "ws1"},
                {{{"--json-file", empty, "--json", R"({"SourceConnectorID":"c1","SourceConfig":{}})"},
                  "Error: [ErrConnectorIDRequired] connector id is required\n"},
                 {{"--json-file", home() + "/missing.json"},
                  "Error: open " + home() + "/missing.json: no such file or directory\n"}});
  // Here --json holds a lone "{", which fails to parse when used alone ("unexpected end of JSON
  // input" elsewhere), and it is given before the file. A success whose body has {"from":"file"}
  // therefore shows that the file's spec was used and the bad text raised no error. config_type is
  // sent as 0 when the spec leaves it out.
  RunCases({
      {.name = "the file is read",
       .args = {"connector", "create-task", "--workspace-id", "ws1", "--json", "{", "--json-file", file},
       .replies = {Ok(R"({"task_id":"t1"})")},
       .requests = {{"POST", "/task", "ws1",
                     R"({"config_type":0,"source_config":{"from":"file"},"source_connector_id":"c1"})"}},
       .out = "{\n  \"task_id\": \"t1\"\n}\n"},
  });
}

// The checks of the input specs, in their order, and what the reader makes
// of absent, null, present-empty and misnamed members.
TEST_F(ConnectorTest, InputSpecChecksAndTheirOrder) {
  // create-task reports this for an absent, null or snake_case-spelled connector ID alike.
  const std::string connector = "Error: [ErrConnectorIDRequired] connector id is required\n";
  // Reported once the connector ID is present; it comes from both create-task and update-task.
  const std::string sourceConfig = "Error: [ErrSourceConfigRequired] source_config is required\n";
  // update-task reports this before looking at its spec, as do the other task words.
  const std::string taskID = "Error: [ErrTaskIDRequired] task_id is required\n";
  // Raised only for a URI list that is present and empty. A null list counts as absent and falls
  // through to the source config check.
  const std::string url = "Error: [ErrURLRequired] url is required\n";
  // A fragment, not an object: four members with a trailing comma, spliced as "{" + spec + "...}".
  // For example, "{" + spec + "\"Files\":[]}" is a full spec with name, connector, connector name
  // and type set, so the row exercises only the later checks.
  const std::string spec = R"("Name":"e","ConnectorID":"c","ConnectorName":"d","Type":1,)";
  // The first list holds the shared leading words: the workspace option in its single-dash form
  // before the group word, then "connector". Each row adds a word and its flags. For create-task,
  // snake_case members such as source_connector_id are not recognised, while CamelCase in any case
  // is, so those rows fail on the connector.
  ExpectRefused(
      {"-workspace-id", "ws1", "connector"},
      {
          // create-task: the connector first, then the source config.
          {{"create-task"}, connector},
          {{"create-task", "--json", "null"}, connector},
          {{"create-task", "--json", R"({"SourceConfig":{}})"}, connector},
          {{"create-task", "--json", R"({"source_connector_id":"c1","source_config":{}})"}, connector},
          {{"create-task", "--json", R"({"SourceConnectorID":"c1"})"}, sourceConfig},
          {{"create-task", "--json", R"({"SourceConnectorID":"c1","SourceConfig":null})"}, sourceConfig},
          {{"create-task", "--json", R"({"SourceConnectorID":"c1","SourceConfig":[]})"},
           JSONFieldError("array", "ImportTaskCreateSpec.SourceConfig", "map[string]interface {}")},
          {{"create-task", "--json", R"({"ConfigType":"1"})"},
           JSONFieldError("string", "ImportTaskCreateSpec.ConfigType", "int64")},
          {{"create-task", "--json", R"({"ConfigType":1.5})"},
           JSONFieldError("number 1.5", "ImportTaskCreateSpec.ConfigType", "int64")},
          {{"create-task", "--json", "["}, "Error: parse --json: unexpected end of JSON input\n"},
          {{"create-task", "--json", "[]"}, JSONValueError("array", "product.ImportTaskCreateSpec")},
          // update-task: the task ID first, then the spec; an empty URI list
          // wins over everything else set.
          {{"update-task", "--task-id", "t1"}, sourceConfig},
          {{"update-task", "--task-id", "t1", "--json", R"({"URIs":null,"Name":""})"}, sourceConfig},
          {{"update-task", "--task-id", "t1", "--json", R"({"Name":"n","URIs":[]})"}, url},
          {{"update-task-from-spec", "--task-id", "t1", "--json", R"({"LoadModeConfig":{},"uris":[]})"}, url},
          {{"update-task", "--json", R"({"Name":"n"})"}, taskID},
          {{"update-task-from-spec"}, taskID},
          {{"update-task", "--json", "{"}, "Error: parse --json: unexpected end of JSON input\n"},
          {{"update-task", "--task-id", "t1", "--json", R"({"URIs":"s3://a"})"},
           JSONFieldError("string", "ImportTaskUpdateSpec.URIs", "[]string")},
          {{"update-task", "--task-id", "t1", "--json", R"({"URIs":[1]})"},
           JSONFieldError("number", "ImportTaskUpdateSpec.URIs", "string")},
          // create-export-task: name, connector, connector name, type, config,
          // files, then each file.
          {{"create-export-task"}, "Error: [ErrTaskNameRequired] task name is required\n"},
          {{"create-export-task", "--json", R"({"task_name":"e","connector_id":"c"})"},
           "Error: [ErrTaskNameRequired] task name is required\n"},
          {{"create-export-task", "--json", R"({"Name":"e","Type":1})"}, connector},
          {{"create-export-task", "--json", R"({"Name":"e","ConnectorID":"c","Type":1})"}, connector},
          {{"create-export-task", "--json", R"({"Name":"e","ConnectorID":"c","ConnectorName":"d"})"},
           "Error: [ErrTypeRequired] type is required\n"},
          {{"create-export-task", "--json", "{" + spec + R"("Files":[{"FileID":"f","FullPath":["p"]}]})"},
           "Error: [ErrConfigRequired] config is required\n"},
          {{"create-export-task", "--json", "{" + spec + R"("Config":{"DifyConfig":null,"S3Config":null}})"},
           "Error: [ErrConfigRequired] config is required\n"},
          {{"create-export-task", "--json", "{" + spec + R"("Config":{"MergeTitleToText":false}})"},
           "Error: [ErrFileIDsRequired] file ids are required\n"},
          {{"create-export-task", "--json", "{" + spec + R"("Config":{"ZQConfig":{}},"Files":[]})"},
           "Error: [ErrFileIDsRequired] file ids are required\n"},
          {{"create-export-task", "--json",
            "{" + spec + R"("Config":{"S3Config":{}},"Files":[{"FileID":"f","FullPath":["p"]},{"FullPath":["q"]}]})"},
           "Error: [ErrFileIDRequired] file id is required\n"},
          {{"create-export-task", "--json", "{" + spec + R"("Config":{"S3Config":{}},"Files":[{"FileID":"f"}]})"},
           "Error: [ErrPathInvalid] path is invalid\n"},
          {{"create-export-task", "--json",
            "{" + spec + R"("Config":{"S3Config":{}},"Files":[{"FileID":"f","FullPath":[]}]})"},
           "Error: [ErrPathInvalid] path is invalid\n"},
          {{"create-export-task", "--json", R"({"Config":[]})"},
           JSONFieldError("array", "ExportTaskSpec.Config", "product.ExportTaskConfig")},
          {{"create-export-task", "--json", R"({"Files":[{"IsRaw":"yes"}]})"},
           JSONFieldError("string", "ExportTaskFile.Files.IsRaw", "bool")},
      });
}

// Every row here fails on its arguments before a request is sent. The closing part checks that a
// missing workspace is reported before anything else is read.
TEST_F(ConnectorTest, ArgumentErrorsSendNothing) {
  // Shared by every word keyed by a connector, whether the ID comes from a flag or from the --json
  // spec.
  const std::string connector = "Error: [ErrConnectorIDRequired] connector id is required\n";
  // The structured-source and zq words check the connector first and the database next, as the
  // paired rows show.
  const std::string database = "Error: [ErrDatabaseRequired] database is required\n";
  // Reported only after both connector and database are present.
  const std::string table = "Error: [ErrTableRequired] table is required\n";
  // For the structured words this means the source type, and it is checked before the database.
  const std::string type = "Error: [ErrTypeRequired] type is required\n";
  // create and validate need a name even though both integer options default to 0.
  const std::string name = "Error: [ErrNameRequired] name is required\n";
  // The file words report this instead of the connector error.
  const std::string connFile = "Error: [ErrConnectorFileIDRequired] conn_file_id is required\n";
  // An ID set to the empty string counts as absent, as export-task-state --task-id "" shows.
  const std::string taskID = "Error: [ErrTaskIDRequired] task_id is required\n";
  // Besides the stated orders, the rows show that an explicitly empty flag value is treated like
  // no flag, and that a bare value after a word (get-task t1) is not taken as an ID. They also
  // show that 3000000000 in mongo_sample_limit is refused at decode time, because it is above the
  // int32 maximum of 2147483647.
  ExpectRefused(
      {"-workspace-id", "ws1", "connector"},
      {
          {{"get"}, connector},
          // A bare value stops the parsing: the option after it is never read.
          {{"get", "c1", "--connector-id", "c2"}, connector},
          {{"update"}, connector},
          {{"delete", "--connector-id", ""}, connector},
          {{"create", "--source-type", "1"}, name},
          {{"validate"}, name},
          {{"preview-file", "--uri", "s3://a"}, connector},
          {{"db-list-databases"}, connector},
          {{"db-list-schemas", "--database", "d"}, connector},
          {{"db-list-schemas", "--connector-id", "c"}, database},
          {{"db-list-tables", "--connector-id", "c"}, database},
          {{"db-source-schema", "--connector-id", "c", "--table", "t"}, database},
          {{"db-source-schema", "--connector-id", "c", "--database", "d"}, table},
          {{"structured-source-databases", "--source-type", "pg"}, connector},
          {{"structured-source-databases", "--connector-id", "c"}, type},
          {{"structured-source-schemas", "--connector-id", "c", "--database", "d"}, type},
          {{"structured-source-schemas", "--connector-id", "c", "--source-type", "pg"}, database},
          {{"structured-source-objects"}, connector},
          {{"structured-source-objects", "--json", R"({"connector_id":"c"})"}, type},
          {{"structured-source-objects", "--json", R"({"connector_id":"c","source_type":"pg"})"}, database},
          {{"structured-source-schema"}, connector},
          {{"structured-source-schema", "--json", R"({"connector_id":"c","source":{"database":"d","table":"t"}})"},
           type},
          {{"structured-source-schema", "--json", R"({"connector_id":"c","source":{"source_type":"pg","table":"t"}})"},
           database},
          {{"structured-source-schema", "--json",
            R"({"connector_id":"c","source":{"source_type":"pg","database":"d"}})"},
           table},
          {{"structured-source-schema", "--json", R"({"connector_id":"c","mongo_sample_limit":3000000000})"},
           JSONFieldError("number 3000000000", "StructuredSourceSchemaRequest.mongo_sample_limit", "int32")},
          {{"structured-source-schema", "--json", R"({"source":{"table":7}})"},
           JSONFieldError("number", "StructuredSourceRef.source.table", "string")},
          {{"structured-backfill-start-resolve"}, connector},
          // Everything but the start mode.
          {{"structured-backfill-start-resolve", "--json",
            R"({"connector_id":"c","source":{"source_type":"pg","database":"d"},"watermark":1})"},
           "Error: [ErrModeRequired] mode is required\n"},
          {{"structured-backfill-start-resolve", "--json", R"({"connector_id":"c","source":{"source_type":"pg"}})"},
           database},
          {{"file-download"}, connFile},
          {{"file-stream"}, connFile},
          {{"file-delete"}, connFile},
          {{"zq-database-list"}, connector},
          {{"zq-database-table-list", "--connector-id", "c"}, database},
          {{"zq-check-table-name", "--connector-id", "c", "--database", "d"}, table},
          {{"zq-column-mapping", "--connector-id", "c", "--database", "d", "--json", "{}"}, table},
          {{"zq-column-mapping", "--json", R"({"a":1})"}, JSONValueError("number", "string")},
          {{"zq-column-mapping", "--json", R"(["a"])"}, JSONValueError("array", "map[string]string")},
          {{"delete-task"}, taskID},
          {{"pause-task"}, taskID},
          {{"resume-task"}, taskID},
          {{"get-task", "t1"}, taskID},
          {{"task-runs"}, taskID},
          {{"retry-task-files"}, taskID},
          {{"export-task-info"}, taskID},
          {{"export-task-files"}, taskID},
          {{"delete-export-task"}, taskID},
          {{"retry-export-task"}, taskID},
          {{"export-task-state", "--task-id", ""}, taskID},
      });
  // Without a workspace nothing else is looked at, the JSON input included.
  ExpectNoWorkspace({{"connector", "list"},
                     {"connector", "get"},
                     {"connector", "structured-sources"},
                     {"connector", "create-task", "--json", "{"},
                     {"connector", "create-export-task", "--json-file", "/nonexistent/x"},
                     {"connector", "file-stream", "--output", home() + "/never"},
                     {"connector", "zq-column-mapping", "--workspace-id", ""}});
  // The workspace check comes before the output file is opened, so naming --output with no
  // workspace must not create the file.
  EXPECT_FALSE(std::filesystem::exists(home() + "/never"));
}

// A 200 reply that does not carry a fitting result fails the word, with
// nothing printed; a word without a result needs no data at all.
TEST_F(ConnectorTest, RepliesThatDoNotFitFail) {
  // The error expected both for a code-0 reply without a data member and for one whose data is
  // null.
  const std::string missing = "Error: [ErrResponseInvalid] product response envelope missing data\n";
  // Each row gives arguments, the reply body and the expected standard error. Rows built with
  // Envelope supply a data value; the literal rows spell out the whole reply. get and get-task
  // reject an unknown camelCase member in their results, whereas structured-sources ignored
  // "extra" in the table test. A non-zero code wins even when data is present, giving "[E1] no
  // such task".
  ExpectFailures("connector",
                 {
                     {{"get", "--connector-id", "c1"},
                      Envelope(R"({"id":"c1","sourceType":1})"),
                      "Error: unmarshal product response data: unknown field \"sourceType\"\n"},
                     {{"get-task", "--task-id", "t1"},
                      Envelope(R"({"task":{"latest_rows":{"readRows":1}}})"),
                      "Error: unmarshal product response data: unknown field \"readRows\"\n"},
                     {{"structured-sources"},
                      Envelope(R"({"sources":[{"enabled":"yes"}]})"),
                      "Error: unmarshal product response data: json: cannot unmarshal string into Go struct field "
                      "StructuredSourceDescriptor.sources.enabled of type bool\n"},
                     {{"structured-source-databases", "--connector-id", "c", "--source-type", "pg"},
                      Envelope("[]"),
                      "Error: unmarshal product response data: json: cannot unmarshal array into Go value of type "
                      "product.StructuredSourceDatabasesResult\n"},
                     {{"tasks"}, R"({"code":0,"msg":"ok"})", missing},
                     {{"structured-sources"}, R"({"code":0,"data":null})", missing},
                     {{"export-task-state", "--task-id", "e1"},
                      R"({"code":"E1","msg":"no such task","data":{}})",
                      "Error: [E1] no such task\n"},
                 });
  // Contrasts with the missing-data rows: pause-task prints no result, so a reply with code "0"
  // (here a string) and no data member still succeeds.
  RunCases({
      {.name = "no data for a word without a result",
       .args = {"connector", "pause-task", "--task-id", "t1", "--workspace-id", "w"},
       .replies = {Response(200, R"({"code":"0","msg":"ok"})")},
       .requests = {{"POST", "/task/pause", "w", R"({"task_id":"t1"})"}},
       .out = "connector pause-task: ok\n"},
  });
}

// Bytes of every value, longer than one copy buffer.
std::string StreamBody() {
  // Built anew on each call; the caller keeps one copy for its comparisons.
  std::string body;
  // 13 is odd, so i*13 modulo 256 visits every byte value, 0 and values above 127 included, once
  // per 256-byte block. Adding i/256 shifts each block by one, so consecutive blocks differ. For
  // example, i = 1 gives 13, and i = 256 gives (3328 + 1) & 0xff = 1. The 200000 bytes make the
  // stream span several reads.
  for (int i = 0; i < 200000; ++i) body.push_back(static_cast<char>((i * 13 + i / 256) & 0xff));
  // Returned by value.
  return body;
}

// Checks that one recorded stream request is identical whether the bytes go to standard output or
// to --output.
void ExpectStreamRequest(const RecordedRequest& got) {
  // The stream is fetched with GET and no body, unlike file-download and file-delete, which POST
  // their ID.
  EXPECT_EQ(got.method, "GET");
  // The ID "f 1/2" travels as a query value: the space becomes + and the slash %2F.
  EXPECT_EQ(got.target, "/connectors/file/stream?conn_file_id=f+1%2F2");
  // The key the command-line runs send with each request; the upload test passes the same key
  // explicitly.
  EXPECT_EQ(got.Header("X-API-Key"), "kx_test");
  // Accepts any type, since the body is raw bytes rather than a JSON reply.
  EXPECT_EQ(got.Header("Accept"), "*/*");
  // The workspace travels as a header here, as in the other requests.
  EXPECT_EQ(got.Header("X-Workspace-ID"), "ws1");
  // No body, so no Content-Type header may be sent.
  EXPECT_FALSE(got.HasHeader("Content-Type"));
  // An empty body confirms that the ID went only into the query.
  EXPECT_EQ(got.body, "");
}

// Runs the same stream twice, first to standard output and then to a file, and checks that the
// bytes arrive unchanged both times and that both requests are identical.
TEST_F(ConnectorTest, FileStreamCopiesTheBodyByteForByte) {
  // The ID contains a space and a slash so that its query encoding is tested too.
  const std::vector<std::string> args = {"connector", "file-stream",    "--workspace-id",
                                         "ws1",       "--conn-file-id", "f 1/2"};
  // Generated once and compared against both destinations.
  const std::string body = StreamBody();
  // To standard output, and nothing else there.
  server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
  // The stream reply is scripted just before this call.
  CliResult r = RunAPI(args);
  // A successful stream exits 0.
  EXPECT_EQ(r.status, 0);
  // Standard error stays empty, so no status line mixes with the bytes.
  EXPECT_EQ(r.err, "");
  // Comparing with == inside EXPECT_TRUE keeps a failure message down to the size, instead of
  // printing two 200000-byte strings.
  EXPECT_TRUE(r.out == body) << "stdout differs, size " << r.out.size();
  // To --output: a longer existing file is replaced; standard output stays empty.
  const std::string path = WriteFile("stream.out", std::string(300000, 'z'));
  // A fresh reply is scripted for the second run.
  server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
  // Copies the shared arguments so the first run's list stays unchanged.
  std::vector<std::string> toFile = args;
  // The output flag goes after the ID; both are options, so order does not matter here.
  toFile.insert(toFile.end(), {"--output", path});
  // Reuses r; every field is checked again below.
  r = RunAPI(toFile);
  // Exit status 0 again.
  EXPECT_EQ(r.status, 0);
  // Writing to a file adds nothing to standard error.
  EXPECT_EQ(r.err, "");
  // With --output, none of the body reaches standard output.
  EXPECT_EQ(r.out, "");
  // The existing file holds 300000 'z' bytes, more than the 200000-byte body. If the file were
  // written in place without truncation, 100000 'z' bytes would remain and this comparison would
  // fail.
  EXPECT_TRUE(ReadFileOrEmpty(path) == body) << "file differs, size " << ReadFileOrEmpty(path).size();
  // Copied once so the two checks below see the same list.
  auto reqs = server.requests();
  // ASSERT stops the test before reqs[0] and reqs[1] are indexed when fewer requests were made.
  ASSERT_EQ(reqs.size(), 2u);
  // The stdout run.
  ExpectStreamRequest(reqs[0]);
  // The --output run must send exactly the same request.
  ExpectStreamRequest(reqs[1]);
}

// A refused stream is an error with nothing written: no output file is
// created and standard output stays empty.
TEST_F(ConnectorTest, FileStreamFailuresWriteNothing) {
  // Checked after every failing run. It has to stay absent even when --output names it.
  const std::string out = home() + "/never.bin";
  // Two refusals. A plain-text 404 becomes ErrNotFound with the X-Request-ID value appended. A
  // JSON 500 body gives its own code and its "message" member, not the "msg" member that envelopes
  // use.
  const std::vector<std::pair<ScriptedResponse, std::string>> cases = {
      {ScriptedResponse{404, "404 page not found", "text/plain", {{"X-Request-ID", "rid-4"}}},
       "Error: [ErrNotFound] Not Found (request_id: rid-4)\n"},
      {ScriptedResponse{500, R"({"code":"E500","message":"storage down"})", "application/json", {}},
       "Error: [E500] storage down\n"},
  };
  // Each refusal is tried in turn; err doubles as the trace label.
  for (const auto& [reply, err] : cases) {
    // Marks which refusal a failure belongs to.
    SCOPED_TRACE(err);
    // Each refusal is tried with and without --output, so both destinations are covered.
    for (bool toFile : {true, false}) {
      // Scripts the refusal again for each run.
      server.Reply(reply);
      // The base command line, rebuilt on each inner pass.
      std::vector<std::string> args = {"connector", "file-stream", "--workspace-id", "ws1", "--conn-file-id", "f1"};
      // Adds --output only for the file run.
      if (toFile) args.insert(args.end(), {"--output", out});
      // Each run sends its request, as the count of five at the end confirms.
      CliResult r = RunAPI(args);
      // A refused request exits with 1, not the 2 used for command-line errors.
      EXPECT_EQ(r.status, 1);
      // None of the error body may leak into standard output.
      EXPECT_EQ(r.out, "");
      // The same message whichever destination was named.
      EXPECT_EQ(r.err, err);
      // The output file is opened only after a successful status. Opening it first would leave an
      // empty file behind here.
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
  // An output file that cannot be opened fails after the request, with
  // nothing copied anywhere.
  const std::string missingDir = home() + "/no/such/dir/f.bin";
  // A 200 reply, so the failure can come only from opening the output path.
  server.Reply(ScriptedResponse{200, "bytes", "application/octet-stream", {}});
  // The directories in the path do not exist, and the command must not create them.
  CliResult r =
      RunAPI({"connector", "file-stream", "--workspace-id", "ws1", "--conn-file-id", "f1", "--output", missingDir});
  // Status 1, as for a refused request.
  EXPECT_EQ(r.status, 1);
  // The five bytes "bytes" must not fall back to standard output.
  EXPECT_EQ(r.out, "");
  // The error is the open error itself, with the path as given.
  EXPECT_EQ(r.err, "Error: open " + missingDir + ": no such file or directory\n");
  // Two refusals times two runs, plus this run, make 5. The last request was sent before the open
  // failed, and every refused stream did send its request.
  EXPECT_EQ(server.requests().size(), 5u);
}

// Nothing on the command line names a part, so both forms hold only their
// closing delimiter.
TEST_F(ConnectorTest, UploadsSendAFormWithoutParts) {
  // Holds one upload word and what it should produce.
  struct Case {
    // The word run after "connector".
    std::string word;
    // The path the form must be posted to.
    std::string target;
    // The data part of the reply, wrapped with Envelope for the raw server.
    std::string data;
    // The exact standard output: the reply data reformatted.
    std::string out;
  };
  // Two cases. For local-upload, the empty file_ids list in the reply is left out of the output.
  const std::vector<Case> cases = {
      {"upload", "/connectors/upload",
       R"({"file_id":"f1","success":true,"results":[{"file_id":"f1","success":true}],"file_ids":["f1"]})",
       R"({
  "file_id": "f1",
  "success": true,
  "results": [
    {
      "file_id": "f1",
      "success": true
    }
  ],
  "file_ids": [
    "f1"
  ]
}
)"},
      {"local-upload", "/connectors/file/upload", R"({"conn_file_ids":["cf1"],"file_ids":[]})",
       "{\n  \"conn_file_ids\": [\n    \"cf1\"\n  ]\n}\n"},
  };
  // Each word gets its own raw server.
  for (const Case& c : cases) {
    // Labels failures with the word.
    SCOPED_TRACE(c.word);
    // A separate server, not the fixture's; it answers with the enveloped data.
    RawServer raw(Envelope(c.data));
    // -endpoint sends the word to the raw server, and -api-key supplies the key the fixture would
    // otherwise provide. The expectation pairs the printed output with the target and workspace
    // the server recorded.
    ExpectUpload(Run({"-endpoint", raw.URL(), "-api-key", "kx_test", "connector", c.word, "--workspace-id", "ws1"}),
                 raw, {c.out, c.target, "ws1", "", ""});
  }
  // The fixture's server must see nothing, so -endpoint redirected every request of both uploads.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace dux::testing

// End-to-end tests of the `catalog` words for tables, data assets, file
// artifacts, folders and NL2SQL, and of the CatalogService methods under them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/catalog/catalog.h"
#include "product-sdk/json.h"
#include "support/api_case.h"
#include "support/catalog_usage.h"

namespace dux::testing {
namespace {

namespace pb = tidewell::sdk::product;

// Runs the `catalog` command words against a scripted server and checks the requests they send and
// what they print. Each check compares the method, target, workspace header and compact JSON body
// of each request, and the standard output, error text and exit status of each run. The
// command-level tests run words through the CLI, including its error paths. The CatalogService
// tests call the SDK directly, to check the bodies its option setters build and the order in which
// its argument checks run. The server's request log builds up within a test, so a count taken
// after several runs includes every earlier request. TableColumnTest needs no server and checks
// only how a column is read and written.
class CatalogTablesTest : public ApiCaseTest {};

// Every word: the exact request it sends and the exact output of a
// successful response (download-table has its own test below).
TEST_F(CatalogTablesTest, EveryWordSendsItsRequestAndPrintsItsResult) {
  // The file spells its members "Name" and "TYPE", so the second case below proves
  // case-insensitive matching; the inline "not json" next to it would fail to parse if it were
  // used at all.
  const std::string file = WriteFile("cols.json", R"([{"Name":"from_file","TYPE":"text"}])");
  RunCases({
      // Unknown members are ignored; a set false and a set empty default
      // are sent, in the column's declared member order.
      {.args =
           {"catalog", "create-table", "--workspace-id", "ws1", "--database-id", "4", "--name", "t", "--json",
            R"([{"name":"id","type":"int","extra":1,"default":"","precision":[10,2],"comment":"c","is_pk":false}])"},
       .replies = {Ok(R"({"id":5})")},
       .requests =
           {{"POST", "/catalog/table/create", "ws1",
             R"({"columns":[{"name":"id","type":"int","is_pk":false,"comment":"c","precision":[10,2],"default":""}],)"
             R"("database_id":4,"name":"t"})"}},
       .out = "{\n  \"id\": 5\n}\n"},
      // The file wins over inline JSON; member names match without case.
      {.args = {"catalog", "create-table", "--workspace-id", "ws1", "--database-id", "4", "--name", "t", "--json",
                "not json", "--json-file", file},
       .replies = {Ok(R"({"id":6})")},
       .requests = {{"POST", "/catalog/table/create", "ws1",
                     R"({"columns":[{"name":"from_file","type":"text"}],"database_id":4,"name":"t"})"}},
       .out = "{\n  \"id\": 6\n}\n"},
      {.args = {"catalog", "table-info", "--workspace-id", "ws1", "--table-id", "9"},
       .replies = {Ok(
           R"({"stats":[{"min_value":"1","default":"","name":"id"}],"name":"t","lines":"3",)"
           R"("created_at":1700000000000,"columns":[{"name":"id","is_pk":false,"default":null,"precision":[10]}]})")},
       .requests = {{"POST", "/catalog/table/info", "ws1", R"({"id":9})"}},
       .out = "{\n  \"name\": \"t\",\n  \"lines\": 3,\n  \"created_at\": 1700000000000,\n  \"columns\": [\n"
              "    {\n      \"name\": \"id\",\n      \"is_pk\": false,\n      \"precision\": [\n        10\n      ]\n"
              "    }\n  ],\n  \"stats\": [\n    {\n      \"name\": \"id\",\n      \"default\": \"\",\n"
              "      \"min_value\": \"1\"\n    }\n  ]\n}\n"},
      // Without a table ID nothing identifies the table, and that is sent.
      {.args = {"catalog", "table-info", "--workspace-id", "ws1"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/catalog/table/info", "ws1", "{}"}},
       .out = "{}\n"},
      {.args = {"catalog", "multi-table-info", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"tables":[{"name":"a"},{"name":"b"}]})")},
       .requests = {{"POST", "/catalog/table/multi_info", "ws1", R"({"ids":null})"}},
       .out = "{\n  \"tables\": [\n    {\n      \"name\": \"a\"\n    },\n"
              "    {\n      \"name\": \"b\"\n    }\n  ]\n}\n"},
      // Data of a call without a result is never read.
      {.args = {"catalog", "delete-table", "--workspace-id", "ws1", "--table-id", "9"},
       .replies = {Ok(R"({"unknown":1})")},
       .requests = {{"POST", "/catalog/table/delete", "ws1", R"({"id":9})"}},
       .out = "catalog delete-table: ok\n"},
      {.args = {"catalog", "table-data", "--workspace-id", "ws1", "--table-id", "5"},
       .replies = {Ok(R"({"data":[[1,"a",null]],"columns":[{"name":"x","type":"int"}],"total_rows":1,"page":1})")},
       .requests = {{"POST", "/catalog/table/data", "ws1", R"({"id":5})"}},
       .out = "{\n  \"data\": [\n    [\n      1,\n      \"a\",\n      null\n    ]\n  ],\n  \"columns\": [\n    {\n"
              "      \"name\": \"x\",\n      \"type\": \"int\"\n    }\n  ],\n  \"total_rows\": 1,\n  \"page\": 1\n}\n"},
      {.args = {"catalog", "preview-table", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"page_size":20})")},
       .requests = {{"POST", "/catalog/table/preview", "ws1", "{}"}},
       .out = "{\n  \"page_size\": 20\n}\n"},
      {.args = {"catalog", "table-exists", "--workspace-id", "ws1", "--database-id", "4", "--name", "t"},
       .replies = {Ok(R"({"data":true})")},
       .requests = {{"POST", "/catalog/table/exist", "ws1", R"({"database_id":4,"name":"t"})"}},
       .out = "{\n  \"data\": true\n}\n"},
      // A table that does not exist prints as an empty object.
      {.args = {"catalog", "table-exists", "--workspace-id", "ws1", "--database-id", "4", "--name", "u"},
       .replies = {Ok(R"({"data":false})")},
       .requests = {{"POST", "/catalog/table/exist", "ws1", R"({"database_id":4,"name":"u"})"}},
       .out = "{}\n"},
      {.args = {"catalog", "table-full-path", "--workspace-id", "ws1", "--table-id", "9"},
       .replies = {Ok(R"({"path":"/c/d/t"})")},
       .requests = {{"POST", "/catalog/table/full_path", "ws1", R"({"id":9})"}},
       .out = "{\n  \"path\": \"/c/d/t\"\n}\n"},
      {.args = {"catalog", "truncate-table", "--workspace-id", "ws1", "--table-id", "9"},
       .replies = {Ok("null")},
       .requests = {{"POST", "/catalog/table/truncate", "ws1", R"({"id":9})"}},
       .out = "catalog truncate-table: ok\n"},
      {.args = {"catalog", "table-overview", "--workspace-id", "ws1", "--database-id", "4"},
       .replies = {Ok(R"({"tables":[{"name":"t","columns":["a","b"]}]})")},
       .requests = {{"POST", "/catalog/table/overview", "ws1", R"({"id":4})"}},
       .out = "{\n  \"tables\": [\n    {\n      \"name\": \"t\",\n      \"columns\": [\n        \"a\",\n"
              "        \"b\"\n      ]\n    }\n  ]\n}\n"},
      // A slash inside the ID stays inside its one path segment.
      {.args = {"catalog", "data-asset", "--workspace-id", "ws1", "--asset-id", "a/b c"},
       .replies = {Ok(R"({"asset":{"id":"7","asset_id":"a/b c","meta":{"z":1,"a":null}},)"
                      R"("assets_by_id":{"z":{"id":2},"a":{"name":"n"}}})")},
       .requests = {{"GET", "/catalog/data-assets/a%2Fb%20c", "ws1"}},
       .out = R"({
  "asset": {
    "id": 7,
    "asset_id": "a/b c",
    "meta": {
      "a": null,
      "z": 1
    }
  },
  "assets_by_id": {
    "a": {
      "name": "n"
    },
    "z": {
      "id": 2
    }
  }
}
)"},
      // The list is trimmed and empty items dropped.
      {.args = {"catalog", "batch-get-data-assets", "--workspace-id", "ws1", "--raw-file-ids", " f1, f2,,"},
       .replies = {Ok(R"({"items":[{"raw_file_id":"f1","volume_id":"3"}],"total":1})")},
       .requests = {{"POST", "/catalog/data-assets/batch-get", "ws1", R"({"raw_file_ids":["f1","f2"]})"}},
       .out = "{\n  \"items\": [\n    {\n      \"raw_file_id\": \"f1\",\n      \"volume_id\": 3\n    }\n  ],\n"
              "  \"total\": 1\n}\n"},
      {.args = {"catalog", "file-data-asset", "--workspace-id", "ws1", "--file-id", "x/y"},
       .replies = {Ok(R"({"derivations":[{"kind":"parse","parallel_index":2}],"manifest":{"manifest":{}}})")},
       .requests = {{"GET", "/catalog/files/x%2Fy/data-asset", "ws1"}},
       .out = "{\n  \"derivations\": [\n    {\n      \"kind\": \"parse\",\n      \"parallel_index\": 2\n    }\n  ],\n"
              "  \"manifest\": {\n    \"manifest\": {}\n  }\n}\n"},
      // The free-form members print in their ordinary JSON form, keys sorted.
      {.args = {"catalog", "file-artifact", "--workspace-id", "ws1", "--file-id", "f1"},
       .replies = {Ok(R"({"file_id":"f1","file_exists":true,"root_asset":{"b":1,"a":[1,"x"]},)"
                      R"("derivations":[{"k":"v"}],"manifest":{},"assets_by_id":{"z":{"n":1},"a":{}}})")},
       .requests = {{"GET", "/catalog/file-artifacts/f1", "ws1"}},
       .out = R"({
  "file_id": "f1",
  "file_exists": true,
  "root_asset": {
    "a": [
      1,
      "x"
    ],
    "b": 1
  },
  "derivations": [
    {
      "k": "v"
    }
  ],
  "manifest": {},
  "assets_by_id": {
    "a": {},
    "z": {
      "n": 1
    }
  }
}
)"},
      // The colon of the verb is sent as it is.
      {.args = {"catalog", "batch-resolve-file-artifacts", "--workspace-id", "ws1", "--file-ids", "f1,f2"},
       .replies = {Ok(R"({"items":[{"file_id":"f1","has_artifact":true,"volume_id":8}]})")},
       .requests = {{"POST", "/catalog/file-artifacts:batchResolve", "ws1", R"({"file_ids":["f1","f2"]})"}},
       .out = "{\n  \"items\": [\n    {\n      \"file_id\": \"f1\",\n      \"has_artifact\": true,\n"
              "      \"volume_id\": 8\n    }\n  ]\n}\n"},
      // The database is not checked: 0 is sent.
      {.args = {"catalog", "create-folder", "--workspace-id", "ws1", "--parent-volume-id", "3", "--name", "n"},
       .replies = {Ok(R"({"id":12})")},
       .requests = {{"POST", "/catalog/folder/create", "ws1", R"({"database_id":0,"name":"n","parent_volume_id":3})"}},
       .out = "{\n  \"id\": 12\n}\n"},
      {.args = {"catalog", "create-folder", "--workspace-id", "ws1", "--parent-volume-id", "-3", "--database-id", "4",
                "--name", "n"},
       .replies = {Ok(R"({"id":"13"})")},
       .requests = {{"POST", "/catalog/folder/create", "ws1", R"({"database_id":4,"name":"n","parent_volume_id":-3})"}},
       .out = "{\n  \"id\": 13\n}\n"},
      {.args = {"catalog", "update-folder", "--workspace-id", "ws1", "--folder-id", "4"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/catalog/folder/update", "ws1", R"({"id":4})"}},
       .out = "catalog update-folder: ok\n"},
      // Arguments after the options are ignored.
      {.args = {"catalog", "delete-folder", "--workspace-id", "ws1", "--folder-id", "4", "extra"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/catalog/folder/delete", "ws1", R"({"id":4})"}},
       .out = "catalog delete-folder: ok\n"},
      {.args = {"catalog", "clean-folder", "--workspace-id", "ws1", "--folder-id", "4"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/catalog/folder/clean", "ws1", R"({"id":4})"}},
       .out = "catalog clean-folder: ok\n"},
      // The global -o switch changes nothing.
      {.args = {"-o", "catalog", "run-nl2sql", "--workspace-id", "ws1", "--database-id", "4", "--sql", "a<b"},
       .replies = {Ok(R"({"columns":["n"],"rows":[[1],["x"]]})")},
       .requests = {{"POST", "/catalog/nl2sql/run_sql", "ws1", R"({"database_id":4,"sql":"a\u003cb"})"}},
       .out = "{\n  \"columns\": [\n    \"n\"\n  ],\n  \"rows\": [\n    [\n      1\n    ],\n    [\n      \"x\"\n    ]\n"
              "  ]\n}\n"},
  });
}

// download-table is the one word whose body is not JSON: the bytes are passed through as they
// arrive, either to standard output or into the --output file.
TEST_F(CatalogTablesTest, DownloadTable) {
  // The body has no final line feed, so a line feed added by the printer would show up in the
  // comparisons below.
  ScriptedResponse csv;
  csv.body = "a,b\n1,2";
  csv.content_type = "text/csv";

  // To standard output: the raw body, no line feed added.
  server.Reply(csv);
  // RunAPI returns the exit status and the captured standard output and error text for one run of
  // the command line.
  CliResult r = RunAPI({"catalog", "download-table", "--workspace-id", "ws1", "--table-id", "9"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a,b\n1,2");
  EXPECT_EQ(r.err, "");

  // To a file, replacing a longer one; nothing printed.
  const std::string path = WriteFile("t.csv", "an older and longer content");
  // A second reply is queued because this is a second download request.
  server.Reply(csv);
  r = RunAPI({"catalog", "download-table", "--workspace-id", "ws1", "--table-id", "9", "--output", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The written file must match the body byte for byte, with nothing printed to standard output.
  EXPECT_EQ(ReadFileOrEmpty(path), "a,b\n1,2");

  // Both successful downloads must send identical requests: a POST with the ID in a JSON body, a
  // JSON content type, an Accept of any media type, and the workspace header.
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& req : reqs) {
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/catalog/table/download");
    EXPECT_EQ(req.Header("Accept"), "*/*");
    EXPECT_EQ(req.Header("Content-Type"), "application/json");
    EXPECT_EQ(req.Header("X-Workspace-ID"), "ws1");
    EXPECT_EQ(req.body, R"({"id":9})");
  }

  // A refused or failed download opens no output file.
  const std::string none = home() + "/none.csv";
  // With no table ID, the SDK refuses before any request goes out, so no reply is queued for this
  // run.
  r = RunAPI({"catalog", "download-table", "--workspace-id", "ws1", "--output", none});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: [ErrIDRequired] id is required\n");
  // The 404 reply carries a code and message envelope, and the error line prints that code in
  // brackets, not the HTTP status.
  server.Reply(404, R"({"code":404001,"msg":"table not found"})");
  r = RunAPI({"catalog", "download-table", "--workspace-id", "ws1", "--table-id", "9", "--output", none});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: [404001] table not found\n");
  // Neither the refused run nor the failed download may leave an empty file behind. Opening the
  // output before the call succeeds would break this check.
  EXPECT_FALSE(std::filesystem::exists(none));
  // Three requests means the two downloads plus the 404 one; the run without an ID added none.
  EXPECT_EQ(server.requests().size(), 3u);
}

// CatalogUsage builds the expected usage text from the word, the SDK method name and its options.
// In every entry here, the option list is given in alphabetical order of option name.
TEST_F(CatalogTablesTest, WordUsageTexts) {
  // multi-table-info passes an empty option string because that word takes no option at all.
  ExpectWordUsages(
      "catalog",
      {
          {"create-table", CatalogUsage("create-table", "CreateTable", {kDatabaseIDOpt, kJSONOpts, kNameOpt})},
          {"table-info", CatalogUsage("table-info", "TableInfo", kTableIDOpt)},
          {"multi-table-info", CatalogUsage("multi-table-info", "MultiTableInfo", "")},
          {"delete-table", CatalogUsage("delete-table", "DeleteTable", kTableIDOpt)},
          {"table-data", CatalogUsage("table-data", "TableData", kTableIDOpt)},
          {"preview-table", CatalogUsage("preview-table", "PreviewTable", kTableIDOpt)},
          {"download-table", CatalogUsage("download-table", "DownloadTable", {kOutputOpt, kTableIDOpt})},
          {"table-exists", CatalogUsage("table-exists", "TableExists", {kDatabaseIDOpt, kNameOpt})},
          {"table-full-path", CatalogUsage("table-full-path", "TableFullPath", kTableIDOpt)},
          {"truncate-table", CatalogUsage("truncate-table", "TruncateTable", kTableIDOpt)},
          {"table-overview", CatalogUsage("table-overview", "TableOverview", kDatabaseIDOpt)},
          {"data-asset", CatalogUsage("data-asset", "DataAsset", Opt("asset-id", "assetID"))},
          {"batch-get-data-assets", CatalogUsage("batch-get-data-assets", "BatchGetDataAssets",
                                                 Opt("raw-file-ids", "rawFileIDs (comma-separated)"))},
          {"file-data-asset", CatalogUsage("file-data-asset", "FileDataAsset", kFileIDOpt)},
          {"file-artifact", CatalogUsage("file-artifact", "FileArtifact", kFileIDOpt)},
          {"batch-resolve-file-artifacts",
           CatalogUsage("batch-resolve-file-artifacts", "BatchResolveFileArtifacts", kFileIDsOpt)},
          {"create-folder", CatalogUsage("create-folder", "CreateFolder",
                                         {kDatabaseIDOpt, kNameOpt, Opt("parent-volume-id", "int", "parentVolumeID")})},
          {"update-folder", CatalogUsage("update-folder", "UpdateFolder", kFolderIDOpt)},
          {"delete-folder", CatalogUsage("delete-folder", "DeleteFolder", kFolderIDOpt)},
          {"clean-folder", CatalogUsage("clean-folder", "CleanFolder", kFolderIDOpt)},
          {"run-nl2sql", CatalogUsage("run-nl2sql", "RunNL2SQL", {kDatabaseIDOpt, Opt("sql", "sql")})},
      });
  // Printing usage text never contacts the server.
  EXPECT_TRUE(server.requests().empty());
}

// A value that does not parse as an integer fails in flag parsing with status 2, not the status 1
// of SDK and server errors. The message names the flag with one dash and is followed by the word's
// usage.
TEST_F(CatalogTablesTest, MalformedIntegerOptionEndsWithStatusTwo) {
  CliResult r = RunAPI({"catalog", "delete-folder", "--folder-id", "four"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "invalid value \"four\" for flag -folder-id: parse error\n" +
                       CatalogUsage("delete-folder", "DeleteFolder", kFolderIDOpt));
  // The run ends before the SDK is reached, so nothing is sent.
  EXPECT_TRUE(server.requests().empty());
}

// Every check of an ID, a name, a list or the SQL text is the SDK's and
// comes before anything is sent; the first failing check decides.
TEST_F(CatalogTablesTest, ArgumentErrorsSendNothing) {
  // Each SDK refusal prints "Error: " with its code name in brackets and its text, on one line.
  const std::string id = "Error: [ErrIDRequired] id is required\n";
  const std::string name = "Error: [ErrNameRequired] name is required\n";
  const std::string columns = "Error: [ErrColumnsRequired] columns are required\n";
  const std::string fileIDs = "Error: [ErrFileIDsRequired] file ids are required\n";
  const std::string volume = "Error: [ErrVolumeIDRequired] volume id is required\n";
  const std::string sql = "Error: [ErrSQLRequired] sql is required\n";
  // The prefix puts the workspace flag, with a single dash, before "catalog". The cases show check
  // order: create-table checks the database ID, then the name, then the columns, and an empty
  // array or null counts as no columns. table-exists checks the ID before the name. create-folder
  // checks the parent volume before the name. run-nl2sql checks the database ID before the SQL.
  ExpectRefused({"-workspace-id", "ws1", "catalog"},
                {
                    {{"create-table"}, id},
                    {{"create-table", "--database-id", "4", "--json", "[]"}, name},
                    {{"create-table", "--database-id", "4", "--name", "t"}, columns},
                    {{"create-table", "--database-id", "4", "--name", "t", "--json", "[]"}, columns},
                    {{"create-table", "--database-id", "4", "--name", "t", "--json", "null"}, columns},
                    {{"delete-table"}, id},
                    {{"download-table"}, id},
                    {{"table-exists", "--name", "t"}, id},
                    {{"table-exists", "--database-id", "4"}, name},
                    {{"table-full-path"}, id},
                    {{"truncate-table"}, id},
                    {{"table-overview"}, id},
                    {{"data-asset"}, id},
                    // An ID that would name another resource is refused.
                    {{"data-asset", "--asset-id", ".."}, "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n"},
                    {{"batch-get-data-assets"}, fileIDs},
                    {{"batch-get-data-assets", "--raw-file-ids", " , "}, fileIDs},
                    // The lookups by file ID report the plain ID error.
                    {{"file-data-asset"}, id},
                    {{"file-artifact"}, id},
                    {{"batch-resolve-file-artifacts"}, fileIDs},
                    {{"create-folder"}, volume},
                    {{"create-folder", "--name", "n", "--database-id", "4"}, volume},
                    {{"create-folder", "--parent-volume-id", "3"}, name},
                    {{"update-folder"}, id},
                    {{"delete-folder"}, id},
                    {{"clean-folder"}, id},
                    {{"run-nl2sql"}, id},
                    {{"run-nl2sql", "--sql", "q"}, id},
                    {{"run-nl2sql", "--database-id", "4"}, sql},
                });
  // None of the refused runs in the list sends a request.
  EXPECT_TRUE(server.requests().empty());
}

// The column list is read before the SDK's checks; a failure names the
// option --json whichever option supplied the content.
TEST_F(CatalogTablesTest, CreateTableColumnInput) {
  // The file holds a single object, not an array, so it fails the same way as the inline object.
  const std::string object = WriteFile("object.json", R"({"name":"id","type":"int"})");
  // This file is never written, so opening it must fail.
  const std::string missing = home() + "/missing.json";
  // None of these runs passes --database-id, yet each reports the JSON problem rather than
  // ErrIDRequired. This shows the columns are read before the SDK checks run. A file that cannot
  // be opened is reported as such, and the inline "[]" is not used as a fallback.
  ExpectRefused(
      {"catalog", "create-table", "--workspace-id", "ws1"},
      {
          {{"--json", R"({"name":"id","type":"int"})"},
           "Error: parse --json: cannot unmarshal object into value of type []TableColumn\n"},
          {{"--json-file", object}, "Error: parse --json: cannot unmarshal object into value of type []TableColumn\n"},
          // Malformed JSON is reported even though the database ID is missing.
          {{"--json", "[{"}, "Error: parse --json: unexpected end of JSON input\n"},
          {{"--json", "[1]"}, "Error: parse --json: cannot unmarshal number into value of type TableColumn\n"},
          {{"--json", R"([{"name":5}])"},
           "Error: parse --json: cannot unmarshal number 5 into field TableColumn.name of type string\n"},
          {{"--json", R"([{"IS_PK":"yes"}])"},
           "Error: parse --json: cannot unmarshal string into field TableColumn.is_pk of type bool\n"},
          {{"--json", R"([{"precision":[1.5]}])"},
           "Error: parse --json: cannot unmarshal number 1.5 into field TableColumn.precision of type int64\n"},
          {{"--json", R"([{"precision":{}}])"},
           "Error: parse --json: cannot unmarshal object into field TableColumn.precision of type []int64\n"},
          // An unreadable file is not a JSON error, and inline JSON is not tried.
          {{"--json-file", missing, "--json", "[]"}, "Error: open " + missing + ": no such file or directory\n"},
      });
  // Every failure here happens before a request is built.
  EXPECT_TRUE(server.requests().empty());
}

// The plain reader's rules for a column: names match without regard to
// case, the last of two members naming one field wins, null unsets what can
// be unset and leaves plain text alone, other spellings are ignored.
TEST(TableColumnTest, ReadAndWrite) {
  // Each case pairs the JSON given to the reader with the compact JSON that TableColumnJSON writes
  // for the resulting columns.
  struct Case {
    std::string in;
    std::string written;  // the columns as sent, compact
  };
  // Worked examples. A top-level null gives no columns. A null element gives a blank column, and
  // name and type are always written, even when empty. Of NAME, name and Name, the last one ("c")
  // wins. A null after name "a" keeps "a", while a null is_pk or default unsets it. A null
  // precision element becomes 0. An empty comment is not written, but an empty default is. isPk,
  // is-pk and typ match no field.
  const std::vector<Case> cases = {
      {"null", "[]"},
      {"[null,{}]", R"([{"name":"","type":""},{"name":"","type":""}])"},
      {R"([{"NAME":"a","name":"b","Name":"c"}])", R"([{"name":"c","type":""}])"},
      {R"([{"name":"a","name":null,"is_pk":true,"IS_PK":null,"default":"x","Default":null}])",
       R"([{"name":"a","type":""}])"},
      {R"([{"precision":[1,null,-3],"comment":"","default":""}])",
       R"([{"name":"","type":"","precision":[1,0,-3],"default":""}])"},
      {R"([{"precision":[1],"PRECISION":null,"is_pk":false}])", R"([{"name":"","type":"","is_pk":false}])"},
      // The Kelvin sign folds to k.
      {"[{\"is_p\xE2\x84\xAA\":true}]", R"([{"name":"","type":"","is_pk":true}])"},
      {R"([{"isPk":true,"is-pk":true,"typ":"x"}])", R"([{"name":"","type":""}])"},
  };
  // SCOPED_TRACE labels any failure with the input of the case that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    json::Value v;
    // A null Err means success, both here and from the reader and marshaller below.
    ASSERT_EQ(json::Parse(c.in, &v), nullptr);
    // The list starts with a column named "old", and no expected output contains it, so the reader
    // must replace the list rather than append to it.
    std::vector<sdk::TableColumn> cols = {sdk::TableColumn{"old", "", {}, "", {}, {}}};
    Err e = sdk::ReadTableColumns(v, &cols);
    // On failure, the reader's error text is added to the assertion message.
    ASSERT_EQ(e, nullptr) << e->Text();
    json::Any a = json::Any::Array();
    // Each column is written through TableColumnJSON into one array, so the array marshals to the
    // compact form expected in the case.
    for (const auto& col : cols) a.Push(sdk::TableColumnJSON(col));
    std::string got;
    ASSERT_EQ(json::Marshal(a, &got), nullptr);
    EXPECT_EQ(got, c.written);
  }
}

// The SDK options that no command passes: keys present exactly when set,
// a later setter replacing an earlier one.
TEST_F(CatalogTablesTest, ServiceOptions) {
  // The service is bound to workspace "ws1", which must match the workspace that ExpectCalls
  // checks in each request.
  sdk::CatalogService svc = client->Catalog("ws1");
  // These result holders are shared by the calls below; only the request each call sends is
  // checked.
  pb::CatalogCreateTableResult created;
  pb::CatalogTableInfoResult info;
  pb::CatalogTableDataResult data;
  pb::CatalogMultiTableInfoResult multi;
  pb::CreateFolderResult folder;
  // The column has no is_pk, an empty comment, no precision and no default, so only name and type
  // are sent for it.
  const std::vector<sdk::TableColumn> cols = {{"id", "int", std::nullopt, "", {}, std::nullopt}};

  // Each entry names the call, runs it through a lambda, and gives the method, target and body it
  // must send.
  const std::vector<SdkCall> cases = {
      {"lookup by name and database",
       [&] {
         // An ID of 0 is left out of the body, so the table is identified only by name and
         // database ID.
         return svc.TableInfo(bg, 0, &info, {sdk::WithTableLookupName("t"), sdk::WithTableLookupDatabaseID(4)});
       },
       "POST", "/catalog/table/info", R"({"database_id":4,"name":"t"})"},
      {"lookup every option, the last name winning",
       [&] {
         // The second name replaces the first, and the empty database name is still sent because
         // it was set.
         return svc.TableInfo(
             bg, 9, &info,
             {sdk::WithTableLookupName("a"), sdk::WithTableLookupDatabaseName(""), sdk::WithTableLookupName("b")});
       },
       "POST", "/catalog/table/info", R"({"database_name":"","id":9,"name":"b"})"},
      {"data page",
       [&] {
         // Page and page size appear only because they were set.
         return svc.TableData(bg, 5, &data, {sdk::WithTableDataPage(1), sdk::WithTableDataPageSize(20)});
       },
       "POST", "/catalog/table/data", R"({"id":5,"page":1,"page_size":20})"},
      {"preview page",
       [&] {
         // Preview accepts the same data options as TableData and sends them in the same way.
         return svc.PreviewTable(bg, 5, &data, {sdk::WithTableDataPage(1), sdk::WithTableDataPageSize(20)});
       },
       "POST", "/catalog/table/preview", R"({"id":5,"page":1,"page_size":20})"},
      {"data every option",
       [&] {
         // Zero values are sent because each was set explicitly, while the unset ID of 0 is left
         // out.
         return svc.TableData(bg, 0, &data,
                              {sdk::WithTableDataName("t"), sdk::WithTableDataDatabaseID(0),
                               sdk::WithTableDataDatabaseName("d"), sdk::WithTableDataPreviewLines(0)});
       },
       "POST", "/catalog/table/data", R"({"database_id":0,"database_name":"d","name":"t","preview_lines":0})"},
      {"empty list of IDs", [&] { return svc.MultiTableInfo(bg, std::vector<int64_t>{}, &multi); }, "POST",
       "/catalog/table/multi_info", R"({"ids":[]})"},
      {"list of IDs",
       [&] {
         // The IDs are sent in the order given, not sorted. An empty vector sends [], and no
         // vector at all sends null.
         return svc.MultiTableInfo(bg, std::vector<int64_t>{3, 1}, &multi);
       },
       "POST", "/catalog/table/multi_info", R"({"ids":[3,1]})"},
      {"no list of IDs", [&] { return svc.MultiTableInfo(bg, std::nullopt, &multi); }, "POST",
       "/catalog/table/multi_info", R"({"ids":null})"},
      {"create with an empty comment and an empty load list",
       [&] {
         // The empty comment is sent because it was set, but an empty load-option list adds no
         // key.
         return svc.CreateTable(bg, 4, "t", cols, &created,
                                {sdk::WithCreateTableComment(""), sdk::WithCreateTableColumnLoadOptions({})});
       },
       "POST", "/catalog/table/create",
       R"({"columns":[{"name":"id","type":"int"}],"comment":"","database_id":4,"name":"t"})"},
      {"create from a data file",
       [&] {
         // The second load-option setter replaces the first, so "x" never appears. An empty
         // data_from is still sent.
         return svc.CreateTable(bg, 4, "t", cols, &created,
                                {sdk::WithCreateTableDataFileURL("s3://b/f.csv"),
                                 sdk::WithCreateTableColumnLoadOptions({{"x", "ignored"}}),
                                 sdk::WithCreateTableColumnLoadOptions({{"id", "col_1"}, {"v", ""}})});
       },
       "POST", "/catalog/table/create",
       R"({"column_load_options":[{"column":"id","data_from":"col_1"},{"column":"v","data_from":""}],)"
       R"("columns":[{"name":"id","type":"int"}],"data_file_url":"s3://b/f.csv","database_id":4,"name":"t"})"},
      {"folder description",
       [&] { return svc.CreateFolder(bg, 3, 4, "n", &folder, {sdk::WithCreateFolderDescription("")}); }, "POST",
       "/catalog/folder/create", R"({"database_id":4,"description":"","name":"n","parent_volume_id":3})"},
      {"folder rename", [&] { return svc.UpdateFolder(bg, 4, {sdk::WithUpdateFolderName("m")}); }, "POST",
       "/catalog/folder/update", R"({"id":4,"name":"m"})"},
      {"folder name and description",
       [&] {
         // Setting both folder fields, in either order, sends both, with keys sorted.
         return svc.UpdateFolder(bg, 4, {sdk::WithUpdateFolderDescription("d"), sdk::WithUpdateFolderName("m")});
       },
       "POST", "/catalog/folder/update", R"({"description":"d","id":4,"name":"m"})"},
  };
  // ExpectCalls runs each entry and compares the request it produced.
  ExpectCalls("ws1", cases);
}

// The own checks come before the workspace check; the catalogue values are
// returned as themselves and nothing is sent.
TEST_F(CatalogTablesTest, ServiceChecksBeforeTheWorkspace) {
  // A service with an empty workspace shows which argument checks come before the workspace check:
  // each refusal returns the SDK's own error value.
  sdk::CatalogService noWs = client->Catalog("");
  pb::CatalogCreateTableResult created;
  pb::CatalogTableInfoResult info;
  pb::CatalogDataAssetResolveResult asset;
  pb::CatalogFileArtifactResult artifact;
  pb::CatalogBatchGetDataAssetsResult batch;
  pb::CatalogNL2SQLRunResult rows;
  pb::CreateFolderResult folder;
  sdk::StreamResponse stream;
  const std::vector<sdk::TableColumn> cols = {{"id", "int", std::nullopt, "", {}, std::nullopt}};

  // create-table checks the database ID, then the name, then the columns, and only then the
  // workspace.
  EXPECT_EQ(noWs.CreateTable(bg, 0, "", {}, &created), sdk::ErrIDRequired);
  EXPECT_EQ(noWs.CreateTable(bg, 4, "", {}, &created), sdk::ErrNameRequired);
  EXPECT_EQ(noWs.CreateTable(bg, 4, "t", {}, &created), sdk::ErrColumnsRequired);
  EXPECT_EQ(noWs.CreateTable(bg, 4, "t", cols, &created), sdk::ErrWorkspaceRequired);
  // TableInfo does not check its ID, so with ID 0 the only refusal it gives is the missing
  // workspace.
  EXPECT_EQ(noWs.TableInfo(bg, 0, &info), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(noWs.DownloadTable(bg, 0, &stream), sdk::ErrIDRequired);
  EXPECT_EQ(noWs.DownloadTable(bg, 9, &stream), sdk::ErrWorkspaceRequired);
  // A refused download leaves the stream body unset.
  EXPECT_EQ(stream.Body, nullptr);
  EXPECT_EQ(noWs.DataAsset(bg, "", &asset), sdk::ErrIDRequired);
  EXPECT_EQ(noWs.DataAsset(bg, "a", &asset), sdk::ErrWorkspaceRequired);
  // A path ID of "." is refused before the workspace check, as ".." is for the CLI word.
  EXPECT_EQ(noWs.FileArtifact(bg, ".", &artifact), sdk::ErrPathIDInvalid);
  EXPECT_EQ(noWs.BatchGetDataAssets(bg, {}, &batch), sdk::ErrFileIDsRequired);
  // CreateFolder checks the parent volume first, then the name. With both given, only the
  // workspace is left to refuse it.
  EXPECT_EQ(noWs.CreateFolder(bg, 0, 0, "", &folder), sdk::ErrVolumeIDRequired);
  EXPECT_EQ(noWs.CreateFolder(bg, 3, 0, "n", &folder), sdk::ErrWorkspaceRequired);
  // UpdateFolder refuses an ID of 0 even though no options are given.
  EXPECT_EQ(noWs.UpdateFolder(bg, 0), sdk::ErrIDRequired);
  EXPECT_EQ(noWs.RunNL2SQL(bg, 4, "", &rows), sdk::ErrSQLRequired);
  EXPECT_EQ(noWs.RunNL2SQL(bg, 4, "q", &rows), sdk::ErrWorkspaceRequired);
  // None of the refused calls reached the server.
  EXPECT_TRUE(server.requests().empty());
}

// With no workspace anywhere the resolution error comes first, before the
// SDK could refuse a missing ID or malformed JSON.
TEST_F(CatalogTablesTest, MissingWorkspaceSendsNothing) {
  // Each of these runs would otherwise fail an SDK check or a JSON parse, but the missing
  // workspace is reported first and nothing is sent.
  ExpectNoWorkspace({{"catalog", "create-table", "--json", "{"},
                     {"catalog", "download-table", "--table-id", "9"},
                     {"catalog", "data-asset"},
                     {"catalog", "run-nl2sql", "--database-id", "4", "--sql", "q"}});
}

// Response data that does not fit the record fails the command with nothing
// on standard output.
TEST_F(CatalogTablesTest, ResponseFailures) {
  // Envelope wraps data in a success answer. Camel-case member names that the record does not
  // declare fail decoding, so the decoding is strict. The last reply, with a nonzero code, is
  // given raw and reported with that code.
  ExpectFailures("catalog", {
                                {{"file-artifact", "--file-id", "f1"},
                                 Envelope(R"({"fileId":"f1"})"),
                                 "Error: unmarshal product response data: unknown field \"fileId\"\n"},
                                {{"table-info", "--table-id", "9"},
                                 Envelope(R"({"createdAt":1})"),
                                 "Error: unmarshal product response data: unknown field \"createdAt\"\n"},
                                {{"run-nl2sql", "--database-id", "4", "--sql", "q"},
                                 R"({"code":500100,"msg":"model unavailable"})",
                                 "Error: [500100] model unavailable\n"},
                            });
}

// A failure answer to a call without a result is an error, not an ok line;
// white space alone is malformed column JSON, not an empty list; an output
// file that cannot be created fails the download after the call.
TEST_F(CatalogTablesTest, FailuresThatMustNotLookLikeSuccess) {
  // The parent directory does not exist, so creating the output file must fail.
  const std::string noDir = home() + "/no-such-dir/t.csv";
  // A 200 reply whose code is nonzero still fails, as a 500 does. Blank text given to --json is a
  // parse error that stops the run before any request.
  RunCases({
      {.args = {"catalog", "delete-folder", "--workspace-id", "ws1", "--folder-id", "4"},
       .replies = {Response(200, R"({"code":409001,"msg":"folder not empty"})")},
       .requests = {{"POST", "/catalog/folder/delete", "ws1", R"({"id":4})"}},
       .err = "Error: [409001] folder not empty\n",
       .status = 1},
      {.args = {"catalog", "truncate-table", "--workspace-id", "ws1", "--table-id", "9"},
       .replies = {Response(500, R"({"code":500001,"msg":"busy"})")},
       .requests = {{"POST", "/catalog/table/truncate", "ws1", R"({"id":9})"}},
       .err = "Error: [500001] busy\n",
       .status = 1},
      {.args = {"catalog", "create-table", "--workspace-id", "ws1", "--database-id", "4", "--name", "t", "--json",
                " \n "},
       .replies = {},
       .requests = {},
       .err = "Error: parse --json: unexpected end of JSON input\n",
       .status = 1},
  });

  // The download request is sent before the output file is opened, so the failed open comes after
  // the call.
  server.Reply(200, "a,b");
  // Standard output stays empty, since the body had nowhere to go once the file could not be
  // opened.
  CliResult r = RunAPI({"catalog", "download-table", "--workspace-id", "ws1", "--table-id", "9", "--output", noDir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: open " + noDir + ": no such file or directory\n");
  // Three requests means delete-folder, truncate-table and this download; create-table sent
  // nothing.
  EXPECT_EQ(server.requests().size(), 3u);
  // The failed open leaves nothing at the output path.
  EXPECT_FALSE(std::filesystem::exists(noDir));
}

}  // namespace
}  // namespace dux::testing

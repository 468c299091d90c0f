// End-to-end tests of the `catalog` words for catalogs, databases and
// volumes, and of CatalogService underneath them.
#include "product-sdk/catalog/catalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "product-sdk/records.h"
#include "support/api_case.h"
#include "support/catalog_usage.h"
#include "support/schema_lines.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace pb = tidewell::sdk::product;

// Adds nothing to ApiCaseTest, so each TEST_F below works only with what that base gives it (the
// scripted server, the client, bg and the Run/Expect helpers), and gtest builds a new fixture for
// every test.
class CatalogTest : public ApiCaseTest {};

// Every built word: the exact request it sends and the exact output of a
// successful response.
TEST_F(CatalogTest, EveryWordSendsItsRequestAndPrintsItsResult) {
  // Each case gives the argv, the scripted replies, the requests expected as method, path and
  // workspace, plus the exact body where one is listed, and the exact stdout. Printed keys follow
  // schema field numbers, not arrival order: in the tree case id (13) and allowed_actions (14)
  // come after node_list (9). In database-children, size (5) follows children_count (4), and its
  // text "1024" prints as the number 1024. Health is the only GET. volume-info sends its ID as the
  // string "12", while delete-volume sends the number 12.
  RunCases({
      {.args = {"catalog", "health", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"status":"ok"})")},
       .requests = {{"GET", "/catalog/healthz", "ws1"}},
       .out = "{\n  \"status\": \"ok\"\n}\n"},
      // Node identifiers keep the JSON kind they arrived with, at any depth.
      {.args = {"catalog", "tree", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"tree":[{"type":"catalog","name":"c1","id":7,"allowed_actions":["read"],"node_list":[)"
                      R"({"type":"database","name":"d1","id":"db-1","node_list":[{"type":"volume","name":"v1",)"
                      R"("id":null,"is_pub":true,"trigger_binding":{"bound":true,"trigger_id":5}}]}]},)"
                      R"({"type":"catalog","name":"c2"}]})")},
       .requests = {{"POST", "/catalog/tree", "ws1"}},
       .out = R"({
  "tree": [
    {
      "type": "catalog",
      "name": "c1",
      "node_list": [
        {
          "type": "database",
          "name": "d1",
          "node_list": [
            {
              "type": "volume",
              "name": "v1",
              "is_pub": true,
              "trigger_binding": {
                "bound": true,
                "trigger_id": 5
              },
              "id": null
            }
          ],
          "id": "db-1"
        }
      ],
      "id": 7,
      "allowed_actions": [
        "read"
      ]
    },
    {
      "type": "catalog",
      "name": "c2"
    }
  ]
}
)"},
      // The global -o switch changes nothing for a plain record.
      {.args = {"-o", "catalog", "system-tree", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"tree":[{"name":"sys"}]})")},
       .requests = {{"POST", "/catalog/system/tree", "ws1"}},
       .out = "{\n  \"tree\": [\n    {\n      \"name\": \"sys\"\n    }\n  ]\n}\n"},
      // Both spellings of a default JSON name; an ID as decimal text beyond
      // 2^53 prints as the exact number; false and zero are left out.
      {.args = {"catalog", "list", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"list":[{"id":"9007199254740993","name":"c1","databaseCount":2,"volume_count":0,)"
                      R"("created_at":"2024-01-02","reserved":false}]})")},
       .requests = {{"POST", "/catalog/list", "ws1"}},
       .out = "{\n  \"list\": [\n    {\n      \"id\": 9007199254740993,\n      \"name\": \"c1\",\n"
              "      \"database_count\": 2,\n      \"created_at\": \"2024-01-02\"\n    }\n  ]\n}\n"},
      {.args = {"catalog", "create", "--workspace-id", "ws1", "--name", "c1"},
       .replies = {Ok(R"({"id":11})")},
       .requests = {{"POST", "/catalog/create", "ws1", R"({"name":"c1"})"}},
       .out = "{\n  \"id\": 11\n}\n"},
      {.args = {"catalog", "info", "--workspace-id", "ws1", "--catalog-id", "3"},
       .replies = {Ok(R"({"catalog":{"id":3,"name":"c","displayName":"C"}})")},
       .requests = {{"POST", "/catalog/info", "ws1", R"({"id":3})"}},
       .out = "{\n  \"catalog\": {\n    \"id\": 3,\n    \"name\": \"c\",\n    \"display_name\": \"C\"\n  }\n}\n"},
      // A negative ID is not refused; it is sent as it is.
      {.args = {"catalog", "get", "--workspace-id", "ws1", "--catalog-id", "-5"},
       .replies = {Ok(R"({"catalog":{}})")},
       .requests = {{"POST", "/catalog/info", "ws1", R"({"id":-5})"}},
       .out = "{\n  \"catalog\": {}\n}\n"},
      // Data of a call without a result is never read.
      {.args = {"catalog", "update", "--workspace-id", "ws1", "--catalog-id", "3", "--name", "n"},
       .replies = {Ok(R"({"not_a_field":true})")},
       .requests = {{"POST", "/catalog/update", "ws1", R"({"id":3,"name":"n"})"}},
       .out = "catalog update: ok\n"},
      // Arguments after the options are ignored.
      {.args = {"catalog", "delete", "--workspace-id", "ws1", "--catalog-id", "3", "extra"},
       .replies = {Ok("null")},
       .requests = {{"POST", "/catalog/delete", "ws1", R"({"id":3})"}},
       .out = "catalog delete: ok\n"},
      {.args = {"catalog", "list-databases", "--workspace-id", "ws1", "--catalog-id", "3"},
       .replies = {Ok(R"({"list":[{"id":4,"name":"d","is_pub":true,"allowed_actions":[]}]})")},
       .requests = {{"POST", "/catalog/database/list", "ws1", R"({"id":3})"}},
       .out = "{\n  \"list\": [\n    {\n      \"id\": 4,\n      \"name\": \"d\",\n"
              "      \"is_pub\": true\n    }\n  ]\n}\n"},
      {.args = {"catalog", "create-database", "--workspace-id", "ws1", "--catalog-id", "3", "--name", "d"},
       .replies = {Ok(R"({"id":4})")},
       .requests = {{"POST", "/catalog/database/create", "ws1", R"({"catalog_id":3,"name":"d"})"}},
       .out = "{\n  \"id\": 4\n}\n"},
      {.args = {"catalog", "database-info", "--workspace-id", "ws1", "--database-id", "7"},
       .replies = {Ok(R"({"database":null})")},
       .requests = {{"POST", "/catalog/database/info", "ws1", R"({"id":7})"}},
       .out = "{}\n"},
      {.args = {"catalog", "update-database-description", "--workspace-id", "ws1", "--database-id", "7"},
       .replies = {Ok(R"({"id":7})")},
       .requests = {{"POST", "/catalog/database/update", "ws1", R"({"id":7})"}},
       .out = "{\n  \"id\": 7\n}\n"},
      {.args = {"catalog", "delete-database", "--workspace-id", "ws1", "--database-id", "7"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/catalog/database/delete", "ws1", R"({"id":7})"}},
       .out = "catalog delete-database: ok\n"},
      {.args = {"catalog", "database-children", "--workspace-id", "ws1", "--database-id", "7"},
       .replies = {Ok(R"({"list":[{"id":8,"type":"volume","size":"1024","childrenCount":2}]})")},
       .requests = {{"POST", "/catalog/database/children", "ws1", R"({"id":7})"}},
       .out = "{\n  \"list\": [\n    {\n      \"id\": 8,\n      \"type\": \"volume\",\n"
              "      \"children_count\": 2,\n      \"size\": 1024\n    }\n  ]\n}\n"},
      {.args = {"catalog", "database-table-leaves", "--workspace-id", "ws1", "--database-id", "9"},
       .replies = {Ok(R"({"items":[{"table_id":1,"table_name":"t","database_id":9}],"total":1,)"
                      R"("next_page_token":"p2"})")},
       .requests = {{"POST", "/catalog/database/table-leaves", "ws1", R"({"database_id":9})"}},
       .out = "{\n  \"items\": [\n    {\n      \"table_id\": 1,\n      \"table_name\": \"t\",\n"
              "      \"database_id\": 9\n    }\n  ],\n  \"total\": 1,\n  \"next_page_token\": \"p2\"\n}\n"},
      {.args = {"catalog", "create-volume", "--workspace-id", "ws1", "--database-id", "9", "--name", "v"},
       .replies = {Ok(R"({"id":"21"})")},
       .requests = {{"POST", "/catalog/volume/create", "ws1", R"({"database_id":9,"name":"v"})"}},
       .out = "{\n  \"id\": 21\n}\n"},
      // The one word whose volume ID is text: sent as a JSON string, any text.
      {.args = {"catalog", "volume-info", "--workspace-id", "ws1", "--volume-id", "12"},
       .replies = {Ok(R"({"volume":{"id":12,"name":"v","display_name":"V"}})")},
       .requests = {{"POST", "/catalog/volume/info", "ws1", R"({"id":"12"})"}},
       .out = "{\n  \"volume\": {\n    \"id\": 12,\n    \"name\": \"v\",\n    \"display_name\": \"V\"\n  }\n}\n"},
      {.args = {"catalog", "volume-info", "--workspace-id", "ws1", "--volume-id", "abc"},
       .replies = {Ok(R"({"volume":{}})")},
       .requests = {{"POST", "/catalog/volume/info", "ws1", R"({"id":"abc"})"}},
       .out = "{\n  \"volume\": {}\n}\n"},
      {.args = {"catalog", "update-volume", "--workspace-id", "ws1", "--volume-id", "12", "--name", "v2"},
       .replies = {Ok(R"({"id":12})")},
       .requests = {{"POST", "/catalog/volume/update", "ws1", R"({"id":12,"name":"v2"})"}},
       .out = "{\n  \"id\": 12\n}\n"},
      {.args = {"catalog", "delete-volume", "--workspace-id", "ws1", "--volume-id", "12"},
       .replies = {Ok(R"({"id":12})")},
       .requests = {{"POST", "/catalog/volume/delete", "ws1", R"({"id":12})"}},
       .out = "catalog delete-volume: ok\n"},
      {.args = {"catalog", "volume-full-path", "--workspace-id", "ws1", "--volume-id", "12"},
       .replies = {Ok(R"({"path":"/c/d/v"})")},
       .requests = {{"POST", "/catalog/volume/full_path", "ws1", R"({"id":12})"}},
       .out = "{\n  \"path\": \"/c/d/v\"\n}\n"},
  });
}

// Shows the group's usage through the helper. The check below proves that printing usage never
// reaches the server.
TEST_F(CatalogTest, GroupUsageText) {
  ExpectGroupUsage("catalog", "list");
  EXPECT_TRUE(server.requests().empty());
}

// Words match whole and with their case; an option in the word's place is
// taken as the word.
TEST_F(CatalogTest, UnknownWords) {
  // Each candidate misses a real word in one way. "Info" differs only by case, "list " by a
  // trailing space, and "list-data" is just a prefix of list-databases. The empty word is refused,
  // and "--workspace-id" is read as a word rather than an option.
  ExpectUnknownWords("catalog", {"Info", "list ", "list-data", "", "--workspace-id"}, {"ws1", "list"});
}

TEST_F(CatalogTest, WordUsageTexts) {
  // Usage is built from the word, the SDK method name and the options it takes. The options are
  // listed in flag-name order: update puts catalog-id before name, and update-volume puts name
  // before volume-id. Only volume-info uses the text form of the volume ID option; the other
  // volume words take the integer form. update-database still advertises a name option, even
  // though the SDK refuses every rename.
  ExpectWordUsages(
      "catalog",
      {
          {"health", CatalogUsage("health", "Health", "")},
          {"tree", CatalogUsage("tree", "Tree", "")},
          {"system-tree", CatalogUsage("system-tree", "SystemTree", "")},
          {"list", CatalogUsage("list", "List", "")},
          {"create", CatalogUsage("create", "Create", kNameOpt)},
          {"info", CatalogUsage("info", "Info", kCatalogIDOpt)},
          // The alias shows the usage of the word it runs.
          {"get", CatalogUsage("info", "Info", kCatalogIDOpt)},
          {"update", CatalogUsage("update", "Update", {kCatalogIDOpt, kNameOpt})},
          {"delete", CatalogUsage("delete", "Delete", kCatalogIDOpt)},
          {"list-databases", CatalogUsage("list-databases", "ListDatabases", kCatalogIDOpt)},
          {"create-database", CatalogUsage("create-database", "CreateDatabase", {kCatalogIDOpt, kNameOpt})},
          {"database-info", CatalogUsage("database-info", "DatabaseInfo", kDatabaseIDOpt)},
          {"update-database", CatalogUsage("update-database", "UpdateDatabase", {kDatabaseIDOpt, kNameOpt})},
          {"update-database-description",
           CatalogUsage("update-database-description", "UpdateDatabaseDescription", kDatabaseIDOpt)},
          {"delete-database", CatalogUsage("delete-database", "DeleteDatabase", kDatabaseIDOpt)},
          {"database-children", CatalogUsage("database-children", "DatabaseChildren", kDatabaseIDOpt)},
          {"database-table-leaves", CatalogUsage("database-table-leaves", "DatabaseTableLeaves", kDatabaseIDOpt)},
          {"create-volume", CatalogUsage("create-volume", "CreateVolume", {kDatabaseIDOpt, kNameOpt})},
          {"volume-info", CatalogUsage("volume-info", "VolumeInfo", kVolumeTextOpt)},
          {"update-volume", CatalogUsage("update-volume", "UpdateVolume", {kNameOpt, kVolumeIntOpt})},
          {"delete-volume", CatalogUsage("delete-volume", "DeleteVolume", kVolumeIntOpt)},
          {"volume-full-path", CatalogUsage("volume-full-path", "VolumeFullPath", kVolumeIntOpt)},
      });
  // No usage text may cause a request.
  EXPECT_TRUE(server.requests().empty());
}

// Flag parsing fails before the handler runs. The result is status 2, nothing on stdout, and
// stderr holding the parser message followed by the usage of the word that was run.
TEST_F(CatalogTest, OptionErrorsEndWithStatusTwoAndTheUsage) {
  // The get alias prints info's usage, so its expected error ends with that text.
  const std::string infoUsage = CatalogUsage("info", "Info", kCatalogIDOpt);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The parser reports the flag with one dash, even though "--bogus" was given. "abc" fails on
  // delete-volume's integer volume ID, although volume-info accepts the same text.
  const std::vector<Case> cases = {
      {{"catalog", "get", "--bogus"}, "flag provided but not defined: -bogus\n" + infoUsage},
      {{"catalog", "delete-volume", "--volume-id", "abc"},
       "invalid value \"abc\" for flag -volume-id: parse error\n" +
           CatalogUsage("delete-volume", "DeleteVolume", kVolumeIntOpt)},
  };
  for (const Case& c : cases) {
    // Tags any failing expectation with the joined argv, so a failure names the case that broke.
    SCOPED_TRACE(Join(c.args));
    // RunAPI returns the exit status and both output streams as a CliResult.
    CliResult r = RunAPI(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // A parse error must stop the command before any request is sent.
  EXPECT_TRUE(server.requests().empty());
}

// The handler's own option wins over the global one, which wins over the
// configuration file.
TEST_F(CatalogTest, WorkspaceResolution) {
  // Configuration file content that supplies workspace "wc" when no flag does.
  const std::string cfg = R"({"workspace_id":"wc"})";
  // An empty list prints as "{}", because an empty repeated field is left out, just like a zero
  // value.
  const ScriptedResponse empty = Ok(R"({"list":[]})");
  // The cases check every level of precedence. The global form is a single-dash -workspace-id
  // placed before the group. The handler's own --workspace-id comes after the word.
  RunCases({
      {.name = "own option",
       .args = {"catalog", "list", "--workspace-id", "wf"},
       .replies = {empty},
       .requests = {{"POST", "/catalog/list", "wf"}},
       .out = "{}\n"},
      {.name = "global option",
       .args = {"-workspace-id", "wg", "catalog", "list"},
       .replies = {empty},
       .requests = {{"POST", "/catalog/list", "wg"}},
       .out = "{}\n"},
      {.name = "configuration",
       .config = cfg,
       .args = {"catalog", "list"},
       .replies = {empty},
       .requests = {{"POST", "/catalog/list", "wc"}},
       .out = "{}\n"},
      {.name = "global over configuration",
       .config = cfg,
       .args = {"-workspace-id", "wg", "catalog", "list"},
       .replies = {empty},
       .requests = {{"POST", "/catalog/list", "wg"}},
       .out = "{}\n"},
      {.name = "own over global and configuration",
       .config = cfg,
       .args = {"-workspace-id", "wg", "catalog", "list", "--workspace-id", "wf"},
       .replies = {empty},
       .requests = {{"POST", "/catalog/list", "wf"}},
       .out = "{}\n"},
  });
}

// With no workspace anywhere the resolution error comes first, before the
// SDK could refuse a missing ID or name.
TEST_F(CatalogTest, MissingWorkspaceSendsNothing) {
  // Each argv lacks a workspace. info also lacks its ID, and update-database would be refused as a
  // rename. Both still get the workspace error, because the command resolves the workspace before
  // it calls CatalogService, which checks its own arguments first. An explicitly empty
  // --workspace-id counts as no workspace.
  ExpectNoWorkspace({{"catalog", "health"},
                     {"catalog", "info"},
                     {"catalog", "update-database", "--database-id", "7"},
                     {"catalog", "list", "--workspace-id", ""}});
}

TEST_F(CatalogTest, ArgumentErrorsSendNothing) {
  // The SDK's refusal texts: the sentinel's name in brackets, then its message.
  const std::string id = "Error: [ErrIDRequired] id is required\n";
  const std::string name = "Error: [ErrNameRequired] name is required\n";
  // Every argv is prefixed with the global workspace, so only the SDK's argument checks can refuse
  // it. The order shows up in the pairs. update with only --name reports the missing ID, and with
  // only --catalog-id it reports the missing name. update-database without an ID reports the ID
  // before it reports the rename refusal. With an ID, the rename is refused even when no name is
  // given.
  ExpectRefused({"-workspace-id", "ws1", "catalog"},
                {
                    {{"info"}, id},
                    {{"get"}, id},
                    {{"create"}, name},
                    {{"update", "--name", "n"}, id},
                    {{"update", "--catalog-id", "3"}, name},
                    {{"delete"}, id},
                    {{"list-databases"}, id},
                    {{"create-database", "--name", "d"}, id},
                    {{"create-database", "--catalog-id", "3"}, name},
                    {{"database-info"}, id},
                    {{"update-database", "--name", "n"}, id},
                    // Renaming is refused whatever the name, and never sent.
                    {{"update-database", "--database-id", "7", "--name", "n"},
                     "Error: [ErrDatabaseRenameUnsupported] database rename is not supported by the product API\n"},
                    {{"update-database", "--database-id", "7"},
                     "Error: [ErrDatabaseRenameUnsupported] database rename is not supported by the product API\n"},
                    {{"update-database-description"}, id},
                    {{"delete-database"}, id},
                    {{"database-children"}, id},
                    {{"database-table-leaves"}, id},
                    {{"create-volume", "--name", "v"}, id},
                    {{"create-volume", "--database-id", "9"}, name},
                    {{"volume-info"}, id},
                    {{"update-volume", "--name", "v"}, id},
                    {{"update-volume", "--volume-id", "12"}, name},
                    {{"delete-volume"}, id},
                    {{"volume-full-path"}, id},
                });
  // Every refusal happens before the request is built.
  EXPECT_TRUE(server.requests().empty());
}

// Response data that does not fit the record, and error envelopes, fail
// the command with nothing on standard output.
TEST_F(CatalogTest, ResponseFailures) {
  // The replies are wrapped by Envelope, except the last one, which is a raw error envelope whose
  // code and msg print as "[code] msg". tableId and displayName are unknown because
  // DatabaseTableLeaf and VolumeInfo declare json names. CatalogInfo declares none, so the first
  // test accepts its displayName. "owner" is no CatalogDTO field at all.
  ExpectFailures("catalog", {
                                // These members accept their schema spelling only.
                                {{"database-table-leaves", "--database-id", "9"},
                                 Envelope(R"({"items":[{"tableId":1}]})"),
                                 "Error: unmarshal product response data: unknown field \"tableId\"\n"},
                                {{"volume-info", "--volume-id", "12"},
                                 Envelope(R"({"volume":{"displayName":"V"}})"),
                                 "Error: unmarshal product response data: unknown field \"displayName\"\n"},
                                {{"list"},
                                 Envelope(R"({"list":[{"id":1,"owner":"x"}]})"),
                                 "Error: unmarshal product response data: unknown field \"owner\"\n"},
                                {{"info", "--catalog-id", "3"},
                                 R"({"code":404001,"msg":"catalog not found"})",
                                 "Error: [404001] catalog not found\n"},
                            });
}

// Fields with presence print when set, even at their zero value; an unset
// one prints nothing, and a member spelled otherwise than its declared
// JSON name is unknown.
TEST(CatalogRecordsTest, OptionalFieldsAndDeclaredJSONNames) {
  struct Case {
    std::string in;
    // An empty printed value marks a case whose decoding must fail.
    std::string printed;  // empty: decoding must fail
  };
  // CatalogTableColumn's is_pk and default are optional, and comment is a plain string. In the
  // first case, false and "" survive because presence is set. In the second, null leaves is_pk
  // unset and "" drops comment as a zero value. In the third, isPk fails because is_pk declares
  // json=is_pk.
  const std::vector<Case> cases = {
      {R"({"name":"c","is_pk":false,"default":""})", R"({"name":"c","is_pk":false,"default":""})"},
      {R"({"name":"c","is_pk":null,"comment":""})", R"({"name":"c"})"},
      {R"({"name":"c","isPk":true})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    pb::CatalogTableColumn col;
    // DecodeRecord returns a null Err on success and fills col.
    Err e = sdk::DecodeRecord(c.in, &col);
    if (c.printed.empty()) {
      EXPECT_NE(e, nullptr);
      continue;
    }
    // The streamed e->Text() is evaluated only when the assertion fails, that is, only when e is
    // non-null.
    ASSERT_EQ(e, nullptr) << e->Text();
    std::string got;
    // Marshals compactly, with no spaces. Keys follow field numbers: name (1), is_pk (3), default
    // (6).
    ASSERT_EQ(json::Marshal(sdk::RecordJSON(col), &got), nullptr);
    EXPECT_EQ(got, c.printed);
  }
  // DataTagListResult declares json=tag_list. The snake_case form decodes, and the camelCase
  // tagList is refused as unknown.
  pb::DataTagListResult tags;
  EXPECT_EQ(sdk::DecodeRecord(R"({"total":1,"tag_list":[{"id":2}]})", &tags), nullptr);
  EXPECT_NE(sdk::DecodeRecord(R"({"tagList":[]})", &tags), nullptr);
}

// The SDK options that no command passes: keys present exactly when set.
TEST_F(CatalogTest, ServiceOptionsAndChecks) {
  // Calls the SDK directly, scoped to workspace ws1, to reach the options no command passes.
  sdk::CatalogService svc = client->Catalog("ws1");
  // One IDResult is shared as the output record of several cases.
  pb::IDResult id;

  // Each SdkCall gives a label, the call, and the method, path and exact body expected. The bodies
  // show keys in alphabetical order. An option is present exactly when it is passed: an empty
  // description and a page size of zero are still sent.
  const std::vector<SdkCall> cases = {
      {"empty description is sent", [&] { return svc.Create(bg, "c", &id, {sdk::WithCatalogDescription("")}); }, "POST",
       "/catalog/create", R"({"description":"","name":"c"})"},
      {"last description wins",
       [&] {
         // Two description options are passed, and the later "b" is the one sent.
         return svc.Update(bg, 3, "c", {sdk::WithCatalogDescription("a"), sdk::WithCatalogDescription("b")});
       },
       "POST", "/catalog/update", R"({"description":"b","id":3,"name":"c"})"},
      {"description of a database",
       [&] { return svc.UpdateDatabaseDescription(bg, 7, &id, {sdk::WithCatalogDescription("d")}); }, "POST",
       "/catalog/database/update", R"({"description":"d","id":7})"},
      {"table leaves page size zero",
       [&] {
         // A local result record, so that this case shares no state with the others.
         pb::DatabaseTableLeavesResult r;
         return svc.DatabaseTableLeaves(bg, 9, &r, {sdk::WithDatabaseTableLeavesPageSize(0)});
       },
       "POST", "/catalog/database/table-leaves", R"({"database_id":9,"page_size":0})"},
      {"table leaves every option",
       [&] {
         pb::DatabaseTableLeavesResult r;
         return svc.DatabaseTableLeaves(
             bg, 9, &r,
             {sdk::WithDatabaseTableLeavesSearch("s"), sdk::WithDatabaseTableLeavesPageToken("p2"),
              sdk::WithDatabaseTableLeavesPageSize(50)});
       },
       "POST", "/catalog/database/table-leaves", R"({"database_id":9,"page_size":50,"page_token":"p2","search":"s"})"},
      {"volume description", [&] { return svc.CreateVolume(bg, 9, "v", &id, {sdk::WithCatalogDescription("x")}); },
       "POST", "/catalog/volume/create", R"({"database_id":9,"description":"x","name":"v"})"},
  };
  // Runs each call under ws1 and compares the request it records against the case.
  ExpectCalls("ws1", cases);

  // The argument checks come before the workspace check; the catalogue
  // values are returned as themselves.
  sdk::CatalogService noWs = client->Catalog("");
  // A result record for the Health calls below.
  pb::HealthResult health;
  // With no workspace and an empty name, the name error wins, so the argument checks run first.
  // EXPECT_EQ compares the returned value with the exported sentinel itself.
  EXPECT_EQ(noWs.Create(bg, "", &id), sdk::ErrNameRequired);
  // An ID of 0 counts as missing. The null result pointer is never reached, because the check
  // returns first.
  EXPECT_EQ(noWs.Info(bg, 0, nullptr), sdk::ErrIDRequired);
  // Renaming is refused even before the missing workspace is noticed.
  EXPECT_EQ(noWs.UpdateDatabase(bg, 7, "n"), sdk::ErrDatabaseRenameUnsupported);
  // Health has no arguments, so the workspace check is the first to fail.
  EXPECT_EQ(noWs.Health(bg, &health), sdk::ErrWorkspaceRequired);
  // With a valid name, Create gets past the argument checks and fails on the workspace instead.
  EXPECT_EQ(noWs.Create(bg, "c", &id), sdk::ErrWorkspaceRequired);
  // Having a workspace does not allow a rename.
  EXPECT_EQ(svc.UpdateDatabase(bg, 7, "n"), sdk::ErrDatabaseRenameUnsupported);
  // Only the option cases reached the server, one request each. None of the refused calls above
  // sent anything.
  EXPECT_EQ(server.requests().size(), cases.size());

  // A handle made from a workspace handle is scoped to that workspace.
  sdk::WorkspaceHandle handle;
  // Workspace fills handle and returns null on success.
  ASSERT_EQ(client->Workspace("ws9", &handle), nullptr);
  // The reply must be scripted before the call that consumes it.
  server.Reply(200, Envelope(R"({"status":"up"})"));
  // The catalog service is taken from the handle, with no workspace argument.
  ASSERT_EQ(handle.Catalog().Health(bg, &health), nullptr);
  EXPECT_EQ(health.status(), "up");
  // The header proves that the handle's own workspace, ws9, was sent.
  EXPECT_EQ(server.requests().back().Header("X-Workspace-ID"), "ws9");
}

// The catalog schema as the product API's data is read against it: every
// message in declaration order, every field with its number, type, presence
// and a declared JSON name ("json=") where it has one.
TEST(CatalogRecordsTest, SchemaShape) {
  // One line per message, in declaration order, written as "name=number type". It adds repeated,
  // optional and packed where they apply, and json= where a name is declared. CatalogTreeNode
  // reserves number 1, and keeps id as google.protobuf.Value, which is why tree IDs keep their
  // kind. CatalogDTO skips number 13.
  const std::string want =
      R"(RefItem: ref_id=1 string; ref_type=2 string; volume_id=3 string; volume_name=4 string; table_id=5 string; table_name=6 string
RefListResult: list=1 repeated RefItem
CreateFolderResult: id=1 int64
DataTag: id=1 int64; name=2 string; description=3 string
DataTagListResult: total=1 int32; tag_list=2 repeated DataTag json=tag_list
PathResult: path=1 string
URLResult: url=1 string
BoolDataResult: data=1 bool
CatalogNL2SQLRunResult: columns=1 repeated string; rows=2 repeated google.protobuf.ListValue
HealthResult: status=1 string
CatalogTreeNode: reserved 1; type=2 string; name=3 string; description=4 string; has_workflow_target_ref=5 bool; reserved=6 bool; is_pub=7 bool; is_sub=8 bool; node_list=9 repeated CatalogTreeNode; display_name=10 string; display_description=11 string; trigger_binding=12 CatalogTreeTriggerBinding; id=13 google.protobuf.Value; allowed_actions=14 repeated string
CatalogTreeResult: tree=1 repeated CatalogTreeNode
CatalogTreeTriggerBinding: bound=1 bool; trigger_id=2 int64; workflow_id=3 string; workflow_name=4 string; workflow_version_id=5 string
CatalogDTO: id=1 int64; name=2 string; description=3 string; database_count=4 int32; volume_count=5 int32; file_count=6 int32; table_count=7 int32; created_at=8 string; created_by=9 string; updated_at=10 string; updated_by=11 string; reserved=12 bool; display_name=14 string; display_description=15 string; allowed_actions=16 repeated string
CatalogListResult: list=1 repeated CatalogDTO
IDResult: id=1 int64
CatalogInfo: id=1 int64; name=2 string; description=3 string; display_name=4 string; display_description=5 string
CatalogInfoResult: catalog=1 CatalogInfo
DatabaseDTO: id=1 int64; name=2 string; description=3 string; volume_count=4 int32; file_count=5 int32; table_count=6 int32; created_at=7 string; updated_at=8 string; created_by=9 string; updated_by=10 string; reserved=11 bool; is_pub=12 bool; is_sub=13 bool; display_name=14 string; display_description=15 string; allowed_actions=16 repeated string
DatabaseListResult: list=1 repeated DatabaseDTO
DatabaseInfo: id=1 int64; name=2 string; description=3 string; display_name=4 string; display_description=5 string
DatabaseInfoResult: database=1 DatabaseInfo
DatabaseChild: id=1 int64; name=2 string; type=3 string; children_count=4 int32; size=5 int64; created_at=6 string; created_by=7 string; updated_at=8 string; updated_by=9 string; description=10 string; reserved=11 bool; is_pub=12 bool; is_sub=13 bool; display_name=14 string; display_description=15 string; allowed_actions=16 repeated string
DatabaseChildrenResult: list=1 repeated DatabaseChild
DatabaseTableLeaf: table_id=1 int64 json=table_id; table_name=2 string json=table_name; database_id=3 int64 json=database_id; created_at=4 string json=created_at; updated_at=5 string json=updated_at
DatabaseTableLeavesResult: items=1 repeated DatabaseTableLeaf; total=2 int32; next_page_token=3 string json=next_page_token
VolumeInfo: id=1 int64; name=2 string; description=3 string; display_name=4 string json=display_name; display_description=5 string json=display_description
VolumeInfoResult: volume=1 VolumeInfo
CatalogCreateTableResult: id=1 int64
CatalogTableColumn: name=1 string; type=2 string; is_pk=3 optional bool json=is_pk; comment=4 string; precision=5 repeated int32 packed; default=6 optional string
CatalogTableStatistic: name=1 string; type=2 string; is_pk=3 optional bool json=is_pk; default=4 optional string; comment=5 string; max_value=6 string json=max_value; min_value=7 string json=min_value
CatalogTableInfoResult: name=1 string; lines=2 int64; size=3 int64; created_at=4 int64 json=created_at; updated_at=5 int64 json=updated_at; created_by=6 string json=created_by; description=7 string; comment=8 string; columns=9 repeated CatalogTableColumn; create_sql=10 string json=create_sql; stats=11 repeated CatalogTableStatistic
CatalogMultiTableInfoResult: tables=1 repeated CatalogTableInfoResult
CatalogTableDataColumn: name=1 string; type=2 string
CatalogTableDataResult: data=1 repeated google.protobuf.ListValue; columns=2 repeated CatalogTableDataColumn; total_rows=3 int64 json=total_rows; page=4 int32; page_size=5 int32 json=page_size
CatalogTableOverviewItem: name=1 string; columns=2 repeated string
CatalogTableOverviewResult: tables=1 repeated CatalogTableOverviewItem
)";
  // IDResult's descriptor is used only to reach its file. The helper checks the file name, its
  // single import and the rendered text.
  ExpectSchema(pb::IDResult::descriptor()->file(), "product/catalog_common.proto", {"google/protobuf/struct.proto"},
               want);
}

// Printing keeps each member's JSON kind: table times as numbers, listing
// times as text, rows as arrays in received order, tree identifiers as the
// doubles a google.protobuf.Value holds. Zero values are left out.
TEST(CatalogRecordsTest, PrintedForms) {
  // Each entry gives a factory, the input, and the expected compact output, or "" when decoding
  // must fail. "1700000000000" decodes into int64 created_at and prints as a number, while
  // {"id":true} fails. A numeric tree id 9007199254740993 (2^53+1) has no exact double, so it
  // prints as 9007199254740992; as text it stays exact. isPk fails even with a null value. An
  // empty data list is dropped.
  ExpectDecodeAndMarshal({
      {[] { return new pb::BoolDataResult; }, R"({"data":false})", "{}"},
      {[] { return new pb::IDResult; }, R"({"id":0})", "{}"},
      {[] { return new pb::IDResult; }, R"({"id":true})", ""},
      {[] { return new pb::CatalogTableInfoResult; },
       R"({"name":"t","created_at":"1700000000000","updated_at":5,"create_sql":"CREATE"})",
       R"({"name":"t","created_at":1700000000000,"updated_at":5,"create_sql":"CREATE"})"},
      {[] { return new pb::CatalogTableInfoResult; }, R"({"createdAt":1})", ""},
      {[] { return new pb::CatalogDTO; }, R"({"createdAt":"2024-01-02","updated_by":"u"})",
       R"({"created_at":"2024-01-02","updated_by":"u"})"},
      {[] { return new pb::CatalogTableStatistic; }, R"({"maxValue":"9"})", ""},
      {[] { return new pb::CatalogTableStatistic; }, R"({"default":"","max_value":"9","isPk":null})", ""},
      {[] { return new pb::CatalogTableStatistic; }, R"({"default":"","max_value":"9","is_pk":true})",
       R"({"is_pk":true,"default":"","max_value":"9"})"},
      {[] { return new pb::CatalogTableDataResult; },
       R"({"data":[[1,"a",null,true,{"k":[2]}],[]],"columns":[{"name":"x","type":"int"}],)"
       R"("total_rows":"2","page":1,"page_size":10})",
       R"({"data":[[1,"a",null,true,{"k":[2]}],[]],"columns":[{"name":"x","type":"int"}],)"
       R"("total_rows":2,"page":1,"page_size":10})"},
      {[] { return new pb::CatalogTableDataResult; }, R"({"data":[],"page":1})", R"({"page":1})"},
      {[] { return new pb::CatalogNL2SQLRunResult; }, R"({"columns":["a","b"],"rows":[["x",1.5],[2,"y"]]})",
       R"({"columns":["a","b"],"rows":[["x",1.5],[2,"y"]]})"},
      {[] { return new pb::CatalogTreeResult; },
       R"({"tree":[{"id":9007199254740993},{"id":"9007199254740993"},{"node_list":[{"node_list":[{"id":1}]}]}]})",
       R"({"tree":[{"id":9007199254740992},{"id":"9007199254740993"},{"node_list":[{"node_list":[{"id":1}]}]}]})"},
      {[] { return new pb::CatalogTreeNode; }, R"({"reserved":true,"hasWorkflowTargetRef":true})",
       R"({"has_workflow_target_ref":true,"reserved":true})"},
  });
}

// A call that reads a record refuses a success without data; a call that
// reads none accepts it.
TEST_F(CatalogTest, SuccessWithoutData) {
  // The first pass sends data null. The second sends an envelope with no data key at all.
  for (const std::string& data : {std::string("null"), std::string()}) {
    SCOPED_TRACE("data [" + data + "]");
    // Each RunAPI consumes one scripted reply, so a reply is queued before each command.
    server.Reply(200, data.empty() ? R"({"code":0,"msg":"ok"})" : Envelope(data));
    CliResult r = RunAPI({"catalog", "create", "--workspace-id", "ws1", "--name", "c"});
    // create reads an IDResult, so a success without data fails with status 1 and nothing on
    // stdout.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: [ErrResponseInvalid] product response envelope missing data\n");
    server.Reply(200, data.empty() ? R"({"code":0,"msg":"ok"})" : Envelope(data));
    // delete-volume reads no record, so the same reply succeeds and prints its ok line.
    r = RunAPI({"catalog", "delete-volume", "--workspace-id", "ws1", "--volume-id", "4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "catalog delete-volume: ok\n");
  }
}

// A record handed to a second call holds that call's result only, also when
// the second response has an empty body.
TEST_F(CatalogTest, ReusedRecordHoldsOnlyTheLatestResult) {
  // The same CatalogListResult is passed to two List calls in turn.
  sdk::CatalogService svc = client->Catalog("ws1");
  pb::CatalogListResult list;
  server.Reply(200, Envelope(R"({"list":[{"id":1,"name":"c1"}]})"));
  ASSERT_EQ(svc.List(bg, &list), nullptr);
  ASSERT_EQ(list.list_size(), 1);
  // An empty body still counts as success for List.
  server.Reply(200, "");
  ASSERT_EQ(svc.List(bg, &list), nullptr);
  // The earlier entry is gone, so the second call leaves no trace of the first result.
  EXPECT_EQ(list.list_size(), 0);
  // Each List call sent exactly one request.
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace dux::testing

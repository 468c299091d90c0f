// The `data-share` group end to end, DataShareService underneath it, and the
// data-sharing records.
#include "product-sdk/data_share.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/records.h"
#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

namespace pb = tidewell::sdk::product;

// Adds nothing to ApiCaseTest; the tests use its server, client and bg and its helpers such as
// RunCases, ExpectRefused and Run.
class DataShareTest : public ApiCaseTest {};

// A publish record as the server returns it. Its remark is the empty string, and kPublishOut has
// no remark key, which shows that printing leaves empty members out.
const char kPublishData[] = R"({"id":"p1","name":"orders","targets":[{"workspace_id":"w2","workspace_name":"Ops"}],)"
                            R"("permission":"read","remark":"","created_by":"u1","created_at":"2024-05-01T10:00:00Z",)"
                            R"("source_database_id":"db1","zq_database_name":"zq_sales",)"
                            R"("table_scope":{"mode":"selected","object_ids":["t1","t2"]}})";
// Expected print of kPublishData: two-space indented JSON ending in a newline, keys in the
// record's field order, remark gone because it was empty.
const char kPublishOut[] = R"({
  "id": "p1",
  "name": "orders",
  "targets": [
    {
      "workspace_id": "w2",
      "workspace_name": "Ops"
    }
  ],
  "permission": "read",
  "created_by": "u1",
  "created_at": "2024-05-01T10:00:00Z",
  "source_database_id": "db1",
  "zq_database_name": "zq_sales",
  "table_scope": {
    "mode": "selected",
    "object_ids": [
      "t1",
      "t2"
    ]
  }
}
)";

// A subscription with every current member set; its table_scope is mode "all" with no object_ids.
// The subscriptions case wraps it in a list, and subscribe returns it alone.
const char kSubscriptionData[] =
    R"({"id":"s1","pub_name":"orders","source_workspace_id":"w1","source_workspace_name":"Sales",)"
    R"("publisher":"u1","published_at":"t1","status":"active","sub_name":"mine","subscribed_by":"u2",)"
    R"("created_at":"t2","obj_display_name":"Sales DB","obj_display_path":"c/db1","source_database_id":"db1",)"
    R"("zq_database_name":"zq","table_scope":{"mode":"all"},"target_database_id":"db9"})";
// Expected print of kSubscriptionData; since no member is empty, every key returns in the input's
// order.
const char kSubscriptionOut[] = R"({
  "id": "s1",
  "pub_name": "orders",
  "source_workspace_id": "w1",
  "source_workspace_name": "Sales",
  "publisher": "u1",
  "published_at": "t1",
  "status": "active",
  "sub_name": "mine",
  "subscribed_by": "u2",
  "created_at": "t2",
  "obj_display_name": "Sales DB",
  "obj_display_path": "c/db1",
  "source_database_id": "db1",
  "zq_database_name": "zq",
  "table_scope": {
    "mode": "all"
  },
  "target_database_id": "db9"
}
)";

// What each name lookup prints for the shared names reply.
const char kNamesOut[] = R"({
  "workspaces": [
    {
      "id": "w2",
      "name": "Ops"
    }
  ]
}
)";

// EveryWord runs each data-share subcommand once through the full command line and compares three
// things: the requests the fake server records (method, path, workspace and, for POST and PUT, the
// body), the text printed, and for failures the error text and exit status.
TEST_F(DataShareTest, EveryWord) {
  // cfg is a config that supplies the workspace wcfg, so cases with .config = cfg and no workspace
  // flag send wcfg; the first case passes --workspace-id ws1 and has no config at all.
  const std::string cfg = R"({"workspace_id":"wcfg"})";
  // names is the reply shared by the workspace-names-result and resolve-workspace-names cases,
  // which is why they all print kNamesOut; the only-commas case for workspace-names-result has its
  // own empty reply and so prints {}.
  const ScriptedResponse names = Ok(R"({"workspaces":[{"id":"w2","name":"Ops"}]})");
  // --ids values are split on commas, trimmed and emptied items dropped, so " w2 , ,w3," sends
  // ["w2","w3"]; a missing or blank flag sends null, a value of only commas sends []. A total sent
  // as text such as "1" prints as a number. An empty list, or available=false, is left out of the
  // print, giving {}. delete-publish and unsubscribe print "data-share <word>: ok" whatever the
  // data holds. A failing envelope at HTTP 200 prints [code] msg with status 1. The word's
  // --workspace-id beats the global -workspace-id and the config. Words match exactly; arguments
  // after the options are ignored.
  RunCases({
      {.name = "publishes sends no paging or filter",
       .args = {"data-share", "publishes", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"list":[{"id":"p1","name":"orders"}],"total":"1","page":1,"page_size":20})")},
       .requests = {{"GET", "/data-share/publishes", "ws1"}},
       .out = "{\n  \"list\": [\n    {\n      \"id\": \"p1\",\n      \"name\": \"orders\"\n    }\n  ],\n"
              "  \"total\": 1,\n  \"page\": 1,\n  \"page_size\": 20\n}\n"},
      {.name = "workspace-names-result trims the items and drops empty ones",
       .config = cfg,
       .args = {"data-share", "workspace-names-result", "--ids", " w2 , ,w3,"},
       .replies = {names},
       .requests = {{"POST", "/data-share/workspace-names", "wcfg", R"({"ids":["w2","w3"]})"}},
       .out = kNamesOut},
      {.name = "workspace-names-result without --ids sends null",
       .config = cfg,
       .args = {"data-share", "workspace-names-result"},
       .replies = {names},
       .requests = {{"POST", "/data-share/workspace-names", "wcfg", R"({"ids":null})"}},
       .out = kNamesOut},
      {.name = "workspace-names-result with a blank value sends null",
       .config = cfg,
       .args = {"data-share", "workspace-names-result", "--ids", "  "},
       .replies = {names},
       .requests = {{"POST", "/data-share/workspace-names", "wcfg", R"({"ids":null})"}},
       .out = kNamesOut},
      {.name = "workspace-names-result with only commas sends []",
       .config = cfg,
       .args = {"data-share", "workspace-names-result", "--ids", " , ,"},
       .replies = {Ok(R"({"workspaces":[]})")},
       .requests = {{"POST", "/data-share/workspace-names", "wcfg", R"({"ids":[]})"}},
       .out = "{}\n"},
      {.name = "resolve-workspace-names",
       .config = cfg,
       .args = {"data-share", "resolve-workspace-names", "--ids", "w2"},
       .replies = {names},
       .requests = {{"POST", "/data-share/workspaces/resolve-names", "wcfg", R"({"ids":["w2"]})"}},
       .out = kNamesOut},
      {.name = "resolve-workspace-names with only commas sends []",
       .config = cfg,
       .args = {"data-share", "resolve-workspace-names", "--ids", ","},
       .replies = {names},
       .requests = {{"POST", "/data-share/workspaces/resolve-names", "wcfg", R"({"ids":[]})"}},
       .out = kNamesOut},
      {.name = "resolve-workspace-names without --ids sends null",
       .config = cfg,
       .args = {"data-share", "resolve-workspace-names"},
       .replies = {names},
       .requests = {{"POST", "/data-share/workspaces/resolve-names", "wcfg", R"({"ids":null})"}},
       .out = kNamesOut},
      {.name = "publish-summary reads a 64-bit count sent as text",
       .config = cfg,
       .args = {"data-share", "publish-summary"},
       .replies = {Ok(R"({"total":"3","target_total":5})")},
       .requests = {{"GET", "/data-share/publishes/summary", "wcfg"}},
       .out = "{\n  \"total\": 3,\n  \"target_total\": 5\n}\n"},
      {.name = "source-tables escapes the ID as one path segment",
       .config = cfg,
       .args = {"data-share", "source-tables", "--source-database-id", "db/1 x"},
       .replies = {Ok(R"({"list":[{"id":"t1","name":"orders"}],"total":1})")},
       .requests = {{"GET", "/data-share/source-databases/db%2F1%20x/tables", "wcfg"}},
       .out = "{\n  \"list\": [\n    {\n      \"id\": \"t1\",\n      \"name\": \"orders\"\n    }\n  ],\n"
              "  \"total\": 1\n}\n"},
      {.name = "check-publish-name sends no query; false prints as {}",
       .config = cfg,
       .args = {"data-share", "check-publish-name"},
       .replies = {Ok(R"({"available":false})")},
       .requests = {{"GET", "/data-share/publishes/check-name", "wcfg"}},
       .out = "{}\n"},
      {.name = "check-publish-name available",
       .config = cfg,
       .args = {"data-share", "check-publish-name"},
       .replies = {Ok(R"({"available":true})")},
       .requests = {{"GET", "/data-share/publishes/check-name", "wcfg"}},
       .out = "{\n  \"available\": true\n}\n"},
      {.name = "create-publish with selected tables",
       .config = cfg,
       .args = {"data-share", "create-publish", "--name", "orders", "--source-database-id", "db1", "--table-ids",
                " t1 , ,t2 ", "--target-workspace-ids", "w2,w3"},
       .replies = {Ok(kPublishData)},
       .requests =
           {{"POST", "/data-share/publishes", "wcfg",
             R"({"name":"orders","source_database_id":"db1",)"
             R"("table_scope":{"mode":"selected","object_ids":["t1","t2"]},"target_workspace_ids":["w2","w3"]})"}},
       .out = kPublishOut},
      {.name = "create-publish with every table",
       .config = cfg,
       .args = {"data-share", "create-publish", "--name", "orders", "--source-database-id", "db1", "--table-scope-mode",
                "all", "--target-workspace-ids", "w2"},
       .replies = {Ok(kPublishData)},
       .requests = {{"POST", "/data-share/publishes", "wcfg",
                     R"({"name":"orders","source_database_id":"db1","table_scope":{"mode":"all"},)"
                     R"("target_workspace_ids":["w2"]})"}},
       .out = kPublishOut},
      {.name = "update-publish sends {} and prints a publish without a scope",
       .config = cfg,
       .args = {"data-share", "update-publish", "--publish-id", "p 1/2"},
       .replies = {Ok(R"({"id":"p1","name":"orders"})")},
       .requests = {{"PUT", "/data-share/publishes/p%201%2F2", "wcfg", "{}"}},
       .out = "{\n  \"id\": \"p1\",\n  \"name\": \"orders\"\n}\n"},
      {.name = "delete-publish escapes the ID and reads no data",
       .config = cfg,
       .args = {"data-share", "delete-publish", "--publish-id", "p/1"},
       .replies = {Ok(R"({"not_a_field":true})")},
       .requests = {{"DELETE", "/data-share/publishes/p%2F1", "wcfg"}},
       .out = "data-share delete-publish: ok\n"},
      {.name = "subscriptions sends no paging or filter",
       .config = cfg,
       .args = {"data-share", "subscriptions"},
       .replies = {Ok(std::string(R"({"list":[)") + kSubscriptionData + R"(],"total":1,"page":1,"page_size":10})")},
       .requests = {{"GET", "/data-share/subscriptions", "wcfg"}},
       .out = "{\n  \"list\": [\n    {\n      \"id\": \"s1\",\n      \"pub_name\": \"orders\",\n"
              "      \"source_workspace_id\": \"w1\",\n      \"source_workspace_name\": \"Sales\",\n"
              "      \"publisher\": \"u1\",\n      \"published_at\": \"t1\",\n      \"status\": \"active\",\n"
              "      \"sub_name\": \"mine\",\n      \"subscribed_by\": \"u2\",\n      \"created_at\": \"t2\",\n"
              "      \"obj_display_name\": \"Sales DB\",\n      \"obj_display_path\": \"c/db1\",\n"
              "      \"source_database_id\": \"db1\",\n      \"zq_database_name\": \"zq\",\n"
              "      \"table_scope\": {\n        \"mode\": \"all\"\n      },\n"
              "      \"target_database_id\": \"db9\"\n    }\n  ],\n  \"total\": 1,\n  \"page\": 1,\n"
              "  \"page_size\": 10\n}\n"},
      {.name = "subscribe escapes the ID",
       .config = cfg,
       .args = {"data-share", "subscribe", "--subscription-id", "s 1/x", "--sub-name", "mine"},
       .replies = {Ok(kSubscriptionData)},
       .requests = {{"POST", "/data-share/subscriptions/s%201%2Fx/subscribe", "wcfg", R"({"sub_name":"mine"})"}},
       .out = kSubscriptionOut},
      {.name = "unsubscribe sends no body and reads no data",
       .config = cfg,
       .args = {"data-share", "unsubscribe", "--subscription-id", "s/1"},
       .replies = {Ok("null")},
       .requests = {{"POST", "/data-share/subscriptions/s%2F1/unsubscribe", "wcfg"}},
       .out = "data-share unsubscribe: ok\n"},
      {.name = "unsubscribe reports an envelope failure",
       .config = cfg,
       .args = {"data-share", "unsubscribe", "--subscription-id", "s1"},
       .replies = {Response(200, R"({"code":"E42","msg":"not subscribed"})")},
       .requests = {{"POST", "/data-share/subscriptions/s1/unsubscribe", "wcfg"}},
       .err = "Error: [E42] not subscribed\n",
       .status = 1},
      {.name = "-o prints the same JSON",
       .args = {"-o", "-workspace-id", "wg", "data-share", "publish-summary"},
       .replies = {Ok(R"({"total":2})")},
       .requests = {{"GET", "/data-share/publishes/summary", "wg"}},
       .out = "{\n  \"total\": 2\n}\n"},
      {.name = "the word's own workspace wins",
       .config = cfg,
       .args = {"-workspace-id", "wg", "data-share", "subscriptions", "--workspace-id", "wf"},
       .replies = {Ok(R"({"list":[]})")},
       .requests = {{"GET", "/data-share/subscriptions", "wf"}},
       .out = "{}\n"},
      {.name = "arguments after the options are ignored",
       .config = cfg,
       .args = {"data-share", "delete-publish", "--publish-id", "p1", "extra", "--bogus"},
       .replies = {Ok("{}")},
       .requests = {{"DELETE", "/data-share/publishes/p1", "wcfg"}},
       .out = "data-share delete-publish: ok\n"},
      {.name = "words are case-sensitive",
       .config = cfg,
       .args = {"data-share", "Publishes"},
       .err = "Error: unknown data-share subcommand: Publishes\n",
       .status = 1},
      {.name = "an unknown word",
       .config = cfg,
       .args = {"data-share", "publish"},
       .err = "Error: unknown data-share subcommand: publish\n",
       .status = 1},
  });
}

// Every check of a missing or invalid value is made before anything is
// sent, in the SDK's order.
TEST_F(DataShareTest, ArgumentErrorsSendNothing) {
  // The expected messages are SDK errors as the CLI prints them: "Error: ", the code in brackets,
  // then the text.
  const std::string name = "Error: [ErrNameRequired] name is required\n";
  const std::string id = "Error: [ErrIDRequired] id is required\n";
  const std::string source = "Error: [ErrSourceDatabaseIDRequired] source_database_id is required\n";
  const std::string scope = "Error: [ErrTableScopeRequired] table_scope is required\n";
  const std::string targets = "Error: [ErrTargetWorkspaceRequired] target_workspace_ids are required\n";
  // create gives create-publish a name and a source database, so the cases built on it pass those
  // checks and reach the scope and target checks.
  const std::vector<std::string> create = {"create-publish", "--name", "n", "--source-database-id", "db1"};
  // with takes more by value and appends it to a fresh copy of create, so each case starts from
  // the same base.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = create;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // ExpectRefused puts the global -workspace-id ws1 and the group word in front of each case, so
  // workspace resolution succeeds and the refusal comes from the word's own checks. Traced: mode
  // "all" together with --table-ids is refused; "All", " all" and "" are refused because the mode
  // is compared exactly, without trimming; --table-ids " , " trims to no tables;
  // --target-workspace-ids "," leaves no targets.
  ExpectRefused(
      {"-workspace-id", "ws1", "data-share"},
      {
          {{"create-publish"}, name},
          {{"create-publish", "--name", "n"}, source},
          // Under the default mode "selected" the tables must be named.
          {with({"--target-workspace-ids", "w2"}), scope},
          {with({"--table-ids", " , ", "--target-workspace-ids", "w2"}), scope},
          {with({"--table-scope-mode", "all", "--table-ids", "t1", "--target-workspace-ids", "w2"}), scope},
          {with({"--table-scope-mode", "All", "--target-workspace-ids", "w2"}), scope},
          {with({"--table-scope-mode", " all", "--target-workspace-ids", "w2"}), scope},
          {with({"--table-scope-mode", "", "--table-ids", "t1", "--target-workspace-ids", "w2"}), scope},
          {with({"--table-ids", "t1"}), targets},
          {with({"--table-ids", "t1", "--target-workspace-ids", ","}), targets},
          // Parsing stops at the bare word; --name after it is never read.
          {{"create-publish", "now", "--name", "n", "--source-database-id", "db1", "--table-ids", "t1",
            "--target-workspace-ids", "w2"},
           name},
          {{"source-tables"}, source},
          {{"update-publish"}, id},
          {{"delete-publish"}, id},
          // The name is checked before the ID.
          {{"subscribe"}, name},
          {{"subscribe", "--subscription-id", "s1"}, name},
          {{"subscribe", "--sub-name", "mine"}, id},
          {{"unsubscribe"}, id},
          // A dot segment would name another resource once the path is resolved.
          {{"delete-publish", "--publish-id", ".."}, "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n"},
          {{"update-publish", "--publish-id", "."}, "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n"},
          {{"subscribe", "--subscription-id", "..", "--sub-name", "x"},
           "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n"},
          {{"source-tables", "--source-database-id", ".."},
           "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n"},
      });
  // After every refusal the server has recorded nothing, which shows that all these checks run
  // before any request.
  EXPECT_TRUE(server.requests().empty());
}

// With no workspace anywhere every word stops at the resolution error,
// before any check of its own values.
TEST_F(DataShareTest, MissingWorkspaceSendsNothing) {
  // One argument line per subcommand with no options at all, so each word would also fail its own
  // checks if the workspace were found.
  std::vector<std::vector<std::string>> lines;
  // The twelve words are the same ones that WordUsage lists; each literal is copied into a
  // std::string for the line.
  for (const std::string word : {"publishes", "workspace-names-result", "resolve-workspace-names", "publish-summary",
                                 "source-tables", "check-publish-name", "create-publish", "update-publish",
                                 "delete-publish", "subscriptions", "subscribe", "unsubscribe"}) {
    lines.push_back({"data-share", word});
  }
  // Words like create-publish, which would otherwise stop at a missing name, show that the
  // workspace error comes first.
  ExpectNoWorkspace(lines);
}

// GroupUsage checks the group's usage text, then -h given after a word.
TEST_F(DataShareTest, GroupUsage) {
  ExpectGroupUsage("data-share", "create-publish");
  // -h after publishes writes to standard error the text stored in usage/data-share.txt, with exit
  // status 0 and no request.
  CliResult r = Run({"data-share", "publishes", "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, TestData("usage/data-share.txt"));
  EXPECT_TRUE(server.requests().empty());
}

// Option lines in the usage layout: two spaces, -name and type, a newline, then four spaces and a
// tab before the description.
constexpr char kIDsOpt[] = "  -ids string\n    \tids (comma-separated)\n";
constexpr char kSourceOpt[] = "  -source-database-id string\n    \tsource database ID\n";
// The description text "publishID" is kept as the usage prints it.
constexpr char kPublishIDOpt[] = "  -publish-id string\n    \tpublishID\n";
constexpr char kSubscriptionIDOpt[] = "  -subscription-id string\n    \tsubscriptionID\n";

// WordUsage builds each word's expected usage from the group, the service name and the shared
// workspace option, plus the word, the SDK method name and the word's own option lines.
const UsageText WordUsage("data-share", "DataShareService", kWorkspaceOpt);

TEST_F(DataShareTest, WordUsage) {
  // Option lines are in alphabetical order by flag name: for subscribe, -sub-name comes before
  // -subscription-id because '-' sorts before 's'. Words without options pass "".
  ExpectWordUsages(
      "data-share",
      {
          {"publishes", WordUsage("publishes", "Publishes", "")},
          {"workspace-names-result", WordUsage("workspace-names-result", "WorkspaceNamesResult", kIDsOpt)},
          {"resolve-workspace-names", WordUsage("resolve-workspace-names", "ResolveWorkspaceNames", kIDsOpt)},
          {"publish-summary", WordUsage("publish-summary", "PublishSummary", "")},
          {"source-tables", WordUsage("source-tables", "SourceTables", kSourceOpt)},
          {"check-publish-name", WordUsage("check-publish-name", "CheckPublishName", "")},
          {"create-publish", WordUsage("create-publish", "CreatePublish",
                                       std::string("  -name string\n    \tname\n") + kSourceOpt +
                                           "  -table-ids string\n"
                                           "    \tZenquist table rel_ids (comma-separated; required for selected)\n"
                                           "  -table-scope-mode string\n"
                                           "    \ttable scope mode: all or selected (default \"selected\")\n"
                                           "  -target-workspace-ids string\n"
                                           "    \ttarget workspace IDs (comma-separated)\n")},
          {"update-publish", WordUsage("update-publish", "UpdatePublish", kPublishIDOpt)},
          {"delete-publish", WordUsage("delete-publish", "DeletePublish", kPublishIDOpt)},
          {"subscriptions", WordUsage("subscriptions", "Subscriptions", "")},
          {"subscribe", WordUsage("subscribe", "Subscribe",
                                  std::string("  -sub-name string\n    \tsubName\n") + kSubscriptionIDOpt)},
          {"unsubscribe", WordUsage("unsubscribe", "Unsubscribe", kSubscriptionIDOpt)},
      });
}

// What the command line never sets: the SDK's options, query options and
// its own checks.
TEST_F(DataShareTest, SDKCalls) {
  // svc is bound to workspace ws1; client->DataShare("") below gives a service with no workspace,
  // used to reach ErrWorkspaceRequired.
  const sdk::DataShareService svc = client->DataShare("ws1");

  // all is a valid scope: mode "all" with no object IDs.
  pb::DataShareScope all;
  all.set_mode("all");
  pb::DataShareScope emptyID;  // an empty entry still counts as a table
  // Mode "selected" with one entry, "", is still valid, because only the count of entries is
  // checked, not their contents.
  emptyID.set_mode("selected");
  emptyID.add_object_ids("");
  pb::DataShareScope odd;
  // odd has mode "any", which create refuses; the update cases show that an update sends it
  // unchanged.
  odd.set_mode("any");
  odd.add_object_ids("t1");
  pb::DataSharePublish pub;

  // Refused before anything is sent.
  EXPECT_EQ(svc.CreatePublish(bg, "", "", std::nullopt, {}, &pub), sdk::ErrNameRequired);
  // No scope at all (nullopt) gives ErrTableScopeRequired, the same error as a scope with a bad
  // mode on the next line.
  EXPECT_EQ(svc.CreatePublish(bg, "n", "db1", std::nullopt, {"w2"}, &pub), sdk::ErrTableScopeRequired);
  EXPECT_EQ(svc.CreatePublish(bg, "n", "db1", odd, {"w2"}, &pub), sdk::ErrTableScopeRequired);
  // An empty target list is refused even when the scope is valid.
  EXPECT_EQ(svc.CreatePublish(bg, "n", "db1", all, {}, &pub), sdk::ErrTargetWorkspaceRequired);
  // All other arguments are valid here, so the only failing check is the empty workspace.
  EXPECT_EQ(client->DataShare("").CreatePublish(bg, "n", "db1", all, {"w2"}, &pub), sdk::ErrWorkspaceRequired);
  pb::DataShareSubscriptionListResult subs;
  // Subscriptions takes no values, yet it still checks the workspace before sending.
  EXPECT_EQ(client->DataShare("").Subscriptions(bg, &subs), sdk::ErrWorkspaceRequired);
  pb::DataShareSubscription sub;
  // With both the ID and the name empty, the name error comes back, so Subscribe checks the name
  // first, as in the CLI cases.
  EXPECT_EQ(svc.Subscribe(bg, "", "", &sub), sdk::ErrNameRequired);
  // None of the calls above reached the server.
  EXPECT_TRUE(server.requests().empty());

  pb::DataSharePublishListResult list;
  pb::CheckNameResult check;
  pb::DataShareSourceTableListResult tables;
  pb::DataShareWorkspaceNameListResult names;
  // Each SdkCall holds a label, the call, the expected method, the path with its query and, where
  // one is sent, the body. Bodies have their keys sorted: name, remark, source_database_id,
  // table_scope, target_workspace_ids. For updates, an empty target list is left out (body {}),
  // but an empty remark is sent, and an empty scope is sent as {}.
  const std::vector<SdkCall> cases = {
      {"a remark is sent even when empty; the body's keys are sorted",
       [&] { return svc.CreatePublish(bg, "n", "db1", emptyID, {"w2"}, &pub, {sdk::WithDataSharePublishRemark("")}); },
       "POST", "/data-share/publishes",
       R"({"name":"n","remark":"","source_database_id":"db1","table_scope":{"mode":"selected","object_ids":[""]},)"
       R"("target_workspace_ids":["w2"]})"},
      {"the later option for the same field wins",
       [&] {
         // Two remark options are given; the body carries "b", so later options overwrite earlier
         // ones.
         return svc.CreatePublish(bg, "n", "db1", all, {"w2"}, &pub,
                                  {sdk::WithDataSharePublishRemark("a"), sdk::WithDataSharePublishRemark("b")});
       },
       "POST", "/data-share/publishes",
       R"({"name":"n","remark":"b","source_database_id":"db1","table_scope":{"mode":"all"},"target_workspace_ids":["w2"]})"},
      {"an update with an empty target list sends {}",
       [&] { return svc.UpdatePublish(bg, "p1", &pub, {sdk::WithDataSharePublishUpdateTargetWorkspaceIDs({})}); },
       "PUT", "/data-share/publishes/p1", "{}"},
      {"an update's empty remark is sent",
       [&] { return svc.UpdatePublish(bg, "p1", &pub, {sdk::WithDataSharePublishUpdateRemark("")}); }, "PUT",
       "/data-share/publishes/p1", R"({"remark":""})"},
      {"an update may carry any scope",
       [&] {
         // odd passes here although create refuses it, since updates do not run the scope check.
         return svc.UpdatePublish(bg, "p1", &pub,
                                  {sdk::WithDataSharePublishUpdateRemark("r"),
                                   sdk::WithDataSharePublishUpdateTargetWorkspaceIDs({"w2", "w3"}),
                                   sdk::WithDataSharePublishUpdateTableScope(odd)});
       },
       "PUT", "/data-share/publishes/p1",
       R"({"remark":"r","table_scope":{"mode":"any","object_ids":["t1"]},"target_workspace_ids":["w2","w3"]})"},
      {"an update's empty scope is sent as {}",
       [&] { return svc.UpdatePublish(bg, "p1", &pub, {sdk::WithDataSharePublishUpdateTableScope({})}); }, "PUT",
       "/data-share/publishes/p1", R"({"table_scope":{}})"},
      {"paging of publishes",
       [&] {
         // Paging is sent only through options, as page=2&page_size=50; the command line never
         // sets it.
         return svc.Publishes(bg, &list, {sdk::WithPage(2), sdk::WithPageSize(50)});
       },
       "GET", "/data-share/publishes?page=2&page_size=50"},
      {"the name check's query is the caller's",
       [&] { return svc.CheckPublishName(bg, &check, {sdk::WithQueryParam("name", "a b&c")}); }, "GET",
       "/data-share/publishes/check-name?name=a+b%26c"},
      {"source tables with paging", [&] { return svc.SourceTables(bg, "db 1", &tables, {sdk::WithPage(1)}); }, "GET",
       "/data-share/source-databases/db%201/tables?page=1"},
      {"absent names are null", [&] { return svc.WorkspaceNamesResult(bg, std::nullopt, &names); }, "POST",
       "/data-share/workspace-names", R"({"ids":null})"},
      {"empty names are []", [&] { return svc.ResolveWorkspaceNames(bg, std::vector<std::string>{}, &names); }, "POST",
       "/data-share/workspaces/resolve-names", R"({"ids":[]})"},
  };
  // ExpectCalls runs each case and checks its request against workspace ws1. The name-check case
  // shows query encoding: "a b&c" becomes a+b%26c, while in a path the space in "db 1" becomes
  // %20.
  ExpectCalls("ws1", cases);

  // A reused record keeps nothing from an earlier call.
  list.set_total(9);
  // Stale values go in first, so the next call shows whether the record is cleared before
  // decoding.
  list.add_list()->set_id("old");
  // The reply's data holds only page 3, so any total or list left afterwards would come from the
  // earlier state.
  server.Reply(200, Envelope(R"({"page":3})"));
  ASSERT_EQ(svc.Publishes(bg, &list), nullptr);
  // total and list are back to defaults and page is 3, so the record is cleared, then the data is
  // decoded into it.
  EXPECT_EQ(list.total(), 0);
  EXPECT_EQ(list.list_size(), 0);
  EXPECT_EQ(list.page(), 3);

  // An empty success body decodes nothing: the record must still come back
  // empty rather than holding the earlier call's data.
  list.set_total(9);
  // Same stale state again, this time followed by a reply with an empty body.
  list.add_list()->set_id("old");
  server.Reply(200, "");
  ASSERT_EQ(svc.Publishes(bg, &list), nullptr);
  // ByteSizeLong of 0 means every field is at its default, so the record is cleared even when
  // nothing is decoded.
  EXPECT_EQ(list.ByteSizeLong(), 0u);
}

// The table proves the rule case by case: a scope is valid only when its mode is exactly "all"
// with no IDs, or exactly "selected" with at least one ID, even an empty one. No scope, an empty
// mode, other casing or surrounding spaces are invalid.
TEST(DataShareScopeRule, ValidScopes) {
  struct Case {
    std::optional<std::string> mode;  // nullopt: no scope at all
    std::vector<std::string> ids;
    bool valid;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}, false},  {"all", {}, true},           {"all", {"t1"}, false}, {"selected", {}, false},
      {"selected", {"t1"}, true}, {"selected", {""}, true},    {"", {}, false},        {"", {"t1"}, false},
      {"ALL", {}, false},         {"Selected", {"t1"}, false}, {"all ", {}, false},    {" selected", {"t1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.value_or("<none>") + " with " + std::to_string(c.ids.size()) + " IDs");
    std::optional<pb::DataShareScope> scope;
    // A scope is built only when a mode is given, so the nullopt case passes validDataShareScope
    // an empty optional.
    if (c.mode) {
      scope.emplace();
      scope->set_mode(*c.mode);
      for (const auto& id : c.ids) scope->add_object_ids(id);
    }
    EXPECT_EQ(sdk::validDataShareScope(scope), c.valid);
  }
}

// Schema compares each message in the data_share proto file field by field: name=number, type, and
// JSON name.
TEST(DataShareRecords, Schema) {
  // Each line gives a message, then the fields it keeps reserved, then its fields. Protobuf
  // forbids reusing reserved numbers and names, so retired members such as obj_id cannot return
  // under another meaning; as DecodeAndPrint shows, decoding them fails.
  const char want[] =
      R"(PublishSummaryResult: total=1 int64 json=total; target_total=2 int64 json=target_total
CheckNameResult: available=1 bool json=available
DataSharePublishTarget: workspace_id=1 string json=workspace_id; workspace_name=2 string json=workspace_name
DataShareWorkspaceName: id=1 string json=id; name=2 string json=name
DataShareWorkspaceNameListResult: workspaces=1 repeated DataShareWorkspaceName json=workspaces
DataShareScope: mode=1 string json=mode; object_ids=2 repeated string json=object_ids
DataShareSourceTable: id=1 string json=id; name=2 string json=name
DataShareSourceTableListResult: list=1 repeated DataShareSourceTable json=list; total=2 int64 json=total; page=3 int32 json=page; page_size=4 int32 json=page_size
DataSharePublish: reserved 3-7; reserved "obj_id"; reserved "obj_name"; reserved "obj_type"; reserved "obj_path"; reserved "tables"; id=1 string json=id; name=2 string json=name; targets=8 repeated DataSharePublishTarget json=targets; permission=9 string json=permission; remark=10 string json=remark; created_by=11 string json=created_by; created_at=12 string json=created_at; updated_at=13 string json=updated_at; obj_display_name=14 string json=obj_display_name; obj_display_path=15 string json=obj_display_path; source_database_id=16 string json=source_database_id; zq_database_name=17 string json=zq_database_name; table_scope=18 DataShareScope json=table_scope
DataSharePublishListResult: list=1 repeated DataSharePublish json=list; total=2 int64 json=total; page=3 int32 json=page; page_size=4 int32 json=page_size
DataShareSubscription: reserved 3-6; reserved 13; reserved 14; reserved "obj_name"; reserved "obj_type"; reserved "obj_path"; reserved "tables"; reserved "sub_location_id"; reserved "sub_location_path"; id=1 string json=id; pub_name=2 string json=pub_name; source_workspace_id=7 string json=source_workspace_id; source_workspace_name=8 string json=source_workspace_name; publisher=9 string json=publisher; published_at=10 string json=published_at; status=11 string json=status; sub_name=12 string json=sub_name; subscribed_by=15 string json=subscribed_by; created_at=16 string json=created_at; obj_display_name=17 string json=obj_display_name; obj_display_path=18 string json=obj_display_path; source_database_id=19 string json=source_database_id; zq_database_name=20 string json=zq_database_name; table_scope=21 DataShareScope json=table_scope; target_database_id=22 string json=target_database_id
DataShareSubscriptionListResult: list=1 repeated DataShareSubscription json=list; total=2 int64 json=total; page=3 int32 json=page; page_size=4 int32 json=page_size
)";
  // The descriptor's file is checked against the path product/data_share.proto and against want.
  ExpectSchema(pb::DataSharePublish::descriptor()->file(), "product/data_share.proto", {}, want);
}

// Only the snake_case member names are read; printing leaves empty members out.
TEST(DataShareRecords, DecodeAndPrint) {
  // Each RecordCase gives a label, the record to fill, the input JSON, the expected print, and the
  // member name the error must contain when decoding fails ("" when it succeeds).
  pb::DataSharePublishListResult list;
  pb::PublishSummaryResult summary;
  pb::DataSharePublish publish;
  pb::DataShareSubscription subscription;
  // Traced: total "7" as text decodes to the int64 7 and prints as a number. pageSize,
  // targetTotal, objectIds and zqDatabaseName are refused even though only their spelling differs
  // from real members. The reserved names obj_id and sub_location_id are refused too. A scope with
  // an empty mode and an empty list still prints, as {}, because the scope itself is set.
  const std::vector<RecordCase> cases = {
      {"page_size decodes", &list, R"({"page":1,"page_size":20,"total":"7"})",
       "{\n  \"total\": 7,\n  \"page\": 1,\n  \"page_size\": 20\n}\n", ""},
      {"pageSize is unknown", &list, R"({"pageSize":20})", "", "pageSize"},
      {"targetTotal is unknown", &summary, R"({"targetTotal":1})", "", "targetTotal"},
      {"objectIds is unknown", &publish, R"({"table_scope":{"mode":"all","objectIds":[]}})", "", "objectIds"},
      {"a retired member is unknown", &publish, R"({"obj_id":"x"})", "", "obj_id"},
      {"a retired subscription member is unknown", &subscription, R"({"sub_location_id":"x"})", "", "sub_location_id"},
      {"zqDatabaseName is unknown", &subscription, R"({"zqDatabaseName":"zq"})", "", "zqDatabaseName"},
      {"an empty scope prints as {}", &publish, R"({"id":"p1","table_scope":{"mode":"","object_ids":[]}})",
       "{\n  \"id\": \"p1\",\n  \"table_scope\": {}\n}\n", ""},
  };
  // Each case is decoded into its record, then either the print or the error text is compared.
  testing::ExpectDecodeAndPrint(cases);
}

}  // namespace
}  // namespace dux::testing

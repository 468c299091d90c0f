// The `workflow` words of the workitem catalog, workitem API services,
// dynamic services and workflow templates, end to end, with the
// WorkflowService calls underneath them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/workflow/template.h"
#include "product-sdk/workflow/workflow.h"
#include "product-sdk/workflow/workitem.h"
#include "support/api_case.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

// Adds nothing to ApiCaseTest; every test below runs on that fixture and uses its server, client
// and bg without declaring them here.
class WorkflowWorkitemTest : public ApiCaseTest {};

// Base route for the catalog and for every workitem API service call; the expected request paths
// below are built on it.
const char kCatalog[] = "/workflow/v2/workitems/catalog";

// Appends rest verbatim, with no slash or escaping added, so callers pass the leading slash and
// the already-escaped segment: Catalog("/a%2Fb%20c") gives
// "/workflow/v2/workitems/catalog/a%2Fb%20c".
std::string Catalog(const std::string& rest) { return kCatalog + rest; }

// Every word's usage, split from one file of the exact bytes.
TEST_F(WorkflowWorkitemTest, WordUsageTexts) {
  // One file holds the usage text of every word; it is split per word before the count and the
  // per-word checks.
  const std::vector<WordUsage> words = SplitWordUsages("workflow", TestData("workflow/workitem_usage.txt"));
  // Fourteen is the number of workflow words, the same fourteen listed in
  // MissingWorkspaceSendsNothing.
  ASSERT_EQ(words.size(), 14u);
  ExpectWordUsages("workflow", words);
}

// A reply that uses every kind of member. Against kServiceOut it shows the decoding: operator_id
// arrives as a string and prints as a number with all its digits; timeout_seconds 0 and deployment
// null drop out; body_example prints with sorted keys and "<" escaped.
const char kService[] =
    R"({"service":{"operator_id":"9007199254740993","node_id":"a/b","version":"1.0","status":"enabled",)"
    R"("timeout_seconds":0,"max_concurrency":2,"invoke":{"method":"POST","path":"/x","body_example":{"b":1,"a":"<"}},)"
    R"("deployment":null,"api_service_id":"s1"}})";
// Printed form of kService: two-space indent, a trailing newline, and members with zero or null
// values left out.
const char kServiceOut[] = R"({
  "service": {
    "operator_id": 9007199254740993,
    "node_id": "a/b",
    "version": "1.0",
    "status": "enabled",
    "max_concurrency": 2,
    "invoke": {
      "method": "POST",
      "path": "/x",
      "body_example": {
        "a": "\u003c",
        "b": 1
      }
    },
    "api_service_id": "s1"
  }
}
)";
// Smallest service reply, shared by the publish, enable and disable cases, whose point is the
// request they send rather than the output.
const char kShortService[] = R"({"service":{"operator_id":7,"status":"disabled"}})";
const char kShortServiceOut[] = "{\n  \"service\": {\n    \"operator_id\": 7,\n    \"status\": \"disabled\"\n  }\n}\n";

// The member name CASE_ID is matched case-insensitively to case_id. The nested result keeps its
// own key order (b before a) and its null member, while the empty error and the unknown extra are
// dropped, as kDynamicResultOut shows.
const char kDynamicResult[] =
    R"({"CASE_ID":"c1","run_id":"r1","status":"done","result":{"b":[1, 2],"a":null},"error":"","result_url":"u",)"
    R"("extra":{"x":1}})";
const char kDynamicResultOut[] = R"({
  "case_id": "c1",
  "run_id": "r1",
  "status": "done",
  "result": {
    "b": [
      1,
      2
    ],
    "a": null
  },
  "result_url": "u"
}
)";

// Each case gives the arguments, the canned replies, the requests expected in order and the exact
// stdout. A request is method, path, workspace, optional body and a fifth value. Cases with
// kRoleConfig expect workspace w1 and the fifth value "12"; cases that pass --workspace-id without
// a config expect neither.
TEST_F(WorkflowWorkitemTest, Workitems) {
  // The file spells the member as "Version" and holds a different value from the inline --json, so
  // the request body shows which source was used.
  const std::string file = WriteFile("publish.json", R"({"Version":"from-file"})");
  // In the first case, n2 prints only node_id because its empty tags and false stream are dropped.
  // An empty item list prints as {}. A node ID goes into the path as one escaped segment ("a/b c"
  // becomes a%2Fb%20c). The version query is form-encoded: " " becomes "+" and "a&b" becomes
  // a%26b. Publish matches member names in any case but ignores snake_case spellings. It drops
  // zero and keeps -1, and a later null leaves an earlier value standing. Request bodies come out
  // with sorted keys, except that a payload keeps its own order.
  RunCases({
      {.name = "workitem-catalog",
       .config = kRoleConfig,
       .args = {"workflow", "workitem-catalog"},
       .replies = {Ok(R"({"items":[{"node_id":"n1","display_name":"N","tags":["a"],"stream":true},)"
                      R"({"node_id":"n2","tags":[],"stream":false}],"total":2})")},
       .requests = {{"GET", kCatalog, "w1", std::nullopt, "12"}},
       .out =
           "{\n  \"items\": [\n    {\n      \"node_id\": \"n1\",\n      \"display_name\": \"N\",\n      \"tags\": [\n"
           "        \"a\"\n      ],\n      \"stream\": true\n    },\n    {\n      \"node_id\": \"n2\"\n    }\n  ],\n"
           "  \"total\": 2\n}\n"},
      {.name = "an empty catalog prints an empty object",
       .config = kRoleConfig,
       .args = {"workflow", "workitem-catalog"},
       .replies = {Ok(R"({"items":[],"total":0})")},
       .requests = {{"GET", kCatalog, "w1", std::nullopt, "12"}},
       .out = "{}\n"},
      {.name = "workitem-catalog-item: the data is the item, printed with sorted keys",
       .config = kRoleConfig,
       .args = {"workflow", "workitem-catalog-item", "--node-id", "a/b c"},
       .replies = {Ok(R"({"z":1,"node_id":"n","item":{"b":[],"a":null}})")},
       .requests = {{"GET", Catalog("/a%2Fb%20c"), "w1", std::nullopt, "12"}},
       .out =
           "{\n  \"item\": {\n    \"item\": {\n      \"a\": null,\n      \"b\": []\n    },\n    \"node_id\": \"n\",\n"
           "    \"z\": 1\n  }\n}\n"},
      {.name = "get-workitem-api-service sends the version as the query",
       .config = kRoleConfig,
       .args = {"workflow", "get-workitem-api-service", "--node-id", "a/b", "--version", "1.0"},
       .replies = {Ok(kService)},
       .requests = {{"GET", Catalog("/a%2Fb/api-service?version=1.0"), "w1", std::nullopt, "12"}},
       .out = kServiceOut},
      {.name = "a version of one blank is sent form-encoded",
       .args = {"workflow", "get-workitem-api-service", "--workspace-id", "w2", "--node-id", "n1", "--version", " "},
       .replies = {Ok(kShortService)},
       .requests = {{"GET", Catalog("/n1/api-service?version=+"), "w2"}},
       .out = kShortServiceOut},
      {.name = "publish-workitem-api-service: a member name in any case",
       .config = kRoleConfig,
       .args = {"workflow", "publish-workitem-api-service", "--node-id", "n1", "--json", R"({"version":"1"})"},
       .replies = {Ok(kShortService)},
       .requests = {{"POST", Catalog("/n1/api-service"), "w1", R"({"version":"1"})", "12"}},
       .out = kShortServiceOut},
      {.name = "publish-workitem-api-service: every setting; snake_case names fill nothing, zero is not sent",
       .config = kRoleConfig,
       .args = {"workflow", "publish-workitem-api-service", "--node-id", "n1", "--json",
                R"({"VERSION":"2","computeresourceid":"c1","compute_resource_id":"no","TimeoutSeconds":-1,)"
                R"("maxConcurrency":0,"RateLimitPerMin":5,"rate_limit_per_min":9,"Other":[1]})"},
       .replies = {Ok(kShortService)},
       .requests = {{"POST", Catalog("/n1/api-service"), "w1",
                     R"({"compute_resource_id":"c1","rate_limit_per_min":5,"timeout_seconds":-1,"version":"2"})",
                     "12"}},
       .out = kShortServiceOut},
      {.name = "publish-workitem-api-service: a null member leaves the member as it was",
       .config = kRoleConfig,
       .args = {"workflow", "publish-workitem-api-service", "--node-id", "n1", "--json",
                R"({"Version":"1","version":null,"TimeoutSeconds":null})"},
       .replies = {Ok(kShortService)},
       .requests = {{"POST", Catalog("/n1/api-service"), "w1", R"({"version":"1"})", "12"}},
       .out = kShortServiceOut},
      {.name = "publish-workitem-api-service: the file wins over the inline text",
       .config = kRoleConfig,
       .args = {"workflow", "publish-workitem-api-service", "--node-id", "n1", "--json", R"({"version":"inline"})",
                "--json-file", file},
       .replies = {Ok(kShortService)},
       .requests = {{"POST", Catalog("/n1/api-service"), "w1", R"({"version":"from-file"})", "12"}},
       .out = kShortServiceOut},
      {.name = "invoke-workitem-api-service: the payload goes out as its JSON, its own key order kept",
       .config = kRoleConfig,
       .args = {"workflow", "invoke-workitem-api-service", "--node-id", "n1", "--json",
                R"({"ServiceName":"s","type":"t","Version":"1","payload":{"b":1, "a":[1, 2], "c":"<"}})"},
       .replies = {Ok(R"({"result":{"case_id":"c1","status":"done","result":null,"error":""}})")},
       .requests = {{"POST", Catalog("/n1/api-service/invoke"), "w1",
                     R"({"payload":{"b":1,"a":[1,2],"c":"\u003c"},"service_name":"s","type":"t","version":"1"})",
                     "12"}},
       .out =
           "{\n  \"result\": {\n    \"case_id\": \"c1\",\n    \"status\": \"done\",\n    \"result\": null\n  }\n}\n"},
      {.name = "invoke-workitem-api-service: a null payload is a payload",
       .config = kRoleConfig,
       .args = {"workflow", "invoke-workitem-api-service", "--node-id", "n1", "--json",
                R"({"servicename":"s","TYPE":"t","version":"1","Payload":null})"},
       .replies = {Ok(R"({"result":{"case_id":"c2","result":{"ok":true}}})")},
       .requests = {{"POST", Catalog("/n1/api-service/invoke"), "w1",
                     R"({"payload":null,"service_name":"s","type":"t","version":"1"})", "12"}},
       .out = "{\n  \"result\": {\n    \"case_id\": \"c2\",\n    \"result\": {\n      \"ok\": true\n    }\n  }\n}\n"},
      {.name = "invoke-dynamic-service puts the resolved workspace in the path",
       .config = kRoleConfig,
       .args = {"workflow", "invoke-dynamic-service", "--json", R"({"ServiceName":"s","Payload":[1,2]})"},
       .replies = {Ok(kDynamicResult)},
       .requests = {{"POST", "/workspaces/w1/dynamic-services/invoke", "w1", R"({"payload":[1,2],"service_name":"s"})",
                     "12"}},
       .out = kDynamicResultOut},
      {.name = "invoke-dynamic-service escapes the workspace as one segment",
       .args = {"workflow", "invoke-dynamic-service", "--workspace-id", "a/b", "--json",
                R"({"ServiceName":"s","Payload":"x","VersionNumber":3})"},
       .replies = {Ok(R"({"status":"queued"})")},
       .requests = {{"POST", "/workspaces/a%2Fb/dynamic-services/invoke", "a/b",
                     R"({"payload":"x","service_name":"s","version_number":3})"}},
       .out = "{\n  \"status\": \"queued\"\n}\n"},
      {.name = "invoke-workflow-dynamic-service: a null result is kept and printed",
       .config = kRoleConfig,
       .args = {"workflow", "invoke-workflow-dynamic-service", "--json",
                R"({"servicename":"s","payload":{"k":"v"},"versionNumber":-2})"},
       .replies = {Ok(R"({"case_id":"c9","result":null})")},
       .requests = {{"POST", "/workflow/v2/dynamic-services/invoke", "w1",
                     R"({"payload":{"k":"v"},"service_name":"s","version_number":-2})", "12"}},
       .out = "{\n  \"case_id\": \"c9\",\n  \"result\": null\n}\n"},
      {.name = "enable-workitem-api-service posts {} with the version",
       .config = kRoleConfig,
       .args = {"workflow", "enable-workitem-api-service", "--node-id", "n1", "--version", "2"},
       .replies = {Ok(kShortService)},
       .requests = {{"POST", Catalog("/n1/api-service/enable?version=2"), "w1", "{}", "12"}},
       .out = kShortServiceOut},
      {.name = "disable-workitem-api-service posts {} with the version",
       .config = kRoleConfig,
       .args = {"workflow", "disable-workitem-api-service", "--node-id", "n/1", "--version", "a&b"},
       .replies = {Ok(kShortService)},
       .requests = {{"POST", Catalog("/n%2F1/api-service/disable?version=a%26b"), "w1", "{}", "12"}},
       .out = kShortServiceOut},
      {.name = "an empty success body is an empty result, the wrapped detail's too",
       .config = kRoleConfig,
       .args = {"workflow", "workitem-catalog-item", "--node-id", "n1"},
       .replies = {Response(200, "")},
       .requests = {{"GET", Catalog("/n1"), "w1", std::nullopt, "12"}},
       .out = "{}\n"},
      {.name = "an empty success body is an empty dynamic-service result",
       .config = kRoleConfig,
       .args = {"workflow", "invoke-dynamic-service", "--json", R"({"ServiceName":"s","Payload":1})"},
       .replies = {Response(200, "")},
       .requests = {{"POST", "/workspaces/w1/dynamic-services/invoke", "w1", R"({"payload":1,"service_name":"s"})",
                     "12"}},
       .out = "{}\n"},
      {.name = "payload and result keep their own text: escapes and number spellings",
       .config = kRoleConfig,
       .args = {"workflow", "invoke-workflow-dynamic-service", "--json",
                R"({"ServiceName":"s","Payload":["\u0041\/", 1.0, 1e2, "<\u2028>"]})"},
       .replies = {Ok(R"({"Result":["\u0041", 1.0, 1E2, "&"],"RESULT_URL":"u&"})")},
       .requests = {{"POST", "/workflow/v2/dynamic-services/invoke", "w1",
                     R"({"payload":["\u0041\/",1.0,1e2,"\u003c\u2028\u003e"],"service_name":"s"})", "12"}},
       .out = "{\n  \"result\": [\n    \"\\u0041\",\n    1.0,\n    1E2,\n    \"\\u0026\"\n  ],\n"
              "  \"result_url\": \"u\\u0026\"\n}\n"},
      {.name = "the -o switch changes nothing",
       .config = kRoleConfig,
       .args = {"-o", "workflow", "invoke-workflow-dynamic-service", "--json", R"({"ServiceName":"s","Payload":1})"},
       .replies = {Ok(R"({"case_id":"c1"})")},
       .requests = {{"POST", "/workflow/v2/dynamic-services/invoke", "w1", R"({"payload":1,"service_name":"s"})",
                     "12"}},
       .out = "{\n  \"case_id\": \"c1\"\n}\n"},
  });
}

// The reply's runtime_fields prints as input_form. created_at is a string that prints as a
// seconds/nanos object, with the fractional ".5" second becoming nanos 500000000.
const char kTemplate[] =
    R"({"id":3,"workspace_id":"w1","name":"t","dsl_yaml":"a: 1","runtime_fields":"f","is_builtin":true,)"
    R"("created_at":"2024-01-02T03:04:05.5Z"})";
// Printed form of kTemplate; runtime_fields has been renamed input_form and created_at has been
// split into seconds and nanos.
const char kTemplateOut[] = R"({
  "id": 3,
  "workspace_id": "w1",
  "name": "t",
  "dsl_yaml": "a: 1",
  "input_form": "f",
  "is_builtin": true,
  "created_at": {
    "seconds": 1704164645,
    "nanos": 500000000
  }
}
)";

// The reply data for the list is a bare JSON array, printed under a "templates" key. The second
// element has id 0, is_builtin false and input_form "g", and prints as input_form alone. This
// shows that both the runtime_fields and the input_form spelling fill the same field. Both an
// empty body and [] print {}.
TEST_F(WorkflowWorkitemTest, Templates) {
  // The create case passes " n " and "a: <1>" to show that nothing is trimmed and that < and > are
  // escaped in the body. The update case uses PUT. The delete case expects neither a body nor the
  // fifth value.
  RunCases({
      {.name = "workflow-templates: the data is a bare array; both names of the input form",
       .config = kRoleConfig,
       .args = {"workflow", "workflow-templates"},
       .replies = {Ok(std::string("[") + kTemplate + R"(,{"id":0,"input_form":"g","is_builtin":false}])")},
       .requests = {{"GET", "/workflow-templates", "w1", std::nullopt, "12"}},
       .out =
           "{\n  \"templates\": [\n    {\n      \"id\": 3,\n      \"workspace_id\": \"w1\",\n      \"name\": \"t\",\n"
           "      \"dsl_yaml\": \"a: 1\",\n      \"input_form\": \"f\",\n      \"is_builtin\": true,\n"
           "      \"created_at\": {\n        \"seconds\": 1704164645,\n        \"nanos\": 500000000\n      }\n    },\n"
           "    {\n      \"input_form\": \"g\"\n    }\n  ]\n}\n"},
      {.name = "an empty success body is an empty template list",
       .config = kRoleConfig,
       .args = {"workflow", "workflow-templates"},
       .replies = {Response(200, "")},
       .requests = {{"GET", "/workflow-templates", "w1", std::nullopt, "12"}},
       .out = "{}\n"},
      {.name = "an empty template list prints an empty object",
       .config = kRoleConfig,
       .args = {"workflow", "workflow-templates"},
       .replies = {Ok("[]")},
       .requests = {{"GET", "/workflow-templates", "w1", std::nullopt, "12"}},
       .out = "{}\n"},
      {.name = "get-workflow-template escapes the ID",
       .config = kRoleConfig,
       .args = {"workflow", "get-workflow-template", "--template-id", "a/b"},
       .replies = {Ok(kTemplate)},
       .requests = {{"GET", "/workflow-templates/a%2Fb", "w1", std::nullopt, "12"}},
       .out = kTemplateOut},
      {.name = "create-workflow-template sends exactly the name and the definition, untrimmed",
       .config = kRoleConfig,
       .args = {"workflow", "create-workflow-template", "--name", " n ", "--dsl-yaml", "a: <1>"},
       .replies = {Ok(kTemplate)},
       .requests = {{"POST", "/workflow-templates", "w1", R"({"dsl_yaml":"a: \u003c1\u003e","name":" n "})", "12"}},
       .out = kTemplateOut},
      {.name = "update-workflow-template sends PUT with the name and the definition",
       .config = kRoleConfig,
       .args = {"workflow", "update-workflow-template", "--template-id", "7", "--name", "n", "--dsl-yaml", "d"},
       .replies = {Ok(R"({"id":7})")},
       .requests = {{"PUT", "/workflow-templates/7", "w1", R"({"dsl_yaml":"d","name":"n"})", "12"}},
       .out = "{\n  \"id\": 7\n}\n"},
      {.name = "delete-workflow-template prints the returned record",
       .args = {"workflow", "delete-workflow-template", "--workspace-id", "w2", "--template-id", "7"},
       .replies = {Ok(R"({"message":"deleted"})")},
       .requests = {{"DELETE", "/workflow-templates/7", "w2"}},
       .out = "{\n  \"message\": \"deleted\"\n}\n"},
  });
}

// JSON input: null leaves the input empty, a member of the wrong type or a
// top-level value that is no object is refused, unknown members are ignored.
// The templates of a word that only prints them stay the reply's text, every
// element checked in turn, and print a template at a time: the same bytes,
// or the same error naming the same element, as the list decoded whole.
TEST_F(WorkflowWorkitemTest, HeldTemplatesPrintWhatTheWholeListPrints) {
  // Builds 2000 templates, each followed by a comma, and leaves the array open. Each case closes
  // it, either with one more valid element or with "5]". With "5]" the bad element sits at index
  // 2000, deep in the list.
  std::string many = "[";
  for (int i = 0; i < 2000; ++i)
    many += "{\"id\":" + std::to_string(i) + ",\"name\":\"t<" + std::to_string(i) + ">\"},";
  // A reply body, and whether the recorded reply should keep it as text or fall back to decoding
  // the list whole.
  struct Case {
    std::string body;
    bool held;  // the list stays text
  };
  // The held bodies include a long envelope, an unwrapped array padded with whitespace and using
  // escapes, an envelope whose member names use escapes, and ids written as a string or as 3e0.
  // The bodies that are not held include a null element and a set of failures. The failures cover
  // a bad element, an unknown field, a duplicate key, an invalid byte, a bad escape, a negative
  // id, a bad timestamp, an object or a string as data, truncated text and trailing text.
  const std::vector<Case> cases = {
      {Envelope(std::string("[") + kTemplate + R"(,{"id":0,"input_form":"g","is_builtin":false}])"), true},
      {Envelope(many + R"({"id":1,"updated_at":"2024-01-02T03:04:05.000000001+01:00"}])"), true},
      {"  [ {\"id\" : 1 , \"name\":\"\\u00e9\\ud83d\\ude00\"} ]\n", true},
      {Envelope("[]"), true},
      {R"({"\u0063ode":0,"d\u0061ta":[{"id":7}]})", true},
      {Envelope(R"([{"id":1},{"id":"2"},{"id":3e0}])"), true},
      // A shape only the exact decoder takes: the list is read whole.
      {Envelope(R"([{"id":1},null,{"id":3}])"), false},
      // Failures, each the whole reading's own.
      {Envelope(many + "5]"), false},
      {Envelope(R"([{"id":1},{"templateKey":"k"},{"x":1}])"), false},
      {Envelope(R"([{"id":1},{"id":1,"id":2}])"), false},
      {Envelope("[{\"id\":1},{\"name\":\"\xff\"}]"), false},
      {Envelope(R"([{"id":1},{"name":"\x"}])"), false},
      {Envelope(R"([{"id":1},{"id":-1}])"), false},
      {Envelope(R"([{"id":1},{"created_at":"yesterday"}])"), false},
      {Envelope(R"({"templates":[]})"), false},
      {Envelope(R"("text")"), false},
      {R"({"code":0,"data":[{"id":1},{"id":2})", false},
      {"[{\"id\":1}] x", false},
  };
  // Every call goes through one handle bound to workspace w1, so the path and workspace stay the
  // same across both readings of a body.
  const sdk::WorkflowService svc = client->Workflows("w1");
  // Folds the call's error and the printed output into one string, so the two readings can be
  // compared even when they fail. printJSON gets the reply so that a held list can be printed from
  // the recorded text.
  auto print = [](Err err, const pb::WorkflowTemplateList& list, sdk::RecordReply& reply) {
    if (err) return "error: " + err->Text();
    std::ostringstream out;
    const Err e = cli::printJSON(out, list, reply);
    return e ? "print error: " + e->Text() : out.str();
  };
  // Each body is served twice: first decoded whole with no recording, then with a reply that
  // expects the list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 160));
    pb::WorkflowTemplateList whole;
    sdk::RecordReply none;
    server.Reply(200, c.body);
    // The baseline comes from a reply on which Expect was never called, so the list has been
    // decoded into whole.
    const std::string want = print(svc.WorkflowTemplates(bg, &whole), whole, none);
    // A reply that was never told to expect the list must not hold it.
    EXPECT_FALSE(none.Holds(whole));

    pb::WorkflowTemplateList held;
    sdk::RecordReply reply;
    // Expect has to be called before the request, so the reply knows which message to keep as
    // text.
    reply.Expect(held);
    server.Reply(200, c.body);
    // The recording reply travels on the context rather than as an argument, so the same call
    // signature serves both readings.
    const Err err = svc.WorkflowTemplates(bg.WithRecordReply(&reply), &held);
    // Whether the text is held depends only on the body: the shapes marked true are held, and
    // every other shape is decoded whole.
    EXPECT_EQ(reply.Holds(held), c.held);
    if (c.held) {
      // A held list stays unfilled, so its output can only have come from the recorded text.
      EXPECT_EQ(held.templates_size(), 0);  // printed from the text
    }
    // The held path must produce the same bytes as the whole decode, or the same error naming the
    // same element.
    EXPECT_EQ(print(err, held, reply), want);
  }
  // Two replies were queued per case; none left over means each reading made exactly one request.
  EXPECT_EQ(server.pending(), 0u);
}

// The required-member errors show the order in which invoke checks its members: service_name, then
// type, then version, then payload. A member counts as missing when only its snake_case spelling
// is given.
TEST_F(WorkflowWorkitemTest, JSONInputs) {
  const std::string service = "Error: [ErrServiceNameRequired] service_name is required\n";
  const std::string version = "Error: [ErrVersionRequired] version is required\n";
  const std::vector<std::string> publish = {"publish-workitem-api-service", "--node-id", "n1", "--json"};
  const std::vector<std::string> invoke = {"invoke-workitem-api-service", "--node-id", "n1", "--json"};
  const std::vector<std::string> dynamic = {"invoke-dynamic-service", "--json"};
  const std::vector<std::string> workflowDynamic = {"invoke-workflow-dynamic-service", "--json"};
  // Takes the prefix by value, so each call gets its own copy with the JSON text appended as the
  // --json value.
  auto with = [](std::vector<std::string> args, const std::string& json) {
    args.push_back(json);
    return args;
  };
  // Each pair is the argument list that follows the shared prefix, and the exact error text
  // expected. The missing-file case has no --node-id, yet it reports the file error, so the JSON
  // input is read before the node ID is checked. A fractional number, a quoted number and the
  // value 2147483648, which is one past the int32 maximum, are all refused by type. Malformed text
  // is reported as "parse --json".
  ExpectRefused(
      {"-workspace-id", "ws1", "workflow"},
      {
          // No input at all, and null, leave every member empty.
          {{"publish-workitem-api-service", "--node-id", "n1"}, version},
          {with(publish, "null"), version},
          {with(invoke, "null"), service},
          {with(dynamic, "null"), service},
          {with(workflowDynamic, "null"), service},
          // Unknown members, snake_case names among them, fill nothing.
          {with(publish, R"({"versions":"1","ver_sion":"1"})"), version},
          {with(invoke, R"({"service_name":"s","type":"t","version":"1","payload":{}})"), service},
          {with(invoke, R"({"ServiceName":"s"})"), "Error: [ErrTypeRequired] type is required\n"},
          {with(invoke, R"({"ServiceName":"s","Type":"t"})"), version},
          {with(invoke, R"({"ServiceName":"s","Type":"t","Version":"1","pay_load":1})"),
           "Error: [ErrPayloadRequired] payload is required\n"},
          {with(dynamic, R"({"service_name":"s","Payload":1})"), service},
          {with(workflowDynamic, R"({"ServiceName":"s","version_number":1})"),
           "Error: [ErrPayloadRequired] payload is required\n"},
          // The file's read error as the file system gives it.
          {{"invoke-workitem-api-service", "--json-file", "/missing/in.json"},
           "Error: open /missing/in.json: no such file or directory\n"},
          // Wrong types and shapes.
          {with(publish, R"({"Version":1})"),
           JSONFieldError("number", "WorkitemAPIServicePublishSpec.Version", "string")},
          {with(publish, R"({"TimeoutSeconds":1.5})"),
           JSONFieldError("number 1.5", "WorkitemAPIServicePublishSpec.TimeoutSeconds", "int64")},
          {with(publish, R"({"MaxConcurrency":"2"})"),
           JSONFieldError("string", "WorkitemAPIServicePublishSpec.MaxConcurrency", "int64")},
          {with(publish, "[]"), JSONValueError("array", "product.WorkitemAPIServicePublishSpec")},
          {with(invoke, R"({"Type":["t"]})"), JSONFieldError("array", "WorkitemAPIServiceInvokeSpec.Type", "string")},
          {with(invoke, R"("s")"), JSONValueError("string", "product.WorkitemAPIServiceInvokeSpec")},
          {with(dynamic, R"({"VersionNumber":2147483648})"),
           JSONFieldError("number 2147483648", "DynamicServiceInvokeSpec.VersionNumber", "int32")},
          {with(dynamic, "[1]"), JSONValueError("array", "product.DynamicServiceInvokeSpec")},
          {with(workflowDynamic, R"({"ServiceName":true})"),
           JSONFieldError("bool", "DynamicServiceInvokeSpec.ServiceName", "string")},
          {with(workflowDynamic, "{"), "Error: parse --json: unexpected end of JSON input\n"},
      });
}

// The error texts are shared across commands; only the order of the checks and the command differ
// between cases.
TEST_F(WorkflowWorkitemTest, ArgumentErrorsSendNothing) {
  const std::string id = "Error: [ErrIDRequired] id is required\n";
  const std::string version = "Error: [ErrVersionRequired] version is required\n";
  const std::string name = "Error: [ErrNameRequired] name is required\n";
  const std::string dsl = "Error: [ErrDSLYAMLRequired] dsl_yaml is required\n";
  const std::string good = R"({"Version":"1","ServiceName":"s","Type":"t","Payload":{}})";
  // The ".." node ID is refused as a path segment. The get, enable and disable commands check the
  // node ID before the version, while update checks its name and definition before the template
  // ID. Publish and invoke are given good JSON, so only the missing node ID can fail.
  ExpectRefused(
      {"-workspace-id", "ws1", "workflow"},
      {
          {{"workitem-catalog-item"}, id},
          {{"workitem-catalog-item", "--node-id", ".."}, "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n"},
          // The node ID is checked before the version.
          {{"get-workitem-api-service"}, id},
          {{"get-workitem-api-service", "--node-id", "n1"}, version},
          {{"publish-workitem-api-service", "--json", good}, id},
          {{"invoke-workitem-api-service", "--json", good}, id},
          {{"enable-workitem-api-service", "--version", "1"}, id},
          {{"enable-workitem-api-service", "--node-id", "n1"}, version},
          {{"disable-workitem-api-service"}, id},
          {{"disable-workitem-api-service", "--node-id", "n1"}, version},
          {{"get-workflow-template"}, id},
          {{"delete-workflow-template"}, id},
          {{"create-workflow-template"}, name},
          {{"create-workflow-template", "--dsl-yaml", "d"}, name},
          {{"create-workflow-template", "--name", "n"}, dsl},
          // The update checks its name and definition before the ID.
          {{"update-workflow-template"}, name},
          {{"update-workflow-template", "--template-id", "7", "--name", "n"}, dsl},
          {{"update-workflow-template", "--name", "n", "--dsl-yaml", "d"}, id},
      });
}

// With no workspace anywhere the resolution error comes first, before any
// check of the command's own values and before the JSON input is read.
TEST_F(WorkflowWorkitemTest, MissingWorkspaceSendsNothing) {
  // None of these runs has a workspace, and one passes an explicit empty --workspace-id. The
  // workspace error must come first even when the other arguments are missing or when --json is
  // malformed ("{" or "[1]"). It also comes first when the --json-file does not exist.
  ExpectNoWorkspace({{"workflow", "workitem-catalog"},
                     {"workflow", "workitem-catalog-item"},
                     {"workflow", "get-workitem-api-service"},
                     {"workflow", "publish-workitem-api-service", "--json", "{"},
                     {"workflow", "invoke-workitem-api-service", "--json-file", "/missing/in.json"},
                     {"workflow", "invoke-dynamic-service", "--json", "[1]"},
                     {"workflow", "invoke-workflow-dynamic-service"},
                     {"workflow", "enable-workitem-api-service"},
                     {"workflow", "disable-workitem-api-service", "--workspace-id", ""},
                     {"workflow", "workflow-templates"},
                     {"workflow", "get-workflow-template"},
                     {"workflow", "create-workflow-template"},
                     {"workflow", "update-workflow-template"},
                     {"workflow", "delete-workflow-template"}});
}

// Each case gives the arguments after "workflow", the reply body and the exact error. A bad list
// element is named by its index, as data[1]. An envelope with no data, or with null data, is
// ErrResponseInvalid. A template with both runtime_fields and input_form is a duplicate field,
// which confirms that the two names fill one field.
TEST_F(WorkflowWorkitemTest, ResponseFailures) {
  // The catalog item must decode as an object, so an array or a string as data fails on the item
  // field. "nodeId" alongside node_id is refused as an unknown field rather than read as the same
  // member. A number where status needs a string fails with a type error.
  ExpectFailures(
      "workflow",
      {
          {{"workflow-templates"},
           Envelope(R"({"templates":[]})"),
           "Error: unmarshal product response data: json: cannot unmarshal object into Go value of type "
           "[]json.RawMessage\n"},
          {{"workflow-templates"},
           Envelope(std::string("[") + kTemplate + ",5]"),
           "Error: unmarshal product response data[1]: invalid value for tidewell.sdk.product.WorkflowTemplate: 5\n"},
          {{"workflow-templates"},
           Envelope(R"([{"id":1},{"templateKey":"k"}])"),
           "Error: unmarshal product response data[1]: unknown field \"templateKey\"\n"},
          {{"workflow-templates"},
           R"({"code":0,"msg":"ok"})",
           "Error: [ErrResponseInvalid] product response envelope missing data\n"},
          {{"workflow-templates"},
           R"({"code":0,"data":null})",
           "Error: [ErrResponseInvalid] product response envelope missing data\n"},
          {{"get-workflow-template", "--template-id", "7"},
           Envelope(R"({"runtime_fields":"a","input_form":"b"})"),
           "Error: unmarshal product response data: duplicate field \"input_form\"\n"},
          // The detail's item is an object: data of another shape cannot be one.
          {{"workitem-catalog-item", "--node-id", "n1"},
           Envelope("[1]"),
           "Error: unmarshal product response data: invalid value for google.protobuf.Struct field item: array\n"},
          {{"workitem-catalog-item", "--node-id", "n1"},
           Envelope(R"("text")"),
           "Error: unmarshal product response data: invalid value for google.protobuf.Struct field item: \"text\"\n"},
          {{"get-workitem-api-service", "--node-id", "n1", "--version", "1"},
           Envelope(R"({"service":{"node_id":"n1","nodeId":"n1"}})"),
           "Error: unmarshal product response data: unknown field \"nodeId\"\n"},
          {{"invoke-workflow-dynamic-service", "--json", R"({"ServiceName":"s","Payload":1})"},
           Envelope(R"({"status":5})"),
           "Error: unmarshal product response data: json: cannot unmarshal number into Go struct field "
           "DynamicServiceInvokeResult.status of type string\n"},
          {{"invoke-dynamic-service", "--json", R"({"ServiceName":"s","Payload":1})"},
           R"({"code":0,"data":null})",
           "Error: [ErrResponseInvalid] product response envelope missing data\n"},
      });
}

// What no command passes: the template options, and the SDK's own checks of
// the inputs and of the handle's workspace.
TEST_F(WorkflowWorkitemTest, SDKOptionsAndChecks) {
  // The handle is bound to w1, which appears both in the paths and as the workspace of every
  // expected request.
  sdk::WorkflowService wf = client->Workflows("w1");
  pb::WorkflowTemplate tmpl;
  pb::WorkitemAPIServiceEnvelope service;
  pb::WorkitemAPIServiceInvokeEnvelope invoked;
  sdk::DynamicServiceInvokeResult dynamic;
  // Five replies are queued, one for each successful call below. The refusals later send nothing,
  // as the final request count checks.
  for (int i = 0; i < 5; ++i) server.Reply(200, Envelope("{}"));

  // Of the two key options, the last one wins (k2). An empty description, an empty input form and
  // a false builtin flag are still sent as explicit values. The input form goes out under the name
  // runtime_fields.
  EXPECT_EQ(wf.CreateWorkflowTemplate(bg, "n", "d", &tmpl,
                                      {sdk::WithWorkflowTemplateKey("k1"), sdk::WithWorkflowTemplateKey("k2"),
                                       sdk::WithWorkflowTemplateDescription(""), sdk::WithWorkflowTemplateInputForm(""),
                                       sdk::WithWorkflowTemplateBuiltin(false)}),
            nullptr);
  // Update sends only the options it is given, so description and template_key are absent from its
  // body.
  EXPECT_EQ(
      wf.UpdateWorkflowTemplate(bg, "7", "n", "d", &tmpl,
                                {sdk::WithWorkflowTemplateInputForm("{}"), sdk::WithWorkflowTemplateBuiltin(true)}),
      nullptr);
  // Of the positional spec values, the empty string and both zeros are left out of the body, while
  // -1 is sent as timeout_seconds.
  EXPECT_EQ(wf.PublishWorkitemAPIService(bg, "n1", {"1", "", -1, 0, 0}, &service), nullptr);
  // The payload is JSON text, so "null" goes out as a JSON null rather than as a string.
  EXPECT_EQ(wf.InvokeWorkitemAPIService(bg, "n1", {"s", "t", "v", "null"}, &invoked), nullptr);
  // The payload text is re-serialized compactly ({"a": 1} becomes {"a":1}), and the zero version
  // is omitted. The path takes its workspace from the handle.
  EXPECT_EQ(wf.InvokeDynamicService(bg, {"s", R"({"a": 1})", 0}, &dynamic), nullptr);

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 5u);
  ExpectRequest(reqs[0], {"POST", "/workflow-templates", "w1",
                          R"({"description":"","dsl_yaml":"d","is_builtin":false,"name":"n","runtime_fields":"",)"
                          R"("template_key":"k2"})"});
  ExpectRequest(reqs[1], {"PUT", "/workflow-templates/7", "w1",
                          R"({"dsl_yaml":"d","is_builtin":true,"name":"n","runtime_fields":"{}"})"});
  ExpectRequest(reqs[2], {"POST", Catalog("/n1/api-service"), "w1", R"({"timeout_seconds":-1,"version":"1"})"});
  ExpectRequest(reqs[3], {"POST", Catalog("/n1/api-service/invoke"), "w1",
                          R"({"payload":null,"service_name":"s","type":"t","version":"v"})"});
  ExpectRequest(reqs[4],
                {"POST", "/workspaces/w1/dynamic-services/invoke", "w1", R"({"payload":{"a":1},"service_name":"s"})"});

  // Refusals: the method's own checks, then the workspace; nothing is sent.
  sdk::WorkflowService none = client->Workflows("");
  // Maps a nil error to "ok" so the refusals can be compared as plain strings.
  auto code = [](const Err& e) { return e == nullptr ? std::string("ok") : e->Text(); };
  const sdk::DynamicServiceInvokeSpec valid{"s", "1", 0};
  // This method uses the workspace as a path ID, so an empty workspace is reported as id required.
  // That check comes before the spec's own checks, as the empty spec shows.
  EXPECT_EQ(code(none.InvokeDynamicService(bg, {}, &dynamic)), "[ErrIDRequired] id is required");
  EXPECT_EQ(code(none.InvokeDynamicService(bg, valid, &dynamic)), "[ErrIDRequired] id is required");
  // The workflow-level variant does not put the workspace in the path. It reports the workspace
  // only after the spec passes, and the next line shows that payload is checked first.
  EXPECT_EQ(code(none.InvokeWorkflowDynamicService(bg, valid, &dynamic)),
            "[ErrWorkspaceRequired] workspace id is required");
  EXPECT_EQ(code(none.InvokeWorkflowDynamicService(bg, {"s", "", 0}, &dynamic)),
            "[ErrPayloadRequired] payload is required");
  // The empty node ID is reported before the workspace, and the second call shows that the
  // workspace is checked only after a valid ID and version.
  EXPECT_EQ(code(none.GetWorkitemAPIService(bg, "", "", &service)), "[ErrIDRequired] id is required");
  EXPECT_EQ(code(none.GetWorkitemAPIService(bg, "n1", "1", &service)),
            "[ErrWorkspaceRequired] workspace id is required");
  // The invoke spec is checked before the workspace, starting with service_name.
  EXPECT_EQ(code(none.InvokeWorkitemAPIService(bg, "n1", {}, &invoked)),
            "[ErrServiceNameRequired] service_name is required");
  // The update checks the name before both the template ID and the workspace, matching the order
  // the CLI shows.
  EXPECT_EQ(code(none.UpdateWorkflowTemplate(bg, "", "", "", &tmpl)), "[ErrNameRequired] name is required");
  EXPECT_EQ(code(none.UpdateWorkflowTemplate(bg, "7", "n", "d", &tmpl)),
            "[ErrWorkspaceRequired] workspace id is required");
  // A payload that is not valid JSON fails while the request body is built. The error text begins
  // with the marshal prefix, and nothing reaches the server.
  Err bad = wf.InvokeWorkitemAPIService(bg, "n1", {"s", "t", "v", "{oops"}, &invoked);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->Text().rfind("marshal product request body: ", 0), 0u) << bad->Text();
  // Still five requests: neither the refusals on the empty handle nor the failed marshal sent
  // anything.
  EXPECT_EQ(server.requests().size(), 5u);
}

}  // namespace
}  // namespace dux::testing

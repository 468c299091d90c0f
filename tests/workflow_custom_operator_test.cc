// The custom operator words of `workflow` end to end, with the create and
// test-run inputs read from JSON and the SDK's options and checks beneath
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product-sdk/workflow/workflow.h"
#include "support/api_case.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

// The fixture adds nothing of its own; the helpers used below without qualification (RunCases,
// ExpectRefused, ExpectNoWorkspace, ExpectFailures, WriteFile, server, client, bg) come from
// ApiCaseTest or the support headers.
class WorkflowCustomOperatorTest : public ApiCaseTest {};

// Base path of the custom-operator endpoints. Listing and creating hit it bare; every per-operator
// request appends the escaped ID, and sometimes an action, through Op.
const char kOps[] = "/workflow/v2/custom-operators";

// Concatenation works because a char array plus a std::string yields a std::string. For example,
// Op("/7/enable") gives "/workflow/v2/custom-operators/7/enable".
std::string Op(const std::string& rest) { return kOps + rest; }

// Builds a command line that always starts with "workflow" and the word, then the extra arguments
// in order. For example, Word("get-custom-operator", {"--operator-id", "7"}) gives {"workflow",
// "get-custom-operator", "--operator-id", "7"}.
std::vector<std::string> Word(const std::string& word, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"workflow", word};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A canned reply in which the ID is the string "7". kOperatorOut below expects it printed as the
// number 7, so replies are decoded into typed fields and not echoed verbatim.
const char kOperator[] = R"({"id":"7","node_id":"n1","name":"Op","language":2,"enabled":true,"created_at":1700000000})";
// The expected printing uses two-space indentation and a trailing newline, with members in the
// order shown. Any reply built from kOperator must print exactly this.
const char kOperatorOut[] =
    "{\n  \"id\": 7,\n  \"node_id\": \"n1\",\n  \"name\": \"Op\",\n  \"language\": 2,\n  \"enabled\": true,\n"
    "  \"created_at\": 1700000000\n}\n";

// The usage text file is split into one entry per word and must hold exactly nine. That is the
// number of custom-operator words run in Words below, from custom-operators through
// delete-custom-operator.
TEST_F(WorkflowCustomOperatorTest, WordUsageTexts) {
  const std::vector<WordUsage> words = SplitWordUsages("workflow", TestData("workflow/custom_operator/word_usage.txt"));
  ASSERT_EQ(words.size(), 9u);
  ExpectWordUsages("workflow", words);
}

// Each case fixes the config, the argv, the canned replies in order, the requests expected on the
// wire (method, path, workspace, optional body, and a fifth field) and the exact stdout. The one
// case without kRoleConfig passes --workspace-id w2 and expects a request with only four fields.
TEST_F(WorkflowCustomOperatorTest, Words) {
  // The ID is passed through this option. A bare positional ID is refused, as
  // ArgumentErrorsSendNothing shows.
  const std::string id = "--operator-id";
  // Traced through the cases: zero and false members are dropped from output (enabled false,
  // catalog_id 0). Create reads members case-insensitively and drops unknown ones. Body keys go
  // out sorted, 2.50 becomes 2.5, and 9007199254740993 survives exactly. --json-file wins over a
  // malformed inline "{". A reply's string ID "5" prints as 5. "a/b c" becomes the single segment
  // "a%2Fb%20c". Test-run output follows the response type's member order, not the reply's.
  RunCases({
      {.name = "custom-operators sends no query; a disabled operator and zero IDs print nothing for them",
       .config = kRoleConfig,
       .args = Word("custom-operators"),
       .replies = {Ok(R"({"items":[{"id":"5","name":"a","enabled":false,"catalog_id":0,"kind":1},{"name":"b"}],)"
                      R"("total":2,"next_page_token":"p2"})")},
       .requests = {{"GET", kOps, "w1", std::nullopt, "12"}},
       .out = "{\n  \"items\": [\n    {\n      \"id\": 5,\n      \"name\": \"a\",\n      \"kind\": 1\n    },\n    {\n"
              "      \"name\": \"b\"\n    }\n  ],\n  \"total\": 2,\n  \"next_page_token\": \"p2\"\n}\n"},
      {.name = "create-custom-operator: members in any case, unknown ones ignored, numbers at their value",
       .config = kRoleConfig,
       .args = Word("create-custom-operator",
                    {"--json", R"({"name":" ","IDENTIFIER":"op","Description":"d","inputschema":{"b":[1,2.50],)"
                               R"("a":{"big":9007199254740993}},"OutputSchema":{},"Enabled":true,"node_id":"x"})"}),
       .replies = {Ok(kOperator)},
       .requests =
           {{"POST", kOps, "w1",
             R"({"description":"d","identifier":"op","input_schema":{"a":{"big":9007199254740993},"b":[1,2.5]},)"
             R"("name":" ","output_schema":{}})",
             "12"}},
       .out = kOperatorOut},
      {.name = "create-custom-operator reads the file, not the inline text",
       .config = kRoleConfig,
       .args = Word("create-custom-operator",
                    {"--json", "{", "--json-file",
                     WriteFile("op.json", R"({"Name":"n","Identifier":"i","Description":"d","InputSchema":{},)"
                                          R"("OutputSchema":{"x":"<y>"}})")}),
       .replies = {Ok(R"({"id":8})")},
       .requests =
           {{"POST", kOps, "w1",
             R"({"description":"d","identifier":"i","input_schema":{},"name":"n","output_schema":{"x":"\u003cy\u003e"}})",
             "12"}},
       .out = "{\n  \"id\": 8\n}\n"},
      {.name = "get-custom-operator escapes the ID as one segment",
       .config = kRoleConfig,
       .args = Word("get-custom-operator", {id, "a/b c"}),
       .replies = {Ok(kOperator)},
       .requests = {{"GET", Op("/a%2Fb%20c"), "w1", std::nullopt, "12"}},
       .out = kOperatorOut},
      {.name = "get-custom-operator-code",
       .config = kRoleConfig,
       .args = Word("get-custom-operator-code", {id, "a/b"}),
       .replies = {Ok(R"({"source":"def run(x):\n  return x"})")},
       .requests = {{"GET", Op("/a%2Fb/code"), "w1", std::nullopt, "12"}},
       .out = "{\n  \"source\": \"def run(x):\\n  return x\"\n}\n"},
      {.name = "test-custom-operator sends the input and the wait under their body names",
       .args = Word("test-custom-operator",
                    {"--workspace-id", "w2", id, "7", "--json", R"({"Input": {"x": 1}, "WaitTimeoutSeconds": 30})"}),
       .replies = {Ok(
           R"({"test_run":{"operator_id":"7","status":"succeeded","runtime_input":{"x":1},"runtime_output":null,)"
           R"("node_detail":{"node":{"node_key":"n1"}},"developer_logs":{"stdout":"hi"},"wait_timeout_seconds":30}})")},
       .requests = {{"POST", Op("/7/test-run"), "w2", R"({"input":{"x":1},"wait_timeout_seconds":30})"}},
       .out = "{\n  \"test_run\": {\n    \"operator_id\": 7,\n    \"status\": \"succeeded\",\n    \"node_detail\": {\n"
              "      \"node\": {\n        \"node_key\": \"n1\"\n      }\n    },\n    \"runtime_input\": {\n      "
              "\"x\": 1\n"
              "    },\n    \"runtime_output\": null,\n    \"developer_logs\": {\n      \"stdout\": \"hi\"\n    },\n"
              "    \"wait_timeout_seconds\": 30\n  }\n}\n"},
      // The wait goes out as asked; the client's own request time-out still
      // bounds the call.
      {.name = "test-custom-operator: a long wait, an ignored snake_case wait, a null member",
       .config = kRoleConfig,
       .args = Word("test-custom-operator",
                    {id, "7", "--json",
                     R"({"input":{"n":[-1e3]},"waittimeoutseconds":3600,"wait_timeout_seconds":5,"x":null})"}),
       .replies = {Ok(R"({"test_run":{}})")},
       .requests = {{"POST", Op("/7/test-run"), "w1", R"({"input":{"n":[-1000]},"wait_timeout_seconds":3600})", "12"}},
       .out = "{\n  \"test_run\": {}\n}\n"},
      {.name = "test-custom-operator: a null wait is absent, an empty input present",
       .config = kRoleConfig,
       .args = Word("test-custom-operator", {id, "7", "--json", R"({"Input":{},"WaitTimeoutSeconds":null})"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", Op("/7/test-run"), "w1", R"({"input":{}})", "12"}},
       .out = "{}\n"},
      {.name = "test-custom-operator: a wait of 0 is sent",
       .config = kRoleConfig,
       .args = Word("test-custom-operator", {id, "7", "--json", R"({"Input":{},"WaitTimeoutSeconds":0})"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", Op("/7/test-run"), "w1", R"({"input":{},"wait_timeout_seconds":0})", "12"}},
       .out = "{}\n"},
      {.name = "update-custom-operator sends PUT {}",
       .config = kRoleConfig,
       .args = Word("update-custom-operator", {id, "7"}),
       .replies = {Ok(kOperator)},
       .requests = {{"PUT", Op("/7"), "w1", "{}", "12"}},
       .out = kOperatorOut},
      {.name = "enable-custom-operator sends no body",
       .config = kRoleConfig,
       .args = Word("enable-custom-operator", {id, "7"}),
       .replies = {Ok(kOperator)},
       .requests = {{"POST", Op("/7/enable"), "w1", std::nullopt, "12"}},
       .out = kOperatorOut},
      {.name = "enable-custom-operator escapes the ID",
       .config = kRoleConfig,
       .args = Word("enable-custom-operator", {id, "a/b"}),
       .replies = {Ok(kOperator)},
       .requests = {{"POST", Op("/a%2Fb/enable"), "w1", std::nullopt, "12"}},
       .out = kOperatorOut},
      {.name = "test-custom-operator escapes the ID",
       .config = kRoleConfig,
       .args = Word("test-custom-operator", {id, "a/b", "--json", R"({"Input":{}})"}),
       .replies = {Ok("{}")},
       .requests = {{"POST", Op("/a%2Fb/test-run"), "w1", R"({"input":{}})", "12"}},
       .out = "{}\n"},
      {.name = "disable-custom-operator sends no body",
       .config = kRoleConfig,
       .args = Word("disable-custom-operator", {id, "a b"}),
       .replies = {Ok(R"({"id":7,"enabled":false})")},
       .requests = {{"POST", Op("/a%20b/disable"), "w1", std::nullopt, "12"}},
       .out = "{\n  \"id\": 7\n}\n"},
      {.name = "delete-custom-operator prints the confirmation",
       .config = kRoleConfig,
       .args = Word("delete-custom-operator", {id, "7"}),
       .replies = {Ok(R"({"deleted":true})")},
       .requests = {{"DELETE", Op("/7"), "w1", std::nullopt, "12"}},
       .out = "{\n  \"deleted\": true\n}\n"},
      {.name = "delete-custom-operator: not deleted prints {}",
       .config = kRoleConfig,
       .args = Word("delete-custom-operator", {id, "7"}),
       .replies = {Ok(R"({"deleted":false})")},
       .requests = {{"DELETE", Op("/7"), "w1", std::nullopt, "12"}},
       .out = "{}\n"},
      {.name = "delete-custom-operator: no body prints {}",
       .config = kRoleConfig,
       .args = Word("delete-custom-operator", {id, "7"}),
       .replies = {Response(200, "")},
       .requests = {{"DELETE", Op("/7"), "w1", std::nullopt, "12"}},
       .out = "{}\n"},
      {.name = "the -o switch changes nothing",
       .config = kRoleConfig,
       .args = {"-o", "workflow", "custom-operators"},
       .replies = {Ok(R"({"total":"3"})")},
       .requests = {{"GET", kOps, "w1", std::nullopt, "12"}},
       .out = "{\n  \"total\": 3\n}\n"},
  });
}

// The JSON input as each reader takes it: null, a wrong type, unknown and
// snake_case members, malformed text; none of these sends anything.
TEST_F(WorkflowCustomOperatorTest, JSONInputRefusals) {
  // Expected for every input that decodes to an empty spec: no --json, an empty string, null, {}
  // or an empty file. Name is the first field checked.
  const std::string name = "Error: [ErrNameRequired] name is required\n";
  // Shared by create's missing or null InputSchema and by test-run's missing or null Input. Both
  // readers report the same text.
  const std::string input = "Error: [ErrInputSchemaRequired] input_schema is required\n";
  // Paired with an inline "{", an empty file yields the name error, not a parse error. The file
  // replaces the inline text, and empty content counts as no input.
  const std::string empty = WriteFile("empty.json", "");
  // The argv lacks "workflow"; ExpectRefused supplies that prefix, with the workspace flag, for
  // each entry.
  auto create = [](const std::string& json) {
    return std::vector<std::string>{"create-custom-operator", "--json", json};
  };
  // Supplies a valid operator ID, so the test-run refusals below come from the JSON and not from
  // the ID check.
  auto test = [](const std::string& json) {
    return std::vector<std::string>{"test-custom-operator", "--operator-id", "7", "--json", json};
  };
  // The three string members, so the schema cases get past the name, identifier and description
  // checks.
  const std::string full = R"("Name":"n","Identifier":"i","Description":"d")";
  // A workspace is given, so the errors seen come from the input alone. The cases show the check
  // order: name, identifier, description, input_schema, output_schema. A type mismatch, as in
  // "Name":1 or "inputSchema":[], is reported before any required-field check. For
  // WaitTimeoutSeconds, a string, 1.5 and 2^63 (one past the int64 maximum) are all refused.
  ExpectRefused(
      {"-workspace-id", "ws1", "workflow"},
      {
          {{"create-custom-operator"}, name},
          {create(""), name},
          {create("null"), name},
          {create("{}"), name},
          {{"create-custom-operator", "--json", "{", "--json-file", empty}, name},
          {create(R"({"Identifier":"i","Description":"d","InputSchema":{},"OutputSchema":{}})"), name},
          {create(R"({"Name":"n","Description":"d"})"), "Error: [ErrIdentifierRequired] identifier is required\n"},
          {create(R"({"Name":"n","Identifier":"i","InputSchema":{}})"),
           "Error: [ErrDescriptionRequired] description is required\n"},
          // Underscores count: these name no member of the spec.
          {create("{" + full + R"(,"input_schema":{},"output_schema":{}})"), input},
          {create("{" + full + R"(,"InputSchema":null,"OutputSchema":{}})"), input},
          {create("{" + full + R"(,"InputSchema":{}})"),
           "Error: [ErrOutputSchemaRequired] output_schema is required\n"},
          {create(R"({"Name":1})"), JSONFieldError("number", "CustomOperatorSpec.Name", "string")},
          {create(R"({"inputSchema":[]})"),
           JSONFieldError("array", "CustomOperatorSpec.InputSchema", "map[string]interface {}")},
          {create("[]"), JSONValueError("array", "product.CustomOperatorSpec")},
          {create("{"), "Error: parse --json: unexpected end of JSON input\n"},
          {{"create-custom-operator", "--json-file", home() + "/missing.json"},
           "Error: open " + home() + "/missing.json: no such file or directory\n"},
          {{"test-custom-operator"}, "Error: [ErrIDRequired] id is required\n"},
          {{"test-custom-operator", "--json", R"({"Input":{}})"}, "Error: [ErrIDRequired] id is required\n"},
          {{"test-custom-operator", "--operator-id", "7"}, input},
          {test("null"), input},
          {test(R"({"input_schema":{},"WaitTimeoutSeconds":5})"), input},
          {test(R"({"Input":null})"), input},
          {test(R"({"Input":"x"})"),
           JSONFieldError("string", "CustomOperatorTestInput.Input", "map[string]interface {}")},
          {test(R"({"Input":{},"WaitTimeoutSeconds":"30"})"),
           JSONFieldError("string", "CustomOperatorTestInput.WaitTimeoutSeconds", "int64")},
          {test(R"({"Input":{},"WaitTimeoutSeconds":1.5})"),
           JSONFieldError("number 1.5", "CustomOperatorTestInput.WaitTimeoutSeconds", "int64")},
          {test(R"({"Input":{},"WaitTimeoutSeconds":9223372036854775808})"),
           JSONFieldError("number 9223372036854775808", "CustomOperatorTestInput.WaitTimeoutSeconds", "int64")},
          {test("{\"Input\":{}"), "Error: parse --json: unexpected end of JSON input\n"},
          // A number beyond the double range does not read: refused before sending.
          {test(R"({"Input":{"a":1e400}})"),
           JSONFieldError("number 1e400", "CustomOperatorTestInput.Input", "float64")},
      });
}

// Argument errors are reported before anything is sent, with the workspace present so the ID check
// is the one that fails.
TEST_F(WorkflowCustomOperatorTest, ArgumentErrorsSendNothing) {
  // Shared by every form of missing ID here: no option, a bare positional "7" (after which parsing
  // stops, so a later --operator-id is never read) and an explicit empty value.
  const std::string id = "Error: [ErrIDRequired] id is required\n";
  // ".." passes the presence check but fails a separate path check with its own error code.
  ExpectRefused({"-workspace-id", "ws1", "workflow"},
                {
                    {{"get-custom-operator"}, id},
                    // Parsing stops at the bare word: the option after it is not read.
                    {{"get-custom-operator", "7"}, id},
                    {{"get-custom-operator", "7", "--operator-id", "8"}, id},
                    {{"get-custom-operator-code", "--operator-id", ""}, id},
                    {{"update-custom-operator"}, id},
                    {{"enable-custom-operator"}, id},
                    {{"disable-custom-operator"}, id},
                    {{"delete-custom-operator"}, id},
                    {{"delete-custom-operator", "--operator-id", ".."},
                     "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n"},
                });
}

// With no workspace anywhere the resolution error comes first, before the
// JSON input or any identifier is looked at.
TEST_F(WorkflowCustomOperatorTest, MissingWorkspaceSendsNothing) {
  // Each command would also fail on its input (a malformed "{", no ID). Getting the workspace
  // error for all of them shows it is checked first, and an explicit --workspace-id "" counts as
  // no workspace.
  ExpectNoWorkspace({Word("custom-operators"), Word("create-custom-operator", {"--json", "{"}),
                     Word("test-custom-operator", {"--json", "{"}), Word("get-custom-operator"),
                     Word("update-custom-operator", {"--operator-id", "7"}),
                     Word("delete-custom-operator", {"--workspace-id", ""})});
}

// Response decoding is strict: an unknown member (camelCase "nodeId", "stdOut") or a string where
// int32 language is declared fails the command. An error body carrying code and msg prints as
// "[code] msg".
TEST_F(WorkflowCustomOperatorTest, ResponseFailures) {
  ExpectFailures("workflow",
                 {
                     {{"get-custom-operator", "--operator-id", "7"},
                      Envelope(R"({"nodeId":"n1"})"),
                      "Error: unmarshal product response data: unknown field \"nodeId\"\n"},
                     {{"enable-custom-operator", "--operator-id", "7"},
                      Envelope(R"({"language":"python"})"),
                      "Error: unmarshal product response data: invalid value for int32 field language: \"python\"\n"},
                     {{"test-custom-operator", "--operator-id", "7", "--json", R"({"Input":{}})"},
                      Envelope(R"({"test_run":{"developer_logs":{"stdOut":"x"}}})"),
                      "Error: unmarshal product response data: unknown field \"stdOut\"\n"},
                     {{"custom-operators"}, R"({"code":"E1","msg":"boom"})", "Error: [E1] boom\n"},
                 });
}

// What no command passes: the create and update options, and the checks in
// their order on a handle with and without a workspace.
TEST_F(WorkflowCustomOperatorTest, SDKOptionsAndChecks) {
  // Bound to workspace w1; every request this handle sends must carry it, as the ExpectRequest
  // checks below require.
  sdk::WorkflowService wf = client->Workflows("w1");
  pb::CustomOperator op;
  pb::CustomOperatorListEnvelope list;
  pb::CustomOperatorTestEnvelope tested;
  // One reply is queued for each of the five calls expected to send. The refused calls later must
  // not consume any, which the size check at the end confirms.
  for (int i = 0; i < 5; ++i) server.Reply(200, Envelope("{}"));

  // Spec members in order: name, identifier, description, input schema {"t":"object"}, empty
  // output schema.
  sdk::CustomOperatorSpec spec{"n", "i", "d", sdk::plain::AnyMap{{"t", json::Any::String("object")}},
                               sdk::plain::AnyMap{}};
  json::Any binding = json::Any::Array();
  binding.Push(json::Any::Int(1));
  // Each create option set once, except Version, set twice: reqs[0] carries "v2", so the later
  // option wins. The empty node ID, false enabled, zero catalog and negative database are still
  // sent, so options mark presence regardless of value.
  EXPECT_EQ(
      wf.CreateCustomOperator(
          bg, spec, &op,
          {sdk::WithCustomOperatorNodeID(""), sdk::WithCustomOperatorKind("k"), sdk::WithCustomOperatorLanguage("py"),
           sdk::WithCustomOperatorHandler("h"), sdk::WithCustomOperatorVersion("v1"),
           sdk::WithCustomOperatorVersion("v2"), sdk::WithCustomOperatorIsolationLevel("l"),
           sdk::WithCustomOperatorEnabled(false), sdk::WithCustomOperatorCode("c"),
           sdk::WithCustomOperatorSourceFileID("f"), sdk::WithCustomOperatorBaseNodeID("b"),
           sdk::WithCustomOperatorBaseNodeVersion("bv"), sdk::WithCustomOperatorBindingConfig(binding),
           sdk::WithCustomOperatorCatalogID(0), sdk::WithCustomOperatorDatabaseID(-2)}),
      nullptr);
  // A null binding configuration is no binding configuration.
  EXPECT_EQ(wf.CreateCustomOperator(bg, spec, &op, {sdk::WithCustomOperatorBindingConfig(json::Any::Null())}), nullptr);
  // An explicitly empty description is sent as "description":"" (reqs[2]). Only options given
  // appear in the update body.
  EXPECT_EQ(wf.UpdateCustomOperator(bg, "7", &op, {sdk::WithCustomOperatorUpdateDescription("")}), nullptr);
  // Keys are inserted b then a; reqs[3] shows them as {"a":true,"b":1}, so the body's map keys are
  // sorted on output.
  json::Any schema = json::Any::Map();
  schema.Set("b", json::Any::Int(1)).Set("a", json::Any::Bool(true));
  // Every update option. The output schema may be a non-object (the string "s") and goes out as
  // given; an empty code and a zero database ID are still sent.
  EXPECT_EQ(wf.UpdateCustomOperator(
                bg, "7", &op,
                {sdk::WithCustomOperatorUpdateName("n"), sdk::WithCustomOperatorUpdateKind("k"),
                 sdk::WithCustomOperatorUpdateLanguage("py"), sdk::WithCustomOperatorUpdateHandler("h"),
                 sdk::WithCustomOperatorUpdateVersion("v"), sdk::WithCustomOperatorUpdateIsolationLevel("l"),
                 sdk::WithCustomOperatorUpdateInputSchema(schema),
                 sdk::WithCustomOperatorUpdateOutputSchema(json::Any::String("s")),
                 sdk::WithCustomOperatorUpdateCode(""), sdk::WithCustomOperatorUpdateSourceFileID("f"),
                 sdk::WithCustomOperatorUpdateBaseNodeID("b"), sdk::WithCustomOperatorUpdateBaseNodeVersion("bv"),
                 sdk::WithCustomOperatorUpdateBindingConfig(json::Any::Map()),
                 sdk::WithCustomOperatorUpdateCatalogID(3), sdk::WithCustomOperatorUpdateDatabaseID(0)}),
            nullptr);
  // The page size travels as a query parameter, not a body (reqs[4]).
  EXPECT_EQ(wf.CustomOperators(bg, &list, {sdk::WithPageSize(20)}), nullptr);

  // Exactly one request per sending call, in call order.
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 5u);
  // Body keys are alphabetical, so this literal matches regardless of option order.
  ExpectRequest(reqs[0], {"POST", kOps, "w1",
                          R"({"base_node_id":"b","base_node_version":"bv","binding_config":[1],"catalog_id":0,)"
                          R"("code":"c","database_id":-2,"description":"d","enabled":false,"handler":"h",)"
                          R"("identifier":"i","input_schema":{"t":"object"},"isolation_level":"l","kind":"k",)"
                          R"("language":"py","name":"n","node_id":"","output_schema":{},"source_file_id":"f",)"
                          R"("version":"v2"})"});
  // The null binding configuration is left out entirely, leaving only the five spec keys.
  ExpectRequest(reqs[1], {"POST", kOps, "w1",
                          R"({"description":"d","identifier":"i","input_schema":{"t":"object"},"name":"n",)"
                          R"("output_schema":{}})"});
  ExpectRequest(reqs[2], {"PUT", Op("/7"), "w1", R"({"description":""})"});
  ExpectRequest(reqs[3], {"PUT", Op("/7"), "w1",
                          R"({"base_node_id":"b","base_node_version":"bv","binding_config":{},"catalog_id":3,)"
                          R"("code":"","database_id":0,"handler":"h","input_schema":{"a":true,"b":1},)"
                          R"("isolation_level":"l","kind":"k","language":"py","name":"n","output_schema":"s",)"
                          R"("source_file_id":"f","version":"v"})"});
  // Only the page size appears in the query; no other parameters are added.
  ExpectRequest(reqs[4], {"GET", Op("?page_size=20"), "w1"});

  // Argument checks before the workspace's; nothing is sent.
  sdk::WorkflowService none = client->Workflows("");
  // Maps success to "ok", so a call that wrongly passes fails the comparison with readable text
  // instead of dereferencing a null error.
  auto text = [](const Err& e) { return e == nullptr ? std::string("ok") : e->Text(); };
  const std::string id = "[ErrIDRequired] id is required";
  const std::string ws = "[ErrWorkspaceRequired] workspace id is required";
  const std::string input = "[ErrInputSchemaRequired] input_schema is required";
  // Both the description and the workspace are missing on this handle; the description error wins,
  // so spec validation runs before the workspace check.
  sdk::CustomOperatorSpec noDescription{"n", "i", "", sdk::plain::AnyMap{}, sdk::plain::AnyMap{}};
  EXPECT_EQ(text(none.CreateCustomOperator(bg, noDescription, &op)),
            "[ErrDescriptionRequired] description is required");
  // A valid spec on the empty-workspace handle reaches the workspace check.
  EXPECT_EQ(text(none.CreateCustomOperator(bg, spec, &op)), ws);
  // An empty ID is reported before the missing workspace, and the same holds for each per-operator
  // call below.
  EXPECT_EQ(text(none.GetCustomOperator(bg, "", &op)), id);
  EXPECT_EQ(text(none.UpdateCustomOperator(bg, "", &op)), id);
  EXPECT_EQ(text(none.EnableCustomOperator(bg, "", &op)), id);
  EXPECT_EQ(text(none.DisableCustomOperator(bg, "", &op)), id);
  pb::CustomOperatorCodeEnvelope code;
  EXPECT_EQ(text(none.GetCustomOperatorCode(bg, "", &code)), id);
  pb::WorkflowDeleteEnvelope deleted;
  EXPECT_EQ(text(none.DeleteCustomOperator(bg, "", &deleted)), id);
  // An empty ID and an empty input: the ID error comes first.
  EXPECT_EQ(text(none.TestCustomOperator(bg, "", {}, &tested)), id);
  // A missing input is reported before the missing workspace.
  EXPECT_EQ(text(none.TestCustomOperator(bg, "7", {}, &tested)), input);
  // Even with a workspace and a wait, an absent input is refused; the wait does not stand in for
  // it.
  EXPECT_EQ(text(wf.TestCustomOperator(bg, "7", {std::nullopt, 30}, &tested)), input);
  // An empty map counts as a present input, so this call gets past the input check to the
  // workspace error.
  EXPECT_EQ(text(none.TestCustomOperator(bg, "7", {sdk::plain::AnyMap{}, std::nullopt}, &tested)), ws);
  EXPECT_EQ(text(none.CustomOperators(bg, &list)), ws);
  // Still five: none of the refused calls reached the server.
  EXPECT_EQ(server.requests().size(), 5u);

  // The bodies alone: the five keys, a blank name passing; the wait only when set.
  sdk::CustomOperatorSpec blank{" ", "i", "d", sdk::plain::AnyMap{}, sdk::plain::AnyMap{}};
  // Reused for each Body call below; the wire text is overwritten by each Marshal.
  json::Any body;
  std::string wire;
  // Body accepts a whitespace-only name, so its blankness is not checked here; the only
  // required-field text this section reaches is Validate's, on an empty name.
  ASSERT_EQ(blank.Body(&body), nullptr);
  ASSERT_EQ(json::Marshal(body, &wire), nullptr);
  // Exactly the five spec keys, sorted, with empty schemas kept as {}.
  EXPECT_EQ(wire, R"({"description":"d","identifier":"i","input_schema":{},"name":" ","output_schema":{}})");
  // With every field empty and both schemas absent, Validate reports the name first, matching the
  // command's check order.
  EXPECT_EQ(text(sdk::CustomOperatorSpec{"", "", "", std::nullopt, std::nullopt}.Validate()),
            "[ErrNameRequired] name is required");
  // A wait of -1 goes into the body unchanged; Body applies no range check to it.
  ASSERT_EQ((sdk::CustomOperatorTestInput{sdk::plain::AnyMap{}, -1}.Body(&body)), nullptr);
  ASSERT_EQ(json::Marshal(body, &wire), nullptr);
  EXPECT_EQ(wire, R"({"input":{},"wait_timeout_seconds":-1})");
  // With no options the update body is the empty object, matching the PUT {} sent by
  // update-custom-operator.
  ASSERT_EQ(json::Marshal(sdk::customOperatorUpdateBody({}), &wire), nullptr);
  EXPECT_EQ(wire, "{}");
}

}  // namespace
}  // namespace dux::testing

// The `model` and `provider-backend` groups end to end, ModelService and
// ProviderBackendService underneath them, and the model records.
#include "product-sdk/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

class ModelTest : public ApiCaseTest {};

// Expected output of the model list case: the reply's backend_id arrives as the string "3" and
// prints as the number 3, while the reply's "dim":0 is not printed at all, so a zero-valued member
// is dropped on output.
const char kModelsOut[] = R"({
  "models": [
    {
      "model": "gpt-x",
      "backend_id": 3,
      "backend_name": "main",
      "model_type": "llm",
      "source": "custom",
      "system_default": true,
      "type": "chat"
    }
  ]
}
)";

// A backend record as the server sends it, with the id quoted, created_at 0 and an empty
// supported_mime_types. The list, get and update cases all reuse it, and the list case wraps it in
// a backends array.
const char kBackendData[] =
    R"({"id":"4","name":"b1","type":"openai","reasoning_control_protocol":"none","timeout_seconds":30,)"
    R"("models":["m1"],"endpoints":[{"id":2,"backend_id":4,"address":"http://h:1/v1","status":"active",)"
    R"("created_at":0,"updated_at":1700000000000}],"supported_mime_types":[]})";
// How kBackendData prints: the quoted id "4" becomes the number 4, and created_at 0 and the empty
// supported_mime_types are omitted. The endpoint's updated_at keeps its full 13-digit value.
const char kBackendOut[] = R"({
  "id": 4,
  "name": "b1",
  "type": "openai",
  "reasoning_control_protocol": "none",
  "timeout_seconds": 30,
  "models": [
    "m1"
  ],
  "endpoints": [
    {
      "id": 2,
      "backend_id": 4,
      "address": "http://h:1/v1",
      "status": "active",
      "updated_at": 1700000000000
    }
  ]
}
)";

// The parser list reply is a bare array, yet it prints wrapped in a "backends" member. The second
// element's id arrives as "2" and prints as 2, and its absent name and mime types print nothing.
const char kParserOut[] = R"({
  "backends": [
    {
      "id": 1,
      "name": "pdf",
      "supported_mime_types": [
        "application/pdf"
      ]
    },
    {
      "id": 2
    }
  ]
}
)";

const char kEndpointOut[] = "{\n  \"id\": 9,\n  \"backend_id\": 4,\n  \"address\": \"http://x\"\n}\n";
// Shared by the delete and set-endpoint-status cases, including the parser ones where the server's
// data is not what produces it.
const char kSuccessOut[] = "{\n  \"success\": true\n}\n";
// Both router and update-router print the same record, so the same text serves both cases.
const char kRouterOut[] = R"({
  "strategy": "round_robin",
  "health_check_interval": 30,
  "max_retries": 2,
  "session_affinity": true
}
)";

// A success envelope without a data member.
const char kNoData[] = R"({"code":0,"msg":"ok"})";

// Runs every model subcommand through the command line against the test server. Each case queues
// its replies, then checks the recorded requests (method, path, workspace, body) and the printed
// output, error and exit status.
TEST_F(ModelTest, EveryModelWord) {
  RunCases({
      {.name = "list sends the configured workspace and its role",
       .config = kRoleConfig,
       .args = {"model", "list"},
       .replies = {Ok(R"({"models":[{"model":"gpt-x","backend_id":"3","backend_name":"main","model_type":"llm",)"
                      R"("source":"custom","system_default":true,"dim":0,"type":"chat"}]})")},
       .requests = {{"GET", "/models", "w1", std::nullopt, "12"}},
       .out = kModelsOut},
      {.name = "list-embedding-models",
       .args = {"model", "list-embedding-models", "--workspace-id", "w2"},
       .replies = {Ok(R"({"models":[{"model":"e5","dim":1024}]})")},
       .requests = {{"GET", "/embedding/models", "w2"}},
       .out = "{\n  \"models\": [\n    {\n      \"model\": \"e5\",\n      \"dim\": 1024\n    }\n  ]\n}\n"},
      {.name = "setup-llm-backend splits the models and sends the three keys",
       .args = {"model", "setup-llm-backend", "--workspace-id", "w1", "--name", "main", "--address", "http://h <1>",
                "--models", "a, b,,c"},
       .replies = {Ok(R"({"backend":{"id":5,"name":"main","models":["a","b","c"]}})")},
       .requests = {{"POST", "/llm/setup", "w1",
                     R"({"address":"http://h \u003c1\u003e","models":["a","b","c"],"name":"main"})"}},
       .out = "{\n  \"backend\": {\n    \"id\": 5,\n    \"name\": \"main\",\n    \"models\": [\n      \"a\",\n      "
              "\"b\",\n"
              "      \"c\"\n    ]\n  }\n}\n"},
      {.name = "probe-llm-models sends the address alone",
       .args = {"model", "probe-llm-models", "--workspace-id", "w1", "--address", "http://10.0.0.1:8000"},
       .replies = {Ok(R"({"models":["m1","m2"]})")},
       .requests = {{"POST", "/llm/probe-models", "w1", R"({"address":"http://10.0.0.1:8000"})"}},
       .out = "{\n  \"models\": [\n    \"m1\",\n    \"m2\"\n  ]\n}\n"},
      {.name = "probe-embedding-models",
       .args = {"model", "probe-embedding-models", "--workspace-id", "w1", "--address", "a"},
       .replies = {Ok(R"({"models":[]})")},
       .requests = {{"POST", "/embedding/probe-models", "w1", R"({"address":"a"})"}},
       .out = "{}\n"},
      {.name = "a server failure is returned unchanged",
       .args = {"model", "list", "--workspace-id", "w1"},
       .replies = {Response(502, "bad gateway")},
       .requests = {{"GET", "/models", "w1"}},
       .err = "Error: [HTTP502] Bad Gateway\n",
       .status = 1},
  });
}

// Runs every provider-backend subcommand end to end, across the llm, embedding and parser kinds,
// with the same request and output checks as the model cases.
TEST_F(ModelTest, EveryProviderBackendWord) {
  // Without --kind the path is /llm. The ID "a/b c" is escaped as one segment, a%2Fb%20c. A delete
  // reply of success false prints "{}" because false is dropped. A parser delete prints success
  // true whatever data comes back, even none or an unknown member. A parser status change prints
  // success true even on null data. A 200 reply whose code is the string E_BUSY still fails with
  // exit 1.
  RunCases({
      {.name = "list defaults to the language-model kind",
       .config = kRoleConfig,
       .args = {"provider-backend", "list"},
       .replies = {Ok(std::string(R"({"backends":[)") + kBackendData + "]}")},
       .requests = {{"GET", "/llm/backends", "w1", std::nullopt, "12"}},
       .out = "{\n  \"backends\": [\n    {\n      \"id\": 4,\n      \"name\": \"b1\",\n      \"type\": \"openai\",\n"
              "      \"reasoning_control_protocol\": \"none\",\n      \"timeout_seconds\": 30,\n      \"models\": [\n"
              "        \"m1\"\n      ],\n      \"endpoints\": [\n        {\n          \"id\": 2,\n"
              "          \"backend_id\": 4,\n          \"address\": \"http://h:1/v1\",\n          \"status\": "
              "\"active\",\n"
              "          \"updated_at\": 1700000000000\n        }\n      ]\n    }\n  ]\n}\n"},
      {.name = "list of the parser kind reads a bare array",
       .args = {"provider-backend", "list", "--workspace-id", "w1", "--kind", "parser"},
       .replies = {Ok(R"([{"id":1,"name":"pdf","supported_mime_types":["application/pdf"]},{"id":"2"}])")},
       .requests = {{"GET", "/parser/backends", "w1"}},
       .out = kParserOut},
      {.name = "create of the parser kind sends the name alone",
       .args = {"provider-backend", "create", "--workspace-id", "w1", "--kind", "parser", "--name", "pdf"},
       .replies = {Ok(R"({"id":1,"name":"pdf"})")},
       .requests = {{"POST", "/parser/backends", "w1", R"({"name":"pdf"})"}},
       .out = "{\n  \"id\": 1,\n  \"name\": \"pdf\"\n}\n"},
      {.name = "get escapes the ID as one segment",
       .args = {"provider-backend", "get", "--workspace-id", "w1", "--id", "a/b c"},
       .replies = {Ok(kBackendData)},
       .requests = {{"GET", "/llm/backends/a%2Fb%20c", "w1"}},
       .out = kBackendOut},
      {.name = "update sends an empty object",
       .args = {"provider-backend", "update", "--workspace-id", "w1", "--kind", "embedding", "--id", "4"},
       .replies = {Ok(kBackendData)},
       .requests = {{"PUT", "/embedding/backends/4", "w1", "{}"}},
       .out = kBackendOut},
      {.name = "delete prints the server's record",
       .args = {"provider-backend", "delete", "--workspace-id", "w1", "--id", "4"},
       .replies = {Ok(R"({"success":true})")},
       .requests = {{"DELETE", "/llm/backends/4", "w1"}},
       .out = kSuccessOut},
      {.name = "delete whose success is false prints an empty object",
       .args = {"provider-backend", "delete", "--workspace-id", "w1", "--kind", "embedding", "--id", "4"},
       .replies = {Ok(R"({"success":false})")},
       .requests = {{"DELETE", "/embedding/backends/4", "w1"}},
       .out = "{}\n"},
      {.name = "delete of the parser kind succeeds without data",
       .args = {"provider-backend", "delete", "--workspace-id", "w1", "--kind", "parser", "--id", "4"},
       .replies = {Response(200, kNoData)},
       .requests = {{"DELETE", "/parser/backends/4", "w1"}},
       .out = kSuccessOut},
      {.name = "delete of the parser kind does not read the data",
       .args = {"provider-backend", "delete", "--workspace-id", "w1", "--kind", "parser", "--id", "4"},
       .replies = {Ok(R"({"success":false,"unknown":1})")},
       .requests = {{"DELETE", "/parser/backends/4", "w1"}},
       .out = kSuccessOut},
      {.name = "create-endpoint",
       .args = {"provider-backend", "create-endpoint", "--workspace-id", "w1", "--backend-id", "4", "--address",
                "http://x"},
       .replies = {Ok(R"({"id":9,"backend_id":4,"address":"http://x"})")},
       .requests = {{"POST", "/llm/backends/4/endpoints", "w1", R"({"address":"http://x"})"}},
       .out = kEndpointOut},
      {.name = "list-endpoints",
       .args = {"provider-backend", "list-endpoints", "--workspace-id", "w1", "--backend-id", "4"},
       .replies = {Ok(R"({"endpoints":[{"id":9,"backend_id":4,"address":"http://x"}]})")},
       .requests = {{"GET", "/llm/backends/4/endpoints", "w1"}},
       .out =
           "{\n  \"endpoints\": [\n    {\n      \"id\": 9,\n      \"backend_id\": 4,\n      \"address\": \"http://x\"\n"
           "    }\n  ]\n}\n"},
      {.name = "list-endpoints of the parser kind reads a bare array",
       .args = {"provider-backend", "list-endpoints", "--workspace-id", "w1", "--kind", "parser", "--backend-id", "4"},
       .replies = {Ok(R"([{"id":9,"backend_id":4,"address":"http://x"}])")},
       .requests = {{"GET", "/parser/backends/4/endpoints", "w1"}},
       .out =
           "{\n  \"endpoints\": [\n    {\n      \"id\": 9,\n      \"backend_id\": 4,\n      \"address\": \"http://x\"\n"
           "    }\n  ]\n}\n"},
      {.name = "set-endpoint-status",
       .args = {"provider-backend", "set-endpoint-status", "--workspace-id", "w1", "--backend-id", "4", "--endpoint-id",
                "9", "--status", "disabled"},
       .replies = {Ok(R"({"success":true})")},
       .requests = {{"PUT", "/llm/backends/4/endpoints/9/status", "w1", R"({"status":"disabled"})"}},
       .out = kSuccessOut},
      {.name = "set-endpoint-status of the parser kind makes its own record",
       .args = {"provider-backend", "set-endpoint-status", "--workspace-id", "w1", "--kind", "parser", "--backend-id",
                "4", "--endpoint-id", "9", "--status", "active"},
       .replies = {Ok("null")},
       .requests = {{"PUT", "/parser/backends/4/endpoints/9/status", "w1", R"({"status":"active"})"}},
       .out = kSuccessOut},
      {.name = "router",
       .args = {"provider-backend", "router", "--workspace-id", "w1", "--kind", "embedding"},
       .replies = {Ok(
           R"({"strategy":"round_robin","health_check_interval":30,"max_retries":2,"session_affinity":true})")},
       .requests = {{"GET", "/embedding/router", "w1"}},
       .out = kRouterOut},
      {.name = "update-router sends an empty object",
       .args = {"provider-backend", "update-router", "--workspace-id", "w1", "--kind", "parser"},
       .replies = {Ok(
           R"({"strategy":"round_robin","health_check_interval":30,"max_retries":2,"session_affinity":true})")},
       .requests = {{"PUT", "/parser/router", "w1", "{}"}},
       .out = kRouterOut},
      {.name = "a failed parser deletion prints no record",
       .args = {"provider-backend", "delete", "--workspace-id", "w1", "--kind", "parser", "--id", "4"},
       .replies = {Response(200, R"({"code":"E_BUSY","msg":"in use"})")},
       .requests = {{"DELETE", "/parser/backends/4", "w1"}},
       .err = "Error: [E_BUSY] in use\n",
       .status = 1},
  });
}

// --kind is lower-cased but not trimmed; anything but parser and embedding
// is the language-model kind.
TEST_F(ModelTest, KindRule) {
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"PARSER", "/parser"},
      {"Parser", "/parser"},
      {"parser ", "/llm"},
      {"embeddings", "/llm"},
      {"EMBEDDING", "/embedding"},
      {"EMBEDD\u0130NG", "/embedding"},
      {"", "/llm"},
      {"llm", "/llm"},
      {"openai", "/llm"},
  };
  // For each kind, one router request and one list request are sent, so two requests are recorded
  // per kind.
  for (const auto& [kind, base] : kinds) {
    SCOPED_TRACE("--kind '" + kind + "'");
    // The router reply's content does not matter here; only the path it was sent to is checked
    // afterwards.
    server.Reply(200, Envelope("{}"));
    CliResult r = RunAPI({"provider-backend", "router", "--workspace-id", "w1", "--kind", kind});
    EXPECT_EQ(r.status, 0) << r.err;
    // Parser lists must arrive as a bare array and the others as a record, so the reply shape
    // follows the expected base. Both shapes, being empty, print "{}".
    server.Reply(200, Envelope(base == "/parser" ? "[]" : "{}"));
    r = RunAPI({"provider-backend", "list", "--workspace-id", "w1", "--kind", kind});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{}\n");
  }
  // Requests are recorded in the order sent: index 2*i is kind i's router call and 2*i+1 is its
  // list call, 18 in all for the nine kinds.
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2 * kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(reqs[2 * i].target, kinds[i].second + "/router");
    EXPECT_EQ(reqs[2 * i + 1].target, kinds[i].second + "/backends");
  }
}

// Replaces every occurrence of from with to. The search resumes just past the inserted text, so a
// replacement is never rescanned. For example, "backends backends" finds 0, then searches from 9
// and finds 10, giving "endpoints endpoints".
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// The parser lists arrive as bare arrays; absent data is an empty list.
TEST_F(ModelTest, ParserLists) {
  // One parser reply body and what both parser list words must do with it. A non-empty out means
  // success with that output, and an empty out means failure with exactly err.
  struct Case {
    std::string name;
    std::string body;
    std::string out;  // "" when the command must fail with err
    std::string err;
  };
  // null data, a missing data member and an empty array all print "{}". A bare array with no
  // envelope is read as the data itself. An object fails, blamed on "data", or on "response" when
  // unwrapped. A bad element names its index, as in data[1]. A camelCase member counts as unknown,
  // since only the snake_case names are accepted.
  const std::vector<Case> cases = {
      {"null data", Envelope("null"), "{}\n", ""},
      {"no data member", kNoData, "{}\n", ""},
      {"an empty array", Envelope("[]"), "{}\n", ""},
      {"a bare array without an envelope", R"([{"id":3}])",
       "{\n  \"backends\": [\n    {\n      \"id\": 3\n    }\n  ]\n}\n", ""},
      {"an object", Envelope(R"({"backends":[]})"), "",
       "Error: unmarshal product response data: json: cannot unmarshal object into Go value of type "
       "[]json.RawMessage\n"},
      {"an object without an envelope", R"({"backends":[]})", "",
       "Error: unmarshal product response response: json: cannot unmarshal object into Go value of type "
       "[]json.RawMessage\n"},
      {"a string", Envelope(R"("x")"), "",
       "Error: unmarshal product response data: json: cannot unmarshal string into Go value of type "
       "[]json.RawMessage\n"},
      {"an element with a member the record does not declare", Envelope(R"([{"id":1},{"id":2,"api_key":"sk"}])"), "",
       "Error: unmarshal product response data[1]: unknown field \"api_key\"\n"},
      {"a lowerCamelCase member", Envelope(R"([{"backendId":1}])"), "",
       "Error: unmarshal product response data[0]: unknown field \"backendId\"\n"},
      {"an element that is not an object", Envelope(R"([{"id":1},null])"), "",
       "Error: unmarshal product response data[1]: invalid value for tidewell.sdk.product.ProviderBackend: null\n"},
  };
  for (const Case& c : cases) {
    // Both parser list words must treat every body alike; only the record they decode into
    // differs.
    for (const std::string word : {"list", "list-endpoints"}) {
      SCOPED_TRACE(c.name + " / " + word);
      server.Reply(200, c.body);
      std::vector<std::string> args = {"provider-backend", word, "--workspace-id", "w1", "--kind", "parser"};
      // list-endpoints needs a backend ID, while list takes none.
      if (word == "list-endpoints") args.insert(args.end(), {"--backend-id", "4"});
      CliResult r = RunAPI(args);
      // The endpoint list reads the same data into its own record.
      std::string out = c.out, err = c.err;
      // Example: kParserOut-style text with "backends" becomes "endpoints", and an error naming
      // tidewell.sdk.product.ProviderBackend names ProviderEndpoint instead.
      if (word == "list-endpoints") {
        out = ReplaceAll(out, "backends", "endpoints");
        err = ReplaceAll(err, "ProviderBackend", "ProviderEndpoint");
      }
      // Failures must print nothing to standard output, and successes nothing to standard error.
      if (c.out.empty()) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

// Data the records do not declare fails the whole response, so nothing of
// it (a key the server echoes, say) is printed.
TEST_F(ModelTest, ResponseDecoding) {
  // Printed when a word that must read the data gets an envelope without it. This applies to llm
  // delete, embedding status change and setup-llm-backend, unlike the parser delete and status
  // change, which succeed.
  const std::string missing = "Error: [ErrResponseInvalid] product response envelope missing data\n";
  // The unknown member nested inside a listed backend's endpoints is still reported against plain
  // "data", with no index, because the llm list is one record rather than a bare array. A
  // camelCase timeoutSeconds is rejected like any unknown member.
  ExpectFailures(
      "provider-backend",
      {
          {{"get", "--id", "4"},
           Envelope(R"({"id":4,"name":"b1","api_key":"sk-secret"})"),
           "Error: unmarshal product response data: unknown field \"api_key\"\n"},
          {{"list"},
           Envelope(R"({"backends":[{"id":4,"endpoints":[{"id":1,"extra":true}]}]})"),
           "Error: unmarshal product response data: unknown field \"extra\"\n"},
          {{"get", "--id", "4"},
           Envelope(R"({"timeoutSeconds":30})"),
           "Error: unmarshal product response data: unknown field \"timeoutSeconds\"\n"},
          {{"delete", "--id", "4"}, kNoData, missing},
          {{"set-endpoint-status", "--kind", "embedding", "--backend-id", "4", "--endpoint-id", "9", "--status", "x"},
           Envelope("null"),
           missing},
          // The language-model kind's list is a record, never a bare array.
          {{"list"},
           Envelope("[]"),
           "Error: unmarshal product response data: invalid value for tidewell.sdk.product.ProviderBackendListResult: "
           "array\n"},
      });
  // The model group rejects unknown members the same way and needs the data member for
  // setup-llm-backend.
  ExpectFailures("model",
                 {
                     {{"list"},
                      Envelope(R"({"models":[{"backendId":1}]})"),
                      "Error: unmarshal product response data: unknown field \"backendId\"\n"},
                     {{"setup-llm-backend", "--name", "n", "--address", "a", "--models", "m"}, kNoData, missing},
                 });
}

// What the words refuse before anything is sent.
TEST_F(ModelTest, RefusedBeforeSending) {
  // The error texts the SDK's argument checks produce, each carrying its code in brackets.
  const std::string name = "Error: [ErrNameRequired] name is required\n";
  const std::string models = "Error: [ErrModelsRequired] models are required\n";
  const std::string address = "Error: [ErrAddressRequired] address is required\n";
  const std::string id = "Error: [ErrIDRequired] id is required\n";
  // Subcommand names are case-sensitive, so "List" is unknown. A --models value of " , ," splits
  // into nothing and counts as missing, the same as leaving the option out.
  ExpectRefused(
      {"model"},
      {
          {{"List", "--workspace-id", "w1"}, "Error: unknown model subcommand: List\n"},
          {{"setup-llm-backend", "--workspace-id", "w1", "--address", "a", "--models", "m"}, name},
          {{"setup-llm-backend", "--workspace-id", "w1", "--name", "n", "--models", "m"}, address},
          {{"setup-llm-backend", "--workspace-id", "w1", "--name", "n", "--address", "a"}, models},
          {{"setup-llm-backend", "--workspace-id", "w1", "--name", "n", "--address", "a", "--models", " , ,"}, models},
          {{"probe-llm-models", "--workspace-id", "w1"}, address},
          {{"probe-embedding-models", "--workspace-id", "w1"}, address},
      });
  // create needs models for the llm and embedding kinds but not for parser. For
  // probe-backend-models the ID check comes first, then the parser kind is refused as unsupported.
  // The other kinds fail on the missing API key, since the command line offers no option to give
  // one.
  ExpectRefused({"provider-backend"},
                {
                    {{"frobnicate"}, "Error: unknown provider-backend subcommand: frobnicate\n"},
                    {{"create", "--workspace-id", "w1"}, name},
                    {{"create", "--workspace-id", "w1", "--kind", "parser"}, name},
                    {{"create", "--workspace-id", "w1", "--name", "b1"}, models},
                    {{"create", "--workspace-id", "w1", "--kind", "embedding", "--name", "b1"}, models},
                    {{"get", "--workspace-id", "w1"}, id},
                    {{"update", "--workspace-id", "w1"}, id},
                    {{"delete", "--workspace-id", "w1", "--kind", "parser"}, id},
                    {{"create-endpoint", "--workspace-id", "w1", "--address", "a"}, id},
                    {{"create-endpoint", "--workspace-id", "w1", "--backend-id", "4"}, address},
                    {{"list-endpoints", "--workspace-id", "w1"}, id},
                    {{"set-endpoint-status", "--workspace-id", "w1", "--endpoint-id", "9", "--status", "x"}, id},
                    {{"set-endpoint-status", "--workspace-id", "w1", "--backend-id", "4", "--status", "x"}, id},
                    {{"set-endpoint-status", "--workspace-id", "w1", "--backend-id", "4", "--endpoint-id", "9"},
                     "Error: [ErrStatusRequired] status is required\n"},
                    {{"probe-backend-models", "--workspace-id", "w1", "--kind", "parser"}, id},
                    {{"probe-backend-models", "--workspace-id", "w1", "--kind", "parser", "--backend-id", "4"},
                     "Error: [ErrUnsupportedOperation] provider kind does not support backend model probe: parser\n"},
                    {{"probe-backend-models", "--workspace-id", "w1", "--backend-id", "4"},
                     "Error: [ErrAPIKeyRequired] api key is required\n"},
                    {{"probe-backend-models", "--workspace-id", "w1", "--kind", "embedding", "--backend-id", "4"},
                     "Error: [ErrAPIKeyRequired] api key is required\n"},
                });
  // The workspace comes before every check of the words' own values.
  ExpectNoWorkspace({{"model", "list"},
                     {"model", "setup-llm-backend"},
                     {"model", "probe-llm-models"},
                     {"provider-backend", "create"},
                     {"provider-backend", "probe-backend-models", "--kind", "parser"},
                     {"provider-backend", "set-endpoint-status"}});
}

// Checks the usage text each group prints. The helper takes the group name and one of that group's
// words.
TEST_F(ModelTest, GroupUsage) {
  ExpectGroupUsage("model", "list");
  ExpectGroupUsage("provider-backend", "create");
}

// Builds each word's expected usage from its group, service, method name and option lines. The
// options are laid out in alphabetical order, so the expected text must list them that way too.
TEST_F(ModelTest, WordUsage) {
  const UsageText model("model", "ModelService", kWorkspaceOpt);
  const UsageText backends("provider-backend", "ProviderBackendService", kWorkspaceOpt);
  // Every provider-backend word takes --kind, with llm as its default.
  const std::string kind = "  -kind string\n    \tBackend kind: llm|embedding|parser (default \"llm\")\n";
  const std::string address = "  -address string\n    \taddress\n";
  const std::string backend = "  -backend-id string\n    \tbackendID\n";
  const std::string id = "  -id string\n    \tid\n";
  const std::string name = "  -name string\n    \tname\n";
  // Pairs a model word with its expected usage; model words have no --kind.
  auto m = [&](const std::string& word, const std::string& method, const std::string& options) {
    return WordUsage{word, model(word, method, options)};
  };
  ExpectWordUsages("model", {
                                m("list", "List", ""),
                                m("list-embedding-models", "ListEmbeddingModels", ""),
                                m("setup-llm-backend", "SetupLLMBackend",
                                  address + "  -models string\n    \tmodels (comma-separated)\n" + name),
                                m("probe-llm-models", "ProbeLLMModels", address),
                                m("probe-embedding-models", "ProbeEmbeddingModels", address),
                            });
  // Places --kind between the options that sort before it and those after it. For
  // set-endpoint-status that gives backend-id, endpoint-id, kind, status.
  auto p = [&](const std::string& word, const std::string& method, const std::string& before,
               const std::string& after) {
    return WordUsage{word, backends(word, method, before + kind + after)};
  };
  ExpectWordUsages("provider-backend",
                   {
                       p("list", "List", "", ""),
                       p("create", "Create", "", name),
                       p("get", "Get", id, ""),
                       p("update", "Update", id, ""),
                       p("delete", "Delete", id, ""),
                       p("create-endpoint", "CreateEndpoint", address + backend, ""),
                       p("list-endpoints", "ListEndpoints", backend, ""),
                       p("set-endpoint-status", "SetEndpointStatus",
                         backend + "  -endpoint-id string\n    \tendpointID\n", "  -status string\n    \tstatus\n"),
                       p("router", "Router", "", ""),
                       p("update-router", "UpdateRouter", "", ""),
                       p("probe-backend-models", "ProbeBackendModels", backend, ""),
                   });
}

// The services' own checks and the bodies of the options the command line
// cannot give, for SDK callers.
class ModelSDKTest : public ApiCaseTest {};

// Calls the SDK services directly with an empty workspace and with w1, checking which error each
// argument check returns. None of these calls may reach the server.
TEST_F(ModelSDKTest, Checks) {
  // A service made with an empty workspace fails every call that gets past its argument checks
  // with ErrWorkspaceRequired.
  sdk::ModelService none = client->Models("");
  sdk::ModelService w1 = client->Models("w1");
  pb::ProviderModelListResult models;
  pb::ProviderSetupBackendResult setup;
  pb::ProviderProbeModelsResult probe;
  pb::ProviderBackend backend;
  pb::ProviderMutationResult mutated;
  pb::ProviderBackendListResult backends;
  pb::ProviderEndpoint endpoint;

  EXPECT_EQ(none.List(bg, &models), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(none.ListEmbeddingModels(bg, &models), sdk::ErrWorkspaceRequired);
  // Argument checks come before the workspace check.
  EXPECT_EQ(none.SetupLLMBackend(bg, "", "", {}, &setup), sdk::ErrNameRequired);
  EXPECT_EQ(none.SetupLLMBackend(bg, "n", "", {}, &setup), sdk::ErrAddressRequired);
  // A models option does not stand in for SetupLLMBackend's models argument; the empty argument
  // still fails.
  EXPECT_EQ(none.SetupLLMBackend(bg, "n", "a", {}, &setup, {sdk::WithProviderBackendModels({"m"})}),
            sdk::ErrModelsRequired);
  EXPECT_EQ(none.SetupLLMBackend(bg, "n", "a", {"m"}, &setup), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(none.ProbeLLMModels(bg, "", &probe), sdk::ErrAddressRequired);
  EXPECT_EQ(none.ProbeEmbeddingModels(bg, "a", &probe), sdk::ErrWorkspaceRequired);

  // All three kinds share the same checks; basePath labels each pass of the loop.
  for (sdk::ProviderBackendService s : {none.LLMBackends(), none.EmbeddingBackends(), none.ParserBackends()}) {
    SCOPED_TRACE(s.basePath());
    EXPECT_EQ(s.List(bg, &backends), sdk::ErrWorkspaceRequired);
    EXPECT_EQ(s.Create(bg, "", &backend), sdk::ErrNameRequired);
    // Given a name and models, Create gets as far as the workspace check for every kind.
    EXPECT_EQ(s.Create(bg, "n", &backend, {sdk::WithProviderBackendModels({"m"})}), sdk::ErrWorkspaceRequired);
    EXPECT_EQ(s.Get(bg, "", &backend), sdk::ErrIDRequired);
    EXPECT_EQ(s.Update(bg, "", &backend), sdk::ErrIDRequired);
    EXPECT_EQ(s.Delete(bg, "", &mutated), sdk::ErrIDRequired);
    // A Delete refused before sending leaves the result's success false.
    EXPECT_EQ(s.Delete(bg, "4", &mutated), sdk::ErrWorkspaceRequired);
    EXPECT_FALSE(mutated.success());
    EXPECT_EQ(s.CreateEndpoint(bg, "", "", &endpoint), sdk::ErrIDRequired);
    // An empty endpoint ID fails as ErrIDRequired, the same code as a missing backend ID. A
    // missing status is checked after both IDs.
    EXPECT_EQ(s.SetEndpointStatus(bg, "4", "", "", &mutated), sdk::ErrIDRequired);
    EXPECT_EQ(s.SetEndpointStatus(bg, "4", "9", "", &mutated), sdk::ErrStatusRequired);
    // The ID check runs before the parser kind's unsupported-operation check, so even the parser
    // service reports ErrIDRequired here.
    EXPECT_EQ(s.ProbeBackendModels(bg, "", &probe, {sdk::WithProviderBackendAPIKey("k")}), sdk::ErrIDRequired);
  }
  // A key given as empty text counts as given.
  EXPECT_EQ(none.LLMBackends().ProbeBackendModels(bg, "4", &probe, {sdk::WithProviderBackendAPIKey("")}),
            sdk::ErrWorkspaceRequired);
  // Mime types do not satisfy the embedding kind's need for models.
  EXPECT_EQ(none.EmbeddingBackends().Create(bg, "n", &backend, {sdk::WithProviderBackendSupportedMimeTypes({"a/b"})}),
            sdk::ErrModelsRequired);
  // The parser kind needs no models, so only the workspace is missing.
  EXPECT_EQ(none.ParserBackends().Create(bg, "n", &backend), sdk::ErrWorkspaceRequired);
  // An empty list counts as not given.
  EXPECT_EQ(w1.LLMBackends().Create(bg, "n", &backend, {sdk::WithProviderBackendModels({})}), sdk::ErrModelsRequired);
  // With a workspace, an ID and a key, the parser probe fails as an SDK error with status 0,
  // because no HTTP exchange took place. Its text is "[code] message".
  Err e = w1.ParserBackends().ProbeBackendModels(bg, "4", &probe, {sdk::WithProviderBackendAPIKey("k")});
  ASSERT_NE(As<sdk::Error>(e), nullptr);
  EXPECT_EQ(As<sdk::Error>(e)->code, "ErrUnsupportedOperation");
  EXPECT_EQ(As<sdk::Error>(e)->status, 0);
  EXPECT_EQ(e->Text(), "[ErrUnsupportedOperation] provider kind does not support backend model probe: parser");
  EXPECT_TRUE(server.requests().empty());
}

// Each option leads to its body key, in sorted order; keys a method does
// not read are left out.
TEST_F(ModelSDKTest, OptionBodies) {
  // Every creation option, including the zero values "" and 0. Those zero values still appear in
  // the bodies below, so giving an option always sends its key.
  const std::vector<sdk::ProviderBackendOption> all = {
      sdk::WithProviderBackendType("openai"),
      sdk::WithProviderBackendReasoningControlProtocol(""),
      sdk::WithProviderBackendAPIKey("sk"),
      sdk::WithProviderBackendAddress("http://opt"),
      sdk::WithProviderBackendTimeoutSeconds(0),
      sdk::WithProviderBackendModels({"o1"}),
      sdk::WithProviderBackendSupportedMimeTypes({"application/pdf"}),
  };
  sdk::ModelService w1 = client->Models("w1");
  pb::ProviderBackend backend;
  pb::ProviderSetupBackendResult setup;
  pb::ProviderProbeModelsResult probe;
  pb::ProviderRouterConfig router;
  // One reply queued for each of the eight calls below.
  for (int i = 0; i < 8; ++i) server.Reply(200, Envelope("{}"));
  EXPECT_EQ(w1.SetupLLMBackend(bg, "n", "http://arg", {"a1", "a2"}, &setup, all), nullptr);
  EXPECT_EQ(w1.LLMBackends().Create(bg, "n", &backend, all), nullptr);
  // Only the parser kind's Create body carries supported_mime_types.
  EXPECT_EQ(w1.ParserBackends().Create(bg, "n", &backend, all), nullptr);
  // The llm probe body keeps only address and api_key from all the options, and the backend probe
  // below keeps api_key alone.
  EXPECT_EQ(w1.ProbeLLMModels(bg, "http://arg", &probe, all), nullptr);
  EXPECT_EQ(w1.EmbeddingBackends().ProbeBackendModels(bg, "4", &probe, all), nullptr);
  // WithProviderBackendUpdateName is given twice and the later value "y" is sent. The empty API
  // key is still sent as "".
  EXPECT_EQ(w1.LLMBackends().Update(
                bg, "4", &backend,
                {sdk::WithProviderBackendUpdateName("x"), sdk::WithProviderBackendUpdateAPIKey(""),
                 sdk::WithProviderBackendUpdateReasoningControlProtocol("r"),
                 sdk::WithProviderBackendUpdateTimeoutSeconds(5), sdk::WithProviderBackendUpdateModels({"m"}),
                 sdk::WithProviderBackendUpdateSupportedMimeTypes({"t"}), sdk::WithProviderBackendUpdateName("y")}),
            nullptr);
  // Router options send even their zero values: an empty strategy, an interval of 0 and false
  // affinity.
  EXPECT_EQ(w1.ParserBackends().UpdateRouter(bg, &router,
                                             {sdk::WithRouterStrategy(""), sdk::WithRouterHealthCheckInterval(0),
                                              sdk::WithRouterMaxRetries(3), sdk::WithRouterSessionAffinity(false)}),
            nullptr);
  // In Update an empty models list is left out of the body, which becomes "{}". In Create an empty
  // list instead fails as ErrModelsRequired.
  EXPECT_EQ(w1.LLMBackends().Update(bg, "4", &backend, {sdk::WithProviderBackendUpdateModels({})}), nullptr);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 8u);
  ExpectRequest(reqs[0], {"POST", "/llm/setup", "w1",
                          R"({"address":"http://arg","api_key":"sk","models":["a1","a2"],"name":"n",)"
                          R"("reasoning_control_protocol":"","timeout_seconds":0,"type":"openai"})"});
  ExpectRequest(reqs[1], {"POST", "/llm/backends", "w1",
                          R"({"address":"http://opt","api_key":"sk","models":["o1"],"name":"n",)"
                          R"("reasoning_control_protocol":"","timeout_seconds":0,"type":"openai"})"});
  ExpectRequest(reqs[2], {"POST", "/parser/backends", "w1",
                          R"({"address":"http://opt","api_key":"sk","models":["o1"],"name":"n",)"
                          R"("reasoning_control_protocol":"","supported_mime_types":["application/pdf"],)"
                          R"("timeout_seconds":0,"type":"openai"})"});
  ExpectRequest(reqs[3], {"POST", "/llm/probe-models", "w1", R"({"address":"http://arg","api_key":"sk"})"});
  ExpectRequest(reqs[4], {"POST", "/embedding/backends/4/probe-models", "w1", R"({"api_key":"sk"})"});
  ExpectRequest(reqs[5], {"PUT", "/llm/backends/4", "w1",
                          R"({"api_key":"","models":["m"],"name":"y","reasoning_control_protocol":"r",)"
                          R"("supported_mime_types":["t"],"timeout_seconds":5})"});
  ExpectRequest(reqs[6], {"PUT", "/parser/router", "w1",
                          R"({"health_check_interval":0,"max_retries":3,"session_affinity":false,"strategy":""})"});
  ExpectRequest(reqs[7], {"PUT", "/llm/backends/4", "w1", "{}"});
}

// A failed parser list keeps the elements read before the failing one; a
// parser status change that fails reports success false.
TEST_F(ModelSDKTest, ParserResultsOnFailure) {
  sdk::ProviderBackendService parser = client->Models("w1").ParserBackends();
  pb::ProviderBackendListResult backends;
  // The second element has an undeclared member x, so decoding stops there.
  server.Reply(200, Envelope(R"([{"id":1},{"id":2,"x":1},{"id":3}])"));
  Err e = parser.List(bg, &backends);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Text(), "unmarshal product response data[1]: unknown field \"x\"");
  // The first element, read before the failure, stays in the result, and the third is never read.
  ASSERT_EQ(backends.backends_size(), 1);
  EXPECT_EQ(backends.backends(0).id(), 1);

  pb::ProviderMutationResult mutated;
  // Preset to true so the test can show a failed parser status change resets it to false.
  mutated.set_success(true);
  // The error text keeps the server's code and message, "[E] down".
  server.Reply(500, R"({"code":"E","msg":"down"})");
  e = parser.SetEndpointStatus(bg, "4", "9", "active", &mutated);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Text(), "[E] down");
  EXPECT_FALSE(mutated.success());
}

// Checks each model record's field numbers, types and JSON names. Every JSON name equals its
// snake_case field name, which is why camelCase members are rejected.
TEST(ModelRecords, Schema) {
  const char want[] =
      "ProviderEndpoint: id=1 int64 json=id; backend_id=2 int64 json=backend_id; address=3 string json=address; "
      "status=4 string json=status; created_at=5 int64 json=created_at; updated_at=6 int64 json=updated_at\n"
      "ProviderBackend: id=1 int64 json=id; name=2 string json=name; type=3 string json=type; "
      "reasoning_control_protocol=4 string json=reasoning_control_protocol; timeout_seconds=5 int32 "
      "json=timeout_seconds; models=6 repeated string json=models; supported_mime_types=7 repeated string "
      "json=supported_mime_types; endpoints=8 repeated ProviderEndpoint json=endpoints; created_at=9 int64 "
      "json=created_at; updated_at=10 int64 json=updated_at\n"
      "ProviderBackendListResult: backends=1 repeated ProviderBackend json=backends\n"
      "ProviderEndpointListResult: endpoints=1 repeated ProviderEndpoint json=endpoints\n"
      "ProviderRouterConfig: strategy=1 string json=strategy; health_check_interval=2 int32 "
      "json=health_check_interval; max_retries=3 int32 json=max_retries; session_affinity=4 bool "
      "json=session_affinity\n"
      "ProviderModel: model=1 string json=model; backend_id=2 int64 json=backend_id; backend_name=3 string "
      "json=backend_name; model_type=4 string json=model_type; source=5 string json=source; system_default=6 bool "
      "json=system_default; dim=7 int32 json=dim; type=8 string json=type\n"
      "ProviderModelListResult: models=1 repeated ProviderModel json=models\n"
      "ProviderProbeModelsResult: models=1 repeated string json=models\n"
      "ProviderSetupBackendResult: backend=1 ProviderBackend json=backend; endpoint=2 ProviderEndpoint "
      "json=endpoint\n"
      "ProviderMutationResult: success=1 bool json=success\n";
  // The whole file containing ProviderEndpoint is compared, by path, against the expected lines.
  ExpectSchema(pb::ProviderEndpoint::descriptor()->file(), "product/model.proto", {}, want);
}

}  // namespace
}  // namespace dux::testing

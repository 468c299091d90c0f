// The `agent` group end to end: the group text and every word's usage, each
// word against the loopback product API (exact requests and output), the
// agent-to-agent checks, the resource tail rules, the streams and uploads.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/response.h"
#include "support/api_case.h"
#include "support/raw_server.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

// Adds nothing to ApiCaseTest; the runs, the loopback server, the config writer and the case
// tables that the tests below use come from that base or from the support headers.
class AgentTest : public ApiCaseTest {};

// Names workspace w1 for the runs that write it, which is why the expected request paths start
// with /workspaces/w1 and each ExpectedRequest carries "w1" as its third argument.
const char kCfg[] = R"({"workspace_id":"w1"})";

// Checks the group's own usage text, then checks that a word the group does not know fails with
// status 1 and is named as typed.
TEST_F(AgentTest, GroupUsage) {
  ExpectGroupUsage("agent", "a2a");
  // "Card" differs from the known word "card" only in case, so word lookup is case-sensitive and
  // the capitalised form is an unknown subcommand.
  CliResult r = RunAPI({"agent", "Card"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown agent subcommand: Card\n");
}

// The workspace option line that ends most of the usage texts below.
const std::string& kWs = kWorkspaceOpt;
// Builds a word's usage text from the group "agent" and the service "AgentService"; it is called
// below as Usage(word, SDK method, option lines).
const UsageText Usage("agent", "AgentService");

// Each word's usage text, written out in full. Within each text the option lines are joined in the
// order of the option names (for send: agent-code, agent-id, message-id, request-id, text,
// workspace-id), so a new option goes in at its sorted place.
TEST_F(AgentTest, WordUsage) {
  const std::string& json = kJSONOpts;
  const std::string& output = kOutputOpt;
  // Option lines built with Opt(name, description). Several words join the same line, so changing
  // one changes every usage that uses it.
  const std::string file = Opt("filename", "filename");
  // Every resource word in the table joins these two lines together, resource before tail-path.
  const std::string res = Opt("resource", "resource") + Opt("tail-path", "tailPath");
  const std::string provider = Opt("provider", "provider");
  const std::string instance = Opt("instance-id", "instanceID");
  const std::string rule = Opt("rule-id", "ruleID");
  // card and agent-card both print this text, and the cases below show them sending the same
  // request. Unlike the generated texts, it has a line for the word's form, a separate Options
  // block, and --agent-workspace-id.
  const std::string card =
      "Usage: dux-cli agent agent-card (--agent-code|--agent-id) [options]\n\nProduct SDK: AgentService.AgentCard\n\n"
      "Options:\n" +
      Opt("agent-code", "Agent code") + Opt("agent-id", "Agent ID") +
      Opt("agent-workspace-id", "Workspace that owns the agent (query agent_workspace_id)") + kWs;
  // The agent selectors that send, get-task and cancel-task share.
  const std::string agent = Opt("agent-code", "Agent code") + Opt("agent-id", "Agent ID");
  // The hand-written words send, get-task and cancel-task use this shorter workspace line in place
  // of kWs.
  const std::string shortWs = Opt("workspace-id", "Workspace ID");
  // get-task and cancel-task share this option list and differ only in their first usage line.
  const std::string task = agent + Opt("request-id", "Request id") + Opt("task-id", "Task id") + shortWs;
  // Each pair is a word and the whole text it must print for its usage; the generated texts come
  // from Usage, with the SDK method name and the word's option lines.
  ExpectWordUsages(
      "agent",
      {
          {"send", "Usage: dux-cli agent send --text <text> (--agent-code|--agent-id)\n" + agent +
                       Opt("message-id", "Message id") + Opt("request-id", "Request id") + Opt("text", "User text") +
                       shortWs},
          {"get-task", "Usage: dux-cli agent get-task --task-id <id> (--agent-code|--agent-id)\n" + task},
          {"cancel-task", "Usage: dux-cli agent cancel-task --task-id <id> (--agent-code|--agent-id)\n" + task},
          {"card", card},
          {"agent-card", card},
          {"a2a", Usage("a2a", "A2A", json + kWs)},
          {"a2a-stream", Usage("a2a-stream", "A2AStream", json + output + kWs)},
          {"load-agent-package", Usage("load-agent-package", "LoadAgentPackage", json + kWs)},
          {"upload-workspace-file", Usage("upload-workspace-file", "UploadWorkspaceFile", file + json + kWs)},
          {"inspect-skill-package", Usage("inspect-skill-package", "InspectSkillPackage", file + json + kWs)},
          {"import-skill-package", Usage("import-skill-package", "ImportSkillPackage", file + json + kWs)},
          {"get-skill-file", Usage("get-skill-file", "GetSkillFile",
                                   Opt("file-path", "filePath") + output + Opt("skill-id", "skillID") + kWs)},
          {"polish-skill-stream", Usage("polish-skill-stream", "PolishSkillStream", json + output + kWs)},
          {"resource-get", Usage("resource-get", "ResourceGet", res + kWs)},
          {"resource-post", Usage("resource-post", "ResourcePost", json + res + kWs)},
          {"resource-put", Usage("resource-put", "ResourcePut", json + res + kWs)},
          {"resource-patch", Usage("resource-patch", "ResourcePatch", json + res + kWs)},
          {"resource-delete", Usage("resource-delete", "ResourceDelete", res + kWs)},
          {"resource-any", Usage("resource-any", "ResourceAny", json + Opt("method", "method") + res + kWs)},
          {"create-channel-instance", Usage("create-channel-instance", "CreateChannelInstance", json + provider + kWs)},
          {"list-channel-instances", Usage("list-channel-instances", "ListChannelInstances", provider + kWs)},
          {"get-channel-instance", Usage("get-channel-instance", "GetChannelInstance", instance + provider + kWs)},
          {"update-channel-instance",
           Usage("update-channel-instance", "UpdateChannelInstance", instance + json + provider + kWs)},
          {"test-channel-configuration",
           Usage("test-channel-configuration", "TestChannelConfiguration", json + provider + kWs)},
          {"disable-channel-instance",
           Usage("disable-channel-instance", "DisableChannelInstance", instance + provider + kWs)},
          {"test-channel-instance", Usage("test-channel-instance", "TestChannelInstance", instance + provider + kWs)},
          {"create-callback-rule", Usage("create-callback-rule", "CreateCallbackRule", json + kWs)},
          {"list-callback-rules", Usage("list-callback-rules", "ListCallbackRules", kWs)},
          {"get-callback-rule", Usage("get-callback-rule", "GetCallbackRule", rule + kWs)},
          {"update-callback-rule", Usage("update-callback-rule", "UpdateCallbackRule", json + rule + kWs)},
          {"delete-callback-rule", Usage("delete-callback-rule", "DeleteCallbackRule", rule + kWs)},
      });
}

// A channel instance as the server sends it, with config keys out of order and an "extra" member
// that the record does not have.
const char kRecord[] =
    R"({"id":"i1","workspace_id":"w1","provider":"p","channel_type":"bot","name":"n","status":"active",)"
    R"("credential_ref":"c","config":{"b":2,"a":"x"},"created_at":"t0","updated_at":"t1","version":3,"extra":1})";
// kRecord as printed: two-space indent, config keys sorted, "extra" dropped, a final line feed.
const char kRecordOut[] = R"({
  "id": "i1",
  "workspace_id": "w1",
  "provider": "p",
  "channel_type": "bot",
  "name": "n",
  "status": "active",
  "credential_ref": "c",
  "config": {
    "a": "x",
    "b": 2
  },
  "created_at": "t0",
  "updated_at": "t1",
  "version": 3
}
)";

// A record with nothing set. Strings print empty and version prints 0, while config and the other
// optional members are left out. A null record in a page and an empty {} reply to an update both
// print this.
const char kEmptyRecordOut[] = R"({
  "id": "",
  "workspace_id": "",
  "provider": "",
  "channel_type": "",
  "name": "",
  "status": "",
  "credential_ref": "",
  "created_at": "",
  "updated_at": "",
  "version": 0
}
)";

// A printed record as it stands nested inside another: every line after the
// first moved right by `indent`, no final line feed.
std::string Nested(std::string_view record, std::string_view indent) {
  // Copies all but the last byte, which must be the record's final line feed, and puts the indent
  // after each line feed it keeps. With indent "  ", the lines `{`, `  "a": 1`, `}` become `{`, `
  // "a": 1`, `  }` with no line feed at the end, ready to follow a member name.
  std::string s;
  for (char ch : record.substr(0, record.size() - 1)) {
    s += ch;
    // Only bytes after a line feed get the indent, so the first line stays where the caller's text
    // leaves it.
    if (ch == '\n') s += indent;
  }
  return s;
}

// The instance inside a test result prints as it does alone.
const std::string kTestResultOut = "{\n  \"instance\": " + Nested(kEmptyRecordOut, "  ") + R"(,
  "ok": false,
  "status": "failed",
  "last_test_status": "",
  "provider_error_code": "e1",
  "last_tested_at": ""
}
)";

// A callback rule as sent. It has no target_config, so its printed form has none either.
const char kRule[] =
    R"({"id":"r1","workspace_id":"w1","provider":"p","credential_ref":"c","name":"n","enabled":true,)"
    R"("priority":2,"match":{"event_types":["a"]},"target_type":"agent","stop_after_match":false,"version":1,)"
    R"("created_at":"t0","updated_at":"t1"})";
// kRule as printed: match expands to nested lines, and each list element gets its own line.
const char kRuleOut[] = R"({
  "id": "r1",
  "workspace_id": "w1",
  "provider": "p",
  "credential_ref": "c",
  "name": "n",
  "enabled": true,
  "priority": 2,
  "match": {
    "event_types": [
      "a"
    ]
  },
  "target_type": "agent",
  "stop_after_match": false,
  "version": 1,
  "created_at": "t0",
  "updated_at": "t1"
}
)";

// A resource word's reply printed under "Value"; the 1e16 in the resource-get case's reply prints
// as the integer 10000000000000000.
const char kValueOut[] = "{\n  \"Value\": {\n    \"a\": 10000000000000000\n  }\n}\n";
// A page whose reply has no items: items prints null, and total, limit and offset print 0.
const char kListNull[] = "{\n  \"items\": null,\n  \"total\": 0,\n  \"limit\": 0,\n  \"offset\": 0\n}\n";

// A page as it prints, from its records as each prints alone.
std::string PageOut(std::initializer_list<std::string_view> records, int total) {
  // Opens the items list; records are then appended one by one, each nested four spaces deep.
  std::string s = "{\n  \"items\": [";
  // s.back() is '[' only before the first record, so every later record gets a leading comma. Two
  // records A and B give "[", "    A,", "    B", "  ]" on separate lines, with each record's inner
  // lines moved right four spaces.
  for (std::string_view record : records) s += (s.back() == '[' ? "\n    " : ",\n    ") + Nested(record, "    ");
  // limit and offset print 0 because no reply here sets them. total is the caller's because a
  // reply may state a total that differs from its item count: the list-callback-rules case passes
  // 0 for one record whose reply gives no total.
  return s + "\n  ],\n  \"total\": " + std::to_string(total) + ",\n  \"limit\": 0,\n  \"offset\": 0\n}\n";
}

// One run per word or rule. Each case serves its replies and expects the exact requests (method,
// target, workspace, and body where one is sent), then the exact output, error and status.
TEST_F(AgentTest, EveryJSONWord) {
  using R = ExpectedRequest;
  // Words that go through /agents/a2a print the reply's data as one JSON string under "json", so
  // the quotes of a2aData come back escaped.
  const std::string a2aOut = "{\n  \"json\": \"{\\\"jsonrpc\\\": \\\"2.0\\\", \\\"result\\\": 1}\"\n}\n";
  // Reply data shared by a2a, send, get-task and cancel-task; each of them prints a2aOut from it.
  const std::string a2aData = R"({"jsonrpc": "2.0", "result": 1})";
  // The cases below show these rules. a2a matches member names in any case (AGENT_ID is sent as
  // agent_id) and drops unknown members. It sends jsonrpc empty and leaves id out when they are
  // not given, and it compacts params, keeping their key order and escaping < & >. send, get-task
  // and cancel-task fill in 2.0. Resource words re-encode a JSON body with keys sorted (1.0 as 1)
  // and send no body for null. Create words send their required members empty. A bad record last
  // leaves only the error.
  RunCases({
      {.name = "card keeps the data as text",
       .config = kCfg,
       .args = {"agent", "card", "--agent-code", "c1"},
       .replies = {Ok(R"({"name": "a<b"})")},
       .requests = {R("GET", "/agents/card?agent_code=c1", "w1")},
       .out = "{\n  \"json\": \"{\\\"name\\\": \\\"a\\u003cb\\\"}\"\n}\n"},
      {.name = "agent-card with every query option",
       .config = kCfg,
       .args = {"agent", "agent-card", "--agent-code", "c1", "--agent-id", "9", "--agent-workspace-id", "w2"},
       .replies = {Ok(R"("card")")},
       .requests = {R("GET", "/agents/card?agent_code=c1&agent_id=9&agent_workspace_id=w2", "w1")},
       .out = "{\n  \"json\": \"\\\"card\\\"\"\n}\n"},
      {.name = "card with an empty body prints {}",
       .config = kCfg,
       .args = {"agent", "card", "--agent-id", "9"},
       .replies = {Response(200, "")},
       .requests = {R("GET", "/agents/card?agent_id=9", "w1")},
       .out = "{}\n"},
      {.name = "a2a sends an empty version and compacts params",
       .config = kCfg,
       .args = {"agent", "a2a", "--json",
                R"({"AGENT_ID":"a1","method":"tasks/get","id":7,"params":{ "z": 1, "a": "<&>" },"x":1})"},
       .replies = {Ok(a2aData)},
       .requests = {R(
           "POST", "/agents/a2a", "w1",
           R"({"agent_id":"a1","jsonrpc":"","id":7,"method":"tasks/get","params":{"z":1,"a":"\u003c\u0026\u003e"}})")},
       .out = a2aOut},
      {.name = "a2a without an id leaves it out",
       .config = kCfg,
       .args = {"agent", "a2a", "--json", R"({"agent_id":"a1","method":"tasks/get"})"},
       .replies = {Ok(a2aData)},
       .requests = {R("POST", "/agents/a2a", "w1", R"({"agent_id":"a1","jsonrpc":"","method":"tasks/get"})")},
       .out = a2aOut},
      {.name = "a2a prints a JSON-RPC error as the peer's answer",
       .config = kCfg,
       .args = {"agent", "a2a", "--json", R"({"agent_code":"c","jsonrpc":"2.0","id":"","method":"message/send"})"},
       .replies = {Ok(R"({"error":{"code":-32600}})")},
       .requests = {R("POST", "/agents/a2a", "w1",
                      R"({"agent_code":"c","jsonrpc":"2.0","id":"","method":"message/send"})")},
       .out = "{\n  \"json\": \"{\\\"error\\\":{\\\"code\\\":-32600}}\"\n}\n"},
      {.name = "send",
       .config = kCfg,
       .args = {"agent", "send", "--agent-code", "c", "--agent-id", "9", "--text", " hi ", "--message-id", "m1"},
       .replies = {Ok(a2aData)},
       .requests = {R(
           "POST", "/agents/a2a", "w1",
           R"({"agent_code":"c","jsonrpc":"2.0","id":"","method":"message/send","params":{"message":)"
           R"({"kind":"message","messageId":"m1","parts":[{"kind":"text","text":" hi "}],"role":"user"}}})")},
       .out = a2aOut},
      {.name = "get-task",
       .config = kCfg,
       .args = {"agent", "get-task", "--agent-id", "7", "--task-id", "t1", "--request-id", "r"},
       .replies = {Ok(a2aData)},
       .requests = {R("POST", "/agents/a2a", "w1",
                      R"({"agent_id":"7","jsonrpc":"2.0","id":"r","method":"tasks/get","params":{"id":"t1"}})")},
       .out = a2aOut},
      {.name = "cancel-task",
       .config = kCfg,
       .args = {"agent", "cancel-task", "--agent-code", "c", "--task-id", "t1"},
       .replies = {Ok(a2aData)},
       .requests = {R("POST", "/agents/a2a", "w1",
                      R"({"agent_code":"c","jsonrpc":"2.0","id":"","method":"tasks/cancel","params":{"id":"t1"}})")},
       .out = a2aOut},
      {.name = "resource-get",
       .config = kCfg,
       .args = {"agent", "resource-get", "--resource", "a/b", "--tail-path", "/x/"},
       .replies = {Ok(R"({"a":1e16})")},
       .requests = {R("GET", "/workspaces/w1/a%2Fb/x/", "w1")},
       .out = kValueOut},
      {.name = "resource-get keeps a query in the tail",
       .config = kCfg,
       .args = {"agent", "resource-get", "--resource", "agents", "--tail-path", "/items?limit=5"},
       .replies = {Ok("[1.5]")},
       .requests = {R("GET", "/workspaces/w1/agents/items?limit=5", "w1")},
       .out = "{\n  \"Value\": [\n    1.5\n  ]\n}\n"},
      {.name = "resource-post writes the value again",
       .config = kCfg,
       .args = {"agent", "resource-post", "--resource", "agents", "--json", R"({ "b": 1.0, "a": "<" })"},
       .replies = {Ok("1")},
       .requests = {R("POST", "/workspaces/w1/agents", "w1", R"({"a":"\u003c","b":1})")},
       .out = "{\n  \"Value\": 1\n}\n"},
      {.name = "resource-post with null sends no body",
       .config = kCfg,
       .args = {"agent", "resource-post", "--resource", "agents", "--json", "null"},
       .replies = {Ok("true")},
       .requests = {R("POST", "/workspaces/w1/agents", "w1")},
       .out = "{\n  \"Value\": true\n}\n"},
      {.name = "resource-put",
       .config = kCfg,
       .args = {"agent", "resource-put", "--resource", "r", "--tail-path", "/1", "--json", "[1]"},
       .replies = {Ok("1")},
       .requests = {R("PUT", "/workspaces/w1/r/1", "w1", "[1]")},
       .out = "{\n  \"Value\": 1\n}\n"},
      {.name = "resource-patch",
       .config = kCfg,
       .args = {"agent", "resource-patch", "--resource", "r", "--json", R"("s")"},
       .replies = {Ok("{}")},
       .requests = {R("PATCH", "/workspaces/w1/r", "w1", R"("s")")},
       .out = "{\n  \"Value\": {}\n}\n"},
      {.name = "resource-delete",
       .config = kCfg,
       .args = {"agent", "resource-delete", "--resource", "r", "--tail-path", "/1"},
       .replies = {Ok("1")},
       .requests = {R("DELETE", "/workspaces/w1/r/1", "w1")},
       .out = "{\n  \"Value\": 1\n}\n"},
      {.name = "resource-any sends a body with any verb",
       .config = kCfg,
       .args = {"agent", "resource-any", "--method", "DELETE", "--resource", "r", "--json", "{}"},
       .replies = {Ok("1")},
       .requests = {R("DELETE", "/workspaces/w1/r", "w1", "{}")},
       .out = "{\n  \"Value\": 1\n}\n"},
      {.name = "resource-any without a method is a GET",
       .config = kCfg,
       .args = {"agent", "resource-any", "--resource", "r"},
       .replies = {Ok("1")},
       .requests = {R("GET", "/workspaces/w1/r", "w1")},
       .out = "{\n  \"Value\": 1\n}\n"},
      {.name = "create-channel-instance without JSON",
       .config = kCfg,
       .args = {"agent", "create-channel-instance", "--provider", "p"},
       .replies = {Ok(kRecord)},
       .requests = {R("POST", "/workspaces/w1/channels/p/instances", "w1", R"({"channel_type":"","name":""})")},
       .out = kRecordOut},
      {.name = "list-channel-instances without items",
       .config = kCfg,
       .args = {"agent", "list-channel-instances", "--provider", "p"},
       .replies = {Ok("{}")},
       .requests = {R("GET", "/workspaces/w1/channels/p/instances", "w1")},
       .out = kListNull},
      // A page prints a record at a time from the reply's text, the same
      // bytes as read whole: unknown members, names in any case, a null
      // record; a bad record last leaves the output empty with the reader's
      // error.
      {.name = "list-channel-instances reads every record as the plain reader does",
       .config = kCfg,
       .args = {"agent", "list-channel-instances", "--provider", "p"},
       .replies = {Ok(
           std::string(R"({"items":[)") + kRecord +
           R"(,null,{"ID":"i2","Workspace_Id":"w1","Unknown":[1],"Config":{"n":1.50,"m":{"k":[true]}},"STATUS":"s"}],)"
           R"("total":3})")},
       .requests = {R("GET", "/workspaces/w1/channels/p/instances", "w1")},
       .out = PageOut({kRecordOut, kEmptyRecordOut, R"({
  "id": "i2",
  "workspace_id": "w1",
  "provider": "",
  "channel_type": "",
  "name": "",
  "status": "s",
  "credential_ref": "",
  "config": {
    "m": {
      "k": [
        true
      ]
    },
    "n": 1.5
  },
  "created_at": "",
  "updated_at": "",
  "version": 0
}
)"},
                      3)},
      {.name = "list-channel-instances with a bad record last",
       .config = kCfg,
       .args = {"agent", "list-channel-instances", "--provider", "p"},
       .replies = {Ok(std::string(R"({"items":[)") + kRecord + R"(,{"id":"i2","version":"7"}],"total":2})")},
       .requests = {R("GET", "/workspaces/w1/channels/p/instances", "w1")},
       .err = "Error: unmarshal product response data: json: cannot unmarshal string into Go struct field "
              "ChannelInstanceRecord.version of type int64\n",
       .status = 1},
      {.name = "list-callback-rules reads every record as the plain reader does",
       .config = kCfg,
       .args = {"agent", "list-callback-rules"},
       .replies = {Ok(
           R"({"items":[{"id":"r1","Enabled":true,"match":{"event_types":["e"]},"target_config":{"n":1e2},"x":0},{}],)"
           R"("total":2})")},
       .requests = {R("GET", "/workspaces/w1/callback-rules", "w1")},
       .out = R"({
  "items": [
    {
      "id": "r1",
      "workspace_id": "",
      "provider": "",
      "credential_ref": "",
      "name": "",
      "enabled": true,
      "priority": 0,
      "match": {
        "event_types": [
          "e"
        ]
      },
      "target_type": "",
      "target_config": {
        "n": 100
      },
      "stop_after_match": false,
      "version": 0,
      "created_at": "",
      "updated_at": ""
    },
    {
      "id": "",
      "workspace_id": "",
      "provider": "",
      "credential_ref": "",
      "name": "",
      "enabled": false,
      "priority": 0,
      "match": {},
      "target_type": "",
      "stop_after_match": false,
      "version": 0,
      "created_at": "",
      "updated_at": ""
    }
  ],
  "total": 2,
  "limit": 0,
  "offset": 0
}
)"},
      {.name = "list-callback-rules with a bad record last",
       .config = kCfg,
       .args = {"agent", "list-callback-rules"},
       .replies = {Ok(R"({"items":[{"id":"r1"},{"id":"r2","priority":1.5}],"total":2})")},
       .requests = {R("GET", "/workspaces/w1/callback-rules", "w1")},
       .err = "Error: unmarshal product response data: json: cannot unmarshal number 1.5 into Go struct field "
              "CallbackRuleRecord.priority of type int64\n",
       .status = 1},
      // Every member a record can hold, in its printed place.
      {.name = "list-channel-instances prints every member of a record",
       .config = kCfg,
       .args = {"agent", "list-channel-instances", "--provider", "p"},
       .replies = {Ok(
           R"({"items":[{"id":"i9","workspace_id":"w1","provider":"p","channel_type":"bot","name":"n",)"
           R"("description":"d <&>","status":"s","credential_ref":"c","callback_path":"/cb","capabilities":["a",)"
           R"("b"],"tool_ids":["t1"],"config":{"z":{"deep":[1,{"k":"v"}]},"a":[],"e":{},"\u00e9":"\u2028"},)"
           R"("last_test_status":"ok","last_tested_at":"t2","last_test_error":"err\n","created_at":"t0",)"
           R"("updated_at":"t1","version":9}],"total":1})")},
       .requests = {R("GET", "/workspaces/w1/channels/p/instances", "w1")},
       .out = R"({
  "items": [
    {
      "id": "i9",
      "workspace_id": "w1",
      "provider": "p",
      "channel_type": "bot",
      "name": "n",
      "description": "d \u003c\u0026\u003e",
      "status": "s",
      "credential_ref": "c",
      "callback_path": "/cb",
      "capabilities": [
        "a",
        "b"
      ],
      "tool_ids": [
        "t1"
      ],
      "config": {
        "a": [],
        "e": {},
        "z": {
          "deep": [
            1,
            {
              "k": "v"
            }
          ]
        },
        "é": "\u2028"
      },
      "last_test_status": "ok",
      "last_tested_at": "t2",
      "last_test_error": "err\n",
      "created_at": "t0",
      "updated_at": "t1",
      "version": 9
    }
  ],
  "total": 1,
  "limit": 0,
  "offset": 0
}
)"},
      {.name = "list-callback-rules prints every member of a record",
       .config = kCfg,
       .args = {"agent", "list-callback-rules"},
       .replies = {Ok(
           R"({"items":[{"id":"r9","workspace_id":"w1","provider":"p","credential_ref":"c","name":"n",)"
           R"("description":"d","enabled":true,"priority":-3,"match":{"event_types":["e1","e2"],)"
           R"("event_actions":["open"],"field_equals":{"b":"2","a":"1"}},"target_type":"agent",)"
           R"("target_config":{"x":{"y":[null,true]}},"stop_after_match":true,"version":4,"created_by":"u1",)"
           R"("updated_by":"u2","created_at":"t0","updated_at":"t1"}],"total":1})")},
       .requests = {R("GET", "/workspaces/w1/callback-rules", "w1")},
       .out = R"({
  "items": [
    {
      "id": "r9",
      "workspace_id": "w1",
      "provider": "p",
      "credential_ref": "c",
      "name": "n",
      "description": "d",
      "enabled": true,
      "priority": -3,
      "match": {
        "event_types": [
          "e1",
          "e2"
        ],
        "event_actions": [
          "open"
        ],
        "field_equals": {
          "a": "1",
          "b": "2"
        }
      },
      "target_type": "agent",
      "target_config": {
        "x": {
          "y": [
            null,
            true
          ]
        }
      },
      "stop_after_match": true,
      "version": 4,
      "created_by": "u1",
      "updated_by": "u2",
      "created_at": "t0",
      "updated_at": "t1"
    }
  ],
  "total": 1,
  "limit": 0,
  "offset": 0
}
)"},
      {.name = "get-channel-instance",
       .config = kCfg,
       .args = {"agent", "get-channel-instance", "--provider", "p", "--instance-id", "i 1"},
       .replies = {Ok(kRecord)},
       .requests = {R("GET", "/workspaces/w1/channels/p/instances/i%201", "w1")},
       .out = kRecordOut},
      {.name = "update-channel-instance drops a null and keeps an empty name",
       .config = kCfg,
       .args = {"agent", "update-channel-instance", "--provider", "p", "--instance-id", "i1", "--json",
                R"({"description":null,"name":"","expected_version":0,"labels":{"b":"2","a":"1"}})"},
       .replies = {Ok("{}")},
       .requests = {R("PATCH", "/workspaces/w1/channels/p/instances/i1", "w1",
                      R"({"name":"","labels":{"a":"1","b":"2"}})")},
       .out = kEmptyRecordOut},
      {.name = "test-channel-configuration",
       .config = kCfg,
       .args = {"agent", "test-channel-configuration", "--provider", "p", "--json",
                R"({"name":"n","secrets":{"k":"v"}})"},
       .replies = {Ok(R"({"status":"failed","provider_error_code":"e1"})")},
       .requests = {R("POST", "/workspaces/w1/channels/p/instances/test", "w1",
                      R"({"channel_type":"","name":"n","secrets":{"k":"v"}})")},
       .out = kTestResultOut},
      {.name = "disable-channel-instance",
       .config = kCfg,
       .args = {"agent", "disable-channel-instance", "--provider", "p", "--instance-id", "i1"},
       .replies = {Ok(kRecord)},
       .requests = {R("DELETE", "/workspaces/w1/channels/p/instances/i1", "w1")},
       .out = kRecordOut},
      {.name = "test-channel-instance",
       .config = kCfg,
       .args = {"agent", "test-channel-instance", "--provider", "p", "--instance-id", "i1"},
       .replies = {Ok(R"({"status":"failed","provider_error_code":"e1"})")},
       .requests = {R("POST", "/workspaces/w1/channels/p/instances/i1/test", "w1")},
       .out = kTestResultOut},
      {.name = "create-callback-rule without JSON",
       .config = kCfg,
       .args = {"agent", "create-callback-rule"},
       .replies = {Ok(kRule)},
       .requests = {R("POST", "/workspaces/w1/callback-rules", "w1",
                      R"({"provider":"","credential_ref":"","name":"","match":{},"target_type":""})")},
       .out = kRuleOut},
      {.name = "list-callback-rules",
       .config = kCfg,
       .args = {"agent", "list-callback-rules"},
       .replies = {Ok(std::string(R"({"items":[)") + kRule + "]}")},
       .requests = {R("GET", "/workspaces/w1/callback-rules", "w1")},
       .out = PageOut({kRuleOut}, 0)},
      {.name = "get-callback-rule",
       .config = kCfg,
       .args = {"agent", "get-callback-rule", "--rule-id", "r1"},
       .replies = {Ok(kRule)},
       .requests = {R("GET", "/workspaces/w1/callback-rules/r1", "w1")},
       .out = kRuleOut},
      {.name = "update-callback-rule sends the version",
       .config = kCfg,
       .args = {"agent", "update-callback-rule", "--rule-id", "r1", "--json", R"({"enabled": false})"},
       .replies = {Ok(kRule)},
       .requests = {R("PATCH", "/workspaces/w1/callback-rules/r1", "w1", R"({"enabled":false,"version":0})")},
       .out = kRuleOut},
      {.name = "delete-callback-rule",
       .config = kCfg,
       .args = {"agent", "delete-callback-rule", "--rule-id", "r1"},
       .replies = {Ok(R"({"deleted":true})")},
       .requests = {R("DELETE", "/workspaces/w1/callback-rules/r1", "w1")},
       .out = "{\n  \"deleted\": true\n}\n"},
  });
}

// Pages whose records print straight from the reply's text, side by side
// with pages whose records the text route hands back to the reader (a
// member given twice, a null in a list, a map number no double holds, a
// name to repair) and with pages that fail: each prints what its records
// read one by one into structures print (tests/testdata/agent/held_pages,
// the output of a build that read every record so), or fails the same way.
TEST_F(AgentTest, HeldPagesPrintAsTheirRecordsRead) {
  using R = ExpectedRequest;
  // A word under test: its command line and the one request it must send.
  struct Word {
    std::vector<std::string> args;
    R request;
  };
  // Every channel page is read through list-channel-instances for provider p.
  const Word kChannels{{"agent", "list-channel-instances", "--provider", "p"},
                       R("GET", "/workspaces/w1/channels/p/instances", "w1")};
  // Callback-rule pages go through list-callback-rules, which takes no provider.
  const Word kRules{{"agent", "list-callback-rules"}, R("GET", "/workspaces/w1/callback-rules", "w1")};
  // One reply to check. data is the whole data served through Ok, and status 1 marks a page that
  // must fail.
  struct Page {
    std::string name;  // and the file of what it prints: standard output, or standard error when it fails
    // Refers to kChannels or kRules, both declared before the vector and living as long as it
    // does.
    const Word& word;
    std::string data;
    int status = 0;
  };
  // Each name is also the test data file holding what that page prints. The pages cover names
  // matched in any case, null members and null records, members given twice where the last wins,
  // text that needs repair, config numbers at and beyond a double's range, integers at the int64
  // edges, and members of the wrong kind, which fail the page.
  const std::vector<Page> pages = {
      {"names_folded_unknown_members_skipped", kChannels,
       R"({"items":[{"ID":"i1","Workspace_ID":"w1","CHANNEL_TYPE":"bot","Name":"n",)"
       R"("x":{"y":1e400},"Version":2},{"id":"i2","\u0063onfig":{"b":1,"a":2},)"
       R"("callbac\u212a_path":"/cb","\u017ftatus":"s"}],"total":2})"},
      {"null_members_read_as_absent_and_a_null_record", kChannels,
       R"({"items":[{"id":null,"version":null,"capabilities":null,"tool_ids":null,"config":null,)"
       R"("description":null,"name":"n"},null],"total":2})"},
      {"a_member_given_twice_the_last_wins", kChannels,
       R"({"items":[{"id":"a","name":"n"},{"id":"a","ID":"b","name":"n","name":"m"}],"total":2})"},
      {"null_in_a_list_of_texts_reads_as_empty", kChannels,
       R"({"items":[{"capabilities":["a",null],"tool_ids":[null]}],"total":1})"},
      {"invalid_utf_8_and_lone_surrogates_repaired", kChannels,
       "{\"items\":[{\"name\":\"\xff\xfeok\",\"description\":\"d\\ud800x\",\"capabilities\":[\"\xc3(\"],\"config\":{"
       "\"k\":\"\xe2\x82\"}}],\"total\":1}"},
      {"a_name_with_invalid_utf_8_matches_nothing", kChannels,
       "{\"items\":[{\"id\xff\":\"x\",\"id\":\"y\"}],\"total\":1}"},
      {"a_page_member_name_to_repair_matches_nothing", kChannels,
       "{\"items\":[{\"id\":\"a\"}],\"total\xff\":5,\"tot\\ud800al\":6,\"total\":1}"},
      {"field_equals_names_repaired", kRules,
       "{\"items\":[{\"match\":{\"field_equals\":{\"b\xff\":\"2\",\"a\":\"1\",\"\\udc00\":\"3\"}}}],\"total\":1}"},
      {"numbers_in_the_config_as_the_doubles_they_are", kChannels,
       R"({"items":[{"config":{"big":12345678901234567890,"f":1.0,"neg":-0,"e":1E2,"tiny":1e-400,)"
       R"("frac":0.1000000000000000055511151231257827}},)"
       R"({"config":{"big":123456789012345678901234567890}}],"total":2})"},
      {"a_config_number_beyond_any_double_fails_the_page", kChannels,
       R"({"items":[{"id":"a"},{"config":{"x":[1e400]}}],"total":2})", 1},
      {"a_config_key_twice_the_last_wins", kChannels,
       R"({"items":[{"config":{"a":1,"b":{"c":1,"c":2},"a":3}}],"total":1})"},
      {"empty_lists_and_maps_are_left_out", kChannels,
       R"({"items":[{"capabilities":[],"tool_ids":[ ],"config":{},"description":"",)"
       R"("callback_path":""}],"total":1})"},
      {"integers_at_the_edges", kChannels,
       R"({"items":[{"version":9223372036854775807},{"version":-9223372036854775808},)"
       R"({"version":-0}],"total":3})"},
      {"an_integer_out_of_range_fails", kChannels, R"({"items":[{"version":9223372036854775808}],"total":1})", 1},
      {"an_integer_with_an_exponent_fails", kChannels, R"({"items":[{"version":1e2}],"total":1})", 1},
      {"a_text_of_another_kind_fails", kChannels, R"({"items":[{"id":"a"},{"name":true}],"total":2})", 1},
      {"a_list_of_another_kind_fails", kChannels, R"({"items":[{"capabilities":"a"}],"total":1})", 1},
      {"a_record_of_another_kind_fails", kChannels, R"({"items":[{"id":"a"},7],"total":2})", 1},
      {"strings_escaped_as_the_writer_escapes_them", kChannels,
       R"({"items":[{"name":"<a&b>\u2028\u00e9\/\t","config":{"<":"\u2029"}}],"total":1})"},
      {"match_and_maps_read_from_the_text", kRules,
       R"({"items":[{"id":"r1","Enabled":true,"Priority":-7,"Match":{"Event_Types":["e"],)"
       R"("field_equals":{"b":"2","a":"1","b":"3"}},"target_config":{"z":1.5,"a":[true,null]},)"
       R"("stop_after_match":false}],"total":1})"},
      {"match_null_or_absent_prints_empty", kRules, R"({"items":[{"match":null},{}],"total":2})"},
      {"match_given_twice_merges", kRules,
       R"({"items":[{"match":{"event_types":["a"]},"Match":{"event_actions":["b"]}}],"total":1})"},
      {"a_null_value_in_field_equals_reads_as_empty", kRules,
       R"({"items":[{"match":{"field_equals":{"a":null,"b":"x"}}}],"total":1})"},
      {"nulls_in_truth_values_and_integers", kRules,
       R"({"items":[{"enabled":null,"priority":null,"stop_after_match":null,"version":null}],)"
       R"("total":1})"},
      {"empty_match_members_are_left_out", kRules,
       R"({"items":[{"match":{"event_types":[],"event_actions":null,"field_equals":{}}}],"total":1})"},
      {"a_match_of_another_kind_fails", kRules, R"({"items":[{"match":"x"}],"total":1})", 1},
      {"field_equals_of_another_kind_fails", kRules, R"({"items":[{"match":{"field_equals":{"a":1}}}],"total":1})", 1},
      {"a_truth_value_of_another_kind_fails", kRules, R"({"items":[{"enabled":"true"}],"total":1})", 1},
      {"a_priority_with_a_fraction_fails", kRules, R"({"items":[{"id":"r1"},{"priority":1.5}],"total":2})", 1},
      {"target_config_of_another_kind_fails", kRules, R"({"items":[{"target_config":[]}],"total":1})", 1},
  };
  std::vector<ApiCase> cases;
  // A page with status 0 expects its file on standard output and nothing on error. A failing page
  // expects the file on standard error and empty output, so each case checks one stream against
  // the file.
  for (const Page& page : pages) {
    // One expected-output file per page name, under agent/held_pages in the test data.
    const std::string printed = TestData("agent/held_pages/" + page.name + ".txt");
    cases.push_back({.name = page.name,
                     .config = kCfg,
                     .args = page.word.args,
                     .replies = {Ok(page.data)},
                     .requests = {page.word.request},
                     .out = page.status == 0 ? printed : "",
                     .err = page.status == 0 ? "" : printed,
                     .status = page.status});
  }
  // All pages run as one table, each with its own reply and the request of its word.
  RunCases(cases);
}

// Input that must fail with the exact message before any request goes out. A blank --text counts
// as missing, though send passes " hi " through as given. jsonrpc must be exactly 2.0 with no
// trailing blank. Method names are case-sensitive, a2a refuses message/stream and a2a-stream
// refuses message/send. A tail must start with a slash and hold no dot segment or '#'. A wrong
// element in a list or map names the field and the element type.
TEST_F(AgentTest, RefusedBeforeSending) {
  // Writes the w1 config first, so these refusals come from the words' own checks and not from a
  // missing workspace.
  WriteConfig(kCfg);
  // The group comes as the first argument and each case lists only the word and its options; "GE
  // T" passes the word's checks and is refused only when the request is created, with that error's
  // own text.
  ExpectRefused(
      {"agent"},
      {
          {{"card"}, "Error: --agent-code or --agent-id is required\n"},
          {{"a2a"}, "Error: [ErrAgentRequired] agent_code or agent_id is required\n"},
          {{"a2a", "--json", R"({"agent_id":"a","jsonrpc":"2"})"}, "Error: [ErrMethodRequired] method is required\n"},
          {{"a2a", "--json", R"({"agent_id":"a","jsonrpc":"2.0 ","method":"tasks/get"})"},
           "Error: [ErrJSONRPCInvalid] jsonrpc must be 2.0\n"},
          {{"a2a", "--json", R"({"agent_id":"a","method":"message/stream"})"},
           "Error: [ErrMethodInvalid] method is invalid\n"},
          {{"a2a", "--json", R"({"agent_id":"a","method":"Tasks/get"})"},
           "Error: [ErrMethodInvalid] method is invalid\n"},
          {{"a2a-stream", "--json", R"({"agent_id":"a","method":"message/send"})"},
           "Error: [ErrMethodInvalid] method is invalid\n"},
          {{"a2a", "--json", "[1]"}, JSONValueError("array", "product.AgentA2ARequest")},
          {{"send", "--agent-code", "c", "--text", "  "}, "Error: --text is required\n"},
          {{"send", "--text", "hi"}, "Error: --agent-code or --agent-id is required\n"},
          {{"send", "--agent-code", "c", "--text", "hi"}, "Error: [ErrMessageIDRequired] message_id is required\n"},
          {{"cancel-task"}, "Error: --task-id is required\n"},
          {{"upload-workspace-file"}, "Error: [ErrFilenameRequired] filename is required\n"},
          {{"get-skill-file", "--file-path", "p"}, "Error: [ErrIDRequired] id is required\n"},
          {{"get-skill-file", "--skill-id", "s"}, "Error: [ErrPathRequired] path is required\n"},
          {{"polish-skill-stream", "--json", "[1]"}, JSONValueError("array", "map[string]interface {}")},
          {{"resource-get"}, "Error: [ErrIDRequired] id is required\n"},
          {{"resource-get", "--resource", "r", "--tail-path", "x"}, "Error: [ErrPathInvalid] path is invalid\n"},
          {{"resource-get", "--resource", "r", "--tail-path", "/a/../../other"},
           "Error: [ErrPathInvalid] path is invalid\n"},
          {{"resource-get", "--resource", "r", "--tail-path", "/."}, "Error: [ErrPathInvalid] path is invalid\n"},
          {{"resource-get", "--resource", "r", "--tail-path", "/a#b"}, "Error: [ErrPathInvalid] path is invalid\n"},
          {{"resource-any", "--method", "GE T", "--resource", "r"},
           "Error: create product request: net/http: invalid method \"GE T\"\n"},
          {{"get-channel-instance", "--instance-id", "i"}, "Error: [ErrIDRequired] id is required\n"},
          {{"get-callback-rule", "x", "--rule-id", "r"}, "Error: [ErrIDRequired] id is required\n"},
          {{"update-channel-instance", "--provider", "p", "--instance-id", "i", "--json", R"({"name":1})"},
           JSONFieldError("number", "ChannelInstanceUpdateRequest.name", "string")},
          {{"update-callback-rule", "--rule-id", "r", "--json", R"({"version":1.5})"},
           JSONFieldError("number 1.5", "CallbackRuleUpdateRequest.version", "int64")},
          // A wrong element names itself and the element type, not the whole list or map.
          {{"update-channel-instance", "--provider", "p", "--instance-id", "i", "--json", R"({"labels":{"a":1}})"},
           JSONFieldError("number", "ChannelInstanceUpdateRequest.labels", "string")},
          {{"update-callback-rule", "--rule-id", "r", "--json", R"({"match":{"event_types":["a",true]}})"},
           JSONFieldError("bool", "CallbackRuleMatch.event_types", "string")},
      });
}

// The tail goes into the address as written, and the whole address is read
// as a URL: in the path a byte that cannot stand raw in a request line is
// escaped, everything else (slashes, escapes already there, the characters
// a path may hold) stays as given; the query stays as written but for its
// blanks.
TEST_F(AgentTest, TailPathsReachTheRequestLineEscaped) {
  using R = ExpectedRequest;
  // A tail as given on the command line and the request target the server must see for it.
  struct Tail {
    std::string tail, target;
  };
  // Blanks become %20 in both path and query. Characters a request line cannot hold raw are
  // escaped in the path but kept in the query, even a stray %zz there. Escapes already written
  // keep their case, while new ones are uppercase. The characters a path may hold pass unchanged.
  // Segments that only contain dots, or mix escaped dots with other characters, are not dot
  // segments and pass, as does /../ inside the query.
  const std::vector<Tail> tails = {
      {"/a b", "/workspaces/w1/r/a%20b"},
      {"/a b?q=a b", "/workspaces/w1/r/a%20b?q=a%20b"},
      {"/\"<>{}|\\^`", "/workspaces/w1/r/%22%3C%3E%7B%7D%7C%5C%5E%60"},
      {"/a?q=\"<>{}|^`&b=%zz", "/workspaces/w1/r/a?q=\"<>{}|^`&b=%zz"},
      {"/%41%2fb/\xc3\xa9", "/workspaces/w1/r/%41%2fb/%C3%A9"},
      {"/a:b@c;d=e,f+g$h&i!j'k(l)m*n[o]p~q-r_s.t", "/workspaces/w1/r/a:b@c;d=e,f+g$h&i!j'k(l)m*n[o]p~q-r_s.t"},
      {"/a.%2e.b/%2e%2e%2e/..c?x=/../", "/workspaces/w1/r/a.%2e.b/%2e%2e%2e/..c?x=/../"},
  };
  std::vector<ApiCase> cases;
  for (const Tail& t : tails) {
    // Each case is named by its tail, so a failure names the tail; every case replies 1 and prints
    // it under Value.
    cases.push_back({.name = t.tail,
                     .config = kCfg,
                     .args = {"agent", "resource-get", "--resource", "r", "--tail-path", t.tail},
                     .replies = {Ok("1")},
                     .requests = {R("GET", t.target, "w1")},
                     .out = "{\n  \"Value\": 1\n}\n"});
  }
  RunCases(cases);
}

// A dot segment would leave the resource once the address is resolved, by a
// server or a proxy that decodes escapes or takes a backslash for a slash
// first as much as by one that does not.
TEST_F(AgentTest, TailPathsThatClimbOutAreRefused) {
  // The config is written so each run reaches the tail check with a workspace in hand.
  WriteConfig(kCfg);
  std::vector<RefusalCase> cases;
  // Each tail becomes a dot segment once %2e, %2E, %2f or %5c is decoded or a backslash is read as
  // a slash, and a query after the segment does not change that; each must get the same
  // ErrPathInvalid as a literal "..".
  for (const std::string tail : {"/%2e%2e/%2e%2e/admin", "/.%2e/x", "/%2E%2E", "/%2e", "/a/%2E/b", "/a\\..\\..\\b",
                                 "/a\\.", "/..\\x", "/a%2f..%2fb", "/a%5c..", "/%2e%2e?q=1", "/x/..?q=1"}) {
    // The tail is the last argument, so the loop variable's text goes straight onto the command
    // line.
    cases.push_back(
        {{"resource-get", "--resource", "r", "--tail-path", tail}, "Error: [ErrPathInvalid] path is invalid\n"});
  }
  // A "%" that starts no escape is the URL parser's to refuse.
  cases.push_back({{"resource-get", "--resource", "r", "--tail-path", "/a b/%zz"},
                   "Error: create product request: parse \"" + server.URL() +
                       "/workspaces/w1/r/a%20b/%zz\": invalid URL escape \"%zz\"\n"});
  // The %zz tail passes the dot check and fails in URL parsing; its error already shows the blank
  // escaped to %20, so escaping comes before the parse.
  ExpectRefused({"agent"}, cases);
}

// No config is written here. The words run without their own required options (card has neither
// --agent-code nor --agent-id), so the missing workspace is what each of them must report.
TEST_F(AgentTest, WorkspaceFirst) {
  ExpectNoWorkspace({{"agent", "card"},
                     {"agent", "send"},
                     {"agent", "get-task"},
                     {"agent", "a2a"},
                     {"agent", "resource-get"},
                     {"agent", "list-callback-rules"}});
}

// Envelope failures: code 0 with data null is a missing-data error, while a string code with a msg
// reports as [code] msg.
TEST_F(AgentTest, ErrorEnvelopeAndMissingData) {
  WriteConfig(kCfg);
  ExpectFailures("agent",
                 {
                     {{"card", "--agent-code", "c"},
                      R"({"code":0,"msg":"ok","data":null})",
                      "Error: [ErrResponseInvalid] product response envelope missing data\n"},
                     {{"resource-get", "--resource", "r"}, R"({"code":"E1","msg":"nope"})", "Error: [E1] nope\n"},
                 });
}

// Free-form data is printed from the reply's text with the bytes and the
// errors of the data read whole and printed from its tree, for every word
// whose result it is, and whatever the envelope's code looks like.
TEST_F(AgentTest, FreeFormDataPrintsAsReadWhole) {
  // Each reply's expected result is computed, not written out: its data is read with the SDK's
  // ProductData and printed from the tree. The command must therefore match that reader byte for
  // byte, errors included.
  WriteConfig(kCfg);
  struct Reply {
    std::string body;
    std::string data;            // the part read as the result
    std::string label = "data";  // as the reading's errors name it
  };
  // What the command line prints for the data read the exact way.
  auto exact = [](const Reply& reply) {
    // A failed read or print gives status 1, empty output and the reader's error text; otherwise
    // the printed tree plus a line feed, and no error.
    CliResult want;
    sdk::ProductData d;
    std::string out;
    // A failed read skips the print, so e holds the first failure of the two.
    Err e = d.UnmarshalJSON(reply.data);
    if (!e) e = json::MarshalIndent(d.ToJSON(), &out);
    want.status = e ? 1 : 0;
    want.out = e ? "" : out + "\n";
    // The label gives "data" for a reply inside an envelope and "response" for one read whole,
    // matching the two places the command reads from.
    want.err = e ? "Error: unmarshal product response " + reply.label + ": " + Text(e) + "\n" : "";
    return want;
  };
  // A reply in the success envelope whose data member is exactly the given text.
  auto ok = [](const std::string& data) { return Reply{Envelope(data), data}; };
  // Nested lists and maps, empty ones and a null, with keys out of order.
  const std::string nested = R"({"b":{"y":[1,{"z":null,"a":true}],"x":false},"a":[],"c":{},"d":[[],[{}]]})";
  // The replies cover keys given twice or escaped, strings with escapes, surrogates and bytes to
  // repair, numbers at the edges of a double, bare scalars, and broken or doubled JSON. The 0e0
  // reply gives data twice and the second counts. {"code":0} with no data member is read whole as
  // the data, while code 0 with data null, tested earlier, is an envelope missing its data.
  std::vector<Reply> replies = {
      ok(nested),
      ok(R"({"a":1,"b":{"k":2,"k":[3]},"a":-0,"\u0061":"last"})"),
      ok(R"(["\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 <>& \u2028", "\ud800", )"
         "\"\xff\xfe\", \"\xe6\x97\xa5\"]"),
      ok(R"([0,-0,1.50,1E2,1e-400,9007199254740993,1e21,5e-324,"123","1e400"])"),
      ok("{}"),
      ok("[]"),
      ok(R"("text")"),
      ok("12"),
      ok(R"({"n":1e400})"),
      ok(R"({"n":-1e999,"n":1})"),
      // Deeper than the reader goes: not even an envelope then.
      {Envelope(std::string(10001, '[') + std::string(10001, ']')),
       Envelope(std::string(10001, '[') + std::string(10001, ']')), "response"},
      // The envelope's code in every spelling that means success.
      {R"({"code":"0","data":)" + nested + "}", nested},
      {R"({"code":200,"data":[1]})", "[1]"},
      {R"({"code":"200","msg":"ok","data":{"b":1,"a":2}})", R"({"b":1,"a":2})"},
      {R"({"code":0e0,"data":null,"data":{"x":[]}})", R"({"x":[]})"},
      {R"({"code":2E2,"details":{},"data":"d"})", R"("d")"},
      {R"({"code":"OK","data":true})", "true"},
      {R"({"code":null,"data":{"z":{}}})", R"({"z":{}})"},
      // No envelope: the whole reply is the data.
      {R"([1,{"b":2,"a":1}])", R"([1,{"b":2,"a":1}])", "response"},
      {R"({"x":1,"x":2})", R"({"x":1,"x":2})", "response"},
      {R"({"code":0})", R"({"code":0})", "response"},
      {" null ", " null ", "response"},
      {"[1,", "[1,", "response"},
      {"[1] [2]", "[1] [2]", "response"},
  };
  for (const Reply& reply : replies) {
    // Only the first 120 bytes name the case, because the deep reply runs past twenty thousand.
    SCOPED_TRACE(reply.body.substr(0, 120));
    const CliResult want = exact(reply);
    // Served with status 200 and the body as given, whatever the envelope's code says.
    server.Reply(Response(200, reply.body));
    // resource-get without a tail path sends to the resource itself.
    CliResult r = RunAPI({"agent", "resource-get", "--resource", "r"});
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(r.err, want.err);
  }
  // Every other word with such a result, on data that prints and on data
  // that does not read.
  const std::vector<std::vector<std::string>> words = {
      {"resource-post", "--resource", "r", "--json", R"({"a":1})"},
      {"resource-put", "--resource", "r"},
      {"resource-patch", "--resource", "r", "--tail-path", "/x"},
      {"resource-delete", "--resource", "r"},
      {"resource-any", "--method", "GET", "--resource", "r"},
      {"load-agent-package", "--json", "zip"},
      {"upload-workspace-file", "--filename", "a.txt", "--json", "hi"},
      {"inspect-skill-package", "--filename", "a.zip"},
      {"import-skill-package", "--filename", "a.zip"},
  };
  for (const auto& word : words) {
    // The first reply reads, with b given twice so the last value wins; the second holds 1e400
    // inside a list.
    for (const Reply& reply : {ok(R"({"b":[1.50,"<"],"a":{"d":null,"c":1e2},"b":{}})"), ok(R"([{"a":1e400}])")}) {
      SCOPED_TRACE(Join(word) + " " + reply.body);
      const CliResult want = exact(reply);
      server.Reply(Response(200, reply.body));
      // The group word goes first, then the word and its options.
      std::vector<std::string> args = {"agent"};
      args.insert(args.end(), word.begin(), word.end());
      CliResult r = RunAPI(args);
      EXPECT_EQ(r.status, want.status);
      EXPECT_EQ(r.out, want.out);
      EXPECT_EQ(r.err, want.err);
    }
  }
  // One the way a user sees it.
  server.Reply(Ok(R"({"b":[1.50,"<"],"a":{"d":null,"c":1e2},"b":{}})"));
  CliResult r = RunAPI({"agent", "resource-get", "--resource", "r"});
  // The literal output shows the rules the exact reader keeps: a member given twice keeps its last
  // value (b is {}), keys print sorted, 1e2 prints as 100, null stays, and the whole sits under
  // "Value".
  EXPECT_EQ(r.out,
            "{\n  \"Value\": {\n    \"a\": {\n      \"c\": 100,\n      \"d\": null\n    },\n    \"b\": {}\n  }\n}\n");
}

// The raw and multipart words carry their own Content-Type; checked here.
TEST_F(AgentTest, PackagesAndUploads) {
  // The config names w1; the second load overrides it on the command line.
  WriteConfig(kCfg);
  // Built with an explicit length because the bytes hold a zero, which would end a C string early.
  std::string zip("PK\x03\x04\x00\xff", 6);
  std::string path = WriteFile("pkg.zip", zip);
  server.Reply(Ok(R"({"id":1})"));
  // Both --json-file and --json are given; the body sent is the file's bytes (sent[0] below), so
  // the file wins.
  CliResult r = RunAPI({"agent", "load-agent-package", "--json-file", path, "--json", "ignored"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"Value\": {\n    \"id\": 1\n  }\n}\n");
  server.Reply(Ok("1"));
  // The workspace from the flag replaces the config's and is escaped into one path segment
  // (sent[1]); with no input the body is empty.
  r = RunAPI({"agent", "load-agent-package", "--workspace-id", "w/1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The loopback mock parses a multipart body and keeps none of its bytes,
  // so the part is checked as the server reads it.
  for (const char* word : {"upload-workspace-file", "inspect-skill-package", "import-skill-package"}) {
    // A failed ASSERT in this handler leaves it early, before the reply content is set.
    server.ReplyWith([](const httplib::Request& req, httplib::Response& res) {
      // The sender picks the boundary, so only the prefix is checked.
      EXPECT_TRUE(req.get_header_value("Content-Type").starts_with("multipart/form-data; boundary="));
      EXPECT_EQ(req.get_header_value("Accept"), "application/json");
      ASSERT_EQ(req.files.size(), 1u);
      const auto& part = req.get_file_value("file");
      EXPECT_EQ(part.filename, "a.txt");
      EXPECT_EQ(part.content_type, "application/octet-stream");
      // The --json text becomes the file part's content, and --filename gives the part its name.
      EXPECT_EQ(part.content, "hi");
      res.set_content(R"({"code":0,"data":"ok"})", "application/json");
    });
    r = RunAPI({"agent", word, "--filename", "a.txt", "--json", "hi"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"Value\": \"ok\"\n}\n");
  }
  // No input is an empty file.
  server.ReplyWith([](const httplib::Request& req, httplib::Response& res) {
    ASSERT_TRUE(req.has_file("file"));
    EXPECT_EQ(req.get_file_value("file").filename, "e.txt");
    EXPECT_EQ(req.get_file_value("file").content, "");
    res.set_content(R"({"code":0,"data":1})", "application/json");
  });
  // No --json is given, yet the upload still sends a part named file, with empty content.
  r = RunAPI({"agent", "upload-workspace-file", "--filename", "e.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Six requests: the two loads, the three multipart words and the empty upload. The last one's
  // target is not checked here.
  auto sent = server.requests();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/workspaces/w1/agent-packages/load");
  // The raw word sends its own package content type, not JSON.
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/vnd.dux.agent+zip");
  EXPECT_EQ(sent[0].Header("Accept"), "application/json");
  EXPECT_EQ(sent[0].body, zip);
  EXPECT_EQ(sent[1].target, "/workspaces/w%2F1/agent-packages/load");
  EXPECT_EQ(sent[1].body, "");
  const char* targets[] = {"/workspaces/w1/files", "/workspaces/w1/skills/import/inspect",
                           "/workspaces/w1/skills/import"};
  // sent[2] to sent[4] follow the order of the word loop above.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sent[2 + i].target, targets[i]);
}

// A package file is sent as it is read, its length fixed when it is
// opened: one that shrinks or grows meanwhile fails the upload with the
// reason, and the server never receives the body's last chunk.
TEST_F(AgentTest, PackageOfAFileThatChangesSizeFailsWithTheReason) {
  // 32 << 20 bytes, which is 32 MiB of 'x', sent as one package.
  const std::string content(32u << 20, 'x');
  // Each SizeChange brings a name, a change to apply to the file, and the reason text the read
  // fails with.
  const std::vector<SizeChange> cases = SizeChanges();
  for (const SizeChange& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = WriteFile(c.name + ".zip", content);
    // The raw server replies with a success envelope, and its callback applies this case's change
    // to the file written just above.
    RawServer raw(Envelope(R"({"id":1})"), [&] { c.change(file); });
    // Uses Run, not RunAPI: endpoint and key are passed as flags so the request reaches the raw
    // server, and the workspace also comes by flag.
    CliResult r = Run({"-endpoint", raw.URL(), "-api-key", "kx_test", "agent", "load-agent-package", "--workspace-id",
                       "w1", "--json-file", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The error wraps the read failure inside the POST error: first the file path, then the case's
    // reason.
    EXPECT_EQ(r.err, "Error: Post \"" + raw.URL() + "/workspaces/w1/agent-packages/load\": read request body: read " +
                         file + ": " + c.reason + "\n");
    auto [head, body] = raw.Request();
    // The body goes out chunked. Whole() being false shows the final chunk never arrived, and the
    // body seen is never longer than the file's original size.
    EXPECT_EQ(HeadValue(head, "Transfer-Encoding"), "chunked");
    EXPECT_FALSE(raw.Whole());
    EXPECT_LE(body.size(), content.size());
  }
}

TEST_F(AgentTest, Streams) {
  WriteConfig(kCfg);
  // One event followed by a control byte and text that is no event; all of it must pass through
  // unchanged.
  const std::string events = "data: {\"a\": 1}\n\n\x01raw";
  std::string out = home() + "/out.txt";
  // Served with the event-stream content type; the same response is queued again before each
  // stream run.
  ScriptedResponse sse;
  sse.body = events;
  sse.content_type = "text/event-stream";
  server.Reply(sse);
  // With --output the stream goes to the file, and standard output stays empty.
  CliResult r = RunAPI({"agent", "a2a-stream", "--output", out, "--json",
                        R"({"agent_code":"c","jsonrpc":"2.0","id":1,"method":"message/stream"})"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFileOrEmpty(out), events);
  server.Reply(sse);
  // Without --output the bytes go to standard output; the skill id and the file path are escaped
  // into the target (sent[1]).
  r = RunAPI({"agent", "get-skill-file", "--skill-id", "s/1", "--file-path", "dir/a b.md"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, events);
  server.Reply(sse);
  // With no --json, the body sent is null (sent[2]).
  r = RunAPI({"agent", "polish-skill-stream"});
  EXPECT_EQ(r.out, events);
  server.Reply(sse);
  // The body is re-encoded with keys sorted and the null member kept (sent[3]), unlike
  // update-channel-instance, which drops nulls.
  r = RunAPI({"agent", "polish-skill-stream", "--json", R"({"b":1,"a":null})"});
  EXPECT_EQ(r.out, events);
  // A refused stream creates no file.
  std::string refused = home() + "/refused.txt";
  // message/send is refused for a2a-stream before any request, so the server's count stays at four
  // and no output file is made.
  r = RunAPI({"agent", "a2a-stream", "--output", refused, "--json", R"({"agent_code":"c","method":"message/send"})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(refused));
  auto sent = server.requests();
  // Four requests, because the refused stream sent none.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].target, "/agents/a2a");
  // The stream words ask for an event stream; get-skill-file asks for any type.
  EXPECT_EQ(sent[0].Header("Accept"), "text/event-stream");
  // The a2a-stream body matches the command's JSON, id 1 included.
  EXPECT_EQ(sent[0].body, R"({"agent_code":"c","jsonrpc":"2.0","id":1,"method":"message/stream"})");
  EXPECT_EQ(sent[1].method, "GET");
  // The skill id is escaped as a path segment (%2F), and the file path goes in the query,
  // form-encoded with + for the blank and %2F for the slash.
  EXPECT_EQ(sent[1].target, "/workspaces/w1/skills/s%2F1/files/content?path=dir%2Fa+b.md");
  EXPECT_EQ(sent[1].Header("Accept"), "*/*");
  EXPECT_EQ(sent[1].body, "");
  EXPECT_EQ(sent[2].target, "/workspaces/w1/skills/polish/stream");
  EXPECT_EQ(sent[2].Header("Content-Type"), "application/json");
  // polish-skill-stream sends JSON even with no input: the literal null.
  EXPECT_EQ(sent[2].body, "null");
  EXPECT_EQ(sent[3].body, R"({"a":null,"b":1})");

  // A server failure is the command's error, and no file is left behind.
  server.Reply(Response(500, R"({"code":"E500","msg":"down"})"));
  // --output points at the same path as the refused stream, which still does not exist.
  r = RunAPI({"agent", "get-skill-file", "--skill-id", "s", "--file-path", "p", "--output", refused});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The message is built from the envelope's code and msg.
  EXPECT_EQ(r.err, "Error: [E500] down\n");
  // No file is left behind, even though --output was given and the request was sent.
  EXPECT_FALSE(std::filesystem::exists(refused));
}

}  // namespace
}  // namespace dux::testing

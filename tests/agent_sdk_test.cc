// AgentService and AgentHandle below the command line: the message and task
// parameters, the check order of the agent-to-agent calls, the raw-text
// records, the resource path rule and the memory records' printed form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "product-sdk/agent/agent.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"
#include "product/memory.pb.h"
#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

// Builds a client for the endpoint with a test API key. It uses EXPECT rather than ASSERT because
// gtest's ASSERT macros need a void function. If creation fails, the test is marked failed and a
// null pointer is returned.
std::unique_ptr<sdk::Client> NewClient(const std::string& endpoint) {
  std::unique_ptr<sdk::Client> c;
  EXPECT_EQ(Text(sdk::Client::New(endpoint, {sdk::WithAPIKey("kx_test")}, &c)), "<nil>");
  return c;
}

// server is declared before client and members are built in declaration order, so the server's URL
// exists when client's initializer reads it.
class AgentSDKTest : public ::testing::Test {
 protected:
  MockServer server;
  std::unique_ptr<sdk::Client> client = NewClient(server.URL());
  const sdk::CallContext ctx = sdk::CallContext::Background();

  /// The body of the last request sent.
  std::string SentBody() {
    // Empty when nothing has been sent, so a call that fails its checks compares against an empty
    // body.
    auto sent = server.requests();
    return sent.empty() ? "" : sent.back().body;
  }
};

// Text becomes one text part. MessageID, TaskID and MessageMetadata go into the message, with the
// empty map sent as {}. IdempotencyKey sits beside the message. SessionID overwrites session_id in
// the params metadata, while other entries pass through. Keys come out sorted. With empty Text and
// no MessageID the query error is reported, so the query check comes first; neither failure sends
// a request.
TEST_F(AgentSDKTest, SendTextParameters) {
  sdk::WorkspaceHandle ws;
  ASSERT_EQ(Text(client->Workspace("w1", &ws)), "<nil>");
  sdk::AgentHandle agent = ws.AgentByCode("c");
  sdk::AgentTextMessage m;
  m.Text = "hi";
  m.MessageID = "m1";
  m.SessionID = "s";
  m.Metadata = sdk::AnyMap{{"session_id", json::Any::String("old")}, {"x", json::Any::Double(1)}};
  m.MessageMetadata = sdk::AnyMap{};
  m.TaskID = "t";
  m.IdempotencyKey = "k";
  server.Reply(Ok("{}"));
  pb::AgentA2AResult r;
  ASSERT_EQ(Text(agent.SendText(ctx, m, &r)), "<nil>");
  EXPECT_EQ(SentBody(),
            R"({"agent_code":"c","jsonrpc":"2.0","method":"message/send","params":{"idempotencyKey":"k",)"
            R"("message":{"kind":"message","messageId":"m1","metadata":{},"parts":[{"kind":"text","text":"hi"}],)"
            R"("role":"user","taskId":"t"},"metadata":{"session_id":"s","x":1}}})");
  EXPECT_EQ(r.json(), "{}");
  // The caller's map keeps its own entry.
  EXPECT_EQ(m.Metadata->at("session_id").text(), "old");

  sdk::AgentTextMessage noID;
  noID.Text = "hi";
  EXPECT_EQ(Text(agent.SendText(ctx, noID, &r)), "[ErrMessageIDRequired] message_id is required");
  noID.Text = "";
  EXPECT_EQ(Text(agent.SendText(ctx, noID, &r)), "[ErrQueryRequired] query is required");
  EXPECT_EQ(server.requests().size(), 1u);
}

// AfterSeq set to 0 is still sent, TaskID goes out as params.id, and RequestID becomes the
// top-level JSON-RPC id. AgentByID sends agent_id instead of agent_code. An empty agent code and
// an empty task ID are each refused without a request.
TEST_F(AgentSDKTest, TaskParameters) {
  sdk::WorkspaceHandle ws;
  ASSERT_EQ(Text(client->Workspace("w1", &ws)), "<nil>");
  sdk::AgentTaskRequest t;
  t.TaskID = "t1";
  t.AfterSeq = 0;
  t.RequestID = json::Any::Double(7);
  server.Reply(Ok("1"));
  pb::AgentA2AResult r;
  ASSERT_EQ(Text(ws.AgentByID("a").GetTask(ctx, t, &r)), "<nil>");
  EXPECT_EQ(SentBody(),
            R"({"agent_id":"a","jsonrpc":"2.0","id":7,"method":"tasks/get","params":{"afterSeq":0,"id":"t1"}})");
  EXPECT_EQ(Text(ws.AgentByCode("").CancelTask(ctx, t, &r)), "[ErrAgentRequired] agent_code or agent_id is required");
  t.TaskID = "";
  EXPECT_EQ(Text(ws.AgentByCode("c").CancelTask(ctx, t, &r)), "[ErrTaskIDRequired] task_id is required");
  EXPECT_EQ(server.requests().size(), 1u);
}

// Each case fails at one check, which pins the order: agent, method presence, jsonrpc version,
// whether the method suits the call, then workspace. The first two cases carry the bad version "x"
// yet report the earlier error. An empty version passes and "2" does not. tidewell/input.submit is
// refused by A2AStream but passes A2A's method check and reaches the workspace check.
TEST_F(AgentSDKTest, A2ACheckOrder) {
  struct Case {
    sdk::AgentA2ARequest req;
    bool stream;
    std::string workspace;
    std::string want;
  };
  // Fills in only the agent code, the jsonrpc version and the method; every other member is left
  // empty or unset.
  auto req = [](std::string code, std::string version, std::string method) {
    return sdk::AgentA2ARequest{{std::move(code), ""}, {std::move(version), std::nullopt, std::move(method), ""}};
  };
  const std::vector<Case> cases = {
      {req("", "x", ""), false, "", "[ErrAgentRequired] agent_code or agent_id is required"},
      {req("c", "x", ""), false, "", "[ErrMethodRequired] method is required"},
      {req("c", "2", "tasks/get"), false, "", "[ErrJSONRPCInvalid] jsonrpc must be 2.0"},
      {req("c", "2.0", "message/stream"), false, "", "[ErrMethodInvalid] method is invalid"},
      {req("c", "", "tidewell/input.submit"), true, "", "[ErrMethodInvalid] method is invalid"},
      {req("c", "", "tasks/resubscribe"), true, "", "[ErrWorkspaceRequired] workspace id is required"},
      {req("c", "", "tidewell/input.submit"), false, "", "[ErrWorkspaceRequired] workspace id is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    sdk::AgentService agents = client->Agents(c.workspace);
    if (c.stream) {
      sdk::StreamResponse resp;
      EXPECT_EQ(Text(agents.A2AStream(ctx, c.req, &resp)), c.want);
    } else {
      pb::AgentA2AResult r;
      EXPECT_EQ(Text(agents.A2A(ctx, c.req, &r)), c.want);
    }
  }
  EXPECT_TRUE(server.requests().empty());
}

// When the body is an envelope with code and data, the data's text is kept byte for byte: spaces
// stay, and a string keeps its quotes. Any other body, such as an object with only name or an
// array, is kept whole. An empty body gives empty text, and none of these is an error.
TEST_F(AgentSDKTest, RawTextRecords) {
  struct Case {
    std::string body;
    std::string want;
  };
  const std::vector<Case> cases = {
      {R"({"code":0,"data": [1, 2] })", "[1, 2]"},
      {R"({"code":0,"data":"s"})", R"("s")"},
      {R"({"name": "x"})", R"({"name": "x"})"},
      {"[1]", "[1]"},
      {"", ""},
  };
  sdk::AgentService agents = client->Agents("w1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    server.Reply(Response(200, c.body));
    pb::AgentCardResult r;
    ASSERT_EQ(Text(agents.AgentCard(ctx, &r)), "<nil>");
    EXPECT_EQ(r.json(), c.want);
  }
}

// The verb goes out as typed, case included; the loopback mock refuses a
// lower-case verb itself, so the request is looked at as it leaves.
TEST(AgentResourceTest, VerbAsTyped) {
  MockServer server;
  std::vector<std::string> seen;
  std::unique_ptr<sdk::Client> client;
  // The request modifier records each request as it leaves: its method, its URL from /workspaces
  // on, and its body, or "-" when there is none.
  ASSERT_EQ(Text(sdk::Client::New(server.URL(),
                                  {sdk::WithAPIKey("kx_test"), sdk::WithRequestModifier([&seen](sdk::HttpRequest& r) {
                                     seen.push_back(r.method + " " + r.url.substr(r.url.find("/workspaces")) + " " +
                                                    r.body.value_or("-"));
                                   })},
                                  &client)),
            "<nil>");
  const auto ctx = sdk::CallContext::Background();
  sdk::ProductData d;
  json::Any body = json::Any::Map().Set("a", json::Any::Double(1));
  // What the mock answers does not matter here, only what left.
  (void)client->Agents("w1").ResourceAny(ctx, "post", "r", "/x", &body, &d, {sdk::WithQueryParam("q", "1 2")});
  (void)client->Agents("w1").ResourceAny(ctx, "GET", "r", "/x?a=1", &body, &d, {sdk::WithQueryParam("q", "v")});
  // The lower-case post goes out as typed, the query value "1 2" is form-encoded as 1+2, and both
  // verbs carry the JSON body.
  EXPECT_EQ(seen, (std::vector<std::string>{R"(post /workspaces/w1/r/x?q=1+2 {"a":1})",
                                            R"(GET /workspaces/w1/r/x?a=1?q=v {"a":1})"}));
}

// The resource is inserted as given, so one resource serves every case.
TEST(AgentResourcePathTest, Rule) {
  // The workspace is escaped as one segment, and an empty tail yields the bare base. Any other
  // tail must start with "/". The segments "." and ".." are refused, even as %2e%2E or after a
  // backslash, but names that merely contain dots pass. Text after "?" is not checked for dot
  // segments, while "#" is refused. Spaces become %20 and an existing %2F is kept. An empty
  // workspace is reported before the tail is judged.
  struct Case {
    std::string workspace, tail, want;
  };
  const std::string invalid = "Error: [ErrPathInvalid] path is invalid";
  const std::vector<Case> cases = {
      {"w1", "", "/workspaces/w1/agents"},
      {"w 1/x", "/a/b/", "/workspaces/w%201%2Fx/agents/a/b/"},
      {"w1", "/", "/workspaces/w1/agents/"},
      {"w1", "/a.b/..c?q=../x", "/workspaces/w1/agents/a.b/..c?q=../x"},
      {"", "x", "Error: [ErrWorkspaceRequired] workspace id is required"},
      {"w1", "x", invalid},
      {"w1", "/..", invalid},
      {"w1", "/a/./b", invalid},
      {"w1", "/a?x#y", invalid},
      {"w1", "/a b/%2F?q=a b", "/workspaces/w1/agents/a%20b/%2F?q=a%20b"},
      {"w1", "/a/%2e%2E", invalid},
      {"w1", "/a\\..", invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    std::string path;
    Err e = sdk::agentResourcePath(c.workspace, "agents", c.tail, &path);
    // An Err converts to true only when set, so each row compares either the built path or the
    // error text.
    EXPECT_EQ(e ? "Error: " + e->Text() : path, c.want);
  }
}

// Both agent records carry their data as one json string. Memory reserves number 2 and the name
// user_id, so no field can take either.
TEST(AgentRecordsTest, Schema) {
  const auto* agent = pb::AgentCardResult::descriptor()->file();
  EXPECT_EQ(agent->name(), "product/agent.proto");
  EXPECT_EQ(SchemaLines(agent), "AgentCardResult: json=1 string\nAgentA2AResult: json=1 string\n");
  const auto* memory = pb::Memory::descriptor()->file();
  EXPECT_EQ(memory->name(), "product/memory.proto");
  EXPECT_EQ(SchemaLines(memory),
            "Memory: reserved 2; reserved \"user_id\"; memory_id=1 string; author_id=3 optional string; "
            "subject_id=4 string; memory_type=5 string; content=6 string; trust_tier=7 string; "
            "initial_confidence=8 double; is_active=9 bool; session_id=10 optional string; "
            "observed_at=11 optional string; created_at=12 optional string; retrieval_score=13 optional double; "
            "extra_metadata=14 google.protobuf.Struct\n"
            "MemoryListResult: memories=1 repeated Memory; next_cursor=2 optional string\n"
            "ConsumerProfileRenderResult: subject_id=1 string; text=2 string; token_estimate=3 int32; "
            "pending_conflicts=4 repeated string\n");
}

// An untouched record prints as {}. Setting the optional author_id to "" makes it print, because
// presence counts. Keys use the field names, in field number order. Decoding input that uses the
// reserved name user_id fails with an error that names it.
TEST(MemoryRecordTest, OptionalFieldsPrintWhenSet) {
  pb::Memory m;
  std::string out;
  ASSERT_EQ(Text(json::Marshal(sdk::RecordJSON(m), &out)), "<nil>");
  EXPECT_EQ(out, "{}");
  m.set_author_id("");
  m.set_memory_id("m1");
  ASSERT_EQ(Text(json::Marshal(sdk::RecordJSON(m), &out)), "<nil>");
  EXPECT_EQ(out, R"({"memory_id":"m1","author_id":""})");
  EXPECT_EQ(Text(sdk::DecodeRecord(R"({"memoryId":"m2","user_id":"u"})", &m)).find("user_id") != std::string::npos,
            true);
}

}  // namespace
}  // namespace dux::testing

namespace dux::testing {
namespace {

// A page read the exact way and printed from its tree, or its error.
template <class Page>
std::string ExactPage(std::string_view text) {
  // Parses the text into a tree, reads the tree into Page, and prints it indented from its JSON
  // form. Whichever stage fails first returns its error behind "error: ".
  json::Value v;
  if (Err e = json::Parse(text, &v)) return "error: " + Text(e);
  Page page;
  if (Err e = sdk::ReadJSON(v, &page)) return "error: " + Text(e);
  std::string out;
  if (Err e = json::MarshalIndent(sdk::ToJSON(page), &out)) return "error: " + Text(e);
  return out;
}

// The same page held as text and written a record at a time; "refused" when
// it is left to the exact way.
template <class Page>
std::string HeldPage(std::string_view text) {
  auto home = std::make_shared<const sdk::ReplyText>(text);
  Page page;
  if (!sdk::HoldPage(home, *home, &page)) return "refused";
  std::string out;
  // The sink appends each piece in order and always returns true.
  if (Err e = sdk::WriteIndented(page, [&out](std::string_view piece) {
        out += piece;
        return true;
      })) {
    return "error: " + Text(e);
  }
  // What is held prints the same through the tree as well.
  std::string tree;
  // The piecewise writer and the tree printer must agree on every held page.
  EXPECT_EQ(Text(json::MarshalIndent(sdk::ToJSON(page), &tree)), "<nil>");
  EXPECT_EQ(tree, out);
  return out;
}

// Covers nested config values with -0, 1e300 and escapes, names in other cases (ID, Items, TOTAL),
// a repeated id and a repeated items list where the last wins, null items after a list, and a lone
// surrogate escape.
TEST(HeldPageTest, PrintsWhatTheExactReadingPrints) {
  const std::string big(70 * 1024, 'x');  // past one written piece
  for (
      const std::string& text : std::vector<std::string>{
          R"({"items":[{"id":"a","config":{"b":1,"a":[0.1,-0,1e300,{"z":null,"y":"\u00e9\n"}]}},{"ID":"b","Extra":[1,{"x":2}],"VERSION":7}],"total":2,"limit":1,"offset":1})",
          R"( { "Items" : [ null , {} , { "id" : "c" , "id" : "d" , "capabilities" : null , "tool_ids" : [ "t" ] } ] , "TOTAL" : 3 } )",
          R"({"items":[{"id":"first"}],"items":[{"id":"last list wins"}],"other":[{"bad":true}]})",
          R"({"items":[{"id":"x"}],"items":null})",
          R"({"items":[],"total":0})",
          R"({"items":null})",
          R"({})",
          R"({"items":[{"name":"\ud800 repaired","config":{"k":"\"q\\"}}]})",
          "{\"items\":[{\"id\":\"" + big + "\"},{\"id\":\"" + big + "\"}]}",
      }) {
    SCOPED_TRACE(text.substr(0, 120));
    std::string exact = ExactPage<sdk::ChannelInstanceListResult>(text);
    // Every text here must read the exact way, so the comparison below never matches two error
    // texts.
    ASSERT_EQ(exact.rfind("error", 0), std::string::npos) << exact;
    EXPECT_EQ(HeldPage<sdk::ChannelInstanceListResult>(text), exact);
  }
  // A second page type goes through the same comparison; its match member has mixed-case names and
  // a null map value.
  EXPECT_EQ(
      HeldPage<sdk::CallbackRuleListResult>(
          R"({"items":[{"id":"r","match":{"event_types":["e"],"Field_Equals":{"k":null}},"target_config":{"n":2}}]})"),
      ExactPage<sdk::CallbackRuleListResult>(
          R"({"items":[{"id":"r","match":{"event_types":["e"],"Field_Equals":{"k":null}},"target_config":{"n":2}}]})"));
}

// HoldPage declines each of these: a bad record at any position, a number out of range or of the
// wrong type, a bad list even when a later one replaces it, and text that is not one object
// holding a list.
TEST(HeldPageTest, WhatDoesNotReadIsLeftToTheExactWay) {
  for (const char* text : {
           R"({"items":[{"id":"a"},{"id":7}]})",                // a bad record last
           R"({"items":[{"id":"a"},{"config":{"n":1e400}}]})",  // beyond a double
           R"({"items":[{"id":"a"},{"version":1.5}]})",
           R"({"items":[{"id":"a"}],"total":"2"})",           // the page's own member
           R"({"items":[{"capabilities":[1]}],"items":[]})",  // a bad list that a later one replaces
           R"({"items":{"id":"a"}})",
           R"({"items":[{"id":"a"},]})",
           R"({"items":[{"id":"a"}]} x)",
           R"([{"id":"a"}])",
           R"(null)",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(HeldPage<sdk::ChannelInstanceListResult>(text), "refused");
  }
  // The exact reading also refuses the first text, naming the record's id field, so "refused"
  // above does not hide a page the exact way could read.
  EXPECT_EQ(ExactPage<sdk::ChannelInstanceListResult>(R"({"items":[{"id":"a"},{"id":7}]})"),
            "error: json: cannot unmarshal number into Go struct field ChannelInstanceRecord.id of type string");
}

}  // namespace
}  // namespace dux::testing

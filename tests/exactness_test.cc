// Values that must leave the tool exactly as they came in: every double is
// written as the shortest digits that read back as the same double, and a
// product record refuses a string that is not valid UTF-8 rather than
// quietly changing it, while JSON given on the command line is still
// repaired with U+FFFD.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"
#include "support/api_case.h"
#include "support/test_util.h"
#include "test_records.pb.h"

namespace dux::testing {
namespace {

using json::Any;

// A number literal as a reply holds it, and the number as it must be written.
struct NumberCase {
  std::string literal;
  std::string want;
};

const std::vector<NumberCase>& NumberCases() {
  static const std::vector<NumberCase> cases = {
      // Whole numbers of 17 or more digits: the shortest digits padded with
      // zeros, not the exact expansion.
      {"634928541848491264", "634928541848491300"},
      {"99999999999999990000", "99999999999999980000"},
      {"-51154509419511832", "-51154509419511830"},
      {"9007199254740992", "9007199254740992"},  // 2^53
      {"9007199254740993", "9007199254740992"},  // no such double: it reads as 2^53
      {"9007199254740994", "9007199254740994"},  // 2^53 + 2
      {"10000000000000000", "10000000000000000"},
      {"1e17", "100000000000000000"},
      {"123456789012345678", "123456789012345680"},
      {"123456789012345680", "123456789012345680"},
      {"1e20", "100000000000000000000"},
      {"999999999999999868928", "999999999999999900000"},  // 1e21 less one ulp
      {"1e21", "1e+21"},
      {"1.2345678901234568e22", "1.2345678901234568e+22"},
      // Small numbers: fixed down to 1e-6, an exponent below it.
      {"0.000001", "0.000001"},
      {"0.0000012345", "0.0000012345"},
      {"0.000000999999", "9.99999e-7"},
      {"1e-7", "1e-7"},
      {"1.5e-10", "1.5e-10"},
      {"5e-324", "5e-324"},  // the smallest subnormal
      {"-0", "-0"},
      {"0", "0"},
      {"0.1", "0.1"},
      {"-123.456", "-123.456"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},  // the largest double
  };
  return cases;
}

// Zero-padded member names keep the table's order in a sorted object.
std::string Key(size_t i) { return (i < 10 ? "n0" : "n") + std::to_string(i); }

std::string Compact(const Any& v) {
  std::string out;
  Err err = json::Marshal(v, &out);
  EXPECT_EQ(err, nullptr) << Text(err);
  return out;
}

// {"n00":<number>,...} of one column of a table: as a reply or a user holds
// it (&NumberCase::literal), or as the writer must write it compactly
// (&NumberCase::want).
std::string ObjectOf(const std::vector<NumberCase>& cases, std::string NumberCase::*column) {
  std::string s = "{";
  for (size_t i = 0; i < cases.size(); ++i) s += (i ? ",\"" : "\"") + Key(i) + "\":" + cases[i].*column;
  return s + "}";
}

std::string LiteralObject() { return ObjectOf(NumberCases(), &NumberCase::literal); }
std::string WantObject() { return ObjectOf(NumberCases(), &NumberCase::want); }

TEST(ShortestNumbers, DoublesAndFloats) {
  for (const NumberCase& c : NumberCases()) {
    EXPECT_EQ(Compact(Any::Double(std::strtod(c.literal.c_str(), nullptr))), c.want) << c.literal;
  }
  // A float is written with its own shortest digits, not those of the double
  // it widens to.
  const std::vector<std::pair<float, std::string>> floats = {
      {0.1f, "0.1"},
      {123456789.0f, "123456790"},  // the float is 123456792
      {16777216.0f, "16777216"},
      {1e10f, "10000000000"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {1e21f, "1e+21"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {-0.0f, "-0"},
  };
  for (const auto& [f, want] : floats) EXPECT_EQ(Compact(Any::Float(f)), want) << want;
}

class ExactnessTest : public ApiCaseTest {};

TEST_F(ExactnessTest, StructNumbersPrintAsTheShortestDigits) {
  std::string out = "{\n  \"asset\": {\n    \"meta\": {\n";
  for (size_t i = 0; i < NumberCases().size(); ++i) {
    out += "      \"" + Key(i) + "\": " + NumberCases()[i].want + (i + 1 < NumberCases().size() ? ",\n" : "\n");
  }
  out += "    }\n  }\n}\n";
  RunCases({
      {.name = "numbers in a Struct",
       .args = {"catalog", "data-asset", "--workspace-id", "ws1", "--asset-id", "a1"},
       .replies = {Ok(R"({"asset":{"meta":)" + LiteralObject() + "}}")},
       .requests = {{"GET", "/catalog/data-assets/a1", "ws1"}},
       .out = out},
  });
}

TEST_F(ExactnessTest, RequestBodiesCarryTheShortestDigits) {
  // Record doubles, floats and Struct numbers, as decoded from a reply.
  testproto::Everything rec;
  ASSERT_EQ(sdk::DecodeRecord(R"({"dbl":634928541848491264,"flt":123456789,"attrs":)" + LiteralObject() +
                                  R"(,"score":0.1,"ratio":1e21})",
                              &rec),
            nullptr);
  Any values = Any::Map();
  for (size_t i = 0; i < NumberCases().size(); ++i) {
    values.Set(Key(i), Any::Double(std::strtod(NumberCases()[i].literal.c_str(), nullptr)));
  }
  Any body = Any::Map();
  body.Set("record", sdk::RecordJSON(rec));
  body.Set("values", std::move(values));

  std::unique_ptr<sdk::Client> c;
  ASSERT_EQ(sdk::Client::NewWithPersonalAccessToken(server.URL(), "kx_pat", {}, &c), nullptr);
  server.Reply(200, R"({"code":0})");
  ASSERT_EQ(c->Do(sdk::CallContext::Background(), "POST", "/x", "", &body, nullptr), nullptr);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, R"({"record":{"dbl":634928541848491300,"flt":123456790,"attrs":)" +
                                           WantObject() + R"(,"score":{"value":0.1},"ratio":{"value":1e+21}},)" +
                                           R"("values":)" + WantObject() + "}");
}

// Numbers in JSON a user hands to a word, and as they must reach the server:
// at the value written. The writer's shortest form where it spells that same
// value, the literal itself where it does not.
const std::vector<NumberCase>& UserNumbers() {
  static const std::vector<NumberCase> cases = {
      {"9007199254740991", "9007199254740991"},          // 2^53 - 1
      {"9007199254740993", "9007199254740993"},          // 2^53 + 1: no double holds it
      {"9223372036854775808", "9223372036854775808"},    // 2^63: its double writes as ...776000
      {"18446744073709551617", "18446744073709551617"},  // 2^64 + 1
      {"12345678901234567890", "12345678901234567890"},  // twenty digits
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-9223372036854775809", "-9223372036854775809"},
      {"-9007199254740993", "-9007199254740993"},
      {"1.5e3", "1500"},  // an exponent form a double holds: the writer's form
      {"1E2", "100"},
      {"1e21", "1e+21"},
      {"9007199254740993e0", "9007199254740993e0"},  // one it does not: as written
      {"1.50", "1.5"},
      {"-0", "-0"},
      {"0.1", "0.1"},
      {"0.10000000000000000001", "0.10000000000000000001"},
      {"1e-400", "1e-400"},  // too small for a double: not sent as 0
  };
  return cases;
}

// A word that takes JSON from the user: the JSON around a free-form value,
// and the request body around the same value as it must be sent.
struct JSONRoute {
  std::vector<std::string> args;  // before --json
  std::string in_prefix, in_suffix;
  std::string method, target;
  std::string body_prefix, body_suffix;
  std::string reply;
  std::string where;  // how a number beyond the double range is named
};

const std::vector<JSONRoute>& JSONRoutes() {
  static const std::vector<JSONRoute> routes = {
      {{"connector", "create-task"},
       R"({"SourceConnectorID":"c","SourceConfig":)",
       "}",
       "POST",
       "/task",
       R"({"config_type":0,"source_config":)",
       R"(,"source_connector_id":"c"})",
       Envelope("{}"),
       "Go struct field ImportTaskCreateSpec.SourceConfig"},
      {{"connector", "update-task", "--task-id", "t1"},
       R"({"LoadModeConfig":)",
       "}",
       "POST",
       "/task/update",
       R"({"load_mode_config":)",
       R"(,"task_id":"t1"})",
       Envelope("{}"),
       "Go struct field ImportTaskUpdateSpec.LoadModeConfig"},
      {{"connector", "create-export-task"},
       R"({"Name":"e","ConnectorID":"c","ConnectorName":"d","Type":2,"Files":[{"FileID":"f","FullPath":["p"]}],)"
       R"("Config":{"ZQConfig":)",
       "}}",
       "POST",
       "/export/task/create",
       R"({"config":{"zq_config":)",
       R"(},"connector_id":"c","connector_name":"d","files":[{"file_id":"f","full_path":["p"],"is_raw":false}],)"
       R"("task_name":"e","type":2})",
       Envelope("{}"),
       "Go struct field ExportTaskConfig.Config.ZQConfig"},
      {{"workflow", "create-custom-operator"},
       R"({"Name":"n","Identifier":"i","Description":"d","InputSchema":)",
       R"(,"OutputSchema":{}})",
       "POST",
       "/workflow/v2/custom-operators",
       R"({"description":"d","identifier":"i","input_schema":)",
       R"(,"name":"n","output_schema":{}})",
       Envelope("{}"),
       "Go struct field CustomOperatorSpec.InputSchema"},
      {{"workflow", "test-custom-operator", "--operator-id", "7"},
       R"({"Input":)",
       "}",
       "POST",
       "/workflow/v2/custom-operators/7/test-run",
       R"({"input":)",
       "}",
       Envelope("{}"),
       "Go struct field CustomOperatorTestInput.Input"},
      {{"semantic-model", "create-entry", "--model-id", "7"},
       R"({"Kind":"k","Key":"x","Spec":)",
       "}",
       "POST",
       "/semantic-models/7/entries",
       R"({"key":"x","kind":"k","spec":)",
       "}",
       Envelope("{}"),
       "Go struct field SemanticEntryInput.Spec"},
      {{"agent", "resource-post", "--resource", "r"},
       "",
       "",
       "POST",
       "/workspaces/ws1/r",
       "",
       "",
       Envelope("{}"),
       "Go value"},
      {{"agent", "create-callback-rule"},
       R"({"target_config":)",
       "}",
       "POST",
       "/workspaces/ws1/callback-rules",
       R"({"provider":"","credential_ref":"","name":"","match":{},"target_type":"","target_config":)",
       "}",
       Envelope("{}"),
       "Go struct field CallbackRuleCreateRequest.target_config"},
      {{"agent", "a2a"},
       R"({"agent_code":"c","method":"tasks/get","id":)",
       "}",
       "POST",
       "/agents/a2a",
       R"({"agent_code":"c","jsonrpc":"","id":)",
       R"(,"method":"tasks/get"})",
       Envelope(R"({"result":1})"),
       "Go struct field AgentA2ARequest.id"},
      {{"agent", "polish-skill-stream"},
       "",
       "",
       "POST",
       "/workspaces/ws1/skills/polish/stream",
       "",
       "",
       "data: x\n\n",
       "Go value"},
  };
  return routes;
}

TEST_F(ExactnessTest, NumbersUsersWriteReachTheServerUnchanged) {
  // Nested too: in a list and in an object inside it.
  const std::string in = ObjectOf(UserNumbers(), &NumberCase::literal);
  const std::string want = ObjectOf(UserNumbers(), &NumberCase::want);
  const std::string nest = R"(,"z":[18446744073709551617,{"y":-12345678901234567890123,"x":2.50}]})";
  const std::string nestWant = R"(,"z":[18446744073709551617,{"x":2.5,"y":-12345678901234567890123}]})";
  const std::string value = in.substr(0, in.size() - 1) + nest;
  const std::string sent = want.substr(0, want.size() - 1) + nestWant;
  for (const JSONRoute& route : JSONRoutes()) {
    std::vector<std::string> args = route.args;
    args.insert(args.end(), {"--workspace-id", "ws1", "--json", route.in_prefix + value + route.in_suffix});
    SCOPED_TRACE(Join(args));
    server.Reply(Response(200, route.reply));
    const size_t before = server.requests().size();
    CliResult r = RunAPI(args);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(server.requests().size(), before + 1);
    const RecordedRequest got = server.requests().back();
    EXPECT_EQ(got.method + " " + got.target, route.method + " " + route.target);
    EXPECT_EQ(got.body, route.body_prefix + sent + route.body_suffix);
  }
}

TEST_F(ExactnessTest, NumbersBeyondTheDoubleRangeAreRefusedBeforeSending) {
  std::vector<RefusalCase> cases;
  for (const JSONRoute& route : JSONRoutes()) {
    // Alone, deep inside, and hidden by a later member of the same name: the
    // reader fails on it all the same.
    for (const std::string value : {R"({"n":1e400})", R"({"a":[{"n":-1e400}],"b":1e999})", R"({"n":1e400,"n":1})"}) {
      const std::string literal = value.find("-1e400") != std::string::npos ? "-1e400" : "1e400";
      std::vector<std::string> args = route.args;
      args.insert(args.end(), {"--workspace-id", "ws1", "--json", route.in_prefix + value + route.in_suffix});
      cases.push_back({args, "Error: parse --json: json: cannot unmarshal number " + literal + " into " + route.where +
                                 " of type float64\n"});
    }
  }
  ExpectRefused({}, cases);
}

// A free-form value of a reply is read the same way: its numbers are doubles
// there, so one beyond their range fails the reading, hidden or not.
TEST_F(ExactnessTest, RepliesWithNumbersBeyondTheDoubleRangeAreRefused) {
  const std::string unmarshal = "Error: unmarshal product response data: json: cannot unmarshal number 1e400 into ";
  ExpectFailures(
      "agent",
      {
          {{"resource-get", "--resource", "r"}, Envelope(R"({"a":1e400})"), unmarshal + "Go value of type float64\n"},
          {{"resource-get", "--resource", "r"},
           Envelope(R"({"a":1e400,"a":1})"),
           unmarshal + "Go value of type float64\n"},
          {{"get-channel-instance", "--provider", "p", "--instance-id", "i"},
           Envelope(R"({"config":{"n":1e400,"n":1}})"),
           unmarshal + "Go struct field ChannelInstanceRecord.config of type float64\n"},
      });
  // Within the range they print as the doubles they are.
  RunCases({{.name = "a reply's numbers stay doubles",
             .args = {"agent", "resource-get", "--workspace-id", "ws1", "--resource", "r"},
             .replies = {Ok(R"({"a":9007199254740993,"b":1e-400,"c":1.50})")},
             .requests = {{"GET", "/workspaces/ws1/r", "ws1"}},
             .out = "{\n  \"Value\": {\n    \"a\": 9007199254740992,\n    \"b\": 0,\n    \"c\": 1.5\n  }\n}\n"}});
}

// Strings that are not valid UTF-8: stray and overlong bytes, an encoded
// surrogate, a code point above U+10FFFF, and lone surrogate escapes. With
// the number of U+FFFD that the plain reader puts in their place.
struct BadString {
  std::string text;  // as it appears inside a JSON string
  int replacements;
};

const std::vector<BadString>& BadStrings() {
  static const std::vector<BadString> forms = {
      {"\xff", 1},      {"\xc0\x80", 2},  {"\xed\xa0\x80", 3},    {"\xf4\x90\x80\x80", 4},
      {R"(\ud800)", 1}, {R"(\udc00)", 1}, {R"(\ud800\ud800)", 2},
  };
  return forms;
}

std::string Replacements(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\xef\xbf\xbd";
  return s;
}

// Every place in a record that holds a string: a field, a map key, a Struct
// key, a Struct value and a value in a list inside a Struct.
std::vector<std::string> RecordsHolding(const std::string& s) {
  return {
      R"({"asset":{"name":"a)" + s + R"("}})",          R"({"assets_by_id":{"k)" + s + R"(":{"id":1}}})",
      R"({"asset":{"meta":{"k)" + s + R"(":1}}})",      R"({"asset":{"meta":{"k":"v)" + s + R"("}}})",
      R"({"asset":{"meta":{"k":[1,")" + s + R"("]}}})",
  };
}

TEST_F(ExactnessTest, RepliesWithInvalidUTF8AreRefused) {
  std::vector<FailureCase> cases;
  for (const BadString& bad : BadStrings()) {
    for (const std::string& data : RecordsHolding(bad.text)) {
      cases.push_back({{"data-asset", "--asset-id", "a1"},
                       Envelope(data),
                       "Error: unmarshal product response data: invalid UTF-8 in string\n"});
    }
  }
  ExpectFailures("catalog", cases);

  // Valid text in the same places is kept: a real U+FFFD, raw or escaped,
  // and a surrogate pair.
  const std::string fffd = "\xef\xbf\xbd";
  const std::string smile = "\xf0\x9f\x98\x80";
  RunCases({
      {.name = "valid text",
       .args = {"catalog", "data-asset", "--workspace-id", "ws1", "--asset-id", "a1"},
       .replies = {Ok(R"({"asset":{"name":")" + fffd + R"(","meta":{"\ufffd":"\ud83d\ude00","k":[")" + smile +
                      R"("]}},"assets_by_id":{"\u00e9":{}}})")},
       .requests = {{"GET", "/catalog/data-assets/a1", "ws1"}},
       .out = "{\n  \"asset\": {\n    \"name\": \"" + fffd + "\",\n    \"meta\": {\n      \"k\": [\n        \"" +
              smile + "\"\n      ],\n      \"" + fffd + "\": \"" + smile +
              "\"\n    }\n  },\n  \"assets_by_id\": {\n    \"\xc3\xa9\": {}\n  }\n}\n"},
  });
}

// A list a word prints is checked whole before the first byte goes out,
// though it is decoded again element by element as it prints: whichever
// way the word reaches its method, a fault in a later element leaves the
// output empty, with the error the list has when it is decoded whole.
TEST_F(ExactnessTest, PrintedListsAreCheckedWholeFirst) {
  struct Word {
    std::string group;
    std::vector<std::string> args;
    std::string list;     // the record's list member
    std::string element;  // the message of its elements
  };
  const std::vector<Word> words = {
      {"workflow", {"list"}, "workflows", "WorkflowListItem"},
      {"workflow", {"list-runs", "--workflow-id", "w1"}, "executions", "WorkflowExecutionListItem"},
      {"provider-backend", {"list"}, "backends", "ProviderBackend"},
      {"semantic-model", {"list"}, "items", "SemanticModelInfo"},
      {"data-share", {"publishes"}, "list", "DataSharePublish"},
      {"iam", {"roles"}, "roles", "IAMRoleSummary"},
      {"workspace-member", {"members"}, "user_list", "WorkspaceMember"},
      {"sql", {"workbooks"}, "result", "SQLWorkbook"},
  };
  const std::string unmarshal = "Error: unmarshal product response data: ";
  for (const Word& w : words) {
    const std::string head = R"({")" + w.list + R"(":[{},)";
    const std::string invalid = unmarshal + "invalid value for tidewell.sdk.product." + w.element + " field " + w.list;
    ExpectFailures(w.group,
                   {
                       {w.args, Envelope(head + R"({"zz":1}]})"), unmarshal + "unknown field \"zz\"\n"},
                       {w.args, Envelope(head + "null]}"), invalid + ": null\n"},
                       {w.args, Envelope(head + "{},7]}"), invalid + ": 7\n"},
                       {w.args, Envelope(head + "{\"zz\":\"\xff\"}]}"), unmarshal + "invalid UTF-8 in string\n"},
                   });
  }
  // The same list without the fault prints every element, in order.
  RunCases(
      {{.name = "list-runs",
        .args = {"workflow", "list-runs", "--workspace-id", "ws1", "--workflow-id", "w1"},
        .replies = {Ok(R"({"executions":[{"status":"ok","execution_id":"e1"},{},{"execution_id":"e3"}],"total":3})")},
        .requests = {{"GET", "/workflow/v2/workflow-apps/w1/executions", "ws1"}},
        .out = "{\n  \"total\": 3,\n  \"executions\": [\n    {\n      \"execution_id\": \"e1\",\n"
               "      \"status\": \"ok\"\n    },\n    {},\n    {\n      \"execution_id\": \"e3\"\n    }\n  ]\n}\n"}});
}

// Integer members in each spelling the mapping reads (a number, a text that
// is wholly one, integral exponent and fraction forms) print as the number
// they are, the same bytes whichever way the reply spells them; a spelling it
// refuses fails the word with the reader's error and prints nothing.
TEST_F(ExactnessTest, IntegersPrintTheSameInEverySpelling) {
  struct Word {
    std::vector<std::string> args;
    ExpectedRequest request;
    std::string data;   // every % an integer member
    std::string out;    // every % the number 3
    std::string field;  // the first integer member, as an error names it
  };
  const std::vector<Word> words = {
      {{"workspace", "list"},
       {"GET", "/workspaces", ""},
       R"({"workspaces":[{"id":"w1","name":"a"},{"id":"w2"}],"total":%})",
       "{\n  \"workspaces\": [\n    {\n      \"id\": \"w1\",\n      \"name\": \"a\"\n    },\n    {\n"
       "      \"id\": \"w2\"\n    }\n  ],\n  \"total\": %\n}\n",
       "int32 field total"},
      {{"semantic-model", "list", "--workspace-id", "ws1"},
       {"GET", "/semantic-models", "ws1"},
       R"({"items":[{"id":%,"name":"kb","tables":{"b":1,"a":[2]},"created_at":%},{"id":%}],"total":%})",
       "{\n  \"items\": [\n    {\n      \"id\": %,\n      \"name\": \"kb\",\n      \"tables\": {\n        \"a\": [\n"
       "          2\n        ],\n        \"b\": 1\n      },\n      \"created_at\": %\n    },\n    {\n      \"id\": %\n"
       "    }\n  ],\n  \"total\": %\n}\n",
       "int64 field id"},
      {{"sql", "query-result", "--workspace-id", "ws1", "--statement-id", "s1"},
       {"POST", "/query/result", "ws1", R"({"statement_id":"s1"})"},
       R"({"query_id":"q1","total":%,"limit":%,"columns":[{"name":"c0","type":"BIGINT"}],)"
       R"("result":[[1,"a",null],[2.5,true,{}]]})",
       "{\n  \"query_id\": \"q1\",\n  \"limit\": %,\n  \"total\": %,\n  \"columns\": [\n    {\n      \"name\": "
       "\"c0\",\n"
       "      \"type\": \"BIGINT\"\n    }\n  ],\n  \"result\": [\n    [\n      1,\n      \"a\",\n      null\n    ],\n"
       "    [\n      2.5,\n      true,\n      {}\n    ]\n  ]\n}\n",
       "int64 field total"},
  };
  auto fill = [](std::string text, const std::string& value) {
    for (size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, value);
    return text;
  };
  const std::vector<std::string> read = {"3",   R"("3")",     "3e0",    R"("3e0")",
                                         "3.0", R"("0.3e1")", "300e-2", R"("\u0033")"};
  const std::vector<std::string> refused = {"3.5", R"("3.5")", R"("03")", R"(" 3")", R"("+3")", "3e-1"};
  std::vector<ApiCase> cases;
  for (const Word& w : words) {
    for (const std::string& value : read) {
      cases.push_back({.name = Join(w.args) + " " + value,
                       .args = w.args,
                       .replies = {Ok(fill(w.data, value))},
                       .requests = {w.request},
                       .out = fill(w.out, "3")});
    }
    for (const std::string& value : refused) {
      cases.push_back(
          {.name = Join(w.args) + " " + value,
           .args = w.args,
           .replies = {Ok(fill(w.data, value))},
           .requests = {w.request},
           .err = "Error: unmarshal product response data: invalid value for " + w.field + ": " + value + "\n",
           .status = 1});
    }
  }
  RunCases(cases);
}

TEST_F(ExactnessTest, CommandLineJSONStillReadsInvalidUTF8AsReplacementCharacters) {
  std::vector<ApiCase> cases;
  for (const BadString& bad : BadStrings()) {
    const std::string fffd = Replacements(bad.replacements);
    cases.push_back({.name = bad.text,
                     .args = {"-workspace-id", "ws1", "iam", "create-role", "--json",
                              R"({"name":"a)" + bad.text + R"(","description":")" + bad.text + R"("})"},
                     .replies = {Ok("{}")},
                     .requests = {{"POST", "/workspaces/ws1/iam/roles", "ws1",
                                   R"({"name":"a)" + fffd + R"(","description":")" + fffd + R"("})"}},
                     .out = "{}\n"});
  }
  RunCases(cases);
}

// The plain reader takes a record's Struct and maps from command-line JSON;
// they too keep the repaired text, while the same bytes as reply data fail.
TEST(ExactnessRecords, PlainReaderRepairsWhatTheDecoderRefuses) {
  for (const BadString& bad : BadStrings()) {
    SCOPED_TRACE(bad.text);
    const std::string fffd = Replacements(bad.replacements);
    const std::string s = bad.text;
    const std::string text = R"({"labels":{"k)" + s + R"(":"v)" + s + R"("},"attrs":{"k)" + s + R"(":["v)" + s +
                             R"("]},"tags":[")" + s + R"("]})";

    testproto::Everything rec;
    EXPECT_EQ(Text(sdk::DecodeRecord(text, &rec)), "invalid UTF-8 in string");

    json::Value v;
    ASSERT_EQ(json::Parse(text, &v), nullptr);
    ASSERT_EQ(sdk::ReadRecordPlain(v, &rec), nullptr);
    EXPECT_EQ(Compact(sdk::RecordJSON(rec)), R"({"tags":[")" + fffd + R"("],"labels":{"k)" + fffd + R"(":"v)" + fffd +
                                                 R"("},"attrs":{"k)" + fffd + R"(":["v)" + fffd + R"("]}})");
  }
}

// A tree knows which of its texts were repaired, so a record decoded from
// part of a parsed document (a list element, say) refuses them too.
TEST(ExactnessRecords, ParsedTreesRememberRepairedText) {
  for (const BadString& bad : BadStrings()) {
    for (const std::string& doc :
         {R"([{"name":"a)" + bad.text + R"("}])", R"([{"labels":{"k)" + bad.text + R"(":""}}])"}) {
      SCOPED_TRACE(doc);
      json::Value v;
      ASSERT_EQ(json::Parse(doc, &v), nullptr);
      EXPECT_TRUE(json::HasRepairedText(v));
      testproto::Everything rec;
      EXPECT_EQ(Text(sdk::DecodeRecordValue(v.items[0], &rec)), "invalid UTF-8 in string");
    }
  }
  // Valid text, a real U+FFFD among it, is not repaired text.
  json::Value v;
  ASSERT_EQ(json::Parse(R"([{"labels":{"\ud83d\ude00":"\ufffd)"
                        "\xef\xbf\xbd\xc3\xa9\xf4\x8f\xbf\xbf\"}}]",
                        &v),
            nullptr);
  EXPECT_FALSE(json::HasRepairedText(v));
  testproto::Everything rec;
  ASSERT_EQ(sdk::DecodeRecordValue(v.items[0], &rec), nullptr);
  EXPECT_EQ(Compact(sdk::RecordJSON(rec)),
            "{\"labels\":{\"\xf0\x9f\x98\x80\":\"\xef\xbf\xbd\xef\xbf\xbd\xc3\xa9\xf4\x8f\xbf\xbf\"}}");
}

}  // namespace
}  // namespace dux::testing

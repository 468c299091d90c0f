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

// {"n00":<literal>,...} as a reply holds the table, and the same object as
// the writer must write it compactly.
std::string LiteralObject() {
  std::string s = "{";
  for (size_t i = 0; i < NumberCases().size(); ++i) {
    s += (i ? ",\"" : "\"") + Key(i) + "\":" + NumberCases()[i].literal;
  }
  return s + "}";
}

std::string WantObject() {
  std::string s = "{";
  for (size_t i = 0; i < NumberCases().size(); ++i) {
    s += (i ? ",\"" : "\"") + Key(i) + "\":" + NumberCases()[i].want;
  }
  return s + "}";
}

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
      {"numbers in a Struct", "", {"catalog", "data-asset", "--workspace-id", "ws1", "--asset-id", "a1"},
       {Ok(R"({"asset":{"meta":)" + LiteralObject() + "}}")},
       {{"GET", "/catalog/data-assets/a1", "ws1"}},
       out, "", 0},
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

// Strings that are not valid UTF-8: stray and overlong bytes, an encoded
// surrogate, a code point above U+10FFFF, and lone surrogate escapes. With
// the number of U+FFFD that the plain reader puts in their place.
struct BadString {
  std::string text;  // as it appears inside a JSON string
  int replacements;
};

const std::vector<BadString>& BadStrings() {
  static const std::vector<BadString> forms = {
      {"\xff", 1},
      {"\xc0\x80", 2},
      {"\xed\xa0\x80", 3},
      {"\xf4\x90\x80\x80", 4},
      {R"(\ud800)", 1},
      {R"(\udc00)", 1},
      {R"(\ud800\ud800)", 2},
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
      R"({"asset":{"name":"a)" + s + R"("}})",
      R"({"assets_by_id":{"k)" + s + R"(":{"id":1}}})",
      R"({"asset":{"meta":{"k)" + s + R"(":1}}})",
      R"({"asset":{"meta":{"k":"v)" + s + R"("}}})",
      R"({"asset":{"meta":{"k":[1,")" + s + R"("]}}})",
  };
}

TEST_F(ExactnessTest, RepliesWithInvalidUTF8AreRefused) {
  std::vector<FailureCase> cases;
  for (const BadString& bad : BadStrings()) {
    for (const std::string& data : RecordsHolding(bad.text)) {
      cases.push_back({{"data-asset", "--asset-id", "a1"}, Envelope(data),
                       "Error: unmarshal product response data: invalid UTF-8 in string\n"});
    }
  }
  ExpectFailures("catalog", cases);

  // Valid text in the same places is kept: a real U+FFFD, raw or escaped,
  // and a surrogate pair.
  const std::string fffd = "\xef\xbf\xbd";
  const std::string smile = "\xf0\x9f\x98\x80";
  RunCases({
      {"valid text", "", {"catalog", "data-asset", "--workspace-id", "ws1", "--asset-id", "a1"},
       {Ok(R"({"asset":{"name":")" + fffd + R"(","meta":{"\ufffd":"\ud83d\ude00","k":[")" + smile +
           R"("]}},"assets_by_id":{"\u00e9":{}}})")},
       {{"GET", "/catalog/data-assets/a1", "ws1"}},
       "{\n  \"asset\": {\n    \"name\": \"" + fffd + "\",\n    \"meta\": {\n      \"k\": [\n        \"" + smile +
           "\"\n      ],\n      \"" + fffd + "\": \"" + smile +
           "\"\n    }\n  },\n  \"assets_by_id\": {\n    \"\xc3\xa9\": {}\n  }\n}\n",
       "", 0},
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
    ExpectFailures(w.group, {
        {w.args, Envelope(head + R"({"zz":1}]})"), unmarshal + "unknown field \"zz\"\n"},
        {w.args, Envelope(head + "null]}"), invalid + ": null\n"},
        {w.args, Envelope(head + "{},7]}"), invalid + ": 7\n"},
        {w.args, Envelope(head + "{\"zz\":\"\xff\"}]}"), unmarshal + "invalid UTF-8 in string\n"},
    });
  }
  // The same list without the fault prints every element, in order.
  RunCases({{"list-runs", "", {"workflow", "list-runs", "--workspace-id", "ws1", "--workflow-id", "w1"},
             {Ok(R"({"executions":[{"status":"ok","execution_id":"e1"},{},{"execution_id":"e3"}],"total":3})")},
             {{"GET", "/workflow/v2/workflow-apps/w1/executions", "ws1"}},
             "{\n  \"total\": 3,\n  \"executions\": [\n    {\n      \"execution_id\": \"e1\",\n"
             "      \"status\": \"ok\"\n    },\n    {},\n    {\n      \"execution_id\": \"e3\"\n    }\n  ]\n}\n",
             "", 0}});
}

TEST_F(ExactnessTest, CommandLineJSONStillReadsInvalidUTF8AsReplacementCharacters) {
  std::vector<ApiCase> cases;
  for (const BadString& bad : BadStrings()) {
    const std::string fffd = Replacements(bad.replacements);
    cases.push_back({bad.text, "", {"-workspace-id", "ws1", "iam", "create-role", "--json",
                              R"({"name":"a)" + bad.text + R"(","description":")" + bad.text + R"("})"},
                     {Ok("{}")},
                     {{"POST", "/workspaces/ws1/iam/roles", "ws1",
                       R"({"name":"a)" + fffd + R"(","description":")" + fffd + R"("})"}},
                     "{}\n", "", 0});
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
    EXPECT_EQ(Compact(sdk::RecordJSON(rec)), R"({"tags":[")" + fffd + R"("],"labels":{"k)" + fffd + R"(":"v)" +
                                                 fffd + R"("},"attrs":{"k)" + fffd + R"(":["v)" + fffd + R"("]}})");
  }
}

// A tree knows which of its texts were repaired, so a record decoded from
// part of a parsed document (a list element, say) refuses them too.
TEST(ExactnessRecords, ParsedTreesRememberRepairedText) {
  for (const BadString& bad : BadStrings()) {
    for (const std::string& doc : {R"([{"name":"a)" + bad.text + R"("}])", R"([{"labels":{"k)" + bad.text +
                                                                               R"(":""}}])"}) {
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

// ProductData held as the reply's text (HoldData) prints exactly what the
// data read into a tree prints, and whatever that reading refuses is left to
// it, with its error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/response.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

// The data read the exact way and printed from its tree, or its error.
std::string Exact(std::string_view text) {
  sdk::ProductData d;
  if (Err e = d.UnmarshalJSON(text)) return "error: " + Text(e);
  std::string out;
  if (Err e = json::MarshalIndent(d.ToJSON(), &out)) return "error: " + Text(e);
  return out;
}

// The same data held and written from its text; "refused" when it is left
// to the exact way.
std::string Held(std::string_view text) {
  auto home = std::make_shared<const sdk::ReplyText>(text);
  sdk::ProductData d;
  if (!sdk::HoldData(home, *home, &d)) return "refused";
  EXPECT_EQ(d.Value.kind(), json::Any::Kind::kNull);
  std::string out;
  if (Err e = sdk::WriteIndented(d, [&out](std::string_view piece) {
        out += piece;
        return true;
      })) {
    return "error: " + Text(e);
  }
  // What is held reads the same through the tree as well.
  std::string tree;
  EXPECT_EQ(Text(json::MarshalIndent(d.ToJSON(), &tree)), "<nil>");
  EXPECT_EQ(tree, out);
  return out;
}

std::string Nested(int levels, const std::string& inner) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += i % 2 ? "[" : "{\"k\":";
  s += inner;
  for (int i = levels - 1; i >= 0; --i) s += i % 2 ? "]" : "}";
  return s;
}

// Thirty members, half of them named twice: past the size at which the
// reading looks duplicates up in a table.
std::string ManyMembers() {
  std::string s = "{";
  for (int i = 0; i < 30; ++i) s += (i ? ",\"m" : "\"m") + std::to_string(i % 15) + "\":" + std::to_string(i);
  return s + "}";
}

TEST(HeldDataTest, PrintsWhatTheExactReadingPrints) {
  const std::string big(70 * 1024, 'x');  // past one written piece
  const std::vector<std::string> texts = {
      // Nesting, empty containers, white space everywhere.
      R"({"b":{"y":[1,{"z":null,"a":true}],"x":false},"a":[],"c":{},"d":[[],[{}]]})",
      " \n\t{ \"a\" : [ 1 , { \"b\" : [ ] } , { } ] , \"c\" : null }\r\n ",
      R"([])",
      R"({})",
      R"([{},[],"",0])",
      Nested(1000, R"({"deep":[1,"x"]})"),
      // Scalars alone.
      "null",
      "true",
      "false",
      R"("text")",
      "0",
      " -12.5e3 ",
      // Keys named twice: the last one wins, also where the names differ only
      // in how they are spelt, and after a repair.
      R"({"a":1,"b":2,"a":3})",
      R"({"k":{"x":1},"k":[2,{"y":3,"y":4}],"j":0})",
      R"({"\u0061":1,"a":2,"\u0062":3})",
      "{\"\xff\":1,\"\xfe\":2,\"\\ud800\":3}",
      ManyMembers(),
      // Escapes, the characters the writer escapes, and text beyond ASCII,
      // keys sorted by their bytes.
      R"({"s":"\"\\\/\b\f\n\r\t\u0041\u00e9\ud83d\ude00 \u003c <>& \u2028\u2029"})",
      "{\"z\":1,\"\xc3\xa9\":2,\"\xe6\x97\xa5\":3,\"\xf0\x9f\x98\x80\":4,\"Z\":5,\"\":6}",
      "[\"\xe2\x80\xa8 \xe2\x80\xa9 \xe2\x82\xac \xc3\xa9\"]",
      // Text that is no valid UTF-8, repaired as the reader repairs it.
      "[\"\xff\",\"a\xc0\x80\",\"\xed\xa0\x80\",\"\xf4\x90\x80\x80\",\"\\ud800\",\"\\udc00x\",\"\\ud800\\ud800\"]",
      // Numbers in every form, doubles as they are; quoted digits stay text.
      R"([0,-0,1,-1,1.50,1E2,1e+2,1e-2,0.1e1,1e-400,-1e-400,9007199254740993,1e21,5e-324])",
      R"([1.7976931348623157e308,123456789012345678901234567890,0.000001,1e-7,634928541848491264])",
      R"([999999999999999,-99999999999999,-999999999999999,9999999999999999,100000000000000000000000])",
      R"({"n":"123","e":"1e400","q":"-0"})",
      // Long numbers without an exponent, up to the largest double.
      "[1" + std::string(308, '0') + ",-" + std::string(308, '9') + ",0." + std::string(400, '0') + "1]",
      // Long text, past one piece of output.
      "[\"" + big + "\",{\"" + big + "\":\"" + big + "\"}]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 120));
    const std::string exact = Exact(text);
    ASSERT_EQ(exact.rfind("error", 0), std::string::npos) << exact;
    EXPECT_EQ(Held(text), exact);
  }
  // As deep as the reader goes (its printed form would be hundreds of MB).
  auto deepest = std::make_shared<const sdk::ReplyText>(Nested(10000, "0"));
  sdk::ProductData d;
  EXPECT_TRUE(sdk::HoldData(deepest, *deepest, &d));
  EXPECT_EQ(d.UnmarshalJSON(*deepest), nullptr);
  // One the way a user sees it.
  EXPECT_EQ(Held(R"({"b":[1.50,"<"],"a":{"d":null,"c":1e2},"b":{}})"),
            "{\n  \"Value\": {\n    \"a\": {\n      \"c\": 100,\n      \"d\": null\n    },\n    \"b\": {}\n  }\n}");
}

TEST(HeldDataTest, WhatTheExactReadingRefusesIsLeftToIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a":1e400})", "json: cannot unmarshal number 1e400 into Go value of type float64"},
      {R"([[[-1e400]]])", "json: cannot unmarshal number -1e400 into Go value of type float64"},
      {R"({"a":1.8e308,"a":1})", "json: cannot unmarshal number 1.8e308 into Go value of type float64"},
      {"[2" + std::string(308, '0') + "]",
       "json: cannot unmarshal number 2" + std::string(308, '0') + " into Go value of type float64"},
      {R"({"a":[1,2)", "unexpected end of JSON input"},
      {R"([1,])", "invalid character ']' looking for beginning of value"},
      {R"({"a":1} x)", "invalid character 'x' after top-level value"},
      {R"({"a"})", "invalid character '}' after object key"},
      {"[\"\x01\"]", "invalid character '\\x01' in string literal"},
      {"nul", "invalid character ' ' in literal null (expecting 'l')"},
      {"", "unexpected end of JSON input"},
      {Nested(10001, "0"), "invalid character '{' exceeded max depth"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text.substr(0, 120));
    EXPECT_EQ(Held(text), "refused");
    EXPECT_EQ(Exact(text), "error: " + error);
  }
}

// A sink that refuses a piece gets no more of them.
TEST(HeldDataTest, WritingStopsWhenTheSinkRefuses) {
  const std::string text = "[\"" + std::string(200 * 1024, 'y') + "\",1]";
  auto home = std::make_shared<const sdk::ReplyText>(text);
  sdk::ProductData d;
  ASSERT_TRUE(sdk::HoldData(home, *home, &d));
  int pieces = 0;
  EXPECT_EQ(sdk::WriteIndented(d, [&pieces](std::string_view) { return ++pieces > 1; }), nullptr);
  EXPECT_EQ(pieces, 1);
}

}  // namespace
}  // namespace dux::testing

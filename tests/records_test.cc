#include "product-sdk/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "test_records.pb.h"

namespace dux::sdk {
namespace {

using testproto::Everything;

std::string ErrText(const Err& err) { return err == nullptr ? "" : err->Text(); }

// Decodes text with the mapping; "" on success, else the error text.
std::string Decode(const std::string& text, Everything* msg) { return ErrText(DecodeRecord(text, msg)); }

std::string ReadPlain(const std::string& text, Everything* msg) {
  json::Value v;
  Err err = json::Parse(text, &v);
  if (err) return "parse: " + err->Text();
  return ErrText(ReadRecordPlain(v, msg));
}

std::string Print(const google::protobuf::Message& msg) {
  std::string out;
  Err err = json::MarshalIndent(RecordJSON(msg), &out);
  return err ? "error: " + err->Text() : out;
}

struct DecodeCase {
  std::string json;
  std::string err;  // "" when the decoding succeeds
  std::string printed;  // the record as printed (compact), checked on success
};

std::string Compact(const google::protobuf::Message& msg) {
  std::string out;
  Err err = json::Marshal(RecordJSON(msg), &out);
  return err ? "error: " + err->Text() : out;
}

void RunDecodeCases(const std::vector<DecodeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Everything msg;
    EXPECT_EQ(Decode(c.json, &msg), c.err);
    if (c.err.empty()) {
      EXPECT_EQ(Compact(msg), c.printed);
    }
  }
}

// ---------------------------------------------------------------------------
// Decoding with the protobuf JSON mapping

TEST(DecodeRecordTest, MemberNamesAreTheJsonNameOrTheSchemaNameExactly) {
  RunDecodeCases({
      // The JSON name set to the field name: the camel-case spelling is unknown.
      {R"({"workspace_id":"w"})", "", R"({"workspace_id":"w"})"},
      {R"({"workspaceId":"w"})", R"(unknown field "workspaceId")", ""},
      // The default JSON name: both spellings.
      {R"({"workspaceName":"n"})", "", R"({"workspace_name":"n"})"},
      {R"({"workspace_name":"n"})", "", R"({"workspace_name":"n"})"},
      {R"({"optCount":0})", "", R"({"opt_count":0})"},
      {R"({"createdAt":"1970-01-01T00:00:01Z"})", "", R"({"created_at":{"seconds":1}})"},
      // Names are case-sensitive.
      {R"({"WorkspaceName":"n"})", R"(unknown field "WorkspaceName")", ""},
      {R"({"ID":1})", R"(unknown field "ID")", ""},
      {R"({"id":1,"extra":2})", R"(unknown field "extra")", ""},
      {R"({"inner":{"id":1,"extra":2}})", R"(unknown field "extra")", ""},
  });
}

TEST(DecodeRecordTest, AFieldGivenTwiceFails) {
  RunDecodeCases({
      {R"({"workspaceName":"a","workspace_name":"b"})", R"(duplicate field "workspace_name")", ""},
      {R"({"id":1,"id":2})", R"(duplicate field "id")", ""},
      // A null still names the field.
      {R"({"id":null,"id":1})", R"(duplicate field "id")", ""},
      {R"({"ids":[1],"ids":[2]})", R"(duplicate field "ids")", ""},
      {R"({"labels":{"a":"1","a":"2"}})", R"(duplicate map key "a" in field labels)", ""},
      // Integer keys are compared by value.
      {R"({"names_by_id":{"1":"a","01":"b"}})", R"(duplicate map key "01" in field names_by_id)", ""},
      {R"({"attrs":{"k":1,"k":2}})", R"(duplicate map key "k" in field attrs)", ""},
      {R"({"dynamic":{"x":{"k":1,"k":2}}})", R"(duplicate map key "k" in field dynamic)", ""},
  });
}

TEST(DecodeRecordTest, NullsLeaveFieldsUnsetButAreNoElements) {
  RunDecodeCases({
      {R"({"id":null,"name":null,"opt_count":null,"inner":null,"ids":null,"labels":null,"attrs":null,)"
       R"("created_at":null,"score":null,"note":null})",
       "", "{}"},
      // A Value keeps null as its value.
      {R"({"dynamic":null})", "", R"({"dynamic":null})"},
      {R"({"values":[null,1]})", "", R"({"values":[null,1]})"},
      {R"({"value_by_key":{"a":null}})", "", R"({"value_by_key":{"a":null}})"},
      {R"({"attrs":{"a":null}})", "", R"({"attrs":{"a":null}})"},
      {R"({"ids":[1,null]})", "invalid value for int64 field ids: null", ""},
      {R"({"items":[null]})", "invalid value for dux.testproto.Inner field items: null", ""},
      {R"({"labels":{"a":null}})", "invalid value for string field labels: null", ""},
      {R"({"inner_by_name":{"a":null}})", "invalid value for dux.testproto.Inner field inner_by_name: null", ""},
      {R"({"times":[null]})", "invalid value for google.protobuf.Timestamp field times: null", ""},
      // The record itself must be an object.
      {"null", "invalid value for dux.testproto.Everything: null", ""},
      {"[]", "invalid value for dux.testproto.Everything: array", ""},
      {R"("x")", R"(invalid value for dux.testproto.Everything: "x")", ""},
  });
}

TEST(DecodeRecordTest, ScalarsFollowTheMappingsForms) {
  RunDecodeCases({
      {R"({"id":"123"})", "", R"({"id":123})"},
      {R"({"id":1e2})", "", R"({"id":100})"},
      {R"({"id":"1e2"})", "", R"({"id":100})"},
      {R"({"id":1.0})", "", R"({"id":1})"},
      {R"({"id":-12.50e1})", "", R"({"id":-125})"},
      {R"({"id":9223372036854775807})", "", R"({"id":9223372036854775807})"},
      {R"({"id":"-9223372036854775808"})", "", R"({"id":-9223372036854775808})"},
      {R"({"u64":18446744073709551615})", "", R"({"u64":18446744073709551615})"},
      {R"({"i32":-2147483648,"u32":4294967295})", "", R"({"i32":-2147483648,"u32":4294967295})"},
      {R"({"id":1.5})", "invalid value for int64 field id: 1.5", ""},
      {R"({"id":"1.5"})", R"(invalid value for int64 field id: "1.5")", ""},
      {R"({"id":"012"})", R"(invalid value for int64 field id: "012")", ""},
      {R"({"id":" 1"})", R"(invalid value for int64 field id: " 1")", ""},
      {R"({"id":""})", R"(invalid value for int64 field id: "")", ""},
      {R"({"id":9223372036854775808})", "invalid value for int64 field id: 9223372036854775808", ""},
      {R"({"id":1e19})", "invalid value for int64 field id: 1e19", ""},
      {R"({"id":true})", "invalid value for int64 field id: true", ""},
      {R"({"i32":2147483648})", "invalid value for int32 field i32: 2147483648", ""},
      {R"({"u32":-1})", "invalid value for uint32 field u32: -1", ""},
      {R"({"u64":"-1"})", R"(invalid value for uint64 field u64: "-1")", ""},
      {R"({"dbl":"1.5","flt":"-2"})", "", R"({"dbl":1.5,"flt":-2})"},
      {R"({"dbl":1e400})", "invalid value for double field dbl: 1e400", ""},
      {R"({"flt":3.5e38})", "invalid value for float field flt: 3.5e38", ""},
      {R"({"dbl":"nan"})", R"(invalid value for double field dbl: "nan")", ""},
      {R"({"flag":true})", "", R"({"flag":true})"},
      {R"({"flag":"true"})", R"(invalid value for bool field flag: "true")", ""},
      {R"({"flag":1})", "invalid value for bool field flag: 1", ""},
      {R"({"name":1})", "invalid value for string field name: 1", ""},
      {R"({"inner":[]})", "invalid value for dux.testproto.Inner field inner: array", ""},
      {R"({"ids":{}})", "invalid value for repeated int64 field ids: object", ""},
      {R"({"labels":[]})", "invalid value for map field labels: array", ""},
  });
  Everything msg;
  ASSERT_EQ(Decode(R"({"dbl":"NaN","flt":"-Infinity","ratio":"Infinity"})", &msg), "");
  EXPECT_TRUE(std::isnan(msg.dbl()));
  EXPECT_EQ(msg.flt(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(msg.ratio().value(), std::numeric_limits<double>::infinity());
}

TEST(DecodeRecordTest, MapsStructsAndNestedRecords) {
  RunDecodeCases({
      {R"({"labels":{"b":"2","a":"1"},"inner_by_name":{"x":{"name":"y"}},"names_by_id":{"-7":"m","+8":"p"}})",
       "", R"({"labels":{"a":"1","b":"2"},"inner_by_name":{"x":{"name":"y"}},"names_by_id":{"-7":"m","8":"p"}})"},
      {R"({"names_by_id":{"x":"a"}})", R"(invalid map key "x" for int64 keys of field names_by_id)", ""},
      {R"({"names_by_id":{"1.0":"a"}})", R"(invalid map key "1.0" for int64 keys of field names_by_id)", ""},
      // Struct numbers are doubles: the large id loses its last digits.
      {R"({"attrs":{"id":9007199254740993,"l":[1,"a",{}]},"list":[true],"dynamic":{"k":[]}})", "",
       R"({"attrs":{"id":9007199254740992,"l":[1,"a",{}]},"dynamic":{"k":[]},"list":[true]})"},
      {R"({"attrs":[]})", "invalid value for google.protobuf.Struct field attrs: array", ""},
      {R"({"list":{}})", "invalid value for google.protobuf.ListValue field list: object", ""},
      {R"({"items":[{"id":"1"},{"name":"b"}],"inner":{}})", "", R"({"inner":{},"items":[{"id":1},{"name":"b"}]})"},
  });
}

TEST(DecodeRecordTest, TimestampOnlyFromRfc3339Text) {
  RunDecodeCases({
      {R"({"created_at":"2024-01-02T03:04:05.123456789Z"})", "",
       R"({"created_at":{"seconds":1704164645,"nanos":123456789}})"},
      {R"({"created_at":"2024-01-02T04:04:05.5+01:00"})", "", R"({"created_at":{"seconds":1704164645,"nanos":500000000}})"},
      {R"({"created_at":"1970-01-01T00:00:00Z"})", "", R"({"created_at":{}})"},
      {R"({"created_at":"0001-01-01T00:00:00Z"})", "", R"({"created_at":{"seconds":-62135596800}})"},
      {R"({"created_at":"2024-02-29T23:59:59-00:30"})", "", R"({"created_at":{"seconds":1709252999}})"},
  });
  const std::vector<std::string> refused = {
      R"({"seconds":1})",
      R"(1704164645)",
      R"("2024-01-02 03:04:05Z")",
      R"("2024-01-02t03:04:05Z")",
      R"("2024-01-02T03:04:05z")",
      R"("2024-01-02T03:04:05")",
      R"("2024-01-02T03:04:05.Z")",
      R"("2024-01-02T03:04:05.1234567890Z")",
      R"("2023-02-29T00:00:00Z")",
      R"("2024-01-02T24:00:00Z")",
      R"("2024-01-02T03:04:60Z")",
      R"("2024-01-02T03:04:05+24:00")",
      R"("0001-01-01T00:00:00+00:01")",
      R"("2024-1-02T03:04:05Z")",
  };
  for (const auto& value : refused) {
    SCOPED_TRACE(value);
    Everything msg;
    std::string token = value[0] == '{' ? "object" : value;
    EXPECT_EQ(Decode(R"({"created_at":)" + value + "}", &msg),
              "invalid value for google.protobuf.Timestamp field created_at: " + token);
  }
}

TEST(DecodeRecordTest, WrappersOnlyFromTheBareValue) {
  RunDecodeCases({
      {R"({"score":1.5,"note":"x","big":"123","enabled":false,"small":7})", "",
       R"({"score":{"value":1.5},"note":{"value":"x"},"big":{"value":123},"enabled":{},"small":{"value":7}})"},
      {R"({"note":""})", "", R"({"note":{}})"},
      {R"({"score":{"value":1.5}})", "invalid value for float field score: object", ""},
      {R"({"note":{"value":"x"}})", "invalid value for string field note: object", ""},
      {R"({"big":1.5})", "invalid value for int64 field big: 1.5", ""},
  });
}

TEST(DecodeRecordTest, ClearsTheRecordFirstAndRefusesBadSyntax) {
  Everything msg;
  msg.set_id(5);
  msg.add_ids(1);
  ASSERT_EQ(Decode(R"({"name":"n"})", &msg), "");
  EXPECT_EQ(Compact(msg), R"({"name":"n"})");

  msg.set_id(5);
  EXPECT_NE(Decode(R"({"name":"n",})", &msg), "");
  EXPECT_NE(Decode(R"({'name':"n"})", &msg), "");
  EXPECT_NE(Decode(R"({"name":"n"} x)", &msg), "");
  EXPECT_EQ(msg.id(), 0);
}

TEST(DecodeRecordTest, RefusesStructsNestedPastTheRecursionLimit) {
  auto nested = [](int levels) {
    return R"({"attrs":{"a":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
  };
  // The limit is 100 records; each array level is two (a Value and its
  // ListValue).
  Everything msg;
  EXPECT_EQ(Decode(nested(50), &msg), "");
  EXPECT_EQ(Decode(nested(51), &msg), "exceeded maximum nesting depth");
  EXPECT_EQ(Decode(nested(4000), &msg), "exceeded maximum nesting depth");
  json::Value v;
  ASSERT_EQ(json::Parse(nested(50), &v), nullptr);
  EXPECT_EQ(ErrText(ReadRecordPlain(v, &msg)), "");
  for (int levels : {51, 6000}) {
    ASSERT_EQ(json::Parse(nested(levels), &v), nullptr);
    EXPECT_EQ(ErrText(ReadRecordPlain(v, &msg)), "exceeded maximum nesting depth") << levels;
  }
}

// ---------------------------------------------------------------------------
// Printing

TEST(RecordJSONTest, PrintsEveryRuleInDeclarationOrder) {
  Everything msg;
  msg.set_name("n");
  msg.set_id(std::numeric_limits<int64_t>::max());
  msg.set_i32(-5);
  msg.set_u32(0);
  msg.set_u64(std::numeric_limits<uint64_t>::max());
  msg.set_dbl(2.5);
  msg.set_flt(0.1f);
  msg.set_flag(false);
  msg.set_opt_count(0);
  msg.set_opt_flag(false);
  msg.set_opt_text("");
  msg.mutable_inner();
  msg.add_ids(1);
  msg.add_ids(-2);
  auto* item = msg.add_items();
  item->set_name("a");
  item->set_id(1);
  (*msg.mutable_labels())["b"] = "2";
  (*msg.mutable_labels())["a"] = "1";
  (*msg.mutable_inner_by_name())["x"].set_name("y");
  (*msg.mutable_names_by_id())[10] = "ten";
  (*msg.mutable_names_by_id())[2] = "two";
  auto& attrs = *msg.mutable_attrs()->mutable_fields();
  attrs["z"].set_number_value(1);
  auto* k = (*attrs["a"].mutable_struct_value()->mutable_fields())["k"].mutable_list_value();
  k->add_values()->set_bool_value(true);
  k->add_values()->set_null_value(google::protobuf::NULL_VALUE);
  k->add_values()->set_string_value("s");
  msg.mutable_dynamic()->set_null_value(google::protobuf::NULL_VALUE);
  msg.mutable_list()->add_values()->set_number_value(1.5);
  msg.mutable_list()->add_values()->set_string_value("x");
  msg.mutable_created_at()->set_seconds(1704164645);
  msg.mutable_score()->set_value(0.1f);
  msg.mutable_note()->set_value("");
  msg.mutable_big()->set_value(-1);
  msg.set_workspace_id("w");
  msg.set_workspace_name("");
  msg.add_times();
  msg.add_times()->set_nanos(5);
  msg.mutable_enabled()->set_value(false);

  EXPECT_EQ(Print(msg), R"({
  "name": "n",
  "id": 9223372036854775807,
  "i32": -5,
  "u64": 18446744073709551615,
  "dbl": 2.5,
  "flt": 0.1,
  "opt_count": 0,
  "opt_flag": false,
  "opt_text": "",
  "inner": {},
  "ids": [
    1,
    -2
  ],
  "items": [
    {
      "id": 1,
      "name": "a"
    }
  ],
  "labels": {
    "a": "1",
    "b": "2"
  },
  "inner_by_name": {
    "x": {
      "name": "y"
    }
  },
  "names_by_id": {
    "10": "ten",
    "2": "two"
  },
  "attrs": {
    "a": {
      "k": [
        true,
        null,
        "s"
      ]
    },
    "z": 1
  },
  "dynamic": null,
  "list": [
    1.5,
    "x"
  ],
  "created_at": {
    "seconds": 1704164645
  },
  "score": {
    "value": 0.1
  },
  "note": {},
  "big": {
    "value": -1
  },
  "workspace_id": "w",
  "times": [
    {},
    {
      "nanos": 5
    }
  ],
  "enabled": {}
})");
}

TEST(RecordJSONTest, EmptyRecordAndUnprintableNumbers) {
  Everything msg;
  EXPECT_EQ(Print(msg), "{}");
  msg.set_dbl(-0.0);  // a zero all the same
  EXPECT_EQ(Print(msg), "{}");

  // A NaN fails the whole encoding rather than printing something that is
  // not JSON.
  msg.set_dbl(std::nan(""));
  std::string out = "untouched";
  EXPECT_NE(json::Marshal(RecordJSON(msg), &out), nullptr);
  EXPECT_EQ(out, "untouched");
  Everything value;
  value.mutable_dynamic()->set_number_value(std::numeric_limits<double>::infinity());
  EXPECT_NE(json::Marshal(RecordJSON(value), &out), nullptr);
}

TEST(RecordJSONTest, TimeTextReadsBackAsSecondsAndNanos) {
  Everything msg;
  ASSERT_EQ(Decode(R"({"createdAt":"2024-01-02T03:04:05.000001Z","score":0.1})", &msg), "");
  EXPECT_EQ(Print(msg), R"({
  "created_at": {
    "seconds": 1704164645,
    "nanos": 1000
  },
  "score": {
    "value": 0.1
  }
})");
}

// ---------------------------------------------------------------------------
// Plain reading

TEST(ReadRecordPlainTest, MatchesSchemaNamesWithoutRegardToCase) {
  Everything msg;
  ASSERT_EQ(ReadPlain(R"({"WORKSPACE_ID":"a","Name":"n","workspaceId":"ignored","workspaceName":"ignored",)"
                      R"("extra":1,"opt_COUNT":0,"tag\u017f":["t"],"value_by_\u212aey":{"k":1}})",
                      &msg),
            "");
  EXPECT_EQ(Compact(msg), R"({"name":"n","opt_count":0,"tags":["t"],"workspace_id":"a","value_by_key":{"k":1}})");

  // The last of two members wins, whatever its spelling.
  Everything dup;
  ASSERT_EQ(ReadPlain(R"({"id":1,"ID":2,"name":"a","name":"b"})", &dup), "");
  EXPECT_EQ(Compact(dup), R"({"name":"b","id":2})");
}

TEST(ReadRecordPlainTest, TypesAreStrict) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"id":9223372036854775807,"u64":18446744073709551615,"dbl":1e2,"flt":0.5,"flag":true})", ""},
      {R"({"id":"1"})", "cannot unmarshal string into field Everything.id of type int64"},
      {R"({"id":1.0})", "cannot unmarshal number 1.0 into field Everything.id of type int64"},
      {R"({"id":1e2})", "cannot unmarshal number 1e2 into field Everything.id of type int64"},
      {R"({"id":9223372036854775808})",
       "cannot unmarshal number 9223372036854775808 into field Everything.id of type int64"},
      {R"({"u32":-1})", "cannot unmarshal number -1 into field Everything.u32 of type uint32"},
      {R"({"dbl":"1"})", "cannot unmarshal string into field Everything.dbl of type double"},
      {R"({"flag":1})", "cannot unmarshal number into field Everything.flag of type bool"},
      {R"({"name":1})", "cannot unmarshal number into field Everything.name of type string"},
      {R"({"ids":[1,"2"]})", "cannot unmarshal string into field Everything.ids of type int64"},
      {R"({"inner":{"id":"1"}})", "cannot unmarshal string into field Inner.id of type int64"},
      {R"({"inner":[]})", "cannot unmarshal array into field Everything.inner of type dux.testproto.Inner"},
      {R"({"labels":[]})", "cannot unmarshal array into field Everything.labels of type map<string, string>"},
      {R"({"names_by_id":{"x":"a"}})", "cannot unmarshal number x into field Everything.names_by_id of type map<int64, string>"},
      // Struct, Value and ListValue read their natural JSON by the mapping's rules.
      {R"({"attrs":{"a":1,"a":2}})", R"(duplicate map key "a" in field attrs)"},
      {R"({"list":{}})", "invalid value for google.protobuf.ListValue field list: object"},
      {"[]", "cannot unmarshal array into value of type Everything"},
  };
  for (const auto& [json, err] : cases) {
    SCOPED_TRACE(json);
    Everything msg;
    EXPECT_EQ(ReadPlain(json, &msg), err);
  }
}

TEST(ReadRecordPlainTest, TimestampAndWrappersAreRecords) {
  Everything msg;
  ASSERT_EQ(ReadPlain(R"({"created_at":{"seconds":5,"NANOS":7,"other":1},"score":{"value":1.5},)"
                      R"("big":{"value":9223372036854775807},"note":{"value":""},"times":[{"seconds":1}],)"
                      R"("attrs":{"n":9007199254740993},"dynamic":[1],"list":["x",null]})",
                      &msg),
            "");
  EXPECT_EQ(Compact(msg),
            R"({"attrs":{"n":9007199254740992},"dynamic":[1],"list":["x",null],"created_at":{"seconds":5,"nanos":7},)"
            R"("score":{"value":1.5},"note":{},"big":{"value":9223372036854775807},"times":[{"seconds":1}]})");

  Everything text;
  EXPECT_EQ(ReadPlain(R"({"created_at":"2024-01-02T03:04:05Z"})", &text),
            "cannot unmarshal string into field Everything.created_at of type google.protobuf.Timestamp");
  EXPECT_EQ(ReadPlain(R"({"score":1.5})", &text),
            "cannot unmarshal number into field Everything.score of type google.protobuf.FloatValue");
}

TEST(ReadRecordPlainTest, NullKeepsPlainValuesAndClearsTheRest) {
  Everything msg;
  msg.set_id(5);
  msg.set_opt_count(0);
  msg.mutable_inner()->set_id(1);
  msg.add_ids(1);
  (*msg.mutable_labels())["a"] = "1";
  msg.mutable_dynamic()->set_bool_value(true);
  ASSERT_EQ(ReadPlain(R"({"id":null,"opt_count":null,"inner":null,"ids":null,"labels":null,"dynamic":null})", &msg), "");
  EXPECT_EQ(Compact(msg), R"({"id":5})");

  // A null document leaves the record as it is.
  EXPECT_EQ(ReadPlain("null", &msg), "");
  EXPECT_EQ(Compact(msg), R"({"id":5})");

  // Lists are replaced, maps and records merged; a null element is a zero.
  Everything merged;
  ASSERT_EQ(ReadPlain(R"({"ids":[1],"labels":{"a":"1","b":"x"},"inner":{"id":1}})", &merged), "");
  ASSERT_EQ(ReadPlain(R"({"ids":[2,null],"labels":{"b":"2"},"inner":{"name":"n"},"names_by_id":{"01":"one"}})",
                      &merged),
            "");
  EXPECT_EQ(Compact(merged),
            R"({"inner":{"id":1,"name":"n"},"ids":[2,0],"labels":{"a":"1","b":"2"},"names_by_id":{"1":"one"}})");
}

}  // namespace
}  // namespace dux::sdk

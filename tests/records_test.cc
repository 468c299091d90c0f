#include "product-sdk/records.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/response.h"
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
  std::string err;      // "" when the decoding succeeds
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
      {R"({"names_by_id":{"0":"a","-0":"b"}})", R"(duplicate map key "-0" in field names_by_id)", ""},
      {R"({"names_by_id":{"-9223372036854775808":"a","-09223372036854775808":"b"}})",
       R"(duplicate map key "-09223372036854775808" in field names_by_id)", ""},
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
      {R"({"labels":{"b":"2","a":"1"},"inner_by_name":{"x":{"name":"y"}},"names_by_id":{"-7":"m","+8":"p"}})", "",
       R"({"labels":{"a":"1","b":"2"},"inner_by_name":{"x":{"name":"y"}},"names_by_id":{"-7":"m","8":"p"}})"},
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
      {R"({"created_at":"2024-01-02T04:04:05.5+01:00"})", "",
       R"({"created_at":{"seconds":1704164645,"nanos":500000000}})"},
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
      // Each integer type's bounds; an unsigned field takes no sign, not even on -0.
      {R"({"i32":-2147483648,"u32":4294967295,"id":-0,"names_by_id":{"-9223372036854775808":"a"}})", ""},
      {R"({"i32":2147483648})", "cannot unmarshal number 2147483648 into field Everything.i32 of type int32"},
      {R"({"u32":4294967296})", "cannot unmarshal number 4294967296 into field Everything.u32 of type uint32"},
      {R"({"u64":-0})", "cannot unmarshal number -0 into field Everything.u64 of type uint64"},
      {R"({"u32":-0})", "cannot unmarshal number -0 into field Everything.u32 of type uint32"},
      {R"({"i32":-2147483649})", "cannot unmarshal number -2147483649 into field Everything.i32 of type int32"},
      {R"({"names_by_id":{"-9223372036854775809":"a"}})",
       "cannot unmarshal number -9223372036854775809 into field Everything.names_by_id of type map<int64, string>"},
      {R"({"names_by_id":{"9223372036854775808":"a"}})",
       "cannot unmarshal number 9223372036854775808 into field Everything.names_by_id of type map<int64, string>"},
      {R"({"dbl":"1"})", "cannot unmarshal string into field Everything.dbl of type double"},
      {R"({"flag":1})", "cannot unmarshal number into field Everything.flag of type bool"},
      {R"({"name":1})", "cannot unmarshal number into field Everything.name of type string"},
      {R"({"ids":[1,"2"]})", "cannot unmarshal string into field Everything.ids of type int64"},
      {R"({"inner":{"id":"1"}})", "cannot unmarshal string into field Inner.id of type int64"},
      {R"({"inner":[]})", "cannot unmarshal array into field Everything.inner of type dux.testproto.Inner"},
      {R"({"labels":[]})", "cannot unmarshal array into field Everything.labels of type map<string, string>"},
      {R"({"names_by_id":{"x":"a"}})",
       "cannot unmarshal number x into field Everything.names_by_id of type map<int64, string>"},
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
  // The bounds are read as they stand, neither wrapped nor clamped.
  Everything bounds;
  ASSERT_EQ(
      ReadPlain(R"({"i32":-2147483648,"u32":4294967295,"id":-0,"names_by_id":{"-9223372036854775808":"a"}})", &bounds),
      "");
  EXPECT_EQ(Compact(bounds), R"({"i32":-2147483648,"u32":4294967295,"names_by_id":{"-9223372036854775808":"a"}})");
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
  ASSERT_EQ(ReadPlain(R"({"id":null,"opt_count":null,"inner":null,"ids":null,"labels":null,"dynamic":null})", &msg),
            "");
  EXPECT_EQ(Compact(msg), R"({"id":5})");

  // A null document leaves the record as it is.
  EXPECT_EQ(ReadPlain("null", &msg), "");
  EXPECT_EQ(Compact(msg), R"({"id":5})");

  // Lists are replaced, maps and records merged; a null element is a zero.
  Everything merged;
  ASSERT_EQ(ReadPlain(R"({"ids":[1],"labels":{"a":"1","b":"x"},"inner":{"id":1}})", &merged), "");
  ASSERT_EQ(
      ReadPlain(R"({"ids":[2,null],"labels":{"b":"2"},"inner":{"name":"n"},"names_by_id":{"01":"one"}})", &merged), "");
  EXPECT_EQ(Compact(merged),
            R"({"inner":{"id":1,"name":"n"},"ids":[2,0],"labels":{"a":"1","b":"2"},"names_by_id":{"1":"one"}})");
}

// ---------------------------------------------------------------------------
// The direct paths: straight from text into the record, straight from the
// record to the printed text. Whatever they take on must come out as the
// exact path has it; everything else they hand over, and the exact path then
// gives its result or its error.

// The same decoding, with the direct path in front as a reply's record has it.
std::string DecodeBothWays(const std::string& text, google::protobuf::Message* msg, bool* direct) {
  *direct = DecodeRecordDirect(text, msg);
  if (*direct) return "";
  return ErrText(DecodeRecord(text, msg));
}

TEST(DirectDecodeTest, TakesTheCommonShapesAndHandsOverTheRest) {
  struct Case {
    std::string json;
    bool direct;  // taken by the direct path
  };
  const std::vector<Case> cases = {
      // Taken: records, lists, integers, texts with escapes, enums, nulls.
      {R"({})", true},
      {" { \"name\" : \"a\\\"b\\\\c\\/\\n\\u00e9\\ud83d\\ude00\\u2028<&>\" , \"id\":-9223372036854775808 } ", true},
      {R"({"i32":-2147483648,"u32":4294967295,"u64":18446744073709551615,"flag":true,"opt_flag":false})", true},
      {R"({"opt_count":0,"opt_text":"","inner":{},"ids":[],"tags":["x","é"],"items":[{"id":1},{"name":"n"}]})", true},
      {R"({"workspace_id":"w","workspaceName":"n","inner":null,"ids":null,"created_at":null})", true},
      {R"({"workspace_name":"n","id":0,"u64":0,"name":"\u0000"})", true},
      // Handed over: what the exact path must judge or has the rules for.
      {R"({"extra":1})", false},               // unknown member
      {R"({"id":1,"id":2})", false},           // a field twice
      {R"({"name":"a","name":null})", false},  // a field twice, once null
      {R"({"workspaceId":"w"})", false},       // not a name of the field
      {R"({"na\u006de":"x"})", true},          // an escaped name is still the name
      {"{\"name\":\"\xff\"}", false},          // invalid UTF-8
      {R"({"name":"\ud800"})", false},         // a lone surrogate
      {"{\"n\xc3\xa4me\":1}", false},          // unknown, not ASCII
      {R"({"id":"5"})", true},                 // an integer as text
      {R"({"id":1.0})", true},                 // an integral number with a fraction
      {R"({"id":1e2})", true},
      {R"({"id":1.5})", false},          // not integral
      {R"({"i32":2147483648})", false},  // out of range
      {R"({"u32":-1})", false},
      {R"({"u64":18446744073709551616})", false},
      {R"({"dbl":1.5})", true},  // floating point
      {R"({"flt":1})", true},
      {R"({"labels":{"b":"2","a":"1"},"inner_by_name":{"k":{"id":1}}})", true},  // a map of text keys
      {R"({"labels":{"a":"1","a":"2"}})", false},                                // a key twice
      {R"({"labels":{"a":null}})", false},                                       // a null text
      {R"({"names_by_id":{"2":"x"}})", true},                                    // keys that are numbers
      {R"({"names_by_id":{"2":"x","02":"y"}})", false},                          // the same number twice
      {R"({"attrs":{"a":1}})", false},                                           // free-form values
      {R"({"dynamic":null})", false},
      {R"({"values":[1]})", false},
      {R"({"created_at":"2024-01-01T00:00:00Z"})", true},  // well-known records
      {R"({"note":"n"})", true},
      {R"({"ids":[1,null]})", false},  // a null element
      {R"({"items":[null]})", false},
      {R"({"ids":5})", false},     // not a list
      {R"({"inner":[]})", false},  // not a record
      {R"({"flag":1})", false},
      {R"({"name":5})", false},
      {R"([])", false},
      {R"(null)", false},
      {R"({"id":01})", false},  // bad syntax
      {R"({"id":1,})", false},
      {R"({"id":1} x)", false},
      {R"({"id":tru})", false},
      {R"({"name":"a)", false},
      {"{\"name\":\"a\tb\"}", false},
      {R"({"id":-})", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Everything exact, both;
    const std::string want = Decode(c.json, &exact);
    bool direct = false;
    EXPECT_EQ(DecodeBothWays(c.json, &both, &direct), want);
    EXPECT_EQ(direct, c.direct);
    if (want.empty()) {
      // Compared as records: a map's wire order follows its hashing.
      EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(both, exact));
    }
  }
}

// `depth` trees, each the "next" of the one before, ending in an empty one.
std::string TreeChain(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"name":"n","next":)";
  text += "{}";
  for (int i = 0; i < depth; ++i) text += "}";
  return text;
}

// A chain of records deeper than the direct path goes: handed over whole,
// and the exact path still reads it; the printer, too, hands it over.
TEST(DirectDecodeTest, DeepRecordsTakeTheExactPath) {
  for (int depth : {5, 40}) {
    SCOPED_TRACE(depth);
    const std::string text = TreeChain(depth);
    testproto::Tree exact, both;
    ASSERT_EQ(ErrText(DecodeRecord(text, &exact)), "");
    bool direct = false;
    ASSERT_EQ(DecodeBothWays(text, &both, &direct), "");
    EXPECT_EQ(direct, depth < 32);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(both, exact));
    EXPECT_EQ(RecordPrintsDirectly(both), depth < 32);
  }
}

// Writes the record the direct way; "" when it is not one to write so.
std::string PrintDirect(const google::protobuf::Message& msg, size_t* pieces = nullptr) {
  if (!RecordPrintsDirectly(msg)) return "";
  std::string out;
  size_t n = 0;
  EXPECT_TRUE(WriteRecordIndented(msg, [&](std::string_view piece) {
    out.append(piece);
    ++n;
    return true;
  }));
  if (pieces != nullptr) *pieces = n;
  return out;
}

TEST(DirectPrintTest, WritesWhatTheIndentedWriterWrites) {
  const std::vector<std::string> printed = {
      R"({})",
      R"({"name":"a<b>&\u2028\"\n","id":-5,"i32":7,"u32":8,"u64":18446744073709551615,"flag":true})",
      R"({"dbl":1e21,"flt":0.1,"opt_count":0,"opt_flag":false,"opt_text":"","inner":{}})",
      R"({"ids":[1,2],"tags":["", "x"],"items":[{},{"id":1,"name":"n"}],"workspace_id":"w"})",
      R"({"created_at":"2024-01-01T00:00:01.5Z","score":1.5,"note":"","big":"7","times":["1970-01-01T00:00:00Z"]})",
      R"({"ratio":-0.0000001,"enabled":false,"small":3,"dbl":-0.0,"labels":{}})",
      R"({"labels":{"b":"2","a":"1","":"<"},"names_by_id":{"10":"x","9":"y","-1":""}})",
      R"({"inner_by_name":{"z":{},"a":{"id":1,"name":"n"}}})",
  };
  for (const std::string& text : printed) {
    SCOPED_TRACE(text);
    Everything msg;
    ASSERT_EQ(Decode(text, &msg), "");
    EXPECT_EQ(PrintDirect(msg), Print(msg));
  }
  // A long record goes out in several pieces, together the same text.
  testproto::Tree tree;
  for (int i = 0; i < 20000; ++i) tree.add_children()->set_name("child " + std::to_string(i));
  size_t pieces = 0;
  const std::string direct = PrintDirect(tree, &pieces);
  std::string exact;
  ASSERT_EQ(json::MarshalIndent(RecordJSON(tree), &exact), nullptr);
  EXPECT_EQ(direct, exact);
  EXPECT_GT(pieces, 1u);
  // A sink that refuses stops the writing.
  size_t calls = 0;
  EXPECT_FALSE(WriteRecordIndented(tree, [&](std::string_view) { return ++calls > 1 ? true : false; }));
  EXPECT_EQ(calls, 1u);
}

// A map read by the plain reader holds every entry it was given, a key given
// twice included; both printers write that key once, with its later value,
// wherever it sorts among the others.
TEST(DirectPrintTest, MapsWithAKeyTwiceWriteItOnce) {
  struct Case {
    std::string json;
    std::string printed;  // compact
  };
  const std::vector<Case> cases = {
      {R"({"labels":{"a":"1","b":"2","a":"3"}})", R"({"labels":{"a":"3","b":"2"}})"},  // sorts first
      {R"({"labels":{"b":"1","a":"2","b":"3"}})", R"({"labels":{"a":"2","b":"3"}})"},  // sorts last
      {R"({"labels":{"a":"1","a":"2","a":"3"}})", R"({"labels":{"a":"3"}})"},          // the only key
      {R"({"labels":{"b":"1","a":"2","a":"3","c":"4","c":"5"}})", R"({"labels":{"a":"3","b":"1","c":"5"}})"},
      {R"({"inner_by_name":{"k":{"id":1},"k":{"name":"n"},"l":{}}})", R"({"inner_by_name":{"k":{"name":"n"},"l":{}}})"},
      {R"({"names_by_id":{"01":"x","1":"y","2":"z"}})", R"({"names_by_id":{"1":"y","2":"z"}})"},  // one number twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Everything msg;
    ASSERT_EQ(ReadPlain(c.json, &msg), "");
    EXPECT_EQ(Compact(msg), c.printed);
    const std::string direct = PrintDirect(msg);
    EXPECT_EQ(direct, Print(msg));
    json::Value back;
    EXPECT_EQ(ErrText(json::Parse(direct, &back)), "");
  }
}

// Records the writer would refuse, or whose rules only the exact printer
// has, are left to it, and nothing is written the direct way.
TEST(DirectPrintTest, HandsOverFreeFormValuesAndUnprintableNumbers) {
  const std::vector<std::string> texts = {
      R"({"attrs":{"a":[1,{"b":null}]}})",
      R"({"dynamic":"x"})",
      R"({"list":[]})",
      R"({"values":[null]})",
      R"({"dbl":"NaN"})",
      R"({"flt":"-Infinity"})",
      R"({"items":[{"id":1}],"score":"Infinity"})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Everything msg;
    ASSERT_EQ(Decode(text, &msg), "");
    EXPECT_FALSE(RecordPrintsDirectly(msg));
  }
}

// A reply armed for a record keeps the record's top-level lists of records
// as element texts, each checked first; what it takes on prints as the
// record decoded whole, and everything else it hands to the exact path,
// which then gives its result or its error as it would without the reply.
TEST(RecordReplyTest, KeepsListsAsTextAndPrintsWhatTheWholeRecordPrints) {
  struct Case {
    std::string data;
    bool kept;  // held by the reply
  };
  std::string many = R"({"name":"long","items":[)";
  for (int i = 0; i < 5000; ++i) many += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
  many += "]}";
  const std::vector<Case> cases = {
      {R"({"items":[{"id":1,"name":"a"},{},{"name":"b\u00e9"}],"name":"n","ids":[1,2]})", true},
      {R"({"name":"n","items":[],"tags":["t"]})", true},
      {R"({"items":null,"id":3})", true},
      {R"({})", true},
      {many, true},
      {R"({"items":[{"id":1},{"id":2,"extra":1}]})", false},         // unknown member in a later element
      {R"({"items":[{"id":1},null]})", false},                       // a null element
      {R"({"items":[{"id":1},{"id":1,"id":2}]})", false},            // a field twice in an element
      {"{\"items\":[{\"id\":1},{\"name\":\"\xff\"}]}", false},       // invalid UTF-8 in an element
      {R"({"items":[{"id":1}],"items":[]})", false},                 // the list twice
      {R"({"items":[{"id":1}],"score":"Infinity"})", false},         // a number the writer refuses
      {R"({"items":[{"id":1}],"labels":{"b":"1","a":"b"}})", true},  // a map
      {R"({"items":[{"id":1}],"dbl":0.5})", true},                   // floating point
      {R"({"items":[{"id":1}],"dbl":1e-400})", true},                // below the double range: a zero
      {R"({"items":[{"id":1}],"dbl":1e400})", false},                // beyond it
      {R"({"items":[{"id":1},{"id":"2"}]})", true},                  // an integer as text
      {R"({"items":[{"id":1},{"id":"2.5"}]})", false},               // not integral
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Everything exact;
    const std::string want = Decode(c.data, &exact);
    const std::string body = R"({"code":0,"data":)" + c.data + "}";
    Everything msg;
    RecordReply reply;
    reply.Expect(msg);
    RecordTarget target(msg, &reply);
    ASSERT_EQ(target.TextHome(), reply.Text());
    *reply.Text() = body;
    Err err = parseProductResponse(*reply.Text(), &target, "");
    EXPECT_EQ(reply.Holds(msg), c.kept);
    if (!want.empty()) {
      EXPECT_EQ(ErrText(err), "unmarshal product response data: " + want);
      continue;
    }
    ASSERT_EQ(ErrText(err), "");
    // Only what is held stays as text; the rest of the record is decoded.
    EXPECT_EQ(msg.items_size(), c.kept ? 0 : exact.items_size());
    EXPECT_EQ(msg.name(), exact.name());
    if (!c.kept) {
      EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(msg, exact));
      continue;
    }
    std::string out;
    size_t pieces = 0;
    EXPECT_TRUE(reply.WriteIndented(msg, [&](std::string_view piece) {
      out.append(piece);
      ++pieces;
      return true;
    }));
    EXPECT_EQ(out, Print(exact));
    if (c.data == many) {
      EXPECT_GT(pieces, 1u);
    }
  }
}

// Decodes a reply's data through a reply armed for msg, as a word that only
// prints msg has it: the error text ("" on success), whether the reply
// holds msg, and, on success, what it prints (as the command layer prints
// it: the exact printer for a record neither held nor printable directly).
std::string ArmedDecode(const std::string& data, google::protobuf::Message* msg, bool* held, std::string* printed) {
  RecordReply reply;
  reply.Expect(*msg);
  RecordTarget target(*msg, &reply);
  *reply.Text() = R"({"code":0,"data":)" + data + "}";
  Err err = parseProductResponse(*reply.Text(), &target, "");
  *held = reply.Holds(*msg);
  printed->clear();
  if (err == nullptr && !*held && !RecordPrintsDirectly(*msg)) {
    *printed = Print(*msg);
  } else if (err == nullptr) {
    reply.WriteIndented(*msg, [&](std::string_view piece) {
      printed->append(piece);
      return true;
    });
  }
  return ErrText(err);
}

// Free-form values (Struct, Value, ListValue, alone, in lists and in maps)
// and maps stay text in an armed reply, checked first and printed from the
// text: the same bytes as the record decoded whole, and the same error where
// that fails, with nothing printed.
TEST(RecordReplyTest, FreeFormValuesAndMapsPrintFromTheirText) {
  auto nested = [](int levels, const std::string& inner) {
    return std::string(static_cast<size_t>(levels), '[') + inner + std::string(static_cast<size_t>(levels), ']');
  };
  struct Case {
    std::string data;
    bool held;
  };
  const std::vector<Case> cases = {
      // Held: nested values, nulls, empty containers, keys out of order.
      {R"({"attrs":{"b":[1,2.5,-0,null,true,"x"],"a":{"z":{},"y":[]},"":"empty key"},"dynamic":null})", true},
      {R"({"dynamic":{"k":[[],[[]],{"a":[{"b":null}]}]},"list":[],"attrs":{}})", true},
      {R"({"values":[1,"a",null,{"c":1,"b":2},[false],[],{}],"name":"n","items":[{"id":1}]})", true},
      {R"({"values":[null]})", true},
      {R"( { "dynamic" : { "b" : 1 , "a" : [ 1 , 2 ] } , "list" : [ { } ] } )", true},
      // Numbers as the doubles they are, at the edges of the double range.
      {R"({"list":[1e21,1e20,1e-7,1e-6,5e-324,4.9e-324,1.7976931348623157e308,-1.5e300,0.1,100,-0.0,1E2,2.50]})", true},
      {R"({"dynamic":123456789012345678901234567890})", true},
      {R"({"dynamic":9007199254740993})", true},
      // Texts with escapes, and what the writer escapes.
      {R"({"attrs":{"s":"a\"b\\c\/\n\t\u00e9\ud83d\ude00\u2028\u2029<&>\u0000\u001f","k\u00e9y":"\u003c","é":"é"}})",
       true},
      {"{\"dynamic\":\"plain \xc3\xa9 text \xe2\x82\xac\"}", true},
      // Maps: text keys sorted, values of every kind, nulls where the value
      // type has one.
      {R"({"value_by_key":{"z":1,"a":null,"m":{"x":"y"}},"labels":{"b":"2","a":"1","":""}})", true},
      {R"({"inner_by_name":{"k":{"id":1,"name":"n"},"j":{}},"labels":{}})", true},
      // Keys that are numbers: sorted as the texts they print as.
      {R"({"names_by_id":{"2":"x","10":"y","-3":"z"}})", true},
      // Nesting as deep as the direct path goes.
      {R"({"dynamic":)" + nested(24, "1") + "}", true},
      {R"({"values":[)" + nested(23, R"({"a":null})") + "]}", true},
      {R"({"dynamic":1e-400,"values":[-1e-400,2e-324]})", true},  // below the double range: zeros
      // Left to the exact path, which succeeds.
      {R"({"dynamic":)" + nested(25, "1") + "}", false},
      {R"({"dynamic":)" + nested(45, "") + "}", false},
      // Left to the exact path, which fails: nothing printed, its error.
      {R"({"dynamic":1e400})", false},
      {R"({"values":[1,2,-1e999]})", false},  // a bad element last
      {R"({"values":[1,{"a":1,"a":2}]})", false},
      {R"({"attrs":{"a":1,"a":2}})", false},
      {R"({"attrs":{"x":{"k":1,"j":2,"k":3}}})", false},
      {R"({"attrs":{"a\u0062":1,"ab":2}})", false},  // the same key, written two ways
      {"{\"dynamic\":\"\xff\"}", false},
      {"{\"attrs\":{\"\xc3\":1}}", false},
      {R"({"dynamic":"\udc00"})", false},
      {R"({"attrs":[1]})", false},
      {R"({"list":{}})", false},
      {R"({"values":null})", false},
      {R"({"dynamic":"x","dynamic":"y"})", false},
      {R"({"labels":{"a":"1","a":"2"}})", false},
      {R"({"labels":{"a":null}})", false},
      {R"({"value_by_key":{"a":1,"a":1}})", false},
      {R"({"dynamic":)" + nested(60, "") + "}", false},  // past the exact path's bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Everything exact, msg;
    const std::string want = Decode(c.data, &exact);
    bool held = false;
    std::string printed;
    const std::string got = ArmedDecode(c.data, &msg, &held, &printed);
    EXPECT_EQ(held, c.held);
    if (!want.empty()) {
      EXPECT_EQ(got, "unmarshal product response data: " + want);
      continue;
    }
    ASSERT_EQ(got, "");
    EXPECT_EQ(printed, Print(exact));
  }
  // SQL rows: a top-level list of ListValues, one row at a time.
  std::string rows = R"({"rows":[)";
  for (int i = 0; i < 3000; ++i) {
    rows += (i ? "," : "") + std::string("[") + std::to_string(i) + R"(,"t",0.5,null,true,[],{}])";
  }
  rows += "]}";
  testproto::Rows exact, msg;
  ASSERT_EQ(ErrText(DecodeRecord(rows, &exact)), "");
  bool held = false;
  std::string printed;
  ASSERT_EQ(ArmedDecode(rows, &msg, &held, &printed), "");
  EXPECT_TRUE(held);
  EXPECT_EQ(msg.rows_size(), 0);
  EXPECT_EQ(printed, Print(exact));
  const std::string bad = rows.substr(0, rows.size() - 2) + R"(,[{"a":1,"a":1}]]})";
  EXPECT_EQ(ArmedDecode(bad, &msg, &held, &printed),
            "unmarshal product response data: " + ErrText(DecodeRecord(bad, &exact)));
  EXPECT_FALSE(held);
}

// Reads text the exact way, the direct way and through a reply armed for
// the record, and checks that they agree: what the direct paths take is the
// record the exact path reads, printed as the same bytes; what the exact
// path refuses, they hand over, and the reply fails with its error. Returns
// the exact path's error ("" when it reads the text); *direct and *held say
// whether the direct decoder and the armed reply took the text.
template <class M>
std::string ExpectAlike(const std::string& text, bool* direct, bool* held) {
  SCOPED_TRACE(text);
  M exact, fast, armed;
  const std::string want = ErrText(DecodeRecord(text, &exact));
  *direct = DecodeRecordDirect(text, &fast);
  if (*direct) {
    EXPECT_EQ(want, "");
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(fast, exact));
  }
  std::string printed;
  const std::string got = ArmedDecode(text, &armed, held, &printed);
  // Text that is no JSON spoils the whole reply, not only its data.
  const std::string label = json::CheckSyntax(text) ? "response" : "data";
  EXPECT_EQ(got, want.empty() ? "" : "unmarshal product response " + label + ": " + want);
  if (want.empty()) {
    EXPECT_EQ(printed, Print(exact));
  }
  return want;
}

// Integers in every spelling the mapping reads and in those it refuses, in
// every place an integer stands: the direct paths take exactly what the
// exact path takes, with the same value, and print the same bytes; what they
// refuse, the exact path refuses with its own error.
TEST(DirectDecodeTest, IntegersInEverySpellingTheMappingReads) {
  const std::vector<std::string> values = {
      // Read: numbers, texts wholly a number, integral exponent and fraction
      // forms, -0 (unsigned types included), escapes in a text.
      "0",
      "-0",
      "7",
      "-7",
      R"("7")",
      R"("-7")",
      R"("-0")",
      R"("0")",
      "1e3",
      "1E3",
      "1e+3",
      R"("1e3")",
      "1.0",
      R"("1.0")",
      "1.50e1",
      "100e-2",
      R"("100e-2")",
      "0.0",
      "0e5",
      "-0.0e-7",
      R"("0e-5")",
      R"("0.5e1")",
      "123456789012345678900e-2",
      "0e1000000000",
      R"("\u0037")",
      R"("1\u0030")",
      "2147483647",
      "-2147483648",
      "4294967295",
      "9223372036854775807",
      "-9223372036854775808",
      R"("-9223372036854775808")",
      "18446744073709551615",
      R"("18446744073709551615")",
      "1e19",
      "null",
      // Refused, by range or by form.
      "2147483648",
      "-2147483649",
      "4294967296",
      "9223372036854775808",
      "-9223372036854775809",
      "18446744073709551616",
      "1e20",
      "-1",
      R"("-1")",
      "1e1000000000",
      "1e-1000000000",
      "1.5",
      R"("1.5")",
      "1e-1",
      "01",
      R"("01")",
      R"("+1")",
      R"(" 1")",
      R"("1 ")",
      R"("")",
      "-",
      R"("-")",
      "1.",
      R"("1.")",
      R"(".5")",
      R"("1e")",
      R"("0x10")",
      "\"\xd9\xa1\"",
      "\"1\xff\"",
      R"("\ud800")",
      "true",
      "[]",
      "{}",
      R"("NaN")",
      "Infinity",
      R"("SHADE_DARK")",
  };
  const std::vector<std::string> everything = {
      R"({"id":%})",
      R"({"i32":%})",
      R"({"u32":%})",
      R"({"u64":%})",
      R"({"opt_count":%})",
      R"({"ids":[1,%]})",
      R"({"inner":{"id":%}})",
      R"({"items":[{"id":%},{"id":2}]})",
      R"({"inner_by_name":{"k":{"id":%}}})",
  };
  const std::vector<std::string> keyed = {
      R"({"shade":%})",
      R"({"shades":[1,%]})",
      R"({"by_u64":{"1":%}})",
  };
  // Map keys, each alone and beside the key it may equal.
  const std::vector<std::string> keys = {
      "1",
      "01",
      "+1",
      "-1",
      "-0",
      "+0",
      "0",
      "",
      "1e3",
      "1.0",
      " 1",
      "1 ",
      "\\u0031",
      "x",
      "true",
      "false",
      "TRUE",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "4294967295",
      "4294967296",
      "9223372036854775807",
      "9223372036854775808",
      "18446744073709551615",
      "18446744073709551616",
  };
  const std::vector<std::string> everythingKeys = {
      R"({"names_by_id":{"%":"a"}})",
      R"({"names_by_id":{"%":"a","1":"b"}})",
  };
  const std::vector<std::string> keyedKeys = {
      R"({"by_i32":{"%":"a"}})",
      R"({"by_i32":{"1":"b","%":"a"}})",
      R"({"by_u32":{"%":"a"}})",
      R"({"by_u32":{"%":"a","1":"b"}})",
      R"({"by_u64":{"%":5}})",
      R"({"by_flag":{"%":"a"}})",
      R"({"by_flag":{"%":"a","true":"b"}})",
  };
  auto fill = [](std::string shape, const std::string& value) { return shape.replace(shape.find('%'), 1, value); };
  size_t read = 0, refused = 0;
  // Every spelling the exact path reads, the direct paths take.
  auto check = [&](const std::string& text, const std::string& want, bool direct, bool held) {
    SCOPED_TRACE(text);
    ++(want.empty() ? read : refused);
    EXPECT_EQ(direct, want.empty());
    EXPECT_EQ(held, want.empty());
  };
  bool direct = false, held = false;
  for (const std::string& value : values) {
    for (const std::string& shape : everything) {
      const std::string text = fill(shape, value);
      const std::string want = ExpectAlike<Everything>(text, &direct, &held);
      check(text, want, direct, held);
    }
    for (const std::string& shape : keyed) {
      const std::string text = fill(shape, value);
      const std::string want = ExpectAlike<testproto::Keyed>(text, &direct, &held);
      check(text, want, direct, held);
    }
  }
  for (const std::string& key : keys) {
    for (const std::string& shape : everythingKeys) {
      const std::string text = fill(shape, key);
      const std::string want = ExpectAlike<Everything>(text, &direct, &held);
      check(text, want, direct, held);
    }
    for (const std::string& shape : keyedKeys) {
      const std::string text = fill(shape, key);
      const std::string want = ExpectAlike<testproto::Keyed>(text, &direct, &held);
      check(text, want, direct, held);
    }
  }
  EXPECT_GT(read, 400u);
  EXPECT_GT(refused, 400u);
  // The values themselves, as the mapping reads them.
  const std::vector<std::pair<std::string, std::string>> readAs = {
      {R"({"id":"1e3","i32":1.50e1,"u32":-0,"u64":"18446744073709551615","ids":[100e-2,"\u0037",-0.0e-7]})",
       R"({"id":1000,"i32":15,"u64":18446744073709551615,"ids":[1,7,0]})"},
      {R"({"id":123456789012345678900e-2,"opt_count":"-0","names_by_id":{"+8":"p","-0":"z","007":"b"}})",
       R"({"id":1234567890123456789,"opt_count":0,"names_by_id":{"0":"z","7":"b","8":"p"}})"},
  };
  for (const auto& [text, want] : readAs) {
    SCOPED_TRACE(text);
    Everything msg;
    ASSERT_TRUE(DecodeRecordDirect(text, &msg));
    EXPECT_EQ(Compact(msg), want);
  }
  testproto::Keyed keyedMsg;
  ASSERT_TRUE(DecodeRecordDirect(R"({"shade":1.0,"shades":["SHADE_DARK",7,-0],"by_flag":{"false":"f"}})", &keyedMsg));
  EXPECT_EQ(Compact(keyedMsg), R"({"by_flag":{"false":"f"},"shade":1,"shades":[1,7,0]})");
}

// Floating-point members, Timestamps and wrappers: the direct paths take
// the spellings the mapping reads, with the same values (rounded to the
// nearest, as the exact path's conversions round), and leave the rest to the
// exact path, which reads some of them (underflows, NaN and the infinities,
// which no printer writes) and refuses the others with its error.
TEST(DirectDecodeTest, FloatingPointTimesAndWrappersInEverySpelling) {
  enum Route { kDirect, kExact, kRefused };
  struct Case {
    std::string json;
    Route route;
  };
  const std::vector<Case> cases = {
      {R"({"dbl":0})", kDirect},
      {R"({"dbl":-0})", kDirect},
      {R"({"dbl":1.5,"flt":-1.5})", kDirect},
      {R"({"dbl":"1.5","flt":"0.1"})", kDirect},
      {R"({"dbl":-2.5E-3})", kDirect},
      {R"({"dbl":1e21,"flt":1e21})", kDirect},
      {R"({"dbl":"1e+21"})", kDirect},
      {R"({"dbl":0.1,"flt":0.1})", kDirect},
      {R"({"dbl":1.7976931348623157e308})", kDirect},
      {R"({"dbl":123456789012345678901234567890})", kDirect},
      {R"({"dbl":9007199254740993,"flt":16777217})", kDirect},  // rounded to the nearest
      {R"({"dbl":"\u0031.5"})", kDirect},
      {R"({"flt":"3.4028235e38"})", kDirect},
      {R"({"flt":3.4028235677973366e38})", kDirect},  // rounds down to the largest float
      {R"({"dbl":5e-324,"flt":1e-45})", kDirect},     // the smallest subnormals
      {R"({"dbl":1e-310})", kDirect},
      {R"({"dbl":2e-324})", kDirect},  // nearer zero than any subnormal: a zero
      {R"({"dbl":1e-400})", kDirect},
      {R"({"dbl":"-1e-400"})", kDirect},
      {R"({"flt":1e-50,"dbl":-0.0000001e-400})", kDirect},
      {R"({"dbl":"NaN"})", kExact},
      {R"({"flt":"-Infinity"})", kExact},
      {R"({"score":"Infinity"})", kExact},
      {R"({"dbl":1e400})", kRefused},
      {R"({"dbl":"1e400"})", kRefused},
      {R"({"dbl":-1e400})", kRefused},
      {R"({"flt":1e39})", kRefused},
      {R"({"flt":3.5e38})", kRefused},
      {R"({"flt":"-1e39"})", kRefused},
      {R"({"dbl":"1.5 "})", kRefused},
      {R"({"dbl":" 1.5"})", kRefused},
      {R"({"dbl":".5"})", kRefused},
      {R"({"dbl":"+1"})", kRefused},
      {R"({"dbl":"01"})", kRefused},
      {R"({"dbl":"1."})", kRefused},
      {R"({"dbl":"nan"})", kRefused},
      {R"({"dbl":"inf"})", kRefused},
      {R"({"dbl":"0x1p3"})", kRefused},
      {R"({"dbl":"1,5"})", kRefused},
      {R"({"dbl":""})", kRefused},
      {R"({"dbl":true})", kRefused},
      {R"({"dbl":[1]})", kRefused},
      {R"({"dbl":01})", kRefused},
      // Wrappers: the bare value, with the rules of the wrapped type.
      {R"({"ratio":1.5,"score":"0.25","big":"9223372036854775807","small":7,"note":"n","enabled":false})", kDirect},
      {R"({"big":1e3,"small":"1.0","ratio":null,"note":""})", kDirect},
      {R"({"big":1.5})", kRefused},
      {R"({"small":-1})", kRefused},
      {R"({"note":5})", kRefused},
      {R"({"enabled":"true"})", kRefused},
      {R"({"ratio":{"value":1}})", kRefused},
      // Timestamps: RFC 3339 text only.
      {R"({"created_at":"2024-01-01T00:00:00Z"})", kDirect},
      {R"({"created_at":"2024-02-29T23:59:59.123456789+05:30"})", kDirect},
      {R"({"created_at":"0001-01-01T00:00:00Z","times":["9999-12-31T23:59:59.5-00:00"]})", kDirect},
      {R"({"created_at":"2024-01-01T00:00:00\u005a","times":[]})", kDirect},
      {R"({"created_at":null})", kDirect},
      {R"({"created_at":"2023-02-29T00:00:00Z"})", kRefused},
      {R"({"created_at":"2024-01-01T00:00:00.1234567891Z"})", kRefused},
      {R"({"created_at":"2024-01-01 00:00:00Z"})", kRefused},
      {R"({"created_at":"2024-01-01T00:00:00"})", kRefused},
      {R"({"created_at":1})", kRefused},
      {R"({"created_at":{"seconds":1}})", kRefused},
      {R"({"times":[null]})", kRefused},
      // In the elements of a list a reply keeps as text.
      {R"({"items":[{"id":1}],"dbl":0.5,"times":["2024-01-01T00:00:00Z","2024-01-02T00:00:00.25Z"]})", kDirect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    bool direct = false, held = false;
    const std::string want = ExpectAlike<Everything>(c.json, &direct, &held);
    EXPECT_EQ(want.empty(), c.route != kRefused) << want;
    EXPECT_EQ(direct, c.route == kDirect);
    EXPECT_EQ(held, c.route == kDirect);
  }
}

// Only the armed record is left in part as text; another record decodes
// whole, and a record deeper than the direct path goes is read exactly.
TEST(RecordReplyTest, OnlyTheArmedRecordAndOnlyWhatTheDirectPathTakes) {
  Everything armed, other;
  RecordReply reply;
  reply.Expect(armed);
  RecordTarget target(other, &reply);
  EXPECT_EQ(target.TextHome(), nullptr);
  ASSERT_EQ(ErrText(parseProductResponse(R"({"code":0,"data":{"items":[{"id":1}]}})", &target, "")), "");
  EXPECT_EQ(other.items_size(), 1);
  EXPECT_FALSE(reply.Holds(other));

  for (int depth : {5, 40}) {
    SCOPED_TRACE(depth);
    const std::string data = R"({"name":"root","children":[{"name":"c"},)" + TreeChain(depth) + "]}";
    testproto::Tree exact, tree;
    ASSERT_EQ(ErrText(DecodeRecord(data, &exact)), "");
    RecordReply r;
    r.Expect(tree);
    RecordTarget t(tree, &r);
    *r.Text() = data;
    ASSERT_EQ(ErrText(parseProductResponse(*r.Text(), &t, "")), "");
    EXPECT_EQ(r.Holds(tree), depth < 30);
    EXPECT_EQ(r.Text()->empty(), depth >= 30);  // nothing kept that is not needed
    std::string out;
    r.WriteIndented(tree, [&](std::string_view piece) {
      out.append(piece);
      return true;
    });
    if (depth < 30) {
      EXPECT_EQ(out, Print(exact));
    } else {
      EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(tree, exact));
    }
  }
}

// A structure whose first member is a record shares the record's address:
// armed for the structure, the reply still leaves that record to decode
// whole, for the SDK function that fills it may read it.
TEST(RecordReplyTest, ArmedForAStructureNotForTheRecordAtItsAddress) {
  struct Printed {
    Everything record;
    int64_t count = 0;
  } printed;
  ASSERT_EQ(static_cast<const void*>(&printed), static_cast<const void*>(&printed.record));
  RecordReply reply;
  reply.Expect(printed);
  EXPECT_TRUE(reply.Expects(printed));
  EXPECT_FALSE(reply.Expects(printed.record));
  RecordTarget target(printed.record, &reply);
  EXPECT_EQ(target.TextHome(), nullptr);
  *reply.Text() = R"({"code":0,"data":{"items":[{"id":1},{"id":2}]}})";
  ASSERT_EQ(ErrText(parseProductResponse(*reply.Text(), &target, "")), "");
  EXPECT_EQ(printed.record.items_size(), 2);
  EXPECT_FALSE(reply.Holds(printed.record));
}

// Lists, maps and free-form values below the top level stay text as well,
// each value checked where it stands: the same bytes as the record decoded
// whole (map entries by key text, whatever order they came in), and the exact
// path's error for what it refuses, the fault deep in a held value included.
TEST(RecordReplyTest, NestedListsAndMapsPrintFromTheirText) {
  struct Case {
    std::string data;
    bool held;
  };
  auto keyed = [](bool ordered) {
    std::string s = R"({"inner":{"id":1},"inner_by_name":{)";
    for (int i = 0; i < 2000; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "k%04d", ordered ? i : (i * 7919) % 2000);
      s += (i ? "," : "") + std::string("\"") + key + R"(":{"id":)" + std::to_string(i) + "}";
    }
    return s + "}}";
  };
  const std::vector<Case> everything = {
      {R"({"inner_by_name":{"b":{"id":2},"a":{"name":"x"},"c":{}},"labels":{"z":"1","y":"2"},"name":"n"})", true},
      {R"({"names_by_id":{"10":"a","9":"b","-1":"c","-0":"d"}})", true},  // by key text: "-1", "0", "10", "9"
      {R"({"value_by_key":{"b":{"y":1,"x":[1,{"q":2,"p":null}]},"a":"s","c":null},"labels":{}})", true},
      {R"({"items":[{"id":1}],"inner_by_name":{"k":{"id":"7"}},"tags":["a","b\u00e9"],"ids":[1,"2",3e0]})", true},
      {R"({"times":["2020-01-01T00:00:00Z"],"values":[{"a":[]},[{"b":2,"a":1}]],"ids":[]})", true},
      {keyed(true), true},
      {keyed(false), true},
      {R"({"names_by_id":{"1":"a","01":"b"}})", false},          // one key twice, in two spellings
      {R"({"names_by_id":{"2":"a","1":"b","2":"c"}})", false},   // one key twice, out of order
      {R"({"labels":{"b":"1","a":"2","b":"3"}})", false},        // the same
      {R"({"inner_by_name":{"k":{"id":1,"extra":2}}})", false},  // unknown member in a map's value
      {R"({"inner_by_name":{"k":null}})", false},
      {R"({"labels":{"a":"1"},"labels":{}})", false},  // the map twice
      {R"({"ids":[1,2.5]})", false},
      {R"({"value_by_key":{"a":{"x":1,"x":2}}})", false},
      {R"({"values":[1,{"a":1e400}]})", false},
  };
  for (const Case& c : everything) {
    bool direct = false, held = false;
    ExpectAlike<Everything>(c.data, &direct, &held);
    EXPECT_EQ(held, c.held) << c.data.substr(0, 200);
  }
  const std::vector<Case> keys = {
      {R"({"by_i32":{"3":"c","-2":"b","10":"a"},"by_flag":{"true":"t","false":"f"},"shades":["SHADE_DARK",0]})", true},
      {R"({"by_u64":{"18446744073709551615":1,"0":2,"7":"3"}})", true},
      {R"({"by_flag":{"false":"a","false":"b"}})", false},
      {R"({"by_i32":{"1":"a","2":"b","01":"c"}})", false},
      {R"({"by_u32":{"-1":"a"}})", false},
  };
  for (const Case& c : keys) {
    bool direct = false, held = false;
    ExpectAlike<testproto::Keyed>(c.data, &direct, &held);
    EXPECT_EQ(held, c.held) << c.data;
  }
  const std::vector<Case> trees = {
      {R"({"name":"r","children":[{"name":"a","children":[{"name":"b"},{"name":"c","children":[]}]},{"next":{"children":[{"name":"d"}]}}]})",
       true},
      {R"({"next":{"name":"x","children":[{"name":"y","next":{"children":[{"name":"z"}]}}]}})", true},
      {R"({"next":{"children":[{"name":"y","children":[{"name":"z"},{"bad":1}]}]}})", false},
      {R"({"next":{"children":[{"children":[{"name":"z","name":"w"}]}]}})", false},
  };
  for (const Case& c : trees) {
    bool direct = false, held = false;
    ExpectAlike<testproto::Tree>(c.data, &direct, &held);
    EXPECT_EQ(held, c.held) << c.data;
  }
  // What is held is left out of the record, below its top level too.
  bool held = false;
  std::string printed;
  Everything record;
  ASSERT_EQ(ArmedDecode(keyed(false), &record, &held, &printed), "");
  EXPECT_TRUE(held);
  EXPECT_EQ(record.inner().id(), 1);
  EXPECT_EQ(record.inner_by_name_size(), 0);
  testproto::Tree tree;
  ASSERT_EQ(ArmedDecode(trees[1].data, &tree, &held, &printed), "");
  EXPECT_EQ(tree.next().name(), "x");
  EXPECT_EQ(tree.next().children_size(), 0);
}

// The envelope is scanned at its top level only, after the syntax check the
// reader makes; a body the scan does not take on is read whole, as before.
TEST(ShallowEnvelopeTest, RepliesReadAsTheFullReaderReadsThem) {
  struct Case {
    std::string body;
    std::string want;  // the error text, or the decoded name
  };
  auto deep = [](int levels) {
    std::string s = R"({"code":0,"data":{"name":"deep","attrs":{"a":)";
    for (int i = 0; i < levels; ++i) s += "[";
    for (int i = 0; i < levels; ++i) s += "]";
    return s + "}}}";
  };
  const std::vector<Case> cases = {
      {R"({"code":0,"data":{"name":"x"}})", "x"},
      {" {\"code\" : 0 , \"data\" : {\"name\":\"x\"} } ", "x"},
      {R"({"c\u006fde":0,"data":{"name":"x"}})", "x"},
      {R"({"code":0,"DATA":{"name":"x"},"data":{"name":"y"}})", "y"},
      {R"({"code":"0","extra":[1,{"a":"\"}]"}],"data":{"name":"z"},"Msg":null})", "z"},
      {R"({"code":0,"msg":"m","data":null})", "[ErrResponseInvalid] product response envelope missing data"},
      {R"({"code":500,"msg":"bad","data":{"name":"x"}})", "[500] bad"},
      {R"({"code":0,"msg":5,"data":{}})",
       "unmarshal product response envelope: json: cannot unmarshal number into Go struct field "
       "productResponse.msg of type string"},
      {R"({"code":0,"data":{"name":"x"})", "unmarshal product response response: unexpected end of JSON input"},
      {"{\"c\xc3\xb6"
       "de\":0,\"data\":{}}",
       "unmarshal product response response: unknown field \"c\xc3\xb6"
       "de\""},
      {"{\"code\":0,\"data\":{\"name\":\"\xff\"}}", "unmarshal product response data: invalid UTF-8 in string"},
      {R"({"code":0,"data":{"name":"x","name":"y"}})", "unmarshal product response data: duplicate field \"name\""},
      {R"({"name":"bare"})", "bare"},
      {deep(40), "deep"},
      // Past the record nesting limit the scan still reads the envelope; the
      // record decoder refuses the data.
      {deep(200), "unmarshal product response data: exceeded maximum nesting depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Everything msg;
    RecordTarget target(msg);
    Err err = parseProductResponse(c.body, &target, "");
    EXPECT_EQ(err ? err->Text() : msg.name(), c.want);
  }
}

}  // namespace
}  // namespace dux::sdk

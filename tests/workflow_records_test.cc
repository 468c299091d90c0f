// The records of product/workflow.proto: their schema, and how response data
// is read into them and printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/records.h"
#include "product-sdk/response.h"
#include "product/workflow.pb.h"
#include "support/schema_lines.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

// The generated descriptor of WorkflowSummary leads to its file. The test checks the file's name,
// its two imports in order and its rendered schema, which must equal the non-empty text in
// workflow/schema.txt.
TEST(WorkflowRecords, Schema) {
  const auto* file = pb::WorkflowSummary::descriptor()->file();
  EXPECT_EQ(file->name(), "product/workflow.proto");
  ASSERT_EQ(file->dependency_count(), 2);
  EXPECT_EQ(file->dependency(0)->name(), "google/protobuf/struct.proto");
  EXPECT_EQ(file->dependency(1)->name(), "google/protobuf/timestamp.proto");
  std::string want = TestData("workflow/schema.txt");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(SchemaLines(file), want);
}

// Decoding with the protobuf JSON mapping, then printing as the words do.
TEST(WorkflowRecords, DecodeAndPrint) {
  // Each case gives a name, the record, the data, and either the expected print or "" with text
  // expected in the error. runtime_fields and runtime_layout fill input_form and form_layout. The
  // print uses the schema names and sorts the keys inside those values.
  pb::WorkflowEnvelope workflowEnvelope;
  pb::WorkflowDetail workflowDetail;
  // Second WorkflowDetail, for the case that sends runtime_fields and input_form together, which
  // fails as a duplicate of input_form.
  pb::WorkflowDetail workflowDetail2;
  pb::WorkflowTemplate workflowTemplate;
  pb::WorkflowListEnvelope workflowListEnvelope;
  pb::WorkflowExecutionEnvelope workflowExecutionEnvelope;
  // In the list item case, 42 given as text prints as a number. 03:04:05Z gives 1704164645
  // seconds. The same clock time at +01:00 is 3600 seconds earlier, 1704161045, and .5 becomes
  // 500000000 nanos.
  pb::WorkflowListItem workflowListItem;
  pb::WorkflowExecutionNodeState workflowExecutionNodeState;
  pb::WorkflowImportFile workflowImportFile;
  // Second WorkflowImportFile: the largest unsigned 64-bit size, 18446744073709551615, is accepted
  // as text, and update_time 0 is left out of the print.
  pb::WorkflowImportFile workflowImportFile2;
  // 2147483648 is one past the largest signed 32-bit value, so decoding fails and the error names
  // status.
  pb::WorkflowImportContext workflowImportContext;
  pb::WorkflowExecutionNodeRun workflowExecutionNodeRun;
  pb::WorkflowRerunEnvelope workflowRerunEnvelope;
  pb::WorkflowRerunPlan workflowRerunPlan;
  // Second WorkflowRerunPlan: current_config prints sorted, and validation with ok false prints as
  // an empty object.
  pb::WorkflowRerunPlan workflowRerunPlan2;
  pb::LineageArtifactOverview lineageArtifactOverview;
  pb::WorkflowBatchRetryEnvelope workflowBatchRetryEnvelope;
  pb::CustomOperator customOperator;
  // Zero and false values drop out of the print, as with accepted_count 0 in the batch retry and
  // deleted false in the delete.
  pb::WorkflowDeleteEnvelope workflowDeleteEnvelope;
  // Each case decodes into its own record.
  ExpectDecodeAndPrint({
      {"the runtime names fill the input form and layout, printed under the schema names", &workflowEnvelope,
       R"({"workflow":{"id":"w1","runtime_fields":{"b":1,"a":[true,null]},"runtime_layout":{}}})",
       "{\n  \"workflow\": {\n    \"id\": \"w1\",\n    \"input_form\": {\n      \"a\": [\n        true,\n"
       "        null\n      ],\n      \"b\": 1\n    },\n    \"form_layout\": {}\n  }\n}\n",
       ""},
      {"the schema names are read as well", &workflowDetail, R"({"input_form":{"x":"y"},"form_layout":{"z":2}})",
       "{\n  \"input_form\": {\n    \"x\": \"y\"\n  },\n  \"form_layout\": {\n    \"z\": 2\n  }\n}\n", ""},
      {"one field under both of its names", &workflowDetail2, R"({"runtime_fields":{},"input_form":{}})", "",
       "duplicate field \"input_form\""},
      {"a template's input form under its runtime name", &workflowTemplate,
       R"({"id":3,"runtime_fields":"f","is_builtin":false})", "{\n  \"id\": 3,\n  \"input_form\": \"f\"\n}\n", ""},
      {"a lowerCamelCase member is unknown", &workflowListEnvelope,
       R"({"workflows":[{"id":"w1","sourceType":"yaml"}]})", "", "sourceType"},
      {"an unknown member anywhere fails the whole record", &workflowExecutionEnvelope,
       R"({"execution":{"executionId":"e1"}})", "", "executionId"},
      {"64-bit integers as text or numbers print as numbers; a timestamp as seconds", &workflowListItem,
       R"({"trigger_summary":{"volume_id":"42"},"created_at":"2024-01-02T03:04:05Z",)"
       R"("updated_at":"2024-01-02T03:04:05.5+01:00"})",
       "{\n  \"trigger_summary\": {\n    \"volume_id\": 42\n  },\n  \"created_at\": {\n"
       "    \"seconds\": 1704164645\n  },\n  \"updated_at\": {\n    \"seconds\": 1704161045,\n"
       "    \"nanos\": 500000000\n  }\n}\n",
       ""},
      {"a node state's duration as text, its times as text", &workflowExecutionNodeState,
       R"({"duration_ms":"250","started_at":"2024-01-02T03:04:05.5Z","attrs_json":"{\"a\":1}"})",
       "{\n  \"started_at\": \"2024-01-02T03:04:05.5Z\",\n  \"duration_ms\": 250,\n"
       "  \"attrs_json\": \"{\\\"a\\\":1}\"\n}\n",
       ""},
      {"an unsigned size refuses a negative value", &workflowImportFile, R"({"size":-1})", "", "size"},
      {"an unsigned size at its largest, given as text", &workflowImportFile2,
       R"({"size":"18446744073709551615","update_time":0})", "{\n  \"size\": 18446744073709551615\n}\n", ""},
      {"an integer out of range", &workflowImportContext, R"({"status":2147483648})", "", "status"},
      {"metrics print with their keys sorted; null kept in a Value", &workflowExecutionNodeRun,
       R"({"metrics":{"b":1,"a":null},"config":null,"runtime_output":[1,"x"]})",
       "{\n  \"runtime_output\": [\n    1,\n    \"x\"\n  ],\n  \"config\": null,\n  \"metrics\": {\n"
       "    \"a\": null,\n    \"b\": 1\n  }\n}\n",
       ""},
      {"null leaves any other field unset", &workflowRerunEnvelope,
       R"({"rerun":null,"start_error":"boom","refresh_error":null})", "{\n  \"start_error\": \"boom\"\n}\n", ""},
      {"a plan's config schemas must be objects", &workflowRerunPlan, R"({"overrideable_config_schema":[{},3]})", "",
       "overrideable_config_schema"},
      {"a plan's current config sorted, a false validation empty", &workflowRerunPlan2,
       R"({"current_config":{"timeout":30,"batch":[1,2]},"validation":{"ok":false}})",
       "{\n  \"current_config\": {\n    \"batch\": [\n      1,\n      2\n    ],\n    \"timeout\": 30\n"
       "  },\n  \"validation\": {}\n}\n",
       ""},
      {"selection metadata holds text only", &lineageArtifactOverview, R"({"selection_metadata":{"k":1}})", "",
       "selection_metadata"},
      {"a batch retry with its flag and count at zero", &workflowBatchRetryEnvelope,
       R"({"replayed":false,"accepted_count":0,"status":"queued"})", "{\n  \"status\": \"queued\"\n}\n", ""},
      {"a custom operator's language must be a number", &customOperator, R"({"id":"7","language":"python"})", "",
       "language"},
      {"deleted false prints an empty object", &workflowDeleteEnvelope, R"({"deleted":false})", "{}\n", ""},
  });
}

// The two records whose data does not arrive in their own shape: the
// template list as a bare array, the workitem detail as the item itself.
TEST(WorkflowRecords, BareListAndWrappedItem) {
  // One reply body for either target: list selects the template list, otherwise the workitem
  // detail.
  struct Case {
    std::string name;
    bool list;  // a WorkflowTemplateList, else a WorkitemCatalogDetail
    std::string body;
    std::string printed;  // "" when the call fails with `error`
    std::string error;
  };
  // The list accepts the data array inside an envelope, a bare array or null, but not an object,
  // and element errors carry their index. The detail wraps whatever object arrives under item,
  // enveloped or not, and prints it sorted.
  const std::vector<Case> cases = {
      {"an empty list", true, R"({"code":0,"data":[]})", "{}\n", ""},
      {"both names of the input form, a builtin flag false", true,
       R"({"code":"OK","data":[{"id":3,"runtime_fields":"a","is_builtin":false},{"input_form":"b","name":"t"}]})",
       "{\n  \"templates\": [\n    {\n      \"id\": 3,\n      \"input_form\": \"a\"\n    },\n    {\n"
       "      \"name\": \"t\",\n      \"input_form\": \"b\"\n    }\n  ]\n}\n",
       ""},
      {"a bare body is the list itself", true, R"([{"id":"4"}])",
       "{\n  \"templates\": [\n    {\n      \"id\": 4\n    }\n  ]\n}\n", ""},
      {"null is no templates", true, "null", "{}\n", ""},
      {"the list must arrive bare", true, R"({"code":0,"data":{"templates":[]}})", "",
       "unmarshal product response data: json: cannot unmarshal object into Go value of type []json.RawMessage"},
      {"a failing element is named by its index", true, R"({"code":0,"data":[{"id":1},5]})", "",
       "unmarshal product response data[1]: "},
      {"an unknown member of an element", true, R"([{"templateKey":"k"}])", "",
       "unmarshal product response response[0]: unknown field \"templateKey\""},
      {"no data is an error, not an empty list", true, R"({"code":0,"msg":"ok"})", "",
       "[ErrResponseInvalid] product response envelope missing data"},
      {"the detail is the item itself, any members, printed sorted", false,
       R"({"code":0,"data":{"z":1,"node_id":"n","nested":{"b":[],"a":null}}})",
       "{\n  \"item\": {\n    \"nested\": {\n      \"a\": null,\n      \"b\": []\n    },\n    \"node_id\": \"n\",\n"
       "    \"z\": 1\n  }\n}\n",
       ""},
      {"a detail body without an envelope", false, R"({"item":2})", "{\n  \"item\": {\n    \"item\": 2\n  }\n}\n", ""},
      {"a body that is no JSON cannot add members to the wrapper", false, R"({},"item":{"a":1})", "",
       "unmarshal product response response: invalid character ',' after top-level value"},
      {"a detail that is no object", false, R"({"code":0,"data":[1]})", "",
       "unmarshal product response data: invalid value for google.protobuf.Struct field item: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pb::WorkflowTemplateList list;
    pb::WorkitemCatalogDetail detail;
    // Both records start with stale content, so the cases show what a parse does to it. Neither
    // the printed lists nor a failed record keep the stale template or item.
    list.add_templates()->set_name("stale");
    detail.mutable_item();
    // The targets are built over the two records and name the member that receives the data:
    // templates for the list, item for the detail.
    sdk::RecordListTarget listTarget(list, "templates");
    sdk::WrappedRecordTarget detailTarget(detail, "item");
    // Picks this case's record and target through their shared base types, so the rest of the loop
    // is the same for both.
    google::protobuf::Message& record = c.list ? static_cast<google::protobuf::Message&>(list) : detail;
    sdk::ResultTarget* target = c.list ? static_cast<sdk::ResultTarget*>(&listTarget) : &detailTarget;
    Err e = sdk::parseProductResponse(c.body, target, "");
    if (c.printed.empty()) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->Text().rfind(c.error, 0), 0u) << e->Text();
      // A ByteSizeLong of 0 means no field is set, the stale ones included.
      EXPECT_EQ(record.ByteSizeLong(), 0u) << "a failed reply leaves nothing behind";
      continue;
    }
    ASSERT_EQ(e, nullptr) << e->Text();
    std::ostringstream out;
    sdk::RecordReply none;
    // The record is printed the way the commands print, with a default RecordReply.
    ASSERT_EQ(cli::printJSON(out, record, none), nullptr);
    EXPECT_EQ(out.str(), c.printed);
  }
}

}  // namespace
}  // namespace dux::testing

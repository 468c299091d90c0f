// ConnectorService underneath the `connector` words: the options the
// command line never passes, the order of argument and workspace checks,
// the multipart upload, and the connector records.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "product-sdk/connector/connector.h"
#include "product-sdk/records.h"
#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace pb = tidewell::sdk::product;

// Exercises the connector service and its records against the fixture's `server`. Each service
// test queues canned replies, calls `ConnectorService` methods on a handle bound to a workspace,
// and compares the recorded requests or the returned error text. The first test queues one reply
// per call and checks every recorded request in order. The other service tests check that argument
// errors come before the workspace check, how the multipart upload is laid out, and that results
// are reset on every call. The record tests check the JSON names in the connector proto file, and
// that `DecodeRecord` and `RecordJSON` accept or reject field spellings and omit zero values.
class ConnectorSDKTest : public ApiCaseTest {
 protected:
  // The default workspace is "ws1". Passing "" gives a handle that gets past argument checks and
  // then fails with `ErrWorkspaceRequired`.
  sdk::ConnectorService Svc(const std::string& ws = "ws1") const { return client->Connectors(ws); }
  /// The bodies of the requests sent so far, in order.
  std::vector<std::string> Bodies() const {
    std::vector<std::string> out;
    // Method, target and body are joined by single spaces, so a bodiless GET ends in a trailing
    // space, as the expected strings show.
    for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target + " " + r.body);
    return out;
  }
};

// Every option is set at least once, including zero, empty and negative values, to show which are
// sent and which are left out.
TEST_F(ConnectorSDKTest, OptionsShapeTheBodies) {
  // Seventeen replies, one for each call below; each call takes the next reply.
  for (int i = 0; i < 17; ++i) server.Reply(Ok("{}"));
  auto svc = Svc();
  pb::Connector c;
  // An empty config option still sends "config":{}, and zero source and usage types are sent as 0.
  ASSERT_EQ(svc.Create(bg, "pg", 0, 0, &c, {sdk::WithConnectorDefinitionConfig({})}), nullptr);
  pb::ConnectorValidateResult v;
  // Of the two config options only {"b":"x"} reaches the body, so a later option replaces the
  // whole map rather than merging with it. The -1 is sent as given.
  ASSERT_EQ(svc.Validate(bg, "pg", -1, 2, &v,
                         {sdk::WithConnectorDefinitionConfig({{"a", json::Any::Int(1)}}),
                          sdk::WithConnectorDefinitionConfig({{"b", json::Any::String("x")}})}),
            nullptr);
  // Each set option sends its key, empty text and 0 included.
  ASSERT_EQ(svc.Update(bg, "c1",
                       {sdk::WithConnectorUpdateName(""), sdk::WithConnectorUpdateSourceType(0),
                        sdk::WithConnectorUpdateUsageType(3), sdk::WithConnectorUpdateConfig({})}),
            nullptr);
  // Preview options mix camelCase keys (isColumnName, rowStart, columnNameRow) with snake_case
  // ones in the same body.
  pb::PreviewFileResult p;
  // A connector-file ID names the file, so the empty connector ID is sent.
  ASSERT_EQ(svc.PreviewFile(bg, "", "", &p, {sdk::WithConnectorPreviewConnFileID("")}), nullptr);
  // Every expected body lists its keys in byte order, so "columnNameRow" comes before
  // "conn_file_id".
  ASSERT_EQ(svc.PreviewFile(bg, "c1", "u", &p,
                            {sdk::WithConnectorPreviewIsColumnName(false), sdk::WithConnectorPreviewRowStart(0),
                             sdk::WithConnectorPreviewColumnNameRow(2), sdk::WithConnectorPreviewCSV({}),
                             sdk::WithConnectorPreviewFileType(1), sdk::WithConnectorPreviewConnFileID("f1")}),
            nullptr);
  pb::DBListTablesResult t;
  // An empty schema option is still sent as "schema":"".
  ASSERT_EQ(svc.DBListTables(bg, "c1", "d1", &t, {sdk::WithConnectorDBSchema("")}), nullptr);
  pb::DBSourceSchemaResult s;
  ASSERT_EQ(svc.DBSourceSchema(bg, "c1", "d1", "t1", &s, {sdk::WithConnectorDBSchema("public")}), nullptr);
  pb::ConnectorListResult l;
  // Query parameters come out sorted by key, with the space encoded as '+'. Page 0 and page size
  // -1 are sent unchanged.
  ASSERT_EQ(svc.List(bg, &l, {sdk::WithPage(0), sdk::WithPageSize(-1), sdk::WithQueryParam("name", "a b")}), nullptr);
  pb::ImportTaskFileListResult tf;
  ASSERT_EQ(svc.TaskFiles(bg, &tf, {sdk::WithQueryParam("task_id", "t1")}), nullptr);
  // An empty ID list is sent as "ids":[], unlike the empty export status lists further down, which
  // are dropped.
  ASSERT_EQ(svc.RetryTaskFiles(bg, "t1", std::vector<std::string>{}), nullptr);
  ASSERT_EQ(svc.RetryTaskFiles(bg, "t1", std::vector<std::string>{"a", "b"}), nullptr);
  // The export task ID travels in the path, and the empty file list still appears as "files":[].
  ASSERT_EQ(svc.RetryExportTask(bg, "e1", std::vector<std::string>{}), nullptr);
  pb::ExportTaskListResult el;
  // An empty status list sends nothing; the last of two options wins.
  ASSERT_EQ(svc.ExportTasks(bg, &el, {sdk::WithExportTaskListStatuses({})}), nullptr);
  // Limit is given as 10 and then 20, and the body carries 20. The empty connector name is still
  // sent.
  ASSERT_EQ(svc.ExportTasks(bg, &el,
                            {sdk::WithExportTaskListLimit(10), sdk::WithExportTaskListOffset(0),
                             sdk::WithExportTaskListConnectorName(""), sdk::WithExportTaskListTaskID("e1"),
                             sdk::WithExportTaskListOrderBy("create_time"),
                             sdk::WithExportTaskListOrderDirection("desc"), sdk::WithExportTaskListStatuses({1, 2}),
                             sdk::WithExportTaskListCreator("me"), sdk::WithExportTaskListLimit(20)}),
            nullptr);
  pb::ExportTaskFilesResult ef;
  // The method's task ID is what is sent.
  ASSERT_EQ(svc.ExportTaskFiles(bg, "e1", &ef,
                                {sdk::WithExportTaskFilesLimit(5), sdk::WithExportTaskFilesOffset(1),
                                 sdk::WithExportTaskFilesStatuses({3}), sdk::WithExportTaskFilesOrderBy("id"),
                                 sdk::WithExportTaskFilesOrderDirection("asc")}),
            nullptr);
  // An empty status list is left out, leaving only the task ID from the method argument.
  ASSERT_EQ(svc.ExportTaskFiles(bg, "e2", &ef, {sdk::WithExportTaskFilesStatuses({})}), nullptr);
  pb::ZQColumnMappingResult zq;
  ASSERT_EQ(svc.ZQColumnMapping(bg, "c1", "d", "t", std::map<std::string, std::string>{{"k", "<v>"}}, &zq), nullptr);
  EXPECT_EQ(
      Bodies(),
      (std::vector<std::string>{
          R"(POST /connectors {"config":{},"name":"pg","source_type":0,"usage_type":0})",
          R"(POST /connectors/validate {"config":{"b":"x"},"name":"pg","source_type":-1,"usage_type":2})",
          R"(PUT /connectors/c1 {"config":{},"name":"","source_type":0,"usage_type":3})",
          R"(POST /connectors/file/preview {"conn_file_id":"","connector_id":"","uri":""})",
          R"(POST /connectors/file/preview {"columnNameRow":2,"conn_file_id":"f1","connector_id":"c1","csv":{},)"
          R"("file_type":1,"isColumnName":false,"rowStart":0,"uri":"u"})",
          R"(POST /connectors/db/database/table/list {"connector_id":"c1","database":"d1","schema":""})",
          R"(POST /connectors/db/schema {"connector_id":"c1","database":"d1","schema":"public","table":"t1"})",
          "GET /connectors/list?name=a+b&page=0&page_size=-1 ",
          "GET /task/files?task_id=t1 ",
          R"(POST /task/retry {"ids":[],"task_id":"t1"})",
          R"(POST /task/retry {"ids":["a","b"],"task_id":"t1"})",
          R"(POST /export/task/e1/rerun {"files":[]})",
          "POST /export/task/list {}",
          R"(POST /export/task/list {"connector_name":"","creator":"me","limit":20,"offset":0,"order_by":"create_time",)"
          R"("order_direction":"desc","statuses":[1,2],"task_id":"e1"})",
          R"(POST /export/task/files {"limit":5,"offset":1,"order_by":"id","order_direction":"asc","statuses":[3],)"
          R"("task_id":"e1"})",
          R"(POST /export/task/files {"task_id":"e2"})",
          R"(POST /connectors/zq/column/mapping {"connector_id":"c1","database":"d",)"
          R"("export_columns":{"k":"\u003cv\u003e"},"table":"t"})",
      }));
}

// Argument checks come first, so a handle without a workspace still
// reports them; then the workspace; nothing is sent either way.
TEST_F(ConnectorSDKTest, ArgumentChecksComeBeforeTheWorkspace) {
  // A handle with no workspace; every call below must fail before anything is sent.
  auto none = Svc("");
  pb::Connector c;
  pb::PreviewFileResult p;
  pb::ImportTaskCreateResult tc;
  pb::ExportTask et;
  sdk::StreamResponse stream;
  sdk::StructuredSourceListResult sources;
  pb::UploadResponse up;
  pb::LocalUploadResult lu;
  std::istringstream content("x");
  // An empty name wins over the missing workspace; with a name the workspace error appears.
  EXPECT_EQ(none.Create(bg, "", 1, 1, &c), sdk::ErrNameRequired);
  EXPECT_EQ(none.Create(bg, "pg", 1, 1, &c), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(none.Update(bg, ""), sdk::ErrConnectorIDRequired);
  // With no connector-file ID the empty connector ID is an error. Adding a file ID moves the
  // failure on to the workspace.
  EXPECT_EQ(none.PreviewFile(bg, "", "u", &p), sdk::ErrConnectorIDRequired);
  EXPECT_EQ(none.PreviewFile(bg, "", "u", &p, {sdk::WithConnectorPreviewConnFileID("f")}), sdk::ErrWorkspaceRequired);
  // An empty file ID is reported first; a non-empty one reaches the workspace check.
  EXPECT_EQ(none.FileStream(bg, "", &stream), sdk::ErrConnectorFileIDRequired);
  EXPECT_EQ(none.FileStream(bg, "f", &stream), sdk::ErrWorkspaceRequired);
  // There are no arguments to check, so the workspace error comes straight away.
  EXPECT_EQ(none.StructuredSources(bg, &sources), sdk::ErrWorkspaceRequired);
  // An empty spec fails on its connector ID before anything else.
  EXPECT_EQ(none.CreateTask(bg, {}, &tc), sdk::ErrConnectorIDRequired);
  EXPECT_EQ(none.UpdateTask(bg, "", {}), sdk::ErrTaskIDRequired);
  // Once the task ID is present, the empty source config is the next failure.
  EXPECT_EQ(none.UpdateTask(bg, "t", {}), sdk::ErrSourceConfigRequired);
  EXPECT_EQ(none.CreateExportTask(bg, {}, &et), sdk::ErrTaskNameRequired);
  // The empty ID is reported even though the result pointer is null.
  EXPECT_EQ(none.ExportTaskState(bg, "", nullptr), sdk::ErrTaskIDRequired);
  // The form is built, and its parts checked in order, before the workspace.
  EXPECT_EQ(Text(none.Upload(bg, &up, {sdk::WithConnectorUploadFile({"", "", &content})})),
            "[ErrFilenameRequired] filename is required");
  // The first part lacks a reader and the second lacks a filename. The reader error is returned,
  // so parts are checked in the order given.
  EXPECT_EQ(Text(none.LocalUpload(bg, {{"f", "a.txt", nullptr}, {"f", "", &content}}, &lu)),
            "[ErrFileReaderRequired] file reader is required");
  // An upload with no parts is not an argument error and reaches the workspace check.
  EXPECT_EQ(none.Upload(bg, &up), sdk::ErrWorkspaceRequired);
  // A raw member that is not JSON cannot be written, so nothing is sent.
  sdk::StructuredBackfillStartResolveResult start;
  sdk::StructuredBackfillStartResolveRequest req{"c", {"", "pg", "d", "", "", ""}, "{", "latest", ""};
  // `Svc()` has a workspace, so the failure comes from encoding the body. Only the prefix is
  // compared, and the streamed message repeats the call to show the full text.
  EXPECT_TRUE(Text(Svc().StructuredBackfillStartResolve(bg, req, &start)).starts_with("marshal product request body: "))
      << Text(Svc().StructuredBackfillStartResolve(bg, req, &start));
  // A task ID of "." or ".." would name another path.
  EXPECT_EQ(Svc().RetryExportTask(bg, "..", std::nullopt), sdk::ErrPathIDInvalid);
  // No call in this test reached the server, including those on handles with a workspace.
  EXPECT_TRUE(server.requests().empty());
}

// The upload tests check that form fields and files keep their names, content and defaults, and
// that each upload goes to its own target.
TEST_F(ConnectorSDKTest, UploadSendsTheFieldsThenTheFilesInOrder) {
  struct Part {
    std::string name, filename, contentType, content;
  };
  // Shared pointers let the handler copies held by the server write results that the test reads
  // after the calls.
  auto parts = std::make_shared<std::vector<Part>>();
  auto contentType = std::make_shared<std::string>();
  // Two handlers are queued, one per upload call below. The first reply carries a task ID for
  // `Upload`, the second a file ID list for `LocalUpload`.
  for (const std::string data : {R"({"task_id":"t1"})", R"({"conn_file_ids":["c1"]})"}) {
    server.ReplyWith([parts, contentType, data](const httplib::Request& req, httplib::Response& res) {
      *contentType = req.get_header_value("Content-Type");
      // `req.files` is httplib's multimap keyed by part name, so parts arrive sorted by name, not
      // in send order.
      for (const auto& [k, v] : req.files) parts->push_back({v.name, v.filename, v.content_type, v.content});
      res.set_content(Envelope(data), "application/json");
    });
  }
  std::istringstream a("alpha"), b("be\r\nta");
  pb::UploadResponse up;
  // "<nil>" is `Text` of a null error, and comparing text shows any error message on failure.
  ASSERT_EQ(Text(Svc().Upload(
                bg, &up,
                {sdk::WithConnectorUploadField("connector_id", "c1"), sdk::WithConnectorUploadFile({"", "a.csv", &a}),
                 sdk::WithConnectorUploadField("path", "/in"), sdk::WithConnectorUploadFile({"files", "b.bin", &b})})),
            "<nil>");
  EXPECT_EQ(up.task_id(), "t1");
  EXPECT_TRUE(contentType->starts_with("multipart/form-data; boundary=")) << *contentType;
  // Two fields and two files make four parts.
  ASSERT_EQ(parts->size(), 4u);
  // The loopback server's parser hands parts back sorted by name.
  std::multimap<std::string, Part> byName;
  for (const Part& p : *parts) byName.emplace(p.name, p);
  EXPECT_EQ(byName.find("connector_id")->second.content, "c1");
  // A plain field carries no filename.
  EXPECT_EQ(byName.find("connector_id")->second.filename, "");
  EXPECT_EQ(byName.find("path")->second.content, "/in");
  // The file given an empty field name is sent under the name "file".
  EXPECT_EQ(byName.find("file")->second.filename, "a.csv");
  EXPECT_EQ(byName.find("file")->second.content, "alpha");
  // File parts are sent as application/octet-stream.
  EXPECT_EQ(byName.find("file")->second.contentType, "application/octet-stream");
  EXPECT_EQ(byName.find("files")->second.filename, "b.bin");
  // The CR LF bytes survive the multipart encoding unchanged.
  EXPECT_EQ(byName.find("files")->second.content, "be\r\nta");

  // Cleared so that only the `LocalUpload` parts are counted below.
  parts->clear();
  std::istringstream c("gamma");
  pb::LocalUploadResult lu;
  // The empty field name again becomes "file".
  ASSERT_EQ(Svc().LocalUpload(bg, {{"", "c.txt", &c}}, &lu), nullptr);
  EXPECT_EQ(lu.conn_file_ids_size(), 1);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].name, "file");
  EXPECT_EQ((*parts)[0].filename, "c.txt");
  EXPECT_EQ((*parts)[0].content, "gamma");
  auto reqs = server.requests();
  // Each upload call sent exactly one request, to its own target.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/connectors/upload");
  EXPECT_EQ(reqs[1].target, "/connectors/file/upload");
}

// A failed call leaves nothing of an earlier result behind, and a
// structured result read from data without its members prints them null.
TEST_F(ConnectorSDKTest, ResultsAreFreshForEveryCall) {
  // One result object is reused across calls to show that nothing carries over between them.
  auto svc = Svc();
  sdk::StructuredSourceSchemaResult r;
  // Preset so that the success below must clear a member the reply does not carry.
  r.SourceSchemaHash = "stale";
  server.Reply(Ok(R"({"schema_snapshot":[1, {"a" : null}],"endpoint_results":[]})"));
  ASSERT_EQ(svc.StructuredSourceSchema(bg, {"c", {"", "pg", "d", "", "t", ""}, std::nullopt}, &r), nullptr);
  // The raw snapshot is kept verbatim, spaces included.
  EXPECT_EQ(r.SchemaSnapshot, R"([1, {"a" : null}])");
  EXPECT_EQ(r.SourceSchemaHash, "");
  std::string printed;
  ASSERT_EQ(json::Marshal(sdk::StructuredSourceSchemaResultJSON(r), &printed), nullptr);
  // Printing compacts the raw snapshot and still writes the empty endpoint list.
  EXPECT_EQ(printed, R"({"schema_snapshot":[1,{"a":null}],"endpoint_results":[]})");
  // An HTTP 200 whose envelope carries a nonzero code is an error, reported as "[code] msg".
  server.Reply(Response(200, R"({"code":500100,"msg":"down"})"));
  EXPECT_EQ(Text(svc.StructuredSourceSchema(bg, {"c", {"", "pg", "d", "", "t", ""}, std::nullopt}, &r)),
            "[500100] down");
  // The snapshot from the earlier success is gone after the failure.
  EXPECT_EQ(r.SchemaSnapshot, "");
  // "sources" is an object where a list is expected, so decoding fails with the quoted message.
  server.Reply(Ok(R"({"sources":{}})"));
  sdk::StructuredSourceListResult list;
  EXPECT_EQ(Text(svc.StructuredSources(bg, &list)),
            "unmarshal product response data: json: cannot unmarshal object into Go struct field "
            "StructuredSourceListResult.sources of type []product.StructuredSourceDescriptor");
  server.Reply(Ok(R"({"task_id":"t1"})"));
  pb::ImportTaskCreateResult created;
  sdk::ImportTaskCreateSpec spec{"c1", 0, sdk::plain::AnyMap{}, "", ""};
  ASSERT_EQ(svc.CreateTask(bg, spec, &created), nullptr);
  EXPECT_EQ(created.task_id(), "t1");
  server.Reply(Ok(R"({"taskId":"t2"})"));
  // The camelCase "taskId" is rejected as an unknown field, and the "t1" from the previous call is
  // cleared.
  EXPECT_EQ(Text(svc.CreateTask(bg, spec, &created)), "unmarshal product response data: unknown field \"taskId\"");
  EXPECT_EQ(created.task_id(), "");
}

// --- records --------------------------------------------------------------------

TEST(ConnectorRecordsTest, SchemaFacts) {
  // The connector proto file is reached through any of its message descriptors.
  const auto* file = pb::Connector::descriptor()->file();
  const std::string want = TestData("connector/schema.txt");
  // Guards against missing test data, which would make the schema comparison meaningless.
  ASSERT_FALSE(want.empty());
  // Checks the file name, its single dependency and the dumped schema against the stored text.
  ExpectSchema(file, "product/connector.proto", {"google/protobuf/struct.proto"}, want);
  // Every field names its JSON name: the field name, except for eight.
  const std::map<std::string, std::string> camel = {
      {"PreviewRow.column_name", "columnName"},       {"PreviewRow.column_values", "columnValues"},
      {"PreviewRow.char_number", "charNumber"},       {"PreviewRow.char_column_name", "charColumnName"},
      {"ExportTask.file_success", "fileSuccess"},     {"ExportTask.file_fail", "fileFail"},
      {"ExportTaskInfo.file_success", "fileSuccess"}, {"ExportTaskInfo.file_fail", "fileFail"},
  };
  // Walks the file's top-level message types. A field outside the map must use its own name as its
  // JSON name, for example ExportTask.file_success maps to fileSuccess.
  for (int i = 0; i < file->message_type_count(); ++i) {
    const auto* m = file->message_type(i);
    for (int j = 0; j < m->field_count(); ++j) {
      const auto* f = m->field(j);
      const std::string key = m->name() + "." + f->name();
      auto it = camel.find(key);
      EXPECT_TRUE(f->has_json_name()) << key;
      EXPECT_EQ(f->json_name(), it == camel.end() ? f->name() : it->second) << key;
    }
  }
}

// The record printer over response data: snake_case names, either spelling
// of the camelCase members, zero values left out.
TEST(ConnectorRecordsTest, DecodeAndPrint) {
  // `printed` set means the data must decode and print as given. An empty `printed` means decoding
  // must fail, with `err` as a substring when `err` is non-empty.
  struct Case {
    google::protobuf::Message* msg;
    std::string data;
    std::string printed;  // "" when decoding must fail with err
    std::string err;
  };
  pb::ExportTask task;
  pb::ImportTaskCreateResult created;
  pb::ImportTask importTask;
  pb::ZQColumnMappingResult mapping;
  pb::ImportTaskFile file;
  pb::ImportTaskRowStats stats;
  // The cases show several rules. Both spellings of camelCase fields are accepted but other
  // casings and unlisted camelCase are not. Quoted numbers decode. Zero values such as false or ""
  // are dropped, while a present empty message is kept. Map keys are printed sorted. The largest
  // unsigned 64-bit size prints unquoted, and -1 for size fails.
  const std::vector<Case> cases = {
      {&task, R"({"fileSuccess":3})", R"({"file_success":3})", ""},
      {&task, R"({"file_success":3,"fileFail":"4"})", R"({"file_success":3,"file_fail":4})", ""},
      {&task, R"({"fileSUCCESS":3})", "", "unknown field \"fileSUCCESS\""},
      {&created, R"({"task_id":"t1"})", R"({"task_id":"t1"})", ""},
      {&created, R"({"taskId":"t1"})", "", "unknown field \"taskId\""},
      {&importTask, R"({"latest_rows":{"read_rows":0}})", R"({"latest_rows":{"read_rows":0}})", ""},
      {&importTask, R"({"latest_rows":{}})", R"({"latest_rows":{}})", ""},
      {&importTask, R"({"latestRows":{}})", "", "unknown field \"latestRows\""},
      {&stats, R"({"read_rows":0,"succeeded_rows":"1","failed_rows":0,"skipped_rows":0,"complete":false})",
       R"({"read_rows":0,"succeeded_rows":1,"failed_rows":0,"skipped_rows":0})", ""},
      {&importTask, R"({"id":"","status":0,"dedup":null,"file_types":[]})", "{}", ""},
      {&mapping, R"({"column_map":{"z":[],"a":[1,"b",null]}})", R"({"column_map":{"a":[1,"b",null],"z":[]}})", ""},
      {&file, R"({"size":"18446744073709551615"})", R"({"size":18446744073709551615})", ""},
      {&file, R"({"size":-1})", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The same message objects are reused across cases.
    Err e = sdk::DecodeRecord(c.data, c.msg);
    if (c.printed.empty()) {
      EXPECT_NE(e, nullptr);
      if (!c.err.empty()) {
        // Only a substring is compared, since the decoder adds its own context around the field
        // name.
        EXPECT_NE(Text(e).find(c.err), std::string::npos) << Text(e);
      }
      continue;
    }
    ASSERT_EQ(e, nullptr) << Text(e);
    std::string printed;
    // Prints with snake_case names regardless of the spelling that was decoded.
    ASSERT_EQ(json::Marshal(sdk::RecordJSON(*c.msg), &printed), nullptr);
    EXPECT_EQ(printed, c.printed);
  }
}

}  // namespace
}  // namespace dux::testing

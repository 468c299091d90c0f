// The `semantic-model` group end to end, KnowledgeService underneath it, and
// the semantic records.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/knowledge/knowledge.h"
#include "product-sdk/records.h"
#include "support/api_case.h"
#include "support/raw_server.h"
#include "support/schema_lines.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

class SemanticModelTest : public ApiCaseTest {};

TEST_F(SemanticModelTest, GroupUsage) {
  const std::string text = TestData("usage/semantic-model.txt");
  ExpectGroupUsage("semantic-model", "list");
  // A help switch given as an option's value is the main line's too:
  // nothing is created.
  CliResult r = RunAPI({"semantic-model", "create", "--name", "-h", "--workspace-id", "ws1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, text);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SemanticModelTest, UnknownWords) {
  ExpectRefused({"semantic-model"},
                {
                    {{"List"}, "Error: unknown semantic-model subcommand: List\n"},
                    {{"list-source", "--model-id", "7"}, "Error: unknown semantic-model subcommand: list-source\n"},
                    {{"-help"}, "Error: unknown semantic-model subcommand: -help\n"},
                });
}

const UsageText Usage("semantic-model", "KnowledgeService");

TEST_F(SemanticModelTest, WordUsage) {
  const std::string& ws = kWorkspaceOpt;
  const std::string& json = kJSONOpts;
  const std::string model = "  -model-id string\n    \tmodelID\n";
  const std::string source = "  -source-id string\n    \tsourceID\n";
  const std::string segment = "  -segment-id string\n    \tsegmentID\n";
  const std::string entry = "  -entry-id string\n    \tentryID\n";
  const std::string name = "  -name string\n    \tknowledge base name and immutable Catalog database name\n";
  const std::string image = "  -image-index-enabled\n    \tenable image vector index (image_index_enabled=true)\n";
  const std::string filename = "  -filename string\n    \tfilename\n";
  ExpectWordUsages(
      "semantic-model",
      {
          {"list", Usage("list", "List", ws)},
          {"list-tags", Usage("list-tags", "ListTags", ws)},
          {"create", Usage("create", "Create", name + ws)},
          {"get", Usage("get", "Get", model + ws)},
          {"update", Usage("update", "Update",
                           model +
                               "  -name string\n    \texisting immutable knowledge base and Catalog database name "
                               "(rename unsupported)\n" +
                               ws)},
          {"delete", Usage("delete", "Delete", model + ws)},
          {"create-with-sources", Usage("create-with-sources", "CreateWithSources", image + json + name + ws)},
          {"create-empty", Usage("create-empty", "CreateEmpty",
                                 "  -description string\n    \tknowledge base description\n" + image + name + ws)},
          {"upload-local-file", Usage("upload-local-file", "UploadLocalFile", filename + json + ws)},
          {"upload-model-local-file",
           Usage("upload-model-local-file", "UploadModelLocalFile", filename + json + model + ws)},
          {"preview-source-selection-counts",
           Usage("preview-source-selection-counts", "PreviewSourceSelectionCounts", json + ws)},
          {"preview-model-source-selection-counts",
           Usage("preview-model-source-selection-counts", "PreviewModelSourceSelectionCounts", json + model + ws)},
          {"list-sources", Usage("list-sources", "ListSources", model + ws)},
          {"list-sources-page", Usage("list-sources-page", "ListSourcesPage",
                                      model + "  -page int\n    \tpage\n  -page-size int\n    \tpageSize\n" + ws)},
          {"check-source-existence", Usage("check-source-existence", "CheckSourceExistence",
                                           "  -file-i-ds string\n    \tfileIDs (comma-separated)\n" + model +
                                               "  -table-i-ds string\n    \ttableIDs (comma-separated)\n" + ws)},
          {"append-sources", Usage("append-sources", "AppendSources", json + model + ws)},
          {"backfill-legacy-sources", Usage("backfill-legacy-sources", "BackfillLegacySources", model + ws)},
          {"delete-source", Usage("delete-source", "DeleteSource", model + source + ws)},
          {"get-source-document", Usage("get-source-document", "GetSourceDocument", model + source + ws)},
          {"update-source-governance",
           Usage("update-source-governance", "UpdateSourceGovernance", model + source + ws)},
          {"import-initial-segments",
           Usage("import-initial-segments", "ImportInitialSegments", json + model + source + ws)},
          {"update-segment", Usage("update-segment", "UpdateSegment", json + model + segment + source + ws)},
          {"delete-segment", Usage("delete-segment", "DeleteSegment", json + model + segment + source + ws)},
          {"create-segment", Usage("create-segment", "CreateSegment", json + model + source + ws)},
          {"update-segment-enabled", Usage("update-segment-enabled", "UpdateSegmentEnabled",
                                           "  -enabled\n    \tenabled\n" + json + model + segment + source + ws)},
          {"reembed-segments", Usage("reembed-segments", "ReembedSegments", json + model + source + ws)},
          {"set-current-segment-version",
           Usage("set-current-segment-version", "SetCurrentSegmentVersion",
                 json + model + source + "  -version-id string\n    \tversionID\n" + ws)},
          {"list-source-jobs", Usage("list-source-jobs", "ListSourceJobs", model + ws)},
          {"reconcile-source-jobs", Usage("reconcile-source-jobs", "ReconcileSourceJobs", model + ws)},
          {"list-entries", Usage("list-entries", "ListEntries", model + ws)},
          {"create-entry", Usage("create-entry", "CreateEntry", json + model + ws)},
          {"update-entry", Usage("update-entry", "UpdateEntry", entry + json + model + ws)},
          {"delete-entry", Usage("delete-entry", "DeleteEntry", entry + model + ws)},
          {"import", Usage("import", "Import", json + model + ws)},
          {"export", Usage("export", "Export", model + ws)},
          {"validate", Usage("validate", "Validate", model + ws)},
      });
  // The words without a JSON argument do not take one.
  for (const std::string word : {"list", "get", "delete", "list-sources", "update-source-governance", "export"}) {
    CliResult r = RunAPI({"semantic-model", word, "--workspace-id", "w1", "--json", "{}"});
    EXPECT_EQ(r.status, 2) << word;
    EXPECT_EQ(r.err.rfind("flag provided but not defined: -json\n", 0), 0u) << r.err;
  }
  EXPECT_TRUE(server.requests().empty());
}

const char kMutationOut[] = "{\n  \"updated\": true\n}\n";
const char kDeletedOut[] = "{\n  \"deleted\": true\n}\n";

const char kModelData[] =
    R"({"id":"7","name":"kb","description":"","tables":null,"files":["f1",2],"created_at":1700000000,)"
    R"("source_counts":{"files":1,"tables":0,"total":1}})";
const char kModelOut[] = R"({
  "id": 7,
  "name": "kb",
  "tables": null,
  "files": [
    "f1",
    2
  ],
  "created_at": 1700000000,
  "source_counts": {
    "files": 1,
    "total": 1
  }
}
)";

const char kSourceListData[] =
    R"({"items":[{"row_id":"r1","source_id":"s1","source_type":"file","model_id":7,"path":["a","b"],)"
    R"("enabled":true,"expires_at":0,"tags":["x"],"index_version":"3"}],"total":1,"page":2,"page_size":20})";
const char kSourceListOut[] = R"({
  "items": [
    {
      "row_id": "r1",
      "source_id": "s1",
      "source_type": "file",
      "model_id": 7,
      "path": [
        "a",
        "b"
      ],
      "enabled": true,
      "tags": [
        "x"
      ],
      "index_version": 3
    }
  ],
  "total": 1,
  "page": 2,
  "page_size": 20
}
)";

const char kDocumentData[] =
    R"({"document":{"source":{"source_id":"s1"},"preview":{"available":true,"content":"<p>"},)"
    R"("segment_status":{"available":true,"total":1},"current_segment_version_id":"v2","current_index_version":4,)"
    R"("segment_versions":[{"version_id":"v2","current":true,"base_version_id":"v1","base_index_version":3}],)"
    R"("segments":[{"segment_id":"g1","content":"a & b","bbox":[1,2.5],"metadata":{"z":1,"a":null},"enabled":true}]}})";
const char kDocumentOut[] = R"({
  "document": {
    "source": {
      "source_id": "s1"
    },
    "preview": {
      "available": true,
      "content": "\u003cp\u003e"
    },
    "segment_status": {
      "available": true,
      "total": 1
    },
    "current_segment_version_id": "v2",
    "current_index_version": 4,
    "segment_versions": [
      {
        "version_id": "v2",
        "current": true,
        "base_version_id": "v1",
        "base_index_version": 3
      }
    ],
    "segments": [
      {
        "segment_id": "g1",
        "content": "a \u0026 b",
        "bbox": [
          1,
          2.5
        ],
        "enabled": true,
        "metadata": {
          "a": null,
          "z": 1
        }
      }
    ]
  }
}
)";

const char kEntryData[] = R"({"id":5,"kind":"metric","key":"k","tables":["t1"],"spec":{"expr":"sum of x"}})";
const char kEntryOut[] = R"({
  "id": 5,
  "kind": "metric",
  "key": "k",
  "tables": [
    "t1"
  ],
  "spec": {
    "expr": "sum of x"
  }
}
)";

const char kSelectionJSON[] =
    R"([{"kind":"table","DatabaseID":9,"allselected":true,"ExcludedTableIDs":[4],"SelectedFileIDs":[],)"
    R"("Filters":{"FileExt":["csv"]}},{"KIND":"file","VolumeID":-2,"Filters":{"table_name":"ignored"}}])";
const char kSelectionBody[] =
    R"({"source_selections":[{"all_selected":true,"database_id":9,"excluded_table_ids":[4],)"
    R"("filters":{"file_ext":["csv"]},"kind":"table"},{"all_selected":false,"kind":"file","volume_id":-2}]})";
const char kPreviewData[] = R"({"file_count":1,"table_count":2,"total_count":3})";
const char kPreviewOut[] = "{\n  \"file_count\": 1,\n  \"table_count\": 2,\n  \"total_count\": 3\n}\n";

const char kSourcesJSON[] =
    R"([{"SourceType":"file","fileid":"f1","FileName":"a.pdf","VolumeID":3},{"sourcetype":"table","TableID":-1,)"
    R"("source_type":"ignored","TableConfig":"{}","UploadKind":""}])";
const char kSourcesBody[] = R"([{"file_id":"f1","file_name":"a.pdf","source_type":"file","volume_id":3},)"
                            R"({"source_type":"table","table_config":"{}","table_id":-1}])";

const char kBaseJSON[] = R"({"BaseSegmentVersionID":"v2","baseindexversion":4})";
const char kBaseBody[] = R"({"base_index_version":4,"base_segment_version_id":"v2"})";

TEST_F(SemanticModelTest, EveryWord) {
  const std::string cfg = R"({"workspace_id":"wcfg"})";
  const std::string m = "/semantic-models/7";
  const std::string seg = m + "/sources/s1/segments";
  const ScriptedResponse mutation = Ok(R"({"updated":true})");
  const ScriptedResponse document = Ok(kDocumentData);
  RunCases({
      {.name = "list",
       .args = {"semantic-model", "list", "--workspace-id", "ws1"},
       .replies = {Ok(R"({"items":[{"id":7,"name":"kb"}],"total":"1","next_page_token":"n2"})")},
       .requests = {{"GET", "/semantic-models", "ws1"}},
       .out = "{\n  \"items\": [\n    {\n      \"id\": 7,\n      \"name\": \"kb\"\n    }\n  ],\n  \"total\": 1,\n"
              "  \"next_page_token\": \"n2\"\n}\n"},
      {.name = "list-tags takes the configured workspace",
       .config = cfg,
       .args = {"semantic-model", "list-tags"},
       .replies = {Ok(R"({"items":[{"tag":"finance","count":2}]})")},
       .requests = {{"GET", "/semantic-models/tags", "wcfg"}},
       .out = "{\n  \"items\": [\n    {\n      \"tag\": \"finance\",\n      \"count\": 2\n    }\n  ]\n}\n"},
      {.name = "create sends only the name",
       .config = cfg,
       .args = {"semantic-model", "create", "--name", "kb"},
       .replies = {Ok(kModelData)},
       .requests = {{"POST", "/semantic-models", "wcfg", R"({"name":"kb"})"}},
       .out = kModelOut},
      {.name = "get escapes the model ID",
       .config = cfg,
       .args = {"semantic-model", "get", "--model-id", "a/b c"},
       .replies = {Ok(kModelData)},
       .requests = {{"GET", "/semantic-models/a%2Fb%20c", "wcfg"}},
       .out = kModelOut},
      {.name = "update sends the name unchanged",
       .config = cfg,
       .args = {"semantic-model", "update", "--model-id", "7", "--name", "other"},
       .replies = {mutation},
       .requests = {{"PUT", m, "wcfg", R"({"name":"other"})"}},
       .out = kMutationOut},
      {.name = "delete",
       .config = cfg,
       .args = {"semantic-model", "delete", "--model-id", "7"},
       .replies = {Ok(R"({"deleted":true})")},
       .requests = {{"DELETE", m, "wcfg"}},
       .out = kDeletedOut},
      {.name = "create-with-sources reads the member names of each source",
       .config = cfg,
       .args = {"semantic-model", "create-with-sources", "--name", "kb", "--image-index-enabled", "--json",
                kSourcesJSON},
       .replies = {Ok(R"({"model":{"id":7},"data_domain":{"model_id":7,"catalog_id":1,"ensure_status":"ready"},)"
                      R"("sources":[{"source_id":"s1"}],"jobs":[{"job_id":"j1","retry_count":0}]})")},
       .requests = {{"POST", "/semantic-models/create-with-sources", "wcfg",
                     std::string(R"({"image_index_enabled":true,"name":"kb","sources":)") + kSourcesBody + "}"}},
       .out =
           "{\n  \"model\": {\n    \"id\": 7\n  },\n  \"data_domain\": {\n    \"model_id\": 7,\n    \"catalog_id\": "
           "1,\n"
           "    \"ensure_status\": \"ready\"\n  },\n  \"sources\": [\n    {\n      \"source_id\": \"s1\"\n    }\n  ],\n"
           "  \"jobs\": [\n    {\n      \"job_id\": \"j1\"\n    }\n  ]\n}\n"},
      {.name = "create-empty with every option",
       .config = cfg,
       .args = {"semantic-model", "create-empty", "--name", "kb", "--description", "d", "--image-index-enabled"},
       .replies = {Ok(R"({"model":{"id":7,"name":"kb"},"data_domain":{"database_id":3}})")},
       .requests = {{"POST", "/semantic-models/create-empty", "wcfg",
                     R"({"description":"d","image_index_enabled":true,"name":"kb"})"}},
       .out = "{\n  \"model\": {\n    \"id\": 7,\n    \"name\": \"kb\"\n  },\n  \"data_domain\": {\n"
              "    \"database_id\": 3\n  }\n}\n"},
      {.name = "preview-source-selection-counts",
       .config = cfg,
       .args = {"semantic-model", "preview-source-selection-counts", "--json", kSelectionJSON},
       .replies = {Ok(kPreviewData)},
       .requests = {{"POST", "/semantic-models/source-selections/preview", "wcfg", kSelectionBody}},
       .out = kPreviewOut},
      {.name = "preview-model-source-selection-counts",
       .config = cfg,
       .args = {"semantic-model", "preview-model-source-selection-counts", "--model-id", "7", "--json", kSelectionJSON},
       .replies = {Ok(kPreviewData)},
       .requests = {{"POST", m + "/source-selections/preview", "wcfg", kSelectionBody}},
       .out = kPreviewOut},
      {.name = "list-sources",
       .config = cfg,
       .args = {"semantic-model", "list-sources", "--model-id", "7"},
       .replies = {Ok(kSourceListData)},
       .requests = {{"GET", m + "/sources", "wcfg"}},
       .out = kSourceListOut},
      {.name = "list-sources-page",
       .config = cfg,
       .args = {"semantic-model", "list-sources-page", "--model-id", "7", "--page", "2", "--page-size", "0x14"},
       .replies = {Ok(kSourceListData)},
       .requests = {{"GET", m + "/sources?page=2&page_size=20", "wcfg"}},
       .out = kSourceListOut},
      {.name = "check-source-existence trims and drops items",
       .config = cfg,
       .args = {"semantic-model", "check-source-existence", "--model-id", "7", "--file-i-ds", " f1, ,f2 ",
                "--table-i-ds", "1, x,2"},
       .replies = {Ok(R"({"file_ids":["f1"],"table_ids":["2"]})")},
       .requests = {{"POST", m + "/sources/existence", "wcfg", R"({"file_ids":["f1","f2"],"table_ids":[1,2]})"}},
       .out = "{\n  \"file_ids\": [\n    \"f1\"\n  ],\n  \"table_ids\": [\n    2\n  ]\n}\n"},
      {.name = "append-sources",
       .config = cfg,
       .args = {"semantic-model", "append-sources", "--model-id", "7", "--json", kSourcesJSON},
       .replies = {Ok(R"({"data_domain":{"raw_volume_id":5},"sources":[],"jobs":[]})")},
       .requests = {{"POST", m + "/sources", "wcfg", std::string(R"({"sources":)") + kSourcesBody + "}"}},
       .out = "{\n  \"data_domain\": {\n    \"raw_volume_id\": 5\n  }\n}\n"},
      {.name = "backfill-legacy-sources sends no body",
       .config = cfg,
       .args = {"semantic-model", "backfill-legacy-sources", "--model-id", "7"},
       .replies = {mutation},
       .requests = {{"POST", m + "/sources/backfill-legacy", "wcfg"}},
       .out = kMutationOut},
      {.name = "delete-source escapes the source ID",
       .config = cfg,
       .args = {"semantic-model", "delete-source", "--model-id", "7", "--source-id", "s/1"},
       .replies = {Ok(R"({"deleted":true})")},
       .requests = {{"DELETE", m + "/sources/s%2F1", "wcfg"}},
       .out = kDeletedOut},
      {.name = "get-source-document",
       .config = cfg,
       .args = {"semantic-model", "get-source-document", "--model-id", "7", "--source-id", "s1"},
       .replies = {Ok(
           R"({"source":{"source_id":"s1"},"file_info":{"tags":["a"],"enabled":true},"selected_index_version":2})")},
       .requests = {{"GET", m + "/sources/s1/document", "wcfg"}},
       .out = "{\n  \"source\": {\n    \"source_id\": \"s1\"\n  },\n  \"file_info\": {\n    \"tags\": [\n      \"a\"\n"
              "    ],\n    \"enabled\": true\n  },\n  \"selected_index_version\": 2\n}\n"},
      {.name = "update-source-governance asks for an empty change",
       .config = cfg,
       .args = {"semantic-model", "update-source-governance", "--model-id", "7", "--source-id", "s1"},
       .replies = {Ok(R"({"source":{"source_id":"s1","governance_status":"ok"}})")},
       .requests = {{"PATCH", m + "/sources/s1/governance", "wcfg", "{}"}},
       .out = "{\n  \"source\": {\n    \"source_id\": \"s1\",\n    \"governance_status\": \"ok\"\n  }\n}\n"},
      {.name = "import-initial-segments",
       .config = cfg,
       .args = {"semantic-model", "import-initial-segments", "--model-id", "7", "--source-id", "s1", "--json",
                kBaseJSON},
       .replies = {document},
       .requests = {{"POST", seg + "/import-initial", "wcfg", kBaseBody}},
       .out = kDocumentOut},
      {.name = "update-segment sends a given empty text",
       .config = cfg,
       .args = {"semantic-model", "update-segment", "--model-id", "7", "--source-id", "s1", "--segment-id", "g/1",
                "--json", R"({"BaseSegmentVersionID":"v2","Content":"","ocrtext":null,"ImageDescription":"cat"})"},
       .replies = {document},
       .requests =
           {{"PATCH", seg + "/g%2F1", "wcfg",
             R"({"base_index_version":0,"base_segment_version_id":"v2","content":"","image_description":"cat"})"}},
       .out = kDocumentOut},
      {.name = "delete-segment is a DELETE with a body",
       .config = cfg,
       .args = {"semantic-model", "delete-segment", "--model-id", "7", "--source-id", "s1", "--segment-id", "g1",
                "--json", kBaseJSON},
       .replies = {document},
       .requests = {{"DELETE", seg + "/g1", "wcfg", kBaseBody}},
       .out = kDocumentOut},
      {.name = "create-segment",
       .config = cfg,
       .args = {"semantic-model", "create-segment", "--model-id", "7", "--source-id", "s1", "--json",
                R"({"baseindexversion":4,"Level":"chunk","Content":"c","OCRText":"","ImageFileID":"i1",)"
                R"("PageImageFileID":"","BBox":[0,1e2,0.5],"Metadata":{"b":true,"a":[]},"image_description":"x"})"},
       .replies = {document},
       .requests = {{"POST", seg, "wcfg",
                     R"({"base_index_version":4,"base_segment_version_id":"","bbox":[0,100,0.5],"content":"c",)"
                     R"("image_file_id":"i1","level":"chunk","metadata":{"a":[],"b":true},"ocr_text":""})"}},
       .out = kDocumentOut},
      {.name = "update-segment-enabled",
       .config = cfg,
       .args = {"semantic-model", "update-segment-enabled", "--model-id", "7", "--source-id", "s1", "--segment-id",
                "g1", "--enabled", "--json", kBaseJSON},
       .replies = {document},
       .requests = {{"PATCH", seg + "/g1/enabled", "wcfg",
                     R"({"base_index_version":4,"base_segment_version_id":"v2","enabled":true})"}},
       .out = kDocumentOut},
      {.name = "update-segment-enabled without --enabled disables",
       .config = cfg,
       .args = {"semantic-model", "update-segment-enabled", "--model-id", "7", "--source-id", "s1", "--segment-id",
                "g1"},
       .replies = {document},
       .requests = {{"PATCH", seg + "/g1/enabled", "wcfg",
                     R"({"base_index_version":0,"base_segment_version_id":"","enabled":false})"}},
       .out = kDocumentOut},
      {.name = "reembed-segments",
       .config = cfg,
       .args = {"semantic-model", "reembed-segments", "--model-id", "7", "--source-id", "s1", "--json", kBaseJSON},
       .replies = {document},
       .requests = {{"POST", seg + "/re-embedding", "wcfg", kBaseBody}},
       .out = kDocumentOut},
      {.name = "set-current-segment-version",
       .config = cfg,
       .args = {"semantic-model", "set-current-segment-version", "--model-id", "7", "--source-id", "s1", "--version-id",
                "v 3", "--json", kBaseJSON},
       .replies = {document},
       .requests = {{"PATCH", m + "/sources/s1/segment-versions/v%203/current", "wcfg", kBaseBody}},
       .out = kDocumentOut},
      {.name = "list-source-jobs",
       .config = cfg,
       .args = {"semantic-model", "list-source-jobs", "--model-id", "7"},
       .replies = {Ok(R"({"items":[{"job_id":"j1","job_status":"done","reconcile_required":true}],"total":1})")},
       .requests = {{"GET", m + "/source-jobs", "wcfg"}},
       .out = "{\n  \"items\": [\n    {\n      \"job_id\": \"j1\",\n      \"job_status\": \"done\",\n"
              "      \"reconcile_required\": true\n    }\n  ],\n  \"total\": 1\n}\n"},
      {.name = "reconcile-source-jobs sends no body",
       .config = cfg,
       .args = {"semantic-model", "reconcile-source-jobs", "--model-id", "7"},
       .replies = {mutation},
       .requests = {{"POST", m + "/source-jobs/reconcile", "wcfg"}},
       .out = kMutationOut},
      {.name = "list-entries",
       .config = cfg,
       .args = {"semantic-model", "list-entries", "--model-id", "7"},
       .replies = {Ok(std::string(R"({"items":[)") + kEntryData + R"(],"total":1})")},
       .requests = {{"GET", m + "/entries", "wcfg"}},
       .out =
           "{\n  \"items\": [\n    {\n      \"id\": 5,\n      \"kind\": \"metric\",\n      \"key\": \"k\",\n"
           "      \"tables\": [\n        \"t1\"\n      ],\n      \"spec\": {\n        \"expr\": \"sum of x\"\n      }\n"
           "    }\n  ],\n  \"total\": 1\n}\n"},
      {.name = "create-entry matches member names without regard to case",
       .config = cfg,
       .args = {"semantic-model", "create-entry", "--model-id", "7", "--json",
                R"({"kind":"metric","KEY":"k","Tables":["t1"],"spec":{"expr":"sum of x","n":10000000000000001}})"},
       .replies = {Ok(kEntryData)},
       .requests =
           {{"POST", m + "/entries", "wcfg",
             R"({"key":"k","kind":"metric","spec":{"expr":"sum of x","n":10000000000000001},"tables":["t1"]})"}},
       .out = kEntryOut},
      {.name = "update-entry leaves out an empty table list",
       .config = cfg,
       .args = {"semantic-model", "update-entry", "--model-id", "7", "--entry-id", "e1", "--json",
                R"({"Kind":"metric","Key":"k","Tables":[],"Spec":{}})"},
       .replies = {mutation},
       .requests = {{"PUT", m + "/entries/e1", "wcfg", R"({"key":"k","kind":"metric","spec":{}})"}},
       .out = kMutationOut},
      {.name = "delete-entry",
       .config = cfg,
       .args = {"semantic-model", "delete-entry", "--model-id", "7", "--entry-id", "e1"},
       .replies = {Ok(R"({"deleted":true})")},
       .requests = {{"DELETE", m + "/entries/e1", "wcfg"}},
       .out = kDeletedOut},
      {.name = "import",
       .config = cfg,
       .args = {"semantic-model", "import", "--model-id", "7", "--json",
                R"([{"Kind":"metric","Key":"a","Spec":0},{"kind":"dim","key":"b","spec":"","tables":["t"]}])"},
       .replies = {Ok(R"({"imported":2,"model_id":7})")},
       .requests =
           {{"POST", m + "/import", "wcfg",
             R"({"entries":[{"key":"a","kind":"metric","spec":0},{"key":"b","kind":"dim","spec":"","tables":["t"]}]})"}},
       .out = "{\n  \"imported\": 2,\n  \"model_id\": 7\n}\n"},
      {.name = "export",
       .config = cfg,
       .args = {"semantic-model", "export", "--model-id", "7"},
       .replies = {Ok(std::string(R"({"model":{"id":7},"entries":[{"id":5,"spec":null}]})"))},
       .requests = {{"GET", m + "/export", "wcfg"}},
       .out = "{\n  \"model\": {\n    \"id\": 7\n  },\n  \"entries\": [\n    {\n      \"id\": 5,\n"
              "      \"spec\": null\n    }\n  ]\n}\n"},
      {.name = "validate sends no body",
       .config = cfg,
       .args = {"semantic-model", "validate", "--model-id", "7"},
       .replies = {Ok(R"({"valid":false,"errors":["bad spec"]})")},
       .requests = {{"POST", m + "/validate", "wcfg"}},
       .out = "{\n  \"errors\": [\n    \"bad spec\"\n  ]\n}\n"},
  });
}

const char kUploadData[] =
    R"({"file_id":"f9","original_name":"a.csv","size":3,"md5":"m","catalog_file":{"volume_id":"4","path":"/x"}})";
const char kUploadOut[] = R"({
  "file_id": "f9",
  "original_name": "a.csv",
  "size": 3,
  "md5": "m",
  "catalog_file": {
    "volume_id": 4,
    "path": "/x"
  }
}
)";

// The upload words send their JSON argument unparsed, byte for byte, as the
// one file part of a multipart body.
TEST_F(SemanticModelTest, UploadsSendTheJSONArgumentAsTheFile) {
  const std::string binary("\x00\x01\r\n--x\xff{", 9);
  const std::string file = WriteFile("in.bin", binary);
  struct Case {
    std::vector<std::string> args;
    std::string target;
    std::string filename;
    std::string content;
  };
  const std::string local = "/semantic-models/local-files/upload";
  const std::vector<Case> cases = {
      {{"upload-local-file", "--filename", "a.csv", "--json", R"({"a": 1} )"}, local, "a.csv", R"({"a": 1} )"},
      {{"upload-local-file", "--filename", "n.txt", "--json", "not json"}, local, "n.txt", "not json"},
      {{"upload-local-file", "--filename", "x.bin", "--json-file", file, "--json", "ignored"}, local, "x.bin", binary},
      {{"upload-local-file", "--filename", "empty.txt"}, local, "empty.txt", ""},
      {{"upload-model-local-file", "--model-id", "7/8", "--filename", "a b.csv", "--json", "1,2\n"},
       "/semantic-models/7%2F8/local-files/upload",
       "a b.csv",
       "1,2\n"},
  };
  for (const Case& c : cases) {
    RawServer raw(Envelope(kUploadData));
    std::vector<std::string> args = {"-endpoint", raw.URL(), "-api-key", "kx_test", "semantic-model"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--workspace-id", "ws1"});
    SCOPED_TRACE(Join(args));
    ExpectUpload(Run(args), raw, {kUploadOut, c.target, "ws1", c.filename, c.content});
  }
  EXPECT_TRUE(server.requests().empty());
}

// KnowledgeService's own checks, in their order, before the workspace check;
// none of them sends anything.
TEST_F(SemanticModelTest, SDKChecks) {
  sdk::KnowledgeService none = client->Knowledge("");
  sdk::KnowledgeService w1 = client->Knowledge("w1");
  pb::SemanticModelInfo info;
  pb::SemanticMutationResult mutation;
  pb::SemanticModelSegmentMutationResult segment;
  pb::SemanticImportResult imported;
  pb::SemanticEntry entry;
  pb::UploadFileResult uploaded;
  sdk::SemanticEntryInput valid;
  valid.Kind = "k";
  valid.Key = "x";
  valid.Spec = json::Any::Bool(false);
  sdk::SemanticEntryInput keyless = valid;
  keyless.Key = "";
  std::istringstream content("abc");

  EXPECT_EQ(none.Create(bg, "", &info), sdk::ErrNameRequired);
  EXPECT_EQ(none.Create(bg, "kb", &info), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(none.Update(bg, "", "", &mutation), sdk::ErrNameRequired);
  EXPECT_EQ(none.Update(bg, "", "kb", &mutation), sdk::ErrIDRequired);
  EXPECT_EQ(none.Update(bg, "7", "kb", &mutation), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(none.DeleteSource(bg, "", "", &mutation), sdk::ErrIDRequired);
  EXPECT_EQ(none.DeleteSource(bg, "7", "", &mutation), sdk::ErrIDRequired);
  EXPECT_EQ(w1.SetCurrentSegmentVersion(bg, "7", "s1", "", {}, &segment), sdk::ErrIDRequired);
  EXPECT_EQ(w1.UpdateSegment(bg, "7", "s1", "", {}, &segment), sdk::ErrIDRequired);
  EXPECT_EQ(none.DeleteSegment(bg, "7", "s1", "g1", {}, &segment), sdk::ErrWorkspaceRequired);

  // Entries are checked before the IDs; an import's first failing entry decides.
  EXPECT_EQ(none.Import(bg, "", {}, &imported), sdk::ErrEntriesRequired);
  EXPECT_EQ(none.Import(bg, "", {valid, keyless, {}}, &imported), sdk::ErrKeyRequired);
  EXPECT_EQ(none.Import(bg, "", {valid}, &imported), sdk::ErrIDRequired);
  EXPECT_EQ(none.Import(bg, "7", {valid}, &imported), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(none.CreateEntry(bg, "", {}, &entry), sdk::ErrKindRequired);
  EXPECT_EQ(none.CreateEntry(bg, "", valid, &entry), sdk::ErrIDRequired);
  EXPECT_EQ(none.UpdateEntry(bg, "7", "", keyless, &mutation), sdk::ErrKeyRequired);
  EXPECT_EQ(none.UpdateEntry(bg, "7", "", valid, &mutation), sdk::ErrIDRequired);

  // Uploads: the model, then the file name, then the reader, all before the
  // workspace.
  EXPECT_EQ(Text(none.UploadLocalFile(bg, "", &content, &uploaded)), "[ErrFilenameRequired] filename is required");
  EXPECT_EQ(Text(none.UploadLocalFile(bg, "a", nullptr, &uploaded)), "[ErrFileReaderRequired] file reader is required");
  EXPECT_EQ(none.UploadModelLocalFile(bg, "", "", nullptr, &uploaded), sdk::ErrIDRequired);
  EXPECT_EQ(Text(none.UploadModelLocalFile(bg, "7", "", &content, &uploaded)),
            "[ErrFilenameRequired] filename is required");
  EXPECT_EQ(none.UploadLocalFile(bg, "a", &content, &uploaded), sdk::ErrWorkspaceRequired);
  EXPECT_TRUE(server.requests().empty());
}

// What the SDK sends for the arguments and options the command line never
// passes.
TEST_F(SemanticModelTest, SDKRequests) {
  sdk::KnowledgeService w1 = client->Knowledge("w1");
  pb::SemanticModelInfo info;
  pb::SemanticModelListResult models;
  pb::SemanticModelSourceListResult sources;
  pb::SemanticModelSourceDocument document;
  pb::SemanticModelSourceGovernanceResult governance;
  pb::SemanticModelSourceExistenceResult existence;
  pb::SemanticMutationResult mutation;
  for (int i = 0; i < 7; ++i) server.Reply(200, Envelope("{}"));
  EXPECT_EQ(w1.Get(bg, "  ", &info), nullptr);
  EXPECT_EQ(w1.List(bg, &models, {sdk::WithPageSize(5), sdk::WithQueryParam("q", "a b")}), nullptr);
  EXPECT_EQ(w1.ListSourcesPage(bg, "7", -1, -5, &sources), nullptr);
  EXPECT_EQ(w1.GetSourceDocument(bg, "7", "s 1", &document, {sdk::WithQueryParam("version_id", "v2")}), nullptr);
  EXPECT_EQ(w1.UpdateSourceGovernance(bg, "7", "s1", &governance,
                                      {sdk::WithSemanticModelSourceGovernanceTags(std::vector<std::string>{"a"}),
                                       sdk::WithSemanticModelSourceGovernanceExpiresAt(9),
                                       sdk::WithSemanticModelSourceGovernanceClearExpiresAt()}),
            nullptr);
  EXPECT_EQ(w1.CheckSourceExistence(bg, "7", std::nullopt, std::nullopt, &existence), nullptr);
  EXPECT_EQ(w1.Update(bg, "7", "kb", &mutation, {sdk::WithSemanticModelDescription("d")}), nullptr);
  const std::vector<ExpectedRequest> want = {
      {"GET", "/semantic-models/%20%20", "w1"},
      {"GET", "/semantic-models?page_size=5&q=a+b", "w1"},
      {"GET", "/semantic-models/7/sources?page=-1&page_size=-5", "w1"},
      {"GET", "/semantic-models/7/sources/s%201/document?version_id=v2", "w1"},
      {"PATCH", "/semantic-models/7/sources/s1/governance", "w1", R"({"expires_at":null,"tags":["a"]})"},
      {"POST", "/semantic-models/7/sources/existence", "w1", R"({"file_ids":null,"table_ids":null})"},
      {"PUT", "/semantic-models/7", "w1", R"({"description":"d","name":"kb"})"},
  };
  auto got = server.requests();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(want[i].target);
    ExpectRequest(got[i], want[i]);
  }
}

// Replies a record cannot hold fail the command after the request.
TEST_F(SemanticModelTest, RepliesThatFail) {
  ExpectFailures(
      "semantic-model",
      {
          {{"list-entries", "--model-id", "7"},
           Envelope(R"({"total":2147483648})"),
           "Error: unmarshal product response data: invalid value for int32 field total: 2147483648\n"},
          {{"list-sources", "--model-id", "7"},
           Envelope(R"({"items":[{"sourceId":"s1"}]})"),
           "Error: unmarshal product response data: unknown field \"sourceId\"\n"},
          {{"get", "--model-id", "7"},
           R"({"code":0,"msg":"ok"})",
           "Error: [ErrResponseInvalid] product response envelope missing data\n"},
          {{"validate", "--model-id", "7"}, R"({"code":400123,"msg":"bad model"})", "Error: [400123] bad model\n"},
      });
}

// JSON arguments: a null or missing argument is the empty input, member names
// match without regard to case only, and the file wins over the text.
TEST_F(SemanticModelTest, JSONArguments) {
  const std::string m = "/semantic-models/7";
  const std::string seg = m + "/sources/s1/segments/g1";
  const std::string emptyFile = WriteFile("empty.json", "");
  const std::string baseFile = WriteFile("base.json", kBaseJSON);
  const ScriptedResponse document = Ok(R"({})");
  const char kEmptyBase[] = R"({"base_index_version":0,"base_segment_version_id":""})";
  const std::vector<std::string> del = {"semantic-model", "delete-segment",
                                        "--workspace-id", "ws1",
                                        "--model-id",     "7",
                                        "--source-id",    "s1",
                                        "--segment-id",   "g1"};
  auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
  };
  RunCases({
      {.name = "JSON null is no input",
       .args = with(del, {"--json", "null"}),
       .replies = {document},
       .requests = {{"DELETE", seg, "ws1", kEmptyBase}},
       .out = "{}\n"},
      {.name = "the request-body keys fill nothing",
       .args = with(del, {"--json", R"({"base_segment_version_id":"v2","base_index_version":4})"}),
       .replies = {document},
       .requests = {{"DELETE", seg, "ws1", kEmptyBase}},
       .out = "{}\n"},
      {.name = "an empty --json-file is no input, whatever --json holds",
       .args = with(del, {"--json", kBaseJSON, "--json-file", emptyFile}),
       .replies = {document},
       .requests = {{"DELETE", seg, "ws1", kEmptyBase}},
       .out = "{}\n"},
      {.name = "--json-file wins over --json",
       .args = with(del, {"--json", "[", "--json-file", baseFile}),
       .replies = {document},
       .requests = {{"DELETE", seg, "ws1", kBaseBody}},
       .out = "{}\n"},
      {.name = "create-with-sources with JSON null sends no sources",
       .args = {"semantic-model", "create-with-sources", "--workspace-id", "ws1", "--name", "kb", "--json", "null",
                "--image-index-enabled=false"},
       .replies = {Ok(R"({})")},
       .requests = {{"POST", "/semantic-models/create-with-sources", "ws1", R"({"name":"kb","sources":[]})"}},
       .out = "{}\n"},
      {.name = "preview without JSON sends an empty list",
       .args = {"semantic-model", "preview-source-selection-counts", "--workspace-id", "ws1"},
       .replies = {Ok(R"({})")},
       .requests = {{"POST", "/semantic-models/source-selections/preview", "ws1", R"({"source_selections":[]})"}},
       .out = "{}\n"},
      {.name = "create-empty with an empty description passes no option",
       .args = {"semantic-model", "create-empty", "--workspace-id", "ws1", "--name", "kb", "--description", ""},
       .replies = {Ok(R"({})")},
       .requests = {{"POST", "/semantic-models/create-empty", "ws1", R"({"name":"kb"})"}},
       .out = "{}\n"},
      {.name = "a blank --file-i-ds sends null, a blank --table-i-ds []",
       .args = {"semantic-model", "check-source-existence", "--workspace-id", "ws1", "--model-id", "7", "--file-i-ds",
                " "},
       .replies = {Ok(R"({})")},
       .requests = {{"POST", m + "/sources/existence", "ws1", R"({"file_ids":null,"table_ids":[]})"}},
       .out = "{}\n"},
      {.name = "a single comma sends an empty file list",
       .args = {"semantic-model", "check-source-existence", "--workspace-id", "ws1", "--model-id", "7", "--file-i-ds",
                ",", "--table-i-ds", "x"},
       .replies = {Ok(R"({})")},
       .requests = {{"POST", m + "/sources/existence", "ws1", R"({"file_ids":[],"table_ids":[]})"}},
       .out = "{}\n"},
      {.name = "list-sources-page asks for page 0 by default",
       .args = {"semantic-model", "list-sources-page", "--workspace-id", "ws1", "--model-id", "7"},
       .replies = {Ok(R"({})")},
       .requests = {{"GET", m + "/sources?page=0&page_size=0", "ws1"}},
       .out = "{}\n"},
      {.name = "a spec of false is a spec, and a null table list sends none",
       .args = {"semantic-model", "update-entry", "--workspace-id", "ws1", "--model-id", "7", "--entry-id", "e1",
                "--json", R"({"Kind":"k","Key":"x","Spec":false,"Tables":null})"},
       .replies = {Ok(R"({"updated":false})")},
       .requests = {{"PUT", m + "/entries/e1", "ws1", R"({"key":"x","kind":"k","spec":false})"}},
       .out = "{}\n"},
  });
}

// What is refused before anything is sent: the workspace first, then the
// JSON argument, then the service's own checks in their order.
TEST_F(SemanticModelTest, Refusals) {
  const std::string missing = home() + "/missing.json";
  ExpectRefused(
      {"semantic-model"},
      {
          {{"import", "--workspace-id", "ws1", "--model-id", "7"},
           "Error: [ErrEntriesRequired] entries are required\n"},
          {{"import", "--workspace-id", "ws1", "--json", "[]"}, "Error: [ErrEntriesRequired] entries are required\n"},
          {{"import", "--workspace-id", "ws1", "--model-id", "7", "--json",
            R"([{"Kind":"a","Key":"b","Spec":1},{"Kind":"a","Spec":1},{"Spec":1}])"},
           "Error: [ErrKeyRequired] key is required\n"},
          {{"import", "--workspace-id", "ws1", "--json", R"([{"Kind":"a","Key":"b","Spec":1}])"},
           "Error: [ErrIDRequired] id is required\n"},
          {{"create-entry", "--workspace-id", "ws1", "--model-id", "7"}, "Error: [ErrKindRequired] kind is required\n"},
          {{"create-entry", "--workspace-id", "ws1", "--json", R"({"key":"k","spec":1})"},
           "Error: [ErrKindRequired] kind is required\n"},
          {{"create-entry", "--workspace-id", "ws1", "--json", R"({"kind":"k","spec":1})"},
           "Error: [ErrKeyRequired] key is required\n"},
          {{"create-entry", "--workspace-id", "ws1", "--json", R"({"kind":"k","key":"x","spec":null})"},
           "Error: [ErrSpecRequired] spec is required\n"},
          {{"create-entry", "--workspace-id", "ws1", "--json", R"({"kind":"k","key":"x","spec":{}})"},
           "Error: [ErrIDRequired] id is required\n"},
          {{"update-entry", "--workspace-id", "ws1", "--model-id", "7"}, "Error: [ErrKindRequired] kind is required\n"},
          {{"update-entry", "--workspace-id", "ws1", "--model-id", "7", "--json", R"({"kind":"k","key":"x","spec":1})"},
           "Error: [ErrIDRequired] id is required\n"},
          {{"get", "--workspace-id", "ws1", "7"}, "Error: [ErrIDRequired] id is required\n"},
          {{"get", "--workspace-id", "ws1", "7", "--model-id", "7"}, "Error: [ErrIDRequired] id is required\n"},
          {{"create", "--workspace-id", "ws1"}, "Error: [ErrNameRequired] name is required\n"},
          {{"update", "--workspace-id", "ws1"}, "Error: [ErrNameRequired] name is required\n"},
          {{"update", "--workspace-id", "ws1", "--name", "kb"}, "Error: [ErrIDRequired] id is required\n"},
          {{"delete-source", "--workspace-id", "ws1", "--model-id", "7"}, "Error: [ErrIDRequired] id is required\n"},
          {{"set-current-segment-version", "--workspace-id", "ws1", "--model-id", "7", "--source-id", "s1"},
           "Error: [ErrIDRequired] id is required\n"},
          {{"upload-local-file", "--workspace-id", "ws1", "--json", "x"},
           "Error: [ErrFilenameRequired] filename is required\n"},
          {{"upload-model-local-file", "--workspace-id", "ws1", "--filename", "a.txt"},
           "Error: [ErrIDRequired] id is required\n"},
          {{"append-sources", "--workspace-id", "ws1", "--model-id", "7", "--json", R"({"SourceType":"file"})"},
           JSONValueError("object", "[]SemanticModelSourceInput")},
          {{"append-sources", "--workspace-id", "ws1", "--model-id", "7", "--json", R"([{"VolumeID":1.5}])"},
           JSONFieldError("number 1.5", "SemanticModelSourceInput.VolumeID", "int64")},
          {{"create-segment", "--workspace-id", "ws1", "--json", R"({"Content":7})"},
           JSONFieldError("number 7", "SemanticModelSegmentCreateInput.Content", "string")},
          {{"create-entry", "--workspace-id", "ws1", "--json", R"({"Kind":"k","Key":"x","Spec":{"a":[1e400]}})"},
           JSONFieldError("number 1e400", "SemanticEntryInput.Spec", "float64")},
          {{"get", "--workspace-id", "ws1", "--model-id", ".."},
           "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n"},
          {{"reembed-segments", "--workspace-id", "ws1", "--json", "[1]"},
           JSONValueError("array", "SemanticModelSegmentBase")},
          {{"import", "--workspace-id", "ws1", "--json", "{"}, "Error: parse --json: unexpected end of JSON input\n"},
          {{"import", "--workspace-id", "ws1", "--json", "[]", "--json-file", missing},
           "Error: open " + missing + ": no such file or directory\n"},
      });
  ExpectNoWorkspace({
      {"semantic-model", "list"},
      {"semantic-model", "import", "--json", "["},
      {"semantic-model", "upload-local-file", "--json-file", missing},
  });
}

TEST(SemanticRecords, Schema) {
  const char want[] =
      R"(SemanticModelSourceCounts: files=1 int64 json=files; tables=2 int64 json=tables; total=3 int64 json=total
SemanticModelInfo: id=1 int64 json=id; name=2 string json=name; description=3 string json=description; tables=4 google.protobuf.Value json=tables; files=5 google.protobuf.Value json=files; created_at=6 int64 json=created_at; updated_at=7 int64 json=updated_at; source_counts=8 SemanticModelSourceCounts json=source_counts
SemanticModelListResult: items=1 repeated SemanticModelInfo json=items; total=2 int64 json=total; next_page_token=3 string json=next_page_token
SemanticModelTagStat: tag=1 string json=tag; count=2 int64 json=count
SemanticModelTagListResult: items=1 repeated SemanticModelTagStat json=items
SemanticEntry: id=1 int64 json=id; kind=2 string json=kind; key=3 string json=key; tables=4 repeated string json=tables; spec=5 google.protobuf.Value json=spec; created_at=6 int64 json=created_at; updated_at=7 int64 json=updated_at
SemanticEntryListResult: items=1 repeated SemanticEntry json=items; total=2 int32 json=total; next_page_token=3 string json=next_page_token
SemanticMutationResult: updated=1 bool json=updated; deleted=2 bool json=deleted
SemanticImportResult: imported=1 int32 json=imported; model_id=2 int64 json=model_id
SemanticExportResult: model=1 SemanticModelInfo json=model; entries=2 repeated SemanticEntry json=entries
SemanticValidateResult: valid=1 bool json=valid; errors=2 repeated string json=errors
KnowledgeBaseDataDomain: model_id=1 int64 json=model_id; catalog_id=2 int64 json=catalog_id; database_id=3 int64 json=database_id; raw_volume_id=4 int64 json=raw_volume_id; processed_volume_id=5 int64 json=processed_volume_id; ensure_status=6 string json=ensure_status; last_ensure_error=7 string json=last_ensure_error; last_checked_at=8 int64 json=last_checked_at
SemanticModelSource: row_id=1 string json=row_id; source_id=2 string json=source_id; source_type=3 string json=source_type; model_id=4 int64 json=model_id; resource_id=5 string json=resource_id; source_resource_id=6 string json=source_resource_id; kb_resource_id=7 string json=kb_resource_id; source_file_id=8 string json=source_file_id; kb_file_id=9 string json=kb_file_id; source_table_id=10 int64 json=source_table_id; kb_table_id=11 int64 json=kb_table_id; display_name=12 string json=display_name; path=13 repeated string json=path; source_path=14 string json=source_path; db_name=15 string json=db_name; table_name=16 string json=table_name; size_bytes=17 int64 json=size_bytes; row_count=18 int64 json=row_count; ingest_status=19 string json=ingest_status; enabled=20 bool json=enabled; expires_at=21 int64 json=expires_at; expired=22 bool json=expired; effective_enabled=23 bool json=effective_enabled; force_enabled_after_expiry=24 bool json=force_enabled_after_expiry; tags=25 repeated string json=tags; segment_version_id=26 string json=segment_version_id; index_version=27 int64 json=index_version; created_by=28 string json=created_by; updated_by=29 string json=updated_by; updated_at=30 int64 json=updated_at; error=31 string json=error; governance_status=32 string json=governance_status; legacy_origin=33 string json=legacy_origin
KnowledgeBaseSourceJobRun: job_id=1 string json=job_id; source_id=2 string json=source_id; model_id=3 int64 json=model_id; job_type=4 string json=job_type; job_status=5 string json=job_status; idempotency_key=6 string json=idempotency_key; operation_id=7 string json=operation_id; workflow_execution_id=8 string json=workflow_execution_id; source_file_id=9 string json=source_file_id; kb_file_id=10 string json=kb_file_id; source_table_id=11 int64 json=source_table_id; kb_table_id=12 int64 json=kb_table_id; retry_count=13 int64 json=retry_count; next_retry_at=14 int64 json=next_retry_at; error=15 string json=error; created_at=16 int64 json=created_at; updated_at=17 int64 json=updated_at
KnowledgeBaseSourceJobView: job_id=1 string json=job_id; source_id=2 string json=source_id; job_status=3 string json=job_status; source_file_id=4 string json=source_file_id; kb_file_id=5 string json=kb_file_id; source_table_id=6 int64 json=source_table_id; kb_table_id=7 int64 json=kb_table_id; error=8 string json=error; updated_at=9 int64 json=updated_at; reconcile_required=10 bool json=reconcile_required
SemanticModelWithSourcesResult: model=1 SemanticModelInfo json=model; data_domain=2 KnowledgeBaseDataDomain json=data_domain; sources=3 repeated SemanticModelSource json=sources; jobs=4 repeated KnowledgeBaseSourceJobRun json=jobs
SemanticModelEmptyResult: model=1 SemanticModelInfo json=model; data_domain=2 KnowledgeBaseDataDomain json=data_domain
SemanticModelAppendSourcesResult: data_domain=1 KnowledgeBaseDataDomain json=data_domain; sources=2 repeated SemanticModelSource json=sources; jobs=3 repeated KnowledgeBaseSourceJobRun json=jobs
SemanticModelSourceListResult: items=1 repeated SemanticModelSource json=items; total=2 int32 json=total; legacy_backfill_required=3 bool json=legacy_backfill_required; page=4 int32 json=page; page_size=5 int32 json=page_size
SemanticModelSourceSelectionPreviewResult: file_count=1 int32 json=file_count; table_count=2 int32 json=table_count; total_count=3 int32 json=total_count
SemanticModelSourceJobListResult: items=1 repeated KnowledgeBaseSourceJobView json=items; total=2 int32 json=total; reconcile_required=3 bool json=reconcile_required
SemanticModelSourceExistenceResult: file_ids=1 repeated string json=file_ids; table_ids=2 repeated int64 packed json=table_ids
SemanticModelSourcePreview: available=1 bool json=available; content=2 string json=content; reason=3 string json=reason
SemanticModelSourceFileInfo: tags=1 repeated string json=tags; expires_at=2 int64 json=expires_at; enabled=3 bool json=enabled; expired=4 bool json=expired; effective_enabled=5 bool json=effective_enabled; force_enabled_after_expiry=6 bool json=force_enabled_after_expiry; index_version=7 int64 json=index_version; segment_version_id=8 string json=segment_version_id
SemanticModelSegmentStatus: available=1 bool json=available; reason=2 string json=reason; total=3 int32 json=total
SemanticModelSegmentVersion: version_id=1 string json=version_id; current=2 bool json=current; index_version=3 int64 json=index_version; base_version_id=4 string json=base_version_id; base_index_version=5 int64 json=base_index_version; status=6 string json=status; source=7 string json=source; chunk_count=8 int64 json=chunk_count; enabled_chunk_count=9 int64 json=enabled_chunk_count; created_by=10 string json=created_by; updated_by=11 string json=updated_by; created_at=12 int64 json=created_at; updated_at=13 int64 json=updated_at
SemanticModelSegment: segment_id=1 string json=segment_id; version_id=2 string json=version_id; model_id=3 int64 json=model_id; source_id=4 string json=source_id; kb_file_id=5 string json=kb_file_id; index_version=6 int64 json=index_version; level=7 string json=level; chunk_index=8 int64 json=chunk_index; chunk_id=9 string json=chunk_id; content=10 string json=content; ocr_text=11 string json=ocr_text; image_description=12 string json=image_description; image_file_id=13 string json=image_file_id; page_image_file_id=14 string json=page_image_file_id; bbox=15 google.protobuf.Value json=bbox; word_count=16 int64 json=word_count; recall_count=17 int64 json=recall_count; enabled=18 bool json=enabled; metadata=19 google.protobuf.Value json=metadata; created_at=20 int64 json=created_at; updated_at=21 int64 json=updated_at
SemanticModelSourceDocument: source=1 SemanticModelSource json=source; preview=2 SemanticModelSourcePreview json=preview; file_info=3 SemanticModelSourceFileInfo json=file_info; segment_status=4 SemanticModelSegmentStatus json=segment_status; current_segment_version_id=5 string json=current_segment_version_id; current_index_version=6 int64 json=current_index_version; selected_segment_version_id=7 string json=selected_segment_version_id; selected_index_version=8 int64 json=selected_index_version; segment_versions=9 repeated SemanticModelSegmentVersion json=segment_versions; segments=10 repeated SemanticModelSegment json=segments
SemanticModelSegmentMutationResult: document=1 SemanticModelSourceDocument json=document
SemanticModelSourceGovernanceResult: source=1 SemanticModelSource json=source
)";
  ExpectSchema(pb::SemanticModelInfo::descriptor()->file(), "product/semantic.proto", {"google/protobuf/struct.proto"},
               want);
}

// Only the snake_case member names are read; free-form nulls print as null,
// record nulls not at all, and empty members are left out.
TEST(SemanticRecords, DecodeAndPrint) {
  pb::SemanticModelSourceListResult sources;
  pb::SemanticModelInfo model;
  pb::SemanticMutationResult mutation;
  pb::SemanticEntryListResult entries;
  pb::SemanticModelListResult models;
  pb::SemanticModelSegmentMutationResult segment;
  const std::vector<RecordCase> cases = {
      {"source_id decodes", &sources, R"({"items":[{"source_id":"s1"}]})",
       "{\n  \"items\": [\n    {\n      \"source_id\": \"s1\"\n    }\n  ]\n}\n", ""},
      {"sourceId is unknown", &sources, R"({"items":[{"sourceId":"s1"}]})", "", "sourceId"},
      {"nextPageToken is unknown", &models, R"({"nextPageToken":"n"})", "", "nextPageToken"},
      {"a free-form null prints as null, a record null not at all", &model,
       R"({"id":1,"tables":null,"source_counts":null})", "{\n  \"id\": 1,\n  \"tables\": null\n}\n", ""},
      {"two false flags print as {}", &mutation, R"({"updated":false,"deleted":false})", "{}\n", ""},
      {"an entry total beyond 32 bits fails", &entries, R"({"total":2147483648})", "", "total"},
      {"a model total beyond 32 bits decodes", &models, R"({"total":2147483648})", "{\n  \"total\": 2147483648\n}\n",
       ""},
      {"a segment metadata tree prints with sorted keys", &segment,
       R"({"document":{"segments":[{"metadata":{"b":1,"a":[true,null]}}]}})",
       "{\n  \"document\": {\n    \"segments\": [\n      {\n        \"metadata\": {\n"
       "          \"a\": [\n            true,\n            null\n          ],\n          \"b\": 1\n"
       "        }\n      }\n    ]\n  }\n}\n",
       ""},
  };
  testing::ExpectDecodeAndPrint(cases);
}

std::string Compact(const json::Any& v) {
  std::string out;
  Err e = json::Marshal(v, &out);
  EXPECT_EQ(e, nullptr);
  return out;
}

// The body builders for the options and inputs the command line never sets.
TEST(KnowledgeBodies, OptionsAndInputs) {
  using namespace sdk;
  const json::Any tree = json::Any::Map().Set("a", json::Any::Double(1));
  struct Case {
    std::string name;
    json::Any body;
    std::string want;
  };
  SemanticModelSourceSelectionInput filtered;
  filtered.Filters.FileExt = std::vector<std::string>{"pdf"};
  filtered.SelectedTableIDs = std::vector<int64_t>{};
  SemanticModelSourceSelectionInput named;
  named.Filters.TableName = "t";
  named.Filters.FileName = "f";
  named.SelectedFileIDs = std::vector<std::string>{"f1"};
  SemanticModelSourceInput typed;
  typed.SourceType = "file";
  SemanticModelSourceInput negative;
  negative.VolumeID = -1;
  SemanticModelSegmentCreateInput create;
  create.Content = "";
  create.BBox = json::Any::Array();
  SemanticEntryInput entry;
  entry.Kind = "k";
  entry.Spec = json::Any::Map();
  entry.Tables = std::vector<std::string>{};
  const std::vector<Case> cases = {
      {"model with every option",
       semanticModelBody(
           "kb", {WithSemanticModelDescription(""), WithSemanticModelTables(tree), WithSemanticModelFiles(tree)}),
       R"({"description":"","files":{"a":1},"name":"kb","tables":{"a":1}})"},
      {"a null tree leaves its key out, also over an earlier value",
       semanticModelBody("kb", {WithSemanticModelTables(tree), WithSemanticModelTables(json::Any()),
                                WithSemanticModelFiles(json::Any())}),
       R"({"name":"kb"})"},
      {"with sources and no sources or options", semanticModelWithSourcesBody("kb", {}, {}),
       R"({"name":"kb","sources":[]})"},
      {"with sources and every option",
       semanticModelWithSourcesBody(
           "kb", {typed},
           {WithSemanticModelWithSourcesDescription("d"), WithSemanticModelWithSourcesFiles(tree),
            WithSemanticModelWithSourcesImageIndexEnabled(false)}),
       R"({"description":"d","files":{"a":1},"image_index_enabled":false,"name":"kb",)"
       R"("sources":[{"source_type":"file"}]})"},
      {"empty model, a later option wins",
       semanticModelEmptyBody(
           "kb", {WithSemanticModelEmptyImageIndexEnabled(true), WithSemanticModelEmptyImageIndexEnabled(false)}),
       R"({"image_index_enabled":false,"name":"kb"})"},
      {"a source with a negative volume", semanticModelSourcesBody({negative}),
       R"([{"source_type":"","volume_id":-1}])"},
      {"filters holding only the extensions", semanticModelSourceSelectionsBody({filtered}),
       R"([{"all_selected":false,"filters":{"file_ext":["pdf"]},"kind":""}])"},
      {"filters with both names", semanticModelSourceSelectionsBody({named}),
       R"([{"all_selected":false,"filters":{"file_name":"f","table_name":"t"},"kind":"","selected_file_ids":["f1"]}])"},
      {"governance without options", semanticModelSourceGovernanceBody({}), "{}"},
      {"governance clears the expiry whatever was set",
       semanticModelSourceGovernanceBody(
           {WithSemanticModelSourceGovernanceClearExpiresAt(), WithSemanticModelSourceGovernanceExpiresAt(5)}),
       R"({"expires_at":null})"},
      {"governance with every other option",
       semanticModelSourceGovernanceBody({WithSemanticModelSourceGovernanceTags(std::vector<std::string>{}),
                                          WithSemanticModelSourceGovernanceExpiresAt(0),
                                          WithSemanticModelSourceGovernanceEnabled(false),
                                          WithSemanticModelSourceGovernanceForceEnabledAfterExpiry(true)}),
       R"({"enabled":false,"expires_at":0,"force_enabled_after_expiry":true,"tags":[]})"},
      {"governance tags given as no list",
       semanticModelSourceGovernanceBody({WithSemanticModelSourceGovernanceTags(std::nullopt)}), R"({"tags":null})"},
      {"a created segment with an empty text and an empty box", semanticModelSegmentCreateBody(create),
       R"({"base_index_version":0,"base_segment_version_id":"","bbox":[],"content":""})"},
      {"an updated segment without texts", semanticModelSegmentUpdateBody({}),
       R"({"base_index_version":0,"base_segment_version_id":""})"},
      {"an entry with an empty table list", semanticEntryBody(entry), R"({"key":"","kind":"k","spec":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compact(c.body), c.want);
  }
}

TEST(KnowledgeBodies, EntryChecks) {
  using sdk::SemanticEntryInput;
  struct Case {
    std::string kind, key;
    json::Any spec;
    Err want;
  };
  const std::vector<Case> cases = {
      {"", "", json::Any(), sdk::ErrKindRequired},   {"k", "", json::Any(), sdk::ErrKeyRequired},
      {"k", "x", json::Any(), sdk::ErrSpecRequired}, {"k", "x", json::Any::Bool(false), nullptr},
      {"k", "x", json::Any::String(""), nullptr},    {"k", "x", json::Any::Double(0), nullptr},
      {" ", " ", json::Any::Array(), nullptr},
  };
  for (const Case& c : cases) {
    SemanticEntryInput e;
    e.Kind = c.kind;
    e.Key = c.key;
    e.Spec = c.spec;
    EXPECT_EQ(e.Validate(), c.want) << c.kind << "/" << c.key;
    EXPECT_EQ(sdk::validateSemanticEntry(e), c.want);
  }
}

}  // namespace
}  // namespace dux::testing

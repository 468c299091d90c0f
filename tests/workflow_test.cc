// The `workflow` group end to end: apps and deployments, runs, run details
// and node reruns, with WorkflowService underneath them.
#include "product-sdk/workflow/workflow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/group.h"
#include "support/api_case.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

// The fixture adds no members of its own. Every test below relies on what ApiCaseTest supplies:
// the case runners, the client, the bg context, and a server that is primed with replies and
// records each request it receives.
class WorkflowTest : public ApiCaseTest {};

// This is the base path of the workflow app endpoints. Deployment goes to a sibling path under
// /workflow/v2, not under this one, so the deploy cases spell that path out in full.
const char kApps[] = "/workflow/v2/workflow-apps";

// The `rest` argument is appended as given, with no separator added. For example, App("/w1/pause")
// yields "/workflow/v2/workflow-apps/w1/pause", and App("") is the bare collection path that list
// expects.
std::string App(const std::string& rest) { return kApps + rest; }

TEST_F(WorkflowTest, GroupUsageText) {
  // The raw group usage is loaded here so the column padding of single rows can be checked byte
  // for byte below. ExpectGroupUsage does the whole-text comparison.
  const std::string text = TestData("usage/workflow.txt");
  ExpectGroupUsage("workflow", "get");
  // The longest words are followed by one blank, a 31-character word by two.
  EXPECT_NE(text.find("\n  create-target-artifact-node-revision-rerun "
                      "WorkflowService.CreateTargetArtifactNodeRevisionRerun\n"),
            std::string::npos);
  // Each search includes the leading newline, the two-space indent and the trailing newline. Each
  // can therefore only match one complete row, never part of a longer word or a wrapped line.
  EXPECT_NE(text.find("\n  invoke-workflow-dynamic-service  WorkflowService.InvokeWorkflowDynamicService\n"),
            std::string::npos);
}

// Every built word's usage, split from one file of the exact bytes.
TEST_F(WorkflowTest, WordUsageTexts) {
  // One data file holds the exact usage bytes of every word. SplitWordUsages cuts it into per-word
  // texts, so adding a word means adding its block to that file.
  const std::vector<WordUsage> words = SplitWordUsages("workflow", TestData("workflow/word_usage.txt"));
  // The count pins how many words the workflow group builds. A word added or removed without
  // updating the data file fails here first, before any text is compared.
  ASSERT_EQ(words.size(), 33u);
  // Each split text is compared against what that word actually prints for its usage.
  ExpectWordUsages("workflow", words);
}

// Words match whole and with their case: a near miss of a listed word
// (another case, a trailing space) is unknown like any other.
TEST_F(WorkflowTest, UnknownWords) {
  // Every string in the first list is expected to be refused as an unknown word. The second list
  // is passed as extra arguments with each one and supplies a workspace ID, so that is not what
  // causes the refusal.
  ExpectUnknownWords("workflow", {"help", "List", "-help", "", "get ", "Workitem-catalog", "delete-workflow-template "},
                     {"--workspace-id", "w1"});
}

// This is the printed form of the `get` reply further down. runtime_fields and runtime_layout come
// out as input_form and form_layout. The keys inside input_form are sorted, so b then a becomes a
// then b. The text time 2024-01-02T03:04:05Z becomes seconds 1704164645 (1704067200 for New Year's
// Day, plus 86400, 10800, 240 and 5). The string volume_id "42" prints as the number 42. The
// top-level fields follow schema order, not alphabetical order.
const char kWorkflowOut[] = R"({
  "workflow": {
    "id": "a/b c",
    "name": "Daily",
    "input_form": {
      "a": [
        true,
        null
      ],
      "b": 1
    },
    "form_layout": {},
    "created_at": {
      "seconds": 1704164645
    },
    "trigger_summary": {
      "volume_id": 42
    }
  }
}
)";

TEST_F(WorkflowTest, AppsAndDeployments) {
  RunCases({
      {.name = "list sends no query and prints the list",
       .config = kRoleConfig,
       .args = {"workflow", "list"},
       .replies = {Ok(
           R"({"total":1,"workflows":[{"id":"w1","available_actions":["run"],"parameter_summary":)"
           R"({"total_fields":0,"missing_required_field_ids":["f"]},"execution_summary":{"latest_execution_at":"t"}}]})")},
       .requests = {{"GET", App(""), "w1", std::nullopt, "12"}},
       .out = "{\n  \"total\": 1,\n  \"workflows\": [\n    {\n      \"id\": \"w1\",\n      \"available_actions\": [\n"
              "        \"run\"\n      ],\n      \"parameter_summary\": {\n        \"missing_required_field_ids\": [\n"
              "          \"f\"\n        ]\n      },\n      \"execution_summary\": {\n        \"latest_execution_at\": "
              "\"t\"\n"
              "      }\n    }\n  ]\n}\n"},
      {.name = "deploy sends the name and the definition untrimmed",
       .args = {"workflow", "deploy", "--workspace-id", "w2", "--name", " n ", "--dsl-yaml", "a: 1\nb: <x>"},
       .replies = {Ok(R"({"workflow":{"id":"w9","name":" n "},"deployment":{"b":1,"a":"x"},"warnings":["w"]})")},
       .requests = {{"POST", "/workflow/v2/workflow-deployments", "w2",
                     R"({"dsl_yaml":"a: 1\nb: \u003cx\u003e","name":" n "})"}},
       .out = "{\n  \"workflow\": {\n    \"id\": \"w9\",\n    \"name\": \" n \"\n  },\n  \"deployment\": {\n    \"a\": "
              "\"x\",\n"
              "    \"b\": 1\n  },\n  \"warnings\": [\n    \"w\"\n  ]\n}\n"},
      {.name = "get escapes the ID as one segment and prints the runtime names under the schema names",
       .config = kRoleConfig,
       .args = {"workflow", "get", "--workflow-id", "a/b c"},
       .replies = {Ok(
           R"({"workflow":{"id":"a/b c","name":"Daily","runtime_fields":{"b":1,"a":[true,null]},)"
           R"("runtime_layout":{},"created_at":"2024-01-02T03:04:05Z","trigger_summary":{"volume_id":"42"}}})")},
       .requests = {{"GET", App("/a%2Fb%20c"), "w1", std::nullopt, "12"}},
       .out = kWorkflowOut},
      {.name = "update sends PATCH {}",
       .args = {"workflow", "update", "--workspace-id", "w2", "--workflow-id", "w1"},
       .replies = {Ok(R"({"workflow":{"id":"w1"}})")},
       .requests = {{"PATCH", App("/w1"), "w2", "{}"}},
       .out = "{\n  \"workflow\": {\n    \"id\": \"w1\"\n  }\n}\n"},
      {.name = "delete prints the returned record",
       .args = {"workflow", "delete", "--workspace-id", "w2", "--workflow-id", "w1"},
       .replies = {Ok(R"({"deleted":true})")},
       .requests = {{"DELETE", App("/w1"), "w2"}},
       .out = "{\n  \"deleted\": true\n}\n"},
      {.name = "pause sends no body",
       .args = {"workflow", "pause", "--workspace-id", "w2", "--workflow-id", "w1"},
       .replies = {Ok(R"({"workflow":{"status":"paused"}})")},
       .requests = {{"POST", App("/w1/pause"), "w2"}},
       .out = "{\n  \"workflow\": {\n    \"status\": \"paused\"\n  }\n}\n"},
      {.name = "resume sends no body",
       .args = {"workflow", "resume", "--workspace-id", "w2", "--workflow-id", "w1"},
       .replies = {Ok(R"({"workflow":{"status":"active"}})")},
       .requests = {{"POST", App("/w1/resume"), "w2"}},
       .out = "{\n  \"workflow\": {\n    \"status\": \"active\"\n  }\n}\n"},
      {.name = "run sends {} and prints the run handle",
       .args = {"workflow", "run", "--workspace-id", "w2", "--workflow-id", "w1"},
       .replies = {Ok(R"({"workflow_run":{"execution_id":"e1","status":"running","available_actions":[]}})")},
       .requests = {{"POST", App("/w1/executions"), "w2", "{}"}},
       .out = "{\n  \"workflow_run\": {\n    \"execution_id\": \"e1\",\n    \"status\": \"running\"\n  }\n}\n"},
      {.name = "the -o switch changes nothing",
       .args = {"-o", "workflow", "delete", "--workspace-id", "w2", "--workflow-id", "w1"},
       .replies = {Ok(R"({"deleted":true})")},
       .requests = {{"DELETE", App("/w1"), "w2"}},
       .out = "{\n  \"deleted\": true\n}\n"},
      {.name = "a success with an empty body prints an empty record",
       .args = {"workflow", "delete", "--workspace-id", "w2", "--workflow-id", "w1"},
       .replies = {Response(200, "")},
       .requests = {{"DELETE", App("/w1"), "w2"}},
       .out = "{}\n"},
  });
}

TEST_F(WorkflowTest, Runs) {
  // This is the path of run e1 of workflow w1. Most of the action words extend it with a suffix
  // such as /pause or /result.
  const std::string run = App("/w1/executions/e1");
  // Several words return the same execution envelope. They share this reply and its printed form
  // below, so the cases differ only in method and path.
  const std::string detail = R"({"execution":{"execution_id":"e1","status":"running"}})";
  const std::string detailOut =
      "{\n  \"execution\": {\n    \"execution_id\": \"e1\",\n    \"status\": \"running\"\n  }\n}\n";
  // These are the options that name one run of one workflow. They are appended after the word by
  // cmd.
  const std::vector<std::string> ids = {"--workflow-id", "w1", "--execution-id", "e1"};
  // cmd builds the arguments for a word that needs both IDs: group, word, then the four ID
  // arguments unless withIDs is false. It captures ids by reference, so ids must outlive every
  // call. Here both live until the test ends.
  auto cmd = [&ids](const std::string& word, bool withIDs = true) {
    std::vector<std::string> args = {"workflow", word};
    if (withIDs) args.insert(args.end(), ids.begin(), ids.end());
    return args;
  };
  // list-runs shows that a started_at time with a fraction is printed as seconds and nanos: .25 s
  // becomes 250000000 nanos. list-all-runs prints {} because total 0 and an empty list are both
  // dropped. In get-run-result, the string "250" prints as the number 250, started_at stays text,
  // the null trace disappears, and node fields follow schema order. batch-retry trims the IDs and
  // splits "e1, e2,,e3" into three, discarding the empty piece. With --all-failed, the blank list
  // " , " sends all_failed instead. A false or zero reply prints {}.
  RunCases({
      {.name = "list-runs",
       .config = kRoleConfig,
       .args = {"workflow", "list-runs", "--workflow-id", "w1"},
       .replies = {Ok(R"({"total":2,"executions":[{"execution_id":"e1","started_at":"2024-01-02T03:04:05.25Z",)"
                      R"("dispatch_job_id":"d1"}]})")},
       .requests = {{"GET", App("/w1/executions"), "w1", std::nullopt, "12"}},
       .out =
           "{\n  \"total\": 2,\n  \"executions\": [\n    {\n      \"execution_id\": \"e1\",\n      \"started_at\": {\n"
           "        \"seconds\": 1704164645,\n        \"nanos\": 250000000\n      },\n      \"dispatch_job_id\": "
           "\"d1\"\n"
           "    }\n  ]\n}\n"},
      {.name = "list-all-runs",
       .config = kRoleConfig,
       .args = {"workflow", "list-all-runs"},
       .replies = {Ok(R"({"total":0,"executions":[]})")},
       .requests = {{"GET", App("/executions"), "w1", std::nullopt, "12"}},
       .out = "{}\n"},
      {.name = "get-run",
       .config = kRoleConfig,
       .args = cmd("get-run"),
       .replies = {Ok(detail)},
       .requests = {{"GET", run, "w1", std::nullopt, "12"}},
       .out = detailOut},
      {.name = "get-run-by-id escapes the execution ID",
       .config = kRoleConfig,
       .args = {"workflow", "get-run-by-id", "--execution-id", "a/b c"},
       .replies = {Ok(detail)},
       .requests = {{"GET", App("/executions/a%2Fb%20c"), "w1", std::nullopt, "12"}},
       .out = detailOut},
      {.name = "refresh-run sends no body",
       .config = kRoleConfig,
       .args = cmd("refresh-run"),
       .replies = {Ok(detail)},
       .requests = {{"POST", run + "/refresh", "w1", std::nullopt, "12"}},
       .out = detailOut},
      {.name = "pause-run sends no body",
       .config = kRoleConfig,
       .args = cmd("pause-run"),
       .replies = {Ok(detail)},
       .requests = {{"POST", run + "/pause", "w1", std::nullopt, "12"}},
       .out = detailOut},
      {.name = "resume-run sends no body",
       .config = kRoleConfig,
       .args = cmd("resume-run"),
       .replies = {Ok(detail)},
       .requests = {{"POST", run + "/resume", "w1", std::nullopt, "12"}},
       .out = detailOut},
      {.name = "get-run-result: a node's duration as text, its times as text",
       .config = kRoleConfig,
       .args = cmd("get-run-result"),
       .replies = {Ok(R"({"result":{"status":"done","trace":null,"node_states":[{"node_id":"n1","duration_ms":"250",)"
                      R"("started_at":"2024-01-02T03:04:05Z"}],"job_summary":{"ok":1}}})")},
       .requests = {{"GET", run + "/result", "w1", std::nullopt, "12"}},
       .out = "{\n  \"result\": {\n    \"status\": \"done\",\n    \"node_states\": [\n      {\n        \"node_id\": "
              "\"n1\",\n"
              "        \"started_at\": \"2024-01-02T03:04:05Z\",\n        \"duration_ms\": 250\n      }\n    ],\n"
              "    \"job_summary\": {\n      \"ok\": 1\n    }\n  }\n}\n"},
      {.name = "get-run-result-by-id",
       .config = kRoleConfig,
       .args = {"workflow", "get-run-result-by-id", "--execution-id", "e1"},
       .replies = {Ok(R"({"result":{"case_error":"x"}})")},
       .requests = {{"GET", App("/executions/e1/result"), "w1", std::nullopt, "12"}},
       .out = "{\n  \"result\": {\n    \"case_error\": \"x\"\n  }\n}\n"},
      {.name = "retry-run sends {}",
       .config = kRoleConfig,
       .args = cmd("retry-run"),
       .replies = {Ok(R"({"workflow_run":{"execution_id":"e2"}})")},
       .requests = {{"POST", run + "/retry", "w1", "{}", "12"}},
       .out = "{\n  \"workflow_run\": {\n    \"execution_id\": \"e2\"\n  }\n}\n"},
      {.name = "batch-retry-failed-files: listed executions, the IDs trimmed, the list split",
       .config = kRoleConfig,
       .args = {"workflow", "batch-retry-failed-files", "--workflow-id", "w1", "--source-dispatch-job-id", " j1 ",
                "--execution-ids", "e1, e2,,e3", "--request-id", "r1 "},
       .replies = {Ok(R"({"dispatch_job_id":"d2","accepted_count":3,"replayed":true})")},
       .requests = {{"POST", App("/w1/executions/batch-retry"), "w1",
                     R"({"execution_ids":["e1","e2","e3"],"request_id":"r1","source_dispatch_job_id":"j1"})", "12"}},
       .out = "{\n  \"dispatch_job_id\": \"d2\",\n  \"accepted_count\": 3,\n  \"replayed\": true\n}\n"},
      {.name = "batch-retry-failed-files: every failed file",
       .config = kRoleConfig,
       .args = {"workflow", "batch-retry-failed-files", "--workflow-id", "w1", "--source-dispatch-job-id", "j1",
                "--all-failed", "--request-id", "r1", "--execution-ids", " , "},
       .replies = {Ok(R"({"replayed":false,"accepted_count":0})")},
       .requests = {{"POST", App("/w1/executions/batch-retry"), "w1",
                     R"({"all_failed":true,"request_id":"r1","source_dispatch_job_id":"j1"})", "12"}},
       .out = "{}\n"},
      {.name = "cancel-run sends {}",
       .config = kRoleConfig,
       .args = cmd("cancel-run"),
       .replies = {Ok(detail)},
       .requests = {{"POST", run + "/cancel", "w1", "{}", "12"}},
       .out = detailOut},
      {.name = "delete-run prints the returned record, false as an empty object",
       .config = kRoleConfig,
       .args = cmd("delete-run"),
       .replies = {Ok(R"({"deleted":false})")},
       .requests = {{"DELETE", run, "w1", std::nullopt, "12"}},
       .out = "{}\n"},
  });
}

TEST_F(WorkflowTest, RunDetails) {
  // This is the by-ID form of run e1. It has no workflow in the path, unlike `run` below.
  const std::string byID = App("/executions/e1");
  const std::string run = App("/w1/executions/e1");
  // row_count arrives as the string "42" and status as the number 2. The printed form turns
  // row_count into a number and moves it after status, following schema order.
  const std::string context = R"({"import_context":{"task_id":"t1","row_count":"42","status":2}})";
  const std::string contextOut =
      "{\n  \"import_context\": {\n    \"task_id\": \"t1\",\n    \"status\": 2,\n    \"row_count\": 42\n  }\n}\n";
  // The zero size and zero update_time are dropped from the printed file. The string start_time
  // "5" and total "1" print as numbers.
  const std::string files =
      R"({"files":[{"id":"f1","size":0,"update_time":0,"start_time":"5","path":"/p"}],"total":"1","total_sum":1})";
  const std::string filesOut =
      "{\n  \"files\": [\n    {\n      \"id\": \"f1\",\n      \"start_time\": 5,\n      \"path\": \"/p\"\n    }\n"
      "  ],\n  \"total\": 1,\n  \"total_sum\": 1\n}\n";
  // The null runtime_output is kept in the printed form below, whereas the null trace in
  // get-run-result was dropped. The false output_limited is dropped, and the metrics keys come out
  // sorted, with a before b.
  const std::string node =
      R"({"node":{"node_key":"n1","node_execution_id":"x1"},"run":{"duration_ms":7,"runtime_output":null,)"
      R"("metrics":{"b":1,"a":{"z":[]}},"developer_logs":{"stdout":"hi","output_limited":false}}})";
  const std::string nodeOut =
      "{\n  \"node\": {\n    \"node_key\": \"n1\",\n    \"node_execution_id\": \"x1\"\n  },\n  \"run\": {\n"
      "    \"duration_ms\": 7,\n    \"runtime_output\": null,\n    \"metrics\": {\n      \"a\": {\n"
      "        \"z\": []\n      },\n      \"b\": 1\n    },\n    \"developer_logs\": {\n      \"stdout\": \"hi\"\n"
      "    }\n  }\n}\n";
  // Each detail word appears in two forms: by execution ID alone, and under a workflow. Both forms
  // decode the same reply into the same output. In get-run-node, the execution ID "e/1" and the
  // blank node key " " are each escaped as one path segment, giving e%2F1 and %20. The blank key
  // is sent rather than refused. list-file-executions adds no query, and its output places
  // created_at before scheduler_visible, following schema order rather than reply order.
  RunCases({
      {.name = "get-run-import-context-by-id",
       .config = kRoleConfig,
       .args = {"workflow", "get-run-import-context-by-id", "--execution-id", "e1"},
       .replies = {Ok(context)},
       .requests = {{"GET", byID + "/import-context", "w1", std::nullopt, "12"}},
       .out = contextOut},
      {.name = "list-run-import-files-by-id",
       .config = kRoleConfig,
       .args = {"workflow", "list-run-import-files-by-id", "--execution-id", "e1"},
       .replies = {Ok(files)},
       .requests = {{"GET", byID + "/import-files", "w1", std::nullopt, "12"}},
       .out = filesOut},
      {.name = "get-run-node-by-id",
       .config = kRoleConfig,
       .args = {"workflow", "get-run-node-by-id", "--execution-id", "e1", "--node-key", "n1"},
       .replies = {Ok(node)},
       .requests = {{"GET", byID + "/nodes/n1", "w1", std::nullopt, "12"}},
       .out = nodeOut},
      {.name = "get-run-import-context",
       .config = kRoleConfig,
       .args = {"workflow", "get-run-import-context", "--workflow-id", "w1", "--execution-id", "e1"},
       .replies = {Ok(context)},
       .requests = {{"GET", run + "/import-context", "w1", std::nullopt, "12"}},
       .out = contextOut},
      {.name = "list-run-import-files",
       .config = kRoleConfig,
       .args = {"workflow", "list-run-import-files", "--workflow-id", "w1", "--execution-id", "e1"},
       .replies = {Ok(files)},
       .requests = {{"GET", run + "/import-files", "w1", std::nullopt, "12"}},
       .out = filesOut},
      {.name = "get-run-node sends a blank node key escaped",
       .config = kRoleConfig,
       .args = {"workflow", "get-run-node", "--workflow-id", "w1", "--execution-id", "e/1", "--node-key", " "},
       .replies = {Ok(node)},
       .requests = {{"GET", App("/w1/executions/e%2F1/nodes/%20"), "w1", std::nullopt, "12"}},
       .out = nodeOut},
      {.name = "list-file-executions sends no query",
       .config = kRoleConfig,
       .args = {"workflow", "list-file-executions"},
       .replies = {Ok(R"({"executions":[{"execution_id":"e1","scheduler_visible":true,"created_at":"t"}],"total":1})")},
       .requests = {{"GET", App("/file-executions"), "w1", std::nullopt, "12"}},
       .out = "{\n  \"executions\": [\n    {\n      \"execution_id\": \"e1\",\n      \"created_at\": \"t\",\n"
              "      \"scheduler_visible\": true\n    }\n  ],\n  \"total\": 1\n}\n"},
  });
}

TEST_F(WorkflowTest, NodeReruns) {
  const std::string run = App("/w1/executions/e1");
  // The empty refresh_error is dropped from the printed rerun, so rerunOut holds only the rerun
  // object.
  const std::string rerun = R"({"rerun":{"rerun_id":"r1","status":"pending"},"refresh_error":""})";
  const std::string rerunOut = "{\n  \"rerun\": {\n    \"rerun_id\": \"r1\",\n    \"status\": \"pending\"\n  }\n}\n";
  // In the rerun plan, duration_ms "9" prints as 9. The validation object whose only member is
  // false prints as {}. current_config is a free-form map, so its keys are sorted: batch before
  // timeout. create-run-node-rerun sends mode " " and hash " h1 " exactly as given, with sorted
  // keys. This differs from batch-retry-failed-files, which trims. get-run-rerun escapes the rerun
  // ID "r/1" as r%2F1, and a reply carrying only start_error prints just that member.
  RunCases({
      {.name = "get-run-node-rerun-plan",
       .config = kRoleConfig,
       .args = {"workflow", "get-run-node-rerun-plan", "--workflow-id", "w1", "--execution-id", "e1", "--node-key",
                "n1"},
       .replies = {Ok(
           R"({"plan":{"node_key":"n1","available_modes":["single"],"overrideable_config_schema":[{"type":"object"}],)"
           R"("current_config":{"timeout":30,"batch":[1]},"validation":{"ok":false},)"
           R"("candidates":[{"source_node_execution_id":"s1","duration_ms":"9"}],"rerun_contract_hash":"h1"}})")},
       .requests = {{"GET", run + "/nodes/n1/rerun-plan", "w1", std::nullopt, "12"}},
       .out = "{\n  \"plan\": {\n    \"node_key\": \"n1\",\n    \"available_modes\": [\n      \"single\"\n    ],\n"
              "    \"overrideable_config_schema\": [\n      {\n        \"type\": \"object\"\n      }\n    ],\n"
              "    \"current_config\": {\n      \"batch\": [\n        1\n      ],\n      \"timeout\": 30\n    },\n"
              "    \"validation\": {},\n    \"candidates\": [\n      {\n        \"source_node_execution_id\": \"s1\",\n"
              "        \"duration_ms\": 9\n      }\n    ],\n    \"rerun_contract_hash\": \"h1\"\n  }\n}\n"},
      {.name = "create-run-node-rerun sends exactly three members, mode and hash untrimmed",
       .config = kRoleConfig,
       .args = {"workflow", "create-run-node-rerun", "--workflow-id", "w1", "--execution-id", "e1", "--node-key", "n1",
                "--mode", " ", "--source-node-execution-id", "s1", "--expected-rerun-contract-hash", " h1 "},
       .replies = {Ok(rerun)},
       .requests = {{"POST", run + "/nodes/n1/reruns", "w1",
                     R"({"expected_rerun_contract_hash":" h1 ","mode":" ","source_node_execution_id":"s1"})", "12"}},
       .out = rerunOut},
      {.name = "list-run-rerun-branches",
       .config = kRoleConfig,
       .args = {"workflow", "list-run-rerun-branches", "--workflow-id", "w1", "--execution-id", "e1"},
       .replies = {Ok(R"({"reruns":[{"rerun_id":"r1"},{"rerun_id":"r2","mode":"m"}]})")},
       .requests = {{"GET", run + "/rerun-branches", "w1", std::nullopt, "12"}},
       .out = "{\n  \"reruns\": [\n    {\n      \"rerun_id\": \"r1\"\n    },\n    {\n      \"rerun_id\": \"r2\",\n"
              "      \"mode\": \"m\"\n    }\n  ]\n}\n"},
      {.name = "get-run-rerun",
       .config = kRoleConfig,
       .args = {"workflow", "get-run-rerun", "--workflow-id", "w1", "--execution-id", "e1", "--rerun-id", "r/1"},
       .replies = {Ok(rerun)},
       .requests = {{"GET", run + "/reruns/r%2F1", "w1", std::nullopt, "12"}},
       .out = rerunOut},
      {.name = "cancel-run-rerun sends no body; only a start error",
       .config = kRoleConfig,
       .args = {"workflow", "cancel-run-rerun", "--workflow-id", "w1", "--execution-id", "e1", "--rerun-id", "r1"},
       .replies = {Ok(R"({"start_error":"boom"})")},
       .requests = {{"POST", run + "/reruns/r1/cancel", "w1", std::nullopt, "12"}},
       .out = "{\n  \"start_error\": \"boom\"\n}\n"},
  });
}

TEST_F(WorkflowTest, ArgumentErrorsSendNothing) {
  // Expected stderr lines are written out in full, including the "Error: " prefix. Cases that
  // share a message reuse these strings.
  const std::string id = "Error: [ErrIDRequired] id is required\n";
  const std::string dots = "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n";
  // This message carries no bracketed code, unlike most of the others. The tests compare it as it
  // is printed.
  const std::string exactlyOne = "Error: exactly one of execution ids or all failed must be specified\n";
  const std::string hash = "Error: [ErrRerunContractHashRequired] expected_rerun_contract_hash is required\n";
  // These are the arguments of a create-run-node-rerun that has every identifier but none of the
  // rerun's own values. The cases below add those values one at a time.
  const std::vector<std::string> rerun = {
      "create-run-node-rerun", "--workflow-id", "w1", "--execution-id", "e1", "--node-key", "n1"};
  // `with` takes args by value, so each call copies the shared base list before appending. `rerun`
  // itself is never changed.
  auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // Each row's words follow the common prefix, which gives the workspace with a single dash before
  // the group. The test's name asserts that nothing is sent for any row. Positional words such as
  // "w1 e1" are not read as IDs. "." and ".." are refused as IDs. deploy checks name before
  // dsl_yaml. batch-retry checks the workflow, then the blank-trimmed source job, then the request
  // ID, then that exactly one of the ID list or --all-failed is present. A list of only separators
  // counts as none. A hash of only whitespace counts as missing, even though a padded hash is sent
  // untrimmed.
  ExpectRefused(
      {"-workspace-id", "ws1", "workflow"},
      {
          {{"get"}, id},
          // Words after the options' end are not read, options after them neither.
          {{"get", "extra", "--workflow-id", "w1"}, id},
          {{"get", "--workflow-id", "."}, dots},
          {{"update"}, id},
          {{"delete"}, id},
          {{"pause"}, id},
          {{"resume"}, id},
          {{"run"}, id},
          {{"deploy", "--dsl-yaml", "d"}, "Error: [ErrNameRequired] name is required\n"},
          {{"deploy"}, "Error: [ErrNameRequired] name is required\n"},
          {{"deploy", "--name", "n"}, "Error: [ErrDSLYAMLRequired] dsl_yaml is required\n"},
          {{"list-runs"}, id},
          {{"get-run", "--execution-id", "e1"}, id},
          {{"get-run", "w1", "e1"}, id},
          {{"get-run", "--workflow-id", "w1"}, id},
          {{"get-run-by-id"}, id},
          {{"refresh-run", "--workflow-id", "w1"}, id},
          {{"get-run-result-by-id"}, id},
          {{"retry-run", "--execution-id", "e1"}, id},
          {{"cancel-run", "--workflow-id", "w1"}, id},
          // ".." must not turn the run's path into the workflow's own.
          {{"delete-run", "--workflow-id", "w1", "--execution-id", ".."}, dots},
          {{"batch-retry-failed-files", "--source-dispatch-job-id", "j1", "--request-id", "r1", "--all-failed"}, id},
          {{"batch-retry-failed-files", "--workflow-id", "w1", "--source-dispatch-job-id", "  "},
           "Error: source dispatch job id is required\n"},
          {{"batch-retry-failed-files", "--workflow-id", "w1", "--source-dispatch-job-id", "j1", "--all-failed"},
           "Error: request id is required\n"},
          {{"batch-retry-failed-files", "--workflow-id", "w1", "--source-dispatch-job-id", "j1", "--request-id", "r1",
            "--execution-ids", " ,, "},
           exactlyOne},
          {{"batch-retry-failed-files", "--workflow-id", "w1", "--source-dispatch-job-id", "j1", "--request-id", "r1",
            "--execution-ids", "e1", "--all-failed"},
           exactlyOne},
          {{"get-run-import-context", "--execution-id", "e1"}, id},
          {{"get-run-import-context-by-id"}, id},
          {{"list-run-import-files", "--workflow-id", "w1"}, id},
          {{"list-run-import-files-by-id"}, id},
          {{"get-run-node", "--workflow-id", "w1", "--execution-id", "e1"}, id},
          {{"get-run-node-by-id", "--node-key", "n1"}, id},
          {{"get-run-node-by-id", "--execution-id", "e1"}, id},
          {{"get-run-node-rerun-plan", "--workflow-id", "w1", "--execution-id", "e1"}, id},
          // The rerun's own checks come before the identifiers'.
          {rerun, "Error: [ErrModeRequired] mode is required\n"},
          {{"create-run-node-rerun", "--source-node-execution-id", "s1", "--expected-rerun-contract-hash", "h"},
           "Error: [ErrModeRequired] mode is required\n"},
          {with(rerun, {"--mode", "m"}), "Error: [ErrSourceNodeRequired] source_node_execution_id is required\n"},
          {with(rerun, {"--mode", "m", "--source-node-execution-id", "s1"}), hash},
          {with(rerun, {"--mode", "m", "--source-node-execution-id", "s1", "--expected-rerun-contract-hash", " \t "}),
           hash},
          {{"create-run-node-rerun", "--mode", "m", "--source-node-execution-id", "s1",
            "--expected-rerun-contract-hash", "h"},
           id},
          {{"list-run-rerun-branches", "--workflow-id", "w1"}, id},
          {{"get-run-rerun", "--workflow-id", "w1", "--execution-id", "e1"}, id},
          {{"cancel-run-rerun", "--execution-id", "e1", "--rerun-id", "r1"}, id},
      });
}

// With no workspace anywhere the resolution error comes first, before any
// check of the command's own values.
TEST_F(WorkflowTest, MissingWorkspaceSendsNothing) {
  // Each argument list runs with no workspace from config or options. Several would also fail
  // their own checks, such as get with no ID, so the workspace error must win. An explicitly empty
  // --workspace-id counts as no workspace.
  ExpectNoWorkspace({{"workflow", "list"},
                     {"workflow", "get"},
                     {"workflow", "deploy"},
                     {"workflow", "batch-retry-failed-files"},
                     {"workflow", "create-run-node-rerun"},
                     {"workflow", "list-file-executions", "--workspace-id", ""}});
}

TEST_F(WorkflowTest, ResponseFailures) {
  // Envelope wraps its argument as the data of a successful response, and the last two rows give a
  // whole envelope as it is. Decoding is strict. A camel-case key is an unknown field. Sending
  // both runtime_fields and input_form is reported as a duplicate input_form, so both names land
  // in one field. A non-zero code is shown as "[code] msg". A zero code with null data is refused
  // as missing data.
  ExpectFailures("workflow",
                 {
                     {{"list"},
                      Envelope(R"({"workflows":[{"id":"w1","sourceType":"yaml"}]})"),
                      "Error: unmarshal product response data: unknown field \"sourceType\"\n"},
                     {{"get", "--workflow-id", "w1"},
                      Envelope(R"({"workflow":{"runtime_fields":{},"input_form":{}}})"),
                      "Error: unmarshal product response data: duplicate field \"input_form\"\n"},
                     {{"get-run-node-by-id", "--execution-id", "e1", "--node-key", "n1"},
                      Envelope(R"({"node":{"nodeKey":"n1"}})"),
                      "Error: unmarshal product response data: unknown field \"nodeKey\"\n"},
                     {{"get-run-by-id", "--execution-id", "e1"}, R"({"code":"E1","msg":"boom"})", "Error: [E1] boom\n"},
                     {{"list-all-runs"},
                      R"({"code":0,"data":null})",
                      "Error: [ErrResponseInvalid] product response envelope missing data\n"},
                 });
}

// A handler that reads the JSON input: the workspace first, then the input
// (the file's before the inline text), read only when there is any.
std::string gJSONSeen;
// RunJSONWord is the handler of the demo group's only word. It declares its options, parses them,
// and then hands any JSON input to a callback that records what it saw in gJSONSeen.
Err RunJSONWord(cli::Command& c) {
  // This is a reference to the command's storage for the id option. It is only filled by Parse,
  // which is why the callback reads it by reference afterwards rather than copying it here.
  auto& id = c.Text("id", "id");
  // JSONInput adds the --json and --json-file options. It must come before Parse, or those options
  // would not be accepted.
  c.JSONInput();
  // gJSONSeen is reset before Parse because it is global and outlives each dispatch. Any early
  // return, or input that never reaches the callback, then leaves "none" as the recorded result.
  gJSONSeen = "none";
  if (auto e = c.Parse()) return e;
  // The callback runs only when there is input. Its error comes back with the "parse --json: "
  // prefix: "[1]" yields "parse --json: not an object".
  return c.DecodeJSON([&id](const json::Value& v) -> Err {
    if (!v.is_object()) return Errorf("not an object");
    // For example, --id x with {"a":1} records "x:1". With no --id the record starts with the
    // colon, as in ":2".
    gJSONSeen = id + ":" + std::to_string(v.members.size());
    return nullptr;
  });
}

TEST_F(WorkflowTest, JSONInputOfAWord) {
  // This builds a one-row group with the word invoke and the label Invoke. The usage below shows
  // the service and label joined as DemoService.Invoke.
  const cli::Row rows[] = {{"invoke", "Invoke", RunJSONWord}};
  const cli::Group g{.word = "demo", .service = "DemoService", .rows = rows};
  // This file has two members. With the inline one-member text also given, the recorded ":2" shows
  // that the file is read instead of --json.
  const std::string file = WriteFile("in.json", R"({"a":1,"b":2})");
  // An empty file counts as no input. Even with --json also present, the callback never runs and
  // "none" stays.
  const std::string empty = WriteFile("empty.json", "");
  // Each case holds the arguments, the workspace set directly on the context, the expected
  // gJSONSeen, and the expected error text. An empty error text means success.
  struct Case {
    std::vector<std::string> args;
    std::string workspace;
    std::string seen;
    std::string err;
  };
  // The last case pairs an empty workspace with invalid JSON. It expects the workspace error, so
  // the workspace is checked before the input is parsed. A missing file reports the open error
  // with its full path.
  const std::vector<Case> cases = {
      {{"invoke", "--id", "x"}, "w1", "none", ""},
      {{"invoke", "--id", "x", "--json", R"({"a":1})"}, "w1", "x:1", ""},
      {{"invoke", "--json", R"({"a":1})", "--json-file", file}, "w1", ":2", ""},
      {{"invoke", "--json", R"({"a":1})", "--json-file", empty}, "w1", "none", ""},
      {{"invoke", "--json", "[1]"}, "w1", "none", "parse --json: not an object"},
      {{"invoke", "--json", "{"}, "w1", "none", "parse --json: unexpected end of JSON input"},
      {{"invoke", "--json-file", home() + "/missing.json"},
       "w1",
       "none",
       "open " + home() + "/missing.json: no such file or directory"},
      {{"invoke", "--json", "{"},
       "",
       "none",
       "workspace-id is required (set with: dux-cli config set-workspace <id> or use --workspace-id)"},
  };
  // Each case gets fresh streams and a fresh context, so nothing printed or set by one case can
  // reach the next. Only gJSONSeen is shared, and the handler resets it.
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    std::ostringstream out, err;
    cli::Streams io{out, err};
    cli::Context ctx;
    ctx.io = &io;
    ctx.WorkspaceID = c.workspace;
    Err e = cli::Dispatch(g, ctx, c.args);
    // A null error is compared as empty text, which lets success and failure share one expectation
    // field.
    EXPECT_EQ(e == nullptr ? std::string() : e->Text(), c.err);
    EXPECT_EQ(gJSONSeen, c.seen);
  }
  std::ostringstream out, err;
  cli::Streams io{out, err};
  cli::Context ctx;
  ctx.io = &io;
  // -help yields a non-null error, but it still writes the usage to the error stream.
  EXPECT_NE(cli::Dispatch(g, ctx, {"invoke", "-help"}), nullptr);
  // The usage lists each option with a single dash and its help on the next line. It includes
  // workspace-id, which the handler never declares itself.
  EXPECT_EQ(err.str(),
            "Usage: dux-cli demo invoke [options]\n\nProduct SDK: DemoService.Invoke\n\nOptions:\n"
            "  -id string\n    \tid\n  -json string\n    \tJSON for complex arguments\n"
            "  -json-file string\n    \tJSON file for complex arguments\n"
            "  -workspace-id string\n    \tWorkspace ID (default: from config)\n");
}

// What no command passes: the SDK's options, their bodies and its checks.
TEST_F(WorkflowTest, SDKOptionsAndChecks) {
  // This service is bound to workspace w1. All of the successful calls below carry w1 as their
  // workspace.
  sdk::WorkflowService wf = client->Workflows("w1");
  namespace pb = ::tidewell::sdk::product;
  // These are output envelopes the calls decode into. Every reply is an empty data object, so only
  // the sent requests are checked.
  pb::WorkflowDeploymentEnvelope deployed;
  pb::WorkflowEnvelope detail;
  pb::WorkflowRunEnvelope run;
  pb::WorkflowExecutionEnvelope execution;
  pb::WorkflowRerunEnvelope rerun;
  pb::WorkflowExecutionListEnvelope runs;
  // Nine replies are queued, one for each call below that is expected to send. These are Deploy,
  // Update, two Runs, two RetryRuns, CancelRun, CreateRunNodeRerun and ListAllRuns.
  for (int i = 0; i < 9; ++i) server.Reply(200, Envelope("{}"));

  json::Any form = json::Any::Map();
  // The form is built b first, but it is sent as runtime_fields {"a":2,"b":1}, with the body keys
  // sorted.
  form.Set("b", json::Any::Int(1)).Set("a", json::Any::Int(2));
  // Option values map to body fields. The empty description and the empty default_values are still
  // sent. A volume trigger whose third value is empty sends only volume_id and enabled. A dynamic
  // service sends only its non-empty service_name and result_mode. The form layout goes out as
  // runtime_layout [].
  EXPECT_EQ(wf.Deploy(bg, "n", "d", &deployed,
                      {sdk::WithWorkflowDeployID("w1"), sdk::WithWorkflowDeployDescription(""),
                       sdk::WithWorkflowDeployExecutionMode("cron"), sdk::WithWorkflowDeployCronExpression("* * * * *"),
                       sdk::WithWorkflowDeploySourceType("yaml"), sdk::WithWorkflowDeployInputForm(form),
                       sdk::WithWorkflowDeployFormLayout(json::Any::Array()),
                       sdk::WithWorkflowDeployVolumeTrigger({7, false, ""}),
                       sdk::WithWorkflowDeployDynamicService({"svc", "", "", "sync", ""}),
                       sdk::WithWorkflowDeployDefaultValues({}), sdk::WithWorkflowDeployComputeResourceID("c1")}),
            nullptr);
  // The name option is given twice, and the later "b" is the one sent. The empty status is sent as
  // "". A trigger with no enabled value sends volume_id and vars_json only, and vars_json stays
  // the string "{}".
  EXPECT_EQ(wf.Update(bg, "w1", &detail,
                      {sdk::WithWorkflowUpdateName("a"), sdk::WithWorkflowUpdateName("b"),
                       sdk::WithWorkflowUpdateStatus(""), sdk::WithWorkflowUpdateVolumeTrigger({7, std::nullopt, "{}"}),
                       sdk::WithWorkflowUpdateDSLYAML("y"), sdk::WithWorkflowUpdateInputForm(form)}),
            nullptr);
  // An empty input map is still sent, as "values":{}.
  EXPECT_EQ(wf.Run(bg, "w1", &run, {sdk::WithWorkflowRunInput({})}), nullptr);
  EXPECT_EQ(wf.Run(bg, "w1", &run, {sdk::WithWorkflowRunTrace({{"t", json::Any::String("x")}})}), nullptr);
  // The body carries only trigger_now:false. The "{}" config override does not appear in it.
  EXPECT_EQ(wf.RetryRun(bg, "w1", "e1", &run,
                        {sdk::WithWorkflowRerunTriggerNow(false), sdk::WithWorkflowRerunConfigOverride("{}")}),
            nullptr);
  // A contract hash given to RetryRun is not sent, so the body stays {}.
  EXPECT_EQ(wf.RetryRun(bg, "w1", "e1", &run, {sdk::WithExpectedWorkflowRerunContractHash("h")}), nullptr);
  // An empty cancel reason is still sent, as "reason":"".
  EXPECT_EQ(wf.CancelRun(bg, "w1", "e1", &execution, {sdk::WithWorkflowCancelReason("")}), nullptr);
  // The later hash is the one tested and sent; the override goes out as its JSON.
  EXPECT_EQ(wf.CreateRunNodeRerun(
                bg, "w1", "e1", "n1", "m", "s", &rerun,
                {sdk::WithExpectedWorkflowRerunContractHash(""), sdk::WithExpectedWorkflowRerunContractHash(" b "),
                 sdk::WithWorkflowRerunConfigOverride(R"({"x": [1, 2]})"), sdk::WithWorkflowRerunValues({}),
                 sdk::WithWorkflowRerunReason("r"), sdk::WithWorkflowRerunTriggerNow(true)}),
            nullptr);
  // Page options become the query page=2&page_size=20. page comes first even though the page size
  // was given first.
  EXPECT_EQ(wf.ListAllRuns(bg, &runs, {sdk::WithPageSize(20), sdk::WithPage(2)}), nullptr);

  auto reqs = server.requests();
  // Exactly nine requests were sent, one per successful call. The refusals below must not add any.
  ASSERT_EQ(reqs.size(), 9u);
  // Three-member expectations leave out the fifth field that the command cases set.
  ExpectRequest(reqs[0],
                {"POST", "/workflow/v2/workflow-deployments", "w1",
                 R"({"compute_resource_id":"c1","cron_expression":"* * * * *","default_values":{},)"
                 R"("description":"","dsl_yaml":"d","dynamic_service":{"service_name":"svc","result_mode":"sync"},)"
                 R"("execution_mode":"cron","name":"n","runtime_fields":{"a":2,"b":1},"runtime_layout":[],)"
                 R"("source_type":"yaml","volume_trigger":{"volume_id":7,"enabled":false},"workflow_id":"w1"})"});
  ExpectRequest(reqs[1], {"PATCH", App("/w1"), "w1",
                          R"({"dsl_yaml":"y","name":"b","runtime_fields":{"a":2,"b":1},"status":"",)"
                          R"("volume_trigger":{"volume_id":7,"vars_json":"{}"}})"});
  ExpectRequest(reqs[2], {"POST", App("/w1/executions"), "w1", R"({"values":{}})"});
  ExpectRequest(reqs[3], {"POST", App("/w1/executions"), "w1", R"({"trace":{"t":"x"}})"});
  ExpectRequest(reqs[4], {"POST", App("/w1/executions/e1/retry"), "w1", R"({"trigger_now":false})"});
  ExpectRequest(reqs[5], {"POST", App("/w1/executions/e1/retry"), "w1", "{}"});
  ExpectRequest(reqs[6], {"POST", App("/w1/executions/e1/cancel"), "w1", R"({"reason":""})"});
  ExpectRequest(reqs[7], {"POST", App("/w1/executions/e1/nodes/n1/reruns"), "w1",
                          R"({"config_override":{"x":[1,2]},"expected_rerun_contract_hash":" b ","mode":"m",)"
                          R"("reason":"r","source_node_execution_id":"s","values":{}})"});
  // ListAllRuns has no workflow in its path, so only the query distinguishes it from the bare
  // executions path.
  ExpectRequest(reqs[8], {"GET", App("/executions?page=2&page_size=20"), "w1"});

  // Refusals: the method's own checks, then the workspace; nothing is sent.
  sdk::WorkflowService none = client->Workflows("");
  // This maps a null error to "ok" and any other error to its text. The text has no "Error: "
  // prefix, which only the command output adds.
  auto code = [](const Err& e) { return e == nullptr ? std::string("ok") : e->Text(); };
  // With both an empty name and no workspace, the name error is reported. A method's own checks
  // come first.
  EXPECT_EQ(code(none.Deploy(bg, "", "", &deployed)), "[ErrNameRequired] name is required");
  EXPECT_EQ(code(none.Get(bg, "", &detail)), "[ErrIDRequired] id is required");
  // Once the ID is present, the empty workspace is what refuses the call.
  EXPECT_EQ(code(none.Get(bg, "w1", &detail)), "[ErrWorkspaceRequired] workspace id is required");
  // ListAllRuns has no values of its own to check, so the workspace error is the first one
  // reached.
  EXPECT_EQ(code(none.ListAllRuns(bg, &runs)), "[ErrWorkspaceRequired] workspace id is required");
  // With every value empty, mode is the first one checked.
  EXPECT_EQ(code(none.CreateRunNodeRerun(bg, "", "", "", "", "", &rerun)), "[ErrModeRequired] mode is required");
  // The later empty hash replaces the earlier "h", so the call is refused as if no hash had been
  // given.
  EXPECT_EQ(code(wf.CreateRunNodeRerun(
                bg, "w1", "e1", "n1", "m", "s", &rerun,
                {sdk::WithExpectedWorkflowRerunContractHash("h"), sdk::WithExpectedWorkflowRerunContractHash("")})),
            "[ErrRerunContractHashRequired] expected_rerun_contract_hash is required");
  // The config override "{oops" is not valid JSON. Building the request body fails, and the call
  // returns an error before anything is sent.
  Err bad = wf.CreateRunNodeRerun(
      bg, "w1", "e1", "n1", "m", "s", &rerun,
      {sdk::WithExpectedWorkflowRerunContractHash("h"), sdk::WithWorkflowRerunConfigOverride("{oops")});
  ASSERT_NE(bad, nullptr);
  // rfind from position 0 returns 0 only when the text starts with the prefix, so this checks the
  // start of the message and ignores the rest.
  EXPECT_EQ(bad->Text().rfind("marshal product request body: ", 0), 0u) << bad->Text();
  // The count is unchanged from nine, so none of the refused calls reached the server.
  EXPECT_EQ(server.requests().size(), 9u);
}

}  // namespace
}  // namespace dux::testing

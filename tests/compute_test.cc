// The `compute` group end to end, ComputeService underneath it, its
// response checks and the compute records.
#include "product-sdk/compute.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/records.h"
#include "support/api_case.h"
#include "support/schema_lines.h"
#include "support/test_util.h"
#include "support/usage_text.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

// No members of its own. The helpers, client, server and bg used below come from ApiCaseTest and
// the support headers.
class ComputeTest : public ApiCaseTest {};

// The configuration used by every case that sets .config. It names workspace w1, so those cases
// send w1 without --workspace-id.
const char kCfg[] = R"({"workspace_id":"w1"})";

// A resource as the server sends it, and as it prints.
const char kResource[] =
    R"({"id":"r1","workspace_id":"w1","name":"n","spec_id":"s1","cpu":2,"memory_gib":4,"min_replicas":0,)"
    R"("is_default":false,"auto_suspend_minutes":10,"status":"running",)"
    R"("worker_images":[{"kind":"go","image_id":"i1","platform":"linux/amd64","worker_type":"go"}],)"
    R"("allowed_actions":["suspend","delete"]})";
// The printed form of kResource. min_replicas 0 and is_default false are left out as zero values,
// and members appear in the record's field order.
const char kResourceOut[] = R"({
  "id": "r1",
  "workspace_id": "w1",
  "name": "n",
  "spec_id": "s1",
  "cpu": 2,
  "memory_gib": 4,
  "auto_suspend_minutes": 10,
  "status": "running",
  "worker_images": [
    {
      "kind": "go",
      "image_id": "i1",
      "platform": "linux/amd64",
      "worker_type": "go"
    }
  ],
  "allowed_actions": [
    "suspend",
    "delete"
  ]
}
)";

// A spec as the server sends it, with node_placement as a free-form object.
const char kSpec[] = R"({"id":"s1","kind":"cpu","family":"f","family_name":"F","family_name_en":"FE","cpu_milli":1000,)"
                     R"("memory_mib":2048,"credit_per_hour":1.5,"enabled":true,"node_placement":{"zone":"a","n":1}})";
// node_placement prints with its keys sorted, "n" before "zone", while the spec's own members keep
// their field order.
const char kSpecOut[] = R"({
  "id": "s1",
  "kind": "cpu",
  "family": "f",
  "family_name": "F",
  "family_name_en": "FE",
  "cpu_milli": 1000,
  "memory_mib": 2048,
  "credit_per_hour": 1.5,
  "enabled": true,
  "node_placement": {
    "n": 1,
    "zone": "a"
  }
}
)";

// A preflight result with one active task and one bound workflow.
const char kPreflight[] = R"({"active_tasks":1,"active_task_ids":["t1"],"bound_workflows":1,)"
                          R"("bound_workflow_details":[{"id":"wf1","name":"W","node_names":["a","b"]}]})";
// Printed in field order, which here matches the reply's order.
const char kPreflightOut[] = R"({
  "active_tasks": 1,
  "active_task_ids": [
    "t1"
  ],
  "bound_workflows": 1,
  "bound_workflow_details": [
    {
      "id": "wf1",
      "name": "W",
      "node_names": [
        "a",
        "b"
      ]
    }
  ]
}
)";

// The runtime data is an object that wraps the list under "runtimes".
const char kRuntime[] =
    R"({"runtimes":[{"compute_resource_id":"r1","worker_type":"go","status":"running","desired_replicas":1,)"
    R"("current_replicas":0,"created_at":"t0","updated_at":"t1"}]})";
// Only the list prints, unwrapped. current_replicas 0 is left out, and compute_resource_id, the
// last field in the schema, prints last.
const char kRuntimeOut[] = R"([
  {
    "worker_type": "go",
    "status": "running",
    "desired_replicas": 1,
    "created_at": "t0",
    "updated_at": "t1",
    "compute_resource_id": "r1"
  }
]
)";

// The reply shared by suspend, resume, retry and their admin forms.
const char kSuspended[] = R"({"id":"r1","status":"suspended"})";
const char kSuspendedOut[] = "{\n  \"id\": \"r1\",\n  \"status\": \"suspended\"\n}\n";

// Each case runs one command line against its scripted replies, then compares the requests sent
// (method, path, workspace, body) with the output. Request bodies come out with keys sorted. IDs
// are escaped as path segments: "s/1" becomes s%2F1 and "r 1" becomes r%201. The specs row takes
// its workspace from --workspace-id instead of the configuration.
TEST_F(ComputeTest, EveryWord) {
  // list reads member names without regard to case, skips unknown ones and prints a null element
  // as null. A false permission prints {}. set-spec-enabled sends false when --enabled is absent.
  // create sends auto_suspend_minutes 10 unless told otherwise, and passes negative sizes and
  // untrimmed names on. The ownership_version, too large for a double to hold exactly, prints with
  // every digit. The delete words print "compute <word>: ok" whatever the data. admin-update sends
  // only the options given, zero and empty text included, and the last of a repeated one wins.
  RunCases({
      {.name = "list reads a bare array without regard to case and ignores what it does not know",
       .config = kCfg,
       .args = {"compute", "list"},
       .replies = {Ok(R"([{"ID":"r1","specId":"x","extra":{"k":1},"worker_images":[{"Kind":"go","junk":1}]},null])")},
       .requests = {{"GET", "/compute-resources", "w1"}},
       .out =
           "[\n  {\n    \"id\": \"r1\",\n    \"worker_images\": [\n      {\n        \"kind\": \"go\"\n      }\n    ]\n"
           "  },\n  null\n]\n"},
      {.name = "specs",
       .args = {"compute", "specs", "--workspace-id", "w2"},
       .replies = {Ok(std::string("[") + kSpec + "]")},
       .requests = {{"GET", "/compute-resource-specs", "w2"}},
       .out =
           "[\n  {\n    \"id\": \"s1\",\n    \"kind\": \"cpu\",\n    \"family\": \"f\",\n    \"family_name\": \"F\",\n"
           "    \"family_name_en\": \"FE\",\n    \"cpu_milli\": 1000,\n    \"memory_mib\": 2048,\n"
           "    \"credit_per_hour\": 1.5,\n    \"enabled\": true,\n    \"node_placement\": {\n      \"n\": 1,\n"
           "      \"zone\": \"a\"\n    }\n  }\n]\n"},
      {.name = "spec-management-permission: false prints as an empty object",
       .config = kCfg,
       .args = {"compute", "spec-management-permission"},
       .replies = {Ok(R"({"can_manage_specs":false})")},
       .requests = {{"GET", "/compute-resource-specs/management-permission", "w1"}},
       .out = "{}\n"},
      {.name = "create-spec sends its seven values",
       .config = kCfg,
       .args = {"compute", "create-spec", "--spec-id", "s1", "--kind", "cpu", "--family", "f", "--family-name", "F",
                "--family-name-en", "FE", "--cpu-milli", "1000", "--memory-mi-b", "2048"},
       .replies = {Ok(kSpec)},
       .requests = {{"POST", "/compute-resource-specs", "w1",
                     R"({"cpu_milli":1000,"family":"f","family_name":"F","family_name_en":"FE","id":"s1","kind":"cpu",)"
                     R"("memory_mib":2048})"}},
       .out = kSpecOut},
      {.name = "update-spec sends an empty object and escapes the ID",
       .config = kCfg,
       .args = {"compute", "update-spec", "--spec-id", "s/1"},
       .replies = {Ok(kSpec)},
       .requests = {{"PUT", "/compute-resource-specs/s%2F1", "w1", "{}"}},
       .out = kSpecOut},
      {.name = "set-spec-enabled without --enabled disables",
       .config = kCfg,
       .args = {"compute", "set-spec-enabled", "--spec-id", "s1"},
       .replies = {Ok(kSpec)},
       .requests = {{"PATCH", "/compute-resource-specs/s1/enabled", "w1", R"({"enabled":false})"}},
       .out = kSpecOut},
      {.name = "set-spec-enabled --enabled",
       .config = kCfg,
       .args = {"compute", "set-spec-enabled", "--spec-id", "s1", "--enabled"},
       .replies = {Ok(kSpec)},
       .requests = {{"PATCH", "/compute-resource-specs/s1/enabled", "w1", R"({"enabled":true})"}},
       .out = kSpecOut},
      {.name = "create sends the default auto-suspend minutes",
       .config = kCfg,
       .args = {"compute", "create", "--name", "n", "--spec-id", "s1", "--cpu", "2", "--memory-gi-b", "4"},
       .replies = {Ok(kResource)},
       .requests = {{"POST", "/compute-resources", "w1",
                     R"({"auto_suspend_minutes":10,"cpu":2,"memory_gib":4,"name":"n","spec_id":"s1"})"}},
       .out = kResourceOut},
      {.name = "create passes negative sizes and untrimmed texts",
       .config = kCfg,
       .args = {"compute", "create", "--name", " n ", "--spec-id", "s1", "--cpu", "-1", "--memory-gi-b", "-2"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/compute-resources", "w1",
                     R"({"auto_suspend_minutes":10,"cpu":-1,"memory_gib":-2,"name":" n ","spec_id":"s1"})"}},
       .out = "{}\n"},
      {.name = "worker-images",
       .config = kCfg,
       .args = {"compute", "worker-images"},
       .replies = {Ok(R"([{"id":"i1","type":"go-1","image_key":"go-1","worker_type":"go","Is_Default":true,"x":1}])")},
       .requests = {{"GET", "/compute-resources/worker-images", "w1"}},
       .out = "[\n  {\n    \"id\": \"i1\",\n    \"type\": \"go-1\",\n    \"is_default\": true,\n"
              "    \"worker_type\": \"go\",\n    \"image_key\": \"go-1\"\n  }\n]\n"},
      {.name = "get",
       .config = kCfg,
       .args = {"compute", "get", "--id", "r1"},
       .replies = {Ok(kResource)},
       .requests = {{"GET", "/compute-resources/r1", "w1"}},
       .out = kResourceOut},
      {.name = "update sends an empty object",
       .config = kCfg,
       .args = {"compute", "update", "--id", "r1"},
       .replies = {Ok(kResource)},
       .requests = {{"PUT", "/compute-resources/r1", "w1", "{}"}},
       .out = kResourceOut},
      {.name = "adopt-legacy-ownership sends an empty object; a large version stays a number",
       .config = kCfg,
       .args = {"compute", "adopt-legacy-ownership", "--id", "r1"},
       .replies = {Ok(R"({"workspace_id":"w1","resource_id":"r1","ownership_version":"9007199254740993",)"
                      R"("idempotent_replay":true})")},
       .requests = {{"POST", "/compute-resources/r1/adopt-legacy-ownership", "w1", "{}"}},
       .out = "{\n  \"workspace_id\": \"w1\",\n  \"resource_id\": \"r1\",\n  \"ownership_version\": 9007199254740993,\n"
              "  \"idempotent_replay\": true\n}\n"},
      {.name = "preflight-delete",
       .config = kCfg,
       .args = {"compute", "preflight-delete", "--id", "r1"},
       .replies = {Ok(kPreflight)},
       .requests = {{"GET", "/compute-resources/r1/preflight-delete", "w1"}},
       .out = kPreflightOut},
      {.name = "delete ignores the data",
       .config = kCfg,
       .args = {"compute", "delete", "--id", "r1"},
       .replies = {Ok(R"({"unknown":[1]})")},
       .requests = {{"DELETE", "/compute-resources/r1", "w1"}},
       .out = "compute delete: ok\n"},
      {.name = "suspend posts no body",
       .config = kCfg,
       .args = {"compute", "suspend", "--id", "r1"},
       .replies = {Ok(kSuspended)},
       .requests = {{"POST", "/compute-resources/r1/suspend", "w1"}},
       .out = kSuspendedOut},
      {.name = "resume",
       .config = kCfg,
       .args = {"compute", "resume", "--id", "r1"},
       .replies = {Ok(kSuspended)},
       .requests = {{"POST", "/compute-resources/r1/resume", "w1"}},
       .out = kSuspendedOut},
      {.name = "retry",
       .config = kCfg,
       .args = {"compute", "retry", "--id", "r 1"},
       .replies = {Ok(kSuspended)},
       .requests = {{"POST", "/compute-resources/r%201/retry", "w1"}},
       .out = kSuspendedOut},
      {.name = "metrics prints the breakdown as it came, keys sorted",
       .config = kCfg,
       .args = {"compute", "metrics", "--id", "r1"},
       .replies = {Ok(
           R"({"compute_resource_id":"r1","total_credit":5,"breakdown":{"b":2,"a":{"x":[1.5,"y",null,true]}}})")},
       .requests = {{"GET", "/compute-resources/r1/metrics", "w1"}},
       .out = "{\n  \"compute_resource_id\": \"r1\",\n  \"total_credit\": 5,\n  \"breakdown\": {\n    \"a\": {\n"
              "      \"x\": [\n        1.5,\n        \"y\",\n        null,\n        true\n      ]\n    },\n"
              "    \"b\": 2\n  }\n}\n"},
      {.name = "runtime",
       .config = kCfg,
       .args = {"compute", "runtime", "--compute-resource-id", "r1"},
       .replies = {Ok(kRuntime)},
       .requests = {{"GET", "/compute-resources/r1/runtime", "w1"}},
       .out = kRuntimeOut},
      {.name = "admin-list",
       .config = kCfg,
       .args = {"compute", "admin-list"},
       .replies = {Ok(
           R"({"items":[{"id":"r1","workspace":{"id":"w1","name":"W"},"memory_mib":512}],"total":1,"limit":20})")},
       .requests = {{"GET", "/admin/compute-resources", "w1"}},
       .out = "{\n  \"items\": [\n    {\n      \"id\": \"r1\",\n      \"workspace\": {\n        \"id\": \"w1\",\n"
              "        \"name\": \"W\"\n      },\n      \"memory_mib\": 512\n    }\n  ],\n  \"total\": 1,\n"
              "  \"limit\": 20\n}\n"},
      {.name = "admin-update sends a zero it was given",
       .config = kCfg,
       .args = {"compute", "admin-update", "--id", "r1", "--cpu", "0"},
       .replies = {Ok(kResource)},
       .requests = {{"PUT", "/admin/compute-resources/r1", "w1", R"({"cpu":0})"}},
       .out = kResourceOut},
      {.name = "admin-update sends an empty text it was given",
       .config = kCfg,
       .args = {"compute", "admin-update", "--id", "r1", "--name="},
       .replies = {Ok(kResource)},
       .requests = {{"PUT", "/admin/compute-resources/r1", "w1", R"({"name":""})"}},
       .out = kResourceOut},
      {.name = "admin-update with every change, the last of a repeated one",
       .config = kCfg,
       .args = {"compute",
                "admin-update",
                "--id",
                "r1",
                "--name",
                "a",
                "--name",
                "b",
                "--description",
                "d <x>",
                "--spec-id",
                "s2",
                "--cpu",
                "4",
                "--memory-gib",
                "8",
                "--gpu",
                "1",
                "--min-replicas",
                "0",
                "--max-replicas",
                "3",
                "--go-worker-image-id",
                "g1",
                "--python-worker-image-id",
                "p1",
                "--platform",
                "linux/arm64"},
       .replies = {Ok(kResource)},
       .requests =
           {{"PUT", "/admin/compute-resources/r1", "w1",
             R"({"cpu":4,"description":"d \u003cx\u003e","go_worker_image_id":"g1","gpu":1,"max_replicas":3,)"
             R"("memory_gib":8,"min_replicas":0,"name":"b","platform":"linux/arm64","python_worker_image_id":"p1",)"
             R"("spec_id":"s2"})"}},
       .out = kResourceOut},
      {.name = "admin-runtime with no runtimes",
       .config = kCfg,
       .args = {"compute", "admin-runtime", "--compute-resource-id", "r1"},
       .replies = {Ok(R"({"runtimes":[]})")},
       .requests = {{"GET", "/admin/compute-resources/r1/runtime", "w1"}},
       .out = "[]\n"},
      {.name = "admin-preflight-delete",
       .config = kCfg,
       .args = {"compute", "admin-preflight-delete", "--id", "r1"},
       .replies = {Ok(kPreflight)},
       .requests = {{"GET", "/admin/compute-resources/r1/preflight-delete", "w1"}},
       .out = kPreflightOut},
      {.name = "admin-delete",
       .config = kCfg,
       .args = {"compute", "admin-delete", "--id", "r1"},
       .replies = {Ok("null")},
       .requests = {{"DELETE", "/admin/compute-resources/r1", "w1"}},
       .out = "compute admin-delete: ok\n"},
      {.name = "admin-suspend",
       .config = kCfg,
       .args = {"compute", "admin-suspend", "--id", "r1"},
       .replies = {Ok(kSuspended)},
       .requests = {{"POST", "/admin/compute-resources/r1/suspend", "w1"}},
       .out = kSuspendedOut},
      {.name = "admin-resume",
       .config = kCfg,
       .args = {"compute", "admin-resume", "--id", "r1"},
       .replies = {Ok(kSuspended)},
       .requests = {{"POST", "/admin/compute-resources/r1/resume", "w1"}},
       .out = kSuspendedOut},
      {.name = "admin-retry",
       .config = kCfg,
       .args = {"compute", "admin-retry", "--id", "r1"},
       .replies = {Ok(kSuspended)},
       .requests = {{"POST", "/admin/compute-resources/r1/retry", "w1"}},
       .out = kSuspendedOut},
  });
}

// An empty success body decodes nothing: the lists stay absent, the
// records empty. The lenient lists also take a bare array as the whole body.
TEST_F(ComputeTest, ResponseForms) {
  // One empty 200 reply, reused by the cases that check an empty body.
  ScriptedResponse empty = Response(200, "");
  // An empty body leaves a list absent, printed as null, and a record empty, printed as {}. Data
  // of "[]" is a present empty list and prints []. The first row sends a bare array with no
  // envelope.
  RunCases({
      {.name = "a list without an envelope",
       .config = kCfg,
       .args = {"compute", "list"},
       .replies = {Response(200, R"([{"id":"r1"}])")},
       .requests = {{"GET", "/compute-resources", "w1"}},
       .out = "[\n  {\n    \"id\": \"r1\"\n  }\n]\n"},
      {.name = "a list prints null",
       .config = kCfg,
       .args = {"compute", "list"},
       .replies = {empty},
       .requests = {{"GET", "/compute-resources", "w1"}},
       .out = "null\n"},
      {.name = "the worker image list prints null",
       .config = kCfg,
       .args = {"compute", "worker-images"},
       .replies = {empty},
       .requests = {{"GET", "/compute-resources/worker-images", "w1"}},
       .out = "null\n"},
      {.name = "the runtime list prints null",
       .config = kCfg,
       .args = {"compute", "runtime", "--compute-resource-id", "r1"},
       .replies = {empty},
       .requests = {{"GET", "/compute-resources/r1/runtime", "w1"}},
       .out = "null\n"},
      {.name = "a record prints an empty object",
       .config = kCfg,
       .args = {"compute", "get", "--id", "r1"},
       .replies = {empty},
       .requests = {{"GET", "/compute-resources/r1", "w1"}},
       .out = "{}\n"},
      {.name = "an empty list prints []",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok("[]")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .out = "[]\n"},
      {.name = "an empty worker image list passes its checks",
       .config = kCfg,
       .args = {"compute", "worker-images"},
       .replies = {Ok("[]")},
       .requests = {{"GET", "/compute-resources/worker-images", "w1"}},
       .out = "[]\n"},
  });
}

// The four words that check their own options do so before the workspace is
// resolved; every other word resolves it first and leaves its values to the
// service.
TEST_F(ComputeTest, HandlerChecks) {
  // Each row gives the arguments after "compute" and the exact error. A required option that is
  // missing, or given as empty text, stops the command. admin-update wants --id first, then at
  // least one update option, and --workspace-id does not count as one. Subcommand names match with
  // case, and "-help" is read as an unknown subcommand.
  ExpectRefused({"compute"},
                {
                    {{"adopt-legacy-ownership"}, "Error: --id is required\n"},
                    {{"runtime"}, "Error: --compute-resource-id is required\n"},
                    {{"admin-runtime", "--compute-resource-id="}, "Error: --compute-resource-id is required\n"},
                    {{"admin-update", "--cpu", "1"}, "Error: --id is required\n"},
                    {{"admin-update", "--id", "r1"}, "Error: at least one compute update option is required\n"},
                    {{"admin-update", "--id", "r1", "--workspace-id", "w1"},
                     "Error: at least one compute update option is required\n"},
                    {{"List"}, "Error: unknown compute subcommand: List\n"},
                    {{"-help"}, "Error: unknown compute subcommand: -help\n"},
                });
  // These lines run with no workspace configured. get and create lack their values but still stop
  // at the workspace, because those words resolve it before the service checks anything. The words
  // with their own checks are given what those checks need.
  ExpectNoWorkspace({
      {"compute", "get"},
      {"compute", "create"},
      {"compute", "adopt-legacy-ownership", "--id", "r1"},
      {"compute", "runtime", "--compute-resource-id", "r1"},
      {"compute", "admin-update", "--id", "r1", "--gpu", "0"},
  });
}

TEST_F(ComputeTest, ServiceChecks) {
  // The error shared by the rows that lack a spec ID.
  const std::string spec = "Error: [ErrSpecIDRequired] spec_id is required\n";
  // Rows follow the order of the checks: each supplies the earlier values, so only the next one is
  // missing. "get r1" shows that a positional argument is not read as the ID. update-spec and
  // set-spec-enabled report a missing ID, not a missing spec ID, when --spec-id is absent. A
  // missing family reports ErrTypeRequired. Both family names report ErrNameRequired.
  // create-spec's missing memory reports the memory_gib text. Every failure exits with status 1.
  RunCases({
      {.name = "an identifier after the options is ignored",
       .config = kCfg,
       .args = {"compute", "get", "r1"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      {.name = "update-spec needs an identifier, not a spec ID",
       .config = kCfg,
       .args = {"compute", "update-spec"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      {.name = "set-spec-enabled likewise",
       .config = kCfg,
       .args = {"compute", "set-spec-enabled", "--enabled"},
       .err = "Error: [ErrIDRequired] id is required\n",
       .status = 1},
      {.name = "a dot segment is no identifier",
       .config = kCfg,
       .args = {"compute", "delete", "--id", ".."},
       .err = "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n",
       .status = 1},
      {.name = "create: the name first",
       .config = kCfg,
       .args = {"compute", "create"},
       .err = "Error: [ErrNameRequired] name is required\n",
       .status = 1},
      {.name = "create: the spec",
       .config = kCfg,
       .args = {"compute", "create", "--name", "n"},
       .err = spec,
       .status = 1},
      {.name = "create: the CPU",
       .config = kCfg,
       .args = {"compute", "create", "--name", "n", "--spec-id", "s1", "--memory-gi-b", "4"},
       .err = "Error: [ErrCPURequired] cpu is required\n",
       .status = 1},
      {.name = "create: the memory",
       .config = kCfg,
       .args = {"compute", "create", "--name", "n", "--spec-id", "s1", "--cpu", "2"},
       .err = "Error: [ErrMemoryRequired] memory_gib is required\n",
       .status = 1},
      {.name = "create-spec: the spec ID",
       .config = kCfg,
       .args = {"compute", "create-spec", "--kind", "cpu"},
       .err = spec,
       .status = 1},
      {.name = "create-spec: the kind",
       .config = kCfg,
       .args = {"compute", "create-spec", "--spec-id", "s1"},
       .err = "Error: [ErrKindRequired] kind is required\n",
       .status = 1},
      {.name = "create-spec: the family",
       .config = kCfg,
       .args = {"compute", "create-spec", "--spec-id", "s1", "--kind", "cpu"},
       .err = "Error: [ErrTypeRequired] type is required\n",
       .status = 1},
      {.name = "create-spec: the family name",
       .config = kCfg,
       .args = {"compute", "create-spec", "--spec-id", "s1", "--kind", "cpu", "--family", "f"},
       .err = "Error: [ErrNameRequired] name is required\n",
       .status = 1},
      {.name = "create-spec: the English family name",
       .config = kCfg,
       .args = {"compute", "create-spec", "--spec-id", "s1", "--kind", "cpu", "--family", "f", "--family-name", "F"},
       .err = "Error: [ErrNameRequired] name is required\n",
       .status = 1},
      {.name = "create-spec: the CPU",
       .config = kCfg,
       .args = {"compute", "create-spec", "--spec-id", "s1", "--kind", "cpu", "--family", "f", "--family-name", "F",
                "--family-name-en", "FE", "--memory-mi-b", "1"},
       .err = "Error: [ErrCPURequired] cpu is required\n",
       .status = 1},
      {.name = "create-spec: the memory",
       .config = kCfg,
       .args = {"compute", "create-spec", "--spec-id", "s1", "--kind", "cpu", "--family", "f", "--family-name", "F",
                "--family-name-en", "FE", "--cpu-milli", "1"},
       .err = "Error: [ErrMemoryRequired] memory_gib is required\n",
       .status = 1},
  });
}

// Every check of a response beyond its decoding, with its exact text.
TEST_F(ComputeTest, ResponseChecks) {
  // Prefix for the checks that run after a reply is decoded.
  const std::string bad = "Error: [ErrResponseInvalid] ";
  // Prefix for failures while the data itself is decoded.
  const std::string data = "Error: unmarshal product response data: ";
  // A worker image that passes every check.
  const std::string ok = R"({"worker_type":"go","image_key":"k","type":"k"})";
  // Runtime members that pass every check, spliced into rows that add one more.
  const std::string rt =
      R"("compute_resource_id":"r1","worker_type":"go","status":"ok","created_at":"t0","updated_at":"t1")";
  // Worker images: each element must be non-null, with worker_type and image_key present and free
  // of surrounding spaces, and type equal to image_key, case included; the index names the
  // element. Runtime data must be an object whose only member is a "runtimes" array. Its elements
  // hold known members only, are non-null, have compute_resource_id, status and updated_at, and
  // have replicas that are not negative. A runtime reply must be an envelope that carries data.
  ExpectFailures(
      "compute",
      {
          {{"worker-images"}, Envelope("[null]"), bad + "worker images[0] is null\n"},
          {{"worker-images"},
           Envelope(R"([{"worker_type":" go","image_key":"k","type":"k"}])"),
           bad + "worker images[0] has invalid worker_type\n"},
          {{"worker-images"},
           Envelope(R"([{"image_key":"k","type":"k"}])"),
           bad + "worker images[0] has invalid worker_type\n"},
          {{"worker-images"},
           Envelope("[" + ok + R"(,{"worker_type":"go","image_key":"k ","type":"x"}])"),
           bad + "worker images[1] has invalid image_key\n"},
          {{"worker-images"},
           Envelope(R"([{"worker_type":"go","type":"k"}])"),
           bad + "worker images[0] has invalid image_key\n"},
          {{"worker-images"},
           Envelope(R"([{"worker_type":"go","image_key":"k","type":"K"}])"),
           bad + "worker images[0] type must equal image_key\n"},
          {{"worker-images"},
           Envelope(R"([{"worker_type":"go","image_key":"k"}])"),
           bad + "worker images[0] type must equal image_key\n"},
          {{"worker-images"},
           Envelope(R"({"images":[]})"),
           data + "cannot unmarshal object into value of type []WorkerImage\n"},
          {{"runtime", "--compute-resource-id", "r1"}, Envelope("{}"), data + "runtime data is missing runtimes\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"items":[]})"),
           data + "runtime data is missing runtimes\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":null,"x":1})"),
           data + "runtime data is missing runtimes\n"},
          {{"admin-runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":[],"total":0})"),
           data + "runtime data contains an unknown field\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":{}})"),
           data + "runtime data runtimes must be an array: cannot unmarshal object into value of type "
                  "[]json.RawMessage\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope("[]"),
           data + "runtime data must be an object: cannot unmarshal array into value of type "
                  "map[string]json.RawMessage\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":[{)" + rt + R"(,"replicas":1}]})"),
           data + "runtime data runtimes[0]: unknown field \"replicas\"\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":[null]})"),
           data + "runtime data runtimes[0]: invalid value for tidewell.sdk.product.ComputeWorkerRuntime: null\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":[{"workerType":"go"}]})"),
           data + "runtime data runtimes[0]: unknown field \"workerType\"\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":[{"worker_type":"go"}]})"),
           data + "[ErrResponseInvalid] runtime data runtimes[0] has invalid compute_resource_id\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":[{"compute_resource_id":"r1","worker_type":"go","status":" ok"}]})"),
           data + "[ErrResponseInvalid] runtime data runtimes[0] has invalid status\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(
               R"({"runtimes":[{"compute_resource_id":"r1","worker_type":"go","status":"ok","created_at":"t0"}]})"),
           data + "[ErrResponseInvalid] runtime data runtimes[0] has invalid updated_at\n"},
          {{"admin-runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":[{)" + rt + R"(},{)" + rt + R"(,"desired_replicas":-1}]})"),
           data + "[ErrResponseInvalid] runtime data runtimes[1] has negative replicas\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope(R"({"runtimes":[{)" + rt + R"(,"current_replicas":-1}]})"),
           data + "[ErrResponseInvalid] runtime data runtimes[0] has negative replicas\n"},
          // The runtime list must come inside an envelope.
          {{"runtime", "--compute-resource-id", "r1"}, "[]", bad + "product response is not a valid envelope\n"},
          {{"admin-runtime", "--compute-resource-id", "r1"},
           R"({"runtimes":[]})",
           bad + "product response is missing envelope\n"},
          {{"runtime", "--compute-resource-id", "r1"},
           Envelope("null"),
           bad + "product response envelope missing data\n"},
      });
}

// Single records are read strictly; list elements leniently.
TEST_F(ComputeTest, RecordDecoding) {
  // A single record is decoded strictly. A member not spelled with its snake_case name is unknown,
  // even inside a nested list, and a number outside int32 fails. A list given as an object fails
  // too.
  ExpectFailures(
      "compute",
      {
          {{"get", "--id", "r1"},
           Envelope(R"({"specId":"x"})"),
           "Error: unmarshal product response data: unknown field \"specId\"\n"},
          {{"get", "--id", "r1"},
           Envelope(R"({"worker_images":[{"kind":"go","extra":1}]})"),
           "Error: unmarshal product response data: unknown field \"extra\"\n"},
          {{"list"},
           Envelope(R"({"items":[]})"),
           "Error: unmarshal product response data: cannot unmarshal object into value of type []ComputeResource\n"},
          {{"get", "--id", "r1"},
           Envelope(R"({"cpu":2147483648})"),
           "Error: unmarshal product response data: invalid value for int32 field cpu: 2147483648\n"},
      });
}

// A list word's call through the SDK: the list as printed (a line) or the
// error, and whether the list stayed the reply's text.
struct ListCall {
  // The printed list plus a final newline, or empty when the call failed.
  std::string printed;
  Err err;
  // True when the list came back as the reply's text (HeldText set) rather than read.
  bool held = false;
};

template <class T>
ListCall Printed(Err err, const sdk::RecordList<T>& list) {
  // held is taken from HeldText before anything else touches the list.
  ListCall c{"", err, list.HeldText != nullptr};
  // Held, the list never lives read at once.
  EXPECT_TRUE(!c.held || list->empty());
  if (err) {
    // A failed call hands back no list at all, not even an empty one.
    EXPECT_FALSE(list.has_value());
    return c;
  }
  // WriteIndented writes the list piece by piece into c.printed. Returning true lets it go on.
  const Err written = sdk::WriteIndented(list, [&c](std::string_view piece) {
    c.printed += piece;
    return true;
  });
  EXPECT_EQ(Text(written), "<nil>");
  // A held list reads back whole the same, for a caller that asks for it.
  std::string tree;
  // The same list marshalled whole through RecordListJSON must give the same bytes, whether held
  // or not.
  EXPECT_EQ(Text(json::MarshalIndent(sdk::RecordListJSON(list), &tree)), "<nil>");
  EXPECT_EQ(tree, c.printed);
  // The newline the command adds after its output, so that printed can be compared with what the
  // command line prints.
  c.printed += "\n";
  return c;
}

// The context of a caller that only prints result (with the reply armed for
// it), or without a reply, of one that reads it.
template <class Result>
sdk::CallContext Armed(sdk::RecordReply* reply, const Result& result) {
  // With no reply the call reads its result in full.
  if (reply == nullptr) return sdk::CallContext::Background();
  // The reply is armed for this particular object. Another result of the same type under the same
  // context is still read in full, as OnlyTheResultAReplyIsArmedForIsHeld shows.
  reply->Expect(result);
  // The context carries the armed reply into the SDK call.
  return sdk::CallContext::Background().WithRecordReply(reply);
}

using ListWord = std::function<ListCall(const sdk::ComputeService&, sdk::RecordReply* reply)>;

// The three list words of the compute service, keyed by command name. Each runs its SDK call, with
// or without an armed reply, and passes the outcome to Printed. The static map is built on first
// use.
const std::map<std::string, ListWord>& ListWords() {
  static const std::map<std::string, ListWord> words = {
      {"list",
       [](const sdk::ComputeService& s, sdk::RecordReply* reply) {
         sdk::RecordList<pb::ComputeResource> l;
         // The list is armed before the call and then filled by it.
         return Printed(s.List(Armed(reply, l), &l), l);
       }},
      {"specs",
       [](const sdk::ComputeService& s, sdk::RecordReply* reply) {
         sdk::RecordList<pb::ComputeResourceSpec> l;
         // Specs, the same way.
         return Printed(s.Specs(Armed(reply, l), &l), l);
       }},
      {"worker-images",
       [](const sdk::ComputeService& s, sdk::RecordReply* reply) {
         sdk::RecordList<pb::WorkerImage> l;
         // Worker images, the same way; this list also goes through the worker image checks.
         return Printed(s.WorkerImages(Armed(reply, l), &l), l);
       }},
  };
  return words;
}

// The three bare lists, for a word that only prints them, stay the reply's
// text, checked whole first, and print an element at a time: the same bytes,
// or the same error with nothing printed, as the whole reading, which a
// caller that reads the records still gets.
TEST_F(ComputeTest, HeldListsPrintWhatTheWholeReadingPrints) {
  // A worker image object left open, so rows can add members before closing it.
  const std::string image = R"({"worker_type":"go","image_key":"k","type":"k")";
  std::string many = "[";
  // 3000 elements, each with an upper-case ID and a cpu and each followed by a comma. A row closes
  // the array by appending its own last element and "]".
  for (int i = 0; i < 3000; ++i) many += "{\"ID\":\"r" + std::to_string(i) + "\",\"cpu\":" + std::to_string(i) + "},";
  // The large list ending in a null element.
  const std::string manyNullLast = many + "null]";
  const std::string data = "Error: unmarshal product response data: ";
  struct Case {
    std::string word;
    std::string data;
    bool held;          // the list stays text
    std::string err;    // the whole reading's error, "" for none
    bool bare = false;  // the body is the data, without an envelope
  };
  // Data that reads is held even with unknown members, repeated names in any case, nulls, unpaired
  // surrogates, invalid UTF-8 and thousands of elements. A bare "null" body and every failing row
  // are not held. The failing rows show that the held path reports the same first error as the
  // whole reading, including the large list that fails only on its last element.
  const std::vector<Case> cases = {
      {"list", R"([{"id":"a","worker_images":[{"kind":"go"},null]},null,{"ID":"b","Name":"x"},null])", true, ""},
      {"list", R"( [ { "Spec_ID" : "s" , "NAME" : "n" , "id" : "r" , "Allowed_Actions" : [ "x" , null ] } ] )", true,
       ""},
      // Unknown members ignored, the last of a name (in any case) wins, a null
      // leaves a member as it was.
      {"list", R"([{"extra":{"k":[1,{"x":null}]},"id":"a","ID":"b","cpu":3,"CPU":null,"Worker_Images":null}])", true,
       ""},
      {"list", R"([{"id":"\ud800 \u00e9 <&> \u2028","description":"tab\t"}])", true, ""},
      {"list", "[{\"id\":\"\xff\xfe\",\"\xffname\":\"n\"}]", true, ""},  // invalid UTF-8 is repaired
      {"list", "[]", true, ""},
      {"list", "null", false, "", true},
      {"list", "\r\n [{\"id\":\"bare\"},null] ", true, "", true},
      {"list", "[{\"id\":\"bare\"},7]", false,
       "Error: unmarshal product response response: cannot unmarshal number into value of type ComputeResource\n",
       true},
      {"list", many + "{}]", true, ""},
      {"list", manyNullLast, true, ""},
      {"list", R"([{"id":"a"},{"id":7}])", false,
       data + "cannot unmarshal number into field ComputeResource.id of type string\n"},
      {"list", R"([{"id":"a"},"b"])", false, data + "cannot unmarshal string into value of type ComputeResource\n"},
      {"list", R"([{"id":"a"},{"cpu":2147483648}])", false,
       data + "cannot unmarshal number 2147483648 into field ComputeResource.cpu of type int32\n"},
      {"list", many + R"({"cpu":1.5}])", false,
       data + "cannot unmarshal number 1.5 into field ComputeResource.cpu of type int32\n"},
      {"list", R"({"items":[]})", false, data + "cannot unmarshal object into value of type []ComputeResource\n"},
      {"list", "[{\"id\":\"a\"},\xff]", false,
       "Error: unmarshal product response response: invalid character '\xc3\xbf' looking for beginning of value\n"},
      {"specs",
       "[" + std::string(kSpec) + R"(,null,{"Credit_Per_Hour":1e-7,"node_placement":{"b":[1e21,-0,"\u00e9"]}}])", true,
       ""},
      {"specs", R"([{"id":"s"},{"node_placement":{"n":1e400}}])", false,
       data + "invalid value for google.protobuf.Value field node_placement: 1e400\n"},
      {"specs", R"([{"id":"s"},{"credit_per_hour":"1"}])", false,
       data + "cannot unmarshal string into field ComputeResourceSpec.credit_per_hour of type double\n"},
      {"worker-images", "[" + image + "}," + image + R"(,"ID":"i2","Is_Default":true,"x":[1]}])", true, ""},
      {"worker-images", "[" + image + "},null]", false, "Error: [ErrResponseInvalid] worker images[1] is null\n"},
      {"worker-images", "[" + image + "}," + image + R"(,"type":"K"}])", false,
       "Error: [ErrResponseInvalid] worker images[1] type must equal image_key\n"},
      // A failed check comes second to an element that does not read.
      {"worker-images", "[null," + image + R"(,"is_default":1}])", false,
       data + "cannot unmarshal number into field WorkerImage.is_default of type bool\n"},
  };
  // Both readings go through one service scoped to w1.
  const sdk::ComputeService svc = client->Compute("w1");
  // One reply serves every row; Armed arms it afresh for each list.
  sdk::RecordReply reply;
  for (const Case& c : cases) {
    // The trace is cut to 160 characters, because the large rows run to tens of thousands.
    SCOPED_TRACE(c.word + " " + c.data.substr(0, 160));
    const ListWord& call = ListWords().at(c.word);
    // Bare rows send the data as the whole body; the others wrap it in an envelope.
    const std::string body = c.bare ? c.data : Envelope(c.data);
    server.Reply(200, body);
    // The whole reading, with no reply, must never hold its list.
    const ListCall whole = call(svc, nullptr);
    EXPECT_FALSE(whole.held);
    server.Reply(200, body);
    // The same body read again, this time with the reply armed.
    const ListCall held = call(svc, &reply);
    EXPECT_EQ(held.held, c.held);
    // Held or not, the error text and the printed bytes must match the whole reading.
    EXPECT_EQ(Text(held.err), Text(whole.err));
    EXPECT_EQ(held.printed, whole.printed);
    server.Reply(200, body);
    // A third copy of the body, for the command line, which only prints the list.
    const CliResult r = RunAPI({"compute", c.word, "--workspace-id", "w1"});
    if (c.err.empty()) {
      EXPECT_EQ(whole.err, nullptr);
      EXPECT_EQ(r.out, whole.printed);
      // A word that succeeds writes nothing to standard error and exits with 0.
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    } else {
      // The expected error is the whole reading's text in the form the command prints it.
      EXPECT_EQ("Error: " + Text(whole.err) + "\n", c.err);
      // A failed word prints nothing to standard output and exits with status 1.
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.status, 1);
    }
  }
  // Each row queued three replies and made three calls, so none is left over.
  EXPECT_EQ(server.pending(), 0u);
}

// A reply is armed for the one result its caller prints; every other result
// a call under the same context fills (a list or record an SDK function
// reads on its way) arrives whole, lists and all, never held empty.
TEST_F(ComputeTest, OnlyTheResultAReplyIsArmedForIsHeld) {
  const sdk::ComputeService svc = client->Compute("w1");
  // A list reply with two elements.
  const std::string list = Envelope(R"([{"id":"a"},{"id":"b"}])");
  // A record reply with a nested list, so a held result would show up as missing elements.
  const std::string record = Envelope(R"({"id":"a","worker_images":[{"kind":"go"},{"kind":"py"}]})");
  // The two results a reply can be armed for. They are declared outside the loop, so the same
  // objects are armed in both rounds.
  sdk::RecordList<pb::ComputeResource> printedList;
  pb::ComputeResource printedRecord;
  for (const bool armForList : {true, false}) {
    SCOPED_TRACE(armForList ? "armed for the list" : "armed for the record");
    sdk::RecordReply reply;
    // The context is armed for exactly one of the two.
    const sdk::CallContext ctx = armForList ? Armed(&reply, printedList) : Armed(&reply, printedRecord);

    // readList is a different object from printedList, so it is read in full although it has the
    // same type.
    sdk::RecordList<pb::ComputeResource> readList;
    server.Reply(200, list);
    ASSERT_EQ(Text(svc.List(ctx, &readList)), "<nil>");
    // Not held: HeldText stays null, and both elements are read.
    EXPECT_EQ(readList.HeldText, nullptr);
    ASSERT_TRUE(readList.has_value());
    EXPECT_EQ(readList->size(), 2u);
    pb::ComputeResource readRecord;
    server.Reply(200, record);
    ASSERT_EQ(Text(svc.Get(ctx, "a", &readRecord)), "<nil>");
    // The armed reply does not hold this record either, and its nested list is read.
    EXPECT_FALSE(reply.Holds(readRecord));
    EXPECT_EQ(readRecord.worker_images_size(), 2);

    // Last, the armed result itself is filled under the same context.
    server.Reply(200, armForList ? list : record);
    if (armForList) {
      ASSERT_EQ(Text(svc.List(ctx, &printedList)), "<nil>");
      // The armed list comes back held.
      EXPECT_NE(printedList.HeldText, nullptr);
    } else {
      ASSERT_EQ(Text(svc.Get(ctx, "a", &printedRecord)), "<nil>");
      // The armed record is held, so its nested list is not read into it.
      EXPECT_TRUE(reply.Holds(printedRecord));
      EXPECT_EQ(printedRecord.worker_images_size(), 0);  // held: printed from the text
    }
  }
  EXPECT_EQ(server.pending(), 0u);
}

TEST_F(ComputeTest, GroupUsage) { ExpectGroupUsage("compute", "get"); }

// Builds each word's expected usage from the group, the service name and the workspace option
// text. It is called with a word, its method name and the word's own option lines.
const UsageText Usage("compute", "ComputeService", kWorkspaceOpt);

TEST_F(ComputeTest, WordUsage) {
  // Option lines in the flag help format: two spaces, the flag and its type, then the usage on a
  // line that starts with four spaces and a tab.
  const std::string id = "  -id string\n    \tid\n";
  // A word that checks --id itself gives it a fuller description marked "(required)".
  const std::string required = "  -id string\n    \tCompute resource ID (required)\n";
  const std::string resource = "  -compute-resource-id string\n    \tCompute resource ID (required)\n";
  // The spec ID's usage is the parameter name "specID", as with other options taken straight from
  // a method's parameters.
  const std::string spec = "  -spec-id string\n    \tspecID\n";
  // Each word lists its options sorted by name, so the shared spec line comes last and --id falls
  // between -gpu and -max-replicas. Words with no options of their own get an empty text.
  ExpectWordUsages(
      "compute",
      {
          {"list", Usage("list", "List", "")},
          {"specs", Usage("specs", "Specs", "")},
          {"spec-management-permission", Usage("spec-management-permission", "SpecManagementPermission", "")},
          {"create-spec", Usage("create-spec", "CreateSpec",
                                "  -cpu-milli int\n    \tcpuMilli\n"
                                "  -family string\n    \tfamily\n"
                                "  -family-name string\n    \tfamilyName\n"
                                "  -family-name-en string\n    \tfamilyNameEN\n"
                                "  -kind string\n    \tkind\n"
                                "  -memory-mi-b int\n    \tmemoryMiB\n" +
                                    spec)},
          {"update-spec", Usage("update-spec", "UpdateSpec", spec)},
          {"set-spec-enabled", Usage("set-spec-enabled", "SetSpecEnabled", "  -enabled\n    \tenabled\n" + spec)},
          {"create", Usage("create", "Create",
                           "  -cpu int\n    \tcpu\n"
                           "  -memory-gi-b int\n    \tmemoryGiB\n"
                           "  -name string\n    \tname\n" +
                               spec)},
          {"worker-images", Usage("worker-images", "WorkerImages", "")},
          {"get", Usage("get", "Get", id)},
          {"update", Usage("update", "Update", id)},
          {"adopt-legacy-ownership", Usage("adopt-legacy-ownership", "AdoptLegacyOwnership", required)},
          {"preflight-delete", Usage("preflight-delete", "PreflightDelete", id)},
          {"delete", Usage("delete", "Delete", id)},
          {"suspend", Usage("suspend", "Suspend", id)},
          {"resume", Usage("resume", "Resume", id)},
          {"retry", Usage("retry", "Retry", id)},
          {"metrics", Usage("metrics", "Metrics", id)},
          {"runtime", Usage("runtime", "Runtime", resource)},
          {"admin-list", Usage("admin-list", "AdminList", "")},
          {"admin-update", Usage("admin-update", "AdminUpdate",
                                 "  -cpu int\n    \tCPU cores\n"
                                 "  -description string\n    \tCompute resource description\n"
                                 "  -go-worker-image-id string\n    \tGo worker image ID\n"
                                 "  -gpu int\n    \tGPU count\n" +
                                     required +
                                     "  -max-replicas int\n    \tMaximum replicas\n"
                                     "  -memory-gib int\n    \tMemory in GiB\n"
                                     "  -min-replicas int\n    \tMinimum replicas\n"
                                     "  -name string\n    \tCompute resource name\n"
                                     "  -platform string\n    \tWorker platform\n"
                                     "  -python-worker-image-id string\n    \tPython worker image ID\n"
                                     "  -spec-id string\n    \tCompute resource spec ID\n")},
          {"admin-runtime", Usage("admin-runtime", "AdminRuntime", resource)},
          {"admin-preflight-delete", Usage("admin-preflight-delete", "AdminPreflightDelete", id)},
          {"admin-delete", Usage("admin-delete", "AdminDelete", id)},
          {"admin-suspend", Usage("admin-suspend", "AdminSuspend", id)},
          {"admin-resume", Usage("admin-resume", "AdminResume", id)},
          {"admin-retry", Usage("admin-retry", "AdminRetry", id)},
      });
  // Each word spells its memory option its own way.
  CliResult r = RunAPI({"compute", "create", "--memory-gib", "4"});
  // An unknown flag exits with status 2.
  EXPECT_EQ(r.status, 2);
  // The error names the flag and is followed by create's own usage, whose memory option is spelled
  // -memory-gi-b, unlike admin-update's -memory-gib.
  EXPECT_EQ(r.err, "flag provided but not defined: -memory-gib\n" +
                       Usage("create", "Create",
                             "  -cpu int\n    \tcpu\n  -memory-gi-b int\n    \tmemoryGiB\n"
                             "  -name string\n    \tname\n" +
                                 spec));
  // The refused flag sends nothing.
  EXPECT_TRUE(server.requests().empty());
}

// What only an SDK caller can reach: the options of each method and the
// order of the checks.
TEST_F(ComputeTest, ServiceOptions) {
  // Calls made straight on the service, which reach options no command line sets.
  const sdk::ComputeService svc = client->Compute("w1");
  pb::ComputeResource res;
  pb::ComputeResourceSpec spec;
  sdk::RecordList<pb::ComputeResource> list;

  // spaced has a worker_type and a kind that agree once trimmed, and an image ID with spaces.
  // kindOnly gives only a padded kind. conflict names two different types.
  pb::WorkerImageSelection spaced, kindOnly, conflict;
  spaced.set_worker_type(" alpha ");
  spaced.set_kind("alpha");
  spaced.set_image_id(" i1 ");
  spaced.set_platform("p");
  kindOnly.set_kind(" beta ");
  conflict.set_worker_type("alpha");
  conflict.set_kind("beta");
  // The third selection is empty.
  const sdk::WorkerImageSelections selections = {spaced, kindOnly, std::nullopt};

  // Each entry holds a name, the call, and the expected method, path and body (std::nullopt for
  // none), plus the reply data where one is given.
  const std::vector<SdkCall> cases = {
      {"create with every option; the last of a repeated one wins",
       [&] {
         // auto_suspend_minutes 0 in the expected body shows that the later of the two options
         // wins and that a zero is still sent. Each selection becomes a worker_type taken from the
         // trimmed worker_type or kind, with image_id and platform kept as given, spaces and all.
         // The empty selection sends three empty texts. kind is not sent.
         return svc.Create(bg, "n", "s1", 2, 4, &res,
                           {sdk::WithComputeCreateDescription(""), sdk::WithComputeCreateGPU(0),
                            sdk::WithComputeCreateMinReplicas(1), sdk::WithComputeCreateMaxReplicas(3),
                            sdk::WithComputeCreateAutoSuspendMinutes(5), sdk::WithComputeCreateAutoSuspendMinutes(0),
                            sdk::WithComputeCreateWorkerImages(selections), sdk::WithComputeCreateGoWorkerImageID("g"),
                            sdk::WithComputeCreatePythonWorkerImageID("p"), sdk::WithComputeCreatePlatform("x")});
       },
       "POST", "/compute-resources",
       R"({"auto_suspend_minutes":0,"cpu":2,"description":"","go_worker_image_id":"g","gpu":0,"max_replicas":3,)"
       R"("memory_gib":4,"min_replicas":1,"name":"n","platform":"x","python_worker_image_id":"p","spec_id":"s1",)"
       R"("worker_images":[{"image_id":" i1 ","platform":"p","worker_type":"alpha"},)"
       R"({"image_id":"","platform":"","worker_type":"beta"},{"image_id":"","platform":"","worker_type":""}]})"},
      {"update with every option",
       [&] {
         // An empty selection list is sent as [].
         return svc.Update(
             bg, "r1", &res,
             {sdk::WithComputeUpdateName("n"), sdk::WithComputeUpdateDescription("d"),
              sdk::WithComputeUpdateSpecID("s"), sdk::WithComputeUpdateCPU(1), sdk::WithComputeUpdateMemoryGiB(2),
              sdk::WithComputeUpdateGPU(3), sdk::WithComputeUpdateMinReplicas(4), sdk::WithComputeUpdateMaxReplicas(5),
              sdk::WithComputeUpdateAutoSuspendMinutes(6), sdk::WithComputeUpdateWorkerImages({}),
              sdk::WithComputeUpdateGoWorkerImageID("g"), sdk::WithComputeUpdatePythonWorkerImageID("p"),
              sdk::WithComputeUpdatePlatform("x")});
       },
       "PUT", "/compute-resources/r1",
       R"({"auto_suspend_minutes":6,"cpu":1,"description":"d","go_worker_image_id":"g","gpu":3,"max_replicas":5,)"
       R"("memory_gib":2,"min_replicas":4,"name":"n","platform":"x","python_worker_image_id":"p","spec_id":"s",)"
       R"("worker_images":[]})"},
      {"create-spec with every option",
       [&] {
         // Negative CPU and memory pass straight through, and enabled false is sent.
         return svc.CreateSpec(bg, "s1", "k", "f", "F", "FE", -1, -2, &spec,
                               {sdk::WithComputeSpecGPUCount(1), sdk::WithComputeSpecGPUMemoryMiB(2),
                                sdk::WithComputeSpecGPUCores(3), sdk::WithComputeSpecCreditPerHour(0.25),
                                sdk::WithComputeSpecDescription("d"), sdk::WithComputeSpecEnabled(false)});
       },
       "POST", "/compute-resource-specs",
       R"({"cpu_milli":-1,"credit_per_hour":0.25,"description":"d","enabled":false,"family":"f","family_name":"F",)"
       R"("family_name_en":"FE","gpu_cores":3,"gpu_count":1,"gpu_memory_mib":2,"id":"s1","kind":"k",)"
       R"("memory_mib":-2})"},
      {"update-spec with every option",
       [&] {
         // Zero and empty values given as options are sent, not dropped.
         return svc.UpdateSpec(bg, "s1", &spec,
                               {sdk::WithComputeSpecUpdateKind("k"), sdk::WithComputeSpecUpdateFamily("f"),
                                sdk::WithComputeSpecUpdateFamilyName("F"), sdk::WithComputeSpecUpdateFamilyNameEN("FE"),
                                sdk::WithComputeSpecUpdateCPUMilli(0), sdk::WithComputeSpecUpdateMemoryMiB(0),
                                sdk::WithComputeSpecUpdateGPUCount(1), sdk::WithComputeSpecUpdateGPUMemoryMiB(2),
                                sdk::WithComputeSpecUpdateGPUCores(3), sdk::WithComputeSpecUpdateCreditPerHour(2),
                                sdk::WithComputeSpecUpdateDescription(""), sdk::WithComputeSpecUpdateEnabled(true)});
       },
       "PUT", "/compute-resource-specs/s1",
       R"({"cpu_milli":0,"credit_per_hour":2,"description":"","enabled":true,"family":"f","family_name":"F",)"
       R"("family_name_en":"FE","gpu_cores":3,"gpu_count":1,"gpu_memory_mib":2,"kind":"k","memory_mib":0})"},
      {"an empty option is passed over, as in the other services",
       [&] {
         // A default-constructed option changes nothing, so only kind is sent.
         return svc.UpdateSpec(bg, "s1", &spec, {sdk::ComputeSpecUpdateOption{}, sdk::WithComputeSpecUpdateKind("k")});
       },
       "PUT", "/compute-resource-specs/s1", R"({"kind":"k"})"},
      {"list forwards its query options",
       [&] {
         // Page 0 is sent, and "a b/c" becomes a+b%2Fc. The reply "[]" gives the list something to
         // decode.
         return svc.List(bg, &list, {sdk::WithPage(0), sdk::WithQueryParam("q", "a b/c")});
       },
       "GET", "/compute-resources?page=0&q=a+b%2Fc", std::nullopt, "[]"},
      {"admin-delete forwards its query options", [&] { return svc.AdminDelete(bg, "r/1", {sdk::WithPageSize(-1)}); },
       "DELETE", "/admin/compute-resources/r%2F1?page_size=-1", std::nullopt},
  };
  // Runs each call against workspace w1 and compares the request it sends.
  ExpectCalls("w1", cases);

  // Argument checks, the selections included, come before the workspace
  // check; nothing is sent.
  const sdk::ComputeService noWs = client->Compute("");
  // With both name and spec empty, the name is checked first.
  EXPECT_EQ(noWs.Create(bg, "", "", 0, 0, &res), sdk::ErrNameRequired);
  // A conflicting selection is refused in Create and in Update before the workspace is checked.
  EXPECT_EQ(noWs.Create(bg, "n", "s", 1, 1, &res, {sdk::WithComputeCreateWorkerImages({conflict})}),
            sdk::ErrWorkerTypeConflict);
  EXPECT_EQ(noWs.Update(bg, "r1", &res, {sdk::WithComputeUpdateWorkerImages({spaced, conflict})}),
            sdk::ErrWorkerTypeConflict);
  // With valid arguments, the missing workspace is the error left.
  EXPECT_EQ(noWs.Create(bg, "n", "s", 1, 1, &res), sdk::ErrWorkspaceRequired);
  // Delete checks the ID before the workspace.
  EXPECT_EQ(noWs.Delete(bg, ""), sdk::ErrIDRequired);
  EXPECT_EQ(noWs.Delete(bg, "r1"), sdk::ErrWorkspaceRequired);
  // Runtime with no result object still gets the workspace error.
  EXPECT_EQ(noWs.Runtime(bg, "r1", nullptr), sdk::ErrWorkspaceRequired);
  // Only the requests from the table above reached the server.
  EXPECT_EQ(server.requests().size(), cases.size());
}

// A list that fails its checks is not returned, not even in part.
TEST_F(ComputeTest, FailedListsAreAbsent) {
  const sdk::ComputeService svc = client->Compute("w1");
  sdk::RecordList<pb::WorkerImage> images;
  // The first image passes its checks; the second is null.
  server.Reply(200, Envelope(R"([{"worker_type":"go","image_key":"k","type":"k"},null])"));
  EXPECT_NE(svc.WorkerImages(bg, &images), nullptr);
  // The partly read list is not handed back: images has no value.
  EXPECT_FALSE(images.has_value());
  // Starts as a present empty list, so the check below shows that a failure clears it.
  sdk::RecordList<pb::ComputeWorkerRuntime> runtimes = sdk::RecordList<pb::ComputeWorkerRuntime>::value_type{};
  // The runtime element lacks compute_resource_id.
  server.Reply(200, Envelope(R"({"runtimes":[{"worker_type":"go"}]})"));
  EXPECT_NE(svc.AdminRuntime(bg, "r1", &runtimes), nullptr);
  EXPECT_FALSE(runtimes.has_value());
}

// The schema the server's data is read against: snake_case JSON names only.
TEST(ComputeRecords, Schema) {
  // One line per message: its name, then each field's name, number, type and JSON name. In every
  // entry the JSON name equals the field name.
  const char want[] =
      R"(WorkerImageSelection: kind=1 string json=kind; image_id=2 string json=image_id; platform=3 string json=platform; worker_type=4 string json=worker_type
ComputeResource: id=1 string json=id; workspace_id=2 string json=workspace_id; name=3 string json=name; description=4 string json=description; spec_id=5 string json=spec_id; cpu=6 int32 json=cpu; memory_gib=7 int32 json=memory_gib; gpu=8 int32 json=gpu; min_replicas=9 int32 json=min_replicas; max_replicas=10 int32 json=max_replicas; current_replicas=11 int32 json=current_replicas; go_worker_image_id=12 string json=go_worker_image_id; python_worker_image_id=13 string json=python_worker_image_id; platform=14 string json=platform; auto_suspend_minutes=15 int32 json=auto_suspend_minutes; is_default=16 bool json=is_default; status=17 string json=status; status_message=18 string json=status_message; created_by=19 string json=created_by; created_at=20 string json=created_at; updated_at=21 string json=updated_at; kind=22 string json=kind; cpu_milli=23 int32 json=cpu_milli; memory_mib=24 int32 json=memory_mib; gpu_count=25 int32 json=gpu_count; gpu_memory_mib=26 int32 json=gpu_memory_mib; gpu_cores=27 int32 json=gpu_cores; desired_replicas=28 int32 json=desired_replicas; worker_images=29 repeated WorkerImageSelection json=worker_images; scale_reason=30 string json=scale_reason; last_activation_at=31 string json=last_activation_at; last_active_at=32 string json=last_active_at; allowed_actions=33 repeated string json=allowed_actions
ComputeResourceListResult: resources=1 repeated ComputeResource json=resources
ComputeResourceOwnership: workspace_id=1 string json=workspace_id; resource_type=2 string json=resource_type; resource_id=3 string json=resource_id; owner_role_id=4 string json=owner_role_id; authorized_role_id=5 string json=authorized_role_id; status=6 string json=status; ownership_version=7 int64 json=ownership_version; idempotent_replay=8 bool json=idempotent_replay
ComputeResourceWorkspaceInfo: id=1 string json=id; name=2 string json=name; owner_id=3 string json=owner_id; account_name=4 string json=account_name
AdminComputeResource: id=1 string json=id; workspace_id=2 string json=workspace_id; name=3 string json=name; description=4 string json=description; spec_id=5 string json=spec_id; cpu=6 int32 json=cpu; memory_gib=7 int32 json=memory_gib; gpu=8 int32 json=gpu; min_replicas=9 int32 json=min_replicas; max_replicas=10 int32 json=max_replicas; current_replicas=11 int32 json=current_replicas; go_worker_image_id=12 string json=go_worker_image_id; python_worker_image_id=13 string json=python_worker_image_id; platform=14 string json=platform; auto_suspend_minutes=15 int32 json=auto_suspend_minutes; is_default=16 bool json=is_default; status=17 string json=status; status_message=18 string json=status_message; created_by=19 string json=created_by; created_at=20 string json=created_at; updated_at=21 string json=updated_at; workspace=22 ComputeResourceWorkspaceInfo json=workspace; kind=23 string json=kind; cpu_milli=24 int32 json=cpu_milli; memory_mib=25 int32 json=memory_mib; gpu_count=26 int32 json=gpu_count; gpu_memory_mib=27 int32 json=gpu_memory_mib; gpu_cores=28 int32 json=gpu_cores; desired_replicas=29 int32 json=desired_replicas; worker_images=30 repeated WorkerImageSelection json=worker_images; scale_reason=31 string json=scale_reason; last_activation_at=32 string json=last_activation_at; last_active_at=33 string json=last_active_at
AdminComputeResourceListResult: items=1 repeated AdminComputeResource json=items; total=2 int32 json=total; limit=3 int32 json=limit; offset=4 int32 json=offset
ComputeResourceSpec: id=1 string json=id; kind=2 string json=kind; family=3 string json=family; family_name=4 string json=family_name; family_name_en=5 string json=family_name_en; cpu_milli=6 int32 json=cpu_milli; memory_mib=7 int32 json=memory_mib; gpu_count=8 int32 json=gpu_count; gpu_memory_mib=9 int32 json=gpu_memory_mib; gpu_cores=10 int32 json=gpu_cores; credit_per_hour=11 double json=credit_per_hour; description=12 string json=description; enabled=13 bool json=enabled; description_en=14 string json=description_en; node_placement=15 google.protobuf.Struct json=node_placement; is_system=16 bool json=is_system; created_by=17 string json=created_by; updated_by=18 string json=updated_by; created_at=19 string json=created_at; updated_at=20 string json=updated_at
ComputeResourceSpecManagementPermission: can_manage_specs=1 bool json=can_manage_specs
WorkerImage: id=1 string json=id; type=2 string json=type; tag=3 string json=tag; repository=4 string json=repository; platform=5 string json=platform; description=6 string json=description; is_default=7 bool json=is_default; status=8 string json=status; registered_at=9 string json=registered_at; updated_at=10 string json=updated_at; worker_type=11 string json=worker_type; image_key=12 string json=image_key
WorkerImageListResult: images=1 repeated WorkerImage json=images
ComputeWorkerRuntime: worker_type=1 string json=worker_type; status=2 string json=status; desired_replicas=3 int32 json=desired_replicas; current_replicas=4 int32 json=current_replicas; last_activation_at=5 string json=last_activation_at; last_active_at=6 string json=last_active_at; created_at=7 string json=created_at; updated_at=8 string json=updated_at; compute_resource_id=9 string json=compute_resource_id
ComputeWorkerRuntimeListResult: runtimes=1 repeated ComputeWorkerRuntime json=runtimes
BoundWorkflowInfo: id=1 string json=id; name=2 string json=name; node_names=3 repeated string json=node_names
ComputeDeletePreflightResult: active_tasks=1 int32 json=active_tasks; active_task_ids=2 repeated string json=active_task_ids; bound_workflows=3 int32 json=bound_workflows; bound_workflow_details=4 repeated BoundWorkflowInfo json=bound_workflow_details
ComputeMetricsResult: compute_resource_id=1 string json=compute_resource_id; total_credit=2 int32 json=total_credit; breakdown=3 google.protobuf.Struct json=breakdown
)";
  // Also checks the file's path and that its only import is struct.proto.
  ExpectSchema(pb::ComputeResource::descriptor()->file(), "product/compute.proto", {"google/protobuf/struct.proto"},
               want);
}

// Bare lists of records print straight from their text where the plain
// reader takes them as they stand; what they print and how they fail is
// what reading each record first gives.
TEST_F(ComputeTest, PlainListsPrintAsRead) {
  // Member names fold case, and of two spellings the later wins. Zero values, -0 and nulls leave a
  // member out. Texts are repaired and escaped again. Unknown members are skipped. A Struct prints
  // its keys sorted and its numbers as doubles, so 1e2 prints as 100. A large integer in a double
  // field prints rounded. A repeated Struct key fails. int32 overflow, any fraction (1.0 too),
  // 1e400, a numeric bool and a non-object element all fail. Null list elements become zero
  // values.
  RunCases({
      {.name = "a member given twice, under two spellings, keeps the later",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{"id":"a","Id":"b"},{"cpu":3,"CPU":4,"ID":"c"}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .out = "[\n  {\n    \"id\": \"b\"\n  },\n  {\n    \"id\": \"c\"\n  }\n]\n"},
      {.name = "names fold, zeros and nulls leave members out",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(
           R"([{"ID":"a","CPU_Milli":5,"enabled":false,"memory_mib":-0,"gpu_count":0,"credit_per_hour":-0.0,"is_\u017fystem":true},null,{},{"id":null,"node_placement":null,"cpu_milli":null}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .out = "[\n  {\n    \"id\": \"a\",\n    \"cpu_milli\": 5,\n    \"is_system\": true\n  },\n  null,\n  {},\n  "
              "{}\n]\n"},
      {.name = "texts are decoded, repaired and escaped again",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{"id":"a\u00e9\u2028<&>","family":"\ud800x","kind":"\u00e9","\u0069s_system":true}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .out = "[\n  {\n    \"id\": \"a\xc3\xa9\\u2028\\u003c\\u0026\\u003e\",\n    \"kind\": \"\xc3\xa9\",\n    "
              "\"family\": \"\xef\xbf\xbdx\",\n    \"is_system\": true\n  }\n]\n"},
      {.name = "unknown members are skipped whatever they hold",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{"unknown":{"a":[1,2,{"b":null}]},"x":[[]],"kind":"y"}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .out = "[\n  {\n    \"kind\": \"y\"\n  }\n]\n"},
      {.name = "a Struct prints sorted, its numbers as doubles",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(
           R"([{"node_placement":{"b":1,"a":[1.50,1e2,-0,"x",true,null],"c":{}},"credit_per_hour":12345678901234567890,"memory_mib":-2147483648}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .out = "[\n  {\n    \"memory_mib\": -2147483648,\n    \"credit_per_hour\": 12345678901234567000,\n    "
              "\"node_placement\": {\n      \"a\": [\n        1.5,\n        100,\n        -0,\n        \"x\",\n        "
              "true,\n        null\n      ],\n      \"b\": 1,\n      \"c\": {}\n    }\n  }\n]\n"},
      {.name = "a Struct naming a key twice fails",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{"node_placement":{"a":1,"a":2}}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .err = "Error: unmarshal product response data: duplicate map key \"a\" in field node_placement\n",
       .status = 1},
      {.name = "an integer too large fails",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{"cpu_milli":2147483648}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .err = "Error: unmarshal product response data: cannot unmarshal number 2147483648 into field "
              "ComputeResourceSpec.cpu_milli of type int32\n",
       .status = 1},
      {.name = "an integer with a fraction fails",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{"cpu_milli":1.0}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .err = "Error: unmarshal product response data: cannot unmarshal number 1.0 into field "
              "ComputeResourceSpec.cpu_milli of type int32\n",
       .status = 1},
      {.name = "a double beyond range fails",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{"credit_per_hour":1e400}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .err = "Error: unmarshal product response data: cannot unmarshal number 1e400 into field "
              "ComputeResourceSpec.credit_per_hour of type double\n",
       .status = 1},
      {.name = "a truth value as a number fails",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{"enabled":1}])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .err = "Error: unmarshal product response data: cannot unmarshal number into field ComputeResourceSpec.enabled "
              "of type bool\n",
       .status = 1},
      {.name = "an element that is no object fails",
       .config = kCfg,
       .args = {"compute", "specs"},
       .replies = {Ok(R"([{},1])")},
       .requests = {{"GET", "/compute-resource-specs", "w1"}},
       .err =
           "Error: unmarshal product response data: cannot unmarshal number into value of type ComputeResourceSpec\n",
       .status = 1},
      {.name = "lists of records and texts keep null elements as zero values",
       .config = kCfg,
       .args = {"compute", "list"},
       .replies = {Ok(
           R"([{"id":"r","worker_images":[null,{},{"Kind":"go"}],"allowed_actions":[null,"a",""]},{"worker_images":[],"allowed_actions":null}])")},
       .requests = {{"GET", "/compute-resources", "w1"}},
       .out = "[\n  {\n    \"id\": \"r\",\n    \"worker_images\": [\n      {},\n      {},\n      {\n        \"kind\": "
              "\"go\"\n      }\n    ],\n    \"allowed_actions\": [\n      \"\",\n      \"a\",\n      \"\"\n    ]\n  "
              "},\n  {}\n]\n"},
      {.name = "a list element of the wrong kind fails",
       .config = kCfg,
       .args = {"compute", "list"},
       .replies = {Ok(R"([{"worker_images":[1]}])")},
       .requests = {{"GET", "/compute-resources", "w1"}},
       .err = "Error: unmarshal product response data: cannot unmarshal number into field "
              "ComputeResource.worker_images of type tidewell.sdk.product.WorkerImageSelection\n",
       .status = 1},
      {.name = "a list of records given as an object fails",
       .config = kCfg,
       .args = {"compute", "list"},
       .replies = {Ok(R"([{"worker_images":{}}])")},
       .requests = {{"GET", "/compute-resources", "w1"}},
       .err = "Error: unmarshal product response data: cannot unmarshal object into field "
              "ComputeResource.worker_images of type tidewell.sdk.product.WorkerImageSelection\n",
       .status = 1},
  });
}

}  // namespace
}  // namespace dux::testing

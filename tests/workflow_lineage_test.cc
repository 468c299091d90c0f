// The lineage words of the `workflow` group end to end, with the lineage
// calls of WorkflowService, their options and bodies underneath them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product-sdk/workflow/lineage.h"
#include "support/api_case.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

// Adds nothing to ApiCaseTest; the tests below take RunCases, ExpectRefused, ExpectNoWorkspace,
// ExpectFailures, the fake server, the client, bg and home() from it as they are.
class WorkflowLineageTest : public ApiCaseTest {};

// Prefix that every artifact route shares. Its trailing slash lets callers pass the rest without
// one, so Artifact("a1/overview") is "/lineage/artifacts/a1/overview".
const char kArtifacts[] = "/lineage/artifacts/";

// Appends rest as given, with no escaping, so a caller that expects an escaped segment writes it
// already escaped, as in "a1/blocks/b%2F1/revisions".
std::string Artifact(const std::string& rest) { return kArtifacts + rest; }

// Takes the first list by value and appends the second to that copy, so shared vectors such as the
// node flags stay unchanged; Cat({"workflow", "x"}, {"--a", "1"}) gives four words in that order.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every lineage word's usage, split from one file of the exact bytes.
TEST_F(WorkflowLineageTest, WordUsageTexts) {
  const std::vector<WordUsage> words = SplitWordUsages("workflow", TestData("workflow/lineage/word_usage.txt"));
  // Thirteen is the number of lineage words the Words test drives. The ASSERT stops the test here,
  // so ExpectWordUsages never sees a list of the wrong length.
  ASSERT_EQ(words.size(), 13u);
  ExpectWordUsages("workflow", words);
}

// Expected print of the overview reply. parsed_file_available false and the selected false of c2
// are left out. The selection_metadata keys and the input keys come out sorted (a before z, a
// before b). The null input member and the null vars are kept. The text is indented by two spaces
// and ends with a newline.
const char kOverviewOut[] = R"({
  "artifact": {
    "artifact_id": "a1",
    "selection_metadata": {
      "a": "2",
      "z": "1"
    },
    "case_candidates": [
      {
        "case_id": "c1",
        "created_at": "2024-01-02",
        "selected": true
      },
      {
        "case_id": "c2",
        "role": "alt"
      }
    ]
  },
  "workflow": {
    "workflow_id": "w1",
    "version": 3,
    "name": "wf"
  },
  "workflow_invocation": {
    "input": {
      "a": null,
      "b": [
        1,
        2.5
      ]
    },
    "vars": null
  },
  "entry": {
    "catalog_file_id": "a/b c",
    "volume_id": "v1"
  }
}
)";

// Expected print of the topology reply: the duration that arrived as the text "5" prints as the
// number 5, the metrics keys rows and a swap into sorted order, and the empty metric object a is
// kept.
const char kTopologyOut[] = R"({
  "topology": {
    "nodes": [
      {
        "node_id": "n1",
        "duration_ms": 5,
        "metrics": {
          "a": {},
          "rows": 10
        }
      }
    ],
    "edges": [
      {
        "source_node_id": "n1",
        "target_node_id": "n2"
      }
    ],
    "producer_node_id": "n1"
  }
}
)";

// A block's integer above 2^53 is a free-form number: it arrives as the
// nearest double.
const char kBlocksOut[] = R"({
  "artifact_id": "a1",
  "output_artifact_id": "o1",
  "blocks": [
    {
      "id": "b1",
      "n": 9007199254740992
    },
    null,
    "t",
    []
  ]
}
)";

// Expected print of the node reply: parallel_index 0 is dropped as a zero value, while the null
// config and the other members keep their place and their values.
const char kNodeOut[] = R"({
  "workflow": {
    "workflow_version_id": "v1",
    "root_net": "r"
  },
  "node": {
    "node_id": "n1",
    "candidate_runs": 2
  },
  "run": {
    "config": null,
    "runtime_output": {
      "x": 1
    },
    "status": "ok",
    "duration_ms": 7
  }
}
)";

// Each case names the command line, the canned replies in order, the requests the fake server must
// see and the exact standard output. A request gives the method, path, workspace, body (nullopt
// for none) and a fifth field passed through as given.
TEST_F(WorkflowLineageTest, Words) {
  // Artifact and node flags shared by every word that works on one node.
  const std::vector<std::string> an = {"--artifact-id", "a1", "--node-id", "n1"};
  // Builds a full command line: the group, the word, then its flags.
  auto word = [](const std::string& w, const std::vector<std::string>& more) { return Cat({"workflow", w}, more); };
  // Route of node n1 under artifact a1; the node words add their own suffix to it.
  const std::string node = Artifact("a1/nodes/n1");
  // Path escaping shows in three cases: "a/b c" becomes a%2Fb%20c, "b/1" becomes b%2F1 and "e 1"
  // becomes e%201. The switch word with no input still sends {"switches":null}, and a version that
  // arrives as the text "5" prints as 5. An empty blocks array is left out of the print. In the -o
  // case the --workspace-id value w2 replaces the configured w1, and that request is listed
  // without a body or fifth field. A 200 with an empty body prints {}.
  RunCases({
      {.name = "catalog-file-lineage-overview escapes the file ID and adds no query",
       .config = kRoleConfig,
       .args = word("catalog-file-lineage-overview", {"--file-id", "a/b c"}),
       .replies = {Ok(
           R"({"artifact":{"artifact_id":"a1","parsed_file_available":false,"selection_metadata":{"z":"1","a":"2"},)"
           R"("case_candidates":[{"case_id":"c1","created_at":"2024-01-02","selected":true},)"
           R"({"case_id":"c2","role":"alt","selected":false}]},"workflow":{"workflow_id":"w1","version":3,"name":"wf"},)"
           R"("workflow_invocation":{"input":{"b":[1,2.5],"a":null},"vars":null},)"
           R"("entry":{"catalog_file_id":"a/b c","volume_id":"v1"}})")},
       .requests = {{"GET", "/lineage/catalog-files/a%2Fb%20c/overview", "w1", std::nullopt, "12"}},
       .out = kOverviewOut},
      {.name = "artifact-lineage-overview: the duration as text, the metrics sorted",
       .config = kRoleConfig,
       .args = word("artifact-lineage-overview", {"--artifact-id", "a1"}),
       .replies = {Ok(R"({"topology":{"nodes":[{"node_id":"n1","duration_ms":"5","metrics":{"rows":10,"a":{}}}],)"
                      R"("edges":[{"source_node_id":"n1","target_node_id":"n2"}],"producer_node_id":"n1"}})")},
       .requests = {{"GET", Artifact("a1/overview"), "w1", std::nullopt, "12"}},
       .out = kTopologyOut},
      {.name = "artifact-output-blocks keeps each block as it came, a large integer as the nearest double",
       .config = kRoleConfig,
       .args = word("artifact-output-blocks", {"--artifact-id", "a1"}),
       .replies = {Ok(
           R"({"artifact_id":"a1","output_artifact_id":"o1","blocks":[{"id":"b1","n":9007199254740993},null,"t",[]]})")},
       .requests = {{"GET", Artifact("a1/output-blocks"), "w1", std::nullopt, "12"}},
       .out = kBlocksOut},
      {.name = "artifact-block-revisions escapes the block ID",
       .config = kRoleConfig,
       .args = word("artifact-block-revisions", {"--artifact-id", "a1", "--block-id", "b/1"}),
       .replies = {Ok(R"({"block_id":"b/1","revisions":[{"revision_id":"r1"}]})")},
       .requests = {{"GET", Artifact("a1/blocks/b%2F1/revisions"), "w1", std::nullopt, "12"}},
       .out = "{\n  \"block_id\": \"b/1\",\n  \"revisions\": [\n    {\n      \"revision_id\": \"r1\"\n    }\n  ]\n}\n"},
      {.name = "create-artifact-block-revision sends {}; a null revision prints as null",
       .config = kRoleConfig,
       .args = word("create-artifact-block-revision", {"--artifact-id", "a1", "--block-id", "b1"}),
       .replies = {Ok(R"({"block_id":"b1","revision":null})")},
       .requests = {{"POST", Artifact("a1/blocks/b1/revisions"), "w1", "{}", "12"}},
       .out = "{\n  \"block_id\": \"b1\",\n  \"revision\": null\n}\n"},
      {.name = "switch-artifact-effective-revisions without input sends a null list; a version as text",
       .config = kRoleConfig,
       .args = word("switch-artifact-effective-revisions", {"--artifact-id", "a1"}),
       .replies = {Ok(R"({"artifact_id":"a1","effective_set_version":"5"})")},
       .requests = {{"POST", Artifact("a1/effective-revisions"), "w1", R"({"switches":null})", "12"}},
       .out = "{\n  \"artifact_id\": \"a1\",\n  \"effective_set_version\": 5\n}\n"},
      {.name = "artifact-node: zero counts left out, a null config kept",
       .config = kRoleConfig,
       .args = word("artifact-node", an),
       .replies = {Ok(
           R"({"workflow":{"workflow_version_id":"v1","root_net":"r"},"node":{"node_id":"n1","parallel_index":0,)"
           R"("candidate_runs":2},"run":{"config":null,"runtime_output":{"x":1},"status":"ok","duration_ms":7}})")},
       .requests = {{"GET", node, "w1", std::nullopt, "12"}},
       .out = kNodeOut},
      {.name = "artifact-node-output-blocks",
       .config = kRoleConfig,
       .args = word("artifact-node-output-blocks", an),
       .replies = {Ok(R"({"node_id":"n1","node_execution_id":"x1","blocks":[]})")},
       .requests = {{"GET", node + "/output-blocks", "w1", std::nullopt, "12"}},
       .out = "{\n  \"node_id\": \"n1\",\n  \"node_execution_id\": \"x1\"\n}\n"},
      {.name = "artifact-node-block-revisions",
       .config = kRoleConfig,
       .args = word("artifact-node-block-revisions", Cat(an, {"--block-id", "b1"})),
       .replies = {Ok(R"({"revisions":[1.5,"r"]})")},
       .requests = {{"GET", node + "/blocks/b1/revisions", "w1", std::nullopt, "12"}},
       .out = "{\n  \"revisions\": [\n    1.5,\n    \"r\"\n  ]\n}\n"},
      {.name = "create-artifact-node-block-revision sends {}",
       .config = kRoleConfig,
       .args = word("create-artifact-node-block-revision", Cat(an, {"--block-id", "b1"})),
       .replies = {Ok(R"({"revision":{"id":"r2"}})")},
       .requests = {{"POST", node + "/blocks/b1/revisions", "w1", "{}", "12"}},
       .out = "{\n  \"revision\": {\n    \"id\": \"r2\"\n  }\n}\n"},
      {.name = "switch-artifact-node-effective-revisions sends the given list",
       .config = kRoleConfig,
       .args = word("switch-artifact-node-effective-revisions",
                    Cat(an, {"--json", R"([{"block_id":"b1","effective_revision_id":"r1"}])"})),
       .replies = {Ok(R"({"node_id":"n1","effective_set_version":6})")},
       .requests = {{"POST", node + "/effective-revisions", "w1",
                     R"({"switches":[{"block_id":"b1","effective_revision_id":"r1"}]})", "12"}},
       .out = "{\n  \"node_id\": \"n1\",\n  \"effective_set_version\": 6\n}\n"},
      {.name = "create-artifact-node-rerun sends {}",
       .config = kRoleConfig,
       .args = word("create-artifact-node-rerun", an),
       .replies = {Ok(R"({"rerun_id":"r1","status":"queued"})")},
       .requests = {{"POST", node + "/rerun", "w1", "{}", "12"}},
       .out = "{\n  \"rerun_id\": \"r1\",\n  \"status\": \"queued\"\n}\n"},
      {.name = "create-target-artifact-node-revision-rerun sends {} and escapes the emission",
       .config = kRoleConfig,
       .args = word("create-target-artifact-node-revision-rerun", Cat(an, {"--target-output-emission-id", "e 1"})),
       .replies = {Ok(R"({"rerun_id":"r2","branch_id":"b","case_id":"c"})")},
       .requests = {{"POST", node + "/output-emissions/e%201/rerun-with-revisions", "w1", "{}", "12"}},
       .out = "{\n  \"rerun_id\": \"r2\",\n  \"branch_id\": \"b\",\n  \"case_id\": \"c\"\n}\n"},
      {.name = "the -o switch changes nothing; the workspace option wins",
       .config = kRoleConfig,
       .args = Cat({"-o"}, word("artifact-node", Cat(an, {"--workspace-id", "w2"}))),
       .replies = {Ok(R"({"node":{"label":"L"}})")},
       .requests = {{"GET", node, "w2"}},
       .out = "{\n  \"node\": {\n    \"label\": \"L\"\n  }\n}\n"},
      {.name = "a success with an empty body prints an empty record",
       .config = kRoleConfig,
       .args = word("create-artifact-node-rerun", an),
       .replies = {Response(200, "")},
       .requests = {{"POST", node + "/rerun", "w1", "{}", "12"}},
       .out = "{}\n"},
  });
}

// The switch list of both switch words, read from --json or --json-file.
TEST_F(WorkflowLineageTest, SwitchInput) {
  // A switch list on disk, for the case where --json-file overrides --json.
  const std::string file = WriteFile("switches.json", R"([{"block_id":"from-file"}])");
  // An empty file counts as no input at all, so the list is sent as null even though --json gave
  // [].
  const std::string empty = WriteFile("empty.json", "");
  // One way of supplying the switch list, paired with the switches value the request body must
  // then carry.
  struct Input {
    std::string name;
    std::vector<std::string> args;
    std::string switches;  // as sent
  };
  // Member names match regardless of case, but only whole names match: blockid and note are
  // dropped. Empty strings, false and null are left out, except that block_id is always sent, so
  // each of the three elements of the fifth case becomes {"block_id":""}. When two spellings name
  // one member, the later value is kept, b over a.
  const std::vector<Input> inputs = {
      {"good input",
       {"--json", R"([{"block_id":"b1","effective_revision_id":"r1"},{"block_id":"b2","use_original":true}])"},
       R"([{"block_id":"b1","effective_revision_id":"r1"},{"block_id":"b2","use_original":true}])"},
      {"JSON null leaves the list absent", {"--json", "null"}, "null"},
      {"an empty array", {"--json", "[]"}, "[]"},
      {"members matched without case, unknown ones dropped",
       {"--json", R"([{"BLOCK_ID":"b1","Use_Original":true,"note":"x","blockid":"no"}])"},
       R"([{"block_id":"b1","use_original":true}])"},
      {"empty, false and null members left out; a null element is an empty switch",
       {"--json", R"([{"block_id":"","effective_revision_id":"","use_original":false},null,{"block_id":null}])"},
       R"([{"block_id":""},{"block_id":""},{"block_id":""}])"},
      {"the later of two members naming one wins",
       {"--json", R"([{"block_id":"a","Block_Id":"b"}])"},
       R"([{"block_id":"b"}])"},
      {"the file wins over the inline text", {"--json", "[]", "--json-file", file}, R"([{"block_id":"from-file"}])"},
      {"an empty file is no input", {"--json", "[]", "--json-file", empty}, "null"},
  };
  // Both switch words, each with the route it must POST to; the second word adds --node-id.
  const std::vector<std::pair<std::vector<std::string>, std::string>> words = {
      {{"workflow", "switch-artifact-effective-revisions", "--artifact-id", "a1"}, Artifact("a1/effective-revisions")},
      {{"workflow", "switch-artifact-node-effective-revisions", "--artifact-id", "a1", "--node-id", "n1"},
       Artifact("a1/nodes/n1/effective-revisions")},
  };
  // Crossing two words with eight inputs gives sixteen cases, each named by its word and its
  // input.
  std::vector<ApiCase> cases;
  for (const auto& [args, path] : words) {
    for (const Input& in : inputs) {
      // The expected body wraps the input's switches text, so "null" gives {"switches":null} and
      // "[]" gives {"switches":[]}. Every reply is an empty record that prints as {}.
      cases.push_back({.name = args[1] + ": " + in.name,
                       .config = kRoleConfig,
                       .args = Cat(args, in.args),
                       .replies = {Ok("{}")},
                       .requests = {{"POST", path, "w1", R"({"switches":)" + in.switches + "}", "12"}},
                       .out = "{}\n"});
    }
  }
  // All sixteen cases run through the same harness as the Words test.
  RunCases(cases);
}

// Malformed switch input for both switch words, each paired with the exact error text it must
// print.
TEST_F(WorkflowLineageTest, SwitchInputRefused) {
  // A path under the test home that no step creates, so opening it fails.
  const std::string missing = home() + "/missing.json";
  std::vector<RefusalCase> cases;
  for (const std::vector<std::string>& word :
       {std::vector<std::string>{"switch-artifact-effective-revisions", "--artifact-id", "a1"},
        std::vector<std::string>{"switch-artifact-node-effective-revisions", "--artifact-id", "a1", "--node-id",
                                 "n1"}}) {
    // Type errors name the JSON kind found, the target type and, for a member, its canonical name:
    // Effective_Revision_ID is reported as effective_revision_id. The last case shows that
    // --json-file is opened even when --json already holds a valid list.
    const std::vector<RefusalCase> refused = {
        {Cat(word, {"--json", R"({"block_id":"b1"})"}), JSONValueError("object", "[]product.LineageRevisionSwitch")},
        {Cat(word, {"--json", "[1]"}), JSONValueError("number", "product.LineageRevisionSwitch")},
        {Cat(word, {"--json", R"([{"block_id":1}])"}),
         JSONFieldError("number", "LineageRevisionSwitch.block_id", "string")},
        {Cat(word, {"--json", R"([{"Effective_Revision_ID":["r"]}])"}),
         JSONFieldError("array", "LineageRevisionSwitch.effective_revision_id", "string")},
        {Cat(word, {"--json", R"([{"use_original":"true"}])"}),
         JSONFieldError("string", "LineageRevisionSwitch.use_original", "bool")},
        {Cat(word, {"--json", "["}), "Error: parse --json: unexpected end of JSON input\n"},
        {Cat(word, {"--json", "[]", "--json-file", missing}),
         "Error: open " + missing + ": no such file or directory\n"},
    };
    cases.insert(cases.end(), refused.begin(), refused.end());
  }
  // The input is read before the identifiers are looked at.
  cases.push_back(
      {{"switch-artifact-effective-revisions", "--json", "{"}, "Error: parse --json: unexpected end of JSON input\n"});
  // The workspace is given on the command line, so each refusal comes from the input or the
  // identifiers, never from workspace resolution.
  ExpectRefused({"-workspace-id", "ws1", "workflow"}, cases);
}

TEST_F(WorkflowLineageTest, ArgumentErrorsSendNothing) {
  // Every missing identifier gives this one message, whichever identifier it is.
  const std::string id = "Error: [ErrIDRequired] id is required\n";
  // An identifier of "." or ".." is refused with its own code rather than sent as a path segment.
  const std::string dots = "Error: [ErrPathIDInvalid] id must not be \".\" or \"..\"\n";
  // Each line leaves out one required identifier or gives a dot one. The switch word with --json
  // [] shows that valid input does not make up for a missing artifact ID.
  ExpectRefused(
      {"-workspace-id", "ws1", "workflow"},
      {
          {{"catalog-file-lineage-overview"}, id},
          {{"catalog-file-lineage-overview", "--file-id", ".."}, dots},
          {{"artifact-lineage-overview"}, id},
          {{"artifact-output-blocks"}, id},
          {{"artifact-block-revisions", "--block-id", "b1"}, id},
          {{"artifact-block-revisions", "--artifact-id", "a1"}, id},
          {{"create-artifact-block-revision"}, id},
          {{"create-artifact-block-revision", "--artifact-id", "a1", "--block-id", "."}, dots},
          {{"switch-artifact-effective-revisions", "--json", "[]"}, id},
          {{"artifact-node", "--artifact-id", "A"}, id},
          // Parsing stops at the first word that is not an option.
          {{"artifact-node", "--artifact-id", "A", "extra", "--node-id", "N"}, id},
          {{"artifact-node-output-blocks", "--node-id", "n1"}, id},
          {{"artifact-node-block-revisions", "--artifact-id", "a1", "--node-id", "n1"}, id},
          {{"create-artifact-node-block-revision", "--artifact-id", "a1", "--block-id", "b1"}, id},
          {{"switch-artifact-node-effective-revisions", "--artifact-id", "a1"}, id},
          {{"create-artifact-node-rerun", "--node-id", "n1"}, id},
          {{"create-target-artifact-node-revision-rerun", "--artifact-id", "a1", "--node-id", "n1"}, id},
          {{"create-target-artifact-node-revision-rerun", "--artifact-id", "a1", "--target-output-emission-id", "e1"},
           id},
      });
}

// With no workspace anywhere the resolution error comes first, before the
// identifiers and the JSON input are looked at.
TEST_F(WorkflowLineageTest, MissingWorkspaceSendsNothing) {
  // One command line for each word that takes no input; the two switch words follow with broken
  // input.
  std::vector<std::vector<std::string>> lines;
  for (const char* w :
       {"catalog-file-lineage-overview", "artifact-lineage-overview", "artifact-output-blocks",
        "artifact-block-revisions", "create-artifact-block-revision", "artifact-node", "artifact-node-output-blocks",
        "artifact-node-block-revisions", "create-artifact-node-block-revision", "create-artifact-node-rerun",
        "create-target-artifact-node-revision-rerun"}) {
    lines.push_back({"workflow", w});
  }
  // The unclosed JSON still yields the workspace error, not a parse error.
  lines.push_back({"workflow", "switch-artifact-effective-revisions", "--json", "{"});
  // A missing input file likewise gives way to the workspace error.
  lines.push_back({"workflow", "switch-artifact-node-effective-revisions", "--json-file", home() + "/missing.json"});
  ExpectNoWorkspace(lines);
}

TEST_F(WorkflowLineageTest, ResponseFailures) {
  // Envelope wraps a data object in a reply, while the last two bodies are raw. lowerCamelCase
  // names are unknown fields, and selection_metadata values must be strings. A code of 0 with null
  // data counts as missing data. A string code with a msg prints as [E1] boom.
  ExpectFailures("workflow",
                 {
                     {{"artifact-lineage-overview", "--artifact-id", "a1"},
                      Envelope(R"({"artifact":{"artifactId":"a1"}})"),
                      "Error: unmarshal product response data: unknown field \"artifactId\"\n"},
                     {{"artifact-lineage-overview", "--artifact-id", "a1"},
                      Envelope(R"({"artifact":{"selection_metadata":{"k":1}}})"),
                      "Error: unmarshal product response data: invalid value for string field selection_metadata: 1\n"},
                     {{"artifact-node-output-blocks", "--artifact-id", "a1", "--node-id", "n1"},
                      Envelope(R"({"nodeExecutionId":"x"})"),
                      "Error: unmarshal product response data: unknown field \"nodeExecutionId\"\n"},
                     {{"artifact-output-blocks", "--artifact-id", "a1"},
                      R"({"code":0,"data":null})",
                      "Error: [ErrResponseInvalid] product response envelope missing data\n"},
                     {{"artifact-node", "--artifact-id", "a1", "--node-id", "n1"},
                      R"({"code":"E1","msg":"boom"})",
                      "Error: [E1] boom\n"},
                 });
}

// What no command passes: the options, their bodies, and the SDK's checks.
TEST_F(WorkflowLineageTest, SDKOptionsAndChecks) {
  namespace pb = ::tidewell::sdk::product;
  // The service is called directly, bound to workspace w1, to reach the options and bodies that no
  // command sends.
  sdk::WorkflowService wf = client->Workflows("w1");
  pb::LineageOverview overview;
  pb::LineageBlockRevision revision;
  pb::LineageEffectiveRevisions effective;
  pb::LineageRerun rerun;
  // One empty success is queued for each of the eight calls below that must succeed; the later
  // refusals take none.
  for (int i = 0; i < 8; ++i) server.Reply(200, Envelope("{}"));

  // WithQueryParam appends ?depth=2 to the path, as reqs[0] checks.
  EXPECT_EQ(wf.CatalogFileLineageOverview(bg, "f1", &overview, {sdk::WithQueryParam("depth", "2")}), nullptr);
  EXPECT_EQ(wf.CreateArtifactBlockRevision(
                bg, "a1", "b1", &revision,
                {sdk::WithLineageRevisionBaseRevisionID("r0"), sdk::WithLineageRevisionUseOriginal(true),
                 sdk::WithLineageRevisionUseOriginal(false), sdk::WithLineageRevisionUseCurrentEffective(true),
                 sdk::WithLineageRevisionExpectedEffectiveSetVersion(0),
                 sdk::WithLineageRevisionExpectedBaseContentHash("h0"), sdk::WithLineageRevisionContentRef("ref"),
                 sdk::WithLineageRevisionContentHash("h1"), sdk::WithLineageRevisionContentPayload("<p>"),
                 sdk::WithLineageRevisionPatchJSON(R"({"a":1})")}),
            nullptr);
  // An empty content ref is still sent, as reqs[2] shows.
  EXPECT_EQ(
      wf.CreateArtifactNodeBlockRevision(bg, "a1", "n1", "b1", &revision, {sdk::WithLineageRevisionContentRef("")}),
      nullptr);
  // A switch is {block_id, effective_revision_id, use_original}. Here the empty revision ID is
  // left out and use_original true is sent, next to an expected version of 0.
  EXPECT_EQ(wf.SwitchArtifactEffectiveRevisions(bg, "a1", std::vector<sdk::LineageRevisionSwitch>{{"b1", "", true}},
                                                &effective, {sdk::WithLineageSwitchExpectedEffectiveSetVersion(0)}),
            nullptr);
  // Here the empty block_id is still sent and use_original false is left out. 9007199254740993
  // goes out exact, unlike a block integer read from a reply.
  EXPECT_EQ(wf.SwitchArtifactNodeEffectiveRevisions(
                bg, "a1", "n1", std::vector<sdk::LineageRevisionSwitch>{{"", "r1", false}}, &effective,
                {sdk::WithLineageSwitchExpectedEffectiveSetVersion(9007199254740993)}),
            nullptr);
  // The config override is parsed and sent as JSON with its key order kept, z then a. The input
  // override "null" becomes JSON null, and the empty vars override is left out.
  EXPECT_EQ(wf.CreateArtifactNodeRerun(
                bg, "a1", "n1", &rerun,
                {sdk::WithLineageRerunMode("single"), sdk::WithLineageRerunConfigOverride(R"({"z": 1, "a": [true]})"),
                 sdk::WithLineageRerunInputPayloadOverride("null"), sdk::WithLineageRerunVarsPayloadOverride("")}),
            nullptr);
  // An empty mode is still sent, and the selected revisions text is sent as a JSON array rather
  // than a string.
  EXPECT_EQ(wf.CreateTargetArtifactNodeRevisionRerun(
                bg, "a1", "n1", "e1", &rerun,
                {sdk::WithLineageRevisionRerunMode(""), sdk::WithLineageRevisionRerunSourceEffectiveSetVersion(3),
                 sdk::WithLineageRevisionRerunSelectedRevisions(R"([{"block_id":"b1"}])")}),
            nullptr);
  // With no options the body is {}.
  EXPECT_EQ(wf.CreateTargetArtifactNodeRevisionRerun(bg, "a1", "n1", "e1", &rerun), nullptr);

  auto reqs = server.requests();
  // Eight requests, one for each successful call, in call order.
  ASSERT_EQ(reqs.size(), 8u);
  ExpectRequest(reqs[0], {"GET", "/lineage/catalog-files/f1/overview?depth=2", "w1"});
  ExpectRequest(reqs[1], {"POST", Artifact("a1/blocks/b1/revisions"), "w1",
                          R"({"base_revision_id":"r0","expected_base_content_hash":"h0",)"
                          R"("expected_effective_set_version":0,"patch_json":"{\"a\":1}","revision_content_hash":"h1",)"
                          R"("revision_content_payload":"\u003cp\u003e","revision_content_ref":"ref",)"
                          R"("use_current_effective":true,"use_original":false})"});
  ExpectRequest(reqs[2], {"POST", Artifact("a1/nodes/n1/blocks/b1/revisions"), "w1", R"({"revision_content_ref":""})"});
  ExpectRequest(reqs[3],
                {"POST", Artifact("a1/effective-revisions"), "w1",
                 R"({"expected_effective_set_version":0,"switches":[{"block_id":"b1","use_original":true}]})"});
  ExpectRequest(reqs[4], {"POST", Artifact("a1/nodes/n1/effective-revisions"), "w1",
                          R"({"expected_effective_set_version":9007199254740993,)"
                          R"("switches":[{"block_id":"","effective_revision_id":"r1"}]})"});
  ExpectRequest(reqs[5], {"POST", Artifact("a1/nodes/n1/rerun"), "w1",
                          R"({"config_override":{"z":1,"a":[true]},"input_payload_override":null,"mode":"single"})"});
  ExpectRequest(reqs[6],
                {"POST", Artifact("a1/nodes/n1/output-emissions/e1/rerun-with-revisions"), "w1",
                 R"({"mode":"","selected_revisions_json":[{"block_id":"b1"}],"source_effective_set_version":3})"});
  ExpectRequest(reqs[7], {"POST", Artifact("a1/nodes/n1/output-emissions/e1/rerun-with-revisions"), "w1", "{}"});

  // Refusals: the identifiers in argument order, then the workspace; nothing is sent.
  sdk::WorkflowService none = client->Workflows("");
  // Turns a null Err into "ok", so a wrong outcome still compares as readable text.
  auto code = [](const Err& e) { return e == nullptr ? std::string("ok") : e->Text(); };
  const std::string id = "[ErrIDRequired] id is required";
  pb::LineageBlockRevisions revisions;
  // With both IDs empty, the error is the same ID error.
  EXPECT_EQ(code(wf.ArtifactBlockRevisions(bg, "", "", &revisions)), id);
  EXPECT_EQ(code(wf.ArtifactBlockRevisions(bg, "a1", "", &revisions)), id);
  // The empty emission ID is what gets refused, although this service has no workspace either.
  EXPECT_EQ(code(none.CreateTargetArtifactNodeRevisionRerun(bg, "a1", "n1", "", &rerun)), id);
  // With every ID present and no switches, the missing workspace is what fails.
  EXPECT_EQ(code(none.SwitchArtifactEffectiveRevisions(bg, "a1", std::nullopt, &effective)),
            "[ErrWorkspaceRequired] workspace id is required");
  EXPECT_EQ(code(none.CatalogFileLineageOverview(bg, "f1", &overview)),
            "[ErrWorkspaceRequired] workspace id is required");
  // A vars override that is not JSON fails while the body is built. rfind at position 0 checks
  // only the message's prefix.
  Err bad = wf.CreateArtifactNodeRerun(bg, "a1", "n1", &rerun, {sdk::WithLineageRerunVarsPayloadOverride("{oops")});
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->Text().rfind("marshal product request body: ", 0), 0u) << bad->Text();
  // A selected-revisions text of a single space fails in the same way.
  bad = wf.CreateTargetArtifactNodeRevisionRerun(bg, "a1", "n1", "e1", &rerun,
                                                 {sdk::WithLineageRevisionRerunSelectedRevisions(" ")});
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->Text().rfind("marshal product request body: ", 0), 0u) << bad->Text();
  // Still eight requests, so none of the refusals reached the server.
  EXPECT_EQ(server.requests().size(), 8u);
}

}  // namespace
}  // namespace dux::testing

// The `workflow` group: one word per WorkflowService method. Every word
// prints the method's record as indented JSON, with or without -o; none
// prints an "ok" line. Words listed with no handler are part of the group's
// text but not served yet, and are answered as unknown.
#include <string>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "product-sdk/workflow.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

// This handler has no flags of its own, but Parse still runs first, so a parse error returns
// before any request is made.
Err runWorkflowServiceList(Command& c) {
  // Every handler below returns Parse's error unchanged and sends nothing when it fails.
  if (auto e = c.Parse()) return e;
  pb::WorkflowListEnvelope r;
  // Result receives the call's error together with the envelope, so printing and error reporting
  // are decided in one place.
  return c.Result(c.client().Workflows(c.ws()).List(c.call(), &r), r);
}

// The DSL is taken inline as the value of --dsl-yaml, not read from a file. Both it and the name
// go to Deploy exactly as given.
Err runWorkflowServiceDeploy(Command& c) {
  // Text registers the flag and returns a reference. The handlers read each reference only after
  // Parse, so every flag must be declared before that call.
  auto& name = c.Text("name", "name");
  auto& dslYAML = c.Text("dsl-yaml", "dslYAML");
  if (auto e = c.Parse()) return e;
  pb::WorkflowDeploymentEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).Deploy(c.call(), name, dslYAML, &r), r);
}

// The workflow ID is passed to Get unchecked, and any refusal comes back through Result.
Err runWorkflowServiceGet(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).Get(c.call(), workflowID, &r), r);
}

// Only the workflow ID is sent. No other field of the workflow is taken from the command line
// here.
Err runWorkflowServiceUpdate(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).Update(c.call(), workflowID, &r), r);
}

// This fills a WorkflowDeleteEnvelope, the same record type that delete-run prints.
Err runWorkflowServiceDelete(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowDeleteEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).Delete(c.call(), workflowID, &r), r);
}

// Pause has the same shape as get and resume: one workflow ID in, and a WorkflowEnvelope out.
Err runWorkflowServicePause(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).Pause(c.call(), workflowID, &r), r);
}

// Resume takes the same single flag as pause and fills the same envelope type.
Err runWorkflowServiceResume(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).Resume(c.call(), workflowID, &r), r);
}

// Run starts a run of the named workflow and yields a WorkflowRunEnvelope, the same type that
// retry-run fills.
Err runWorkflowServiceRun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowRunEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).Run(c.call(), workflowID, &r), r);
}

// ListRuns lists the runs of one workflow. Its sibling list-all-runs fills the same list envelope
// type without a workflow ID.
Err runWorkflowServiceListRuns(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionListEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).ListRuns(c.call(), workflowID, &r), r);
}

// ListAllRuns takes no flags. Its scope is only the workspace given by c.ws().
Err runWorkflowServiceListAllRuns(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionListEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).ListAllRuns(c.call(), &r), r);
}

// GetRun needs both the workflow ID and the execution ID. The by-ID form, get-run-by-id, needs
// only the execution ID.
Err runWorkflowServiceGetRun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRun(c.call(), workflowID, executionID, &r), r);
}

// GetRunByID looks up a run by execution ID alone, and it fills the same WorkflowExecutionEnvelope
// as get-run.
Err runWorkflowServiceGetRunByID(Command& c) {
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunByID(c.call(), executionID, &r), r);
}

// RefreshRun takes both IDs and returns the run's execution record.
Err runWorkflowServiceRefreshRun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).RefreshRun(c.call(), workflowID, executionID, &r), r);
}

// PauseRun acts on one run, not on the workflow, which is why it takes an execution ID that pause
// does not.
Err runWorkflowServicePauseRun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).PauseRun(c.call(), workflowID, executionID, &r), r);
}

// ResumeRun takes the same two flags as pause-run and fills the same envelope type.
Err runWorkflowServiceResumeRun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).ResumeRun(c.call(), workflowID, executionID, &r), r);
}

// GetRunResult fills a WorkflowExecutionResultEnvelope rather than the execution envelope that
// get-run returns.
Err runWorkflowServiceGetRunResult(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionResultEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunResult(c.call(), workflowID, executionID, &r), r);
}

// GetRunResultByID uses the execution ID alone and fills the same result envelope as
// get-run-result.
Err runWorkflowServiceGetRunResultByID(Command& c) {
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionResultEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunResultByID(c.call(), executionID, &r), r);
}

// GetRunImportContextByID uses the execution ID alone. Its two-ID form is get-run-import-context.
Err runWorkflowServiceGetRunImportContextByID(Command& c) {
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowImportContextEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunImportContextByID(c.call(), executionID, &r), r);
}

// ListRunImportFilesByID uses the execution ID alone. Its two-ID form is list-run-import-files,
// which fills the same file-list envelope.
Err runWorkflowServiceListRunImportFilesByID(Command& c) {
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowImportFileListEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).ListRunImportFilesByID(c.call(), executionID, &r), r);
}

// GetRunNodeByID selects one node of a run by execution ID and node key, with no workflow ID.
Err runWorkflowServiceGetRunNodeByID(Command& c) {
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionNodeDetailEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunNodeByID(c.call(), executionID, nodeKey, &r), r);
}

// GetRunImportContext has the same record type as its by-ID form, but it also needs the workflow
// ID.
Err runWorkflowServiceGetRunImportContext(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowImportContextEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunImportContext(c.call(), workflowID, executionID, &r), r);
}

// ListRunImportFiles lists import files for a run named by both workflow ID and execution ID.
Err runWorkflowServiceListRunImportFiles(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowImportFileListEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).ListRunImportFiles(c.call(), workflowID, executionID, &r), r);
}

// GetRunNode needs three flags (workflow, execution and node key) and fills the node-detail
// envelope shared with get-run-node-by-id.
Err runWorkflowServiceGetRunNode(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionNodeDetailEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunNode(c.call(), workflowID, executionID, nodeKey, &r), r);
}

// GetRunNodeRerunPlan returns a rerun plan for one node. The help text of create-run-node-rerun
// names this word as the source of the contract hash it expects.
Err runWorkflowServiceGetRunNodeRerunPlan(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  if (auto e = c.Parse()) return e;
  pb::WorkflowRerunPlanEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunNodeRerunPlan(c.call(), workflowID, executionID, nodeKey, &r), r);
}

// This is the only handler here that passes an option list. The hash travels in a one-element list
// built with WithExpectedWorkflowRerunContractHash, while mode and source node execution ID are
// positional and sent as given.
Err runWorkflowServiceCreateRunNodeRerun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  auto& mode = c.Text("mode", "mode");
  auto& sourceNodeExecutionID = c.Text("source-node-execution-id", "sourceNodeExecutionID");
  auto& hash =
      c.Text("expected-rerun-contract-hash", "Required rerun contract hash returned by get-run-node-rerun-plan");
  // All six flags, including the hash, are filled only by this Parse call.
  if (auto e = c.Parse()) return e;
  pb::WorkflowRerunEnvelope r;
  // Passed even when not given: the SDK refuses the empty hash.
  return c.Result(c.client().Workflows(c.ws()).CreateRunNodeRerun(c.call(), workflowID, executionID, nodeKey, mode,
                                                                  sourceNodeExecutionID, &r,
                                                                  {sdk::WithExpectedWorkflowRerunContractHash(hash)}),
                  r);
}

// ListRunRerunBranches lists rerun branches of one run, keyed by workflow ID and execution ID.
Err runWorkflowServiceListRunRerunBranches(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowRerunBranchListEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).ListRunRerunBranches(c.call(), workflowID, executionID, &r), r);
}

// GetRunRerun adds a rerun ID to the two run IDs and fills the same WorkflowRerunEnvelope that
// create-run-node-rerun prints.
Err runWorkflowServiceGetRunRerun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& rerunID = c.Text("rerun-id", "rerunID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowRerunEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).GetRunRerun(c.call(), workflowID, executionID, rerunID, &r), r);
}

// CancelRunRerun takes the same three IDs as get-run-rerun and returns the rerun's record.
Err runWorkflowServiceCancelRunRerun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& rerunID = c.Text("rerun-id", "rerunID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowRerunEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).CancelRunRerun(c.call(), workflowID, executionID, rerunID, &r), r);
}

// RetryRun acts on a whole run and yields a WorkflowRunEnvelope, like run does, rather than an
// execution envelope.
Err runWorkflowServiceRetryRun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowRunEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).RetryRun(c.call(), workflowID, executionID, &r), r);
}

// The execution IDs come as one comma-separated flag, and --all-failed is a boolean switch. Both
// are always passed, so nothing here rejects giving both of them or neither; that choice is left
// to BatchRetryFailedFiles. The request ID is sent as given.
Err runWorkflowServiceBatchRetryFailedFiles(Command& c) {
  auto& workflowID = c.Text("workflow-id", "Workflow ID");
  auto& sourceDispatchJobID = c.Text("source-dispatch-job-id", "Source Volume dispatch job ID");
  // If splitCSV yields no value for this text, value_or sends an empty ID list in its place.
  auto& executionIDs = c.Text("execution-ids", "Comma-separated failed execution IDs");
  // Switch declares a flag that takes no value. Its result is the allFailed boolean passed to the
  // call.
  auto& allFailed = c.Switch("all-failed", "Retry every currently failed file in the source dispatch job");
  auto& requestID = c.Text("request-id", "Client-generated idempotency key");
  if (auto e = c.Parse()) return e;
  pb::WorkflowBatchRetryEnvelope r;
  return c.Result(
      c.client().Workflows(c.ws()).BatchRetryFailedFiles(
          c.call(), workflowID, sourceDispatchJobID, splitCSV(executionIDs).value_or(Args{}), allFailed, requestID, &r),
      r);
}

// CancelRun stops one run and returns its execution record.
Err runWorkflowServiceCancelRun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).CancelRun(c.call(), workflowID, executionID, &r), r);
}

// DeleteRun removes one run and fills the same WorkflowDeleteEnvelope that delete fills for a
// workflow.
Err runWorkflowServiceDeleteRun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse()) return e;
  pb::WorkflowDeleteEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).DeleteRun(c.call(), workflowID, executionID, &r), r);
}

// ListFileExecutions takes no flags and fills a WorkflowFileExecutionList, the only record type
// here not named as an envelope.
Err runWorkflowServiceListFileExecutions(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::WorkflowFileExecutionList r;
  return c.Result(c.client().Workflows(c.ws()).ListFileExecutions(c.call(), &r), r);
}

// Each row gives the dashed word, the service method name and a plain handler, such as
// "get-run-by-id" for GetRunByID. The first 33 rows each have their own handler. The remaining 36
// rows have a null handler.
constexpr Row kWorkflowRows[] = {
    {"list", "List", runWorkflowServiceList},
    {"deploy", "Deploy", runWorkflowServiceDeploy},
    {"get", "Get", runWorkflowServiceGet},
    {"update", "Update", runWorkflowServiceUpdate},
    {"delete", "Delete", runWorkflowServiceDelete},
    {"pause", "Pause", runWorkflowServicePause},
    {"resume", "Resume", runWorkflowServiceResume},
    {"run", "Run", runWorkflowServiceRun},
    {"list-runs", "ListRuns", runWorkflowServiceListRuns},
    {"list-all-runs", "ListAllRuns", runWorkflowServiceListAllRuns},
    {"get-run", "GetRun", runWorkflowServiceGetRun},
    {"get-run-by-id", "GetRunByID", runWorkflowServiceGetRunByID},
    {"refresh-run", "RefreshRun", runWorkflowServiceRefreshRun},
    {"pause-run", "PauseRun", runWorkflowServicePauseRun},
    {"resume-run", "ResumeRun", runWorkflowServiceResumeRun},
    {"get-run-result", "GetRunResult", runWorkflowServiceGetRunResult},
    {"get-run-result-by-id", "GetRunResultByID", runWorkflowServiceGetRunResultByID},
    {"get-run-import-context-by-id", "GetRunImportContextByID", runWorkflowServiceGetRunImportContextByID},
    {"list-run-import-files-by-id", "ListRunImportFilesByID", runWorkflowServiceListRunImportFilesByID},
    {"get-run-node-by-id", "GetRunNodeByID", runWorkflowServiceGetRunNodeByID},
    {"get-run-import-context", "GetRunImportContext", runWorkflowServiceGetRunImportContext},
    {"list-run-import-files", "ListRunImportFiles", runWorkflowServiceListRunImportFiles},
    {"get-run-node", "GetRunNode", runWorkflowServiceGetRunNode},
    {"get-run-node-rerun-plan", "GetRunNodeRerunPlan", runWorkflowServiceGetRunNodeRerunPlan},
    {"create-run-node-rerun", "CreateRunNodeRerun", runWorkflowServiceCreateRunNodeRerun},
    {"list-run-rerun-branches", "ListRunRerunBranches", runWorkflowServiceListRunRerunBranches},
    {"get-run-rerun", "GetRunRerun", runWorkflowServiceGetRunRerun},
    {"cancel-run-rerun", "CancelRunRerun", runWorkflowServiceCancelRunRerun},
    {"retry-run", "RetryRun", runWorkflowServiceRetryRun},
    {"batch-retry-failed-files", "BatchRetryFailedFiles", runWorkflowServiceBatchRetryFailedFiles},
    {"cancel-run", "CancelRun", runWorkflowServiceCancelRun},
    {"delete-run", "DeleteRun", runWorkflowServiceDeleteRun},
    {"list-file-executions", "ListFileExecutions", runWorkflowServiceListFileExecutions},
    {"workitem-catalog", "WorkitemCatalog", nullptr},
    {"workitem-catalog-item", "WorkitemCatalogItem", nullptr},
    {"get-workitem-api-service", "GetWorkitemAPIService", nullptr},
    {"publish-workitem-api-service", "PublishWorkitemAPIService", nullptr},
    {"invoke-workitem-api-service", "InvokeWorkitemAPIService", nullptr},
    {"invoke-dynamic-service", "InvokeDynamicService", nullptr},
    {"invoke-workflow-dynamic-service", "InvokeWorkflowDynamicService", nullptr},
    {"enable-workitem-api-service", "EnableWorkitemAPIService", nullptr},
    {"disable-workitem-api-service", "DisableWorkitemAPIService", nullptr},
    {"custom-operators", "CustomOperators", nullptr},
    {"create-custom-operator", "CreateCustomOperator", nullptr},
    {"get-custom-operator", "GetCustomOperator", nullptr},
    {"get-custom-operator-code", "GetCustomOperatorCode", nullptr},
    {"test-custom-operator", "TestCustomOperator", nullptr},
    {"update-custom-operator", "UpdateCustomOperator", nullptr},
    {"enable-custom-operator", "EnableCustomOperator", nullptr},
    {"disable-custom-operator", "DisableCustomOperator", nullptr},
    {"delete-custom-operator", "DeleteCustomOperator", nullptr},
    {"catalog-file-lineage-overview", "CatalogFileLineageOverview", nullptr},
    {"artifact-lineage-overview", "ArtifactLineageOverview", nullptr},
    {"artifact-output-blocks", "ArtifactOutputBlocks", nullptr},
    {"artifact-block-revisions", "ArtifactBlockRevisions", nullptr},
    {"create-artifact-block-revision", "CreateArtifactBlockRevision", nullptr},
    {"switch-artifact-effective-revisions", "SwitchArtifactEffectiveRevisions", nullptr},
    {"artifact-node", "ArtifactNode", nullptr},
    {"artifact-node-output-blocks", "ArtifactNodeOutputBlocks", nullptr},
    {"artifact-node-block-revisions", "ArtifactNodeBlockRevisions", nullptr},
    {"create-artifact-node-block-revision", "CreateArtifactNodeBlockRevision", nullptr},
    {"switch-artifact-node-effective-revisions", "SwitchArtifactNodeEffectiveRevisions", nullptr},
    {"create-artifact-node-rerun", "CreateArtifactNodeRerun", nullptr},
    {"create-target-artifact-node-revision-rerun", "CreateTargetArtifactNodeRevisionRerun", nullptr},
    {"workflow-templates", "WorkflowTemplates", nullptr},
    {"get-workflow-template", "GetWorkflowTemplate", nullptr},
    {"create-workflow-template", "CreateWorkflowTemplate", nullptr},
    {"update-workflow-template", "UpdateWorkflowTemplate", nullptr},
    {"delete-workflow-template", "DeleteWorkflowTemplate", nullptr},
};

}  // namespace

// The group is built directly from named fields rather than through ServiceGroup, with the service
// name reused as its summary.
const Group kWorkflowGroup{
    .word = "workflow",
    .service = "WorkflowService",
    .summary = "WorkflowService",
    .rows = kWorkflowRows,
};

}  // namespace dux::cli

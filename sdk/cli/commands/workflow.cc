// The `workflow` group: one word per WorkflowService method. Every word
// prints the method's record as indented JSON, with or without -o; none
// prints an "ok" line. Words listed with no handler are part of the group's
// text but not served yet, and are answered as unknown.
#include <string>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/output.h"
#include "product-sdk/workflow.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

Err runWorkflowServiceList(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "list", "WorkflowService.List");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowListEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).List(c.call(), &r), r);
}

Err runWorkflowServiceDeploy(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "deploy", "WorkflowService.Deploy");
  auto& name = c.Text("name", "name");
  auto& dslYAML = c.Text("dsl-yaml", "dslYAML");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowDeploymentEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).Deploy(c.call(), name, dslYAML, &r), r);
}

Err runWorkflowServiceGet(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get", "WorkflowService.Get");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).Get(c.call(), workflowID, &r), r);
}

Err runWorkflowServiceUpdate(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "update", "WorkflowService.Update");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).Update(c.call(), workflowID, &r), r);
}

Err runWorkflowServiceDelete(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "delete", "WorkflowService.Delete");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowDeleteEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).Delete(c.call(), workflowID, &r), r);
}

Err runWorkflowServicePause(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "pause", "WorkflowService.Pause");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).Pause(c.call(), workflowID, &r), r);
}

Err runWorkflowServiceResume(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "resume", "WorkflowService.Resume");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).Resume(c.call(), workflowID, &r), r);
}

Err runWorkflowServiceRun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "run", "WorkflowService.Run");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowRunEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).Run(c.call(), workflowID, &r), r);
}

Err runWorkflowServiceListRuns(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "list-runs", "WorkflowService.ListRuns");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionListEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).ListRuns(c.call(), workflowID, &r), r);
}

Err runWorkflowServiceListAllRuns(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "list-all-runs", "WorkflowService.ListAllRuns");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionListEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).ListAllRuns(c.call(), &r), r);
}

Err runWorkflowServiceGetRun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run", "WorkflowService.GetRun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRun(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceGetRunByID(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-by-id", "WorkflowService.GetRunByID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunByID(c.call(), executionID, &r), r);
}

Err runWorkflowServiceRefreshRun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "refresh-run", "WorkflowService.RefreshRun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).RefreshRun(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServicePauseRun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "pause-run", "WorkflowService.PauseRun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).PauseRun(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceResumeRun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "resume-run", "WorkflowService.ResumeRun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).ResumeRun(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceGetRunResult(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-result", "WorkflowService.GetRunResult");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionResultEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunResult(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceGetRunResultByID(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-result-by-id", "WorkflowService.GetRunResultByID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionResultEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunResultByID(c.call(), executionID, &r), r);
}

Err runWorkflowServiceGetRunImportContextByID(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-import-context-by-id", "WorkflowService.GetRunImportContextByID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowImportContextEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunImportContextByID(c.call(), executionID, &r), r);
}

Err runWorkflowServiceListRunImportFilesByID(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "list-run-import-files-by-id", "WorkflowService.ListRunImportFilesByID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowImportFileListEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).ListRunImportFilesByID(c.call(), executionID, &r), r);
}

Err runWorkflowServiceGetRunNodeByID(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-node-by-id", "WorkflowService.GetRunNodeByID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionNodeDetailEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunNodeByID(c.call(), executionID, nodeKey, &r), r);
}

Err runWorkflowServiceGetRunImportContext(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-import-context", "WorkflowService.GetRunImportContext");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowImportContextEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunImportContext(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceListRunImportFiles(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "list-run-import-files", "WorkflowService.ListRunImportFiles");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowImportFileListEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).ListRunImportFiles(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceGetRunNode(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-node", "WorkflowService.GetRunNode");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionNodeDetailEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunNode(c.call(), workflowID, executionID, nodeKey, &r), r);
}

Err runWorkflowServiceGetRunNodeRerunPlan(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-node-rerun-plan", "WorkflowService.GetRunNodeRerunPlan");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowRerunPlanEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunNodeRerunPlan(c.call(), workflowID, executionID, nodeKey, &r), r);
}

Err runWorkflowServiceCreateRunNodeRerun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "create-run-node-rerun", "WorkflowService.CreateRunNodeRerun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  auto& mode = c.Text("mode", "mode");
  auto& sourceNodeExecutionID = c.Text("source-node-execution-id", "sourceNodeExecutionID");
  auto& hash = c.Text("expected-rerun-contract-hash", "Required rerun contract hash returned by get-run-node-rerun-plan");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowRerunEnvelope r;
  // Passed even when not given: the SDK refuses the empty hash.
  return c.Result(ctx.Client->Workflows(c.ws()).CreateRunNodeRerun(c.call(), workflowID, executionID, nodeKey, mode,
                                                                   sourceNodeExecutionID, &r,
                                                                   {sdk::WithExpectedWorkflowRerunContractHash(hash)}),
                  r);
}
Err runWorkflowServiceListRunRerunBranches(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "list-run-rerun-branches", "WorkflowService.ListRunRerunBranches");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowRerunBranchListEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).ListRunRerunBranches(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceGetRunRerun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "get-run-rerun", "WorkflowService.GetRunRerun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& rerunID = c.Text("rerun-id", "rerunID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowRerunEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).GetRunRerun(c.call(), workflowID, executionID, rerunID, &r), r);
}

Err runWorkflowServiceCancelRunRerun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "cancel-run-rerun", "WorkflowService.CancelRunRerun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& rerunID = c.Text("rerun-id", "rerunID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowRerunEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).CancelRunRerun(c.call(), workflowID, executionID, rerunID, &r), r);
}

Err runWorkflowServiceRetryRun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "retry-run", "WorkflowService.RetryRun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowRunEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).RetryRun(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceBatchRetryFailedFiles(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "batch-retry-failed-files", "WorkflowService.BatchRetryFailedFiles");
  auto& workflowID = c.Text("workflow-id", "Workflow ID");
  auto& sourceDispatchJobID = c.Text("source-dispatch-job-id", "Source Volume dispatch job ID");
  auto& executionIDs = c.Text("execution-ids", "Comma-separated failed execution IDs");
  auto& allFailed = c.Bool("all-failed", "Retry every currently failed file in the source dispatch job");
  auto& requestID = c.Text("request-id", "Client-generated idempotency key");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowBatchRetryEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).BatchRetryFailedFiles(c.call(), workflowID, sourceDispatchJobID,
                                                                      splitCSV(executionIDs).value_or(Args{}),
                                                                      allFailed, requestID, &r),
                  r);
}
Err runWorkflowServiceCancelRun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "cancel-run", "WorkflowService.CancelRun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowExecutionEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).CancelRun(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceDeleteRun(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "delete-run", "WorkflowService.DeleteRun");
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowDeleteEnvelope r;
  return c.Result(ctx.Client->Workflows(c.ws()).DeleteRun(c.call(), workflowID, executionID, &r), r);
}

Err runWorkflowServiceListFileExecutions(Context& ctx, const Args& args) {
  Command c(ctx, "workflow", "list-file-executions", "WorkflowService.ListFileExecutions");
  if (auto e = c.Parse(args)) return e;
  pb::WorkflowFileExecutionList r;
  return c.Result(ctx.Client->Workflows(c.ws()).ListFileExecutions(c.call(), &r), r);
}

const Group kWorkflowGroup{"workflow", "WorkflowService", true, {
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
}};

}  // namespace

Err ExecuteWorkflowCommand(Context& ctx, const Args& args) { return Dispatch(kWorkflowGroup, ctx, args); }
void ShowWorkflowHelp(std::ostream& err) { err << GroupUsage(kWorkflowGroup); }

}  // namespace dux::cli

// The `workflow` group: one word per WorkflowService method. Every word
// prints the method's record as indented JSON, with or without -o; none
// prints an "ok" line.
#include <string>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "cli/commands/method_word.h"
#include "cli/commands/workflow/words.h"
#include "product-sdk/workflow/workflow.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

constexpr TextArg kWorkflowID{"workflow-id", "workflowID"};
constexpr TextArg kExecutionID{"execution-id", "executionID"};
constexpr TextArg kNodeKey{"node-key", "nodeKey"};
constexpr TextArg kRerunID{"rerun-id", "rerunID"};
constexpr TextArg kName{"name", "name"};
constexpr TextArg kDSLYAML{"dsl-yaml", "dslYAML"};
constexpr TextArg kNodeID{"node-id", "nodeID"};
constexpr TextArg kVersion{"version", "version"};
constexpr TextArg kTemplateID{"template-id", "templateID"};
constexpr TextArg kOperatorID{"operator-id", "operatorID"};
constexpr TextArg kFileID{"file-id", "fileID"};
constexpr TextArg kArtifactID{"artifact-id", "artifactID"};
constexpr TextArg kBlockID{"block-id", "blockID"};
constexpr TextArg kTargetOutputEmissionID{"target-output-emission-id", "targetOutputEmissionID"};

template <auto M, const TextArg&... F>
Err runMethod(Command& c) {
  return RunMethod<M, F...>(c, [&] { return c.client().Workflows(c.ws()); });
}

using S = sdk::WorkflowService;

Err runWorkflowServiceCreateRunNodeRerun(Command& c) {
  auto& workflowID = c.Text("workflow-id", "workflowID");
  auto& executionID = c.Text("execution-id", "executionID");
  auto& nodeKey = c.Text("node-key", "nodeKey");
  auto& mode = c.Text("mode", "mode");
  auto& sourceNodeExecutionID = c.Text("source-node-execution-id", "sourceNodeExecutionID");
  auto& hash =
      c.Text("expected-rerun-contract-hash", "Required rerun contract hash returned by get-run-node-rerun-plan");
  if (auto e = c.Parse()) return e;
  pb::WorkflowRerunEnvelope r;
  // Passed even when not given: the SDK refuses the empty hash.
  return c.Result(c.client().Workflows(c.ws()).CreateRunNodeRerun(c.call(), workflowID, executionID, nodeKey, mode,
                                                                  sourceNodeExecutionID, &r,
                                                                  {sdk::WithExpectedWorkflowRerunContractHash(hash)}),
                  r);
}

Err runWorkflowServiceBatchRetryFailedFiles(Command& c) {
  auto& workflowID = c.Text("workflow-id", "Workflow ID");
  auto& sourceDispatchJobID = c.Text("source-dispatch-job-id", "Source Volume dispatch job ID");
  auto& executionIDs = c.Text("execution-ids", "Comma-separated failed execution IDs");
  auto& allFailed = c.Switch("all-failed", "Retry every currently failed file in the source dispatch job");
  auto& requestID = c.Text("request-id", "Client-generated idempotency key");
  if (auto e = c.Parse()) return e;
  pb::WorkflowBatchRetryEnvelope r;
  return c.Result(
      c.client().Workflows(c.ws()).BatchRetryFailedFiles(
          c.call(), workflowID, sourceDispatchJobID, splitCSV(executionIDs).value_or(Args{}), allFailed, requestID, &r),
      r);
}

constexpr Row kWorkflowRows[] = {
    {"list", "List", runMethod<&S::List>},
    {"deploy", "Deploy", runMethod<&S::Deploy, kName, kDSLYAML>},
    {"get", "Get", runMethod<&S::Get, kWorkflowID>},
    {"update", "Update", runMethod<&S::Update, kWorkflowID>},
    {"delete", "Delete", runMethod<&S::Delete, kWorkflowID>},
    {"pause", "Pause", runMethod<&S::Pause, kWorkflowID>},
    {"resume", "Resume", runMethod<&S::Resume, kWorkflowID>},
    {"run", "Run", runMethod<&S::Run, kWorkflowID>},
    {"list-runs", "ListRuns", runMethod<&S::ListRuns, kWorkflowID>},
    {"list-all-runs", "ListAllRuns", runMethod<&S::ListAllRuns>},
    {"get-run", "GetRun", runMethod<&S::GetRun, kWorkflowID, kExecutionID>},
    {"get-run-by-id", "GetRunByID", runMethod<&S::GetRunByID, kExecutionID>},
    {"refresh-run", "RefreshRun", runMethod<&S::RefreshRun, kWorkflowID, kExecutionID>},
    {"pause-run", "PauseRun", runMethod<&S::PauseRun, kWorkflowID, kExecutionID>},
    {"resume-run", "ResumeRun", runMethod<&S::ResumeRun, kWorkflowID, kExecutionID>},
    {"get-run-result", "GetRunResult", runMethod<&S::GetRunResult, kWorkflowID, kExecutionID>},
    {"get-run-result-by-id", "GetRunResultByID", runMethod<&S::GetRunResultByID, kExecutionID>},
    {"get-run-import-context-by-id", "GetRunImportContextByID", runMethod<&S::GetRunImportContextByID, kExecutionID>},
    {"list-run-import-files-by-id", "ListRunImportFilesByID", runMethod<&S::ListRunImportFilesByID, kExecutionID>},
    {"get-run-node-by-id", "GetRunNodeByID", runMethod<&S::GetRunNodeByID, kExecutionID, kNodeKey>},
    {"get-run-import-context", "GetRunImportContext", runMethod<&S::GetRunImportContext, kWorkflowID, kExecutionID>},
    {"list-run-import-files", "ListRunImportFiles", runMethod<&S::ListRunImportFiles, kWorkflowID, kExecutionID>},
    {"get-run-node", "GetRunNode", runMethod<&S::GetRunNode, kWorkflowID, kExecutionID, kNodeKey>},
    {"get-run-node-rerun-plan", "GetRunNodeRerunPlan", runMethod<&S::GetRunNodeRerunPlan, kWorkflowID, kExecutionID, kNodeKey>},
    {"create-run-node-rerun", "CreateRunNodeRerun", runWorkflowServiceCreateRunNodeRerun},
    {"list-run-rerun-branches", "ListRunRerunBranches", runMethod<&S::ListRunRerunBranches, kWorkflowID, kExecutionID>},
    {"get-run-rerun", "GetRunRerun", runMethod<&S::GetRunRerun, kWorkflowID, kExecutionID, kRerunID>},
    {"cancel-run-rerun", "CancelRunRerun", runMethod<&S::CancelRunRerun, kWorkflowID, kExecutionID, kRerunID>},
    {"retry-run", "RetryRun", runMethod<&S::RetryRun, kWorkflowID, kExecutionID>},
    {"batch-retry-failed-files", "BatchRetryFailedFiles", runWorkflowServiceBatchRetryFailedFiles},
    {"cancel-run", "CancelRun", runMethod<&S::CancelRun, kWorkflowID, kExecutionID>},
    {"delete-run", "DeleteRun", runMethod<&S::DeleteRun, kWorkflowID, kExecutionID>},
    {"list-file-executions", "ListFileExecutions", runMethod<&S::ListFileExecutions>},

    // Workitems and dynamic services.
    {"workitem-catalog", "WorkitemCatalog", runMethod<&S::WorkitemCatalog>},
    {"workitem-catalog-item", "WorkitemCatalogItem", runMethod<&S::WorkitemCatalogItem, kNodeID>},
    {"get-workitem-api-service", "GetWorkitemAPIService", runMethod<&S::GetWorkitemAPIService, kNodeID, kVersion>},
    {"publish-workitem-api-service", "PublishWorkitemAPIService", runWorkflowServicePublishWorkitemAPIService},
    {"invoke-workitem-api-service", "InvokeWorkitemAPIService", runWorkflowServiceInvokeWorkitemAPIService},
    {"invoke-dynamic-service", "InvokeDynamicService", runWorkflowServiceInvokeDynamicService},
    {"invoke-workflow-dynamic-service", "InvokeWorkflowDynamicService", runWorkflowServiceInvokeWorkflowDynamicService},
    {"enable-workitem-api-service", "EnableWorkitemAPIService", runMethod<&S::EnableWorkitemAPIService, kNodeID, kVersion>},
    {"disable-workitem-api-service", "DisableWorkitemAPIService", runMethod<&S::DisableWorkitemAPIService, kNodeID, kVersion>},

    // Custom operators.
    {"custom-operators", "CustomOperators", runMethod<&S::CustomOperators>},
    {"create-custom-operator", "CreateCustomOperator", runWorkflowServiceCreateCustomOperator},
    {"get-custom-operator", "GetCustomOperator", runMethod<&S::GetCustomOperator, kOperatorID>},
    {"get-custom-operator-code", "GetCustomOperatorCode", runMethod<&S::GetCustomOperatorCode, kOperatorID>},
    {"test-custom-operator", "TestCustomOperator", runWorkflowServiceTestCustomOperator},
    {"update-custom-operator", "UpdateCustomOperator", runMethod<&S::UpdateCustomOperator, kOperatorID>},
    {"enable-custom-operator", "EnableCustomOperator", runMethod<&S::EnableCustomOperator, kOperatorID>},
    {"disable-custom-operator", "DisableCustomOperator", runMethod<&S::DisableCustomOperator, kOperatorID>},
    {"delete-custom-operator", "DeleteCustomOperator", runMethod<&S::DeleteCustomOperator, kOperatorID>},

    // Artifact lineage.
    {"catalog-file-lineage-overview", "CatalogFileLineageOverview", runMethod<&S::CatalogFileLineageOverview, kFileID>},
    {"artifact-lineage-overview", "ArtifactLineageOverview", runMethod<&S::ArtifactLineageOverview, kArtifactID>},
    {"artifact-output-blocks", "ArtifactOutputBlocks", runMethod<&S::ArtifactOutputBlocks, kArtifactID>},
    {"artifact-block-revisions", "ArtifactBlockRevisions",
     runMethod<&S::ArtifactBlockRevisions, kArtifactID, kBlockID>},
    {"create-artifact-block-revision", "CreateArtifactBlockRevision",
     runMethod<&S::CreateArtifactBlockRevision, kArtifactID, kBlockID>},
    {"switch-artifact-effective-revisions", "SwitchArtifactEffectiveRevisions",
     runWorkflowServiceSwitchArtifactEffectiveRevisions},
    {"artifact-node", "ArtifactNode", runMethod<&S::ArtifactNode, kArtifactID, kNodeID>},
    {"artifact-node-output-blocks", "ArtifactNodeOutputBlocks",
     runMethod<&S::ArtifactNodeOutputBlocks, kArtifactID, kNodeID>},
    {"artifact-node-block-revisions", "ArtifactNodeBlockRevisions",
     runMethod<&S::ArtifactNodeBlockRevisions, kArtifactID, kNodeID, kBlockID>},
    {"create-artifact-node-block-revision", "CreateArtifactNodeBlockRevision",
     runMethod<&S::CreateArtifactNodeBlockRevision, kArtifactID, kNodeID, kBlockID>},
    {"switch-artifact-node-effective-revisions", "SwitchArtifactNodeEffectiveRevisions",
     runWorkflowServiceSwitchArtifactNodeEffectiveRevisions},
    {"create-artifact-node-rerun", "CreateArtifactNodeRerun",
     runMethod<&S::CreateArtifactNodeRerun, kArtifactID, kNodeID>},
    {"create-target-artifact-node-revision-rerun", "CreateTargetArtifactNodeRevisionRerun",
     runMethod<&S::CreateTargetArtifactNodeRevisionRerun, kArtifactID, kNodeID, kTargetOutputEmissionID>},

    // Templates.
    {"workflow-templates", "WorkflowTemplates", runMethod<&S::WorkflowTemplates>},
    {"get-workflow-template", "GetWorkflowTemplate", runMethod<&S::GetWorkflowTemplate, kTemplateID>},
    {"create-workflow-template", "CreateWorkflowTemplate", runMethod<&S::CreateWorkflowTemplate, kName, kDSLYAML>},
    {"update-workflow-template", "UpdateWorkflowTemplate", runMethod<&S::UpdateWorkflowTemplate, kTemplateID, kName, kDSLYAML>},
    {"delete-workflow-template", "DeleteWorkflowTemplate", runMethod<&S::DeleteWorkflowTemplate, kTemplateID>},
};

}  // namespace

const Group kWorkflowGroup{
    .word = "workflow",
    .service = "WorkflowService",
    .summary = "WorkflowService",
    .rows = kWorkflowRows,
};

}  // namespace dux::cli

// The `workflow` group: one word per WorkflowService method. Every word
// prints the method's record as indented JSON, with or without -o; none
// prints an "ok" line.
#include "product-sdk/workflow/workflow.h"

#include <string>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"
#include "product-sdk/workflow/custom_operator.h"
#include "product-sdk/workflow/lineage.h"
#include "product-sdk/workflow/workitem.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

// The first string is the option name typed after --, the second its help text, which here is the
// SDK field name. Each constant is shared by every row that lists it, so renaming one renames the
// option for all of those words at once.
constexpr Opt kWorkflowID{"workflow-id", "workflowID"};
constexpr Opt kExecutionID{"execution-id", "executionID"};
constexpr Opt kNodeKey{"node-key", "nodeKey"};
constexpr Opt kRerunID{"rerun-id", "rerunID"};
// Shared by deploy, create-workflow-template and update-workflow-template, each listing it right
// after kName.
constexpr Opt kDSLYAML{"dsl-yaml", "dslYAML"};
constexpr Opt kNodeID{"node-id", "nodeID"};
constexpr Opt kVersion{"version", "version"};
constexpr Opt kTemplateID{"template-id", "templateID"};
// Every custom operator row that takes an operator ID lists it first; test-custom-operator follows
// it with the kOperatorTest JSON input.
constexpr Opt kOperatorID{"operator-id", "operatorID"};
constexpr Opt kArtifactID{"artifact-id", "artifactID"};
constexpr Opt kBlockID{"block-id", "blockID"};
// Used only by create-target-artifact-node-revision-rerun, as its third option after the artifact
// and node IDs.
constexpr Opt kTargetOutputEmissionID{"target-output-emission-id", "targetOutputEmissionID"};

// These five are used only by batch-retry-failed-files. kRetryWorkflowID has the same option name,
// workflow-id, as kWorkflowID and differs only in its help text, so both words accept
// --workflow-id. The execution IDs are given as one comma-separated value.
constexpr Opt kRetryWorkflowID{"workflow-id", "Workflow ID"};
constexpr Opt kSourceDispatchJobID{"source-dispatch-job-id", "Source Volume dispatch job ID"};
constexpr Opt kExecutionIDs{"execution-ids", "Comma-separated failed execution IDs"};
constexpr Opt kAllFailed{"all-failed", "Retry every currently failed file in the source dispatch job"};
constexpr Opt kRequestID{"request-id", "Client-generated idempotency key"};

// The JSON inputs. The workitem and dynamic-service readers keep payloads as
// their own text; no lineage input leaves the switch list absent, sent as
// null; no custom operator input leaves the spec empty, so the SDK's own
// checks name what is missing.
constexpr Input kPublishSpec{sdk::ReadWorkitemAPIServicePublishSpec};
// Each wraps the same sdk reader that the handlers in workitem.cc, lineage.cc and
// custom_operator.cc call, so a JSON input is read the same way through a table row as through
// those handlers. kDynamicSpec serves two rows, invoke-dynamic-service and
// invoke-workflow-dynamic-service, which differ only in the method called.
constexpr Input kInvokeSpec{sdk::ReadWorkitemAPIServiceInvokeSpec};
constexpr Input kDynamicSpec{sdk::ReadDynamicServiceInvokeSpec};
constexpr Input kSwitches{sdk::ReadLineageRevisionSwitches};
constexpr Input kOperatorSpec{sdk::ReadCustomOperatorSpec};
constexpr Input kOperatorTest{sdk::ReadCustomOperatorTestInput};

using S = sdk::WorkflowService;

// Unlike the word<> rows, this handler passes the contract hash to CreateRunNodeRerun as a call
// option placed after the result pointer. The other five values are passed positionally, in the
// order the options are declared, and c.call(r) is given the same record that receives the result.
Err runWorkflowServiceCreateRunNodeRerun(Command& c) {
  auto& workflowID = c.Text(kWorkflowID);
  auto& executionID = c.Text(kExecutionID);
  auto& nodeKey = c.Text(kNodeKey);
  // Neither option is used by any other word in this file, and an omitted one is passed on as
  // empty text.
  auto& mode = c.Text("mode", "mode");
  auto& sourceNodeExecutionID = c.Text("source-node-execution-id", "sourceNodeExecutionID");
  // The help text sends the user to get-run-node-rerun-plan, whose row takes the same workflow,
  // execution and node key options as this word.
  auto& hash =
      c.Text("expected-rerun-contract-hash", "Required rerun contract hash returned by get-run-node-rerun-plan");
  // Every option is declared before Parse and read only after it, since Parse is what fills the
  // references that Text returned. A parse error returns before any request is sent.
  if (auto e = c.Parse()) return e;
  pb::WorkflowRerunEnvelope r;
  // Passed even when not given: the SDK refuses the empty hash.
  return c.Result(c.client().Workflows(c.ws()).CreateRunNodeRerun(c.call(r), workflowID, executionID, nodeKey, mode,
                                                                  sourceNodeExecutionID, &r,
                                                                  {sdk::WithExpectedWorkflowRerunContractHash(hash)}),
                  r);
}

// Each row gives the word typed on the command line, the WorkflowService method name and the
// handler. word<&S::M, ...> builds the handler from the method and the options listed after it, in
// the method's argument order: get-run-node takes the workflow ID, then the execution ID, then the
// node key. A JSON Input such as kSwitches always comes last in its list. Where a word needs more
// than options and one JSON input, as create-run-node-rerun does, the row names a hand-written
// handler instead.
constexpr Row kWorkflowRows[] = {
    {"list", "List", word<&S::List>},
    {"deploy", "Deploy", word<&S::Deploy, kName, kDSLYAML>},
    {"get", "Get", word<&S::Get, kWorkflowID>},
    {"update", "Update", word<&S::Update, kWorkflowID>},
    {"delete", "Delete", word<&S::Delete, kWorkflowID>},
    {"pause", "Pause", word<&S::Pause, kWorkflowID>},
    {"resume", "Resume", word<&S::Resume, kWorkflowID>},
    {"run", "Run", word<&S::Run, kWorkflowID>},
    {"list-runs", "ListRuns", word<&S::ListRuns, kWorkflowID>},
    {"list-all-runs", "ListAllRuns", word<&S::ListAllRuns>},
    {"get-run", "GetRun", word<&S::GetRun, kWorkflowID, kExecutionID>},
    {"get-run-by-id", "GetRunByID", word<&S::GetRunByID, kExecutionID>},
    {"refresh-run", "RefreshRun", word<&S::RefreshRun, kWorkflowID, kExecutionID>},
    {"pause-run", "PauseRun", word<&S::PauseRun, kWorkflowID, kExecutionID>},
    {"resume-run", "ResumeRun", word<&S::ResumeRun, kWorkflowID, kExecutionID>},
    {"get-run-result", "GetRunResult", word<&S::GetRunResult, kWorkflowID, kExecutionID>},
    {"get-run-result-by-id", "GetRunResultByID", word<&S::GetRunResultByID, kExecutionID>},
    {"get-run-import-context-by-id", "GetRunImportContextByID", word<&S::GetRunImportContextByID, kExecutionID>},
    {"list-run-import-files-by-id", "ListRunImportFilesByID", word<&S::ListRunImportFilesByID, kExecutionID>},
    {"get-run-node-by-id", "GetRunNodeByID", word<&S::GetRunNodeByID, kExecutionID, kNodeKey>},
    {"get-run-import-context", "GetRunImportContext", word<&S::GetRunImportContext, kWorkflowID, kExecutionID>},
    {"list-run-import-files", "ListRunImportFiles", word<&S::ListRunImportFiles, kWorkflowID, kExecutionID>},
    {"get-run-node", "GetRunNode", word<&S::GetRunNode, kWorkflowID, kExecutionID, kNodeKey>},
    {"get-run-node-rerun-plan", "GetRunNodeRerunPlan",
     word<&S::GetRunNodeRerunPlan, kWorkflowID, kExecutionID, kNodeKey>},
    {"create-run-node-rerun", "CreateRunNodeRerun", runWorkflowServiceCreateRunNodeRerun},
    {"list-run-rerun-branches", "ListRunRerunBranches", word<&S::ListRunRerunBranches, kWorkflowID, kExecutionID>},
    {"get-run-rerun", "GetRunRerun", word<&S::GetRunRerun, kWorkflowID, kExecutionID, kRerunID>},
    {"cancel-run-rerun", "CancelRunRerun", word<&S::CancelRunRerun, kWorkflowID, kExecutionID, kRerunID>},
    {"retry-run", "RetryRun", word<&S::RetryRun, kWorkflowID, kExecutionID>},
    {"batch-retry-failed-files", "BatchRetryFailedFiles",
     word<&S::BatchRetryFailedFiles, kRetryWorkflowID, kSourceDispatchJobID, kExecutionIDs, kAllFailed, kRequestID>},
    {"cancel-run", "CancelRun", word<&S::CancelRun, kWorkflowID, kExecutionID>},
    {"delete-run", "DeleteRun", word<&S::DeleteRun, kWorkflowID, kExecutionID>},
    {"list-file-executions", "ListFileExecutions", word<&S::ListFileExecutions>},

    // Workitems and dynamic services.
    {"workitem-catalog", "WorkitemCatalog", word<&S::WorkitemCatalog>},
    {"workitem-catalog-item", "WorkitemCatalogItem", word<&S::WorkitemCatalogItem, kNodeID>},
    {"get-workitem-api-service", "GetWorkitemAPIService", word<&S::GetWorkitemAPIService, kNodeID, kVersion>},
    {"publish-workitem-api-service", "PublishWorkitemAPIService",
     word<&S::PublishWorkitemAPIService, kNodeID, kPublishSpec>},
    {"invoke-workitem-api-service", "InvokeWorkitemAPIService",
     word<&S::InvokeWorkitemAPIService, kNodeID, kInvokeSpec>},
    {"invoke-dynamic-service", "InvokeDynamicService", word<&S::InvokeDynamicService, kDynamicSpec>},
    {"invoke-workflow-dynamic-service", "InvokeWorkflowDynamicService",
     word<&S::InvokeWorkflowDynamicService, kDynamicSpec>},
    {"enable-workitem-api-service", "EnableWorkitemAPIService", word<&S::EnableWorkitemAPIService, kNodeID, kVersion>},
    {"disable-workitem-api-service", "DisableWorkitemAPIService",
     word<&S::DisableWorkitemAPIService, kNodeID, kVersion>},

    // Custom operators.
    {"custom-operators", "CustomOperators", word<&S::CustomOperators>},
    {"create-custom-operator", "CreateCustomOperator", word<&S::CreateCustomOperator, kOperatorSpec>},
    {"get-custom-operator", "GetCustomOperator", word<&S::GetCustomOperator, kOperatorID>},
    {"get-custom-operator-code", "GetCustomOperatorCode", word<&S::GetCustomOperatorCode, kOperatorID>},
    {"test-custom-operator", "TestCustomOperator", word<&S::TestCustomOperator, kOperatorID, kOperatorTest>},
    {"update-custom-operator", "UpdateCustomOperator", word<&S::UpdateCustomOperator, kOperatorID>},
    {"enable-custom-operator", "EnableCustomOperator", word<&S::EnableCustomOperator, kOperatorID>},
    {"disable-custom-operator", "DisableCustomOperator", word<&S::DisableCustomOperator, kOperatorID>},
    {"delete-custom-operator", "DeleteCustomOperator", word<&S::DeleteCustomOperator, kOperatorID>},

    // Artifact lineage.
    {"catalog-file-lineage-overview", "CatalogFileLineageOverview", word<&S::CatalogFileLineageOverview, kFileID>},
    {"artifact-lineage-overview", "ArtifactLineageOverview", word<&S::ArtifactLineageOverview, kArtifactID>},
    {"artifact-output-blocks", "ArtifactOutputBlocks", word<&S::ArtifactOutputBlocks, kArtifactID>},
    {"artifact-block-revisions", "ArtifactBlockRevisions", word<&S::ArtifactBlockRevisions, kArtifactID, kBlockID>},
    {"create-artifact-block-revision", "CreateArtifactBlockRevision",
     word<&S::CreateArtifactBlockRevision, kArtifactID, kBlockID>},
    {"switch-artifact-effective-revisions", "SwitchArtifactEffectiveRevisions",
     word<&S::SwitchArtifactEffectiveRevisions, kArtifactID, kSwitches>},
    {"artifact-node", "ArtifactNode", word<&S::ArtifactNode, kArtifactID, kNodeID>},
    {"artifact-node-output-blocks", "ArtifactNodeOutputBlocks",
     word<&S::ArtifactNodeOutputBlocks, kArtifactID, kNodeID>},
    {"artifact-node-block-revisions", "ArtifactNodeBlockRevisions",
     word<&S::ArtifactNodeBlockRevisions, kArtifactID, kNodeID, kBlockID>},
    {"create-artifact-node-block-revision", "CreateArtifactNodeBlockRevision",
     word<&S::CreateArtifactNodeBlockRevision, kArtifactID, kNodeID, kBlockID>},
    {"switch-artifact-node-effective-revisions", "SwitchArtifactNodeEffectiveRevisions",
     word<&S::SwitchArtifactNodeEffectiveRevisions, kArtifactID, kNodeID, kSwitches>},
    {"create-artifact-node-rerun", "CreateArtifactNodeRerun", word<&S::CreateArtifactNodeRerun, kArtifactID, kNodeID>},
    {"create-target-artifact-node-revision-rerun", "CreateTargetArtifactNodeRevisionRerun",
     word<&S::CreateTargetArtifactNodeRevisionRerun, kArtifactID, kNodeID, kTargetOutputEmissionID>},

    // Templates.
    {"workflow-templates", "WorkflowTemplates", word<&S::WorkflowTemplates>},
    {"get-workflow-template", "GetWorkflowTemplate", word<&S::GetWorkflowTemplate, kTemplateID>},
    {"create-workflow-template", "CreateWorkflowTemplate", word<&S::CreateWorkflowTemplate, kName, kDSLYAML>},
    {"update-workflow-template", "UpdateWorkflowTemplate",
     word<&S::UpdateWorkflowTemplate, kTemplateID, kName, kDSLYAML>},
    {"delete-workflow-template", "DeleteWorkflowTemplate", word<&S::DeleteWorkflowTemplate, kTemplateID>},
};

}  // namespace

// ServiceGroup turns the rows into the workflow command group, named after WorkflowService. Unlike
// the workspace group, it is given no extra help line.
const Group kWorkflowGroup = ServiceGroup("workflow", "WorkflowService", kWorkflowRows);

}  // namespace dux::cli

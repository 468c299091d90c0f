// WorkflowService: workflow apps and deployments, their runs, the details of
// a run and node reruns. Every call is scoped to a workspace; identifiers
// travel in the path, each escaped as one segment, and every argument check
// comes before the workspace check.
#ifndef DUX_SDK_WORKFLOW_WORKFLOW_H_
#define DUX_SDK_WORKFLOW_WORKFLOW_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/options.h"
#include "product-sdk/workflow/custom_operator.h"
#include "product/workflow.pb.h"

namespace dux::sdk {

/// The volume trigger of a workflow; written with its members in this order,
/// each left out when empty (Enabled when unset).
struct WorkflowVolumeTriggerParam {
  int64_t VolumeID = 0;
  std::optional<bool> Enabled;
  std::string VarsJSON;
};

/// The dynamic service a workflow offers; written with its members in this
/// order, each left out when empty.
struct WorkflowDynamicServiceParam {
  std::string ServiceName;
  std::string InputSchema;
  std::string OutputSchema;
  std::string ResultMode;
  std::string RuntimeSpecJSON;
};

/// A JSON object of any members; null means none was given.
using JSONMap = std::map<std::string, json::Any>;

// The members the deploy and update bodies share, sent under the same keys.
struct workflowFields {
  std::optional<std::string> description;
  std::optional<std::string> executionMode;
  std::optional<std::string> cronExpression;
  json::Any inputForm;   // null: none
  json::Any formLayout;  // null: none
  std::optional<WorkflowVolumeTriggerParam> volumeTrigger;
  std::optional<WorkflowDynamicServiceParam> dynamicService;
  std::optional<JSONMap> defaultValues;
};
// The setters of those members, one set per option type. inputForm is sent
// as "runtime_fields", formLayout as "runtime_layout".
#define DUX_SDK_WORKFLOW_FIELD_OPTIONS(Option, Prefix)                                         \
  DUX_SDK_OPTION(Option, Prefix##Description, std::string, description);                       \
  DUX_SDK_OPTION(Option, Prefix##ExecutionMode, std::string, executionMode);                   \
  DUX_SDK_OPTION(Option, Prefix##CronExpression, std::string, cronExpression);                 \
  DUX_SDK_OPTION(Option, Prefix##InputForm, json::Any, inputForm);                             \
  DUX_SDK_OPTION(Option, Prefix##FormLayout, json::Any, formLayout);                           \
  DUX_SDK_OPTION(Option, Prefix##VolumeTrigger, WorkflowVolumeTriggerParam, volumeTrigger);    \
  DUX_SDK_OPTION(Option, Prefix##DynamicService, WorkflowDynamicServiceParam, dynamicService); \
  DUX_SDK_OPTION(Option, Prefix##DefaultValues, JSONMap, defaultValues)

struct workflowDeployOptions : workflowFields {
  std::optional<std::string> workflowID;
  std::optional<std::string> sourceType;
  std::optional<std::string> computeResourceID;
};
using WorkflowDeployOption = std::function<void(workflowDeployOptions&)>;
DUX_SDK_OPTION(WorkflowDeployOption, WithWorkflowDeployID, std::string, workflowID);
DUX_SDK_OPTION(WorkflowDeployOption, WithWorkflowDeploySourceType, std::string, sourceType);
DUX_SDK_OPTION(WorkflowDeployOption, WithWorkflowDeployComputeResourceID, std::string, computeResourceID);
DUX_SDK_WORKFLOW_FIELD_OPTIONS(WorkflowDeployOption, WithWorkflowDeploy);

struct workflowUpdateOptions : workflowFields {
  std::optional<std::string> name;
  std::optional<std::string> dslYAML;
  std::optional<std::string> status;
};
using WorkflowUpdateOption = std::function<void(workflowUpdateOptions&)>;
DUX_SDK_OPTION(WorkflowUpdateOption, WithWorkflowUpdateName, std::string, name);
DUX_SDK_OPTION(WorkflowUpdateOption, WithWorkflowUpdateDSLYAML, std::string, dslYAML);
DUX_SDK_OPTION(WorkflowUpdateOption, WithWorkflowUpdateStatus, std::string, status);
DUX_SDK_WORKFLOW_FIELD_OPTIONS(WorkflowUpdateOption, WithWorkflowUpdate);
#undef DUX_SDK_WORKFLOW_FIELD_OPTIONS

struct runWorkflowOptions {
  std::optional<JSONMap> input;
  std::optional<JSONMap> trace;
};
using WorkflowRunOption = std::function<void(runWorkflowOptions&)>;
/// Sent as "values".
DUX_SDK_OPTION(WorkflowRunOption, WithWorkflowRunInput, JSONMap, input);
DUX_SDK_OPTION(WorkflowRunOption, WithWorkflowRunTrace, JSONMap, trace);

/// The options of a run retry and of a node rerun; each body reads its own
/// members.
struct workflowRerunOptions {
  std::optional<JSONMap> values;
  std::optional<bool> triggerNow;
  std::optional<std::string> configOverride;  // raw JSON text
  std::optional<std::string> expectedRerunContractHash;
  std::optional<std::string> reason;
};
using WorkflowRerunOption = std::function<void(workflowRerunOptions&)>;
DUX_SDK_OPTION(WorkflowRerunOption, WithWorkflowRerunValues, JSONMap, values);
/// Read by the retry body only.
DUX_SDK_OPTION(WorkflowRerunOption, WithWorkflowRerunTriggerNow, bool, triggerNow);
/// One JSON value as text, inserted as it is; read by the node rerun body only.
DUX_SDK_OPTION(WorkflowRerunOption, WithWorkflowRerunConfigOverride, std::string, configOverride);
/// The plan's rerun_contract_hash, sent untrimmed; read by the node rerun body only.
DUX_SDK_OPTION(WorkflowRerunOption, WithExpectedWorkflowRerunContractHash, std::string, expectedRerunContractHash);
DUX_SDK_OPTION(WorkflowRerunOption, WithWorkflowRerunReason, std::string, reason);

struct workflowCancelOptions {
  std::optional<std::string> reason;
};
using WorkflowCancelOption = std::function<void(workflowCancelOptions&)>;
DUX_SDK_OPTION(WorkflowCancelOption, WithWorkflowCancelReason, std::string, reason);

class WorkflowService {
 public:
  WorkflowService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  // Apps and deployments.
  /// GET /workflow/v2/workflow-apps
  Err List(const CallContext& ctx, ::tidewell::sdk::product::WorkflowListEnvelope* out,
           const std::vector<QueryOption>& opts = {}) const;
  /// POST /workflow/v2/workflow-deployments
  Err Deploy(const CallContext& ctx, const std::string& name, const std::string& dslYAML,
             ::tidewell::sdk::product::WorkflowDeploymentEnvelope* out,
             const std::vector<WorkflowDeployOption>& opts = {}) const;
  /// GET /workflow/v2/workflow-apps/{workflow}
  Err Get(const CallContext& ctx, const std::string& workflowID, ::tidewell::sdk::product::WorkflowEnvelope* out) const;
  /// PATCH /workflow/v2/workflow-apps/{workflow}; with no option the body is {}.
  Err Update(const CallContext& ctx, const std::string& workflowID, ::tidewell::sdk::product::WorkflowEnvelope* out,
             const std::vector<WorkflowUpdateOption>& opts = {}) const;
  /// DELETE /workflow/v2/workflow-apps/{workflow}
  Err Delete(const CallContext& ctx, const std::string& workflowID,
             ::tidewell::sdk::product::WorkflowDeleteEnvelope* out) const;
  /// POST /workflow/v2/workflow-apps/{workflow}/executions
  Err Run(const CallContext& ctx, const std::string& workflowID, ::tidewell::sdk::product::WorkflowRunEnvelope* out,
          const std::vector<WorkflowRunOption>& opts = {}) const;
  /// POST /workflow/v2/workflow-apps/{workflow}/pause, no body
  Err Pause(const CallContext& ctx, const std::string& workflowID,
            ::tidewell::sdk::product::WorkflowEnvelope* out) const;
  /// POST /workflow/v2/workflow-apps/{workflow}/resume, no body
  Err Resume(const CallContext& ctx, const std::string& workflowID,
             ::tidewell::sdk::product::WorkflowEnvelope* out) const;

  // Runs.
  /// GET /workflow/v2/workflow-apps/{workflow}/executions
  Err ListRuns(const CallContext& ctx, const std::string& workflowID,
               ::tidewell::sdk::product::WorkflowExecutionListEnvelope* out,
               const std::vector<QueryOption>& opts = {}) const;
  /// GET /workflow/v2/workflow-apps/executions
  Err ListAllRuns(const CallContext& ctx, ::tidewell::sdk::product::WorkflowExecutionListEnvelope* out,
                  const std::vector<QueryOption>& opts = {}) const;
  /// GET /workflow/v2/workflow-apps/{workflow}/executions/{execution}
  Err GetRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
             ::tidewell::sdk::product::WorkflowExecutionEnvelope* out) const;
  /// GET /workflow/v2/workflow-apps/executions/{execution}
  Err GetRunByID(const CallContext& ctx, const std::string& executionID,
                 ::tidewell::sdk::product::WorkflowExecutionEnvelope* out) const;
  /// GET /workflow/v2/workflow-apps/{workflow}/executions/{execution}/result
  Err GetRunResult(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                   ::tidewell::sdk::product::WorkflowExecutionResultEnvelope* out) const;
  /// GET /workflow/v2/workflow-apps/executions/{execution}/result
  Err GetRunResultByID(const CallContext& ctx, const std::string& executionID,
                       ::tidewell::sdk::product::WorkflowExecutionResultEnvelope* out) const;
  /// POST .../executions/{execution}/refresh, no body
  Err RefreshRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                 ::tidewell::sdk::product::WorkflowExecutionEnvelope* out) const;
  /// POST .../executions/{execution}/pause, no body
  Err PauseRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
               ::tidewell::sdk::product::WorkflowExecutionEnvelope* out) const;
  /// POST .../executions/{execution}/resume, no body
  Err ResumeRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                ::tidewell::sdk::product::WorkflowExecutionEnvelope* out) const;
  /// POST .../executions/{execution}/retry
  Err RetryRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
               ::tidewell::sdk::product::WorkflowRunEnvelope* out,
               const std::vector<WorkflowRerunOption>& opts = {}) const;
  /// POST /workflow/v2/workflow-apps/{workflow}/executions/batch-retry: either
  /// the listed executions or, with allFailed, every failed one; the two IDs
  /// are trimmed.
  Err BatchRetryFailedFiles(const CallContext& ctx, const std::string& workflowID,
                            const std::string& sourceDispatchJobID, const std::vector<std::string>& executionIDs,
                            bool allFailed, const std::string& requestID,
                            ::tidewell::sdk::product::WorkflowBatchRetryEnvelope* out) const;
  /// POST .../executions/{execution}/cancel
  Err CancelRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                ::tidewell::sdk::product::WorkflowExecutionEnvelope* out,
                const std::vector<WorkflowCancelOption>& opts = {}) const;
  /// DELETE /workflow/v2/workflow-apps/{workflow}/executions/{execution}
  Err DeleteRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                ::tidewell::sdk::product::WorkflowDeleteEnvelope* out) const;

  // Details of a run.
  /// GET .../{workflow}/executions/{execution}/import-context
  Err GetRunImportContext(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                          ::tidewell::sdk::product::WorkflowImportContextEnvelope* out) const;
  /// GET /workflow/v2/workflow-apps/executions/{execution}/import-context
  Err GetRunImportContextByID(const CallContext& ctx, const std::string& executionID,
                              ::tidewell::sdk::product::WorkflowImportContextEnvelope* out) const;
  /// GET .../{workflow}/executions/{execution}/import-files
  Err ListRunImportFiles(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                         ::tidewell::sdk::product::WorkflowImportFileListEnvelope* out,
                         const std::vector<QueryOption>& opts = {}) const;
  /// GET /workflow/v2/workflow-apps/executions/{execution}/import-files
  Err ListRunImportFilesByID(const CallContext& ctx, const std::string& executionID,
                             ::tidewell::sdk::product::WorkflowImportFileListEnvelope* out,
                             const std::vector<QueryOption>& opts = {}) const;
  /// GET .../{workflow}/executions/{execution}/nodes/{node}
  Err GetRunNode(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                 const std::string& nodeKey, ::tidewell::sdk::product::WorkflowExecutionNodeDetailEnvelope* out) const;
  /// GET /workflow/v2/workflow-apps/executions/{execution}/nodes/{node}
  Err GetRunNodeByID(const CallContext& ctx, const std::string& executionID, const std::string& nodeKey,
                     ::tidewell::sdk::product::WorkflowExecutionNodeDetailEnvelope* out) const;
  /// GET /workflow/v2/workflow-apps/file-executions
  Err ListFileExecutions(const CallContext& ctx, ::tidewell::sdk::product::WorkflowFileExecutionList* out,
                         const std::vector<QueryOption>& opts = {}) const;

  // Node reruns.
  /// GET .../{workflow}/executions/{execution}/nodes/{node}/rerun-plan
  Err GetRunNodeRerunPlan(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                          const std::string& nodeKey, ::tidewell::sdk::product::WorkflowRerunPlanEnvelope* out,
                          const std::vector<QueryOption>& opts = {}) const;
  /// POST .../{workflow}/executions/{execution}/nodes/{node}/reruns: mode,
  /// source and contract hash are checked before the identifiers.
  Err CreateRunNodeRerun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                         const std::string& nodeKey, const std::string& mode, const std::string& sourceNodeExecutionID,
                         ::tidewell::sdk::product::WorkflowRerunEnvelope* out,
                         const std::vector<WorkflowRerunOption>& opts = {}) const;
  /// GET .../{workflow}/executions/{execution}/rerun-branches
  Err ListRunRerunBranches(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                           ::tidewell::sdk::product::WorkflowRerunBranchListEnvelope* out) const;
  /// GET .../{workflow}/executions/{execution}/reruns/{rerun}
  Err GetRunRerun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                  const std::string& rerunID, ::tidewell::sdk::product::WorkflowRerunEnvelope* out) const;
  /// POST .../{workflow}/executions/{execution}/reruns/{rerun}/cancel, no body
  Err CancelRunRerun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                     const std::string& rerunID, ::tidewell::sdk::product::WorkflowRerunEnvelope* out) const;

  // Workitem catalog, workitem API services and dynamic services (workitem.cc).
  // The inputs and the dynamic-service result are defined in workitem.h;
  // `struct` names them ahead here.
  /// GET /workflow/v2/workitems/catalog
  Err WorkitemCatalog(const CallContext& ctx, ::tidewell::sdk::product::WorkitemCatalogList* out) const;
  /// GET /workflow/v2/workitems/catalog/{node}: the data is the item itself.
  Err WorkitemCatalogItem(const CallContext& ctx, const std::string& nodeID,
                          ::tidewell::sdk::product::WorkitemCatalogDetail* out) const;
  /// GET /workflow/v2/workitems/catalog/{node}/api-service?version=
  Err GetWorkitemAPIService(const CallContext& ctx, const std::string& nodeID, const std::string& version,
                            ::tidewell::sdk::product::WorkitemAPIServiceEnvelope* out) const;
  /// POST /workflow/v2/workitems/catalog/{node}/api-service
  Err PublishWorkitemAPIService(const CallContext& ctx, const std::string& nodeID,
                                const struct WorkitemAPIServicePublishSpec& spec,
                                ::tidewell::sdk::product::WorkitemAPIServiceEnvelope* out) const;
  /// POST /workflow/v2/workitems/catalog/{node}/api-service/invoke
  Err InvokeWorkitemAPIService(const CallContext& ctx, const std::string& nodeID,
                               const struct WorkitemAPIServiceInvokeSpec& spec,
                               ::tidewell::sdk::product::WorkitemAPIServiceInvokeEnvelope* out) const;
  /// POST /workspaces/{workspace}/dynamic-services/invoke: the handle's
  /// workspace is checked as an identifier first.
  Err InvokeDynamicService(const CallContext& ctx, const struct DynamicServiceInvokeSpec& spec,
                           struct DynamicServiceInvokeResult* out) const;
  /// POST /workflow/v2/dynamic-services/invoke
  Err InvokeWorkflowDynamicService(const CallContext& ctx, const DynamicServiceInvokeSpec& spec,
                                   DynamicServiceInvokeResult* out) const;
  /// POST /workflow/v2/workitems/catalog/{node}/api-service/enable?version=, body {}
  Err EnableWorkitemAPIService(const CallContext& ctx, const std::string& nodeID, const std::string& version,
                               ::tidewell::sdk::product::WorkitemAPIServiceEnvelope* out) const;
  /// POST /workflow/v2/workitems/catalog/{node}/api-service/disable?version=, body {}
  Err DisableWorkitemAPIService(const CallContext& ctx, const std::string& nodeID, const std::string& version,
                                ::tidewell::sdk::product::WorkitemAPIServiceEnvelope* out) const;

 private:
  Err setWorkitemAPIServiceEnabled(const CallContext& ctx, const std::string& nodeID, const std::string& version,
                                   std::string_view action,
                                   ::tidewell::sdk::product::WorkitemAPIServiceEnvelope* out) const;
  Err invokeDynamicService(const CallContext& ctx, const std::string& path, const DynamicServiceInvokeSpec& spec,
                           DynamicServiceInvokeResult* out) const;

 public:
  // Workflow templates (template.cc).
  // The options are WorkflowTemplateOption values (template.h), spelled out
  // here with `struct` naming their record ahead.
  /// GET /workflow-templates: the data is a bare array.
  Err WorkflowTemplates(const CallContext& ctx, ::tidewell::sdk::product::WorkflowTemplateList* out) const;
  /// GET /workflow-templates/{template}
  Err GetWorkflowTemplate(const CallContext& ctx, const std::string& templateID,
                          ::tidewell::sdk::product::WorkflowTemplate* out) const;
  /// POST /workflow-templates
  Err CreateWorkflowTemplate(const CallContext& ctx, const std::string& name, const std::string& dslYAML,
                             ::tidewell::sdk::product::WorkflowTemplate* out,
                             const std::vector<std::function<void(struct workflowTemplateOptions&)>>& opts = {}) const;
  /// PUT /workflow-templates/{template}: name and DSL are checked before the ID.
  Err UpdateWorkflowTemplate(const CallContext& ctx, const std::string& templateID, const std::string& name,
                             const std::string& dslYAML, ::tidewell::sdk::product::WorkflowTemplate* out,
                             const std::vector<std::function<void(workflowTemplateOptions&)>>& opts = {}) const;
  /// DELETE /workflow-templates/{template}
  Err DeleteWorkflowTemplate(const CallContext& ctx, const std::string& templateID,
                             ::tidewell::sdk::product::WorkflowTemplateDeleteEnvelope* out) const;

  // Artifact lineage (lineage.cc).
  // The option records, their setters and the body and path builders are in
  // lineage.h.
  /// One requested switch of a block's effective revision.
  struct LineageRevisionSwitch {
    std::string BlockID;              // "block_id", always written
    std::string EffectiveRevisionID;  // "effective_revision_id", left out when empty
    bool UseOriginal = false;         // "use_original", left out when false
  };
  /// Absent is sent as null, an empty list as [].
  using LineageRevisionSwitches = std::optional<std::vector<LineageRevisionSwitch>>;
  struct lineageRevisionOptions;
  struct lineageSwitchOptions;
  struct lineageRerunOptions;
  struct lineageRevisionRerunOptions;
  using LineageRevisionOption = std::function<void(lineageRevisionOptions&)>;
  using LineageSwitchOption = std::function<void(lineageSwitchOptions&)>;
  using LineageRerunOption = std::function<void(lineageRerunOptions&)>;
  using LineageRevisionRerunOption = std::function<void(lineageRevisionRerunOptions&)>;
  /// GET /lineage/catalog-files/{file}/overview
  Err CatalogFileLineageOverview(const CallContext& ctx, const std::string& fileID,
                                 ::tidewell::sdk::product::LineageOverview* out,
                                 const std::vector<QueryOption>& opts = {}) const;
  /// GET /lineage/artifacts/{artifact}/overview
  Err ArtifactLineageOverview(const CallContext& ctx, const std::string& artifactID,
                              ::tidewell::sdk::product::LineageOverview* out) const;
  /// GET /lineage/artifacts/{artifact}/output-blocks
  Err ArtifactOutputBlocks(const CallContext& ctx, const std::string& artifactID,
                           ::tidewell::sdk::product::LineageOutputBlocks* out) const;
  /// GET /lineage/artifacts/{artifact}/blocks/{block}/revisions
  Err ArtifactBlockRevisions(const CallContext& ctx, const std::string& artifactID, const std::string& blockID,
                             ::tidewell::sdk::product::LineageBlockRevisions* out) const;
  /// POST /lineage/artifacts/{artifact}/blocks/{block}/revisions; with no option the body is {}.
  Err CreateArtifactBlockRevision(const CallContext& ctx, const std::string& artifactID, const std::string& blockID,
                                  ::tidewell::sdk::product::LineageBlockRevision* out,
                                  const std::vector<LineageRevisionOption>& opts = {}) const;
  /// POST /lineage/artifacts/{artifact}/effective-revisions
  Err SwitchArtifactEffectiveRevisions(const CallContext& ctx, const std::string& artifactID,
                                       const LineageRevisionSwitches& switches,
                                       ::tidewell::sdk::product::LineageEffectiveRevisions* out,
                                       const std::vector<LineageSwitchOption>& opts = {}) const;
  /// GET /lineage/artifacts/{artifact}/nodes/{node}
  Err ArtifactNode(const CallContext& ctx, const std::string& artifactID, const std::string& nodeID,
                   ::tidewell::sdk::product::LineageArtifactNode* out) const;
  /// GET /lineage/artifacts/{artifact}/nodes/{node}/output-blocks
  Err ArtifactNodeOutputBlocks(const CallContext& ctx, const std::string& artifactID, const std::string& nodeID,
                               ::tidewell::sdk::product::LineageOutputBlocks* out) const;
  /// GET /lineage/artifacts/{artifact}/nodes/{node}/blocks/{block}/revisions
  Err ArtifactNodeBlockRevisions(const CallContext& ctx, const std::string& artifactID, const std::string& nodeID,
                                 const std::string& blockID,
                                 ::tidewell::sdk::product::LineageBlockRevisions* out) const;
  /// POST /lineage/artifacts/{artifact}/nodes/{node}/blocks/{block}/revisions; with no option the body is {}.
  Err CreateArtifactNodeBlockRevision(const CallContext& ctx, const std::string& artifactID, const std::string& nodeID,
                                      const std::string& blockID, ::tidewell::sdk::product::LineageBlockRevision* out,
                                      const std::vector<LineageRevisionOption>& opts = {}) const;
  /// POST /lineage/artifacts/{artifact}/nodes/{node}/effective-revisions
  Err SwitchArtifactNodeEffectiveRevisions(const CallContext& ctx, const std::string& artifactID,
                                           const std::string& nodeID, const LineageRevisionSwitches& switches,
                                           ::tidewell::sdk::product::LineageEffectiveRevisions* out,
                                           const std::vector<LineageSwitchOption>& opts = {}) const;
  /// POST /lineage/artifacts/{artifact}/nodes/{node}/rerun; with no option the body is {}.
  Err CreateArtifactNodeRerun(const CallContext& ctx, const std::string& artifactID, const std::string& nodeID,
                              ::tidewell::sdk::product::LineageRerun* out,
                              const std::vector<LineageRerunOption>& opts = {}) const;
  /// POST /lineage/artifacts/{artifact}/nodes/{node}/output-emissions/{emission}/rerun-with-revisions;
  /// with no option the body is {}.
  Err CreateTargetArtifactNodeRevisionRerun(const CallContext& ctx, const std::string& artifactID,
                                            const std::string& nodeID, const std::string& targetOutputEmissionID,
                                            ::tidewell::sdk::product::LineageRerun* out,
                                            const std::vector<LineageRevisionRerunOption>& opts = {}) const;

  // Custom operators (custom_operator.cc).
  /// GET /workflow/v2/custom-operators
  Err CustomOperators(const CallContext& ctx, ::tidewell::sdk::product::CustomOperatorListEnvelope* out,
                      const std::vector<QueryOption>& opts = {}) const;
  /// POST /workflow/v2/custom-operators: the spec is checked first.
  Err CreateCustomOperator(const CallContext& ctx, const CustomOperatorSpec& spec,
                           ::tidewell::sdk::product::CustomOperator* out,
                           const std::vector<CustomOperatorOption>& opts = {}) const;
  /// GET /workflow/v2/custom-operators/{operator}
  Err GetCustomOperator(const CallContext& ctx, const std::string& operatorID,
                        ::tidewell::sdk::product::CustomOperator* out) const;
  /// GET /workflow/v2/custom-operators/{operator}/code
  Err GetCustomOperatorCode(const CallContext& ctx, const std::string& operatorID,
                            ::tidewell::sdk::product::CustomOperatorCodeEnvelope* out) const;
  /// POST /workflow/v2/custom-operators/{operator}/test-run: the ID, then the
  /// input is checked.
  Err TestCustomOperator(const CallContext& ctx, const std::string& operatorID, const CustomOperatorTestInput& input,
                         ::tidewell::sdk::product::CustomOperatorTestEnvelope* out) const;
  /// PUT /workflow/v2/custom-operators/{operator}; with no option the body is {}.
  Err UpdateCustomOperator(const CallContext& ctx, const std::string& operatorID,
                           ::tidewell::sdk::product::CustomOperator* out,
                           const std::vector<CustomOperatorUpdateOption>& opts = {}) const;
  /// POST /workflow/v2/custom-operators/{operator}/enable, no body
  Err EnableCustomOperator(const CallContext& ctx, const std::string& operatorID,
                           ::tidewell::sdk::product::CustomOperator* out) const;
  /// POST /workflow/v2/custom-operators/{operator}/disable, no body
  Err DisableCustomOperator(const CallContext& ctx, const std::string& operatorID,
                            ::tidewell::sdk::product::CustomOperator* out) const;
  /// DELETE /workflow/v2/custom-operators/{operator}
  Err DeleteCustomOperator(const CallContext& ctx, const std::string& operatorID,
                           ::tidewell::sdk::product::WorkflowDeleteEnvelope* out) const;

 private:
  /// POST /workflow/v2/custom-operators/{operator}/<action>, no body.
  Err customOperatorAction(const CallContext& ctx, const std::string& operatorID, std::string_view action,
                           ::tidewell::sdk::product::CustomOperator* out) const;

 public:
 private:
  /// POST /workflow/v2/workflow-apps/{workflow}/<action>, no body.
  Err workflowAction(const CallContext& ctx, const std::string& workflowID, std::string_view action,
                     ::tidewell::sdk::product::WorkflowEnvelope* out) const;
  /// POST .../{workflow}/executions/{execution}/<action>.
  Err workflowRunAction(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                        std::string_view action, const json::Any* body, google::protobuf::Message* out) const;

  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_WORKFLOW_WORKFLOW_H_

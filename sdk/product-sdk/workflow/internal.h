// Helpers the WorkflowService files share; not part of the SDK's surface.
#ifndef DUX_SDK_WORKFLOW_INTERNAL_H_
#define DUX_SDK_WORKFLOW_INTERNAL_H_

#include "product-sdk/json.h"
#include "product-sdk/options.h"
#include "product-sdk/workflow/custom_operator.h"
#include "product-sdk/workflow/lineage.h"
#include "product-sdk/workflow/template.h"
#include "product-sdk/workflow/workflow.h"
#include "product-sdk/workflow/workitem.h"

namespace dux::sdk::workflow_internal {

using options_internal::applied;

// Request bodies, keys in the order they are added (written sorted).
json::Any workflowDeployBody(const std::string& name, const std::string& dslYAML,
                             const std::vector<WorkflowDeployOption>& opts);
json::Any workflowUpdateBody(const std::vector<WorkflowUpdateOption>& opts);
json::Any workflowRunBody(const std::vector<WorkflowRunOption>& opts);
json::Any workflowRetryBody(const std::vector<WorkflowRerunOption>& opts);
json::Any workflowCancelBody(const std::vector<WorkflowCancelOption>& opts);
json::Any workflowNodeRerunBody(const std::string& mode, const std::string& sourceNodeExecutionID,
                                const std::vector<WorkflowRerunOption>& opts);

/// The escaped workflow and execution IDs of a run, the workflow ID checked
/// first; each caller joins them into its own path.
Err workflowRunPath(const std::string& workflowID, const std::string& executionID, std::string* workflow,
                    std::string* execution);
/// workflowRunPath, then the escaped node key.
Err workflowRunNodePath(const std::string& workflowID, const std::string& executionID, const std::string& nodeKey,
                        std::string* workflow, std::string* execution, std::string* node);
/// The whole path of one rerun of a run.
Err workflowRerunPath(const std::string& workflowID, const std::string& executionID, const std::string& rerunID,
                      std::string* path);

// Request bodies, keys in the order they are added (written sorted).
json::Any lineageRevisionBody(const std::vector<LineageRevisionOption>& opts);
/// "switches" always: null when absent, the list as given otherwise.
json::Any lineageSwitchBody(const LineageRevisionSwitches& switches, const std::vector<LineageSwitchOption>& opts);
json::Any lineageRerunBody(const std::vector<LineageRerunOption>& opts);
json::Any lineageRevisionRerunBody(const std::vector<LineageRevisionRerunOption>& opts);

// The escaped identifiers, the first empty one ErrIDRequired; each caller
// joins them into its own path.
Err artifactBlockPath(const std::string& artifactID, const std::string& blockID, std::string* artifact,
                      std::string* block);
Err artifactNodePath(const std::string& artifactID, const std::string& nodeID, std::string* artifact,
                     std::string* node);
/// artifactNodePath, then the escaped block ID.
Err artifactNodeBlockPath(const std::string& artifactID, const std::string& nodeID, const std::string& blockID,
                          std::string* artifact, std::string* node, std::string* block);

/// The create and update body: "name" and "dsl_yaml" always, then each set
/// option.
json::Any workflowTemplateBody(const std::string& name, const std::string& dslYAML,
                               const std::vector<WorkflowTemplateOption>& opts);

// Request bodies, keys in the order they are added (written sorted). A
// payload goes out as the JSON value it holds.
json::Any workitemAPIServicePublishBody(const WorkitemAPIServicePublishSpec& spec);
json::Any workitemAPIServiceInvokeBody(const WorkitemAPIServiceInvokeSpec& spec);
json::Any dynamicServiceInvokeBody(const DynamicServiceInvokeSpec& spec);

/// The five keys every create body carries, then each option that is set.
json::Any customOperatorBody(const std::string& name, const std::string& identifier, const std::string& description,
                             const json::Any& inputSchema, const json::Any& outputSchema,
                             const std::vector<CustomOperatorOption>& opts);

}  // namespace dux::sdk::workflow_internal

#endif  // DUX_SDK_WORKFLOW_INTERNAL_H_

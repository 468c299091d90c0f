// Handlers of `workflow` words defined outside workflow.cc; the word table
// in workflow.cc lists them.
#ifndef DUX_CLI_WORKFLOW_WORDS_H_
#define DUX_CLI_WORKFLOW_WORDS_H_

#include "cli/commands/group.h"

namespace dux::cli {

// Workitem catalog, workitem API services and dynamic services (workitem.cc).
Err runWorkflowServicePublishWorkitemAPIService(Command& c);
Err runWorkflowServiceInvokeWorkitemAPIService(Command& c);
Err runWorkflowServiceInvokeDynamicService(Command& c);
Err runWorkflowServiceInvokeWorkflowDynamicService(Command& c);

// Workflow templates (template.cc).

// Artifact lineage (lineage.cc).
Err runWorkflowServiceSwitchArtifactEffectiveRevisions(Command& c);
Err runWorkflowServiceSwitchArtifactNodeEffectiveRevisions(Command& c);

// Custom operators (custom_operator.cc).
Err runWorkflowServiceCreateCustomOperator(Command& c);
Err runWorkflowServiceTestCustomOperator(Command& c);

}  // namespace dux::cli

#endif  // DUX_CLI_WORKFLOW_WORDS_H_

// The options of the workflow template calls of WorkflowService (workflow.h).
// No command passes them; they serve SDK callers.
#ifndef DUX_SDK_WORKFLOW_TEMPLATE_H_
#define DUX_SDK_WORKFLOW_TEMPLATE_H_

#include <functional>
#include <optional>
#include <string>

#include "product-sdk/json.h"
#include "product-sdk/options.h"

namespace dux::sdk {

/// A member counts as set once an option sets it, even to "" or false.
struct workflowTemplateOptions {
  std::optional<std::string> templateKey;
  std::optional<std::string> description;
  std::optional<std::string> inputForm;
  std::optional<bool> isBuiltin;
};
using WorkflowTemplateOption = std::function<void(workflowTemplateOptions&)>;
DUX_SDK_OPTION(WorkflowTemplateOption, WithWorkflowTemplateKey, std::string, templateKey);
DUX_SDK_OPTION(WorkflowTemplateOption, WithWorkflowTemplateDescription, std::string, description);
/// Sent as "runtime_fields".
DUX_SDK_OPTION(WorkflowTemplateOption, WithWorkflowTemplateInputForm, std::string, inputForm);
DUX_SDK_OPTION(WorkflowTemplateOption, WithWorkflowTemplateBuiltin, bool, isBuiltin);

}  // namespace dux::sdk

#endif  // DUX_SDK_WORKFLOW_TEMPLATE_H_

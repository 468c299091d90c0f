// The options of the workflow template calls of WorkflowService (workflow.h)
// and their request body. No command passes them; they serve SDK callers.
#ifndef DUX_SDK_WORKFLOW_TEMPLATE_H_
#define DUX_SDK_WORKFLOW_TEMPLATE_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/json.h"

namespace dux::sdk {

/// A member counts as set once an option sets it, even to "" or false.
struct workflowTemplateOptions {
  std::optional<std::string> templateKey;
  std::optional<std::string> description;
  std::optional<std::string> inputForm;
  std::optional<bool> isBuiltin;
};
using WorkflowTemplateOption = std::function<void(workflowTemplateOptions&)>;
WorkflowTemplateOption WithWorkflowTemplateKey(std::string templateKey);
WorkflowTemplateOption WithWorkflowTemplateDescription(std::string description);
/// Sent as "runtime_fields".
WorkflowTemplateOption WithWorkflowTemplateInputForm(std::string inputForm);
WorkflowTemplateOption WithWorkflowTemplateBuiltin(bool isBuiltin);

}  // namespace dux::sdk

#endif  // DUX_SDK_WORKFLOW_TEMPLATE_H_

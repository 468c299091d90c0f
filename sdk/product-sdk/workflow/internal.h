// Helpers the WorkflowService files share; not part of the SDK's surface.
#ifndef DUX_SDK_WORKFLOW_INTERNAL_H_
#define DUX_SDK_WORKFLOW_INTERNAL_H_

#include <optional>

#include "product-sdk/json.h"
#include "product-sdk/options.h"

namespace dux::sdk::workflow_internal {

using options_internal::applied;
using options_internal::set;

/// A flag member when it was given, false included.
inline void setBool(json::Any& body, const char* key, const std::optional<bool>& b) {
  if (b) body.Set(key, json::Any::Bool(*b));
}

}  // namespace dux::sdk::workflow_internal

#endif  // DUX_SDK_WORKFLOW_INTERNAL_H_

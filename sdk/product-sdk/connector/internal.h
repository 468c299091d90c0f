// Helpers the ConnectorService files share; not part of the SDK's surface.
#ifndef DUX_SDK_CONNECTOR_INTERNAL_H_
#define DUX_SDK_CONNECTOR_INTERNAL_H_

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/options.h"

namespace dux::sdk::connector_internal {

using options_internal::applied;
using options_internal::set;

/// A map body of text members, in the order given (written sorted).
inline json::Any textBody(std::initializer_list<std::pair<const char*, const std::string*>> members) {
  json::Any body = json::Any::Map();
  for (const auto& [key, value] : members) body.Set(key, json::Any::String(*value));
  return body;
}

}  // namespace dux::sdk::connector_internal

#endif  // DUX_SDK_CONNECTOR_INTERNAL_H_

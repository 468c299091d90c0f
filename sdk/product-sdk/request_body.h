// The request bodies as the service methods build them, where a body is only
// a few texts given whole.
#ifndef DUX_SDK_REQUEST_BODY_H_
#define DUX_SDK_REQUEST_BODY_H_

#include <initializer_list>
#include <string>
#include <utility>

#include "product-sdk/json.h"

namespace dux::sdk {

/// A map of text members, a body or an object in one, in the order given
/// (written sorted).
inline json::Any textBody(std::initializer_list<std::pair<const char*, const std::string*>> members) {
  json::Any body = json::Any::Map();
  for (const auto& [key, value] : members) body.Set(key, json::Any::String(*value));
  return body;
}

}  // namespace dux::sdk

#endif  // DUX_SDK_REQUEST_BODY_H_

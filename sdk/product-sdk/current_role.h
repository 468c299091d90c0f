// Role IDs: canonical positive signed 64-bit decimals carried as text.
#ifndef DUX_SDK_CURRENT_ROLE_H_
#define DUX_SDK_CURRENT_ROLE_H_

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/errors.h"

namespace dux::sdk {

/// What keeps a text from being a role ID: the first fault found, in this
/// order.
enum class RoleIDFault {
  kNone,
  kNotCanonical,  // empty, or zero
  kSurroundingSpace,
  kSign,
  kLeadingZero,
  kNotDigits,
  kTooLarge,  // beyond int64
};
RoleIDFault RoleIDFaultOf(std::string_view roleID);

/// Null, or ErrCurrentRoleInvalid.
Err ValidateCurrentRoleID(std::string_view roleID);

/// Checks the role selections in order and builds the workspace-to-role map.
Err resolveWorkspaceCurrentRoles(const std::vector<std::pair<std::string, std::string>>& selections,
                                 std::map<std::string, std::string>* out);

}  // namespace dux::sdk

#endif  // DUX_SDK_CURRENT_ROLE_H_

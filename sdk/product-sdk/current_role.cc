/*
 * Checks role IDs given as text and builds a map from each workspace to its chosen role.
 * RoleIDFaultOf reports the first fault it finds, and ValidateCurrentRoleID turns any fault into
 * ErrCurrentRoleInvalid. resolveWorkspaceCurrentRoles runs both checks on each selection before
 * merging it.
 */
#include "product-sdk/current_role.h"

#include <charconv>
#include <cstdint>

#include "product-sdk/strconv.h"

namespace dux::sdk {

RoleIDFault RoleIDFaultOf(std::string_view roleID) {
  if (roleID.empty()) return RoleIDFault::kNotCanonical;
  if (TrimSpace(roleID).size() != roleID.size()) return RoleIDFault::kSurroundingSpace;
  if (roleID[0] == '+' || roleID[0] == '-') return RoleIDFault::kSign;
  // This runs after the sign check, so "-0" reports kSign. "0" alone passes here and is refused
  // below as zero.
  if (roleID.size() > 1 && roleID[0] == '0') return RoleIDFault::kLeadingZero;
  for (char c : roleID) {
    if (c < '0' || c > '9') return RoleIDFault::kNotDigits;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(roleID.data(), roleID.data() + roleID.size(), value);
  // Only digits reach this point, so a from_chars failure means the value is beyond int64, e.g.
  // "9223372036854775808".
  if (ec != std::errc() || end != roleID.data() + roleID.size()) return RoleIDFault::kTooLarge;
  return value == 0 ? RoleIDFault::kNotCanonical : RoleIDFault::kNone;
}

Err ValidateCurrentRoleID(std::string_view roleID) {
  return RoleIDFaultOf(roleID) == RoleIDFault::kNone ? nullptr : ErrCurrentRoleInvalid;
}

Err resolveWorkspaceCurrentRoles(const std::vector<std::pair<std::string, std::string>>& selections,
                                 std::map<std::string, std::string>* out) {
  std::map<std::string, std::string> resolved;
  for (const auto& [workspace, role] : selections) {
    if (workspace.empty()) return ErrWorkspaceRequired;
    if (Err err = ValidateCurrentRoleID(role)) return err;
    // A repeated workspace with the same role is accepted. With a different role the whole call
    // fails and out is left untouched.
    auto [it, inserted] = resolved.emplace(workspace, role);
    if (!inserted && it->second != role) return ErrWorkspaceCurrentRoleConflict;
  }
  *out = std::move(resolved);
  return nullptr;
}

}  // namespace dux::sdk

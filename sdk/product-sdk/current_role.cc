#include "product-sdk/current_role.h"

#include <charconv>
#include <cstdint>

namespace dux::sdk {

Err ValidateCurrentRoleID(std::string_view roleID) {
  // Parse the way a signed base-10 parser would (an optional sign allowed),
  // then insist that writing the value back reproduces the text: that one
  // comparison rejects signs, leading zeros and every other alternative
  // spelling of the same number.
  std::string_view digits = roleID;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || negative) return ErrCurrentRoleInvalid;
  for (char c : digits) {
    if (c < '0' || c > '9') return ErrCurrentRoleInvalid;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return ErrCurrentRoleInvalid;
  if (value <= 0) return ErrCurrentRoleInvalid;
  char buf[24];
  auto written = std::to_chars(buf, buf + sizeof buf, value);
  if (std::string_view(buf, written.ptr - buf) != roleID) return ErrCurrentRoleInvalid;
  return nullptr;
}

Err resolveWorkspaceCurrentRoles(const std::vector<std::pair<std::string, std::string>>& selections,
                                 std::map<std::string, std::string>* out) {
  std::map<std::string, std::string> resolved;
  for (const auto& [workspace, role] : selections) {
    if (workspace.empty()) return ErrWorkspaceRequired;
    if (Err err = ValidateCurrentRoleID(role)) return err;
    auto [it, inserted] = resolved.emplace(workspace, role);
    if (!inserted && it->second != role) return ErrWorkspaceCurrentRoleConflict;
  }
  *out = std::move(resolved);
  return nullptr;
}

}  // namespace dux::sdk

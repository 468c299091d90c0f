/*
 * Client::Account wraps the client in an AccountService. DBConnection returns ErrWorkspaceRequired
 * for an empty workspace ID before sending anything, else it makes a workspace-scoped GET.
 */
#include "product-sdk/account.h"

namespace dux::sdk {

AccountService Client::Account() const { return AccountService(this); }

Err AccountService::DBConnection(const CallContext& ctx, const std::string& workspaceID,
                                 ::tidewell::sdk::product::DBConnectionResult* out) const {
  if (workspaceID.empty()) return ErrWorkspaceRequired;
  return client_->CallScoped(ctx, "GET", "/user/me/db-connection", workspaceID, nullptr, out);
}

}  // namespace dux::sdk

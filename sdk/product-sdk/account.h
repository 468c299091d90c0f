// AccountService: the calling account's view of a workspace's database.
#ifndef DUX_SDK_ACCOUNT_H_
#define DUX_SDK_ACCOUNT_H_

#include <string>

#include "product-sdk/client.h"
#include "product/account.pb.h"

namespace dux::sdk {

/// Not workspace-scoped as a handle: its one call names the workspace itself.
class AccountService {
 public:
  explicit AccountService(const Client* client) : client_(client) {}

  /// GET /user/me/db-connection, scoped to workspaceID (workspace and role
  /// headers). The password in the result is the server's and is returned as is.
  Err DBConnection(const CallContext& ctx, const std::string& workspaceID,
                   ::tidewell::sdk::product::DBConnectionResult* out) const;

 private:
  const Client* client_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_ACCOUNT_H_

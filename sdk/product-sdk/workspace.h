// WorkspaceService: the workspaces of the calling account. Its requests act on
// workspaces themselves, so they carry no workspace or role header.
#ifndef DUX_SDK_WORKSPACE_H_
#define DUX_SDK_WORKSPACE_H_

#include <functional>
#include <string>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/handles.h"
#include "product/workspace.pb.h"

namespace dux::sdk {

/// Options of WorkspaceService::Create. The request has no optional keys yet,
/// so the record is empty; the type keeps the call's shape stable.
struct createWorkspaceOptions {};
using CreateWorkspaceOption = std::function<void(createWorkspaceOptions&)>;

class WorkspaceService {
 public:
  explicit WorkspaceService(const Client* client) : client_(client) {}

  /// GET /workspaces, with the query the options build.
  Err List(const CallContext& ctx, const std::vector<QueryOption>& options,
           ::tidewell::sdk::product::WorkspaceListResult* out) const;
  /// POST /workspaces {"name": name}.
  Err Create(const CallContext& ctx, const std::string& name, const std::vector<CreateWorkspaceOption>& options,
             ::tidewell::sdk::product::WorkspaceCreateResult* out) const;
  Err Create(const CallContext& ctx, const std::string& name,
             ::tidewell::sdk::product::WorkspaceCreateResult* out) const {
    return Create(ctx, name, {}, out);
  }
  /// POST /workspaces/claim {"workspace_id": workspaceID}.
  Err Claim(const CallContext& ctx, const std::string& workspaceID,
            ::tidewell::sdk::product::WorkspaceClaimResult* out) const;
  /// DELETE /workspaces/{workspaceID}; the response data is not read.
  Err Delete(const CallContext& ctx, const std::string& workspaceID) const;

 private:
  const Client* client_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_WORKSPACE_H_

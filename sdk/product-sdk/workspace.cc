/*
 * Handles the client's workspace-level requests. Client::Workspaces wraps the client pointer in a
 * WorkspaceService, whose List, Create, Claim and Delete each check their argument and send one
 * request through Client::Call. EnsureWorkspace builds on these: it lists with a name filter,
 * hands the page to FindOrCreateByName with a Create callback, and returns a handle of client, ID
 * and name. WorkspaceHandle::DBConnection passes its ID to the account service.
 */
#include "product-sdk/workspace.h"

#include "product-sdk/account.h"
#include "product-sdk/by_name.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

WorkspaceService Client::Workspaces() const { return WorkspaceService(this); }

Err WorkspaceService::List(const CallContext& ctx, const std::vector<QueryOption>& options,
                           pb::WorkspaceListResult* out) const {
  return client_->Call(ctx, "GET", withQuery("/workspaces", options), nullptr, out);
}

Err WorkspaceService::Create(const CallContext& ctx, const std::string& name,
                             const std::vector<CreateWorkspaceOption>& options, pb::WorkspaceCreateResult* out) const {
  if (name.empty()) return ErrNameRequired;
  createWorkspaceOptions opts;
  for (const auto& apply : options) apply(opts);
  json::Any body = textBody({{"name", &name}});
  return client_->Call(ctx, "POST", "/workspaces", &body, out);
}

Err WorkspaceService::Claim(const CallContext& ctx, const std::string& workspaceID,
                            pb::WorkspaceClaimResult* out) const {
  // Claim sends the ID in the body, not the path, so an emptiness check is all it does; Delete
  // below puts the ID in the path and goes through pathID.
  if (workspaceID.empty()) return ErrWorkspaceRequired;
  json::Any body = textBody({{"workspace_id", &workspaceID}});
  return client_->Call(ctx, "POST", "/workspaces/claim", &body, out);
}

Err WorkspaceService::Delete(const CallContext& ctx, const std::string& workspaceID) const {
  std::string id;
  if (auto e = pathID(workspaceID, &id)) return e;
  return client_->Call(ctx, "DELETE", "/workspaces/" + id, nullptr);
}

Err Client::EnsureWorkspace(const CallContext& ctx, const std::string& name, WorkspaceHandle* out) const {
  if (name.empty()) return ErrNameRequired;
  pb::WorkspaceListResult list;
  // The server's name filter only narrows the list; the match is ours and
  // exact. Only this one page is looked at.
  if (auto e = Workspaces().List(ctx, {WithWorkspaceNameFilter(name)}, &list)) return e;
  std::string id;
  Err e = FindOrCreateByName(list.workspaces(), "workspace", name, &id, [&](std::string* created_id) -> Err {
    pb::WorkspaceCreateResult created;
    // The workspace is created with no options, and its new ID becomes the handle's ID.
    if (Err err = Workspaces().Create(ctx, name, &created)) return err;
    *created_id = created.id();
    return nullptr;
  });
  if (e) return e;
  *out = WorkspaceHandle(this, id, name);
  return nullptr;
}

Err WorkspaceHandle::DBConnection(const CallContext& ctx, pb::DBConnectionResult* out) const {
  // A default-made handle has no client; refuse it like an empty workspace.
  if (client_ == nullptr) return ErrWorkspaceRequired;
  return client_->Account().DBConnection(ctx, id_, out);
}

}  // namespace dux::sdk

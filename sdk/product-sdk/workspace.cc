#include "product-sdk/workspace.h"

#include "product-sdk/account.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

WorkspaceService Client::Workspaces() const { return WorkspaceService(this); }

Err WorkspaceService::List(const CallContext& ctx, const std::vector<QueryOption>& options,
                           pb::WorkspaceListResult* out) const {
  return client_->Call(ctx, "GET", withQuery("/workspaces", options), nullptr, out);
}

Err WorkspaceService::Create(const CallContext& ctx, const std::string& name,
                             const std::vector<CreateWorkspaceOption>& options,
                             pb::WorkspaceCreateResult* out) const {
  if (name.empty()) return ErrNameRequired;
  createWorkspaceOptions opts;
  for (const auto& apply : options) apply(opts);
  json::Any body = json::Any::Map();
  body.Set("name", json::Any::String(name));
  return client_->Call(ctx, "POST", "/workspaces", &body, out);
}

Err WorkspaceService::Claim(const CallContext& ctx, const std::string& workspaceID,
                            pb::WorkspaceClaimResult* out) const {
  if (workspaceID.empty()) return ErrWorkspaceRequired;
  json::Any body = json::Any::Map();
  body.Set("workspace_id", json::Any::String(workspaceID));
  return client_->Call(ctx, "POST", "/workspaces/claim", &body, out);
}

Err WorkspaceService::Delete(const CallContext& ctx, const std::string& workspaceID) const {
  std::string id;
  if (auto e = pathID(workspaceID, &id)) return e;
  return client_->Call(ctx, "DELETE", "/workspaces/" + id, nullptr);
}

Err Client::EnsureWorkspace(const CallContext& ctx, const std::string& name,
                            WorkspaceHandle* out) const {
  if (name.empty()) return ErrNameRequired;
  pb::WorkspaceListResult list;
  if (auto e = Workspaces().List(ctx, {WithWorkspaceNameFilter(name)}, &list)) return e;
  // The server's name filter only narrows the list; the match is ours and
  // exact. Only this one page is looked at.
  const pb::Workspace* found = nullptr;
  for (const pb::Workspace& w : list.workspaces()) {
    if (w.name() != name) continue;
    if (found != nullptr) return duplicateNameError("workspace", name);
    found = &w;
  }
  if (found != nullptr) {
    *out = WorkspaceHandle(this, found->id(), found->name());
    return nullptr;
  }
  // Nothing guards the gap between the lookup and the creation: two callers
  // may both create the name, and the next ensure then reports the duplicate.
  pb::WorkspaceCreateResult created;
  if (auto e = Workspaces().Create(ctx, name, &created)) return e;
  *out = WorkspaceHandle(this, created.id(), name);
  return nullptr;
}

Err WorkspaceHandle::DBConnection(const CallContext& ctx, pb::DBConnectionResult* out) const {
  // A default-made handle has no client; refuse it like an empty workspace.
  if (client_ == nullptr) return ErrWorkspaceRequired;
  return client_->Account().DBConnection(ctx, id_, out);
}

}  // namespace dux::sdk

/*
 * Implements the workspace calls of the client. Each method checks its required argument, builds a
 * JSON body where the call has one, and hands the method, path, body and decoding target to
 * Client::Do. Record results are decoded through RecordTarget. Delete passes no target, so its
 * response data is not read.
 */
#include "product-sdk/services_workspace.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

WorkspaceService Client::Workspaces() const { return WorkspaceService(this); }

Err WorkspaceService::List(const CallContext& ctx, const std::vector<QueryOption>& options,
                           pb::WorkspaceListResult* out) const {
  out->Clear();
  RecordTarget target(*out);
  return client_->Do(ctx, "GET", withQuery("/workspaces", options), "", nullptr, &target);
}

Err WorkspaceService::Create(const CallContext& ctx, const std::string& name,
                             const std::vector<CreateWorkspaceOption>& options,
                             pb::WorkspaceCreateResult* out) const {
  // The check comes before out->Clear, so a call rejected here leaves out exactly as the caller
  // had it.
  if (name.empty()) return ErrNameRequired;
  createWorkspaceOptions opts;
  for (const auto& apply : options) apply(opts);
  json::Any body = json::Any::Map();
  body.Set("name", json::Any::String(name));
  out->Clear();
  RecordTarget target(*out);
  return client_->Do(ctx, "POST", "/workspaces", "", &body, &target);
}

Err WorkspaceService::Claim(const CallContext& ctx, const std::string& workspaceID,
                            pb::WorkspaceClaimResult* out) const {
  if (workspaceID.empty()) return ErrWorkspaceRequired;
  json::Any body = json::Any::Map();
  body.Set("workspace_id", json::Any::String(workspaceID));
  out->Clear();
  RecordTarget target(*out);
  return client_->Do(ctx, "POST", "/workspaces/claim", "", &body, &target);
}

Err WorkspaceService::Delete(const CallContext& ctx, const std::string& workspaceID) const {
  std::string id;
  // The ID goes through pathID before it becomes part of the path. A pathID error ends the call
  // before any request is sent.
  if (auto e = pathID(workspaceID, &id)) return e;
  return client_->Do(ctx, "DELETE", "/workspaces/" + id, "", nullptr, nullptr);
}

}  // namespace dux::sdk

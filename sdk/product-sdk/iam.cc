/*
 * Carries out IAMService's calls. Each public method first builds the escaped path segments
 * through the private helpers below and only then forms the path. It hands the method, the path,
 * the body made by RecordBody (or none) and out to ws_.Call. The helpers check the workspace ID
 * first, then the resource type, the resource ID and the role. ValidateObjectGrants and
 * ApplyObjectGrants share objectGrants and differ only in HTTP method and path suffix.
 */
#include "product-sdk/iam.h"

#include <memory>

#include "product-sdk/records.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

// Makes the service without a request; the workspace ID is only checked when a call is made, so an
// empty one surfaces there as ErrWorkspaceRequired.
IAMService Client::IAM(std::string workspaceID) const { return IAMService(this, std::move(workspaceID)); }

namespace {

// Built at each failure rather than shared: this refusal is the IAM calls'
// own, not a value of the catalogue.
Err iamRequestRequired() { return NewError("ErrRequestRequired", "request is required"); }

}  // namespace

// An empty workspace ID is refused here before pathID sees it, so it reports ErrWorkspaceRequired
// rather than pathID's ErrIDRequired; otherwise *ws takes the escaped segment.
Err IAMService::workspacePathID(std::string* ws) const {
  if (ws_.workspaceID().empty()) return ErrWorkspaceRequired;
  return pathID(ws_.workspaceID(), ws);
}

Err IAMService::workspaceRolePathIDs(const std::string& roleID, std::string* ws, std::string* role) const {
  if (Err e = workspacePathID(ws)) return e;
  return pathID(roleID, role);  // "" is ErrIDRequired
}

Err IAMService::objectPathIDs(const std::string& resourceType, const std::string& resourceID, std::string* ws,
                              std::string* type, std::string* id) const {
  if (Err e = workspacePathID(ws)) return e;
  // An empty type is refused before pathID for the same reason, giving ErrTypeRequired; an empty
  // resource ID falls through to pathID and its ErrIDRequired.
  if (resourceType.empty()) return ErrTypeRequired;
  if (Err e = pathID(resourceType, type)) return e;
  return pathID(resourceID, id);
}

Err IAMService::objectGrantPathIDs(const std::string& resourceType, const std::string& resourceID,
                                   const std::string& roleID, std::string* ws, std::string* type, std::string* id,
                                   std::string* role) const {
  // The role is escaped only after the workspace, type and ID have passed, so the first failing
  // check in that order decides the error.
  if (Err e = objectPathIDs(resourceType, resourceID, ws, type, id)) return e;
  return pathID(roleID, role);
}

Err IAMService::PermissionSchema(const CallContext& ctx, pb::IAMPermissionSchemaResult* out) const {
  std::string ws;
  if (Err e = workspacePathID(&ws)) return e;
  return ws_.Call(ctx, "GET", "/workspaces/" + ws + "/iam/permissions/schema", nullptr, out);
}

Err IAMService::Roles(const CallContext& ctx, pb::IAMRoleListResult* out) const {
  std::string ws;
  if (Err e = workspacePathID(&ws)) return e;
  return ws_.Call(ctx, "GET", "/workspaces/" + ws + "/iam/roles", nullptr, out);
}

Err IAMService::CreateRole(const CallContext& ctx, const pb::IAMRoleCreateRequest* request,
                           pb::IAMRoleCreateResult* out) const {
  // The request is checked before any path ID, so a null request with an empty workspace ID
  // reports ErrRequestRequired; the other role mutations below keep this order.
  if (request == nullptr) return iamRequestRequired();
  std::string ws;
  if (Err e = workspacePathID(&ws)) return e;
  return ws_.Call(ctx, "POST", "/workspaces/" + ws + "/iam/roles", RecordBody(request).get(), out);
}

Err IAMService::RolePermissionView(const CallContext& ctx, const std::string& roleID,
                                   pb::IAMRolePermissionViewResult* out) const {
  std::string ws, role;
  if (Err e = workspaceRolePathIDs(roleID, &ws, &role)) return e;
  return ws_.Call(ctx, "GET", "/workspaces/" + ws + "/iam/roles/" + role + "/permission-view", nullptr, out);
}

Err IAMService::UpdateRole(const CallContext& ctx, const std::string& roleID, const pb::IAMRoleUpdateRequest* request,
                           pb::IAMRoleMutationResult* out) const {
  if (request == nullptr) return iamRequestRequired();
  std::string ws, role;
  if (Err e = workspaceRolePathIDs(roleID, &ws, &role)) return e;
  return ws_.Call(ctx, "PATCH", "/workspaces/" + ws + "/iam/roles/" + role, RecordBody(request).get(), out);
}

Err IAMService::UpdateRoleLifecycle(const CallContext& ctx, const std::string& roleID,
                                    const pb::IAMRoleLifecycleRequest* request, pb::IAMRoleMutationResult* out) const {
  if (request == nullptr) return iamRequestRequired();
  std::string ws, role;
  if (Err e = workspaceRolePathIDs(roleID, &ws, &role)) return e;
  return ws_.Call(ctx, "PUT", "/workspaces/" + ws + "/iam/roles/" + role + "/lifecycle", RecordBody(request).get(),
                  out);
}

Err IAMService::RoleDeleteImpact(const CallContext& ctx, const std::string& roleID, int64_t expectedLifecycleVersion,
                                 pb::IAMRoleDeleteImpactResult* out) const {
  // The version is checked before the workspace and role: 0 or a negative value gives
  // ErrVersionRequired whatever the IDs are.
  if (expectedLifecycleVersion < 1) return ErrVersionRequired;
  std::string ws, role;
  if (Err e = workspaceRolePathIDs(roleID, &ws, &role)) return e;
  // The version travels as a query parameter, not a body: 3 becomes the parameter
  // expected_lifecycle_version with the text "3" from std::to_string.
  std::string path =
      withQuery("/workspaces/" + ws + "/iam/roles/" + role + "/delete-impact",
                {WithQueryParam("expected_lifecycle_version", std::to_string(expectedLifecycleVersion))});
  return ws_.Call(ctx, "GET", path, nullptr, out);
}

Err IAMService::DeleteRole(const CallContext& ctx, const std::string& roleID, const pb::IAMRoleDeleteRequest* request,
                           pb::IAMRoleMutationResult* out) const {
  // DELETE here carries the request record as its body, like the other mutations.
  if (request == nullptr) return iamRequestRequired();
  std::string ws, role;
  if (Err e = workspaceRolePathIDs(roleID, &ws, &role)) return e;
  return ws_.Call(ctx, "DELETE", "/workspaces/" + ws + "/iam/roles/" + role, RecordBody(request).get(), out);
}

// Unlike the role calls, the path IDs are checked before the request, so an empty workspace ID
// with a null request reports ErrWorkspaceRequired. With IDs that need no escaping, type "table",
// ID "t1", role "r1" and suffix ":validate" give
// /workspaces/{ws}/iam/permissions/objects/table/t1/roles/r1/grants:validate.
Err IAMService::objectGrants(const CallContext& ctx, std::string_view method, std::string_view suffix,
                             const std::string& resourceType, const std::string& resourceID, const std::string& roleID,
                             const pb::IAMObjectGrantsMutationRequest* request,
                             pb::IAMObjectGrantsMutationResult* out) const {
  std::string ws, type, id, role;
  if (Err e = objectGrantPathIDs(resourceType, resourceID, roleID, &ws, &type, &id, &role)) return e;
  if (request == nullptr) return iamRequestRequired();
  std::string path = "/workspaces/" + ws + "/iam/permissions/objects/" + type + "/" + id + "/roles/" + role +
                     "/grants" + std::string(suffix);
  return ws_.Call(ctx, method, path, RecordBody(request).get(), out);
}

Err IAMService::ValidateObjectGrants(const CallContext& ctx, const std::string& resourceType,
                                     const std::string& resourceID, const std::string& roleID,
                                     const pb::IAMObjectGrantsMutationRequest* request,
                                     pb::IAMObjectGrantsMutationResult* out) const {
  return objectGrants(ctx, "POST", ":validate", resourceType, resourceID, roleID, request, out);
}

Err IAMService::ApplyObjectGrants(const CallContext& ctx, const std::string& resourceType,
                                  const std::string& resourceID, const std::string& roleID,
                                  const pb::IAMObjectGrantsMutationRequest* request,
                                  pb::IAMObjectGrantsMutationResult* out) const {
  // The empty suffix leaves the path ending in /grants; only the method and the suffix tell this
  // call apart from the validation call.
  return objectGrants(ctx, "PUT", "", resourceType, resourceID, roleID, request, out);
}

// Uses the object path checks without a role, so the errors are those of objectPathIDs in the same
// order.
Err IAMService::ObjectPermissionView(const CallContext& ctx, const std::string& resourceType,
                                     const std::string& resourceID, pb::IAMObjectPermissionViewResult* out) const {
  std::string ws, type, id;
  if (Err e = objectPathIDs(resourceType, resourceID, &ws, &type, &id)) return e;
  return ws_.Call(ctx, "GET", "/workspaces/" + ws + "/iam/permissions/objects/" + type + "/" + id + "/permission-view",
                  nullptr, out);
}

}  // namespace dux::sdk

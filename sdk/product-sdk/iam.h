// IAMService: the identity-and-access area of one workspace. Every
// identifier travels in the path, each escaped as one segment, so no
// identifier can name another resource; request records travel as bodies.
#ifndef DUX_SDK_IAM_H_
#define DUX_SDK_IAM_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "product-sdk/client.h"
#include "product/iam.pb.h"

namespace dux::sdk {

/// Request records are read only and must be given: a null request is
/// ErrRequestRequired, never an empty body. On failure out holds nothing of
/// the response; a null out sends the call and reads no result.
class IAMService {
 public:
  IAMService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  /// GET /workspaces/{ws}/iam/permissions/schema
  Err PermissionSchema(const CallContext& ctx, ::tidewell::sdk::product::IAMPermissionSchemaResult* out) const;
  /// GET /workspaces/{ws}/iam/roles
  Err Roles(const CallContext& ctx, ::tidewell::sdk::product::IAMRoleListResult* out) const;
  /// POST /workspaces/{ws}/iam/roles
  Err CreateRole(const CallContext& ctx, const ::tidewell::sdk::product::IAMRoleCreateRequest* request,
                 ::tidewell::sdk::product::IAMRoleCreateResult* out) const;
  /// GET /workspaces/{ws}/iam/roles/{role}/permission-view
  Err RolePermissionView(const CallContext& ctx, const std::string& roleID,
                         ::tidewell::sdk::product::IAMRolePermissionViewResult* out) const;
  /// PATCH /workspaces/{ws}/iam/roles/{role}
  Err UpdateRole(const CallContext& ctx, const std::string& roleID,
                 const ::tidewell::sdk::product::IAMRoleUpdateRequest* request,
                 ::tidewell::sdk::product::IAMRoleMutationResult* out) const;
  /// PUT /workspaces/{ws}/iam/roles/{role}/lifecycle
  Err UpdateRoleLifecycle(const CallContext& ctx, const std::string& roleID,
                          const ::tidewell::sdk::product::IAMRoleLifecycleRequest* request,
                          ::tidewell::sdk::product::IAMRoleMutationResult* out) const;
  /// GET /workspaces/{ws}/iam/roles/{role}/delete-impact?expected_lifecycle_version={n};
  /// the version must be at least 1.
  Err RoleDeleteImpact(const CallContext& ctx, const std::string& roleID, int64_t expectedLifecycleVersion,
                       ::tidewell::sdk::product::IAMRoleDeleteImpactResult* out) const;
  /// DELETE /workspaces/{ws}/iam/roles/{role}, with the request as its body.
  Err DeleteRole(const CallContext& ctx, const std::string& roleID,
                 const ::tidewell::sdk::product::IAMRoleDeleteRequest* request,
                 ::tidewell::sdk::product::IAMRoleMutationResult* out) const;
  /// POST /workspaces/{ws}/iam/permissions/objects/{type}/{id}/roles/{role}/grants:validate:
  /// the dry run of ApplyObjectGrants.
  Err ValidateObjectGrants(const CallContext& ctx, const std::string& resourceType, const std::string& resourceID,
                           const std::string& roleID,
                           const ::tidewell::sdk::product::IAMObjectGrantsMutationRequest* request,
                           ::tidewell::sdk::product::IAMObjectGrantsMutationResult* out) const;
  /// PUT /workspaces/{ws}/iam/permissions/objects/{type}/{id}/roles/{role}/grants
  Err ApplyObjectGrants(const CallContext& ctx, const std::string& resourceType, const std::string& resourceID,
                        const std::string& roleID,
                        const ::tidewell::sdk::product::IAMObjectGrantsMutationRequest* request,
                        ::tidewell::sdk::product::IAMObjectGrantsMutationResult* out) const;
  /// GET /workspaces/{ws}/iam/permissions/objects/{type}/{id}/permission-view
  Err ObjectPermissionView(const CallContext& ctx, const std::string& resourceType, const std::string& resourceID,
                           ::tidewell::sdk::product::IAMObjectPermissionViewResult* out) const;

 private:
  // The escaped path segments, each check in this order.
  Err workspacePathID(std::string* ws) const;
  Err workspaceRolePathIDs(const std::string& roleID, std::string* ws, std::string* role) const;
  Err objectPathIDs(const std::string& resourceType, const std::string& resourceID, std::string* ws, std::string* type,
                    std::string* id) const;
  Err objectGrantPathIDs(const std::string& resourceType, const std::string& resourceID, const std::string& roleID,
                         std::string* ws, std::string* type, std::string* id, std::string* role) const;
  Err objectGrants(const CallContext& ctx, std::string_view method, std::string_view suffix,
                   const std::string& resourceType, const std::string& resourceID, const std::string& roleID,
                   const ::tidewell::sdk::product::IAMObjectGrantsMutationRequest* request,
                   ::tidewell::sdk::product::IAMObjectGrantsMutationResult* out) const;

  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_IAM_H_

// The `iam` command group. Six words take a request record as JSON; it is
// read with the plain reader, so members are matched to the schema's field
// names without regard to case and anything else is ignored. With no JSON
// the record goes out empty: the command line always hands the SDK a record.
#include <optional>
#include <string>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/iam.h"
#include "product-sdk/records.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

/// --json-file, else --json, into req; no input leaves req empty.
Err readRequest(const Command& c, google::protobuf::Message* req) {
  return c.DecodeJSON([req](const json::Value& v) { return sdk::ReadRecordPlain(v, req); });
}

Err runIAMServicePermissionSchema(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::IAMPermissionSchemaResult r;
  return c.Result(c.client().IAM(c.ws()).PermissionSchema(c.call(), &r), r);
}

Err runIAMServiceRoles(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::IAMRoleListResult r;
  return c.Result(c.client().IAM(c.ws()).Roles(c.call(r), &r), r);
}

Err runIAMServiceCreateRole(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  pb::IAMRoleCreateRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMRoleCreateResult r;
  return c.Result(c.client().IAM(c.ws()).CreateRole(c.call(), &req, &r), r);
}

Err runIAMServiceRolePermissionView(Command& c) {
  auto& roleID = c.Text("role-id", "roleID");
  if (auto e = c.Parse()) return e;
  pb::IAMRolePermissionViewResult r;
  return c.Result(c.client().IAM(c.ws()).RolePermissionView(c.call(), roleID, &r), r);
}

Err runIAMServiceUpdateRole(Command& c) {
  auto& roleID = c.Text("role-id", "roleID");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  pb::IAMRoleUpdateRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMRoleMutationResult r;
  return c.Result(c.client().IAM(c.ws()).UpdateRole(c.call(), roleID, &req, &r), r);
}

Err runIAMServiceUpdateRoleLifecycle(Command& c) {
  auto& roleID = c.Text("role-id", "roleID");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  pb::IAMRoleLifecycleRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMRoleMutationResult r;
  return c.Result(c.client().IAM(c.ws()).UpdateRoleLifecycle(c.call(), roleID, &req, &r), r);
}

Err runIAMServiceRoleDeleteImpact(Command& c) {
  auto& roleID = c.Text("role-id", "roleID");
  auto& version = c.Int("expected-lifecycle-version", "expectedLifecycleVersion");
  if (auto e = c.Parse()) return e;
  pb::IAMRoleDeleteImpactResult r;
  return c.Result(c.client().IAM(c.ws()).RoleDeleteImpact(c.call(), roleID, version, &r), r);
}

Err runIAMServiceDeleteRole(Command& c) {
  auto& roleID = c.Text("role-id", "roleID");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  pb::IAMRoleDeleteRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMRoleMutationResult r;
  return c.Result(c.client().IAM(c.ws()).DeleteRole(c.call(), roleID, &req, &r), r);
}

// Validating and applying object grants take the same options and request;
// only the method differs.
using ObjectGrantsCall = Err (sdk::IAMService::*)(const sdk::CallContext&, const std::string&, const std::string&,
                                                  const std::string&, const pb::IAMObjectGrantsMutationRequest*,
                                                  pb::IAMObjectGrantsMutationResult*) const;

Err runObjectGrants(Command& c, ObjectGrantsCall call) {
  auto& resourceType = c.Text("resource-type", "resourceType");
  auto& resourceID = c.Text("resource-id", "resourceID");
  auto& roleID = c.Text("role-id", "roleID");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  pb::IAMObjectGrantsMutationRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMObjectGrantsMutationResult r;
  return c.Result((c.client().IAM(c.ws()).*call)(c.call(), resourceType, resourceID, roleID, &req, &r), r);
}

Err runIAMServiceValidateObjectGrants(Command& c) {
  return runObjectGrants(c, &sdk::IAMService::ValidateObjectGrants);
}

Err runIAMServiceApplyObjectGrants(Command& c) {
  return runObjectGrants(c, &sdk::IAMService::ApplyObjectGrants);
}

Err runIAMServiceObjectPermissionView(Command& c) {
  auto& resourceType = c.Text("resource-type", "resourceType");
  auto& resourceID = c.Text("resource-id", "resourceID");
  if (auto e = c.Parse()) return e;
  pb::IAMObjectPermissionViewResult r;
  return c.Result(c.client().IAM(c.ws()).ObjectPermissionView(c.call(), resourceType, resourceID, &r), r);
}

constexpr Row kIAMRows[] = {
    {"permission-schema", "PermissionSchema", runIAMServicePermissionSchema},
    {"roles", "Roles", runIAMServiceRoles},
    {"create-role", "CreateRole", runIAMServiceCreateRole},
    {"role-permission-view", "RolePermissionView", runIAMServiceRolePermissionView},
    {"update-role", "UpdateRole", runIAMServiceUpdateRole},
    {"update-role-lifecycle", "UpdateRoleLifecycle", runIAMServiceUpdateRoleLifecycle},
    {"role-delete-impact", "RoleDeleteImpact", runIAMServiceRoleDeleteImpact},
    {"delete-role", "DeleteRole", runIAMServiceDeleteRole},
    {"validate-object-grants", "ValidateObjectGrants", runIAMServiceValidateObjectGrants},
    {"apply-object-grants", "ApplyObjectGrants", runIAMServiceApplyObjectGrants},
    {"object-permission-view", "ObjectPermissionView", runIAMServiceObjectPermissionView},
};

}  // namespace

const Group kIAMGroup{
    .word = "iam",
    .service = "IAMService",
    .summary = "IAMService",
    .rows = kIAMRows,
};


}  // namespace dux::cli

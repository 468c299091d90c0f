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
  std::optional<std::string> bytes;
  if (Err e = c.JSONBytes(&bytes)) return e;
  if (!bytes || bytes->empty()) return nullptr;
  json::Value v;
  Err e = json::Parse(*bytes, &v);
  if (e == nullptr) e = sdk::ReadRecordPlain(v, req);
  if (e != nullptr) return Wrap("parse --json: ", e);
  return nullptr;
}

Err runIAMServicePermissionSchema(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "permission-schema", "IAMService.PermissionSchema");
  if (auto e = c.Parse(args)) return e;
  pb::IAMPermissionSchemaResult r;
  return c.Result(ctx.Client->IAM(c.ws()).PermissionSchema(c.call(), &r), r);
}

Err runIAMServiceRoles(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "roles", "IAMService.Roles");
  if (auto e = c.Parse(args)) return e;
  pb::IAMRoleListResult r;
  return c.Result(ctx.Client->IAM(c.ws()).Roles(c.call(), &r), r);
}

Err runIAMServiceCreateRole(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "create-role", "IAMService.CreateRole");
  c.JSONInput();
  if (auto e = c.Parse(args)) return e;
  pb::IAMRoleCreateRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMRoleCreateResult r;
  return c.Result(ctx.Client->IAM(c.ws()).CreateRole(c.call(), &req, &r), r);
}

Err runIAMServiceRolePermissionView(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "role-permission-view", "IAMService.RolePermissionView");
  auto& roleID = c.Text("role-id", "roleID");
  if (auto e = c.Parse(args)) return e;
  pb::IAMRolePermissionViewResult r;
  return c.Result(ctx.Client->IAM(c.ws()).RolePermissionView(c.call(), roleID, &r), r);
}

Err runIAMServiceUpdateRole(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "update-role", "IAMService.UpdateRole");
  auto& roleID = c.Text("role-id", "roleID");
  c.JSONInput();
  if (auto e = c.Parse(args)) return e;
  pb::IAMRoleUpdateRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMRoleMutationResult r;
  return c.Result(ctx.Client->IAM(c.ws()).UpdateRole(c.call(), roleID, &req, &r), r);
}

Err runIAMServiceUpdateRoleLifecycle(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "update-role-lifecycle", "IAMService.UpdateRoleLifecycle");
  auto& roleID = c.Text("role-id", "roleID");
  c.JSONInput();
  if (auto e = c.Parse(args)) return e;
  pb::IAMRoleLifecycleRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMRoleMutationResult r;
  return c.Result(ctx.Client->IAM(c.ws()).UpdateRoleLifecycle(c.call(), roleID, &req, &r), r);
}

Err runIAMServiceRoleDeleteImpact(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "role-delete-impact", "IAMService.RoleDeleteImpact");
  auto& roleID = c.Text("role-id", "roleID");
  auto& version = c.Int("expected-lifecycle-version", "expectedLifecycleVersion");
  if (auto e = c.Parse(args)) return e;
  pb::IAMRoleDeleteImpactResult r;
  return c.Result(ctx.Client->IAM(c.ws()).RoleDeleteImpact(c.call(), roleID, version, &r), r);
}

Err runIAMServiceDeleteRole(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "delete-role", "IAMService.DeleteRole");
  auto& roleID = c.Text("role-id", "roleID");
  c.JSONInput();
  if (auto e = c.Parse(args)) return e;
  pb::IAMRoleDeleteRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMRoleMutationResult r;
  return c.Result(ctx.Client->IAM(c.ws()).DeleteRole(c.call(), roleID, &req, &r), r);
}

// Validating and applying object grants take the same options and request;
// only the method differs.
using ObjectGrantsCall = Err (sdk::IAMService::*)(const sdk::CallContext&, const std::string&, const std::string&,
                                                  const std::string&, const pb::IAMObjectGrantsMutationRequest*,
                                                  pb::IAMObjectGrantsMutationResult*) const;

Err runObjectGrants(Context& ctx, const Args& args, const char* word, const char* label, ObjectGrantsCall call) {
  Command c(ctx, "iam", word, label);
  auto& resourceType = c.Text("resource-type", "resourceType");
  auto& resourceID = c.Text("resource-id", "resourceID");
  auto& roleID = c.Text("role-id", "roleID");
  c.JSONInput();
  if (auto e = c.Parse(args)) return e;
  pb::IAMObjectGrantsMutationRequest req;
  if (auto e = readRequest(c, &req)) return e;
  pb::IAMObjectGrantsMutationResult r;
  return c.Result((ctx.Client->IAM(c.ws()).*call)(c.call(), resourceType, resourceID, roleID, &req, &r), r);
}

Err runIAMServiceValidateObjectGrants(Context& ctx, const Args& args) {
  return runObjectGrants(ctx, args, "validate-object-grants", "IAMService.ValidateObjectGrants",
                         &sdk::IAMService::ValidateObjectGrants);
}

Err runIAMServiceApplyObjectGrants(Context& ctx, const Args& args) {
  return runObjectGrants(ctx, args, "apply-object-grants", "IAMService.ApplyObjectGrants",
                         &sdk::IAMService::ApplyObjectGrants);
}

Err runIAMServiceObjectPermissionView(Context& ctx, const Args& args) {
  Command c(ctx, "iam", "object-permission-view", "IAMService.ObjectPermissionView");
  auto& resourceType = c.Text("resource-type", "resourceType");
  auto& resourceID = c.Text("resource-id", "resourceID");
  if (auto e = c.Parse(args)) return e;
  pb::IAMObjectPermissionViewResult r;
  return c.Result(ctx.Client->IAM(c.ws()).ObjectPermissionView(c.call(), resourceType, resourceID, &r), r);
}

const Group kIAMGroup{"iam", "IAMService", true, {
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
}};

}  // namespace

Err ExecuteIAMCommand(Context& ctx, const Args& args) { return Dispatch(kIAMGroup, ctx, args); }
void ShowIAMHelp(std::ostream& err) { err << GroupUsage(kIAMGroup); }

}  // namespace dux::cli

// The `iam` command group. Six words take a request record as JSON; it is
// read with the plain reader, so members are matched to the schema's field
// names without regard to case and anything else is ignored. With no JSON
// the record goes out empty: the command line always hands the SDK a record.
#include "product-sdk/iam.h"

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"
#include "product-sdk/records.h"

namespace dux::cli {
namespace {

constexpr Opt kRoleID{"role-id", "roleID"};
constexpr Opt kResourceType{"resource-type", "resourceType"};
constexpr Opt kResourceID{"resource-id", "resourceID"};
constexpr Opt kExpectedLifecycleVersion{"expected-lifecycle-version", "expectedLifecycleVersion"};
/// The request record, read into the method's own request type.
constexpr Input<google::protobuf::Message> kRequest{sdk::ReadRecordPlain};

using S = sdk::IAMService;

constexpr Row kIAMRows[] = {
    {"permission-schema", "PermissionSchema", word<&S::PermissionSchema>},
    {"roles", "Roles", word<&S::Roles>},
    {"create-role", "CreateRole", word<&S::CreateRole, kRequest>},
    {"role-permission-view", "RolePermissionView", word<&S::RolePermissionView, kRoleID>},
    {"update-role", "UpdateRole", word<&S::UpdateRole, kRoleID, kRequest>},
    {"update-role-lifecycle", "UpdateRoleLifecycle", word<&S::UpdateRoleLifecycle, kRoleID, kRequest>},
    {"role-delete-impact", "RoleDeleteImpact", word<&S::RoleDeleteImpact, kRoleID, kExpectedLifecycleVersion>},
    {"delete-role", "DeleteRole", word<&S::DeleteRole, kRoleID, kRequest>},
    {"validate-object-grants", "ValidateObjectGrants",
     word<&S::ValidateObjectGrants, kResourceType, kResourceID, kRoleID, kRequest>},
    {"apply-object-grants", "ApplyObjectGrants",
     word<&S::ApplyObjectGrants, kResourceType, kResourceID, kRoleID, kRequest>},
    {"object-permission-view", "ObjectPermissionView", word<&S::ObjectPermissionView, kResourceType, kResourceID>},
};

}  // namespace

const Group kIAMGroup = ServiceGroup("iam", "IAMService", kIAMRows);

}  // namespace dux::cli

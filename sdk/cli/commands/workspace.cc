// The `workspace` command group. Its service words act on workspaces
// themselves: list and create take no workspace at all, and claim and delete
// take the ID as an argument, never from the configuration, so a configured
// workspace cannot be claimed or deleted by accident.
#include "cli/commands/aliases.h"
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/services_workspace.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

Err runWorkspaceServiceList(Context& ctx, const Args& args) {
  Command c(ctx, "workspace", "list", "WorkspaceService.List", Scope::kNone);
  if (auto e = c.Parse(args)) return e;
  pb::WorkspaceListResult r;
  return c.Result(ctx.Client->Workspaces().List(c.call(), {}, &r), r);
}

Err runWorkspaceServiceCreate(Context& ctx, const Args& args) {
  Command c(ctx, "workspace", "create", "WorkspaceService.Create", Scope::kNone);
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  pb::WorkspaceCreateResult r;
  return c.Result(ctx.Client->Workspaces().Create(c.call(), name, &r), r);
}

Err runWorkspaceServiceClaim(Context& ctx, const Args& args) {
  Command c(ctx, "workspace", "claim", "WorkspaceService.Claim", Scope::kNone);
  c.WorkspaceFlag("workspaceID");
  if (auto e = c.Parse(args)) return e;
  pb::WorkspaceClaimResult r;
  return c.Result(ctx.Client->Workspaces().Claim(c.call(), c.ws(), &r), r);
}

Err runWorkspaceServiceDelete(Context& ctx, const Args& args) {
  Command c(ctx, "workspace", "delete", "WorkspaceService.Delete", Scope::kNone);
  c.WorkspaceFlag("workspaceID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->Workspaces().Delete(c.call(), c.ws()));
}

const Group kWorkspaceGroup{"workspace", "WorkspaceService", true, {
    {"ensure", "", runWorkspaceEnsureAlias},
    {"get", "", runWorkspaceGetAlias},
    {"get-db-connection", "", runWorkspaceGetDBConnectionAlias},
    {"list", "List", runWorkspaceServiceList},
    {"create", "Create", runWorkspaceServiceCreate},
    {"claim", "Claim", runWorkspaceServiceClaim},
    {"delete", "Delete", runWorkspaceServiceDelete},
}};

}  // namespace

Err ExecuteWorkspaceCommand(Context& ctx, const Args& args) { return Dispatch(kWorkspaceGroup, ctx, args); }
void ShowWorkspaceHelp(std::ostream& err) { err << GroupUsage(kWorkspaceGroup); }

}  // namespace dux::cli

// The `workspace` command group. Its service words act on workspaces
// themselves: list and create take no workspace at all, and claim and delete
// take the ID as an argument, never from the configuration, so a configured
// workspace cannot be claimed or deleted by accident.
#include "product-sdk/workspace.h"

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "cli/commands/method_word.h"
#include "product-sdk/account.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

// {"id", "name"} as JSON with -o, else a "Workspace:" block of key/value lines.
Err printWorkspaceHandle(Command& c, const sdk::WorkspaceHandle& h) {
  json::Any v = json::Any::Map();
  v.Set("id", json::Any::String(h.ID()));
  v.Set("name", json::Any::String(h.Name()));
  return printJSONOrTable(c.ctx(), v, [&]() -> Err {
    c.out() << "Workspace:\n";
    printKV(c.out(), "id", h.ID());
    printKV(c.out(), "name", h.Name());
    return nullptr;
  });
}

// The shortcuts.

Err runWorkspaceEnsureAlias(Command& c) {
  auto& name = c.Text("name", "Workspace name");
  if (auto e = c.Parse()) return e;
  if (name.empty()) return Errorf("--name is required");
  sdk::WorkspaceHandle h;
  if (auto e = c.client().EnsureWorkspace(c.call(), name, &h)) return e;
  return printWorkspaceHandle(c, h);
}

Err runWorkspaceGetAlias(Command& c) {
  c.WorkspaceFlag("Workspace ID");
  if (auto e = c.Parse()) return e;
  sdk::WorkspaceHandle h;
  if (auto e = c.client().Workspace(c.ws(), &h)) return e;
  return printWorkspaceHandle(c, h);
}

Err runWorkspaceGetDBConnectionAlias(Command& c) {
  c.WorkspaceFlag("Workspace ID");
  if (auto e = c.Parse()) return e;
  sdk::WorkspaceHandle h;
  if (auto e = c.client().Workspace(c.ws(), &h)) return e;
  pb::DBConnectionResult r;
  return c.Result(h.DBConnection(c.call(r), &r), r);
}

// The service words.

using S = sdk::WorkspaceService;
// Create without its options: the name alone.
constexpr Err (S::*kCreate)(const sdk::CallContext&, const std::string&, pb::WorkspaceCreateResult*) const = &S::Create;

Err runWorkspaceServiceClaim(Command& c) {
  c.WorkspaceFlag("workspaceID");
  if (auto e = c.Parse()) return e;
  pb::WorkspaceClaimResult r;
  return c.Result(c.client().Workspaces().Claim(c.call(r), c.ws(), &r), r);
}

Err runWorkspaceServiceDelete(Command& c) {
  c.WorkspaceFlag("workspaceID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Workspaces().Delete(c.call(), c.ws()));
}

constexpr Row kWorkspaceRows[] = {
    {.word = "ensure",
     .run = runWorkspaceEnsureAlias,
     .scope = Scope::kNone,
     .usage = "Usage: dux-cli workspace ensure --name <name>\n"},
    {.word = "get",
     .run = runWorkspaceGetAlias,
     .scope = Scope::kWorkspace,
     .usage = "Usage: dux-cli workspace get --workspace-id <id>\n"},
    {.word = "get-db-connection",
     .run = runWorkspaceGetDBConnectionAlias,
     .scope = Scope::kWorkspace,
     .usage = "Usage: dux-cli workspace get-db-connection [--workspace-id <id>]\n"},
    {"list", "List", word<&S::List, kUnset>, Scope::kNone},
    {"create", "Create", word<kCreate, kName>, Scope::kNone},
    {"claim", "Claim", runWorkspaceServiceClaim, Scope::kNone},
    {"delete", "Delete", runWorkspaceServiceDelete, Scope::kNone},
};

}  // namespace

const Group kWorkspaceGroup =
    ServiceGroup("workspace", "WorkspaceService", kWorkspaceRows, "WorkspaceService (+ ensure/get aliases)");

}  // namespace dux::cli

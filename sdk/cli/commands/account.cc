// The `account` command group.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/account.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

// The connection record includes the database password: returning it is what
// this word is for, so it is printed as the server sent it.
Err runAccountServiceDBConnection(Context& ctx, const Args& args) {
  Command c(ctx, "account", "db-connection", "AccountService.DBConnection", Scope::kWorkspace);
  if (auto e = c.Parse(args)) return e;
  pb::DBConnectionResult r;
  return c.Result(ctx.Client->Account().DBConnection(c.call(), c.ws(), &r), r);
}

const Group kAccountGroup{"account", "AccountService", false, {
    {"db-connection", "DBConnection", runAccountServiceDBConnection},
}};

}  // namespace

Err ExecuteAccountCommand(Context& ctx, const Args& args) { return Dispatch(kAccountGroup, ctx, args); }
void ShowAccountHelp(std::ostream& err) { err << GroupUsage(kAccountGroup); }

}  // namespace dux::cli

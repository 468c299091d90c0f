// The `account` command group.
#include "product-sdk/account.h"

#include "cli/commands/group.h"
#include "cli/commands/groups.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

// The connection record includes the database password: returning it is what
// this word is for, so it is printed as the server sent it.
Err runAccountServiceDBConnection(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::DBConnectionResult r;
  return c.Result(c.client().Account().DBConnection(c.call(r), c.ws(), &r), r);
}

constexpr Row kAccountRows[] = {
    {"db-connection", "DBConnection", runAccountServiceDBConnection},
};

}  // namespace

const Group kAccountGroup{
    .word = "account",
    .service = "AccountService",
    .summary = "AccountService",
    .rows = kAccountRows,
    .tail = false,
};

}  // namespace dux::cli

// The `dashboard` command group.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/dashboard.h"

namespace dux::cli {
namespace {

Err runDashboardServiceTaskExecutionOverview(Context& ctx, const Args& args) {
  Command c(ctx, "dashboard", "task-execution-overview", "DashboardService.TaskExecutionOverview",
            Scope::kWorkspace);
  if (auto e = c.Parse(args)) return e;
  sdk::TaskExecutionOverviewResult r;
  if (auto e = ctx.Client->Dashboard(c.ws()).TaskExecutionOverview(c.call(), &r)) return e;
  return c.Result(nullptr, sdk::TaskExecutionOverviewJSON(r));
}

const Group kDashboardGroup{"dashboard", "DashboardService", true, {
    {"task-execution-overview", "TaskExecutionOverview", runDashboardServiceTaskExecutionOverview},
}};

}  // namespace

Err ExecuteDashboardCommand(Context& ctx, const Args& args) { return Dispatch(kDashboardGroup, ctx, args); }
void ShowDashboardHelp(std::ostream& err) { err << GroupUsage(kDashboardGroup); }

}  // namespace dux::cli

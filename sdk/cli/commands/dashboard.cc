// The `dashboard` command group.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/dashboard.h"

namespace dux::cli {
namespace {

Err runDashboardServiceTaskExecutionOverview(Command& c) {
  if (auto e = c.Parse()) return e;
  sdk::TaskExecutionOverviewResult r;
  if (auto e = c.client().Dashboard(c.ws()).TaskExecutionOverview(c.call(), &r)) return e;
  return c.Result(nullptr, sdk::TaskExecutionOverviewJSON(r));
}

constexpr Row kDashboardRows[] = {
    {"task-execution-overview", "TaskExecutionOverview", runDashboardServiceTaskExecutionOverview},
};

}  // namespace

const Group kDashboardGroup{
    .word = "dashboard",
    .service = "DashboardService",
    .summary = "DashboardService",
    .rows = kDashboardRows,
};


}  // namespace dux::cli

// The `dashboard` command group.
#include "product-sdk/dashboard.h"

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"

namespace dux::cli {

// TaskExecutionOverviewResult is printed through sdk::TaskExecutionOverviewJSON.
template <>
struct ResultJSON<sdk::TaskExecutionOverviewResult>
    : PrintedBy<sdk::TaskExecutionOverviewResult, sdk::TaskExecutionOverviewJSON> {};

namespace {

// The group's single word takes no options and calls DashboardService::TaskExecutionOverview.
constexpr Row kDashboardRows[] = {
    {"task-execution-overview", "TaskExecutionOverview", word<&sdk::DashboardService::TaskExecutionOverview>},
};

}  // namespace

const Group kDashboardGroup = ServiceGroup("dashboard", "DashboardService", kDashboardRows);

}  // namespace dux::cli

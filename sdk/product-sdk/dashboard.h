// DashboardService: counts of a workspace's task executions over a recent
// window.
#ifndef DUX_SDK_DASHBOARD_H_
#define DUX_SDK_DASHBOARD_H_

#include <cstdint>
#include <string>

#include "product-sdk/client.h"
#include "product-sdk/json.h"

namespace dux::sdk {

/// An SDK structure, not a product record: read with the plain reader
/// (unknown members ignored) and printed with every member present.
struct TaskExecutionOverviewResult {
  int64_t Running = 0;
  int64_t Success = 0;
  int64_t Failed = 0;
  int64_t Pending = 0;
  int64_t Total = 0;
  int32_t WindowDays = 0;
};

/// Fills out from parsed data: names matched without regard to case, unknown
/// members ignored, null members left alone, integers only from integer
/// literals in range.
Err ReadTaskExecutionOverview(const json::Value& v, TaskExecutionOverviewResult* out);
/// The structure as printed: all six members in declared order.
json::Any TaskExecutionOverviewJSON(const TaskExecutionOverviewResult& r);

class DashboardService {
 public:
  DashboardService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  /// GET /dashboard/task-execution-overview
  Err TaskExecutionOverview(const CallContext& ctx, TaskExecutionOverviewResult* out) const;

 private:
  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_DASHBOARD_H_

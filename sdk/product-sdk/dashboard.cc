/*
 * Reads and prints the task-execution overview that DashboardService fetches for a workspace. A
 * table of member names with pointers to members drives the reader: it looks up each JSON member,
 * checks it as an integer of that member's width, and stores it through the pointer.
 * TaskExecutionOverviewJSON writes the same six members back in order. TaskExecutionOverview
 * clears the result, then hands the reader to the workspace call as its target.
 */
#include "product-sdk/dashboard.h"

#include <iterator>
#include <limits>

#include "product-sdk/strconv.h"

namespace dux::sdk {
namespace {

constexpr std::string_view kTypeName = "TaskExecutionOverviewResult";

struct Member {
  std::string_view name;
  // Exactly one of wide and narrow is set in each entry. The reader uses whichever is non-null to
  // choose the width and whether to check the int32 range.
  int64_t TaskExecutionOverviewResult::*wide;
  int32_t TaskExecutionOverviewResult::*narrow;
};

const Member kMembers[] = {
    {"running", &TaskExecutionOverviewResult::Running, nullptr},
    {"success", &TaskExecutionOverviewResult::Success, nullptr},
    {"failed", &TaskExecutionOverviewResult::Failed, nullptr},
    {"pending", &TaskExecutionOverviewResult::Pending, nullptr},
    {"total", &TaskExecutionOverviewResult::Total, nullptr},
    {"window_days", nullptr, &TaskExecutionOverviewResult::WindowDays},
};

const Member* FindMember(const std::string& key) {
  constexpr size_t n = std::size(kMembers);
  const size_t i = MatchName(n, key, [](size_t k) { return kMembers[k].name; });
  // MatchName's result counts as a match only when it is below the table size. Any other value
  // means the key is unknown and is skipped.
  return i < n ? &kMembers[i] : nullptr;
}

Err TypeError(const Member& m, const json::Value& v) {
  std::string what = json::KindName(v.kind);
  // For a number, the literal text is appended after the kind name, so the message shows the exact
  // value that was refused.
  if (v.is_number()) what += " " + v.text;
  return json::UnmarshalTypeError(what, "Go struct field " + std::string(kTypeName) + "." + std::string(m.name) +
                                            " of type " + (m.wide ? "int64" : "int32"));
}

}  // namespace

DashboardService Client::Dashboard(std::string workspaceID) const {
  return DashboardService(this, std::move(workspaceID));
}

Err ReadTaskExecutionOverview(const json::Value& v, TaskExecutionOverviewResult* out) {
  if (v.is_null()) return nullptr;
  if (!v.is_object()) {
    return json::UnmarshalTypeError(json::KindName(v.kind), "Go value of type product." + std::string(kTypeName));
  }
  // Like the reader it mirrors, a member of the wrong type does not stop the
  // others from being read; the first such failure is reported at the end.
  Err first;
  for (const auto& [key, value] : v.members) {
    const Member* m = FindMember(key);
    if (m == nullptr || value.is_null()) continue;
    int64_t n = 0;
    bool ok = value.is_number() && json::ToInt64(value, &n);
    if (ok && m->narrow != nullptr) {
      // Only the int32 member gets this range check. A window_days of 3000000000 fits int64 but
      // fails here, is reported at the end, and leaves WindowDays unchanged.
      ok = n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
    }
    if (!ok) {
      if (!first) first = TypeError(*m, value);
      continue;
    }
    if (m->wide != nullptr) {
      out->*(m->wide) = n;
    } else {
      out->*(m->narrow) = static_cast<int32_t>(n);
    }
  }
  return first;
}

json::Any TaskExecutionOverviewJSON(const TaskExecutionOverviewResult& r) {
  json::Any o = json::Any::Struct();
  o.Set("running", json::Any::Int(r.Running));
  o.Set("success", json::Any::Int(r.Success));
  o.Set("failed", json::Any::Int(r.Failed));
  o.Set("pending", json::Any::Int(r.Pending));
  o.Set("total", json::Any::Int(r.Total));
  o.Set("window_days", json::Any::Int(r.WindowDays));
  return o;
}

Err DashboardService::TaskExecutionOverview(const CallContext& ctx, TaskExecutionOverviewResult* out) const {
  *out = TaskExecutionOverviewResult{};
  PlainTarget target([out](const json::Value& v, std::string_view) { return ReadTaskExecutionOverview(v, out); });
  return ws_.Call(ctx, "GET", "/dashboard/task-execution-overview", nullptr, &target);
}

}  // namespace dux::sdk

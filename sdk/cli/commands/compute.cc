// The `compute` command group. Apart from admin-update, no word passes SDK
// options: update and update-spec send an empty change, create the default
// auto-suspend time. Four words check their own options before the
// workspace is resolved, so those mistakes are reported first.
#include <iterator>
#include <string>
#include <vector>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "product-sdk/compute.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;

constexpr char kRequiredID[] = "Compute resource ID (required)";

sdk::ComputeService compute(const Command& c) { return c.client().Compute(c.ws()); }

/// The call's error, else the list as indented JSON (null when absent).
template <class T>
Err listResult(Command& c, Err callErr, const sdk::RecordList<T>& list) {
  return c.Result(callErr, sdk::RecordListJSON(list));
}

/// The words that check their own options parse with the workspace left
/// unresolved and resolve it here, after their checks.
Err resolve(Command& c, std::string* ws) { return resolveWorkspaceID(&c.ctx(), c.ws(), ws); }

Err runComputeServiceList(Command& c) {
  if (auto e = c.Parse()) return e;
  sdk::RecordList<pb::ComputeResource> r;
  Err e = compute(c).List(c.call(), &r);
  return listResult(c, e, r);
}

Err runComputeServiceSpecs(Command& c) {
  if (auto e = c.Parse()) return e;
  sdk::RecordList<pb::ComputeResourceSpec> r;
  Err e = compute(c).Specs(c.call(), &r);
  return listResult(c, e, r);
}

Err runComputeServiceSpecManagementPermission(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::ComputeResourceSpecManagementPermission r;
  return c.Result(compute(c).SpecManagementPermission(c.call(), &r), r);
}

Err runComputeServiceCreateSpec(Command& c) {
  auto& specID = c.Text("spec-id", "specID");
  auto& kind = c.Text("kind", "kind");
  auto& family = c.Text("family", "family");
  auto& familyName = c.Text("family-name", "familyName");
  auto& familyNameEN = c.Text("family-name-en", "familyNameEN");
  auto& cpuMilli = c.Int("cpu-milli", "cpuMilli");
  auto& memoryMiB = c.Int("memory-mi-b", "memoryMiB");
  if (auto e = c.Parse()) return e;
  pb::ComputeResourceSpec r;
  return c.Result(
      compute(c).CreateSpec(c.call(), specID, kind, family, familyName, familyNameEN, cpuMilli, memoryMiB, &r), r);
}

Err runComputeServiceUpdateSpec(Command& c) {
  auto& specID = c.Text("spec-id", "specID");
  if (auto e = c.Parse()) return e;
  pb::ComputeResourceSpec r;
  return c.Result(compute(c).UpdateSpec(c.call(), specID, &r), r);
}

Err runComputeServiceSetSpecEnabled(Command& c) {
  auto& specID = c.Text("spec-id", "specID");
  auto& enabled = c.Switch("enabled", "enabled");
  if (auto e = c.Parse()) return e;
  pb::ComputeResourceSpec r;
  return c.Result(compute(c).SetSpecEnabled(c.call(), specID, enabled, &r), r);
}

Err runComputeServiceCreate(Command& c) {
  auto& name = c.Text("name", "name");
  auto& specID = c.Text("spec-id", "specID");
  auto& cpu = c.Int("cpu", "cpu");
  auto& memoryGiB = c.Int("memory-gi-b", "memoryGiB");
  if (auto e = c.Parse()) return e;
  pb::ComputeResource r;
  return c.Result(compute(c).Create(c.call(), name, specID, cpu, memoryGiB, &r), r);
}

Err runComputeServiceWorkerImages(Command& c) {
  if (auto e = c.Parse()) return e;
  sdk::RecordList<pb::WorkerImage> r;
  Err e = compute(c).WorkerImages(c.call(), &r);
  return listResult(c, e, r);
}

/// A word whose only option is --id and whose result is one record.
template <class Record>
using RecordCall = Err (sdk::ComputeService::*)(const sdk::CallContext&, const std::string&, Record*) const;

template <class Record, RecordCall<Record> call>
Err runByID(Command& c) {
  auto& id = c.Text("id", "id");
  if (auto e = c.Parse()) return e;
  Record r;
  return c.Result((compute(c).*call)(c.call(), id, &r), r);
}

Err runComputeServiceGet(Command& c) {
  return runByID<pb::ComputeResource, &sdk::ComputeService::Get>(c);
}

Err runComputeServiceUpdate(Command& c) {
  auto& id = c.Text("id", "id");
  if (auto e = c.Parse()) return e;
  pb::ComputeResource r;
  return c.Result(compute(c).Update(c.call(), id, &r), r);
}

Err runComputeServiceAdoptLegacyOwnership(Command& c) {
  c.WorkspaceFlag();
  auto& id = c.Text("id", kRequiredID);
  if (auto e = c.Parse()) return e;
  if (id.empty()) return Errorf("--id is required");
  std::string ws;
  if (auto e = resolve(c, &ws)) return e;
  pb::ComputeResourceOwnership r;
  return c.Result(c.client().Compute(ws).AdoptLegacyOwnership(c.call(), id, &r), r);
}

Err runComputeServicePreflightDelete(Command& c) {
  return runByID<pb::ComputeDeletePreflightResult, &sdk::ComputeService::PreflightDelete>(c);
}

Err runComputeServiceDelete(Command& c) {
  auto& id = c.Text("id", "id");
  if (auto e = c.Parse()) return e;
  return c.Done(compute(c).Delete(c.call(), id));
}

Err runComputeServiceSuspend(Command& c) {
  return runByID<pb::ComputeResource, &sdk::ComputeService::Suspend>(c);
}

Err runComputeServiceResume(Command& c) {
  return runByID<pb::ComputeResource, &sdk::ComputeService::Resume>(c);
}

Err runComputeServiceRetry(Command& c) {
  return runByID<pb::ComputeResource, &sdk::ComputeService::Retry>(c);
}

Err runComputeServiceMetrics(Command& c) {
  return runByID<pb::ComputeMetricsResult, &sdk::ComputeService::Metrics>(c);
}

using RuntimeCall = Err (sdk::ComputeService::*)(const sdk::CallContext&, const std::string&,
                                                 sdk::RecordList<pb::ComputeWorkerRuntime>*) const;

Err runRuntime(Command& c, RuntimeCall call) {
  c.WorkspaceFlag();
  auto& id = c.Text("compute-resource-id", kRequiredID);
  if (auto e = c.Parse()) return e;
  if (id.empty()) return Errorf("--compute-resource-id is required");
  std::string ws;
  if (auto e = resolve(c, &ws)) return e;
  sdk::RecordList<pb::ComputeWorkerRuntime> r;
  Err e = (c.client().Compute(ws).*call)(c.call(), id, &r);
  return listResult(c, e, r);
}

Err runComputeServiceRuntime(Command& c) { return runRuntime(c, &sdk::ComputeService::Runtime); }

Err runComputeServiceAdminList(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::AdminComputeResourceListResult r;
  return c.Result(compute(c).AdminList(c.call(r), &r), r);
}

// The change options of admin-update, in the order they are defined; each
// one given on the command line, empty or zero included, becomes one update
// option.
struct ChangeOption {
  const char* name;
  const char* help;
  sdk::ComputeUpdateOption (*text)(std::string);
  sdk::ComputeUpdateOption (*number)(int64_t);
};

constexpr ChangeOption kChangeOptions[] = {
    {"name", "Compute resource name", sdk::WithComputeUpdateName, nullptr},
    {"description", "Compute resource description", sdk::WithComputeUpdateDescription, nullptr},
    {"spec-id", "Compute resource spec ID", sdk::WithComputeUpdateSpecID, nullptr},
    {"cpu", "CPU cores", nullptr, sdk::WithComputeUpdateCPU},
    {"memory-gib", "Memory in GiB", nullptr, sdk::WithComputeUpdateMemoryGiB},
    {"gpu", "GPU count", nullptr, sdk::WithComputeUpdateGPU},
    {"min-replicas", "Minimum replicas", nullptr, sdk::WithComputeUpdateMinReplicas},
    {"max-replicas", "Maximum replicas", nullptr, sdk::WithComputeUpdateMaxReplicas},
    {"go-worker-image-id", "Go worker image ID", sdk::WithComputeUpdateGoWorkerImageID, nullptr},
    {"python-worker-image-id", "Python worker image ID", sdk::WithComputeUpdatePythonWorkerImageID, nullptr},
    {"platform", "Worker platform", sdk::WithComputeUpdatePlatform, nullptr},
};

Err runComputeServiceAdminUpdate(Command& c) {
  c.WorkspaceFlag();
  auto& id = c.Text("id", kRequiredID);
  std::vector<std::string*> texts;
  std::vector<int64_t*> numbers;
  for (const ChangeOption& o : kChangeOptions) {
    texts.push_back(o.text ? &c.Text(o.name, o.help) : nullptr);
    numbers.push_back(o.number ? &c.Int(o.name, o.help) : nullptr);
  }
  if (auto e = c.Parse()) return e;
  if (id.empty()) return Errorf("--id is required");
  std::vector<sdk::ComputeUpdateOption> opts;
  for (size_t i = 0; i < std::size(kChangeOptions); ++i) {
    const ChangeOption& o = kChangeOptions[i];
    if (!c.IsSet(o.name)) continue;
    opts.push_back(o.text ? o.text(*texts[i]) : o.number(*numbers[i]));
  }
  if (opts.empty()) return Errorf("at least one compute update option is required");
  std::string ws;
  if (auto e = resolve(c, &ws)) return e;
  pb::ComputeResource r;
  return c.Result(c.client().Compute(ws).AdminUpdate(c.call(), id, &r, opts), r);
}

Err runComputeServiceAdminRuntime(Command& c) { return runRuntime(c, &sdk::ComputeService::AdminRuntime); }

Err runComputeServiceAdminPreflightDelete(Command& c) {
  return runByID<pb::ComputeDeletePreflightResult, &sdk::ComputeService::AdminPreflightDelete>(c);
}

Err runComputeServiceAdminDelete(Command& c) {
  auto& id = c.Text("id", "id");
  if (auto e = c.Parse()) return e;
  return c.Done(compute(c).AdminDelete(c.call(), id));
}

Err runComputeServiceAdminSuspend(Command& c) {
  return runByID<pb::ComputeResource, &sdk::ComputeService::AdminSuspend>(c);
}

Err runComputeServiceAdminResume(Command& c) {
  return runByID<pb::ComputeResource, &sdk::ComputeService::AdminResume>(c);
}

Err runComputeServiceAdminRetry(Command& c) {
  return runByID<pb::ComputeResource, &sdk::ComputeService::AdminRetry>(c);
}

constexpr Row kComputeRows[] = {
    {"list", "List", runComputeServiceList},
    {"specs", "Specs", runComputeServiceSpecs},
    {"spec-management-permission", "SpecManagementPermission", runComputeServiceSpecManagementPermission},
    {"create-spec", "CreateSpec", runComputeServiceCreateSpec},
    {"update-spec", "UpdateSpec", runComputeServiceUpdateSpec},
    {"set-spec-enabled", "SetSpecEnabled", runComputeServiceSetSpecEnabled},
    {"create", "Create", runComputeServiceCreate},
    {"worker-images", "WorkerImages", runComputeServiceWorkerImages},
    {"get", "Get", runComputeServiceGet},
    {"update", "Update", runComputeServiceUpdate},
    {"adopt-legacy-ownership", "AdoptLegacyOwnership", runComputeServiceAdoptLegacyOwnership, Scope::kNone},
    {"preflight-delete", "PreflightDelete", runComputeServicePreflightDelete},
    {"delete", "Delete", runComputeServiceDelete},
    {"suspend", "Suspend", runComputeServiceSuspend},
    {"resume", "Resume", runComputeServiceResume},
    {"retry", "Retry", runComputeServiceRetry},
    {"metrics", "Metrics", runComputeServiceMetrics},
    {"runtime", "Runtime", runComputeServiceRuntime, Scope::kNone},
    {"admin-list", "AdminList", runComputeServiceAdminList},
    {"admin-update", "AdminUpdate", runComputeServiceAdminUpdate, Scope::kNone},
    {"admin-runtime", "AdminRuntime", runComputeServiceAdminRuntime, Scope::kNone},
    {"admin-preflight-delete", "AdminPreflightDelete", runComputeServiceAdminPreflightDelete},
    {"admin-delete", "AdminDelete", runComputeServiceAdminDelete},
    {"admin-suspend", "AdminSuspend", runComputeServiceAdminSuspend},
    {"admin-resume", "AdminResume", runComputeServiceAdminResume},
    {"admin-retry", "AdminRetry", runComputeServiceAdminRetry},
};

}  // namespace

const Group kComputeGroup{
    .word = "compute",
    .service = "ComputeService",
    .summary = "ComputeService",
    .rows = kComputeRows,
};

}  // namespace dux::cli

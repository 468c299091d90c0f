// The `compute` command group. Apart from admin-update, no word passes SDK
// options: update and update-spec send an empty change, create the default
// auto-suspend time. Four words check their own options before the
// workspace is resolved, so those mistakes are reported first.
#include "product-sdk/compute.h"

#include <iterator>
#include <string>
#include <vector>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "cli/commands/method_word.h"

namespace dux::cli {

namespace {

namespace pb = ::tidewell::sdk::product;

// "(required)" here is only help text. Each hand-written word enforces it with its own empty check
// after Parse.
constexpr char kRequiredID[] = "Compute resource ID (required)";

/// The words that check their own options parse with the workspace left
/// unresolved and resolve it here, after their checks.
Err resolve(Command& c, std::string* ws) { return resolveWorkspaceID(&c.ctx(), c.ws(), ws); }

// This word is listed with Scope::kNone, registers --workspace-id itself, and checks --id before
// resolve. A missing ID is therefore reported even when no workspace is known.
Err runComputeServiceAdoptLegacyOwnership(Command& c) {
  c.WorkspaceFlag();
  auto& id = c.Text("id", kRequiredID);
  if (auto e = c.Parse()) return e;
  if (id.empty()) return Errorf("--id is required");
  std::string ws;
  if (auto e = resolve(c, &ws)) return e;
  pb::ComputeResourceOwnership r;
  return c.Result(c.client().Compute(ws).AdoptLegacyOwnership(c.call(r), id, &r), r);
}

using RuntimeCall = Err (sdk::ComputeService::*)(const sdk::CallContext&, const std::string&,
                                                 sdk::RecordList<pb::ComputeWorkerRuntime>*) const;

// One body serves both runtime and admin-runtime. The member pointer selects which ComputeService
// method fills the record list.
Err runRuntime(Command& c, RuntimeCall call) {
  c.WorkspaceFlag();
  auto& id = c.Text("compute-resource-id", kRequiredID);
  if (auto e = c.Parse()) return e;
  if (id.empty()) return Errorf("--compute-resource-id is required");
  std::string ws;
  if (auto e = resolve(c, &ws)) return e;
  sdk::RecordList<pb::ComputeWorkerRuntime> r;
  // The ->* form calls the chosen member on the service built for the resolved workspace ws.
  Err e = (c.client().Compute(ws).*call)(c.call(r), id, &r);
  // The record list is turned into JSON with RecordListJSON before printing; the call's error
  // travels alongside it.
  return c.Result(e, sdk::RecordListJSON(r));
}

Err runComputeServiceRuntime(Command& c) { return runRuntime(c, &sdk::ComputeService::Runtime); }

// The change options of admin-update, in the order they are defined; each
// one given on the command line, empty or zero included, becomes one update
// option.
struct ChangeOption {
  // Each entry sets exactly one of text and number. That choice decides whether the option is
  // registered with Text or with Int and which builder turns its value into an update option.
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
  // Both vectors stay index-aligned with kChangeOptions, holding nullptr in the slot an entry does
  // not use, so the second loop can find option i's value by position.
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
    // IsSet separates a given option from an omitted one. For example, --cpu 0 still yields
    // WithComputeUpdateCPU(0), while leaving out --cpu adds nothing.
    if (!c.IsSet(o.name)) continue;
    opts.push_back(o.text ? o.text(*texts[i]) : o.number(*numbers[i]));
  }
  // A call with no change options is refused before the workspace is resolved, so nothing is sent.
  if (opts.empty()) return Errorf("at least one compute update option is required");
  std::string ws;
  if (auto e = resolve(c, &ws)) return e;
  pb::ComputeResource r;
  return c.Result(c.client().Compute(ws).AdminUpdate(c.call(r), id, &r, opts), r);
}

Err runComputeServiceAdminRuntime(Command& c) { return runRuntime(c, &sdk::ComputeService::AdminRuntime); }

constexpr Opt kSpecID{"spec-id", "specID"};
constexpr Opt kKind{"kind", "kind"};
constexpr Opt kFamily{"family", "family"};
constexpr Opt kFamilyName{"family-name", "familyName"};
constexpr Opt kFamilyNameEN{"family-name-en", "familyNameEN"};
constexpr Opt kCPUMilli{"cpu-milli", "cpuMilli"};
constexpr Opt kMemoryMiB{"memory-mi-b", "memoryMiB"};
constexpr Opt kCPU{"cpu", "cpu"};
constexpr Opt kMemoryGiB{"memory-gi-b", "memoryGiB"};

using S = sdk::ComputeService;

// Rows built with word<> take their SDK method and options from the template arguments. The four
// hand-written handlers use Scope::kNone because they resolve the workspace themselves.
constexpr Row kComputeRows[] = {
    {"list", "List", word<&S::List>},
    {"specs", "Specs", word<&S::Specs>},
    {"spec-management-permission", "SpecManagementPermission", word<&S::SpecManagementPermission>},
    {"create-spec", "CreateSpec",
     word<&S::CreateSpec, kSpecID, kKind, kFamily, kFamilyName, kFamilyNameEN, kCPUMilli, kMemoryMiB>},
    {"update-spec", "UpdateSpec", word<&S::UpdateSpec, kSpecID>},
    {"set-spec-enabled", "SetSpecEnabled", word<&S::SetSpecEnabled, kSpecID, kEnabled>},
    {"create", "Create", word<&S::Create, kName, kSpecID, kCPU, kMemoryGiB>},
    {"worker-images", "WorkerImages", word<&S::WorkerImages>},
    {"get", "Get", word<&S::Get, kID>},
    {"update", "Update", word<&S::Update, kID>},
    {"adopt-legacy-ownership", "AdoptLegacyOwnership", runComputeServiceAdoptLegacyOwnership, Scope::kNone},
    {"preflight-delete", "PreflightDelete", word<&S::PreflightDelete, kID>},
    {"delete", "Delete", word<&S::Delete, kID>},
    {"suspend", "Suspend", word<&S::Suspend, kID>},
    {"resume", "Resume", word<&S::Resume, kID>},
    {"retry", "Retry", word<&S::Retry, kID>},
    {"metrics", "Metrics", word<&S::Metrics, kID>},
    {"runtime", "Runtime", runComputeServiceRuntime, Scope::kNone},
    {"admin-list", "AdminList", word<&S::AdminList>},
    {"admin-update", "AdminUpdate", runComputeServiceAdminUpdate, Scope::kNone},
    {"admin-runtime", "AdminRuntime", runComputeServiceAdminRuntime, Scope::kNone},
    {"admin-preflight-delete", "AdminPreflightDelete", word<&S::AdminPreflightDelete, kID>},
    {"admin-delete", "AdminDelete", word<&S::AdminDelete, kID>},
    {"admin-suspend", "AdminSuspend", word<&S::AdminSuspend, kID>},
    {"admin-resume", "AdminResume", word<&S::AdminResume, kID>},
    {"admin-retry", "AdminRetry", word<&S::AdminRetry, kID>},
};

}  // namespace

// ServiceGroup builds the compute group from these rows, with every word tied to ComputeService.
const Group kComputeGroup = ServiceGroup("compute", "ComputeService", kComputeRows);

}  // namespace dux::cli

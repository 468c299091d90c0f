// ComputeService: compute resources of one workspace, the specs they are
// built from, their worker images and runtimes, and the administrative
// variants under /admin/compute-resources. Every call is scoped to the
// handle's workspace, the administrative ones included.
#ifndef DUX_SDK_COMPUTE_H_
#define DUX_SDK_COMPUTE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/options.h"
#include "product-sdk/record_list.h"
#include "product-sdk/records.h"
#include "product/compute.pb.h"

namespace dux::sdk {

/// Worker image selections as options carry them; an absent element is sent
/// as a selection of empty texts.
using WorkerImageSelections = std::vector<std::optional<::tidewell::sdk::product::WorkerImageSelection>>;

/// What creation and update both set, under the same keys.
struct computeSharedOptions {
  std::optional<std::string> description;
  std::optional<int64_t> gpu;
  std::optional<int64_t> minReplicas;
  std::optional<int64_t> maxReplicas;
  std::optional<int64_t> autoSuspendMinutes;
  std::optional<WorkerImageSelections> workerImages;
  std::optional<std::string> goWorkerImageID;
  std::optional<std::string> pythonWorkerImageID;
  std::optional<std::string> platform;
};

/// The setters of the shared options, one per member, named <Prefix><Member>:
/// <Prefix>Description, GPU, MinReplicas, MaxReplicas, AutoSuspendMinutes,
/// WorkerImages, GoWorkerImageID, PythonWorkerImageID and Platform.
#define DUX_SDK_COMPUTE_SHARED_OPTIONS(Option, Prefix)                                   \
  DUX_SDK_OPTION(Option, Prefix##Description, std::string, description);                 \
  DUX_SDK_OPTION(Option, Prefix##GPU, int64_t, gpu);                                     \
  DUX_SDK_OPTION(Option, Prefix##MinReplicas, int64_t, minReplicas);                     \
  DUX_SDK_OPTION(Option, Prefix##MaxReplicas, int64_t, maxReplicas);                     \
  DUX_SDK_OPTION(Option, Prefix##AutoSuspendMinutes, int64_t, autoSuspendMinutes);       \
  DUX_SDK_OPTION(Option, Prefix##WorkerImages, WorkerImageSelections, workerImages);     \
  DUX_SDK_OPTION(Option, Prefix##GoWorkerImageID, std::string, goWorkerImageID);         \
  DUX_SDK_OPTION(Option, Prefix##PythonWorkerImageID, std::string, pythonWorkerImageID); \
  DUX_SDK_OPTION(Option, Prefix##Platform, std::string, platform)

struct computeCreateOptions : computeSharedOptions {};
using ComputeCreateOption = std::function<void(computeCreateOptions&)>;
/// WithComputeCreateAutoSuspendMinutes replaces the 10 minutes every creation
/// sends otherwise.
DUX_SDK_COMPUTE_SHARED_OPTIONS(ComputeCreateOption, WithComputeCreate);

struct computeUpdateOptions : computeSharedOptions {
  std::optional<std::string> name;
  std::optional<std::string> specID;
  std::optional<int64_t> cpu;
  std::optional<int64_t> memoryGiB;
};
using ComputeUpdateOption = std::function<void(computeUpdateOptions&)>;
DUX_SDK_OPTION(ComputeUpdateOption, WithComputeUpdateName, std::string, name);
DUX_SDK_OPTION(ComputeUpdateOption, WithComputeUpdateSpecID, std::string, specID);
DUX_SDK_OPTION(ComputeUpdateOption, WithComputeUpdateCPU, int64_t, cpu);
DUX_SDK_OPTION(ComputeUpdateOption, WithComputeUpdateMemoryGiB, int64_t, memoryGiB);
DUX_SDK_COMPUTE_SHARED_OPTIONS(ComputeUpdateOption, WithComputeUpdate);
#undef DUX_SDK_COMPUTE_SHARED_OPTIONS

struct computeSpecOptions {
  std::optional<int64_t> gpuCount;
  std::optional<int64_t> gpuMemoryMiB;
  std::optional<int64_t> gpuCores;
  std::optional<double> creditPerHour;
  std::optional<std::string> description;
  std::optional<bool> enabled;
};
using ComputeSpecOption = std::function<void(computeSpecOptions&)>;
/// The setters of the spec options, named <Prefix><Member>: <Prefix>GPUCount,
/// GPUMemoryMiB, GPUCores, CreditPerHour, Description and Enabled.
#define DUX_SDK_COMPUTE_SPEC_OPTIONS(Option, Prefix)                     \
  DUX_SDK_OPTION(Option, Prefix##GPUCount, int64_t, gpuCount);           \
  DUX_SDK_OPTION(Option, Prefix##GPUMemoryMiB, int64_t, gpuMemoryMiB);   \
  DUX_SDK_OPTION(Option, Prefix##GPUCores, int64_t, gpuCores);           \
  DUX_SDK_OPTION(Option, Prefix##CreditPerHour, double, creditPerHour);  \
  DUX_SDK_OPTION(Option, Prefix##Description, std::string, description); \
  DUX_SDK_OPTION(Option, Prefix##Enabled, bool, enabled)
DUX_SDK_COMPUTE_SPEC_OPTIONS(ComputeSpecOption, WithComputeSpec);

/// The spec options and what an update may change besides.
struct computeSpecUpdateOptions : computeSpecOptions {
  std::optional<std::string> kind;
  std::optional<std::string> family;
  std::optional<std::string> familyName;
  std::optional<std::string> familyNameEN;
  std::optional<int64_t> cpuMilli;
  std::optional<int64_t> memoryMiB;
};
using ComputeSpecUpdateOption = std::function<void(computeSpecUpdateOptions&)>;
DUX_SDK_OPTION(ComputeSpecUpdateOption, WithComputeSpecUpdateKind, std::string, kind);
DUX_SDK_OPTION(ComputeSpecUpdateOption, WithComputeSpecUpdateFamily, std::string, family);
DUX_SDK_OPTION(ComputeSpecUpdateOption, WithComputeSpecUpdateFamilyName, std::string, familyName);
DUX_SDK_OPTION(ComputeSpecUpdateOption, WithComputeSpecUpdateFamilyNameEN, std::string, familyNameEN);
DUX_SDK_OPTION(ComputeSpecUpdateOption, WithComputeSpecUpdateCPUMilli, int64_t, cpuMilli);
DUX_SDK_OPTION(ComputeSpecUpdateOption, WithComputeSpecUpdateMemoryMiB, int64_t, memoryMiB);
DUX_SDK_COMPUTE_SPEC_OPTIONS(ComputeSpecUpdateOption, WithComputeSpecUpdate);
#undef DUX_SDK_COMPUTE_SPEC_OPTIONS

/// On failure a record result holds nothing of the response, and a list
/// result is absent. A null result still sends the call (and checks what
/// comes back) but keeps nothing. The bare lists (List, Specs, WorkerImages)
/// of a call armed to print whatever it fills stay the reply's text
/// (RecordList); a caller that reads their records calls without that.
class ComputeService {
 public:
  ComputeService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  /// GET /compute-resources
  Err List(const CallContext& ctx, RecordList<::tidewell::sdk::product::ComputeResource>* out,
           const std::vector<QueryOption>& opts = {}) const;
  /// GET /compute-resource-specs
  Err Specs(const CallContext& ctx, RecordList<::tidewell::sdk::product::ComputeResourceSpec>* out) const;
  /// GET /compute-resource-specs/management-permission
  Err SpecManagementPermission(const CallContext& ctx,
                               ::tidewell::sdk::product::ComputeResourceSpecManagementPermission* out) const;
  /// POST /compute-resource-specs; the creator chooses the spec's ID.
  Err CreateSpec(const CallContext& ctx, const std::string& specID, const std::string& kind, const std::string& family,
                 const std::string& familyName, const std::string& familyNameEN, int64_t cpuMilli, int64_t memoryMiB,
                 ::tidewell::sdk::product::ComputeResourceSpec* out,
                 const std::vector<ComputeSpecOption>& opts = {}) const;
  /// PUT /compute-resource-specs/{spec}
  Err UpdateSpec(const CallContext& ctx, const std::string& specID, ::tidewell::sdk::product::ComputeResourceSpec* out,
                 const std::vector<ComputeSpecUpdateOption>& opts = {}) const;
  /// PATCH /compute-resource-specs/{spec}/enabled
  Err SetSpecEnabled(const CallContext& ctx, const std::string& specID, bool enabled,
                     ::tidewell::sdk::product::ComputeResourceSpec* out) const;
  /// POST /compute-resources
  Err Create(const CallContext& ctx, const std::string& name, const std::string& specID, int64_t cpu, int64_t memoryGiB,
             ::tidewell::sdk::product::ComputeResource* out, const std::vector<ComputeCreateOption>& opts = {}) const;
  /// GET /compute-resources/worker-images, each image checked.
  Err WorkerImages(const CallContext& ctx, RecordList<::tidewell::sdk::product::WorkerImage>* out,
                   const std::vector<QueryOption>& opts = {}) const;
  /// GET /compute-resources/{id}
  Err Get(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out) const;
  /// PUT /compute-resources/{id}
  Err Update(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out,
             const std::vector<ComputeUpdateOption>& opts = {}) const;
  /// POST /compute-resources/{id}/adopt-legacy-ownership
  Err AdoptLegacyOwnership(const CallContext& ctx, const std::string& id,
                           ::tidewell::sdk::product::ComputeResourceOwnership* out) const;
  /// GET /compute-resources/{id}/preflight-delete
  Err PreflightDelete(const CallContext& ctx, const std::string& id,
                      ::tidewell::sdk::product::ComputeDeletePreflightResult* out) const;
  /// DELETE /compute-resources/{id}
  Err Delete(const CallContext& ctx, const std::string& id, const std::vector<QueryOption>& opts = {}) const;
  /// POST /compute-resources/{id}/suspend
  Err Suspend(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out) const;
  /// POST /compute-resources/{id}/resume
  Err Resume(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out) const;
  /// POST /compute-resources/{id}/retry
  Err Retry(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out) const;
  /// GET /compute-resources/{id}/metrics
  Err Metrics(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeMetricsResult* out) const;
  /// GET /compute-resources/{id}/runtime
  Err Runtime(const CallContext& ctx, const std::string& computeResourceID,
              RecordList<::tidewell::sdk::product::ComputeWorkerRuntime>* out) const;

  /// GET /admin/compute-resources
  Err AdminList(const CallContext& ctx, ::tidewell::sdk::product::AdminComputeResourceListResult* out,
                const std::vector<QueryOption>& opts = {}) const;
  /// PUT /admin/compute-resources/{id}
  Err AdminUpdate(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out,
                  const std::vector<ComputeUpdateOption>& opts = {}) const;
  /// GET /admin/compute-resources/{id}/runtime
  Err AdminRuntime(const CallContext& ctx, const std::string& computeResourceID,
                   RecordList<::tidewell::sdk::product::ComputeWorkerRuntime>* out) const;
  /// GET /admin/compute-resources/{id}/preflight-delete
  Err AdminPreflightDelete(const CallContext& ctx, const std::string& id,
                           ::tidewell::sdk::product::ComputeDeletePreflightResult* out) const;
  /// DELETE /admin/compute-resources/{id}
  Err AdminDelete(const CallContext& ctx, const std::string& id, const std::vector<QueryOption>& opts = {}) const;
  /// POST /admin/compute-resources/{id}/suspend
  Err AdminSuspend(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out) const;
  /// POST /admin/compute-resources/{id}/resume
  Err AdminResume(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out) const;
  /// POST /admin/compute-resources/{id}/retry
  Err AdminRetry(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ComputeResource* out) const;

 private:
  /// POST /compute-resources/{id}/<action> (admin: under /admin) without a
  /// body; the action word is appended as it is.
  Err computeAction(const CallContext& ctx, const std::string& id, std::string_view action,
                    ::tidewell::sdk::product::ComputeResource* out) const;
  Err adminComputeAction(const CallContext& ctx, const std::string& id, std::string_view action,
                         ::tidewell::sdk::product::ComputeResource* out) const;
  Err postAction(const CallContext& ctx, std::string_view base, const std::string& id, std::string_view action,
                 ::tidewell::sdk::product::ComputeResource* out) const;
  Err update(const CallContext& ctx, std::string_view base, const std::string& id,
             ::tidewell::sdk::product::ComputeResource* out, const std::vector<ComputeUpdateOption>& opts) const;
  Err runtime(const CallContext& ctx, std::string_view base, const std::string& id,
              RecordList<::tidewell::sdk::product::ComputeWorkerRuntime>* out) const;
  Err remove(const CallContext& ctx, std::string_view base, const std::string& id,
             const std::vector<QueryOption>& opts) const;

  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_COMPUTE_H_

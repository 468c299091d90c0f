/*
 * Sends a workspace's compute-resource and compute-spec requests through ws_. Option lists are
 * folded into option structs, turned into JSON map bodies and sent with ws_.Call, on paths built
 * from an id that pathID has checked. The user and admin variants share the private helpers
 * update, remove, postAction and runtime, which differ only in the path base. List calls clear
 * their output before sending. Worker images and runtimes are also checked after decoding, and
 * those calls clear the output again on any error, so a caller never keeps a partial list.
 */
#include "product-sdk/compute.h"

#include "product-sdk/options.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"
#include "product-sdk/strconv.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using options_internal::applied;

ComputeService Client::Compute(std::string workspaceID) const { return ComputeService(this, std::move(workspaceID)); }

namespace {

// The base ends in a slash so the id segment is appended directly: the id "abc" gives
// "/compute-resources/abc".
constexpr std::string_view kResources = "/compute-resources/";
// The base used by every Admin* method; the paths below it are the same as under kResources.
constexpr std::string_view kAdminResources = "/admin/compute-resources/";

// Declared ahead because setImages, defined next, calls it before its definition further down.
Err computeWorkerImageSelectionsBody(const WorkerImageSelections& images, json::Any* out);

// An absent selection leaves worker_images out of the body. A present but empty selection sends an
// empty array.
Err setImages(json::Any& body, const std::optional<WorkerImageSelections>& images) {
  if (!images) return nullptr;
  json::Any list;
  if (Err e = computeWorkerImageSelectionsBody(*images, &list)) return e;
  body.Set("worker_images", std::move(list));
  return nullptr;
}

// The body is a map, so where these keys are set does not change the bytes;
// a key set before is replaced.
Err setShared(json::Any& body, const computeSharedOptions& o) {
  body.SetGiven({{"description", &o.description},
                 {"gpu", &o.gpu},
                 {"min_replicas", &o.minReplicas},
                 {"max_replicas", &o.maxReplicas},
                 {"auto_suspend_minutes", &o.autoSuspendMinutes}});
  // A worker-type conflict returns here, before the trailing keys are set. Both callers write *out
  // only on success, so the partly built body is dropped.
  if (Err e = setImages(body, o.workerImages)) return e;
  body.SetGiven({{"go_worker_image_id", &o.goWorkerImageID},
                 {"python_worker_image_id", &o.pythonWorkerImageID},
                 {"platform", &o.platform}});
  return nullptr;
}

// Required fields are checked by Create before this runs. cpu and memory_gib are always sent as
// integers.
Err computeCreateBody(const std::string& name, const std::string& specID, int64_t cpu, int64_t memoryGiB,
                      const std::vector<ComputeCreateOption>& opts, json::Any* out) {
  const auto o = applied<computeCreateOptions>(opts);
  json::Any body = textBody({{"name", &name}, {"spec_id", &specID}});
  body.Set("cpu", json::Any::Int(cpu));
  body.Set("memory_gib", json::Any::Int(memoryGiB));
  // A default of 10. setShared runs after this line, so an auto_suspend_minutes option given by
  // the caller replaces it.
  body.Set("auto_suspend_minutes", json::Any::Int(10));
  if (Err e = setShared(body, o)) return e;
  *out = std::move(body);
  return nullptr;
}

// Sets only what the options give. With no options the body is an empty map, and it is still sent
// with PUT.
Err computeUpdateBody(const std::vector<ComputeUpdateOption>& opts, json::Any* out) {
  const auto o = applied<computeUpdateOptions>(opts);
  json::Any body = json::Any::Map();
  body.SetGiven({{"name", &o.name}, {"spec_id", &o.specID}, {"cpu", &o.cpu}, {"memory_gib", &o.memoryGiB}});
  if (Err e = setShared(body, o)) return e;
  *out = std::move(body);
  return nullptr;
}

// The keys of a spec: a creation gives each of them (and the id), an update
// those it changes.
json::Any specBody(const computeSpecUpdateOptions& o) {
  json::Any body = json::Any::Map();
  body.SetGiven({{"kind", &o.kind},
                 {"family", &o.family},
                 {"family_name", &o.familyName},
                 {"family_name_en", &o.familyNameEN},
                 {"cpu_milli", &o.cpuMilli},
                 {"memory_mib", &o.memoryMiB},
                 {"gpu_count", &o.gpuCount},
                 {"gpu_memory_mib", &o.gpuMemoryMiB},
                 {"gpu_cores", &o.gpuCores}});
  // The only floating-point key, and it is set only when the option holds a value.
  if (o.creditPerHour) body.Set("credit_per_hour", json::Any::Double(*o.creditPerHour));
  body.SetText("description", o.description);
  body.SetBool("enabled", o.enabled);
  return body;
}

Err computeSpecBody(const std::string& specID, const std::string& kind, const std::string& family,
                    const std::string& familyName, const std::string& familyNameEN, int64_t cpuMilli, int64_t memoryMiB,
                    const std::vector<ComputeSpecOption>& opts, json::Any* out) {
  // The checks run in order and the first failure is returned, before any body is built or request
  // sent. An empty family reports ErrTypeRequired, and either name being empty reports
  // ErrNameRequired.
  if (specID.empty()) return ErrSpecIDRequired;
  if (kind.empty()) return ErrKindRequired;
  if (family.empty()) return ErrTypeRequired;
  if (familyName.empty() || familyNameEN.empty()) return ErrNameRequired;
  // Zero counts as missing for both cpuMilli and memoryMiB.
  if (cpuMilli == 0) return ErrCPURequired;
  if (memoryMiB == 0) return ErrMemoryRequired;
  *out = specBody({applied<computeSpecOptions>(opts), kind, family, familyName, familyNameEN, cpuMilli, memoryMiB});
  // The id is added after specBody, so only a creation body carries it. An update names the spec
  // in its path instead.
  out->Set("id", json::Any::String(specID));
  return nullptr;
}

// Has no required fields: any subset of the spec keys can be changed.
json::Any computeSpecUpdateBody(const std::vector<ComputeSpecUpdateOption>& opts) {
  return specBody(applied<computeSpecUpdateOptions>(opts));
}

// "a" passes, while " a", "a " and "" all fail: the value must already be trimmed.
bool trimmedNonEmpty(const std::string& s) { return !s.empty() && TrimSpace(s) == s; }

// Every response-shape failure in this file uses this one error name and differs only in its
// message.
Err responseInvalid(std::string message) { return NewError("ErrResponseInvalid", std::move(message)); }

/// The runtime list, the one result that must arrive inside an envelope:
/// its data is an object whose only member "runtimes" holds the records,
/// each decoded strictly and checked.
class strictComputeWorkerRuntimeList : public ResultTarget {
 public:
  // The constructor clears the caller's list, so it is empty before the request is sent.
  explicit strictComputeWorkerRuntimeList(RecordList<pb::ComputeWorkerRuntime>* runtimes);
  Err Decode(std::string_view data, std::string_view label) override;
  bool RequiresEnvelope() const override { return true; }
  /// The reading itself, without the label.
  Err UnmarshalJSON(std::string_view data);

 private:
  // Not owned: it points at the caller's list, which must outlive the target.
  RecordList<pb::ComputeWorkerRuntime>* runtimes_;
};

/// The worker-type/image/platform objects of a selection list: worker_type
/// and kind trimmed, worker_type taken from kind when empty, and
/// ErrWorkerTypeConflict when both are given and differ.
Err computeWorkerImageSelectionsBody(const WorkerImageSelections& images, json::Any* out) {
  json::Any list = json::Any::Array();
  for (const auto& image : images) {
    std::string workerType, imageID, platform;
    // A null element still yields an item, with empty worker_type, image_id and platform.
    if (image) {
      std::string_view type = TrimSpace(image->worker_type());
      std::string_view kind = TrimSpace(image->kind());
      // Worker_type " go " with an empty kind gives "go". Worker_type "go" with kind "py" fails
      // the whole list. image_id and platform are copied untrimmed.
      if (!type.empty() && !kind.empty() && type != kind) return ErrWorkerTypeConflict;
      workerType = std::string(type.empty() ? kind : type);
      imageID = image->image_id();
      platform = image->platform();
    }
    json::Any item = textBody({{"worker_type", &workerType}, {"image_id", &imageID}, {"platform", &platform}});
    list.Push(std::move(item));
  }
  *out = std::move(list);
  return nullptr;
}

/// The checks of one image (null for a null element), as ErrResponseInvalid;
/// index names it in the message.
Err validateComputeWorkerImage(const pb::WorkerImage* image, size_t index) {
  // The checks run in order and the first fault wins. For example, element 2 with worker_type " x"
  // reports "worker images[2] has invalid worker_type".
  const char* fault = nullptr;
  if (image == nullptr) {
    fault = "is null";
  } else if (!trimmedNonEmpty(image->worker_type())) {
    fault = "has invalid worker_type";
  } else if (!trimmedNonEmpty(image->image_key())) {
    fault = "has invalid image_key";
  } else if (image->type() != image->image_key()) {
    // The key is valid by now, so equality also makes the type valid.
    fault = "type must equal image_key";
  }
  if (fault == nullptr) return nullptr;
  return responseInvalid("worker images[" + std::to_string(index) + "] " + fault);
}

/// The first image that fails its checks. A held list had each image checked
/// as it was kept.
Err validateComputeWorkerImages(const RecordList<pb::WorkerImage>& images) {
  // A list that holds nothing passes. A null element inside a held list fails as "is null".
  if (!images) return nullptr;
  for (size_t i = 0; i < images->size(); ++i) {
    const auto& image = (*images)[i];
    if (Err e = validateComputeWorkerImage(image ? &*image : nullptr, i)) return e;
  }
  return nullptr;
}

/// One runtime record's checks; index names it in the message.
Err validateComputeWorkerRuntime(const pb::ComputeWorkerRuntime& runtime, size_t index) {
  const std::string prefix = "runtime data runtimes[" + std::to_string(index) + "] ";
  // Each of these five text fields must be non-empty and already trimmed. The first one that fails
  // is named in the message.
  const std::pair<const char*, const std::string*> texts[] = {
      {"compute_resource_id", &runtime.compute_resource_id()},
      {"worker_type", &runtime.worker_type()},
      {"status", &runtime.status()},
      {"created_at", &runtime.created_at()},
      {"updated_at", &runtime.updated_at()},
  };
  for (const auto& [name, value] : texts) {
    if (!trimmedNonEmpty(*value)) return responseInvalid(prefix + "has invalid " + name);
  }
  // Replica counts may be zero but not negative.
  if (runtime.desired_replicas() < 0 || runtime.current_replicas() < 0) {
    return responseInvalid(prefix + "has negative replicas");
  }
  return nullptr;
}

strictComputeWorkerRuntimeList::strictComputeWorkerRuntimeList(RecordList<pb::ComputeWorkerRuntime>* runtimes)
    : runtimes_(runtimes) {
  runtimes_->reset();
}

Err strictComputeWorkerRuntimeList::Decode(std::string_view data, std::string_view label) {
  if (Err e = UnmarshalJSON(data)) return WrapDecodeError(label, e);
  return nullptr;
}

Err strictComputeWorkerRuntimeList::UnmarshalJSON(std::string_view data) {
  json::Value root;
  // On a null root, Find yields no member, so the call fails below as missing runtimes.
  Err e = json::Parse(data, &root);
  // A null reads as an object without members.
  if (e == nullptr && !root.is_object() && !root.is_null()) e = CannotUnmarshal(root, "map[string]json.RawMessage");
  if (e != nullptr) return Wrap("runtime data must be an object: ", e);
  const json::Value* list = root.Find("runtimes");
  // Both an absent "runtimes" and a null "runtimes" are refused.
  if (list == nullptr || list->is_null()) return Errorf("runtime data is missing runtimes");
  // Any other member fails the whole reply, even next to a valid runtimes array:
  // {"runtimes":[],"x":1} is refused.
  for (const auto& member : root.members) {
    if (member.first != "runtimes") return Errorf("runtime data contains an unknown field");
  }
  if (!list->is_array()) {
    return Wrap("runtime data runtimes must be an array: ", CannotUnmarshal(*list, "[]json.RawMessage"));
  }
  // The records collect in a local vector, so *runtimes_ is assigned only once every item has
  // decoded and passed its checks. Until then it stays as the constructor cleared it, and an empty
  // array still assigns an empty list.
  std::vector<std::optional<pb::ComputeWorkerRuntime>> runtimes;
  for (size_t i = 0; i < list->items.size(); ++i) {
    pb::ComputeWorkerRuntime runtime;
    // A decode failure is wrapped with its index. A check failure below is returned as is, since
    // its message already names the index.
    if (Err err = DecodeRecordValue(list->items[i], &runtime)) {
      return Wrap("runtime data runtimes[" + std::to_string(i) + "]: ", err);
    }
    if (Err err = validateComputeWorkerRuntime(runtime, i)) return err;
    runtimes.emplace_back(std::move(runtime));
  }
  *runtimes_ = std::move(runtimes);
  return nullptr;
}

}  // namespace

Err ComputeService::List(const CallContext& ctx, RecordList<pb::ComputeResource>* out,
                         const std::vector<QueryOption>& opts) const {
  // With a null out the reply is still decoded and checked, into this local list that is then
  // dropped.
  RecordList<pb::ComputeResource> discarded;
  if (out == nullptr) out = &discarded;
  const std::string path = withQuery("/compute-resources", opts);
  // The list is cleared before sending, so a result from an earlier call cannot remain.
  out->reset();
  PlainListTarget target(ctx, out, "[]ComputeResource");
  return ws_.Call(ctx, "GET", path, nullptr, &target);
}

Err ComputeService::Specs(const CallContext& ctx, RecordList<pb::ComputeResourceSpec>* out) const {
  RecordList<pb::ComputeResourceSpec> discarded;
  if (out == nullptr) out = &discarded;
  out->reset();
  PlainListTarget target(ctx, out, "[]ComputeResourceSpec");
  return ws_.Call(ctx, "GET", "/compute-resource-specs", nullptr, &target);
}

Err ComputeService::SpecManagementPermission(const CallContext& ctx,
                                             pb::ComputeResourceSpecManagementPermission* out) const {
  return ws_.Call(ctx, "GET", "/compute-resource-specs/management-permission", nullptr, out);
}

Err ComputeService::CreateSpec(const CallContext& ctx, const std::string& specID, const std::string& kind,
                               const std::string& family, const std::string& familyName,
                               const std::string& familyNameEN, int64_t cpuMilli, int64_t memoryMiB,
                               pb::ComputeResourceSpec* out, const std::vector<ComputeSpecOption>& opts) const {
  json::Any body;
  // A missing required field returns before anything is sent.
  if (Err e = computeSpecBody(specID, kind, family, familyName, familyNameEN, cpuMilli, memoryMiB, opts, &body)) {
    return e;
  }
  return ws_.Call(ctx, "POST", "/compute-resource-specs", &body, out);
}

Err ComputeService::UpdateSpec(const CallContext& ctx, const std::string& specID, pb::ComputeResourceSpec* out,
                               const std::vector<ComputeSpecUpdateOption>& opts) const {
  std::string id;
  // pathID turns the id into a path segment or returns its error. In either case this happens
  // before any request is made.
  if (Err e = pathID(specID, &id)) return e;
  const json::Any body = computeSpecUpdateBody(opts);
  return ws_.Call(ctx, "PUT", "/compute-resource-specs/" + id, &body, out);
}

Err ComputeService::SetSpecEnabled(const CallContext& ctx, const std::string& specID, bool enabled,
                                   pb::ComputeResourceSpec* out) const {
  std::string id;
  if (Err e = pathID(specID, &id)) return e;
  json::Any body = json::Any::Map();
  // enabled is always sent, so false disables the spec explicitly.
  body.Set("enabled", json::Any::Bool(enabled));
  return ws_.Call(ctx, "PATCH", "/compute-resource-specs/" + id + "/enabled", &body, out);
}

Err ComputeService::Create(const CallContext& ctx, const std::string& name, const std::string& specID, int64_t cpu,
                           int64_t memoryGiB, pb::ComputeResource* out,
                           const std::vector<ComputeCreateOption>& opts) const {
  // These checks run in order and stop at the first missing value. Zero counts as missing for cpu
  // and memory.
  if (name.empty()) return ErrNameRequired;
  if (specID.empty()) return ErrSpecIDRequired;
  if (cpu == 0) return ErrCPURequired;
  if (memoryGiB == 0) return ErrMemoryRequired;
  json::Any body;
  if (Err e = computeCreateBody(name, specID, cpu, memoryGiB, opts, &body)) return e;
  return ws_.Call(ctx, "POST", "/compute-resources", &body, out);
}

Err ComputeService::WorkerImages(const CallContext& ctx, RecordList<pb::WorkerImage>* out,
                                 const std::vector<QueryOption>& opts) const {
  RecordList<pb::WorkerImage> discarded;
  if (out == nullptr) out = &discarded;
  const std::string path = withQuery("/compute-resources/worker-images", opts);
  out->reset();
  // Each image is checked as the target keeps it. The whole list is checked again after the call,
  // and any error from either check or the request clears out.
  PlainListTarget<pb::WorkerImage> target(ctx, out, "[]WorkerImage", validateComputeWorkerImage);
  Err e = ws_.Call(ctx, "GET", path, nullptr, &target);
  if (e == nullptr) e = validateComputeWorkerImages(*out);
  if (e != nullptr) out->reset();
  return e;
}

Err ComputeService::Get(const CallContext& ctx, const std::string& id, pb::ComputeResource* out) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  return ws_.Call(ctx, "GET", std::string(kResources) + seg, nullptr, out);
}

// Shared by Update and AdminUpdate, which differ only in the path base.
Err ComputeService::update(const CallContext& ctx, std::string_view base, const std::string& id,
                           pb::ComputeResource* out, const std::vector<ComputeUpdateOption>& opts) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  json::Any body;
  if (Err e = computeUpdateBody(opts, &body)) return e;
  return ws_.Call(ctx, "PUT", std::string(base) + seg, &body, out);
}

Err ComputeService::Update(const CallContext& ctx, const std::string& id, pb::ComputeResource* out,
                           const std::vector<ComputeUpdateOption>& opts) const {
  return update(ctx, kResources, id, out, opts);
}

Err ComputeService::AdoptLegacyOwnership(const CallContext& ctx, const std::string& id,
                                         pb::ComputeResourceOwnership* out) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  // An empty JSON object is sent rather than no body.
  const json::Any body = json::Any::Map();
  return ws_.Call(ctx, "POST", std::string(kResources) + seg + "/adopt-legacy-ownership", &body, out);
}

Err ComputeService::PreflightDelete(const CallContext& ctx, const std::string& id,
                                    pb::ComputeDeletePreflightResult* out) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  return ws_.Call(ctx, "GET", std::string(kResources) + seg + "/preflight-delete", nullptr, out);
}

Err ComputeService::remove(const CallContext& ctx, std::string_view base, const std::string& id,
                           const std::vector<QueryOption>& opts) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  // The query options are appended after the id segment. No result is passed, so the response data
  // is not read.
  return ws_.Call(ctx, "DELETE", withQuery(std::string(base) + seg, opts));
}

Err ComputeService::Delete(const CallContext& ctx, const std::string& id, const std::vector<QueryOption>& opts) const {
  return remove(ctx, kResources, id, opts);
}

Err ComputeService::postAction(const CallContext& ctx, std::string_view base, const std::string& id,
                               std::string_view action, pb::ComputeResource* out) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  // The action is sent with no body, and the reply is decoded into out as the changed resource.
  return ws_.Call(ctx, "POST", std::string(base) + seg + "/" + std::string(action), nullptr, out);
}

Err ComputeService::computeAction(const CallContext& ctx, const std::string& id, std::string_view action,
                                  pb::ComputeResource* out) const {
  return postAction(ctx, kResources, id, action, out);
}

Err ComputeService::adminComputeAction(const CallContext& ctx, const std::string& id, std::string_view action,
                                       pb::ComputeResource* out) const {
  return postAction(ctx, kAdminResources, id, action, out);
}

Err ComputeService::Suspend(const CallContext& ctx, const std::string& id, pb::ComputeResource* out) const {
  return computeAction(ctx, id, "suspend", out);
}

Err ComputeService::Resume(const CallContext& ctx, const std::string& id, pb::ComputeResource* out) const {
  return computeAction(ctx, id, "resume", out);
}

Err ComputeService::Retry(const CallContext& ctx, const std::string& id, pb::ComputeResource* out) const {
  return computeAction(ctx, id, "retry", out);
}

Err ComputeService::Metrics(const CallContext& ctx, const std::string& id, pb::ComputeMetricsResult* out) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  return ws_.Call(ctx, "GET", std::string(kResources) + seg + "/metrics", nullptr, out);
}

Err ComputeService::runtime(const CallContext& ctx, std::string_view base, const std::string& id,
                            RecordList<pb::ComputeWorkerRuntime>* out) const {
  RecordList<pb::ComputeWorkerRuntime> discarded;
  if (out == nullptr) out = &discarded;
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  // The target clears out as it is built, and fills it only after a reply that passes every check.
  strictComputeWorkerRuntimeList target(out);
  Err e = ws_.Call(ctx, "GET", std::string(base) + seg + "/runtime", nullptr, &target);
  // Also covers failures outside decoding, such as transport or HTTP errors, so out never keeps a
  // partial result.
  if (e != nullptr) out->reset();
  return e;
}

Err ComputeService::Runtime(const CallContext& ctx, const std::string& computeResourceID,
                            RecordList<pb::ComputeWorkerRuntime>* out) const {
  return runtime(ctx, kResources, computeResourceID, out);
}

Err ComputeService::AdminList(const CallContext& ctx, pb::AdminComputeResourceListResult* out,
                              const std::vector<QueryOption>& opts) const {
  // Unlike List, the reply goes into a single result message rather than a record list.
  return ws_.Call(ctx, "GET", withQuery("/admin/compute-resources", opts), nullptr, out);
}

Err ComputeService::AdminUpdate(const CallContext& ctx, const std::string& id, pb::ComputeResource* out,
                                const std::vector<ComputeUpdateOption>& opts) const {
  return update(ctx, kAdminResources, id, out, opts);
}

Err ComputeService::AdminRuntime(const CallContext& ctx, const std::string& computeResourceID,
                                 RecordList<pb::ComputeWorkerRuntime>* out) const {
  return runtime(ctx, kAdminResources, computeResourceID, out);
}

Err ComputeService::AdminPreflightDelete(const CallContext& ctx, const std::string& id,
                                         pb::ComputeDeletePreflightResult* out) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  // Uses the same suffix as PreflightDelete, under the admin base.
  return ws_.Call(ctx, "GET", std::string(kAdminResources) + seg + "/preflight-delete", nullptr, out);
}

Err ComputeService::AdminDelete(const CallContext& ctx, const std::string& id,
                                const std::vector<QueryOption>& opts) const {
  return remove(ctx, kAdminResources, id, opts);
}

// Suspend, resume and retry post the same action names as the user methods, under the admin base.
Err ComputeService::AdminSuspend(const CallContext& ctx, const std::string& id, pb::ComputeResource* out) const {
  return adminComputeAction(ctx, id, "suspend", out);
}

Err ComputeService::AdminResume(const CallContext& ctx, const std::string& id, pb::ComputeResource* out) const {
  return adminComputeAction(ctx, id, "resume", out);
}

Err ComputeService::AdminRetry(const CallContext& ctx, const std::string& id, pb::ComputeResource* out) const {
  return adminComputeAction(ctx, id, "retry", out);
}

}  // namespace dux::sdk

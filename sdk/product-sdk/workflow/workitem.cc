// The workitem catalog, the API service of a workitem and the dynamic
// services of WorkflowService.
#include "product-sdk/workflow/workitem.h"

#include <optional>
#include <string>
#include <string_view>

#include "product-sdk/plain.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"
#include "product-sdk/workflow/internal.h"
#include "product-sdk/workflow/workflow.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;
using workflow_internal::dynamicServiceInvokeBody;
using workflow_internal::workitemAPIServiceInvokeBody;
using workflow_internal::workitemAPIServicePublishBody;

namespace {

// Base of every catalog path: the list is a GET on it, one item a GET on it plus "/" and the
// checked node ID, and the API service calls go under that item's "/api-service".
constexpr char kCatalog[] = "/workflow/v2/workitems/catalog";

// A 32-bit integer member that null leaves as it is.
plain::Field int32Field(std::string_view name, int32_t* out) {
  // The closure keeps name as a view and out as a pointer, so both must outlive the Object call
  // that reads with this field.
  return plain::Field{name, [name, out](const json::Value& v, plain::Reader& r) -> Err {
                        // A null member counts as not given, so the target keeps what it held: 0
                        // for a fresh DynamicServiceInvokeSpec.
                        if (v.is_null()) return nullptr;
                        std::optional<int32_t> n;
                        // Any other value goes through the optional 32-bit reader; if that reader
                        // fails, its error is returned and the target is left untouched.
                        if (Err e = plain::OptInt32(name, &n).read(v, r)) return e;
                        *out = *n;
                        return nullptr;
                      }};
}

// The API service path of a workitem: the node ID checked first, then the
// version the call carries as its query (when it has one).
Err apiServicePath(const std::string& nodeID, std::string* out) {
  std::string n;
  // pathID checks the node ID and gives its path form; on error, out is left as it was. If that
  // form is n1, the path is /workflow/v2/workitems/catalog/n1/api-service.
  if (Err e = pathID(nodeID, &n)) return e;
  *out = std::string(kCatalog) + "/" + n + "/api-service";
  return nullptr;
}

}  // namespace

// --- inputs ---------------------------------------------------------------------

Err WorkitemAPIServicePublishSpec::Validate() const {
  if (Version.empty()) return ErrVersionRequired;
  return nullptr;
}

Err WorkitemAPIServiceInvokeSpec::Validate() const {
  if (ServiceName.empty()) return ErrServiceNameRequired;
  if (Type.empty()) return ErrTypeRequired;
  if (Version.empty()) return ErrVersionRequired;
  if (Payload.empty()) return ErrPayloadRequired;
  return nullptr;
}

// The version number is not checked: 0 is allowed and only leaves version_number out of the body.
Err DynamicServiceInvokeSpec::Validate() const {
  if (ServiceName.empty()) return ErrServiceNameRequired;
  if (Payload.empty()) return ErrPayloadRequired;
  return nullptr;
}

// The keys are the member names themselves, and the three limits are read as 64-bit integers.
Err ReadWorkitemAPIServicePublishSpec(const json::Value& v, std::string_view source,
                                      WorkitemAPIServicePublishSpec* out) {
  plain::Reader r(source);
  return r.Object(v, "product.WorkitemAPIServicePublishSpec",
                  {
                      plain::Text("Version", &out->Version),
                      plain::Text("ComputeResourceID", &out->ComputeResourceID),
                      plain::Int64("TimeoutSeconds", &out->TimeoutSeconds),
                      plain::Int64("MaxConcurrency", &out->MaxConcurrency),
                      plain::Int64("RateLimitPerMin", &out->RateLimitPerMin),
                  });
}

// Payload is read raw: its JSON text is taken from source, so an object payload arrives as its own
// text rather than as a string.
Err ReadWorkitemAPIServiceInvokeSpec(const json::Value& v, std::string_view source, WorkitemAPIServiceInvokeSpec* out) {
  plain::Reader r(source);
  return r.Object(v, "product.WorkitemAPIServiceInvokeSpec",
                  {
                      plain::Text("ServiceName", &out->ServiceName),
                      plain::Text("Type", &out->Type),
                      plain::Text("Version", &out->Version),
                      plain::Raw("Payload", &out->Payload),
                  });
}

Err ReadDynamicServiceInvokeSpec(const json::Value& v, std::string_view source, DynamicServiceInvokeSpec* out) {
  plain::Reader r(source);
  // VersionNumber goes through int32Field, so a null leaves 0 and anything else must pass the
  // 32-bit reader.
  return r.Object(v, "product.DynamicServiceInvokeSpec",
                  {
                      plain::Text("ServiceName", &out->ServiceName),
                      plain::Raw("Payload", &out->Payload),
                      int32Field("VersionNumber", &out->VersionNumber),
                  });
}

// Unlike the specs, the keys here are the snake_case names of the server's reply; result is kept
// as raw text so ToJSON can put it back as a value.
Err ReadDynamicServiceInvokeResult(const json::Value& v, std::string_view source, DynamicServiceInvokeResult* out) {
  plain::Reader r(source);
  return r.Object(v, "product.DynamicServiceInvokeResult",
                  {
                      plain::Text("case_id", &out->CaseID),
                      plain::Text("run_id", &out->RunID),
                      plain::Text("status", &out->Status),
                      plain::Raw("result", &out->Result),
                      plain::Text("error", &out->Error),
                      plain::Text("result_url", &out->ResultURL),
                  });
}

// case_id, run_id and status go through SetGiven, the other text members through SetNonEmpty;
// Result is put back as raw JSON, so a stored {"n":1} prints as an object and not as a quoted
// string.
json::Any DynamicServiceInvokeResult::ToJSON() const {
  json::Any o = json::Any::Struct();
  o.SetGiven({{"case_id", &CaseID}, {"run_id", &RunID}, {"status", &Status}});
  if (!Result.empty()) o.Set("result", json::Any::Raw(Result));
  o.SetNonEmpty("error", Error);
  o.SetNonEmpty("result_url", ResultURL);
  return o;
}

// --- bodies ----------------------------------------------------------------------

json::Any workflow_internal::workitemAPIServicePublishBody(const WorkitemAPIServicePublishSpec& spec) {
  // Worked example: Version v1 and TimeoutSeconds 30, with all else empty or zero, give
  // {"version":"v1","timeout_seconds":30}.
  json::Any body = textBody({{"version", &spec.Version}});
  body.SetNonEmpty("compute_resource_id", spec.ComputeResourceID);
  // Zero is "not given"; any other value, a negative one too, is sent.
  body.SetGiven({{"timeout_seconds", &spec.TimeoutSeconds},
                 {"max_concurrency", &spec.MaxConcurrency},
                 {"rate_limit_per_min", &spec.RateLimitPerMin}});
  return body;
}

json::Any workflow_internal::workitemAPIServiceInvokeBody(const WorkitemAPIServiceInvokeSpec& spec) {
  json::Any body = textBody({{"service_name", &spec.ServiceName}, {"type", &spec.Type}, {"version", &spec.Version}});
  // Text that is not one JSON value fails the encoding before anything is sent.
  body.Set("payload", json::Any::Raw(spec.Payload));
  return body;
}

json::Any workflow_internal::dynamicServiceInvokeBody(const DynamicServiceInvokeSpec& spec) {
  json::Any body = textBody({{"service_name", &spec.ServiceName}});
  body.Set("payload", json::Any::Raw(spec.Payload));
  // A zero version number leaves version_number out of the body.
  body.SetNonZero("version_number", spec.VersionNumber);
  return body;
}

// --- methods ---------------------------------------------------------------------

Err WorkflowService::WorkitemCatalog(const CallContext& ctx, pb::WorkitemCatalogList* out) const {
  return ws_.Call(ctx, "GET", kCatalog, nullptr, out);
}

Err WorkflowService::WorkitemCatalogItem(const CallContext& ctx, const std::string& nodeID,
                                         pb::WorkitemCatalogDetail* out) const {
  std::string n;
  // The node ID is checked before the request, so an ID that pathID refuses sends nothing and
  // leaves out unchanged.
  if (Err e = pathID(nodeID, &n)) return e;
  // The data is the workitem's description itself, read as the detail's item.
  WrappedRecordTarget target(*out, "item");
  return ws_.Call(ctx, "GET", std::string(kCatalog) + "/" + n, nullptr, &target);
}

Err WorkflowService::GetWorkitemAPIService(const CallContext& ctx, const std::string& nodeID,
                                           const std::string& version, pb::WorkitemAPIServiceEnvelope* out) const {
  std::string path;
  if (Err e = apiServicePath(nodeID, &path)) return e;
  // The path is checked before the version, so when both the node ID and the version are empty,
  // the node ID error is the one returned.
  if (version.empty()) return ErrVersionRequired;
  // The version travels as a query parameter, for example .../n1/api-service?version=v1 for
  // version v1.
  return ws_.Call(ctx, "GET", withQuery(path, {WithQueryParam("version", version)}), nullptr, out);
}

Err WorkflowService::PublishWorkitemAPIService(const CallContext& ctx, const std::string& nodeID,
                                               const WorkitemAPIServicePublishSpec& spec,
                                               pb::WorkitemAPIServiceEnvelope* out) const {
  std::string path;
  if (Err e = apiServicePath(nodeID, &path)) return e;
  // Validate runs only after the path is built, and the body is built only after both pass, so any
  // error here returns before a request is made.
  if (Err e = spec.Validate()) return e;
  json::Any body = workitemAPIServicePublishBody(spec);
  return ws_.Call(ctx, "POST", path, &body, out);
}

Err WorkflowService::InvokeWorkitemAPIService(const CallContext& ctx, const std::string& nodeID,
                                              const WorkitemAPIServiceInvokeSpec& spec,
                                              pb::WorkitemAPIServiceInvokeEnvelope* out) const {
  std::string path;
  if (Err e = apiServicePath(nodeID, &path)) return e;
  if (Err e = spec.Validate()) return e;
  json::Any body = workitemAPIServiceInvokeBody(spec);
  // The path is the same as for publishing, with /invoke added; the reply is read into the invoke
  // envelope.
  return ws_.Call(ctx, "POST", path + "/invoke", &body, out);
}

Err WorkflowService::InvokeDynamicService(const CallContext& ctx, const DynamicServiceInvokeSpec& spec,
                                          DynamicServiceInvokeResult* out) const {
  // The workspace is also a path segment here, so an empty one is refused
  // as a missing identifier before anything else.
  std::string w;
  if (Err e = pathID(ws_.workspaceID(), &w)) return e;
  // The spec is validated only after the workspace ID passes, so a missing workspace wins over a
  // missing service name.
  if (Err e = spec.Validate()) return e;
  return invokeDynamicService(ctx, "/workspaces/" + w + "/dynamic-services/invoke", spec, out);
}

Err WorkflowService::InvokeWorkflowDynamicService(const CallContext& ctx, const DynamicServiceInvokeSpec& spec,
                                                  DynamicServiceInvokeResult* out) const {
  // The workflow-level route carries no workspace segment, so only the spec is checked.
  if (Err e = spec.Validate()) return e;
  return invokeDynamicService(ctx, "/workflow/v2/dynamic-services/invoke", spec, out);
}

// Both invoke calls share this method and have validated the spec already. out is cleared first,
// so on any error the caller sees an empty result rather than an older one.
Err WorkflowService::invokeDynamicService(const CallContext& ctx, const std::string& path,
                                          const DynamicServiceInvokeSpec& spec, DynamicServiceInvokeResult* out) const {
  *out = DynamicServiceInvokeResult{};
  // Read apart and handed over whole: a reply that fails half way leaves
  // nothing of itself behind.
  DynamicServiceInvokeResult fresh;
  // The reader closes over fresh by reference; fresh lives until the end of this method, past the
  // Call that runs the reader.
  PlainTarget target([&fresh](const json::Value& v, std::string_view source) {
    return ReadDynamicServiceInvokeResult(v, source, &fresh);
  });
  json::Any body = dynamicServiceInvokeBody(spec);
  // On a failed call, out stays as the empty result set above.
  if (Err e = ws_.Call(ctx, "POST", path, &body, &target)) return e;
  *out = std::move(fresh);
  return nullptr;
}

Err WorkflowService::EnableWorkitemAPIService(const CallContext& ctx, const std::string& nodeID,
                                              const std::string& version, pb::WorkitemAPIServiceEnvelope* out) const {
  // Enable and disable differ only in the last path segment passed down.
  return setWorkitemAPIServiceEnabled(ctx, nodeID, version, "enable", out);
}

Err WorkflowService::DisableWorkitemAPIService(const CallContext& ctx, const std::string& nodeID,
                                               const std::string& version, pb::WorkitemAPIServiceEnvelope* out) const {
  return setWorkitemAPIServiceEnabled(ctx, nodeID, version, "disable", out);
}

Err WorkflowService::setWorkitemAPIServiceEnabled(const CallContext& ctx, const std::string& nodeID,
                                                  const std::string& version, std::string_view action,
                                                  pb::WorkitemAPIServiceEnvelope* out) const {
  std::string path;
  if (Err e = apiServicePath(nodeID, &path)) return e;
  // As in GetWorkitemAPIService, the node ID error comes before the version error.
  if (version.empty()) return ErrVersionRequired;
  // Always a body, the empty object: the server reads one.
  json::Any body = json::Any::Map();
  // For a node ID that pathID keeps as n1, version v1 and action enable, this posts {} to
  // .../catalog/n1/api-service/enable?version=v1.
  return ws_.Call(ctx, "POST", withQuery(path + "/" + std::string(action), {WithQueryParam("version", version)}), &body,
                  out);
}

}  // namespace dux::sdk

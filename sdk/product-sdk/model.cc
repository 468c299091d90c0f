/*
 * Builds and sends the workspace-scoped requests of the model catalogue and of each provider
 * kind's backends, endpoints and router. Each public method first checks its required arguments
 * and returns the matching Err before any request is made. It then escapes identifiers into path
 * segments with pathID and turns the applied options into a JSON map body through the builders
 * below. Path, body and output then go to the workspaceService's Call. ProviderBackendService
 * branches on its base path: the parser kind decodes lists through parserList, reports deletions
 * and status changes as a success flag only, and refuses backend probing.
 */
#include "product-sdk/model.h"

#include <google/protobuf/repeated_ptr_field.h>

#include "product-sdk/options.h"
#include "product-sdk/records.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using options_internal::applied;

// The service is built from this client's address and the workspace ID, so every call it makes is
// scoped to that workspace.
ModelService Client::Models(std::string workspaceID) const { return ModelService(this, std::move(workspaceID)); }

namespace {

// A map, so the keys each body adds land where they sort. The mime types
// are left to the caller: a creation sends them for one kind only.
json::Any providerBackendSharedBody(const providerBackendSharedOptions& o) {
  json::Any body = json::Any::Map();
  // Each key goes in only when its option was given. Under the header's rule, a given empty text
  // or 0 is still sent, but models is left out when its list is empty; Create relies on that to
  // detect a backend without models.
  body.SetGiven({{"reasoning_control_protocol", &o.reasoningControlProtocol},
                 {"api_key", &o.apiKey},
                 {"timeout_seconds", &o.timeoutSeconds},
                 {"models", &o.models}});
  return body;
}

// The name goes in unconditionally, even when empty, so the callers check it first. Type and
// address follow only when their options were given.
json::Any providerBackendBody(const std::string& name, const providerBackendOptions& o) {
  json::Any body = providerBackendSharedBody(o);
  body.Set("name", json::Any::String(name));
  body.SetText("type", o.providerType);
  body.SetText("address", o.address);
  return body;
}

// Unlike the creation body, name is optional here and the media types go in for every kind,
// through SetNonEmpty, so an empty list is left out.
json::Any providerBackendUpdateBody(const providerBackendUpdateOptions& o) {
  json::Any body = providerBackendSharedBody(o);
  body.SetText("name", o.name);
  body.SetNonEmpty("supported_mime_types", o.supportedMimeTypes);
  return body;
}

// With no router options every key is skipped and the body is {}, which still replaces the router
// settings through PUT.
json::Any routerBody(const routerOptions& o) {
  json::Any body = json::Any::Map();
  body.SetGiven({{"strategy", &o.strategy},
                 {"health_check_interval", &o.healthCheckInterval},
                 {"max_retries", &o.maxRetries},
                 {"session_affinity", &o.sessionAffinity}});
  return body;
}

// A parser list arrives as a bare array of records; absent data is an empty
// list. An element that does not read stops the reading, and the elements
// read before it stay in the list.
template <typename Record>
class parserList : public ResultTarget {
 public:
  // Clearing on construction means that if the call fails before Decode runs, the caller's list is
  // empty instead of holding stale records.
  explicit parserList(google::protobuf::RepeatedPtrField<Record>* list) : list_(list) { list_->Clear(); }

  Err Decode(std::string_view data, std::string_view label) override {
    json::Value v;
    Err e = json::Parse(data, &v);
    // Only an array or null is accepted; null leaves the list empty. An object or scalar becomes a
    // type error, and so does a wrapped reply such as {"backends": [...]}.
    if (e == nullptr && !v.is_array() && !v.is_null()) {
      e = json::UnmarshalTypeError(json::KindName(v.kind), "Go value of type []json.RawMessage");
    }
    if (e != nullptr) return WrapDecodeError(label, e);
    // The list is cleared again so it holds only this response's records. Reserve uses the element
    // count so the adds below do not reallocate.
    list_->Clear();
    list_->Reserve(static_cast<int>(v.items.size()));
    for (size_t i = 0; i < v.items.size(); ++i) {
      Record record;
      // A failing element is labelled with its index, so the element at index 2 is reported under
      // label + "[2]".
      if (Err itemErr = DecodeRecordValue(v.items[i], &record)) {
        return WrapDecodeError(std::string(label) + "[" + std::to_string(i) + "]", itemErr);
      }
      *list_->Add() = std::move(record);
    }
    return nullptr;
  }

  bool AcceptMissingData() override {
    list_->Clear();
    return true;
  }

 private:
  google::protobuf::RepeatedPtrField<Record>* list_;
};

using parserBackendList = parserList<pb::ProviderBackend>;
using parserEndpointList = parserList<pb::ProviderEndpoint>;

// The escaped backend and endpoint segments; either one empty is ErrIDRequired.
Err providerEndpointPath(const std::string& backendID, const std::string& endpointID, std::string* backend,
                         std::string* endpoint) {
  // The backend ID is checked first, so when both IDs are empty the error concerns the backend.
  if (Err e = pathID(backendID, backend)) return e;
  return pathID(endpointID, endpoint);
}

}  // namespace

Err ModelService::List(const CallContext& ctx, pb::ProviderModelListResult* out,
                       const std::vector<QueryOption>& options) const {
  // withQuery appends the query the options build to the fixed path.
  return ws_.Call(ctx, "GET", withQuery("/models", options), nullptr, out);
}

Err ModelService::ListEmbeddingModels(const CallContext& ctx, pb::ProviderModelListResult* out) const {
  return ws_.Call(ctx, "GET", "/embedding/models", nullptr, out);
}

Err ModelService::SetupLLMBackend(const CallContext& ctx, const std::string& name, const std::string& address,
                                  const std::vector<std::string>& models, pb::ProviderSetupBackendResult* out,
                                  const std::vector<ProviderBackendOption>& options) const {
  // The checks run in this order, so an empty name is reported even when address and models are
  // empty too.
  if (name.empty()) return ErrNameRequired;
  if (address.empty()) return ErrAddressRequired;
  if (models.empty()) return ErrModelsRequired;
  json::Any body = providerBackendBody(name, applied<providerBackendOptions>(options));
  // These are set after the builder so the arguments overwrite any address or models option.
  // models goes in as an array even where the option path would have left it out.
  body.Set("address", json::Any::String(address));
  body.Set("models", json::StringArray(models));
  return ws_.Call(ctx, "POST", "/llm/setup", &body, out);
}

Err ModelService::probe(const CallContext& ctx, const std::string& path, const std::string& address,
                        pb::ProviderProbeModelsResult* out, const std::vector<ProviderBackendOption>& options) const {
  if (address.empty()) return ErrAddressRequired;
  // Only the API key is read from the options; type, models and the other backend options are
  // ignored here. The key goes in only when its option was given.
  json::Any body = textBody({{"address", &address}});
  body.SetText("api_key", applied<providerBackendOptions>(options).apiKey);
  return ws_.Call(ctx, "POST", path, &body, out);
}

Err ModelService::ProbeLLMModels(const CallContext& ctx, const std::string& address, pb::ProviderProbeModelsResult* out,
                                 const std::vector<ProviderBackendOption>& options) const {
  return probe(ctx, "/llm/probe-models", address, out, options);
}

Err ModelService::ProbeEmbeddingModels(const CallContext& ctx, const std::string& address,
                                       pb::ProviderProbeModelsResult* out,
                                       const std::vector<ProviderBackendOption>& options) const {
  return probe(ctx, "/embedding/probe-models", address, out, options);
}

Err ProviderBackendService::List(const CallContext& ctx, pb::ProviderBackendListResult* out) const {
  const std::string path = basePath_ + "/backends";
  // Other kinds decode the whole result message; the parser kind's bare array is read into the
  // result's repeated backends field.
  if (!isParser()) return ws_.Call(ctx, "GET", path, nullptr, out);
  // When out is null, the parser target still needs a list to fill, so a local result absorbs the
  // records. The response is still decoded and any decoding error is still returned.
  pb::ProviderBackendListResult unused;
  parserBackendList target(out != nullptr ? out->mutable_backends() : unused.mutable_backends());
  return ws_.Call(ctx, "GET", path, nullptr, &target);
}

Err ProviderBackendService::Create(const CallContext& ctx, const std::string& name, pb::ProviderBackend* out,
                                   const std::vector<ProviderBackendOption>& options) const {
  if (name.empty()) return ErrNameRequired;
  // The applied options are kept because the parser branch reads the media types after the body is
  // built.
  const auto o = applied<providerBackendOptions>(options);
  json::Any body = providerBackendBody(name, o);
  // The parser kind skips the models check and adds media types. Every other kind needs the models
  // key to be present, so no Models option, or one with an empty list, gives ErrModelsRequired
  // before any request.
  if (isParser()) {
    body.SetNonEmpty("supported_mime_types", o.supportedMimeTypes);
  } else if (body.Find("models") == nullptr) {
    return ErrModelsRequired;
  }
  return ws_.Call(ctx, "POST", basePath_ + "/backends", &body, out);
}

Err ProviderBackendService::Get(const CallContext& ctx, const std::string& id, pb::ProviderBackend* out) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  return ws_.Call(ctx, "GET", basePath_ + "/backends/" + seg, nullptr, out);
}

Err ProviderBackendService::Update(const CallContext& ctx, const std::string& id, pb::ProviderBackend* out,
                                   const std::vector<ProviderBackendUpdateOption>& options) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  // No field is required. With no options the body is {}.
  json::Any body = providerBackendUpdateBody(applied<providerBackendUpdateOptions>(options));
  return ws_.Call(ctx, "PUT", basePath_ + "/backends/" + seg, &body, out);
}

Err ProviderBackendService::mutate(const CallContext& ctx, std::string_view method, const std::string& path,
                                   const json::Any* body, pb::ProviderMutationResult* out) const {
  // Other kinds decode the reply into out like any call.
  if (!isParser()) return ws_.Call(ctx, method, path, body, out);
  // Whatever the parser kind answers on success, the data is not read.
  if (out != nullptr) out->Clear();
  // No output target is passed, so the reply's data is never decoded. out was cleared first, so it
  // ends holding only the success flag, and the flag is true exactly when Call returned no error.
  Err e = ws_.Call(ctx, method, path, body);
  if (out != nullptr) out->set_success(e == nullptr);
  return e;
}

Err ProviderBackendService::Delete(const CallContext& ctx, const std::string& id,
                                   pb::ProviderMutationResult* out) const {
  std::string seg;
  if (Err e = pathID(id, &seg)) return e;
  return mutate(ctx, "DELETE", basePath_ + "/backends/" + seg, nullptr, out);
}

Err ProviderBackendService::CreateEndpoint(const CallContext& ctx, const std::string& backendID,
                                           const std::string& address, pb::ProviderEndpoint* out) const {
  std::string seg;
  if (Err e = pathID(backendID, &seg)) return e;
  // The backend ID is validated before the address, so an empty ID wins when both are missing.
  if (address.empty()) return ErrAddressRequired;
  json::Any body = textBody({{"address", &address}});
  return ws_.Call(ctx, "POST", basePath_ + "/backends/" + seg + "/endpoints", &body, out);
}

Err ProviderBackendService::ListEndpoints(const CallContext& ctx, const std::string& backendID,
                                          pb::ProviderEndpointListResult* out) const {
  std::string seg;
  if (Err e = pathID(backendID, &seg)) return e;
  const std::string path = basePath_ + "/backends/" + seg + "/endpoints";
  if (!isParser()) return ws_.Call(ctx, "GET", path, nullptr, out);
  pb::ProviderEndpointListResult unused;
  parserEndpointList target(out != nullptr ? out->mutable_endpoints() : unused.mutable_endpoints());
  return ws_.Call(ctx, "GET", path, nullptr, &target);
}

Err ProviderBackendService::SetEndpointStatus(const CallContext& ctx, const std::string& backendID,
                                              const std::string& endpointID, const std::string& status,
                                              pb::ProviderMutationResult* out) const {
  std::string backend, endpoint;
  if (Err e = providerEndpointPath(backendID, endpointID, &backend, &endpoint)) return e;
  // The status is checked only after both IDs, so an empty ID is reported ahead of an empty
  // status.
  if (status.empty()) return ErrStatusRequired;
  json::Any body = textBody({{"status", &status}});
  return mutate(ctx, "PUT", basePath_ + "/backends/" + backend + "/endpoints/" + endpoint + "/status", &body, out);
}

Err ProviderBackendService::Router(const CallContext& ctx, pb::ProviderRouterConfig* out) const {
  return ws_.Call(ctx, "GET", basePath_ + "/router", nullptr, out);
}

Err ProviderBackendService::UpdateRouter(const CallContext& ctx, pb::ProviderRouterConfig* out,
                                         const std::vector<RouterOption>& options) const {
  // Only the router keys the options set are sent.
  json::Any body = routerBody(applied<routerOptions>(options));
  return ws_.Call(ctx, "PUT", basePath_ + "/router", &body, out);
}

Err ProviderBackendService::ProbeBackendModels(const CallContext& ctx, const std::string& backendID,
                                               pb::ProviderProbeModelsResult* out,
                                               const std::vector<ProviderBackendOption>& options) const {
  std::string seg;
  if (Err e = pathID(backendID, &seg)) return e;
  // The ID is checked first, so an empty backend ID gives ErrIDRequired even for the parser kind.
  if (isParser()) {
    return NewError("ErrUnsupportedOperation", "provider kind does not support backend model probe: parser");
  }
  json::Any body = json::Any::Map();
  body.SetText("api_key", applied<providerBackendOptions>(options).apiKey);
  // SetText adds the key only when the API key option was given. A missing option gives
  // ErrAPIKeyRequired, while an option holding empty text passes.
  if (body.Find("api_key") == nullptr) return ErrAPIKeyRequired;
  return ws_.Call(ctx, "POST", basePath_ + "/backends/" + seg + "/probe-models", &body, out);
}

}  // namespace dux::sdk

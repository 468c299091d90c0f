// ModelService: the model catalogue, the one-step language-model setup and
// the probing of a provider address for its models; and
// ProviderBackendService: the backends of one provider kind (language model,
// embedding or parser) with their endpoints, the kind's router settings and
// the probing of a stored backend. Every call is scoped to a workspace;
// identifiers travel in the path, each escaped as one segment.
//
// The parser kind answers differently: its backend and endpoint lists arrive
// as bare arrays (absent data meaning none), its deletions and status changes
// carry nothing worth reading, and it cannot be probed for models.
#ifndef DUX_SDK_MODEL_H_
#define DUX_SDK_MODEL_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/options.h"
#include "product/model.pb.h"

namespace dux::sdk {

/// The optional keys a backend's creation and update share: a set text or number is sent also when
/// empty or 0; a list only when it has at least one element. A later option
/// replaces an earlier one, lists included.
struct providerBackendSharedOptions {
  std::optional<std::string> reasoningControlProtocol;
  std::optional<std::string> apiKey;
  std::optional<int32_t> timeoutSeconds;
  std::vector<std::string> models;
  std::vector<std::string> supportedMimeTypes;
};

/// The setters of the shared options, named <Prefix><Member> and sent as
/// the key noted: ReasoningControlProtocol ("reasoning_control_protocol"),
/// APIKey ("api_key"), TimeoutSeconds ("timeout_seconds"), Models ("models")
/// and SupportedMimeTypes ("supported_mime_types").
#define DUX_SDK_PROVIDER_BACKEND_SHARED_OPTIONS(Option, Prefix)                                    \
  DUX_SDK_OPTION(Option, Prefix##ReasoningControlProtocol, std::string, reasoningControlProtocol); \
  DUX_SDK_OPTION(Option, Prefix##APIKey, std::string, apiKey);                                     \
  DUX_SDK_OPTION(Option, Prefix##TimeoutSeconds, int32_t, timeoutSeconds);                         \
  DUX_SDK_OPTION(Option, Prefix##Models, std::vector<std::string>, models);                        \
  DUX_SDK_OPTION(Option, Prefix##SupportedMimeTypes, std::vector<std::string>, supportedMimeTypes)

struct providerBackendOptions : providerBackendSharedOptions {
  std::optional<std::string> providerType;
  std::optional<std::string> address;
};
using ProviderBackendOption = std::function<void(providerBackendOptions&)>;
DUX_SDK_OPTION(ProviderBackendOption, WithProviderBackendType, std::string, providerType);  // "type"
DUX_SDK_OPTION(ProviderBackendOption, WithProviderBackendAddress, std::string, address);    // "address"
/// WithProviderBackendSupportedMimeTypes ("supported_mime_types") is sent by
/// the parser kind's Create only.
DUX_SDK_PROVIDER_BACKEND_SHARED_OPTIONS(ProviderBackendOption, WithProviderBackend);

struct providerBackendUpdateOptions : providerBackendSharedOptions {
  std::optional<std::string> name;
};
using ProviderBackendUpdateOption = std::function<void(providerBackendUpdateOptions&)>;
DUX_SDK_OPTION(ProviderBackendUpdateOption, WithProviderBackendUpdateName, std::string, name);
DUX_SDK_PROVIDER_BACKEND_SHARED_OPTIONS(ProviderBackendUpdateOption, WithProviderBackendUpdate);
#undef DUX_SDK_PROVIDER_BACKEND_SHARED_OPTIONS

struct routerOptions {
  std::optional<std::string> strategy;
  std::optional<int32_t> healthCheckInterval;
  std::optional<int32_t> maxRetries;
  std::optional<bool> sessionAffinity;
};
using RouterOption = std::function<void(routerOptions&)>;
DUX_SDK_OPTION(RouterOption, WithRouterStrategy, std::string, strategy);
DUX_SDK_OPTION(RouterOption, WithRouterHealthCheckInterval, int32_t, healthCheckInterval);
DUX_SDK_OPTION(RouterOption, WithRouterMaxRetries, int32_t, maxRetries);
DUX_SDK_OPTION(RouterOption, WithRouterSessionAffinity, bool, sessionAffinity);

/// The backends of one provider kind, below its base path.
class ProviderBackendService {
 public:
  ProviderBackendService(const Client* client, std::string workspaceID, std::string basePath)
      : ws_(client, std::move(workspaceID)), basePath_(std::move(basePath)) {}

  /// "/llm", "/embedding" or "/parser".
  const std::string& basePath() const { return basePath_; }

  /// GET {base}/backends; the parser kind reads a bare array.
  Err List(const CallContext& ctx, ::tidewell::sdk::product::ProviderBackendListResult* out) const;
  /// POST {base}/backends. Refuses an empty name; every kind but parser
  /// refuses a backend without models. Only the parser kind sends media types.
  Err Create(const CallContext& ctx, const std::string& name, ::tidewell::sdk::product::ProviderBackend* out,
             const std::vector<ProviderBackendOption>& options = {}) const;
  /// GET {base}/backends/{id}
  Err Get(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ProviderBackend* out) const;
  /// PUT {base}/backends/{id} with the keys the options set ({} with none).
  Err Update(const CallContext& ctx, const std::string& id, ::tidewell::sdk::product::ProviderBackend* out,
             const std::vector<ProviderBackendUpdateOption>& options = {}) const;
  /// DELETE {base}/backends/{id}. The parser kind reads no data: its result
  /// says whether the call succeeded.
  Err Delete(const CallContext& ctx, const std::string& id,
             ::tidewell::sdk::product::ProviderMutationResult* out) const;
  /// POST {base}/backends/{backendID}/endpoints {"address": address}
  Err CreateEndpoint(const CallContext& ctx, const std::string& backendID, const std::string& address,
                     ::tidewell::sdk::product::ProviderEndpoint* out) const;
  /// GET {base}/backends/{backendID}/endpoints; the parser kind reads a bare array.
  Err ListEndpoints(const CallContext& ctx, const std::string& backendID,
                    ::tidewell::sdk::product::ProviderEndpointListResult* out) const;
  /// PUT {base}/backends/{backendID}/endpoints/{endpointID}/status {"status": status};
  /// the parser kind as Delete.
  Err SetEndpointStatus(const CallContext& ctx, const std::string& backendID, const std::string& endpointID,
                        const std::string& status, ::tidewell::sdk::product::ProviderMutationResult* out) const;
  /// GET {base}/router
  Err Router(const CallContext& ctx, ::tidewell::sdk::product::ProviderRouterConfig* out) const;
  /// PUT {base}/router with the keys the options set ({} with none).
  Err UpdateRouter(const CallContext& ctx, ::tidewell::sdk::product::ProviderRouterConfig* out,
                   const std::vector<RouterOption>& options = {}) const;
  /// POST {base}/backends/{backendID}/probe-models {"api_key": ...}. The
  /// parser kind refuses (ErrUnsupportedOperation); the others need an API
  /// key option, empty text included.
  Err ProbeBackendModels(const CallContext& ctx, const std::string& backendID,
                         ::tidewell::sdk::product::ProviderProbeModelsResult* out,
                         const std::vector<ProviderBackendOption>& options = {}) const;

 private:
  bool isParser() const { return basePath_ == "/parser"; }
  /// The request of a deletion or status change.
  Err mutate(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
             ::tidewell::sdk::product::ProviderMutationResult* out) const;

  workspaceService ws_;
  std::string basePath_;
};

class ModelService {
 public:
  ModelService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  /// GET /models, with the query the options build.
  Err List(const CallContext& ctx, ::tidewell::sdk::product::ProviderModelListResult* out,
           const std::vector<QueryOption>& options = {}) const;
  /// GET /embedding/models
  Err ListEmbeddingModels(const CallContext& ctx, ::tidewell::sdk::product::ProviderModelListResult* out) const;
  /// POST /llm/setup: the backend the options describe, with this name,
  /// address and models (which replace the options' own). Refuses an empty
  /// name, address or model list, in that order.
  Err SetupLLMBackend(const CallContext& ctx, const std::string& name, const std::string& address,
                      const std::vector<std::string>& models, ::tidewell::sdk::product::ProviderSetupBackendResult* out,
                      const std::vector<ProviderBackendOption>& options = {}) const;
  /// POST /llm/probe-models {"address": address}, plus "api_key" when given.
  Err ProbeLLMModels(const CallContext& ctx, const std::string& address,
                     ::tidewell::sdk::product::ProviderProbeModelsResult* out,
                     const std::vector<ProviderBackendOption>& options = {}) const;
  /// POST /embedding/probe-models, as ProbeLLMModels.
  Err ProbeEmbeddingModels(const CallContext& ctx, const std::string& address,
                           ::tidewell::sdk::product::ProviderProbeModelsResult* out,
                           const std::vector<ProviderBackendOption>& options = {}) const;

  ProviderBackendService LLMBackends() const { return backends("/llm"); }
  ProviderBackendService EmbeddingBackends() const { return backends("/embedding"); }
  ProviderBackendService ParserBackends() const { return backends("/parser"); }

 private:
  ProviderBackendService backends(std::string basePath) const {
    return ProviderBackendService(ws_.client(), ws_.workspaceID(), std::move(basePath));
  }
  Err probe(const CallContext& ctx, const std::string& path, const std::string& address,
            ::tidewell::sdk::product::ProviderProbeModelsResult* out,
            const std::vector<ProviderBackendOption>& options) const;

  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_MODEL_H_

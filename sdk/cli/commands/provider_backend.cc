// The `provider-backend` command group: the backends of one provider kind,
// chosen by --kind, with their endpoints, the kind's router settings and the
// probing of a stored backend. The handlers pass no SDK options, so update
// and update-router send {}, create succeeds for the parser kind only (the
// other kinds need models), and probe-backend-models, which needs an API key,
// never sends anything.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/model.h"

namespace dux::cli {
namespace {

namespace pb = tidewell::sdk::product;

// The lower-case form of a kind as far as it can name one: ASCII letters,
// and the one capital outside ASCII whose lower-case form is a letter of
// "parser" or "embedding" (CAPITAL I WITH DOT ABOVE, lower-cased to i).
// Nothing is trimmed, so "parser " is no parser.
std::string lowerKind(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch >= 'A' && ch <= 'Z') {
      out += static_cast<char>(ch - 'A' + 'a');
    } else if (s.compare(i, 2, "\xC4\xB0") == 0) {
      out += 'i';
      i += 1;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

// Every word's --workspace-id comes first, then its --kind.
std::string& KindFlag(Command& c) {
  c.WorkspaceFlag();
  return c.Text("kind", "Backend kind: llm|embedding|parser", "llm");
}

// parser and embedding name their kinds; any other value, an empty one
// included, is the language-model kind.
sdk::ProviderBackendService providerBackendService(const Command& c, const std::string& kind) {
  sdk::ModelService models = c.client().Models(c.ws());
  const std::string k = lowerKind(kind);
  if (k == "parser") return models.ParserBackends();
  if (k == "embedding") return models.EmbeddingBackends();
  return models.LLMBackends();
}

Err runProviderBackendServiceList(Command& c) {
  auto& kind = KindFlag(c);
  if (auto e = c.Parse()) return e;
  pb::ProviderBackendListResult r;
  return c.Result(providerBackendService(c, kind).List(c.call(), &r), r);
}

Err runProviderBackendServiceCreate(Command& c) {
  auto& kind = KindFlag(c);
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::ProviderBackend r;
  return c.Result(providerBackendService(c, kind).Create(c.call(), name, &r), r);
}

Err runProviderBackendServiceGet(Command& c) {
  auto& kind = KindFlag(c);
  auto& id = c.Text("id", "id");
  if (auto e = c.Parse()) return e;
  pb::ProviderBackend r;
  return c.Result(providerBackendService(c, kind).Get(c.call(), id, &r), r);
}

Err runProviderBackendServiceUpdate(Command& c) {
  auto& kind = KindFlag(c);
  auto& id = c.Text("id", "id");
  if (auto e = c.Parse()) return e;
  pb::ProviderBackend r;
  return c.Result(providerBackendService(c, kind).Update(c.call(), id, &r), r);
}

Err runProviderBackendServiceDelete(Command& c) {
  auto& kind = KindFlag(c);
  auto& id = c.Text("id", "id");
  if (auto e = c.Parse()) return e;
  pb::ProviderMutationResult r;
  return c.Result(providerBackendService(c, kind).Delete(c.call(), id, &r), r);
}

Err runProviderBackendServiceCreateEndpoint(Command& c) {
  auto& kind = KindFlag(c);
  auto& backendID = c.Text("backend-id", "backendID");
  auto& address = c.Text("address", "address");
  if (auto e = c.Parse()) return e;
  pb::ProviderEndpoint r;
  return c.Result(providerBackendService(c, kind).CreateEndpoint(c.call(), backendID, address, &r), r);
}

Err runProviderBackendServiceListEndpoints(Command& c) {
  auto& kind = KindFlag(c);
  auto& backendID = c.Text("backend-id", "backendID");
  if (auto e = c.Parse()) return e;
  pb::ProviderEndpointListResult r;
  return c.Result(providerBackendService(c, kind).ListEndpoints(c.call(), backendID, &r), r);
}

Err runProviderBackendServiceSetEndpointStatus(Command& c) {
  auto& kind = KindFlag(c);
  auto& backendID = c.Text("backend-id", "backendID");
  auto& endpointID = c.Text("endpoint-id", "endpointID");
  auto& status = c.Text("status", "status");
  if (auto e = c.Parse()) return e;
  pb::ProviderMutationResult r;
  return c.Result(providerBackendService(c, kind).SetEndpointStatus(c.call(), backendID, endpointID, status, &r),
                  r);
}

Err runProviderBackendServiceRouter(Command& c) {
  auto& kind = KindFlag(c);
  if (auto e = c.Parse()) return e;
  pb::ProviderRouterConfig r;
  return c.Result(providerBackendService(c, kind).Router(c.call(), &r), r);
}

Err runProviderBackendServiceUpdateRouter(Command& c) {
  auto& kind = KindFlag(c);
  if (auto e = c.Parse()) return e;
  pb::ProviderRouterConfig r;
  return c.Result(providerBackendService(c, kind).UpdateRouter(c.call(), &r), r);
}

Err runProviderBackendServiceProbeBackendModels(Command& c) {
  auto& kind = KindFlag(c);
  auto& backendID = c.Text("backend-id", "backendID");
  if (auto e = c.Parse()) return e;
  pb::ProviderProbeModelsResult r;
  return c.Result(providerBackendService(c, kind).ProbeBackendModels(c.call(), backendID, &r), r);
}

constexpr Row kProviderBackendRows[] = {
    {"list", "List", runProviderBackendServiceList},
    {"create", "Create", runProviderBackendServiceCreate},
    {"get", "Get", runProviderBackendServiceGet},
    {"update", "Update", runProviderBackendServiceUpdate},
    {"delete", "Delete", runProviderBackendServiceDelete},
    {"create-endpoint", "CreateEndpoint", runProviderBackendServiceCreateEndpoint},
    {"list-endpoints", "ListEndpoints", runProviderBackendServiceListEndpoints},
    {"set-endpoint-status", "SetEndpointStatus", runProviderBackendServiceSetEndpointStatus},
    {"router", "Router", runProviderBackendServiceRouter},
    {"update-router", "UpdateRouter", runProviderBackendServiceUpdateRouter},
    {"probe-backend-models", "ProbeBackendModels", runProviderBackendServiceProbeBackendModels},
};

}  // namespace

const Group kProviderBackendGroup{
    .word = "provider-backend",
    .service = "ProviderBackendService",
    .summary = "ProviderBackendService (--kind llm|embedding|parser)",
    .rows = kProviderBackendRows,
};

}  // namespace dux::cli

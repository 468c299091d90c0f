// The `provider-backend` command group: the backends of one provider kind,
// chosen by --kind, with their endpoints, the kind's router settings and the
// probing of a stored backend. The handlers pass no SDK options, so update
// and update-router send {}, create succeeds for the parser kind only (the
// other kinds need models), and probe-backend-models, which needs an API key,
// never sends anything.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"
#include "product-sdk/model.h"

namespace dux::cli {
namespace {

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

constexpr TextArg kName{"name", "name"};
constexpr TextArg kID{"id", "id"};
constexpr TextArg kBackendID{"backend-id", "backendID"};
constexpr TextArg kAddress{"address", "address"};
constexpr TextArg kEndpointID{"endpoint-id", "endpointID"};
constexpr TextArg kStatus{"status", "status"};

// --kind comes before the method's own options.
template <auto M, const TextArg&... F>
Err runMethod(Command& c) {
  auto& kind = KindFlag(c);
  return RunMethod<M, F...>(c, [&] { return providerBackendService(c, kind); });
}

using S = sdk::ProviderBackendService;

constexpr Row kProviderBackendRows[] = {
    {"list", "List", runMethod<&S::List>},
    {"create", "Create", runMethod<&S::Create, kName>},
    {"get", "Get", runMethod<&S::Get, kID>},
    {"update", "Update", runMethod<&S::Update, kID>},
    {"delete", "Delete", runMethod<&S::Delete, kID>},
    {"create-endpoint", "CreateEndpoint", runMethod<&S::CreateEndpoint, kBackendID, kAddress>},
    {"list-endpoints", "ListEndpoints", runMethod<&S::ListEndpoints, kBackendID>},
    {"set-endpoint-status", "SetEndpointStatus", runMethod<&S::SetEndpointStatus, kBackendID, kEndpointID, kStatus>},
    {"router", "Router", runMethod<&S::Router>},
    {"update-router", "UpdateRouter", runMethod<&S::UpdateRouter>},
    {"probe-backend-models", "ProbeBackendModels", runMethod<&S::ProbeBackendModels, kBackendID>},
};

}  // namespace

const Group kProviderBackendGroup{
    .word = "provider-backend",
    .service = "ProviderBackendService",
    .summary = "ProviderBackendService (--kind llm|embedding|parser)",
    .rows = kProviderBackendRows,
};

}  // namespace dux::cli

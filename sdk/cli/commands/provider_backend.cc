// The `provider-backend` command group: the backends of one provider kind,
// chosen by --kind, with their endpoints, the kind's router settings and the
// probing of a stored backend. The words pass no SDK options, so update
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

constexpr Opt kBackendID{"backend-id", "backendID"};
constexpr Opt kEndpointID{"endpoint-id", "endpointID"};
constexpr Opt kStatus{"status", "status"};

// A plain word on the service --kind picks; --kind comes before the
// method's own options.
template <auto M, const auto&... F>
Err kindWord(Command& c) {
  auto& kind = KindFlag(c);
  return RunWord<M, F...>(c, [&] { return providerBackendService(c, kind); });
}

using S = sdk::ProviderBackendService;

constexpr Row kProviderBackendRows[] = {
    {"list", "List", kindWord<&S::List>},
    {"create", "Create", kindWord<&S::Create, kName>},
    {"get", "Get", kindWord<&S::Get, kID>},
    {"update", "Update", kindWord<&S::Update, kID>},
    {"delete", "Delete", kindWord<&S::Delete, kID>},
    {"create-endpoint", "CreateEndpoint", kindWord<&S::CreateEndpoint, kBackendID, kAddress>},
    {"list-endpoints", "ListEndpoints", kindWord<&S::ListEndpoints, kBackendID>},
    {"set-endpoint-status", "SetEndpointStatus", kindWord<&S::SetEndpointStatus, kBackendID, kEndpointID, kStatus>},
    {"router", "Router", kindWord<&S::Router>},
    {"update-router", "UpdateRouter", kindWord<&S::UpdateRouter>},
    {"probe-backend-models", "ProbeBackendModels", kindWord<&S::ProbeBackendModels, kBackendID>},
};

}  // namespace

const Group kProviderBackendGroup = ServiceGroup("provider-backend", "ProviderBackendService", kProviderBackendRows,
                                                 "ProviderBackendService (--kind llm|embedding|parser)");

}  // namespace dux::cli

// The `model` command group: the model catalogue, the one-step
// language-model setup and the probing of a provider address. No word
// passes SDK options, so the setup sends the name, the address and the
// models alone, and a probe sends the address alone.
#include "product-sdk/model.h"

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"

namespace dux::cli {
namespace {

constexpr Opt kModels{"models", "models (comma-separated)"};

using S = sdk::ModelService;

constexpr Row kModelRows[] = {
    {"list", "List", word<&S::List>},
    {"list-embedding-models", "ListEmbeddingModels", word<&S::ListEmbeddingModels>},
    {"setup-llm-backend", "SetupLLMBackend", word<&S::SetupLLMBackend, kName, kAddress, kModels>},
    {"probe-llm-models", "ProbeLLMModels", word<&S::ProbeLLMModels, kAddress>},
    {"probe-embedding-models", "ProbeEmbeddingModels", word<&S::ProbeEmbeddingModels, kAddress>},
};

}  // namespace

const Group kModelGroup = ServiceGroup("model", "ModelService", kModelRows);

}  // namespace dux::cli

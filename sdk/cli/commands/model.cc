// The `model` command group: the model catalogue, the one-step
// language-model setup and the probing of a provider address. The handlers
// pass no SDK options, so the setup sends the name, the address and the
// models alone, and a probe sends the address alone.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "product-sdk/model.h"

namespace dux::cli {
namespace {

namespace pb = tidewell::sdk::product;

Err runModelServiceList(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::ProviderModelListResult r;
  return c.Result(c.client().Models(c.ws()).List(c.call(r), &r), r);
}

Err runModelServiceListEmbeddingModels(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::ProviderModelListResult r;
  return c.Result(c.client().Models(c.ws()).ListEmbeddingModels(c.call(r), &r), r);
}

Err runModelServiceSetupLLMBackend(Command& c) {
  auto& name = c.Text("name", "name");
  auto& address = c.Text("address", "address");
  auto& models = c.Text("models", "models (comma-separated)");
  if (auto e = c.Parse()) return e;
  pb::ProviderSetupBackendResult r;
  return c.Result(
      c.client().Models(c.ws()).SetupLLMBackend(c.call(), name, address, splitCSV(models).value_or(Args{}), &r), r);
}

Err runModelServiceProbeLLMModels(Command& c) {
  auto& address = c.Text("address", "address");
  if (auto e = c.Parse()) return e;
  pb::ProviderProbeModelsResult r;
  return c.Result(c.client().Models(c.ws()).ProbeLLMModels(c.call(), address, &r), r);
}

Err runModelServiceProbeEmbeddingModels(Command& c) {
  auto& address = c.Text("address", "address");
  if (auto e = c.Parse()) return e;
  pb::ProviderProbeModelsResult r;
  return c.Result(c.client().Models(c.ws()).ProbeEmbeddingModels(c.call(), address, &r), r);
}

constexpr Row kModelRows[] = {
    {"list", "List", runModelServiceList},
    {"list-embedding-models", "ListEmbeddingModels", runModelServiceListEmbeddingModels},
    {"setup-llm-backend", "SetupLLMBackend", runModelServiceSetupLLMBackend},
    {"probe-llm-models", "ProbeLLMModels", runModelServiceProbeLLMModels},
    {"probe-embedding-models", "ProbeEmbeddingModels", runModelServiceProbeEmbeddingModels},
};

}  // namespace

const Group kModelGroup{
    .word = "model",
    .service = "ModelService",
    .summary = "ModelService",
    .rows = kModelRows,
};

}  // namespace dux::cli

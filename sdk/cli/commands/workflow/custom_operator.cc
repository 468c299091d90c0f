// The custom operator words that read JSON input. No input leaves the spec
// empty, so the SDK's own checks name what is missing.
#include "cli/commands/workflow/words.h"
#include "product-sdk/workflow/workflow.h"

namespace dux::cli {

namespace pb = ::tidewell::sdk::product;

Err runWorkflowServiceCreateCustomOperator(Command& c) {
  sdk::CustomOperatorSpec spec;
  if (auto e = c.ParseJSON([&spec](const json::Value& v) { return sdk::ReadCustomOperatorSpec(v, &spec); })) return e;
  pb::CustomOperator r;
  return c.Result(c.client().Workflows(c.ws()).CreateCustomOperator(c.call(), spec, &r), r);
}

Err runWorkflowServiceTestCustomOperator(Command& c) {
  auto& operatorID = c.Text("operator-id", "operatorID");
  sdk::CustomOperatorTestInput input;
  if (auto e = c.ParseJSON([&input](const json::Value& v) { return sdk::ReadCustomOperatorTestInput(v, &input); })) {
    return e;
  }
  pb::CustomOperatorTestEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).TestCustomOperator(c.call(), operatorID, input, &r), r);
}

}  // namespace dux::cli

// The `workflow` words that take a workitem API service or dynamic-service
// input as JSON.
#include "cli/commands/workflow/words.h"
#include "product-sdk/workflow/workflow.h"
#include "product-sdk/workflow/workitem.h"

namespace dux::cli {

namespace {

namespace pb = ::tidewell::sdk::product;

// --json and --json-file after the word's own options, the workspace, then
// the input read into *spec when there is any. The reader keeps payloads as
// their own text, so it is handed the source with the parsed tree.
template <class Spec, class Read>
Err parseSpec(Command& c, Spec* spec, Read read) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  return c.DecodeJSON(spec, read);
}

using DynamicServiceCall = Err (sdk::WorkflowService::*)(const sdk::CallContext&, const sdk::DynamicServiceInvokeSpec&,
                                                         sdk::DynamicServiceInvokeResult*) const;

Err runDynamicService(Command& c, DynamicServiceCall call) {
  sdk::DynamicServiceInvokeSpec spec;
  if (auto e = parseSpec(c, &spec, sdk::ReadDynamicServiceInvokeSpec)) return e;
  sdk::DynamicServiceInvokeResult r;
  if (auto e = (c.client().Workflows(c.ws()).*call)(c.call(), spec, &r)) return e;
  return c.Result(nullptr, r.ToJSON());
}

}  // namespace

Err runWorkflowServicePublishWorkitemAPIService(Command& c) {
  auto& nodeID = c.Text("node-id", "nodeID");
  sdk::WorkitemAPIServicePublishSpec spec;
  if (auto e = parseSpec(c, &spec, sdk::ReadWorkitemAPIServicePublishSpec)) return e;
  pb::WorkitemAPIServiceEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).PublishWorkitemAPIService(c.call(), nodeID, spec, &r), r);
}

Err runWorkflowServiceInvokeWorkitemAPIService(Command& c) {
  auto& nodeID = c.Text("node-id", "nodeID");
  sdk::WorkitemAPIServiceInvokeSpec spec;
  if (auto e = parseSpec(c, &spec, sdk::ReadWorkitemAPIServiceInvokeSpec)) return e;
  pb::WorkitemAPIServiceInvokeEnvelope r;
  return c.Result(c.client().Workflows(c.ws()).InvokeWorkitemAPIService(c.call(), nodeID, spec, &r), r);
}

Err runWorkflowServiceInvokeDynamicService(Command& c) {
  return runDynamicService(c, &sdk::WorkflowService::InvokeDynamicService);
}

Err runWorkflowServiceInvokeWorkflowDynamicService(Command& c) {
  return runDynamicService(c, &sdk::WorkflowService::InvokeWorkflowDynamicService);
}

}  // namespace dux::cli

// The special readers of the newer groups, each reached the way a reply
// reaches it: through the service call over an HTTP client that answers with
// the input. The agent card and A2A records (kept as raw text), the compute
// worker runtimes (a strict list inside an envelope) and bare resource
// lists, the parser backend and endpoint lists (bare arrays), the workflow
// templates (a bare array of records), a workitem (the data wrapped as a
// record's member), a dynamic-service result, the channel and callback
// records (plain structures) and free-form resource data. What a call
// returns is then printed as the command would, and the printed JSON must
// read back. Pages of channel and callback records held as text for
// printing must print what the exact reading prints.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "canned_http.h"
#include "product-sdk/agent/agent.h"
#include "product-sdk/agent/channels.h"
#include "product-sdk/client.h"
#include "product-sdk/compute.h"
#include "product-sdk/json.h"
#include "product-sdk/model.h"
#include "product-sdk/records.h"
#include "product-sdk/transport.h"
#include "product-sdk/workflow/workflow.h"
#include "product-sdk/workflow/workitem.h"

namespace {

namespace sdk = dux::sdk;
namespace pb = tidewell::sdk::product;

using dux::fuzz::Answer;

void MustReadBack(const dux::json::Any& printed) {
  std::string text;
  if (dux::json::MarshalIndent(printed, &text) != nullptr) return;
  dux::json::Value v;
  if (dux::json::Parse(text, &v) != nullptr) abort();
}

void Print(const google::protobuf::Message& record) { MustReadBack(sdk::RecordJSON(record)); }

// A page's data held as text for printing is what the exact reading reads,
// and prints the same bytes, record by record, as the exact page's tree.
template <class Page>
void HeldPrintsAsExact(const std::string& text) {
  auto home = std::make_shared<const sdk::ReplyText>(text);
  Page held;
  if (!sdk::HoldPage(home, *home, &held)) return;
  dux::json::Value v;
  Page exact;
  if (dux::json::Parse(text, &v) != nullptr || sdk::ReadJSON(v, &exact) != nullptr) abort();
  std::string want;
  const bool printable = dux::json::MarshalIndent(sdk::ToJSON(exact), &want) == nullptr;
  std::string got;
  const dux::Err e = sdk::WriteIndented(held, [&got](std::string_view piece) {
    got += piece;
    return true;
  });
  if ((e == nullptr) != printable || (printable && got != want)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static auto answer = std::make_shared<Answer>();
  static std::unique_ptr<sdk::Client> client = dux::fuzz::ClientFor(answer);
  // The first byte picks the reader and, in its top bit, an error status
  // (whose body is then read as an error).
  answer->status = data[0] & 0x80 ? 500 : 200;
  answer->body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto ctx = sdk::CallContext::Background();
  const sdk::AgentService agents = client->Agents("ws");
  switch ((data[0] & 0x7f) % 16) {
    case 0: {
      pb::AgentCardResult r;
      if (agents.AgentCard(ctx, &r) == nullptr) Print(r);
      break;
    }
    case 1: {
      static constexpr std::string_view kRequest =
          R"({"agent_code":"c","jsonrpc":"2.0","id":1,"method":"message/send"})";
      dux::json::Value v;
      sdk::AgentA2ARequest req;
      if (dux::json::Parse(kRequest, &v) != nullptr || sdk::ReadJSON(v, kRequest, &req) != nullptr) abort();
      pb::AgentA2AResult r;
      if (agents.A2A(ctx, req, &r) == nullptr) Print(r);
      break;
    }
    case 2: {
      sdk::RecordList<pb::ComputeWorkerRuntime> r;
      if (client->Compute("ws").Runtime(ctx, "c1", &r) == nullptr) MustReadBack(sdk::RecordListJSON(r));
      break;
    }
    case 3: {
      sdk::RecordList<pb::ComputeResource> r;
      if (client->Compute("ws").List(ctx, &r) == nullptr) MustReadBack(sdk::RecordListJSON(r));
      break;
    }
    case 4: {
      pb::ProviderBackendListResult r;
      if (client->Models("ws").ParserBackends().List(ctx, &r) == nullptr) Print(r);
      break;
    }
    case 5: {
      pb::ProviderEndpointListResult r;
      if (client->Models("ws").ParserBackends().ListEndpoints(ctx, "b1", &r) == nullptr) Print(r);
      break;
    }
    case 6: {
      pb::WorkflowTemplateList r;
      if (client->Workflows("ws").WorkflowTemplates(ctx, &r) == nullptr) Print(r);
      break;
    }
    case 7: {
      pb::WorkitemCatalogDetail r;
      if (client->Workflows("ws").WorkitemCatalogItem(ctx, "n1", &r) == nullptr) Print(r);
      break;
    }
    case 8: {
      sdk::DynamicServiceInvokeSpec call;
      call.ServiceName = "s";
      call.Payload = "{}";
      sdk::DynamicServiceInvokeResult r;
      if (client->Workflows("ws").InvokeDynamicService(ctx, call, &r) == nullptr) MustReadBack(r.ToJSON());
      break;
    }
    case 9: {
      sdk::ChannelInstanceRecord r;
      if (agents.GetChannelInstance(ctx, "p", "i1", &r) == nullptr) MustReadBack(sdk::ToJSON(r));
      break;
    }
    case 10: {
      sdk::ChannelInstanceListResult r;
      if (agents.ListChannelInstances(ctx, "p", &r) == nullptr) MustReadBack(sdk::ToJSON(r));
      break;
    }
    case 11: {
      sdk::CallbackRuleRecord r;
      if (agents.GetCallbackRule(ctx, "r1", &r) == nullptr) MustReadBack(sdk::ToJSON(r));
      break;
    }
    case 12: {
      sdk::CallbackRuleListResult r;
      if (agents.ListCallbackRules(ctx, &r) == nullptr) MustReadBack(sdk::ToJSON(r));
      break;
    }
    case 14: HeldPrintsAsExact<sdk::ChannelInstanceListResult>(answer->body); break;
    case 15: HeldPrintsAsExact<sdk::CallbackRuleListResult>(answer->body); break;
    default: {
      sdk::ProductData r;
      if (agents.ResourceGet(ctx, "res", "/a", &r) == nullptr) MustReadBack(r.ToJSON());
      break;
    }
  }
  return 0;
}

// The `agent` words of workspace resources, channel instances and callback
// rules. The handlers check nothing themselves: a missing identifier is the
// SDK's to report.
#include <string>

#include "cli/commands/agent/words.h"
#include "cli/commands/io.h"
#include "product-sdk/agent/agent.h"
#include "product-sdk/plain.h"

namespace dux::cli {

namespace {

/// Any JSON value, to be written again as the body; null or no input at
/// all sends no body.
Err readBody(const Command& c, std::optional<json::Any>* body) {
  // Cleared first so that a null or absent input leaves the optional empty even if it held a body
  // before.
  body->reset();
  // DecodeJSON runs the reader on the JSON input; the string_view it also passes is not used here.
  return c.DecodeJSON(body, [](const json::Value& v, std::string_view, std::optional<json::Any>* out) -> Err {
    if (v.is_null()) return nullptr;
    json::Any any;
    if (Err e = sdk::plain::ReadAny(v, &any)) return e;
    *out = std::move(any);
    return nullptr;
  });
}

template <class T>
Err readRequest(const Command& c, T* req) {
  // The same decoding, but into a fixed request type through ReadJSON; its only caller,
  // runWithRequest, returns at once on an error.
  return c.DecodeJSON(req, [](const json::Value& v, std::string_view, T* out) { return sdk::ReadJSON(v, out); });
}

// ProductData carries its own ToJSON; the call's error goes to Result alongside the JSON.
Err printData(Command& c, Err callErr, const sdk::ProductData& data) { return c.Result(callErr, data.ToJSON()); }

template <class T>
Err printStruct(Command& c, Err callErr, const T& result) {
  // Plain results are turned into JSON whole by sdk::ToJSON; a RecordPage picks the overload below
  // instead, as that one is more specialised.
  return c.Result(callErr, sdk::ToJSON(result));
}

/// A page is written a record at a time: a held one never lives read whole.
template <class T>
Err printStruct(Command& c, Err callErr, const sdk::RecordPage<T>& page) {
  // A failed call has no page to write, so the error is returned before any output starts.
  if (callErr) return callErr;
  // printJSON hands a sink to WriteIndented, which writes the page indented to c.out().
  return printJSON(c.out(), [&page](const auto& sink) { return sdk::WriteIndented(page, sink); });
}

// Pointers to option strings the Command owns; they hold nothing until Parse fills them, so the
// struct is made before Parse and read after it.
struct ResourceOptions {
  std::string* resource;
  std::string* tailPath;
};

ResourceOptions resourceOptions(Command& c) {
  return {&c.Text("resource", "resource"), &c.Text("tail-path", "tailPath")};
}

using BodyCall = Err (sdk::AgentService::*)(const sdk::CallContext&, const std::string&, const std::string&,
                                            const json::Any*, sdk::ProductData*,
                                            const std::vector<sdk::QueryOption>&) const;
using NoBodyCall = Err (sdk::AgentService::*)(const sdk::CallContext&, const std::string&, const std::string&,
                                              sdk::ProductData*, const std::vector<sdk::QueryOption>&) const;

// Shared by post, put and patch: the options and the JSON input are declared before Parse, which
// reads them, and the body is decoded only after.
Err runWithBody(Command& c, BodyCall call) {
  ResourceOptions o = resourceOptions(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::optional<json::Any> body;
  if (auto e = readBody(c, &body)) return e;
  sdk::ProductData r;
  sdk::AgentService agents = c.client().Agents(c.ws());
  // A missing body goes out as a null pointer rather than as JSON null, and the empty {} adds no
  // query options.
  return printData(c, (agents.*call)(c.call(), *o.resource, *o.tailPath, body ? &*body : nullptr, &r, {}), r);
}

// Get and delete send no body, so no JSON input is declared and only the two path options are
// parsed.
Err runWithoutBody(Command& c, NoBodyCall call) {
  ResourceOptions o = resourceOptions(c);
  if (auto e = c.Parse()) return e;
  sdk::ProductData r;
  sdk::AgentService agents = c.client().Agents(c.ws());
  return printData(c, (agents.*call)(c.call(), *o.resource, *o.tailPath, &r, {}), r);
}

/// Reads the JSON input as a `Req`, hands it to `call` with the agent
/// service and prints the `Result` it fills in.
template <class Req, class Result, class Call>
Err runWithRequest(Command& c, Call call) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  Req req;
  if (auto e = readRequest(c, &req)) return e;
  Result r;
  // The lambda gets the service for the workspace, the decoded request and r; its error and r both
  // go to printStruct, which takes the page overload when Result is a RecordPage.
  return printStruct(c, call(c.client().Agents(c.ws()), req, &r), r);
}

/// Hands the agent service to `call` and prints the `Result` it fills in.
template <class Result, class Call>
Err runForResult(Command& c, Call call) {
  // For words with no JSON input: Parse reads only the options the caller declared before calling
  // this.
  if (auto e = c.Parse()) return e;
  Result r;
  return printStruct(c, call(c.client().Agents(c.ws()), &r), r);
}

}  // namespace

// The five resource verbs differ only in the member pointer passed; post, put and patch are the
// ones that take a body.
Err runAgentServiceResourceGet(Command& c) { return runWithoutBody(c, &sdk::AgentService::ResourceGet); }
Err runAgentServiceResourcePost(Command& c) { return runWithBody(c, &sdk::AgentService::ResourcePost); }
Err runAgentServiceResourcePut(Command& c) { return runWithBody(c, &sdk::AgentService::ResourcePut); }
Err runAgentServiceResourcePatch(Command& c) { return runWithBody(c, &sdk::AgentService::ResourcePatch); }
Err runAgentServiceResourceDelete(Command& c) { return runWithoutBody(c, &sdk::AgentService::ResourceDelete); }

// Like runWithBody, but with --method declared first and a call that takes no query options
// argument.
Err runAgentServiceResourceAny(Command& c) {
  auto& method = c.Text("method", "method");
  ResourceOptions o = resourceOptions(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::optional<json::Any> body;
  if (auto e = readBody(c, &body)) return e;
  sdk::ProductData r;
  // The method text is passed as typed, so checking it falls to the SDK.
  return printData(c,
                   c.client().Agents(c.ws()).ResourceAny(c.call(), method, *o.resource, *o.tailPath,
                                                         body ? &*body : nullptr, &r),
                   r);
}

// Channel instances.

Err runAgentServiceCreateChannelInstance(Command& c) {
  // provider is declared here, before runWithRequest calls Parse, and the lambda holds it by
  // reference, so it sees the parsed value when it runs.
  auto& provider = c.Text("provider", "provider");
  return runWithRequest<sdk::ChannelInstanceCreateRequest, sdk::ChannelInstanceRecord>(
      c, [&](const sdk::AgentService& a, const auto& req, auto* r) {
        return a.CreateChannelInstance(c.call(), provider, req, r);
      });
}

// Lists the instances of one provider; there is no JSON input.
Err runAgentServiceListChannelInstances(Command& c) {
  auto& provider = c.Text("provider", "provider");
  return runForResult<sdk::ChannelInstanceListResult>(
      c, [&](const sdk::AgentService& a, auto* r) { return a.ListChannelInstances(c.call(), provider, r); });
}

Err runAgentServiceGetChannelInstance(Command& c) {
  auto& provider = c.Text("provider", "provider");
  auto& instanceID = c.Text("instance-id", "instanceID");
  return runForResult<sdk::ChannelInstanceRecord>(c, [&](const sdk::AgentService& a, auto* r) {
    return a.GetChannelInstance(c.call(), provider, instanceID, r);
  });
}

Err runAgentServiceUpdateChannelInstance(Command& c) {
  auto& provider = c.Text("provider", "provider");
  auto& instanceID = c.Text("instance-id", "instanceID");
  return runWithRequest<sdk::ChannelInstanceUpdateRequest, sdk::ChannelInstanceRecord>(
      c, [&](const sdk::AgentService& a, const auto& req, auto* r) {
        return a.UpdateChannelInstance(c.call(), provider, instanceID, req, r);
      });
}

// Checks a configuration without creating it: it sends the create request type but fills a test
// result.
Err runAgentServiceTestChannelConfiguration(Command& c) {
  auto& provider = c.Text("provider", "provider");
  return runWithRequest<sdk::ChannelInstanceCreateRequest, sdk::ChannelInstanceTestResult>(
      c, [&](const sdk::AgentService& a, const auto& req, auto* r) {
        return a.TestChannelConfiguration(c.call(), provider, req, r);
      });
}

// Disabling fills the instance record rather than a separate result.
Err runAgentServiceDisableChannelInstance(Command& c) {
  auto& provider = c.Text("provider", "provider");
  auto& instanceID = c.Text("instance-id", "instanceID");
  return runForResult<sdk::ChannelInstanceRecord>(c, [&](const sdk::AgentService& a, auto* r) {
    return a.DisableChannelInstance(c.call(), provider, instanceID, r);
  });
}

Err runAgentServiceTestChannelInstance(Command& c) {
  auto& provider = c.Text("provider", "provider");
  auto& instanceID = c.Text("instance-id", "instanceID");
  return runForResult<sdk::ChannelInstanceTestResult>(c, [&](const sdk::AgentService& a, auto* r) {
    return a.TestChannelInstance(c.call(), provider, instanceID, r);
  });
}

// Callback rules.

Err runAgentServiceCreateCallbackRule(Command& c) {
  // Rules take no provider or ID option: the JSON request alone describes the new rule.
  return runWithRequest<sdk::CallbackRuleCreateRequest, sdk::CallbackRuleRecord>(
      c, [&](const sdk::AgentService& a, const auto& req, auto* r) { return a.CreateCallbackRule(c.call(), req, r); });
}

// No options at all: the workspace's rules are printed as the service returns them.
Err runAgentServiceListCallbackRules(Command& c) {
  return runForResult<sdk::CallbackRuleListResult>(
      c, [&](const sdk::AgentService& a, auto* r) { return a.ListCallbackRules(c.call(), r); });
}

Err runAgentServiceGetCallbackRule(Command& c) {
  auto& ruleID = c.Text("rule-id", "ruleID");
  return runForResult<sdk::CallbackRuleRecord>(
      c, [&](const sdk::AgentService& a, auto* r) { return a.GetCallbackRule(c.call(), ruleID, r); });
}

Err runAgentServiceUpdateCallbackRule(Command& c) {
  auto& ruleID = c.Text("rule-id", "ruleID");
  return runWithRequest<sdk::CallbackRuleUpdateRequest, sdk::CallbackRuleRecord>(
      c, [&](const sdk::AgentService& a, const auto& req, auto* r) {
        return a.UpdateCallbackRule(c.call(), ruleID, req, r);
      });
}

Err runAgentServiceDeleteCallbackRule(Command& c) {
  auto& ruleID = c.Text("rule-id", "ruleID");
  // Deleting fills a delete result rather than the rule record.
  return runForResult<sdk::CallbackRuleDeleteResult>(
      c, [&](const sdk::AgentService& a, auto* r) { return a.DeleteCallbackRule(c.call(), ruleID, r); });
}

}  // namespace dux::cli

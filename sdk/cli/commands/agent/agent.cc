// The `agent` command group: the agent card, agent-to-agent calls, packages,
// skills and workspace files here; the shortcuts and the resource, channel
// and callback-rule words in their own files. Option values reach
// AgentService as given: the SDK refuses what it must.
#include <istream>
#include <memory>
#include <string>

#include "cli/commands/agent/words.h"
#include "cli/commands/groups.h"
#include "product-sdk/agent/agent.h"

namespace dux::cli {

namespace pb = ::tidewell::sdk::product;

namespace {

Err readA2ARequest(const Command& c, sdk::AgentA2ARequest* req) {
  return c.DecodeJSON(req, [](const json::Value& v, std::string_view src, sdk::AgentA2ARequest* out) {
    return sdk::ReadJSON(v, src, out);
  });
}

Err runAgentServiceAgentCard(Command& c) {
  auto& agentCode = c.Text("agent-code", "Agent code");
  auto& agentID = c.Text("agent-id", "Agent ID");
  auto& agentWorkspaceID = c.Text("agent-workspace-id", "Workspace that owns the agent (query agent_workspace_id)");
  if (auto e = c.Parse()) return e;
  if (agentCode.empty() && agentID.empty()) return Errorf("--agent-code or --agent-id is required");
  std::vector<sdk::QueryOption> opts;
  if (!agentCode.empty()) opts.push_back(sdk::WithQueryParam("agent_code", agentCode));
  if (!agentID.empty()) opts.push_back(sdk::WithQueryParam("agent_id", agentID));
  if (!agentWorkspaceID.empty()) opts.push_back(sdk::WithQueryParam("agent_workspace_id", agentWorkspaceID));
  pb::AgentCardResult r;
  return c.Result(c.client().Agents(c.ws()).AgentCard(c.call(), &r, opts), r);
}

Err runAgentServiceA2A(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::AgentA2ARequest req;
  if (auto e = readA2ARequest(c, &req)) return e;
  pb::AgentA2AResult r;
  return c.Result(c.client().Agents(c.ws()).A2A(c.call(), req, &r), r);
}

Err runAgentServiceA2AStream(Command& c) {
  c.JSONInput();
  auto& output = c.Text("output", "Write stream to file (default stdout)");
  if (auto e = c.Parse()) return e;
  sdk::AgentA2ARequest req;
  if (auto e = readA2ARequest(c, &req)) return e;
  sdk::StreamResponse resp;
  return c.Stream(c.client().Agents(c.ws()).A2AStream(c.call(), req, &resp), resp, output);
}

Err runAgentServiceLoadAgentPackage(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::unique_ptr<std::istream> archive;
  if (auto e = c.RawJSON(&archive)) return e;
  sdk::ProductData r;
  Err callErr = c.client().Agents(c.ws()).LoadAgentPackage(c.call(), archive.get(), &r);
  return c.Result(callErr, r.ToJSON());
}

using UploadCall = Err (sdk::AgentService::*)(const sdk::CallContext&, const std::string&, std::istream*,
                                              sdk::ProductData*) const;

Err runUpload(Command& c, UploadCall call) {
  auto& filename = c.Text("filename", "filename");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::unique_ptr<std::istream> reader;
  if (auto e = c.RawJSON(&reader)) return e;
  sdk::ProductData r;
  sdk::AgentService agents = c.client().Agents(c.ws());
  Err callErr = (agents.*call)(c.call(), filename, reader.get(), &r);
  return c.Result(callErr, r.ToJSON());
}

Err runAgentServiceUploadWorkspaceFile(Command& c) {
  return runUpload(c, &sdk::AgentService::UploadWorkspaceFile);
}

Err runAgentServiceInspectSkillPackage(Command& c) {
  return runUpload(c, &sdk::AgentService::InspectSkillPackage);
}

Err runAgentServiceImportSkillPackage(Command& c) {
  return runUpload(c, &sdk::AgentService::ImportSkillPackage);
}

Err runAgentServiceGetSkillFile(Command& c) {
  auto& skillID = c.Text("skill-id", "skillID");
  auto& filePath = c.Text("file-path", "filePath");
  auto& output = c.Text("output", "Write stream to file (default stdout)");
  if (auto e = c.Parse()) return e;
  sdk::StreamResponse resp;
  return c.Stream(c.client().Agents(c.ws()).GetSkillFile(c.call(), skillID, filePath, &resp), resp, output);
}

Err runAgentServicePolishSkillStream(Command& c) {
  c.JSONInput();
  auto& output = c.Text("output", "Write stream to file (default stdout)");
  if (auto e = c.Parse()) return e;
  std::optional<sdk::AnyMap> draft;
  auto readDraft = [](const json::Value& v, std::string_view, std::optional<sdk::AnyMap>* out) -> Err {
    if (v.is_null()) return nullptr;
    if (!v.is_object()) {
      return json::UnmarshalTypeError(json::KindName(v.kind), "Go value of type map[string]interface {}");
    }
    sdk::AnyMap m;
    for (const auto& [k, item] : v.members) m[k] = json::ToAny(item);
    *out = std::move(m);
    return nullptr;
  };
  if (auto e = c.DecodeJSON(&draft, readDraft)) return e;
  sdk::StreamResponse resp;
  return c.Stream(c.client().Agents(c.ws()).PolishSkillStream(c.call(), draft, &resp), resp, output);
}

constexpr char kCardUsage[] =
    "Usage: dux-cli agent agent-card (--agent-code|--agent-id) [options]\n\nProduct SDK: AgentService.AgentCard\n\n"
    "Options:\n";

// Every word, in the order of the usage text.
constexpr Row kAgentRows[] = {
    {.word = "send", .run = runAgentSendAlias, .usage = "Usage: dux-cli agent send --text <text> (--agent-code|--agent-id)\n"},
    {.word = "get-task", .run = runAgentGetTaskAlias,
     .usage = "Usage: dux-cli agent get-task --task-id <id> (--agent-code|--agent-id)\n"},
    {.word = "cancel-task", .run = runAgentCancelTaskAlias,
     .usage = "Usage: dux-cli agent cancel-task --task-id <id> (--agent-code|--agent-id)\n"},
    {.word = "card", .runs = "agent-card"},
    {.word = "agent-card", .method = "AgentCard", .run = runAgentServiceAgentCard, .usage = kCardUsage},
    {"a2a", "A2A", runAgentServiceA2A},
    {"a2a-stream", "A2AStream", runAgentServiceA2AStream},
    {"load-agent-package", "LoadAgentPackage", runAgentServiceLoadAgentPackage},
    {"upload-workspace-file", "UploadWorkspaceFile", runAgentServiceUploadWorkspaceFile},
    {"inspect-skill-package", "InspectSkillPackage", runAgentServiceInspectSkillPackage},
    {"import-skill-package", "ImportSkillPackage", runAgentServiceImportSkillPackage},
    {"get-skill-file", "GetSkillFile", runAgentServiceGetSkillFile},
    {"polish-skill-stream", "PolishSkillStream", runAgentServicePolishSkillStream},
    {"resource-get", "ResourceGet", runAgentServiceResourceGet},
    {"resource-post", "ResourcePost", runAgentServiceResourcePost},
    {"resource-put", "ResourcePut", runAgentServiceResourcePut},
    {"resource-patch", "ResourcePatch", runAgentServiceResourcePatch},
    {"resource-delete", "ResourceDelete", runAgentServiceResourceDelete},
    {"resource-any", "ResourceAny", runAgentServiceResourceAny},
    {"create-channel-instance", "CreateChannelInstance", runAgentServiceCreateChannelInstance},
    {"list-channel-instances", "ListChannelInstances", runAgentServiceListChannelInstances},
    {"get-channel-instance", "GetChannelInstance", runAgentServiceGetChannelInstance},
    {"update-channel-instance", "UpdateChannelInstance", runAgentServiceUpdateChannelInstance},
    {"test-channel-configuration", "TestChannelConfiguration", runAgentServiceTestChannelConfiguration},
    {"disable-channel-instance", "DisableChannelInstance", runAgentServiceDisableChannelInstance},
    {"test-channel-instance", "TestChannelInstance", runAgentServiceTestChannelInstance},
    {"create-callback-rule", "CreateCallbackRule", runAgentServiceCreateCallbackRule},
    {"list-callback-rules", "ListCallbackRules", runAgentServiceListCallbackRules},
    {"get-callback-rule", "GetCallbackRule", runAgentServiceGetCallbackRule},
    {"update-callback-rule", "UpdateCallbackRule", runAgentServiceUpdateCallbackRule},
    {"delete-callback-rule", "DeleteCallbackRule", runAgentServiceDeleteCallbackRule},
};

}  // namespace

const Group kAgentGroup{
    .word = "agent",
    .service = "AgentService",
    .summary = "AgentService (+ send/get-task aliases)",
    .rows = kAgentRows,
};

}  // namespace dux::cli

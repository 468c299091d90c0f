// The `agent` command group: the agent card, agent-to-agent calls, packages,
// skills, workspace files, workspace resources, channel instances and
// callback rules here; the shortcuts in shortcuts.cc. Option values reach
// AgentService as given: the SDK refuses what it must, a missing identifier
// included.
#include "product-sdk/agent/agent.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/commands/agent/words.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"
#include "product-sdk/plain.h"

namespace dux::cli {

namespace pb = ::tidewell::sdk::product;

namespace {

// The agent is picked through query parameters rather than method arguments, so this handler is
// written out instead of being built with word<>.
Err runAgentServiceAgentCard(Command& c) {
  auto& agentCode = c.Text("agent-code", "Agent code");
  auto& agentID = c.Text("agent-id", "Agent ID");
  auto& agentWorkspaceID = c.Text("agent-workspace-id", "Workspace that owns the agent (query agent_workspace_id)");
  if (auto e = c.Parse()) return e;
  // Both flags may be given: each non-empty one becomes its own query parameter, so both reach the
  // call.
  if (agentCode.empty() && agentID.empty()) return Errorf("--agent-code or --agent-id is required");
  // Example: --agent-id 7 --agent-workspace-id w1 gives two options, agent_id=7 and
  // agent_workspace_id=w1, and no agent_code.
  std::vector<sdk::QueryOption> opts;
  if (!agentCode.empty()) opts.push_back(sdk::WithQueryParam("agent_code", agentCode));
  if (!agentID.empty()) opts.push_back(sdk::WithQueryParam("agent_id", agentID));
  if (!agentWorkspaceID.empty()) opts.push_back(sdk::WithQueryParam("agent_workspace_id", agentWorkspaceID));
  pb::AgentCardResult r;
  // The workspace is bound to the service handle by Agents(c.ws()), while opts carry the agent
  // choice to the call.
  return c.Result(c.client().Agents(c.ws()).AgentCard(c.call(r), &r, opts), r);
}

/// Any JSON value, to be written again as the body with its numbers as
/// typed; null or no input at all sends no body.
Err readBody(const json::Value& v, std::optional<json::Any>* out) {
  // Returning early leaves *out untouched, so a caller that starts from an empty optional keeps it
  // empty.
  if (v.is_null()) return nullptr;
  json::Any any;
  // A value ReadAny cannot convert ends the word with its error, and *out stays as it was.
  if (Err e = sdk::plain::ReadAny(v, &any)) return e;
  *out = std::move(any);
  return nullptr;
}

/// A skill draft: a JSON object; null or no input at all is none.
Err readDraft(const json::Value& v, std::optional<sdk::AnyMap>* out) { return sdk::plain::ReadMap(v, out); }

// Each Opt pairs a flag name with its label, the same pairs that the handlers in resources.cc pass
// to Text.
constexpr Opt kSkillID{"skill-id", "skillID"};
constexpr Opt kMethod{"method", "method"};
constexpr Opt kResource{"resource", "resource"};
constexpr Opt kTailPath{"tail-path", "tailPath"};
constexpr Opt kProvider{"provider", "provider"};
constexpr Opt kInstanceID{"instance-id", "instanceID"};
constexpr Opt kRuleID{"rule-id", "ruleID"};

// Request inputs decode the JSON input straight into the SDK request type with ReadJSON; kBody and
// kDraft take their type from their reader function instead.
constexpr Input<sdk::AgentA2ARequest> kA2ARequest{sdk::ReadJSON};
constexpr Input kBody{readBody};
constexpr Input kDraft{readDraft};
// create-channel-instance and test-channel-configuration share this input, as both send a
// ChannelInstanceCreateRequest.
constexpr Input<sdk::ChannelInstanceCreateRequest> kCreateChannel{sdk::ReadJSON};
constexpr Input<sdk::ChannelInstanceUpdateRequest> kUpdateChannel{sdk::ReadJSON};
constexpr Input<sdk::CallbackRuleCreateRequest> kCreateRule{sdk::ReadJSON};
constexpr Input<sdk::CallbackRuleUpdateRequest> kUpdateRule{sdk::ReadJSON};

using A = sdk::AgentService;

// Only the head of the usage: it ends at the Options: heading, and the synopsis shows that either
// agent flag is enough.
constexpr char kCardUsage[] =
    "Usage: dux-cli agent agent-card (--agent-code|--agent-id) [options]\n\nProduct SDK: AgentService.AgentCard\n\n"
    "Options:\n";

// Every word, in the order of the usage text.
constexpr Row kAgentRows[] = {
    {.word = "send",
     .run = runAgentSendAlias,
     .usage = "Usage: dux-cli agent send --text <text> (--agent-code|--agent-id)\n"},
    {.word = "get-task",
     .run = runAgentGetTaskAlias,
     .usage = "Usage: dux-cli agent get-task --task-id <id> (--agent-code|--agent-id)\n"},
    {.word = "cancel-task",
     .run = runAgentCancelTaskAlias,
     .usage = "Usage: dux-cli agent cancel-task --task-id <id> (--agent-code|--agent-id)\n"},
    {.word = "card", .runs = "agent-card"},
    {.word = "agent-card", .method = "AgentCard", .run = runAgentServiceAgentCard, .usage = kCardUsage},
    {"a2a", "A2A", word<&A::A2A, kA2ARequest>},
    {"a2a-stream", "A2AStream", word<&A::A2AStream, kA2ARequest>},
    {"load-agent-package", "LoadAgentPackage", word<&A::LoadAgentPackage, kRawInput>},
    {"upload-workspace-file", "UploadWorkspaceFile", word<&A::UploadWorkspaceFile, kFilename, kRawInput>},
    {"inspect-skill-package", "InspectSkillPackage", word<&A::InspectSkillPackage, kFilename, kRawInput>},
    {"import-skill-package", "ImportSkillPackage", word<&A::ImportSkillPackage, kFilename, kRawInput>},
    {"get-skill-file", "GetSkillFile", word<&A::GetSkillFile, kSkillID, kFilePath>},
    {"polish-skill-stream", "PolishSkillStream", word<&A::PolishSkillStream, kDraft>},
    {"resource-get", "ResourceGet", word<&A::ResourceGet, kResource, kTailPath>},
    {"resource-post", "ResourcePost", word<&A::ResourcePost, kResource, kTailPath, kBody>},
    {"resource-put", "ResourcePut", word<&A::ResourcePut, kResource, kTailPath, kBody>},
    {"resource-patch", "ResourcePatch", word<&A::ResourcePatch, kResource, kTailPath, kBody>},
    {"resource-delete", "ResourceDelete", word<&A::ResourceDelete, kResource, kTailPath>},
    {"resource-any", "ResourceAny", word<&A::ResourceAny, kMethod, kResource, kTailPath, kBody>},
    {"create-channel-instance", "CreateChannelInstance", word<&A::CreateChannelInstance, kProvider, kCreateChannel>},
    {"list-channel-instances", "ListChannelInstances", word<&A::ListChannelInstances, kProvider>},
    {"get-channel-instance", "GetChannelInstance", word<&A::GetChannelInstance, kProvider, kInstanceID>},
    {"update-channel-instance", "UpdateChannelInstance",
     word<&A::UpdateChannelInstance, kProvider, kInstanceID, kUpdateChannel>},
    {"test-channel-configuration", "TestChannelConfiguration",
     word<&A::TestChannelConfiguration, kProvider, kCreateChannel>},
    {"disable-channel-instance", "DisableChannelInstance", word<&A::DisableChannelInstance, kProvider, kInstanceID>},
    {"test-channel-instance", "TestChannelInstance", word<&A::TestChannelInstance, kProvider, kInstanceID>},
    {"create-callback-rule", "CreateCallbackRule", word<&A::CreateCallbackRule, kCreateRule>},
    {"list-callback-rules", "ListCallbackRules", word<&A::ListCallbackRules>},
    {"get-callback-rule", "GetCallbackRule", word<&A::GetCallbackRule, kRuleID>},
    {"update-callback-rule", "UpdateCallbackRule", word<&A::UpdateCallbackRule, kRuleID, kUpdateRule>},
    {"delete-callback-rule", "DeleteCallbackRule", word<&A::DeleteCallbackRule, kRuleID>},
};

}  // namespace

// ServiceGroup takes the group word, the service name, the row table and the summary shown in
// help.
const Group kAgentGroup = ServiceGroup("agent", "AgentService", kAgentRows, "AgentService (+ send/get-task aliases)");

}  // namespace dux::cli

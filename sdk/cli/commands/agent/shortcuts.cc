// The `agent` shortcuts: a text message, and reading or cancelling a task,
// through the agent handle, without JSON-RPC written by hand.
#include "cli/commands/agent/words.h"
#include "product-sdk/agent/agent.h"
#include "product-sdk/strconv.h"

namespace dux::cli {

namespace pb = ::tidewell::sdk::product;

namespace {

/// The options that pick the agent of a shortcut: --agent-code wins over
/// --agent-id; neither is an error.
struct AgentChoice {
  // Binds to the Command's option strings, so it is built before Parse and must not outlive the
  // Command.
  explicit AgentChoice(Command& c) : code(c.Text("agent-code", "Agent code")), id(c.Text("agent-id", "Agent ID")) {}

  /// After Parse.
  Err Choose(const Command& c, std::optional<sdk::AgentHandle>* out) const {
    sdk::WorkspaceHandle workspace;
    // The workspace is resolved first, so a workspace error is reported ahead of a missing agent
    // option.
    if (Err e = c.client().Workspace(c.ws(), &workspace)) return e;
    // Example: --agent-code a --agent-id 7 picks the agent by code a, and 7 is ignored.
    if (!code.empty()) {
      *out = workspace.AgentByCode(code);
    } else if (!id.empty()) {
      *out = workspace.AgentByID(id);
    } else {
      return Errorf("--agent-code or --agent-id is required");
    }
    return nullptr;
  }

  const std::string& code;
  const std::string& id;
};

using TaskCall = Err (sdk::AgentHandle::*)(const sdk::CallContext&, const sdk::AgentTaskRequest&,
                                           pb::AgentA2AResult*) const;

Err runTaskAlias(Command& c, TaskCall call) {
  // The workspace flag is declared here, before Parse, so Choose can read it through c.ws().
  c.WorkspaceFlag("Workspace ID");
  const AgentChoice choice(c);
  auto& taskID = c.Text("task-id", "Task id");
  auto& requestID = c.Text("request-id", "Request id");
  if (auto e = c.Parse()) return e;
  // Only the task ID is checked here; the agent options are checked later by Choose.
  if (taskID.empty()) return Errorf("--task-id is required");
  std::optional<sdk::AgentHandle> agent;
  if (auto e = choice.Choose(c, &agent)) return e;
  sdk::AgentTaskRequest request;
  // An empty --request-id still goes out, as an empty JSON string.
  request.RequestID = json::Any::String(requestID);
  request.TaskID = taskID;
  pb::AgentA2AResult r;
  // Choose returned no error, so agent holds a value by this point.
  return c.Result(((*agent).*call)(c.call(r), request, &r), r);
}

}  // namespace

Err runAgentSendAlias(Command& c) {
  c.WorkspaceFlag("Workspace ID");
  const AgentChoice choice(c);
  auto& text = c.Text("text", "User text");
  auto& requestID = c.Text("request-id", "Request id");
  auto& messageID = c.Text("message-id", "Message id");
  if (auto e = c.Parse()) return e;
  // Tested trimmed, sent as typed.
  if (TrimSpace(text).empty()) return Errorf("--text is required");
  std::optional<sdk::AgentHandle> agent;
  if (auto e = choice.Choose(c, &agent)) return e;
  sdk::AgentTextMessage message;
  message.Text = text;
  message.RequestID = json::Any::String(requestID);
  message.MessageID = messageID;
  pb::AgentA2AResult r;
  return c.Result(agent->SendText(c.call(r), message, &r), r);
}

Err runAgentGetTaskAlias(Command& c) { return runTaskAlias(c, &sdk::AgentHandle::GetTask); }

Err runAgentCancelTaskAlias(Command& c) { return runTaskAlias(c, &sdk::AgentHandle::CancelTask); }

}  // namespace dux::cli

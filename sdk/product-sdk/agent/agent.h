// AgentService: the agent card, agent-to-agent JSON-RPC calls and streams,
// agent packages, skills and workspace files, generic workspace resources,
// channel instances and callback rules; and AgentHandle, one agent of one
// workspace that sends text messages and reads or cancels tasks.
#ifndef DUX_SDK_AGENT_AGENT_H_
#define DUX_SDK_AGENT_AGENT_H_

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/agent/channels.h"
#include "product-sdk/client.h"
#include "product-sdk/handles.h"
#include "product-sdk/response.h"
#include "product/agent.pb.h"

namespace dux::sdk {

/// Which agent a call addresses; each member is sent when not empty.
struct AgentSelector {
  std::string AgentCode;
  std::string AgentID;
};

/// One JSON-RPC request.
struct A2ARequest {
  std::string JSONRPC;          // always sent, also when empty
  std::optional<json::Any> ID;  // sent when present
  std::string Method;           // always sent
  /// JSON text, sent when not empty as JSON (compacted), not as a string.
  std::string Params;
};

/// The body of A2A and A2AStream: the selector and the request flattened
/// into one object.
struct AgentA2ARequest {
  AgentSelector Selector;
  A2ARequest Request;
};

/// The body as it is sent: "agent_code", "agent_id", "jsonrpc", "id",
/// "method", "params", each under its rule.
json::Any ToJSON(const AgentA2ARequest& req);
/// The plain JSON reader; source is the text v was parsed from (params are
/// kept as the raw text that arrived).
Err ReadJSON(const json::Value& v, std::string_view source, AgentA2ARequest* out);

/// The input of AgentHandle::SendText.
struct AgentTextMessage {
  std::optional<json::Any> RequestID;
  std::string MessageID;  // required
  std::string TaskID;
  std::string ContextID;
  std::string SessionID;
  std::string Text;  // required, sent as given
  std::string IdempotencyKey;
  std::optional<AnyMap> MessageMetadata;
  std::optional<AnyMap> Metadata;
  std::optional<AnyMap> Configuration;

  /// The JSON-RPC parameters of message/send.
  Err Params(AnyMap* out) const;
};

/// The input of AgentHandle::GetTask and CancelTask.
struct AgentTaskRequest {
  std::optional<json::Any> RequestID;
  std::string TaskID;  // required
  std::optional<int64_t> AfterSeq;

  /// The JSON-RPC parameters of a task call.
  Err Params(AnyMap* out) const;
};

class AgentHandle;

class AgentService {
 public:
  AgentService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  // The agent itself.
  Err AgentCard(const CallContext& ctx, ::tidewell::sdk::product::AgentCardResult* out,
                const std::vector<QueryOption>& opts = {}) const;
  Err A2A(const CallContext& ctx, const AgentA2ARequest& req, ::tidewell::sdk::product::AgentA2AResult* out) const;
  Err A2AStream(const CallContext& ctx, const AgentA2ARequest& req, StreamResponse* out) const;

  // Packages, skills and workspace files.
  /// The archive goes out as the raw body, unread by the client; a null
  /// archive sends no body.
  Err LoadAgentPackage(const CallContext& ctx, std::istream* archive, ProductData* out) const;
  Err UploadWorkspaceFile(const CallContext& ctx, const std::string& filename, std::istream* reader,
                          ProductData* out) const;
  Err InspectSkillPackage(const CallContext& ctx, const std::string& filename, std::istream* archive,
                          ProductData* out) const;
  Err ImportSkillPackage(const CallContext& ctx, const std::string& filename, std::istream* archive,
                         ProductData* out) const;
  Err GetSkillFile(const CallContext& ctx, const std::string& skillID, const std::string& filePath,
                   StreamResponse* out) const;
  /// An absent draft is sent as null.
  Err PolishSkillStream(const CallContext& ctx, const std::optional<AnyMap>& draft, StreamResponse* out) const;

  // Generic workspace resources: /workspaces/{ws}/{resource}{tailPath}. The
  // tail is empty or begins with "/"; it may hold further segments and a
  // query, but no "." or ".." segment and no "#".
  Err ResourceGet(const CallContext& ctx, const std::string& resource, const std::string& tailPath, ProductData* out,
                  const std::vector<QueryOption>& opts = {}) const;
  Err ResourcePost(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                   const json::Any* body, ProductData* out, const std::vector<QueryOption>& opts = {}) const;
  Err ResourcePut(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                  const json::Any* body, ProductData* out, const std::vector<QueryOption>& opts = {}) const;
  Err ResourcePatch(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                    const json::Any* body, ProductData* out, const std::vector<QueryOption>& opts = {}) const;
  Err ResourceDelete(const CallContext& ctx, const std::string& resource, const std::string& tailPath, ProductData* out,
                     const std::vector<QueryOption>& opts = {}) const;
  /// The method is sent as given; empty means GET.
  Err ResourceAny(const CallContext& ctx, const std::string& method, const std::string& resource,
                  const std::string& tailPath, const json::Any* body, ProductData* out,
                  const std::vector<QueryOption>& opts = {}) const;

  // Channel instances of a provider.
  Err CreateChannelInstance(const CallContext& ctx, const std::string& provider,
                            const ChannelInstanceCreateRequest& req, ChannelInstanceRecord* out) const;
  Err ListChannelInstances(const CallContext& ctx, const std::string& provider, ChannelInstanceListResult* out,
                           const std::vector<QueryOption>& opts = {}) const;
  Err GetChannelInstance(const CallContext& ctx, const std::string& provider, const std::string& instanceID,
                         ChannelInstanceRecord* out) const;
  Err UpdateChannelInstance(const CallContext& ctx, const std::string& provider, const std::string& instanceID,
                            const ChannelInstanceUpdateRequest& req, ChannelInstanceRecord* out) const;
  Err TestChannelConfiguration(const CallContext& ctx, const std::string& provider,
                               const ChannelInstanceCreateRequest& req, ChannelInstanceTestResult* out) const;
  Err DisableChannelInstance(const CallContext& ctx, const std::string& provider, const std::string& instanceID,
                             ChannelInstanceRecord* out) const;
  Err TestChannelInstance(const CallContext& ctx, const std::string& provider, const std::string& instanceID,
                          ChannelInstanceTestResult* out) const;

  // Callback rules.
  Err CreateCallbackRule(const CallContext& ctx, const CallbackRuleCreateRequest& req, CallbackRuleRecord* out) const;
  Err ListCallbackRules(const CallContext& ctx, CallbackRuleListResult* out,
                        const std::vector<QueryOption>& opts = {}) const;
  Err GetCallbackRule(const CallContext& ctx, const std::string& ruleID, CallbackRuleRecord* out) const;
  Err UpdateCallbackRule(const CallContext& ctx, const std::string& ruleID, const CallbackRuleUpdateRequest& req,
                         CallbackRuleRecord* out) const;
  Err DeleteCallbackRule(const CallContext& ctx, const std::string& ruleID, CallbackRuleDeleteResult* out) const;

  const std::string& workspaceID() const { return ws_.workspaceID(); }

 private:
  Err uploadAgentResource(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                          const std::string& filename, std::istream* reader, ProductData* out) const;
  Err doAgentResource(const CallContext& ctx, std::string_view method, const std::string& resource,
                      const std::string& tailPath, const json::Any* body, ResultTarget* result,
                      const std::vector<QueryOption>& opts = {}) const;

  workspaceService ws_;
};

/// The path /workspaces/{workspaceID}/{resourcePath}{tailPath}: the
/// workspace escaped as one segment, the resource inserted as given, the
/// tail checked (empty, or "/" first with no "." or ".." segment and no
/// "#") and inserted as given.
Err agentResourcePath(const std::string& workspaceID, const std::string& resourcePath, const std::string& tailPath,
                      std::string* out);

/// One agent of one workspace. The workspace handle is copied.
class AgentHandle {
 public:
  AgentHandle(WorkspaceHandle workspace, AgentSelector selector)
      : workspace_(std::move(workspace)), selector_(std::move(selector)) {}

  AgentService Service() const;
  const AgentSelector& selector() const { return selector_; }

  Err A2A(const CallContext& ctx, const A2ARequest& req, ::tidewell::sdk::product::AgentA2AResult* out) const;
  /// message/send with one text part.
  Err SendText(const CallContext& ctx, const AgentTextMessage& message,
               ::tidewell::sdk::product::AgentA2AResult* out) const;
  Err GetTask(const CallContext& ctx, const AgentTaskRequest& request,
              ::tidewell::sdk::product::AgentA2AResult* out) const;
  Err CancelTask(const CallContext& ctx, const AgentTaskRequest& request,
                 ::tidewell::sdk::product::AgentA2AResult* out) const;

 private:
  Err taskControl(const CallContext& ctx, const std::string& method, const AgentTaskRequest& request,
                  ::tidewell::sdk::product::AgentA2AResult* out) const;

  WorkspaceHandle workspace_;
  AgentSelector selector_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_AGENT_AGENT_H_

// AgentService: the agent card and the agent-to-agent calls; AgentHandle.
#include <string>
#include <string_view>

#include "product-sdk/agent/agent.h"
#include "product-sdk/plain.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

namespace {

// The agent records keep the data as the exact text that arrived: the agent's
// own documents are not the client's to read. Cleared at once, as every
// record result is.
template <class Record>
class RawTextTarget : public ResultTarget {
 public:
  // The target keeps a reference, so the record must outlive it; callRawText builds the target
  // inside one call while the caller owns the record.
  explicit RawTextTarget(Record& record) : record_(record) { record_.Clear(); }
  // Stores the response body as received and ignores the second argument. It never fails, so a
  // body that is not valid JSON still reaches the record.
  Err Decode(std::string_view data, std::string_view) override {
    record_.set_json(std::string(data));
    return nullptr;
  }

 private:
  Record& record_;
};

template <class Record>
Err callRawText(const workspaceService& ws, const CallContext& ctx, std::string_view method, const std::string& path,
                const json::Any* body, Record* out) {
  // With no record, the request is still sent, only without a result target.
  if (out == nullptr) return ws.Call(ctx, method, path, body);
  RawTextTarget<Record> target(*out);
  return ws.Call(ctx, method, path, body, &target);
}

// A method name, and whether only A2AStream (true) or only A2A (false) accepts it.
struct A2AMethod {
  std::string_view name;
  bool stream;
};

// The methods each call serves; any other is refused by both.
constexpr A2AMethod kA2AMethods[] = {
    {"message/send", false},          {"tasks/get", false},     {"tasks/cancel", false},
    {"tidewell/input.submit", false}, {"message/stream", true}, {"tasks/resubscribe", true},
};

}  // namespace

AgentService Client::Agents(std::string workspaceID) const { return AgentService(this, std::move(workspaceID)); }

AgentService WorkspaceHandle::Agents() const { return AgentService(client_, id_); }

// Only one selector field is set here; ToJSON leaves the empty one out of the request body.
AgentHandle WorkspaceHandle::AgentByCode(std::string agentCode) const {
  return AgentHandle(*this, AgentSelector{std::move(agentCode), ""});
}

AgentHandle WorkspaceHandle::AgentByID(std::string agentID) const {
  return AgentHandle(*this, AgentSelector{"", std::move(agentID)});
}

// agent_code and agent_id are written only when non-empty, and id only when set. jsonrpc and
// method are always written, even when empty: a request with code "c", no ID and no version gives
// agent_code "c", jsonrpc "" and method.
json::Any ToJSON(const AgentA2ARequest& req) {
  json::Any o = json::Any::Struct();
  o.SetNonEmpty("agent_code", req.Selector.AgentCode);
  o.SetNonEmpty("agent_id", req.Selector.AgentID);
  o.Set("jsonrpc", json::Any::String(req.Request.JSONRPC));
  if (req.Request.ID) o.Set("id", *req.Request.ID);
  o.Set("method", json::Any::String(req.Request.Method));
  // Inserted as JSON and written compactly, key order kept.
  if (!req.Request.Params.empty()) o.Set("params", json::Any::Raw(req.Request.Params));
  return o;
}

Err ReadJSON(const json::Value& v, std::string_view source, AgentA2ARequest* out) {
  // A member of the wrong kind does not stop the others from being read.
  plain::Reader r(source, {.read_on = true});
  // Reads six members into the selector and the JSON-RPC request. Nothing is checked here;
  // validation happens in A2A and A2AStream.
  return r.Object(v, "product.AgentA2ARequest",
                  {plain::Text("agent_code", &out->Selector.AgentCode), plain::Text("agent_id", &out->Selector.AgentID),
                   plain::Text("jsonrpc", &out->Request.JSONRPC), plain::OptAny("id", &out->Request.ID),
                   plain::Text("method", &out->Request.Method), plain::Raw("params", &out->Request.Params)});
}

namespace {

/// Checks a request in order: agent, method, version, whether the call
/// (stream or not) serves the method.
Err validateAgentA2ARequest(const AgentA2ARequest& req, bool stream) {
  // The order decides which error comes back: a request with no agent and no method gets
  // ErrAgentRequired, not ErrMethodRequired.
  if (req.Selector.AgentCode.empty() && req.Selector.AgentID.empty()) return ErrAgentRequired;
  if (req.Request.Method.empty()) return ErrMethodRequired;
  // An absent version passes and goes out as empty text; only a non-empty value other than 2.0 is
  // refused.
  if (!req.Request.JSONRPC.empty() && req.Request.JSONRPC != "2.0") return ErrJSONRPCInvalid;
  // Name and kind must both match. message/stream sent through A2A finds only its entry with
  // stream true, so it ends in ErrMethodInvalid.
  for (const A2AMethod& m : kA2AMethods) {
    if (m.name == req.Request.Method && m.stream == stream) return nullptr;
  }
  return ErrMethodInvalid;
}

}  // namespace

// There is no validation here. withQuery adds the query options to the path, and the card comes
// back as raw text.
Err AgentService::AgentCard(const CallContext& ctx, pb::AgentCardResult* out,
                            const std::vector<QueryOption>& opts) const {
  return callRawText(ws_, ctx, "GET", withQuery("/agents/card", opts), nullptr, out);
}

Err AgentService::A2A(const CallContext& ctx, const AgentA2ARequest& req, pb::AgentA2AResult* out) const {
  if (Err e = validateAgentA2ARequest(req, false)) return e;
  json::Any body = ToJSON(req);
  return callRawText(ws_, ctx, "POST", "/agents/a2a", &body, out);
}

// Same checks and body as A2A, but the response goes to DoStream's StreamResponse rather than to a
// record.
Err AgentService::A2AStream(const CallContext& ctx, const AgentA2ARequest& req, StreamResponse* out) const {
  if (Err e = validateAgentA2ARequest(req, true)) return e;
  json::Any body = ToJSON(req);
  return ws_.DoStream(ctx, "POST", "/agents/a2a", &body, out);
}

// Text is checked before MessageID, so when both are empty the result is ErrQueryRequired. out is
// written only after every check passes. The message always carries role user and exactly one text
// part.
Err AgentTextMessage::Params(AnyMap* out) const {
  if (Text.empty()) return ErrQueryRequired;
  if (MessageID.empty()) return ErrMessageIDRequired;
  json::Any part = json::Any::Map();
  part.Set("kind", json::Any::String("text"));
  part.Set("text", json::Any::String(Text));
  json::Any message = json::Any::Map();
  message.Set("kind", json::Any::String("message"));
  message.Set("role", json::Any::String("user"));
  message.Set("messageId", json::Any::String(MessageID));
  message.Set("parts", json::Any::Array().Push(std::move(part)));
  message.SetNonEmpty("taskId", TaskID);
  message.SetNonEmpty("contextId", ContextID);
  if (MessageMetadata) message.Set("metadata", plain::MapJSON(*MessageMetadata));
  AnyMap params;
  params["message"] = std::move(message);
  if (!IdempotencyKey.empty()) params["idempotencyKey"] = json::Any::String(IdempotencyKey);
  // SessionID is written into a copy of Metadata and overrides any session_id there. For example,
  // Metadata {"a": 1, "session_id": "old"} with SessionID "s" sends {"a": 1, "session_id": "s"}.
  if (!SessionID.empty()) {
    // A copy: the caller's map keeps its own session_id.
    AnyMap metadata = Metadata.value_or(AnyMap{});
    metadata["session_id"] = json::Any::String(SessionID);
    params["metadata"] = plain::MapJSON(metadata);
  } else if (Metadata) {
    params["metadata"] = plain::MapJSON(*Metadata);
  }
  if (Configuration) params["configuration"] = plain::MapJSON(*Configuration);
  *out = std::move(params);
  return nullptr;
}

// TaskID is required. afterSeq is sent whenever it is set, including a value of 0.
Err AgentTaskRequest::Params(AnyMap* out) const {
  if (TaskID.empty()) return ErrTaskIDRequired;
  AnyMap params;
  params["id"] = json::Any::String(TaskID);
  if (AfterSeq) params["afterSeq"] = json::Any::Int(*AfterSeq);
  *out = std::move(params);
  return nullptr;
}

AgentService AgentHandle::Service() const { return workspace_.Agents(); }

Err AgentHandle::A2A(const CallContext& ctx, const A2ARequest& req, pb::AgentA2AResult* out) const {
  return Service().A2A(ctx, AgentA2ARequest{selector_, req}, out);
}

namespace {

// The params are marshalled to text and the request is fixed at version 2.0. A marshal failure
// returns before out is touched.
Err paramsRequest(const AnyMap& params, std::string method, std::optional<json::Any> id, A2ARequest* out) {
  std::string text;
  if (Err e = json::Marshal(plain::MapJSON(params), &text)) return e;
  *out = A2ARequest{"2.0", std::move(id), std::move(method), std::move(text)};
  return nullptr;
}

}  // namespace

// The message's params are built first, then the request, and then A2A checks it again.
// message/send is a non-stream method, so it passes that check.
Err AgentHandle::SendText(const CallContext& ctx, const AgentTextMessage& message, pb::AgentA2AResult* out) const {
  AnyMap params;
  if (Err e = message.Params(&params)) return e;
  A2ARequest req;
  if (Err e = paramsRequest(params, "message/send", message.RequestID, &req)) return e;
  return A2A(ctx, req, out);
}

Err AgentHandle::GetTask(const CallContext& ctx, const AgentTaskRequest& request, pb::AgentA2AResult* out) const {
  return taskControl(ctx, "tasks/get", request, out);
}

Err AgentHandle::CancelTask(const CallContext& ctx, const AgentTaskRequest& request, pb::AgentA2AResult* out) const {
  return taskControl(ctx, "tasks/cancel", request, out);
}

// Shared by GetTask and CancelTask, which differ only in the method name. Both go through A2A, not
// the stream call.
Err AgentHandle::taskControl(const CallContext& ctx, const std::string& method, const AgentTaskRequest& request,
                             pb::AgentA2AResult* out) const {
  AnyMap params;
  if (Err e = request.Params(&params)) return e;
  A2ARequest req;
  if (Err e = paramsRequest(params, method, request.RequestID, &req)) return e;
  return A2A(ctx, req, out);
}

}  // namespace dux::sdk

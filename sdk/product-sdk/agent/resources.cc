// AgentService: the workspace resource path rule, the generic resource calls,
// channel instances and callback rules.
#include <algorithm>
#include <memory>
#include <string_view>

#include "product-sdk/agent/agent.h"
#include "product-sdk/records.h"
#include "product-sdk/request_url.h"
#include "product-sdk/url.h"

namespace dux::sdk {

namespace {

// A "." or ".." segment would leave the workspace's resource prefix once the
// address is resolved, and a "#" would cut the path short without a word;
// the rest of the tail (further segments, a trailing "/", a query) passes.
// Servers and proxies that decode escapes, or take a backslash for a slash,
// before they resolve dot segments must not find one either: the segments
// are read with escapes decoded ("%2e" is a dot, "%2f" a slash) and a
// backslash as a slash.
bool tailEscapes(std::string_view tail) {
  if (tail.find('#') != std::string_view::npos) return true;
  std::string_view raw = tail.substr(0, tail.find('?'));
  // A path that does not decode is refused by the URL parser later on.
  std::string path;
  if (url::PathUnescape(raw, &path)) path = std::string(raw);
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment = std::string_view(path).substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

// The tail as the whole address is read as a URL: in the path, a byte that
// cannot stand there raw is percent-escaped (a blank as %20) while "/",
// existing escapes and the rest stay as given; the query stays as written,
// as the parser keeps it, but for a blank, which would end the request
// line's target early and is escaped as %20 too.
std::string escapeTail(std::string_view tail) {
  const size_t q = tail.find('?');
  std::string out = url::EscapePathAsWritten(tail.substr(0, q));
  if (q == std::string_view::npos) return out;
  for (char c : tail.substr(q)) {
    if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

template <class T>
PlainTarget plainTarget(T* out) {
  return PlainTarget([out](const json::Value& v, std::string_view) { return ReadJSON(v, out); });
}

/// A page of records: for a caller that only prints it (a call armed to
/// print whatever it fills), kept as the reply's text and printed a record
/// at a time; read whole otherwise, and whenever the text is not a page that
/// reads, so that the error is the reader's own.
template <class Page>
class PageTarget : public ResultTarget {
 public:
  PageTarget(const CallContext& ctx, Page* out) : out_(out) {
    if (const RecordReply* reply = ctx.Reply(); reply != nullptr && reply->Expects(*out)) {
      text_ = std::make_shared<ReplyText>();
    }
  }
  ReplyText* TextHome() override { return text_.get(); }
  Err Decode(std::string_view data, std::string_view label) override {
    if (text_ != nullptr) {
      Page held;
      if (HoldPage(text_, data, &held)) {
        *out_ = std::move(held);
        return nullptr;
      }
    }
    return plainTarget(out_).Decode(data, label);
  }

 private:
  Page* out_;
  std::shared_ptr<ReplyText> text_;
};

Err checkIDs(std::initializer_list<const std::string*> ids, std::vector<std::string>* segments) {
  for (const std::string* id : ids) {
    std::string segment;
    if (Err e = pathID(*id, &segment)) return e;
    segments->push_back(std::move(segment));
  }
  return nullptr;
}

}  // namespace

Err agentResourcePath(const std::string& workspaceID, const std::string& resourcePath, const std::string& tailPath,
                      std::string* out) {
  if (workspaceID.empty()) return ErrWorkspaceRequired;
  std::string ws;
  if (Err e = pathID(workspaceID, &ws)) return e;
  if (!tailPath.empty() && (tailPath[0] != '/' || tailEscapes(tailPath))) return ErrPathInvalid;
  *out = "/workspaces/" + ws + "/" + resourcePath + escapeTail(tailPath);
  return nullptr;
}

Err AgentService::doAgentResource(const CallContext& ctx, std::string_view method, const std::string& resource,
                                  const std::string& tailPath, const json::Any* body, ResultTarget* result,
                                  const std::vector<QueryOption>& opts) const {
  std::string segment;
  if (Err e = pathID(resource, &segment)) return e;
  std::string path;
  if (Err e = agentResourcePath(ws_.workspaceID(), segment, tailPath, &path)) return e;
  return ws_.Call(ctx, method, withQuery(path, opts), body, result);
}

Err AgentService::ResourceGet(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                              ProductData* out, const std::vector<QueryOption>& opts) const {
  return ResourceAny(ctx, "GET", resource, tailPath, nullptr, out, opts);
}

Err AgentService::ResourcePost(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                               const json::Any* body, ProductData* out, const std::vector<QueryOption>& opts) const {
  return ResourceAny(ctx, "POST", resource, tailPath, body, out, opts);
}

Err AgentService::ResourcePut(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                              const json::Any* body, ProductData* out, const std::vector<QueryOption>& opts) const {
  return ResourceAny(ctx, "PUT", resource, tailPath, body, out, opts);
}

Err AgentService::ResourcePatch(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                                const json::Any* body, ProductData* out, const std::vector<QueryOption>& opts) const {
  return ResourceAny(ctx, "PATCH", resource, tailPath, body, out, opts);
}

Err AgentService::ResourceDelete(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                                 ProductData* out, const std::vector<QueryOption>& opts) const {
  return ResourceAny(ctx, "DELETE", resource, tailPath, nullptr, out, opts);
}

Err AgentService::ResourceAny(const CallContext& ctx, const std::string& method, const std::string& resource,
                              const std::string& tailPath, const json::Any* body, ProductData* out,
                              const std::vector<QueryOption>& opts) const {
  *out = ProductData{};
  ProductDataTarget target(ctx, *out);
  return doAgentResource(ctx, method, resource, tailPath, body, &target, opts);
}

// Channel instances.

Err AgentService::CreateChannelInstance(const CallContext& ctx, const std::string& provider,
                                        const ChannelInstanceCreateRequest& req, ChannelInstanceRecord* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&provider}, &s)) return e;
  *out = {};
  json::Any body = ToJSON(req);
  auto target = plainTarget(out);
  return doAgentResource(ctx, "POST", "channels", "/" + s[0] + "/instances", &body, &target);
}

Err AgentService::ListChannelInstances(const CallContext& ctx, const std::string& provider,
                                       ChannelInstanceListResult* out, const std::vector<QueryOption>& opts) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&provider}, &s)) return e;
  *out = {};
  PageTarget target(ctx, out);
  return doAgentResource(ctx, "GET", "channels", "/" + s[0] + "/instances", nullptr, &target, opts);
}

Err AgentService::GetChannelInstance(const CallContext& ctx, const std::string& provider, const std::string& instanceID,
                                     ChannelInstanceRecord* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&provider, &instanceID}, &s)) return e;
  *out = {};
  auto target = plainTarget(out);
  return doAgentResource(ctx, "GET", "channels", "/" + s[0] + "/instances/" + s[1], nullptr, &target);
}

Err AgentService::UpdateChannelInstance(const CallContext& ctx, const std::string& provider,
                                        const std::string& instanceID, const ChannelInstanceUpdateRequest& req,
                                        ChannelInstanceRecord* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&provider, &instanceID}, &s)) return e;
  *out = {};
  json::Any body = ToJSON(req);
  auto target = plainTarget(out);
  return doAgentResource(ctx, "PATCH", "channels", "/" + s[0] + "/instances/" + s[1], &body, &target);
}

Err AgentService::TestChannelConfiguration(const CallContext& ctx, const std::string& provider,
                                           const ChannelInstanceCreateRequest& req,
                                           ChannelInstanceTestResult* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&provider}, &s)) return e;
  *out = {};
  json::Any body = ToJSON(req);
  auto target = plainTarget(out);
  return doAgentResource(ctx, "POST", "channels", "/" + s[0] + "/instances/test", &body, &target);
}

Err AgentService::DisableChannelInstance(const CallContext& ctx, const std::string& provider,
                                         const std::string& instanceID, ChannelInstanceRecord* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&provider, &instanceID}, &s)) return e;
  *out = {};
  auto target = plainTarget(out);
  return doAgentResource(ctx, "DELETE", "channels", "/" + s[0] + "/instances/" + s[1], nullptr, &target);
}

Err AgentService::TestChannelInstance(const CallContext& ctx, const std::string& provider,
                                      const std::string& instanceID, ChannelInstanceTestResult* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&provider, &instanceID}, &s)) return e;
  *out = {};
  auto target = plainTarget(out);
  return doAgentResource(ctx, "POST", "channels", "/" + s[0] + "/instances/" + s[1] + "/test", nullptr, &target);
}

// Callback rules.

Err AgentService::CreateCallbackRule(const CallContext& ctx, const CallbackRuleCreateRequest& req,
                                     CallbackRuleRecord* out) const {
  *out = {};
  json::Any body = ToJSON(req);
  auto target = plainTarget(out);
  return doAgentResource(ctx, "POST", "callback-rules", "", &body, &target);
}

Err AgentService::ListCallbackRules(const CallContext& ctx, CallbackRuleListResult* out,
                                    const std::vector<QueryOption>& opts) const {
  *out = {};
  PageTarget target(ctx, out);
  return doAgentResource(ctx, "GET", "callback-rules", "", nullptr, &target, opts);
}

Err AgentService::GetCallbackRule(const CallContext& ctx, const std::string& ruleID, CallbackRuleRecord* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&ruleID}, &s)) return e;
  *out = {};
  auto target = plainTarget(out);
  return doAgentResource(ctx, "GET", "callback-rules", "/" + s[0], nullptr, &target);
}

Err AgentService::UpdateCallbackRule(const CallContext& ctx, const std::string& ruleID,
                                     const CallbackRuleUpdateRequest& req, CallbackRuleRecord* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&ruleID}, &s)) return e;
  *out = {};
  json::Any body = ToJSON(req);
  auto target = plainTarget(out);
  return doAgentResource(ctx, "PATCH", "callback-rules", "/" + s[0], &body, &target);
}

Err AgentService::DeleteCallbackRule(const CallContext& ctx, const std::string& ruleID,
                                     CallbackRuleDeleteResult* out) const {
  std::vector<std::string> s;
  if (Err e = checkIDs({&ruleID}, &s)) return e;
  *out = {};
  auto target = plainTarget(out);
  return doAgentResource(ctx, "DELETE", "callback-rules", "/" + s[0], nullptr, &target);
}

}  // namespace dux::sdk

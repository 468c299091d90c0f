/*
 * Builds a Client from functional options and carries the product requests made by the request
 * methods in this file through one pipeline. newRequest encodes the JSON body and checks the
 * method and URL. applyHeaders layers the credentials, custom headers, modifiers and workspace
 * scope. Exchange sends the request, reads a size-capped body and turns the reply into a result or
 * an error. Do, DoOnce and DoRaw choose how the timeout applies, and the workspaceService
 * overloads refuse to call without a workspace ID. The settings are copied into the Client at
 * construction and only read afterwards.
 */
#include "product-sdk/client.h"

#include <google/protobuf/message.h>

#include <cstdlib>

#include "product-sdk/current_role.h"
#include "product-sdk/handles.h"
#include "product-sdk/strconv.h"
#include "product-sdk/url.h"

namespace dux::sdk {

// --- options -------------------------------------------------------------------

Option WithAPIKey(std::string apiKey) {
  // Options run in order in New, so a later WithAPIKey replaces an earlier one.
  return [k = std::move(apiKey)](ClientSettings& s) { s.apiKey = k; };
}
Option WithTimeout(std::chrono::nanoseconds timeout) {
  return [timeout](ClientSettings& s) { s.timeout = timeout; };
}
Option WithWorkspaceCurrentRoleID(std::string workspaceID, std::string roleID) {
  return [w = std::move(workspaceID), r = std::move(roleID)](ClientSettings& s) {
    // Pairs are appended, not replaced. New turns the list into its map through
    // resolveWorkspaceCurrentRoles, and an error there stops construction.
    s.workspaceCurrentRole.emplace_back(w, r);
  };
}
Option WithBearerToken(std::string token) {
  return [t = std::move(token)](ClientSettings& s) { s.token = t; };
}
Option WithSessionCookie(std::string cookie) {
  return [c = std::move(cookie)](ClientSettings& s) { s.sessionCookie = c; };
}
Option WithHTTPClient(std::shared_ptr<HttpClient> client) {
  return [c = std::move(client)](ClientSettings& s) { s.httpClient = c; };
}
Option WithRequestModifier(RequestModifier modifier) {
  // Modifiers accumulate and run in the order they were given, after the custom headers.
  return [m = std::move(modifier)](ClientSettings& s) { s.requestModifiers.push_back(m); };
}
Option WithHeader(std::string name, std::string value) {
  return [n = std::move(name), v = std::move(value)](ClientSettings& s) { s.customHeaders[n] = v; };
}

QueryOption WithQueryParam(std::string key, std::string value) {
  return [k = std::move(key), v = std::move(value)](QueryOptions& q) {
    // present records that some query option was given, even one with an empty value.
    q.present = true;
    q.values[k] = v;
  };
}
QueryOption WithPage(int64_t page) { return WithQueryParam("page", std::to_string(page)); }
QueryOption WithPageSize(int64_t pageSize) { return WithQueryParam("page_size", std::to_string(pageSize)); }
QueryOption WithWorkspaceNameFilter(std::string name) { return WithQueryParam("name", std::move(name)); }

// --- construction ----------------------------------------------------------------

Err Client::New(const std::string& productEndpoint, std::vector<Option> options, std::unique_ptr<Client>* out) {
  // The endpoint is checked first, then credentials: at least one of the API key, bearer token or
  // session cookie must be set.
  if (productEndpoint.empty()) return ErrEndpointRequired;
  ClientSettings settings;
  for (const auto& opt : options) opt(settings);
  if (settings.apiKey.empty() && settings.token.empty() && settings.sessionCookie.empty()) {
    return ErrAuthRequired;
  }
  std::map<std::string, std::string> roles;
  if (Err e = resolveWorkspaceCurrentRoles(settings.workspaceCurrentRole, &roles)) return e;

  std::string endpoint = productEndpoint;
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();

  std::unique_ptr<Client> c(new Client());
  c->endpoint_ = std::move(endpoint);
  c->timeout_ = settings.timeout;
  // A curl-based client is made only when the options supplied none.
  c->httpClient_ = settings.httpClient ? settings.httpClient : NewCurlHttpClient();
  c->requestModifier_ = std::move(settings.requestModifiers);
  c->customHeaders_ = std::move(settings.customHeaders);
  c->workspaceCurrentRoleIDs_ = std::move(roles);
  c->apiKey_ = std::move(settings.apiKey);
  c->token_ = std::move(settings.token);
  c->sessionCookie_ = std::move(settings.sessionCookie);
  // Only NewWithPersonalAccessToken turns this on.
  c->personalAccessToken_ = false;
  *out = std::move(c);
  return nullptr;
}

Err Client::NewWithPersonalAccessToken(const std::string& productEndpoint, const std::string& personalAccessToken,
                                       std::vector<Option> options, std::unique_ptr<Client>* out) {
  if (personalAccessToken.empty()) return ErrAPIKeyRequired;
  // Leading or trailing whitespace is refused (" abc" fails here), and the next check also refuses
  // a CR, LF, tab or space anywhere inside the token.
  if (TrimSpace(personalAccessToken).size() != personalAccessToken.size()) return ErrMalformedPersonalAccessToken;
  if (personalAccessToken.find_first_of("\r\n\t ") != std::string::npos) {
    return ErrMalformedPersonalAccessToken;
  }
  // Appended last, so it overrides any WithAPIKey among the caller's options.
  options.push_back(WithAPIKey(personalAccessToken));
  std::unique_ptr<Client> c;
  if (Err e = New(productEndpoint, std::move(options), &c)) return e;
  // Checked after New because the options may have set a bearer token or cookie; such a
  // combination is refused.
  if (!c->token_.empty() || !c->sessionCookie_.empty()) return ErrPersonalAccessTokenAuthConflict;
  c->personalAccessToken_ = true;
  *out = std::move(c);
  return nullptr;
}

Err Client::Workspace(const std::string& workspaceID, WorkspaceHandle* out) const {
  // Only checks that the ID is non-empty; no request is made.
  if (workspaceID.empty()) return ErrWorkspaceRequired;
  *out = WorkspaceHandle(this, workspaceID, "");
  return nullptr;
}

// --- headers ---------------------------------------------------------------------

void Client::applyAuth(HttpRequest& req) const {
  // In personal-access-token mode, only the API key header is sent, and any Authorization or
  // Cookie already on the request is removed.
  if (personalAccessToken_) {
    req.headers.Del(header::kAuthorization);
    req.headers.Del(header::kCookie);
    req.headers.Set(header::kAPIKey, apiKey_);
    return;
  }
  // Otherwise every credential that was given is sent, and several may go together.
  if (!apiKey_.empty()) req.headers.Set(header::kAPIKey, apiKey_);
  if (!token_.empty()) req.headers.Set(header::kAuthorization, "Bearer " + token_);
  if (!sessionCookie_.empty()) req.headers.Set(header::kCookie, sessionCookie_);
}

void Client::applyWorkspaceScope(Headers& headers, const std::string& workspaceID) const {
  // Both headers are deleted first, so values set by custom headers or modifiers are replaced by
  // the client's own. An empty workspace ID leaves neither header, and the role header is added
  // only when a role is mapped for that workspace.
  headers.Del(header::kWorkspaceID);
  headers.Del(header::kRoleID);
  if (workspaceID.empty()) return;
  headers.Set(header::kWorkspaceID, workspaceID);
  auto it = workspaceCurrentRoleIDs_.find(workspaceID);
  if (it != workspaceCurrentRoleIDs_.end()) headers.Set(header::kRoleID, it->second);
}

Err Client::applyHeaders(HttpRequest& req, const std::string& workspaceID, const std::string& accept,
                         const std::string& contentType) const {
  applyAuth(req);
  // Here for the modifiers to see; applyWorkspaceScope sets it again last.
  if (!workspaceID.empty()) req.headers.Set(header::kWorkspaceID, workspaceID);
  if (!accept.empty()) req.headers.Set(header::kAccept, accept);
  if (!contentType.empty()) req.headers.Set(header::kContentType, contentType);
  // Custom headers come after auth, Accept and Content-Type, so one with the same canonical name
  // overrides them. Modifiers run after that and can change anything.
  for (const auto& [name, value] : customHeaders_) req.headers.Set(Headers::Canonical(name), value);
  for (const auto& modify : requestModifier_) modify(req);
  applyWorkspaceScope(req.headers, workspaceID);
  // Validation runs after every change, so a bad value added by a modifier is caught, and nothing
  // is sent.
  for (const auto& [name, value] : req.headers.entries()) {
    if (!ValidHeaderValue(value)) {
      return NewError("ErrHeaderValueInvalid", "header " + name + " value must not contain control characters");
    }
  }
  return nullptr;
}

// --- requests --------------------------------------------------------------------

Err Client::Exchange(HttpRequest& req, const char* readWrap, ResultTarget* result) const {
  std::unique_ptr<HttpResponse> resp;
  if (Err e = httpClient_->Send(req, &resp)) {
    // A transport error becomes a timeout error when the deadline has passed, or when a
    // stall-timed request failed with a deadline error.
    if (req.ctx.DeadlinePassed()) return NewTimeoutError();
    if (req.stall_timeout && Is(e, ErrContextDeadlineExceeded)) return NewTimeoutError();
    return e;
  }
  std::string requestID = resp->headers.Get(header::kRequestID);
  if (resp->status >= 400) {
    ReplyText prefix;
    // For an error status, at most kMaxErrorBodyBytes of the body are read for parseHTTPError.
    Err readErr = ReadPrefix(*resp->body, &prefix, kMaxErrorBodyBytes);
    // Closing only releases the transfer; what the read found is the error.
    (void)resp->body->Close();
    if (readErr) return Wrap(readWrap, readErr);
    return parseHTTPError(resp->status, prefix, requestID);
  }
  ReplyText text;
  // The body is read into the result's own text buffer when it offers one, otherwise into a local
  // buffer.
  ReplyText* home = result != nullptr ? result->TextHome() : nullptr;
  ReplyText& body = home != nullptr ? *home : text;
  const std::string length = resp->headers.Get("Content-Length");
  // strtoull reads a missing or non-numeric Content-Length as 0. The read is still capped at
  // kMaxReplyBytes.
  Err readErr = ReadAll(*resp->body, &body, std::strtoull(length.c_str(), nullptr, 10), kMaxReplyBytes);
  // Closing only releases the transfer; what the read found is the error.
  (void)resp->body->Close();
  if (readErr) return Wrap(readWrap, readErr);
  return parseProductResponse(body, result, requestID);
}

Err Client::Do(const CallContext& ctx, std::string_view method, const std::string& path, const std::string& workspaceID,
               const json::Any* body, ResultTarget* result) const {
  // An already finished context returns before any request is built.
  if (Err e = ctx.Done()) return e;
  return DoOnce(ctx, method, path, workspaceID, body, result);
}

Err Client::newRequest(const CallContext& ctx, std::string_view method, const std::string& path, const json::Any* body,
                       const char* createWrap, HttpRequest* req) const {
  // A null body sends no body at all; a marshal failure stops the call before anything is sent.
  if (body != nullptr) {
    std::string encoded;
    if (Err e = json::Marshal(*body, &encoded)) return Wrap("marshal product request body: ", e);
    req->body = std::move(encoded);
  }
  req->ctx = ctx;
  // An empty method means GET. A method that is not an HTTP token, such as "GE T", is refused.
  req->method = method.empty() ? "GET" : std::string(method);
  if (!IsHTTPToken(req->method)) return Wrap(createWrap, Errorf("net/http: invalid method " + Quote(req->method)));
  req->url = productURL(path);
  // A mistyped endpoint ("http://h:80a", "[::1") is refused as a request
  // that cannot be created, with the URL parser's own reason, rather than
  // surfacing as some transport failure.
  url::URL parsed;
  if (Err e = url::Parse(req->url, &parsed)) return Wrap(createWrap, e);
  return nullptr;
}

Err Client::DoOnce(const CallContext& ctx, std::string_view method, const std::string& path,
                   const std::string& workspaceID, const json::Any* body, ResultTarget* result) const {
  HttpRequest req;
  // Only a positive timeout bounds the context, and it then covers the whole exchange including
  // the body read.
  CallContext bounded = timeout_.count() > 0 ? ctx.WithTimeout(timeout_) : ctx;
  if (Err e = newRequest(bounded, method, path, body, "create product request: ", &req)) return e;
  // Content-Type is set only when there is a JSON body.
  if (Err e = applyHeaders(req, workspaceID, "application/json", body ? "application/json" : "")) return e;
  return Exchange(req, "read product response body: ", result);
}

Err Client::DoRaw(const CallContext& ctx, std::string_view method, const std::string& path,
                  const std::string& workspaceID, RawBody body, const std::string& contentType,
                  const std::string& accept, ResultTarget* result) const {
  HttpRequest req;
  // A body read as it is sent may take as long as it needs while it moves.
  const bool bounded_by_stall = (body.source != nullptr || body.stream != nullptr) && timeout_.count() > 0;
  CallContext bounded = timeout_.count() > 0 && !bounded_by_stall ? ctx.WithTimeout(timeout_) : ctx;
  if (Err e = newRequest(bounded, method, path, nullptr, "create product raw request: ", &req)) return e;
  if (bounded_by_stall) req.stall_timeout = timeout_;
  // When several body forms are set, the buffer wins over the stream, and the stream over the
  // source.
  if (body.buffer != nullptr) {
    req.body = *body.buffer;
  } else if (body.stream != nullptr) {
    req.body_stream = body.stream;
  } else if (body.source != nullptr) {
    req.body_source = body.source;
  }
  if (Err e = applyHeaders(req, workspaceID, accept, contentType)) return e;
  return Exchange(req, "read product raw response body: ", result);
}

// --- workspace-scoped request functions ------------------------------------------

Err Client::CallScoped(const CallContext& ctx, std::string_view method, const std::string& path,
                       const std::string& workspaceID, const json::Any* body, google::protobuf::Message* out) const {
  // A caller that wants no result still gets the call and its error.
  if (out == nullptr) return Do(ctx, method, path, workspaceID, body, nullptr);
  // The message is filled through a RecordTarget, which also gets the context's Reply().
  RecordTarget target(*out, ctx.Reply());
  return Do(ctx, method, path, workspaceID, body, &target);
}

Err workspaceService::Call(const CallContext& ctx, std::string_view method, const std::string& path,
                           const json::Any* body, google::protobuf::Message* out) const {
  // Cleared even when the call cannot be made, as every record result is.
  if (out != nullptr) out->Clear();
  if (workspaceID_.empty()) return ErrWorkspaceRequired;
  return client_->CallScoped(ctx, method, path, workspaceID_, body, out);
}

Err workspaceService::Call(const CallContext& ctx, std::string_view method, const std::string& path,
                           const json::Any* body, ResultTarget* out) const {
  // This overload does not clear the target; it only requires the workspace ID.
  if (workspaceID_.empty()) return ErrWorkspaceRequired;
  return client_->Do(ctx, method, path, workspaceID_, body, out);
}

Err workspaceService::Call(const CallContext& ctx, std::string_view method, const std::string& path,
                           const json::Any* body) const {
  if (workspaceID_.empty()) return ErrWorkspaceRequired;
  return client_->Do(ctx, method, path, workspaceID_, body, nullptr);
}

Err workspaceService::DoRaw(const CallContext& ctx, std::string_view method, const std::string& path, RawBody body,
                            const std::string& contentType, const std::string& accept, ResultTarget* result) const {
  if (workspaceID_.empty()) return ErrWorkspaceRequired;
  return client_->DoRaw(ctx, method, path, workspaceID_, body, contentType, accept, result);
}

}  // namespace dux::sdk

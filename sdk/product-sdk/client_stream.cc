// Stream and download requests: built like a JSON request, but the open
// response body is handed to the caller. The client's time-out bounds only
// the wait for the response head; an event stream or a large download may
// then run as long as it runs; an error reply is read only as far as its
// message needs, within the time-out.
#include <chrono>
#include <memory>
#include <string>

#include "product-sdk/client.h"

namespace dux::sdk {

Err Client::DoStreamWithAccept(const CallContext& ctx, std::string_view method, const std::string& path,
                               const std::string& workspaceID, const json::Any* body,
                               const std::string& accept, StreamResponse* out) const {
  HttpRequest req;
  // No deadline of our own: the time-out is only the head wait below, while
  // the caller's own deadline and cancellation still reach the body.
  if (Err e = newRequest(ctx, method, path, body, "create product stream request: ", &req)) return e;
  bool timed = timeout_.count() > 0;
  if (Err e = applyHeaders(req, workspaceID, accept, body != nullptr ? "application/json" : "")) return e;
  if (timed) {
    req.head_deadline = DeadlineAfter(std::chrono::duration_cast<Clock::duration>(timeout_));
    req.error_body_timeout = timeout_;
  }

  std::unique_ptr<HttpResponse> resp;
  if (Err err = httpClient_->Send(req, &resp)) {
    if (timed) {
      // Under a time-out the wait itself is ours: a cancelled caller sees its
      // own error, a deadline (ours or the caller's) the time-out error.
      Err done = ctx.Done();
      if (done == ErrContextCanceled) return done;
      if (done != nullptr || Is(err, ErrContextDeadlineExceeded)) return NewTimeoutError();
    }
    return err;
  }

  if (resp->status >= 400) {
    std::string data;
    Err readErr = ReadPrefix(*resp->body, &data, kMaxErrorBodyBytes);
    // Closing only releases the transfer; what the read found is the error.
    (void)resp->body->Close();
    if (readErr) return Wrap("read product stream error body: ", readErr);
    return parseHTTPError(resp->status, data, resp->headers.Get(header::kRequestID));
  }

  StreamResponse r;
  r.StatusCode = resp->status;
  for (const auto& [name, value] : resp->headers.entries()) r.Header[Headers::Canonical(name)].push_back(value);
  r.Body = std::move(resp->body);
  *out = std::move(r);
  return nullptr;
}

Err workspaceService::DoStream(const CallContext& ctx, std::string_view method, const std::string& path,
                               const json::Any* body, StreamResponse* out) const {
  if (workspaceID_.empty()) return ErrWorkspaceRequired;
  return client_->DoStreamWithAccept(ctx, method, path, workspaceID_, body, "text/event-stream", out);
}

Err workspaceService::DoDownload(const CallContext& ctx, std::string_view method, const std::string& path,
                                 const json::Any* body, StreamResponse* out) const {
  if (workspaceID_.empty()) return ErrWorkspaceRequired;
  return client_->DoStreamWithAccept(ctx, method, path, workspaceID_, body, "*/*", out);
}

}  // namespace dux::sdk

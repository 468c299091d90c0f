// Stream and download requests: built like a JSON request, but the open
// response body is handed to the caller. The client's time-out bounds the
// wait for the response head, and then only a stall: an event stream or a
// large download may run as long as it runs while its bytes keep coming; an
// error reply is read only as far as its message needs, within the time-out.
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "product-sdk/client.h"

namespace dux::sdk {
namespace {

// The body of a stream under a time-out: the transport ends it once nothing
// has come for that long, and that is the time-out error. The caller's own
// deadline or cancellation stays the caller's error.
class StallBoundBody : public BodyReader {
 public:
  StallBoundBody(std::unique_ptr<BodyReader> body, CallContext ctx) : body_(std::move(body)), ctx_(std::move(ctx)) {}
  Err Read(char* buf, size_t cap, size_t* got) override {
    Err err = body_->Read(buf, cap, got);
    if (err != nullptr && Is(err, ErrContextDeadlineExceeded) && ctx_.Done() == nullptr) return NewTimeoutError();
    return err;
  }
  Err Close() override { return body_->Close(); }

 private:
  std::unique_ptr<BodyReader> body_;
  CallContext ctx_;
};

}  // namespace

Err Client::DoStreamWithAccept(const CallContext& ctx, std::string_view method, const std::string& path,
                               const std::string& workspaceID, const json::Any* body, const std::string& accept,
                               StreamResponse* out) const {
  HttpRequest req;
  // No deadline of our own: the time-out is only the head wait below, while
  // the caller's own deadline and cancellation still reach the body.
  if (Err e = newRequest(ctx, method, path, body, "create product stream request: ", &req)) return e;
  bool timed = timeout_.count() > 0;
  if (Err e = applyHeaders(req, workspaceID, accept, body != nullptr ? "application/json" : "")) return e;
  if (timed) {
    req.head_deadline = DeadlineAfter(std::chrono::duration_cast<Clock::duration>(timeout_));
    req.stall_timeout = timeout_;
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
    ReplyText data;
    Err readErr = ReadPrefix(*resp->body, &data, kMaxErrorBodyBytes);
    // Closing only releases the transfer; what the read found is the error.
    (void)resp->body->Close();
    if (readErr) return Wrap("read product stream error body: ", readErr);
    return parseHTTPError(resp->status, data, resp->headers.Get(header::kRequestID));
  }

  StreamResponse r;
  r.StatusCode = resp->status;
  for (const auto& [name, value] : resp->headers.entries()) r.Header[Headers::Canonical(name)].push_back(value);
  r.Body = timed ? std::make_unique<StallBoundBody>(std::move(resp->body), ctx) : std::move(resp->body);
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

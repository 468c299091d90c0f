/*
 * Runs an HTTP server on a loopback port in a background thread and sends every request, whatever
 * its path, to Handle. Handle records the request and pops the next queued handler while holding
 * mu_, so calls to Reply, requests and pending from the test thread stay consistent with the
 * server thread. Reply turns a ScriptedResponse into such a handler.
 */
#include "support/mock_server.h"

#include <httplib.h>
#include <strings.h>

namespace dux::testing {

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    // The first header matching the name wins; later duplicates are never returned.
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

MockServer::MockServer() : server_(std::make_unique<httplib::Server>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  // The same catch-all pattern is registered for each listed method; any other method never
  // reaches Handle.
  for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
    std::string pattern = ".*";
    if (std::string(m) == "GET") server_->Get(pattern, handler);
    if (std::string(m) == "POST") server_->Post(pattern, handler);
    if (std::string(m) == "PUT") server_->Put(pattern, handler);
    if (std::string(m) == "PATCH") server_->Patch(pattern, handler);
    if (std::string(m) == "DELETE") server_->Delete(pattern, handler);
    if (std::string(m) == "OPTIONS") server_->Options(pattern, handler);
  }
  server_->set_keep_alive_max_count(100);
  // The port is bound before the thread starts, so port_ is already set when the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The constructor then waits until the server is running, so a request sent right after
  // construction is not refused.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MockServer::~MockServer() {
  // stop makes listen_after_bind return, and the join waits for that.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string MockServer::URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void MockServer::Reply(ScriptedResponse r) {
  ReplyWith([r](const httplib::Request&, httplib::Response& res) {
    // The delay sleeps on the server thread that is answering, holding up this response.
    if (r.delay.count() > 0) std::this_thread::sleep_for(r.delay);
    res.status = r.status;
    for (const auto& [k, v] : r.headers) res.set_header(k, v);
    res.set_content(r.body, r.content_type);
  });
}

void MockServer::ReplyWith(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back(std::move(handler));
}

std::vector<RecordedRequest> MockServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

size_t MockServer::pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return script_.size();
}

void MockServer::Handle(const httplib::Request& req, httplib::Response& res) {
  std::function<void(const httplib::Request&, httplib::Response&)> next;
  {
    std::lock_guard<std::mutex> lock(mu_);
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    r.body = req.body;
    for (const auto& [k, v] : req.headers) {
      // httplib adds these itself; they were not on the wire.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
      r.headers.emplace_back(k, v);
    }
    requests_.push_back(std::move(r));
    // Each request uses up one queued entry, in order of arrival; an unanswered request uses none.
    if (!script_.empty()) {
      next = std::move(script_.front());
      script_.pop_front();
    }
  }
  // The handler runs outside the lock, so a delayed or streaming reply does not block requests()
  // or Reply.
  if (next) {
    next(req, res);
  } else {
    // 599 lies outside the standard status codes, so a test can tell an unscripted request from
    // any scripted reply.
    res.status = 599;
    res.set_content("no scripted response", "text/plain");
  }
}

}  // namespace dux::testing

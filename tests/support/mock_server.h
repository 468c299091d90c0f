// A loopback stand-in for the product API: records every request exactly
// and answers with scripted responses, in order.
#ifndef DUX_TESTS_SUPPORT_MOCK_SERVER_H_
#define DUX_TESTS_SUPPORT_MOCK_SERVER_H_

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace dux::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // raw path and query as sent
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  /// The value of a header (name compared without case), "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct ScriptedResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  /// Wait this long before answering (to test time-outs).
  std::chrono::milliseconds delay{0};
};

class MockServer {
 public:
  MockServer();
  ~MockServer();
  MockServer(const MockServer&) = delete;
  MockServer& operator=(const MockServer&) = delete;

  /// "http://127.0.0.1:<port>".
  std::string URL() const;
  int port() const { return port_; }

  /// Queues a response; requests are answered in queue order whatever their
  /// path. With the queue empty the server answers 599 "no scripted response".
  void Reply(ScriptedResponse r);
  void Reply(int status, std::string body) {
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    Reply(std::move(r));
  }
  /// A handler of our own for the next request (streams, redirects, stalls).
  void ReplyWith(std::function<void(const httplib::Request&, httplib::Response&)> handler);

  std::vector<RecordedRequest> requests() const;
  size_t pending() const;

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::deque<std::function<void(const httplib::Request&, httplib::Response&)>> script_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_MOCK_SERVER_H_

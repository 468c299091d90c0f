// The libcurl transport against loopback servers: the exact request on the
// wire, bodies, redirects and what they carry across origins, proxies from
// the environment, deadlines and the error texts.
#include "product-sdk/transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/mock_server.h"
#include "support/origin_process.h"
#include "support/raw_server.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

using sdk::CallContext;
using sdk::HttpRequest;
using sdk::HttpResponse;
using namespace std::chrono_literals;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Headers, SetReplacesEveryCaseAndKeepsThePlace) {
  sdk::Headers h;
  h.Add("x-workspace-id", "a");
  h.Add("Accept", "*/*");
  h.Add("X-WORKSPACE-ID", "b");
  h.Set("X-Workspace-Id", "c");
  ASSERT_EQ(h.entries().size(), 2u);
  EXPECT_EQ(h.entries()[0], (std::pair<std::string, std::string>{"X-Workspace-Id", "c"}));
  EXPECT_EQ(h.Get("x-WORKSPACE-id"), "c");
  h.Add("accept", "text/plain");
  EXPECT_EQ(h.Get("ACCEPT"), "*/*");
  h.Del("ACCEPT");
  EXPECT_FALSE(h.Has("Accept"));
  EXPECT_EQ(h.Get("Accept"), "");

  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{{"x-request-id", "X-Request-Id"},
                                                                          {"CONTENT-TYPE", "Content-Type"},
                                                                          {"x-dux-role-id", "X-Dux-Role-Id"},
                                                                          {"etag", "Etag"},
                                                                          {"bad name", "bad name"},
                                                                          {"", ""}}) {
    EXPECT_EQ(sdk::Headers::Canonical(in), want);
  }
}

class TransportTest : public ::testing::Test {
 protected:
  void TearDown() override { gate.Open(); }

  Err Send(HttpRequest& req, std::unique_ptr<HttpResponse>* resp) { return http->Send(req, resp); }

  // What came back: the status, the headers and the whole body.
  struct Answer {
    int status = 0;
    sdk::Headers headers;
    std::string body;
  };

  // Sends and reads the whole body.
  Err Exchange(HttpRequest req, Answer* got) {
    std::unique_ptr<HttpResponse> resp;
    if (Err e = Send(req, &resp)) return e;
    got->status = resp->status;
    got->headers = resp->headers;
    sdk::ReplyText body;
    Err e = sdk::ReadAll(*resp->body, &body);
    got->body = std::string_view(body);
    EXPECT_EQ(resp->body->Close(), nullptr);
    return e;
  }

  // The next answer of the server: a redirect to location, with body as plain
  // text when there is one.
  void Redirect(int status, std::string location, std::string body = "") {
    server.ReplyWith([status, location, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", location);
      if (!body.empty()) res.set_content(body, "text/plain");
    });
  }

  // A request with these headers, set in this order.
  static HttpRequest Request(std::string method, std::string url, std::optional<std::string> body = std::nullopt,
                             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    HttpRequest req;
    req.method = std::move(method);
    req.url = std::move(url);
    req.body = std::move(body);
    for (const auto& [name, value] : headers) req.headers.Set(name, value);
    return req;
  }

  // A GET of url that gives up after timeout.
  static HttpRequest TimedGet(std::string url, std::chrono::milliseconds timeout) {
    HttpRequest req;
    req.url = std::move(url);
    req.ctx = CallContext::Background().WithTimeout(timeout);
    return req;
  }

  Gate gate;
  std::shared_ptr<sdk::HttpClient> http = sdk::NewCurlHttpClient();
  MockServer server;
};

// A one-shot HTTP/1.1 listener that answers with the reply text as given and
// keeps the request bytes exactly as they arrived (the mock server's parser
// hides a GET body and empty headers).
class RawReplyServer {
 public:
  /// onData sees the request so far each time more of it has come.
  explicit RawReplyServer(std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
                          std::function<void(const std::string&)> onData = {})
      : reply_(std::move(reply)), on_data_(std::move(onData)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    port_ = BindLoopback(fd_);
    listen(fd_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawReplyServer() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  /// The whole request once it has been answered.
  std::string Request() {
    if (thread_.joinable()) thread_.join();
    return data_;
  }

 private:
  void Serve() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    timeval tv{5, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    for (;;) {
      size_t head = data_.find("\r\n\r\n");
      if (head != std::string::npos) {
        std::string lower = data_.substr(0, head);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        size_t cl = lower.find("\r\ncontent-length: ");
        size_t want = cl == std::string::npos ? 0 : std::stoul(lower.substr(cl + 18));
        bool chunked = lower.find("\r\ntransfer-encoding: chunked") != std::string::npos;
        if (chunked ? data_.ends_with("\r\n0\r\n\r\n") : data_.size() >= head + 4 + want) break;
      }
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data_.append(buf, static_cast<size_t>(n));
      if (on_data_) on_data_(data_);
    }
    send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    close(c);
  }

  std::string reply_;
  std::function<void(const std::string&)> on_data_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string data_;
};

TEST_F(TransportTest, RequestGoesOutExactlyAsGiven) {
  std::istringstream upload("streamed-upload-bytes");
  struct Case {
    std::string method;
    std::string path;
    std::optional<std::string> body;
    std::istream* stream;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string tail;  // the request after the Host line
  } cases[] = {
      // Dot segments and escaped slashes stay as written; libcurl adds no
      // Accept, User-Agent or anything else of its own.
      {"GET", "/a/../b/%2F/c?x=1&y=%20", std::nullopt, nullptr, {{"X-Api-Key", "kx_1"}}, "X-Api-Key: kx_1\r\n\r\n"},
      // A body-less POST/PUT announces an empty body without a content type;
      // DELETE says nothing.
      {"POST", "/p", std::nullopt, nullptr, {}, "Content-Length: 0\r\n\r\n"},
      {"PUT", "/p", std::nullopt, nullptr, {}, "Content-Length: 0\r\n\r\n"},
      {"DELETE", "/d", std::nullopt, nullptr, {}, "\r\n"},
      // An empty buffer is the same as no body.
      {"DELETE", "/d", std::string(), nullptr, {}, "\r\n"},
      {"GET", "/g", std::string(), nullptr, {}, "\r\n"},
      {"POST", "/p", std::string(), nullptr, {}, "Content-Length: 0\r\n\r\n"},
      {"GET",
       "/g",
       std::string(R"({"q":1})"),
       nullptr,
       {{"Content-Type", "application/json"}},
       "Content-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"q\":1}"},
      // A large known-length body goes without "Expect: 100-continue".
      // A value of blanks is sent as an empty one: curl would leave the
      // header out.
      {"GET",
       "/g",
       std::nullopt,
       nullptr,
       {{"X-Blank", " "}, {"X-Blanks", " \t  "}, {"X-Padded", " v "}},
       "X-Blank:\r\nX-Blanks:\r\nX-Padded:  v \r\n\r\n"},
      {"PATCH",
       "/p",
       std::string(2 << 20, 'x'),
       nullptr,
       {{"Accept", "application/json"}, {"X-Empty", ""}},
       "Accept: application/json\r\nX-Empty:\r\nContent-Length: 2097152\r\n\r\n" + std::string(2 << 20, 'x')},
      {"POST",
       "/up",
       std::nullopt,
       &upload,
       {},
       "Transfer-Encoding: chunked\r\n\r\n15\r\nstreamed-upload-bytes\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    RawReplyServer raw;
    HttpRequest req;
    req.method = c.method;
    req.url = raw.URL() + c.path;
    req.body = c.body;
    req.body_stream = c.stream;
    for (const auto& [k, v] : c.headers) req.headers.Set(k, v);
    Answer answer;
    ASSERT_EQ(Exchange(req, &answer), nullptr);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "ok");
    std::string want = c.method + " " + c.path + " HTTP/1.1\r\nHost: " + raw.Host() + "\r\n" + c.tail;
    std::string got = raw.Request();
    EXPECT_EQ(got.substr(0, 300), want.substr(0, 300));
    EXPECT_TRUE(got == want);
  }
}

// A streamed body goes out as its stream yields it: a pipe that has given a
// few bytes and waits for more has those bytes on the wire meanwhile, rather
// than held until a whole buffer is full.
TEST_F(TransportTest, StreamedBodyGoesOutAsItComes) {
  // Yields "first", then waits for the server to have it before "second":
  // a client that held "first" back would have kept it waiting the whole
  // minute of the gate.
  class Trickle : public std::streambuf {
   public:
    explicit Trickle(Gate seen) : seen_(std::move(seen)) {}
    bool seenFirst = false;

   protected:
    int_type underflow() override {
      if (step_ == 2) return traits_type::eof();
      if (step_ == 1) seenFirst = seen_.Wait();
      piece_ = step_++ == 0 ? "first" : "second";
      setg(piece_.data(), piece_.data(), piece_.data() + piece_.size());
      return traits_type::to_int_type(*gptr());
    }

   private:
    Gate seen_;
    int step_ = 0;
    std::string piece_;
  };
  Gate seen;
  RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
                     [seen](const std::string& data) {
                       if (data.find("first") != std::string::npos) seen.Open();
                     });
  Trickle buf(seen);
  std::istream upload(&buf);
  HttpRequest req = Request("POST", raw.URL() + "/up");
  req.body_stream = &upload;
  Answer answer;
  ASSERT_EQ(Exchange(req, &answer), nullptr);
  EXPECT_TRUE(buf.seenFirst);
  EXPECT_EQ(answer.body, "ok");
  const std::string got = raw.Request();
  EXPECT_TRUE(got.ends_with("\r\n\r\n5\r\nfirst\r\n6\r\nsecond\r\n0\r\n\r\n")) << got;
}

// A stream that never tells what it holds hands over one byte at a time
// (std::cin synced with C stdio does): it goes out a whole buffer at a time
// once it has shown so, not as a chunk per byte.
TEST_F(TransportTest, AStreamThatCannotTellWhatItHoldsGoesOutInWholePieces) {
  class OneByte : public std::streambuf {
   public:
    explicit OneByte(size_t n) : left_(n) {}

   protected:
    int_type underflow() override { return left_ > 0 ? traits_type::to_int_type('x') : traits_type::eof(); }
    int_type uflow() override {
      if (left_ == 0) return traits_type::eof();
      --left_;
      return traits_type::to_int_type('x');
    }

   private:
    size_t left_;
  };
  const size_t size = 256 << 10;
  RawReplyServer raw;
  OneByte buf(size);
  std::istream upload(&buf);
  HttpRequest req = Request("POST", raw.URL() + "/up");
  req.body_stream = &upload;
  Answer answer;
  ASSERT_EQ(Exchange(req, &answer), nullptr);
  EXPECT_EQ(answer.body, "ok");
  const std::string got = raw.Request();
  const std::string body = got.substr(got.find("\r\n\r\n") + 4);
  // The content and a few chunk heads: a head per byte would be five times
  // the content.
  EXPECT_GT(body.size(), size);
  EXPECT_LT(body.size(), size + 2048);
}

// A server that goes away part-way must never look like a complete answer:
// before the head the send fails, after it the body read does.
TEST_F(TransportTest, ConnectionClosedEarlyIsAFailureNotAnEnd) {
  struct Case {
    const char* name;
    std::string reply;
    bool head;           // the head arrives complete
    std::string prefix;  // body bytes read before the failure
  } cases[] = {
      {"nothing at all", "", false, ""},
      {"half a head", "HTTP/1.1 200 OK\r\nContent-Len", false, ""},
      {"short of Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", true, "0123456789"},
      {"chunked without its last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n", true,
       "abcde"},
      {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nabc", true, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawReplyServer raw(c.reply);
    HttpRequest req = TimedGet(raw.URL() + "/dl", 30s);
    std::unique_ptr<HttpResponse> resp;
    Err e = Send(req, &resp);
    if (!c.head) {
      ASSERT_NE(e, nullptr);
      EXPECT_FALSE(Is(e, sdk::ErrContextDeadlineExceeded)) << Text(e);
      EXPECT_TRUE(Text(e).starts_with("Get \"" + raw.URL() + "/dl\": ")) << Text(e);
      continue;
    }
    ASSERT_EQ(e, nullptr) << Text(e);
    std::string got;
    char buf[4096];
    Err readErr;
    for (;;) {
      size_t n = 0;
      readErr = resp->body->Read(buf, sizeof buf, &n);
      if (readErr || n == 0) break;
      got.append(buf, n);
    }
    EXPECT_EQ(got, c.prefix);
    ASSERT_NE(readErr, nullptr) << "a cut-off body read as complete";
    EXPECT_FALSE(Is(readErr, sdk::ErrContextDeadlineExceeded)) << Text(readErr);
    EXPECT_EQ(resp->body->Close(), nullptr);
  }
}

// A body far larger than what the transfer holds for the reader, read in
// pieces smaller and larger than what curl hands over at a time: every byte
// arrives once, in order, however the reads and curl's pieces interleave.
TEST_F(TransportTest, LargeBodyArrivesWholeWhateverTheReadSize) {
  std::string body(3 << 20, '\0');
  uint32_t x = 12345;
  for (char& ch : body) {
    x = x * 1103515245 + 12345;
    ch = static_cast<char>(x >> 24);
  }
  for (size_t piece : {size_t{1000}, size_t{4096}, size_t{100000}, size_t{1} << 20, body.size() + 1}) {
    SCOPED_TRACE(piece);
    RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body);
    HttpRequest req = TimedGet(raw.URL() + "/dl", 30s);
    std::unique_ptr<HttpResponse> resp;
    ASSERT_EQ(Send(req, &resp), nullptr);
    std::string got;
    std::vector<char> buf(piece);
    for (size_t i = 0;; ++i) {
      // Alternate a full piece with a short one, so some reads leave bytes over.
      const size_t cap = i % 2 == 0 ? piece : piece / 3 + 1;
      size_t n = 0;
      ASSERT_EQ(resp->body->Read(buf.data(), cap, &n), nullptr);
      if (n == 0) break;
      ASSERT_LE(n, cap);
      got.append(buf.data(), n);
    }
    EXPECT_EQ(got.size(), body.size());
    EXPECT_TRUE(got == body) << "the body arrived changed";
    EXPECT_EQ(resp->body->Close(), nullptr);
  }
}

TEST_F(TransportTest, ResponseStatusAndHeadersAsReceived) {
  server.Reply(ScriptedResponse{201, "{}", "application/json", {{"x-request-id", "rid-1"}, {"X-Multi", "a"}}});
  HttpRequest req;
  req.url = server.URL() + "/h";
  Answer answer;
  ASSERT_EQ(Exchange(req, &answer), nullptr);
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(answer.body, "{}");
  EXPECT_EQ(answer.headers.Get("X-Request-ID"), "rid-1");
  EXPECT_EQ(answer.headers.Get("x-multi"), "a");
  bool seen = false;
  for (const auto& [k, v] : answer.headers.entries()) seen |= k == "x-request-id";
  EXPECT_TRUE(seen);
}

TEST_F(TransportTest, HeaderInjectionIsRefusedBeforeSending) {
  for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"X-Evil", "a\r\nX-Forged: 1"}, {"X-Evil", std::string("a\0b", 3)}, {"Bad Name", "v"}, {"X:y", "v"}}) {
    HttpRequest req;
    req.url = server.URL() + "/x";
    req.headers.Set(name, value);
    std::unique_ptr<HttpResponse> resp;
    Err e = Send(req, &resp);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(Text(e).starts_with("Get \"" + server.URL() + "/x\": net/http: invalid header field ")) << Text(e);
  }
  HttpRequest req;
  req.method = "GET\r\nX: y";
  req.url = server.URL() + "/x";
  std::unique_ptr<HttpResponse> resp;
  EXPECT_NE(Send(req, &resp), nullptr);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TransportTest, FailureTexts) {
  struct Case {
    std::string method;
    std::string url;
    std::string want;
  } cases[] = {
      {"POST", "http://127.0.0.1:1/x", R"(Post "http://127.0.0.1:1/x": Couldn't connect to server)"},
      {"GET", "example.com/x", R"(Get "example.com/x": unsupported protocol scheme "")"},
      {"DELETE", "/v1/x", R"(Delete "/v1/x": unsupported protocol scheme "")"},
      {"GET", "file:///etc/passwd", R"(Get "file:///etc/passwd": unsupported protocol scheme "file")"},
      {"GET", "ftp://127.0.0.1/x", R"(Get "ftp://127.0.0.1/x": unsupported protocol scheme "ftp")"},
      {"GET", "http:///x", R"(Get "http:///x": http: no Host in request URL)"},
      // libcurl's transfer cannot turn a host outside ASCII into one it
      // looks up: the request fails before it goes, with the transfer's
      // reason, and shows no password.
      {"GET", "http://josé/x", R"(Get "http://josé/x": URL using bad/illegal format or missing URL)"},
      {"GET", "http://josé:12/pw@127.0.0.1:1/x",
       R"(Get "http://josé:xxxxx@127.0.0.1:1/x": URL using bad/illegal format or missing URL)"},
      // libcurl would read no further than a NUL, and go to the shorter URL.
      {"GET", std::string("http://u:pw@127.0.0.1:1/x") + '\0' + "y",
       R"(Get "http://u:xxxxx@127.0.0.1:1/x\x00y": Malformed input to a URL function)"},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.method = c.method;
    req.url = c.url;
    std::unique_ptr<HttpResponse> resp;
    EXPECT_EQ(Text(Send(req, &resp)), c.want);
    EXPECT_EQ(resp, nullptr);
  }
}

TEST_F(TransportTest, RedirectWithinOriginFollowsAsGetAndKeepsCredentials) {
  Redirect(302, "../next?n=1");
  server.Reply(200, "landed");
  HttpRequest req = Request("POST", server.URL() + "/a/b", R"({"k":1})",
                            {{"X-Api-Key", "kx_1"},
                             {"X-Workspace-Id", "w1"},
                             {"Content-Type", "application/json"},
                             {"Accept", "application/json"}});
  Answer answer;
  ASSERT_EQ(Exchange(req, &answer), nullptr);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "landed");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].target, "/next?n=1");
  EXPECT_EQ(reqs[1].body, "");
  EXPECT_FALSE(reqs[1].HasHeader("Content-Type"));
  EXPECT_EQ(reqs[1].Header("X-Api-Key"), "kx_1");
  EXPECT_EQ(reqs[1].Header("X-Workspace-Id"), "w1");
  EXPECT_EQ(reqs[1].Header("Accept"), "application/json");
}

// A Location with raw spaces or UTF-8 is followed with those bytes escaped;
// escapes already there stay as they are.
TEST_F(TransportTest, RedirectTargetIsEscapedOnlyWhereItMustBe) {
  struct Case {
    std::string location;
    std::string path;   // as the server decodes it
    std::string query;  // the raw query when `exact`, else the decoded q
    bool exact;
  } cases[] = {
      {"/files/a b/\xC3\xA9.csv?q=x y", "/files/a b/\xC3\xA9.csv", "x y", false},
      {server.URL() + "/abs/a b?q=\xC3\xA9", "/abs/a b", "\xC3\xA9", false},
      {"/keep/%2F/esc?a=%20&b=+", "/keep/%2F/esc", "a=%20&b=+", true},
      {server.URL() + "/abs/%2F%C3%A9?a=%20", "/abs/%2F%C3%A9", "a=%20", true},
      {"sibling", "/dir/sibling", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    Redirect(302, c.location);
    std::string path, q;
    server.ReplyWith([&](const httplib::Request& r, httplib::Response& res) {
      path = r.path;
      q = r.get_param_value("q");
      res.set_content("landed", "text/plain");
    });
    HttpRequest req;
    req.url = server.URL() + "/dir/start";
    Answer answer;
    ASSERT_EQ(Exchange(req, &answer), nullptr);
    EXPECT_EQ(answer.body, "landed");
    std::string target = server.requests().back().target;
    if (c.exact) {
      EXPECT_EQ(target, c.path + (c.query.empty() ? "" : "?" + c.query));
    } else {
      EXPECT_EQ(path, c.path) << target;
      EXPECT_EQ(q, c.query) << target;
    }
  }
}

// A redirect that cannot be followed names its target with any password in
// it shown as "xxxxx", as it names the URL the request went to: a password
// that holds what ends an authority, or a target without a scheme, too.
TEST_F(TransportTest, ARedirectFailureShowsNoPassword) {
  const std::string origin = "http://u:s3cret@" + server.URL().substr(std::string("http://").size());
  const std::string redacted = "http://u:xxxxx@" + server.URL().substr(std::string("http://").size());
  // A "/", "?" or "#" in the password ends the authority early: what stands
  // before it reads as a host and a port.
  const std::string badPort = "Get \"" + redacted +
                              "/start\": failed to parse Location header \"http://v:xxxxx@h.invalid/x\": "
                              "Port number was not a decimal number between 0 and 65535";
  const std::string refused = "\": Couldn't connect to server";
  struct Case {
    std::string location;
    std::string want;
    std::string then = "";  // a further redirect, from where location leads
  } cases[] = {
      {"ftp://v:pw@h.invalid/x", R"(Get "ftp://v:xxxxx@h.invalid/x": unsupported protocol scheme "ftp")"},
      {"ftp://corp/v:pw@h.invalid/x", R"(Get "ftp://corp/v:xxxxx@h.invalid/x": unsupported protocol scheme "ftp")"},
      {"http://v:pw@[::1/x", "Get \"" + redacted +
                                 "/start\": failed to parse Location header \"http://v:xxxxx@[::1/x\": "
                                 "Bad IPv6 address"},
      {"http://v:p/w@h.invalid/x", badPort},
      {"http://v:p?w@h.invalid/x", badPort},
      {"http://v:p#w@h.invalid/x", badPort},
      {"v:pw@h.invalid/x", "Get \"" + redacted +
                               "/start\": failed to parse Location header \"v:xxxxx@h.invalid/x\": "
                               "Unsupported number of slashes following scheme"},
      // A Location followed shows as the request it leads to: its password
      // hidden, its host, port and path as they are, whether libcurl takes
      // it as given, resolves it or escapes it.
      {"http://v:pw@127.0.0.1:1/x@y", "Get \"http://v:xxxxx@127.0.0.1:1/x@y" + refused},
      {"//v:pw@127.0.0.1:1/x@y", "Get \"http://v:xxxxx@127.0.0.1:1/x@y" + refused},
      {"HTTP://v:pw@127.0.0.1:1/x y@z", "Get \"http://v:xxxxx@127.0.0.1:1/x%20y@z" + refused},
      // A target is never run through the program's own parser, which would
      // refuse the "%zz": a request goes to it all the same, to the port 1
      // libcurl reads, and it shows so.
      {"http://127.0.0.1:1/a%zz@b", "Get \"http://127.0.0.1:1/a%zz@b" + refused},
      {"/t/alice@corp.com/x",
       "Get \"" + redacted + "/t/alice@corp.com/x\": failed to parse Location header " +
           "\"http://[::1/x\": Bad IPv6 address",
       "http://[::1/x"},
      // One that resolves to no URL a request can go to hides all a
      // password may be.
      {"http://v:p w@127.0.0.1:1/x@y", R"(Get "http://v:xxxxx@y": Bad password)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    Redirect(302, c.location);
    if (!c.then.empty()) Redirect(302, c.then);
    HttpRequest req;
    req.url = origin + "/start";
    std::unique_ptr<HttpResponse> resp;
    EXPECT_EQ(Text(Send(req, &resp)), c.want);
  }
}

TEST_F(TransportTest, CrossOriginRedirectCarriesNoCredentialsOrScope) {
  MockServer other;
  other.Reply(200, "elsewhere");
  other.Reply(200, "elsewhere");
  for (int code : {302, 307}) {
    SCOPED_TRACE(code);
    Redirect(code, other.URL() + "/landing");
    HttpRequest req = Request("PUT", server.URL() + "/start", "payload",
                              {{"X-Api-Key", "kx_secret"},
                               {"Authorization", "Bearer tok"},
                               {"Cookie", "session=1"},
                               {"X-Workspace-Id", "w1"},
                               {"X-Dux-Role-Id", "7"},
                               {"Content-Type", "text/plain"},
                               {"Accept", "*/*"}});
    Answer answer;
    ASSERT_EQ(Exchange(req, &answer), nullptr);
    EXPECT_EQ(answer.body, "elsewhere");
    RecordedRequest r = other.requests().back();
    for (const char* name : {"X-API-Key", "Authorization", "Cookie", "X-Workspace-ID", "X-DUX-Role-ID"}) {
      EXPECT_FALSE(r.HasHeader(name)) << name;
    }
    EXPECT_EQ(r.Header("Accept"), "*/*");
    if (code == 307) {
      // 307 keeps the method and the body.
      EXPECT_EQ(r.method, "PUT");
      EXPECT_EQ(r.body, "payload");
      EXPECT_EQ(r.Header("Content-Type"), "text/plain");
    } else {
      EXPECT_EQ(r.method, "GET");
      EXPECT_EQ(r.body, "");
      EXPECT_FALSE(r.HasHeader("Content-Type"));
    }
  }
}

TEST_F(TransportTest, RedirectsThatAreNotFollowed) {
  // A streamed body cannot be sent twice: the 307 itself is the answer.
  Redirect(307, "/again", "see /again");
  // No Location: nothing to follow.
  server.ReplyWith([](const httplib::Request&, httplib::Response& res) { res.status = 302; });
  std::istringstream upload("once");
  HttpRequest req = Request("POST", server.URL() + "/up");
  req.body_stream = &upload;
  Answer answer;
  ASSERT_EQ(Exchange(req, &answer), nullptr);
  EXPECT_EQ(answer.status, 307);
  EXPECT_EQ(answer.body, "see /again");

  HttpRequest plain;
  plain.url = server.URL() + "/x";
  ASSERT_EQ(Exchange(plain, &answer), nullptr);
  EXPECT_EQ(answer.status, 302);
  EXPECT_EQ(server.requests().size(), 2u);
}

// A body of known length read as it is sent.
class StringSource : public sdk::BodySource {
 public:
  StringSource(std::string text, bool rewindable) : text_(std::move(text)), rewindable_(rewindable) {}
  uint64_t Size() const override { return text_.size(); }
  Err Read(char* buf, size_t cap, size_t* got) override {
    *got = std::min(cap, text_.size() - pos_);
    std::memcpy(buf, text_.data() + pos_, *got);
    pos_ += *got;
    return nullptr;
  }
  bool Rewind() override {
    if (!rewindable_) return false;
    pos_ = 0;
    return true;
  }

 private:
  std::string text_;
  bool rewindable_;
  size_t pos_ = 0;
};

// Such a body goes out with its length; a redirect that keeps the body sends
// it again only when it can start over, else the redirect is the answer.
TEST_F(TransportTest, SourceBodiesFollowRedirectsOnlyWhenTheyCanStartOver) {
  for (bool rewindable : {true, false}) {
    SCOPED_TRACE(rewindable);
    Redirect(307, "/again", "see /again");
    if (rewindable) server.Reply(200, "landed");
    const size_t before = server.requests().size();
    StringSource source("payload", rewindable);
    HttpRequest req = Request("POST", server.URL() + "/up");
    req.body_source = &source;
    Answer answer;
    ASSERT_EQ(Exchange(req, &answer), nullptr);
    EXPECT_EQ(answer.status, rewindable ? 200 : 307);
    EXPECT_EQ(answer.body, rewindable ? "landed" : "see /again");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + (rewindable ? 2 : 1));
    for (size_t i = before; i < requests.size(); ++i) {
      const auto& r = requests[i];
      EXPECT_EQ(r.method, "POST");
      EXPECT_EQ(r.target, i == before ? "/up" : "/again");
      EXPECT_EQ(r.body, "payload");
      EXPECT_EQ(r.Header("Content-Length"), "7");
    }
  }
}

TEST_F(TransportTest, StopsAfterTenRedirects) {
  for (int i = 0; i < 11; ++i) {
    Redirect(302, "/r" + std::to_string(i + 1));
  }
  HttpRequest req = Request("DELETE", server.URL() + "/r0");
  std::unique_ptr<HttpResponse> resp;
  EXPECT_EQ(Text(Send(req, &resp)), "Delete \"" + server.URL() + "/r10\": stopped after 10 redirects");
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST_F(TransportTest, DeadlinesAndCancellationBeforeTheHead) {
  enum Kind { kHeadDeadline, kContextDeadline, kCancelled };
  for (Kind kind : {kHeadDeadline, kContextDeadline, kCancelled}) {
    SCOPED_TRACE(kind);
    // The answer is held until the call is over, so the call can only end on
    // its deadline or cancellation: had it waited, it would have got "late".
    Gate held;
    server.ReplyWith([held](const httplib::Request&, httplib::Response& res) {
      held.Wait();
      res.set_content("late", "text/plain");
    });
    HttpRequest req;
    req.url = server.URL() + "/stall";
    std::function<void()> cancel;
    Err want = sdk::ErrContextDeadlineExceeded;
    if (kind == kHeadDeadline) req.head_deadline = sdk::Clock::now() + 200ms;
    if (kind == kContextDeadline) req.ctx = CallContext::Background().WithTimeout(200ms);
    if (kind == kCancelled) {
      std::tie(req.ctx, cancel) = CallContext::Background().WithCancel();
      want = sdk::ErrContextCanceled;
    }
    std::thread canceller([&] {
      std::this_thread::sleep_for(200ms);
      if (cancel) cancel();
    });
    auto start = sdk::Clock::now();
    std::unique_ptr<HttpResponse> resp;
    Err e = Send(req, &resp);
    auto took = sdk::Clock::now() - start;
    held.Open();
    canceller.join();
    EXPECT_TRUE(Is(e, want)) << Text(e);
    EXPECT_EQ(Text(e), "Get \"" + server.URL() + "/stall\": " + want->Text());
    EXPECT_GE(took, 150ms);
  }

  // A context done before the call sends nothing.
  auto [ctx, cancel] = CallContext::Background().WithCancel();
  cancel();
  size_t before = server.requests().size();
  HttpRequest req;
  req.url = server.URL() + "/never";
  req.ctx = ctx;
  std::unique_ptr<HttpResponse> resp;
  EXPECT_TRUE(Is(Send(req, &resp), sdk::ErrContextCanceled));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(TransportTest, BodyReadStopsAtTheDeadlineAndAfterClose) {
  server.ReplyWith([gate = gate](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [gate](size_t, httplib::DataSink& sink) {
      sink.write("first", 5);
      gate.Wait();
      sink.done();
      return true;
    });
  });
  // The head comes at once: the 5 s are only its margin on a busy machine.
  HttpRequest req = TimedGet(server.URL() + "/body", 5s);
  std::unique_ptr<HttpResponse> resp;
  ASSERT_EQ(Send(req, &resp), nullptr);
  sdk::ReplyText body;
  Err e = sdk::ReadAll(*resp->body, &body);
  EXPECT_EQ(e, sdk::ErrContextDeadlineExceeded);
  EXPECT_EQ(resp->body->Close(), nullptr);
  EXPECT_EQ(resp->body->Close(), nullptr);
  char buf[4];
  size_t got = 1;
  EXPECT_NE(resp->body->Read(buf, sizeof buf, &got), nullptr);
  EXPECT_EQ(got, 0u);
}

TEST_F(TransportTest, ProxiesComeFromTheEnvironmentButNeverForLoopback) {
  MockServer proxy;
  ScopedEnv no1("NO_PROXY", std::nullopt), no2("no_proxy", std::nullopt);
  ScopedEnv upper("HTTP_PROXY", proxy.URL());
  ScopedEnv lower("http_proxy", "http://127.0.0.1:1");
  // The upper-case name wins; the proxy sees the absolute target.
  proxy.Reply(200, "via proxy");
  HttpRequest req;
  req.url = "http://api.dux.invalid/v1/x";
  req.headers.Set("X-Api-Key", "kx");
  Answer answer;
  ASSERT_EQ(Exchange(req, &answer), nullptr);
  EXPECT_EQ(answer.body, "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://api.dux.invalid/v1/x");

  // Loopback goes direct even with a proxy configured.
  server.Reply(200, "direct");
  HttpRequest local;
  local.url = server.URL() + "/d";
  ASSERT_EQ(Exchange(local, &answer), nullptr);
  EXPECT_EQ(answer.body, "direct");
  HttpRequest named;
  server.Reply(200, "direct");
  named.url = "http://localhost:" + std::to_string(server.port()) + "/d";
  ASSERT_EQ(Exchange(named, &answer), nullptr);
  EXPECT_EQ(answer.body, "direct");
  // The same name with its root's dot: looked up here, where it may not
  // resolve, but never handed to the proxy, whose own loopback it would be.
  server.Reply(200, "direct");
  named.url = "http://localhost.:" + std::to_string(server.port()) + "/d";
  if (Exchange(named, &answer) == nullptr) {
    EXPECT_EQ(answer.body, "direct");
  }
  EXPECT_EQ(proxy.requests().size(), 1u);

  // NO_PROXY exempts a host: it is then looked up directly and fails.
  ScopedEnv exempt("NO_PROXY", "dux.invalid");
  std::unique_ptr<HttpResponse> resp;
  EXPECT_NE(Send(req, &resp), nullptr);
  EXPECT_EQ(proxy.requests().size(), 1u);
}

// Which variable applies: the scheme's own (upper or lower case, no
// fallback from https to the http one) unless NO_PROXY/no_proxy exempts the
// host. The proxy sees nothing curl would add of its own, and a tunnel
// request carries none of the caller's headers.
TEST_F(TransportTest, ProxyVariableChoice) {
  const std::string plain =
      "GET http://api.dux.invalid/v1/x HTTP/1.1\r\nHost: api.dux.invalid\r\nX-Api-Key: kx\r\n\r\n";
  struct Case {
    const char* name;
    std::string url;
    std::vector<std::pair<const char*, std::string>> env;  // "P" stands for the proxy
    std::string head;                                      // the request the proxy sees; "" for a direct request
  } cases[] = {
      {"lower-case http_proxy", "http://api.dux.invalid/v1/x", {{"http_proxy", "P"}}, plain},
      {"HTTPS_PROXY tunnels https",
       "https://api.dux.invalid/v1/x",
       {{"HTTPS_PROXY", "P"}},
       "CONNECT api.dux.invalid:443 HTTP/1.1\r\nHost: api.dux.invalid:443\r\n\r\n"},
      {"lower-case https_proxy",
       "https://api.dux.invalid:8443/x",
       {{"https_proxy", "P"}},
       "CONNECT api.dux.invalid:8443 HTTP/1.1\r\nHost: api.dux.invalid:8443\r\n\r\n"},
      {"https does not use HTTP_PROXY", "https://api.dux.invalid/x", {{"HTTP_PROXY", "P"}}, ""},
      {"http does not use HTTPS_PROXY", "http://api.dux.invalid/x", {{"HTTPS_PROXY", "P"}}, ""},
      {"lower-case no_proxy", "http://api.dux.invalid/x", {{"HTTP_PROXY", "P"}, {"no_proxy", "dux.invalid"}}, ""},
      {"NO_PROXY star", "http://api.dux.invalid/x", {{"HTTP_PROXY", "P"}, {"NO_PROXY", "*"}}, ""},
      {"NO_PROXY names another host",
       "http://api.dux.invalid/v1/x",
       {{"HTTP_PROXY", "P"}, {"NO_PROXY", "other.invalid"}},
       plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawReplyServer proxy;
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}) {
      env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }
    for (const auto& [name, value] : c.env) {
      env.push_back(std::make_unique<ScopedEnv>(name, value == "P" ? proxy.URL() : value));
    }
    HttpRequest req = TimedGet(c.url, 5s);
    req.headers.Set("X-Api-Key", "kx");
    std::unique_ptr<HttpResponse> resp;
    Err e = Send(req, &resp);
    if (resp) {
      EXPECT_EQ(resp->body->Close(), nullptr);
    }
    env.clear();
    if (c.head.empty()) {
      // Direct: the made-up host does not resolve.
      EXPECT_NE(Text(e).find("Couldn't resolve host name"), std::string::npos) << Text(e);
      continue;
    }
    EXPECT_EQ(proxy.Request(), c.head);
  }
}

// An https origin served by `openssl s_server -HTTP`, trusted through
// SSL_CERT_FILE as the platform's trust store allows.
class TlsOrigin {
 public:
  explicit TlsOrigin(const std::string& redirect_to) : origin_("tls") {
    if (!origin_.MakeCertificate()) return;
    Serve("go", "HTTP/1.0 302 Found\r\nLocation: " + redirect_to + "\r\nContent-Length: 0\r\n\r\n");
    port_ = FreePort();
    origin_.Spawn({"openssl", "s_server", "-quiet", "-HTTP", "-accept", std::to_string(port_), "-cert", origin_.cert(),
                   "-key", origin_.dir() + "/key.pem"},
                  true);
    // Up to a minute: a loaded machine may start it slowly, and giving up
    // would skip the test.
    for (int i = 0; i < 1200 && !ready_; ++i) {
      ready_ = CanConnect(port_);
      if (!ready_) std::this_thread::sleep_for(50ms);
    }
  }
  bool ready() const { return ready_; }
  /// Serves a whole response (head and body) at /name.
  void Serve(const std::string& name, const std::string& response) {
    std::ofstream(origin_.dir() + "/" + name, std::ios::binary) << response;
  }
  int port() const { return port_; }
  std::string URL() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string cert() const { return origin_.cert(); }

 private:
  static int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int port = BindLoopback(fd);
    close(fd);
    return port;
  }
  static bool CanConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }

  OriginProcess origin_;
  int port_ = 0;
  bool ready_ = false;
};

TEST_F(TransportTest, HttpsNeverRedirectsToPlainHttp) {
  TlsOrigin tls(server.URL() + "/leak");
  if (!tls.ready()) DUX_SKIP_WITHOUT_TOOL("openssl s_server is not available");
  ScopedEnv ca("SSL_CERT_FILE", tls.cert());
  HttpRequest req;
  req.url = tls.URL() + "/go";
  req.headers.Set("X-Api-Key", "kx_secret");
  std::unique_ptr<HttpResponse> resp;
  Err e = Send(req, &resp);
  EXPECT_EQ(Text(e), "Get \"" + tls.URL() + "/go\": refusing redirect from https to http: " + server.URL() + "/leak");
  EXPECT_TRUE(server.requests().empty());
  // A password in either URL shows as "xxxxx".
  const std::string host = server.URL().substr(std::string("http://").size());
  tls.Serve("go2", "HTTP/1.0 302 Found\r\nLocation: http://u:s3cret@" + host + "/leak\r\nContent-Length: 0\r\n\r\n");
  req.url = "https://u:s3cret@127.0.0.1:" + std::to_string(tls.port()) + "/go2";
  EXPECT_EQ(Text(Send(req, &resp)), "Get \"https://u:xxxxx@127.0.0.1:" + std::to_string(tls.port()) +
                                        "/go2\": refusing redirect from https to http: http://u:xxxxx@" + host +
                                        "/leak");
  // The target shows as the transport read it, the port and path of its
  // host, though the program's own parser would refuse its "%zz".
  tls.Serve("go3", "HTTP/1.0 302 Found\r\nLocation: http://" + host + "/a%zz@b\r\nContent-Length: 0\r\n\r\n");
  req.url = tls.URL() + "/go3";
  EXPECT_EQ(Text(Send(req, &resp)),
            "Get \"" + tls.URL() + "/go3\": refusing redirect from https to http: http://" + host + "/a%zz@b");
  EXPECT_TRUE(server.requests().empty());
}

// Verification stays on: a certificate the trust store does not hold, or
// one for another name, is refused.
TEST_F(TransportTest, TlsPeerIsVerified) {
  TlsOrigin tls("/ok");
  if (!tls.ready()) DUX_SKIP_WITHOUT_TOOL("openssl s_server is not available");
  tls.Serve("ok", "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nsecure");
  ScopedEnv dir("SSL_CERT_DIR", std::nullopt);
  struct Case {
    const char* name;
    std::optional<std::string> ca_file;
    std::string url;
    bool ok;
  } cases[] = {
      {"unknown issuer", std::nullopt, tls.URL() + "/ok", false},
      {"trusted", tls.cert(), tls.URL() + "/ok", true},
      {"trusted, followed within the origin", tls.cert(), tls.URL() + "/go", true},
      {"trusted, wrong name", tls.cert(), "https://localhost:" + std::to_string(tls.port()) + "/ok", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv ca("SSL_CERT_FILE", c.ca_file);
    HttpRequest req = TimedGet(c.url, 30s);
    Answer answer;
    Err e = Exchange(req, &answer);
    if (!c.ok) {
      EXPECT_NE(Text(e).find("certificate"), std::string::npos) << Text(e);
      EXPECT_EQ(answer.status, 0);
      continue;
    }
    ASSERT_EQ(e, nullptr) << Text(e);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "secure");
  }
}

}  // namespace
}  // namespace dux::testing

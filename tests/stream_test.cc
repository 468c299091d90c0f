// Stream and download requests through the Client: the head-only time-out,
// the Accept values, the error mapping, the response hand-over and the
// memory a large download needs.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/client.h"
#include "support/mock_server.h"
#include "support/origin_process.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

using sdk::CallContext;
using sdk::Client;
using sdk::StreamResponse;
using namespace std::chrono_literals;

class StreamTest : public ::testing::Test {
 protected:
  void TearDown() override { gate.Open(); }

  std::unique_ptr<Client> NewClient(std::chrono::nanoseconds timeout = 300ms) {
    std::unique_ptr<Client> c;
    Err e = Client::NewWithPersonalAccessToken(
        server.URL(), "kx_pat", {sdk::WithTimeout(timeout), sdk::WithWorkspaceCurrentRoleID("ws1", "42")}, &c);
    EXPECT_EQ(e, nullptr) << Text(e);
    return c;
  }

  // A reply whose head goes out at once and whose body trickles.
  void ReplyTrickle(int chunks, std::chrono::milliseconds gap) {
    server.ReplyWith([chunks, gap](const httplib::Request&, httplib::Response& res) {
      res.set_header("x-request-id", "rid-s");
      res.set_chunked_content_provider("text/event-stream", [chunks, gap](size_t, httplib::DataSink& sink) {
        for (int i = 0; i < chunks; ++i) {
          std::string event = "data: " + std::to_string(i) + "\n\n";
          if (!sink.write(event.data(), event.size())) return false;
          std::this_thread::sleep_for(gap);
        }
        sink.done();
        return true;
      });
    });
  }

  Gate gate;
  MockServer server;
};

TEST_F(StreamTest, TimeoutBoundsOnlyTheHead) {
  // The head comes at once and has the whole time-out, 3 s, to arrive in
  // however busy the machine; the body takes at least 4 s, past it, in gaps
  // far inside it.
  auto c = NewClient(3s);
  sdk::workspaceService ws(c.get(), "ws1");
  ReplyTrickle(8, 500ms);
  StreamResponse out;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ws.DoStream(CallContext::Background(), "POST", "/workspaces/ws1/a2a/stream", nullptr, &out), nullptr);
  EXPECT_EQ(out.StatusCode, 200);
  EXPECT_EQ(out.Header["X-Request-Id"], std::vector<std::string>{"rid-s"});
  EXPECT_EQ(out.Header["Content-Type"], std::vector<std::string>{"text/event-stream"});
  sdk::ReplyText body;
  ASSERT_EQ(sdk::ReadAll(*out.Body, &body), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(std::string_view(body),
            "data: 0\n\ndata: 1\n\ndata: 2\n\ndata: 3\n\ndata: 4\n\ndata: 5\n\ndata: 6\n\ndata: 7\n\n");
  EXPECT_EQ(out.Body->Close(), nullptr);
  EXPECT_EQ(out.Body->Close(), nullptr);
}

TEST_F(StreamTest, HeadThatNeverComesIsATimeout) {
  auto c = NewClient(300ms);
  sdk::workspaceService ws(c.get(), "ws1");
  // The answer is held until the call is over: had the call waited for it,
  // it would have got it, a success.
  server.ReplyWith([gate = gate](const httplib::Request&, httplib::Response& res) {
    gate.Wait();
    res.set_content("late", "text/plain");
  });
  StreamResponse out;
  auto start = std::chrono::steady_clock::now();
  Err e = ws.DoDownload(CallContext::Background(), "GET", "/workspaces/ws1/files/f1/download", nullptr, &out);
  auto took = std::chrono::steady_clock::now() - start;
  gate.Open();
  EXPECT_EQ(Text(e), "[ErrTimeout] request timeout");
  ASSERT_NE(As<sdk::Error>(e), nullptr);
  EXPECT_EQ(As<sdk::Error>(e)->status, 0);
  EXPECT_GE(took, 280ms);
  EXPECT_EQ(out.Body, nullptr);
}

TEST_F(StreamTest, CallerContextOutcomes) {
  struct Case {
    const char* name;
    std::chrono::milliseconds timeout;
    bool cancel;  // once the request is in, else the caller's own deadline of 200 ms
    std::string want;
  };
  std::string url = "Get \"" + server.URL() + "/s\": ";
  Case cases[] = {
      // Under a time-out (one no run comes near) the wait is the request
      // core's own: a cancellation is the bare context error, the caller's
      // deadline a time-out.
      {"timed cancel", 1h, true, "context canceled"},
      {"timed caller deadline", 1h, false, "[ErrTimeout] request timeout"},
      // Without one the transport's error comes back unchanged.
      {"untimed cancel", 0ms, true, url + "context canceled"},
      {"untimed caller deadline", 0ms, false, url + "context deadline exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = NewClient(c.timeout);
    Gate received;
    server.ReplyWith([gate = gate, received](const httplib::Request&, httplib::Response& res) {
      received.Open();
      gate.Wait();
      res.set_content("late", "text/plain");
    });
    CallContext ctx = CallContext::Background();
    std::function<void()> cancel;
    if (c.cancel) {
      std::tie(ctx, cancel) = ctx.WithCancel();
    } else {
      ctx = ctx.WithTimeout(200ms);
    }
    std::thread canceller([&] {
      if (cancel && received.Wait()) cancel();
    });
    StreamResponse out;
    Err e = client->DoStream(ctx, "GET", "/s", "", nullptr, &out);
    canceller.join();
    EXPECT_EQ(Text(e), c.want);
  }
}

TEST_F(StreamTest, ErrorStatusIsMappedAndNoResponseIsGiven) {
  auto c = NewClient();
  sdk::workspaceService ws(c.get(), "ws1");
  server.Reply(ScriptedResponse{404, "404 page not found", "text/plain", {{"X-Request-ID", "rid-9"}}});
  server.Reply(ScriptedResponse{409, R"({"code":"ErrConflict","message":"busy"})", "application/json", {}});
  StreamResponse out;
  EXPECT_EQ(Text(ws.DoDownload(CallContext::Background(), "GET", "/dl", nullptr, &out)),
            "[ErrNotFound] Not Found (request_id: rid-9)");
  EXPECT_EQ(out.Body, nullptr);
  EXPECT_EQ(out.StatusCode, 0);
  Err e = ws.DoStream(CallContext::Background(), "POST", "/st", nullptr, &out);
  EXPECT_EQ(Text(e), "[ErrConflict] busy");
  ASSERT_NE(As<sdk::Error>(e), nullptr);
  EXPECT_EQ(As<sdk::Error>(e)->status, 409);
  EXPECT_EQ(out.Body, nullptr);
}

TEST_F(StreamTest, RequestHeadersAndBody) {
  auto c = NewClient();
  sdk::workspaceService ws(c.get(), "ws1");
  for (int i = 0; i < 4; ++i) server.Reply(200, "x");
  json::Any body = json::Any::Map();
  body.Set("q", json::Any::String("<a&b>"));
  body.Set("n", json::Any::Int(1));
  StreamResponse out;
  ASSERT_EQ(ws.DoDownload(CallContext::Background(), "GET", "/dl", nullptr, &out), nullptr);
  ASSERT_EQ(ws.DoStream(CallContext::Background(), "POST", "/st", &body, &out), nullptr);
  ASSERT_EQ(c->DoStream(CallContext::Background(), "POST", "/unscoped", "", nullptr, &out), nullptr);
  ASSERT_EQ(c->DoStreamWithAccept(CallContext::Background(), "PUT", "/none", "", nullptr, "", &out), nullptr);
  EXPECT_EQ(out.Body->Close(), nullptr);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  struct Want {
    std::string method, target, accept, content_type, body, workspace, role;
  } wants[] = {
      {"GET", "/dl", "*/*", "", "", "ws1", "42"},
      {"POST", "/st", "text/event-stream", "application/json", R"({"n":1,"q":"\u003ca\u0026b\u003e"})", "ws1", "42"},
      {"POST", "/unscoped", "text/event-stream", "", "", "", ""},
      {"PUT", "/none", "", "", "", "", ""},
  };
  for (size_t i = 0; i < reqs.size(); ++i) {
    SCOPED_TRACE(wants[i].target);
    const auto& r = reqs[i];
    EXPECT_EQ(r.method, wants[i].method);
    EXPECT_EQ(r.target, wants[i].target);
    EXPECT_EQ(r.HasHeader("Accept"), !wants[i].accept.empty());
    EXPECT_EQ(r.Header("Accept"), wants[i].accept);
    EXPECT_EQ(r.HasHeader("Content-Type"), !wants[i].content_type.empty());
    EXPECT_EQ(r.Header("Content-Type"), wants[i].content_type);
    EXPECT_EQ(r.body, wants[i].body);
    EXPECT_EQ(r.Header("X-Api-Key"), "kx_pat");
    EXPECT_EQ(r.Header("X-Workspace-ID"), wants[i].workspace);
    EXPECT_EQ(r.Header("X-DUX-Role-ID"), wants[i].role);
  }
}

TEST_F(StreamTest, ScopedFormsRefuseEmptyWorkspaceFirst) {
  auto c = NewClient();
  sdk::workspaceService ws(c.get(), "");
  json::Any bad = json::Any::Double(std::nan(""));
  StreamResponse out;
  EXPECT_EQ(ws.DoStream(CallContext::Background(), "POST", "/s", &bad, &out), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(ws.DoDownload(CallContext::Background(), "GET", "/d", nullptr, &out), sdk::ErrWorkspaceRequired);
  Err e = c->DoStream(CallContext::Background(), "POST", "/s", "", &bad, &out);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(Text(e).starts_with("marshal product request body: ")) << Text(e);
  EXPECT_TRUE(server.requests().empty());
}

// The same answer (head at once, body trickling past the time-out) under the
// three request kinds: the JSON and raw deadline covers the body, a stream is
// bounded only while nothing comes.
TEST_F(StreamTest, OnlyStreamsOutliveTheTimeoutInTheBody) {
  auto trickle = [this] {
    server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        sink.write("{\"code\":0,", 10);
        // 3.75 s in all, past the time-out of 3 s, in gaps of a quarter of
        // it: wide, so that a busy machine holding either side back for a
        // moment does not make a stall of a gap.
        for (const char* piece : {"\"data\"", ":", "{", "}", "}"}) {
          std::this_thread::sleep_for(750ms);
          if (!sink.write(piece, std::strlen(piece))) return false;
        }
        sink.done();
        return true;
      });
    });
  };
  auto c = NewClient(3s);

  trickle();
  Err e = c->Do(CallContext::Background(), "GET", "/json", "", nullptr, nullptr);
  EXPECT_EQ(Text(e), "read product response body: context deadline exceeded");
  EXPECT_EQ(As<sdk::Error>(e), nullptr);

  trickle();
  std::string up = "x";
  e = c->DoRaw(CallContext::Background(), "POST", "/raw", "", {&up, nullptr}, "text/plain", "", nullptr);
  EXPECT_EQ(Text(e), "read product raw response body: context deadline exceeded");

  trickle();
  StreamResponse out;
  ASSERT_EQ(c->DoStream(CallContext::Background(), "GET", "/sse", "", nullptr, &out), nullptr);
  sdk::ReplyText body;
  const auto start = std::chrono::steady_clock::now();
  e = sdk::ReadAll(*out.Body, &body);
  EXPECT_EQ(e, nullptr) << Text(e);
  EXPECT_GT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(std::string_view(body), "{\"code\":0,\"data\":{}}");
  EXPECT_EQ(out.Body->Close(), nullptr);
}

// A download or event stream whose server goes silent after the head ends
// with the time-out error once nothing has come for the time-out; one that
// keeps sending, however slowly, runs to its end.
TEST_F(StreamTest, BodyEndsOnlyWhenItStalls) {
  using Open = std::function<Err(const Client&, StreamResponse*)>;
  const std::vector<std::pair<std::string, Open>> kinds = {
      {"download",
       [](const Client& c, StreamResponse* out) {
         return sdk::workspaceService(&c, "ws1").DoDownload(CallContext::Background(), "GET", "/dl", nullptr, out);
       }},
      {"event stream",
       [](const Client& c, StreamResponse* out) {
         return c.DoStream(CallContext::Background(), "POST", "/sse", "", nullptr, out);
       }},
  };
  auto c = NewClient(1s);
  for (const auto& [name, open] : kinds) {
    SCOPED_TRACE(name);
    {
      // One event, then silence until the test is over.
      Gate silence;
      server.ReplyWith([silence](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [silence](size_t, httplib::DataSink& sink) {
          sink.write("data: 0\n\n", 9);
          silence.Wait();
          return false;
        });
      });
      StreamResponse out;
      ASSERT_EQ(open(*c, &out), nullptr);
      sdk::ReplyText body;
      const auto start = std::chrono::steady_clock::now();
      Err e = sdk::ReadAll(*out.Body, &body);
      const auto took = std::chrono::steady_clock::now() - start;
      silence.Open();
      EXPECT_EQ(Text(e), "[ErrTimeout] request timeout");
      ASSERT_NE(As<sdk::Error>(e), nullptr);
      EXPECT_EQ(As<sdk::Error>(e)->status, 0);
      EXPECT_GE(took, 900ms);
      EXPECT_EQ(out.Body->Close(), nullptr);
    }
    {
      // Twenty events 100 ms apart: 2 s in all, twice the time-out, in gaps
      // a busy machine can stretch tenfold before one is a stall.
      ReplyTrickle(20, 100ms);
      StreamResponse out;
      ASSERT_EQ(open(*c, &out), nullptr);
      sdk::ReplyText body;
      const auto start = std::chrono::steady_clock::now();
      Err e = sdk::ReadAll(*out.Body, &body);
      EXPECT_EQ(e, nullptr) << Text(e);
      EXPECT_GT(std::chrono::steady_clock::now() - start, 1500ms);
      const std::string_view text = body;
      EXPECT_TRUE(text.starts_with("data: 0\n\n") && text.ends_with("data: 19\n\n")) << text;
      EXPECT_EQ(out.Body->Close(), nullptr);
    }
  }
}

// A download the server cuts short fails the copy; the file is never a
// silently truncated "success".
TEST_F(StreamTest, TruncatedDownloadIsAnError) {
  server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("0123456789", 10);
      return false;  // drops the connection
    });
  });
  auto c = NewClient(2s);
  sdk::workspaceService ws(c.get(), "ws1");
  StreamResponse out;
  ASSERT_EQ(ws.DoDownload(CallContext::Background(), "GET", "/dl", nullptr, &out), nullptr);
  char tmpl[] = "/tmp/dux-download-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/cut.bin";
  std::ostringstream unused;
  Err e = cli::writeStream(*out.Body, path, unused);
  EXPECT_EQ(out.Body->Close(), nullptr);
  EXPECT_NE(e, nullptr) << "a cut-off download was reported complete";
  std::filesystem::remove_all(tmpl);
}

// The caller may stop reading at any point: closing the body, or cancelling
// its own context, ends the transfer at once however long the server would
// have gone on.
TEST_F(StreamTest, CallerEndsAnEndlessStream) {
  for (bool cancel_instead : {false, true}) {
    SCOPED_TRACE(cancel_instead ? "cancel" : "close");
    server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
        // Endless until the client goes away, or a minute has passed, so a
        // caller that waited for the end is caught rather than hung.
        std::string event = "data: tick\n\n";
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end && sink.write(event.data(), event.size())) {
          std::this_thread::sleep_for(5ms);
        }
        return false;
      });
    });
    auto c = NewClient(300ms);
    auto [ctx, cancel] = CallContext::Background().WithCancel();
    StreamResponse out;
    ASSERT_EQ(c->DoStream(ctx, "GET", "/forever", "", nullptr, &out), nullptr);
    char buf[64];
    size_t got = 0;
    ASSERT_EQ(out.Body->Read(buf, sizeof buf, &got), nullptr);
    EXPECT_GT(got, 0u);
    if (cancel_instead) {
      cancel();
      Err e;
      do {
        e = out.Body->Read(buf, sizeof buf, &got);
      } while (!e && got > 0);
      EXPECT_EQ(e, sdk::ErrContextCanceled);
    }
    EXPECT_EQ(out.Body->Close(), nullptr);
    EXPECT_EQ(out.Body->Close(), nullptr);
    EXPECT_NE(out.Body->Read(buf, sizeof buf, &got), nullptr);
    EXPECT_EQ(got, 0u);
  }
}

// The peak resident set of the process so far, in bytes.
long PeakRSS() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) * 1024;
  }
  return -1;
}

TEST_F(StreamTest, LargeDownloadIsNeverHeldInMemory) {
  static constexpr size_t kSize = 300u << 20;
  static constexpr size_t kChunk = 64u << 10;
  server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kSize, "application/octet-stream",
                             [](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Each byte tells its own offset, so a lost or
                               // repeated block shows in the file.
                               std::string block(std::min(kChunk, length), '\0');
                               for (size_t i = 0; i < block.size(); ++i) {
                                 block[i] = static_cast<char>(((offset + i) / 4096) % 251);
                               }
                               return sink.write(block.data(), block.size());
                             });
  });
  auto c = NewClient(2s);
  sdk::workspaceService ws(c.get(), "ws1");
  char tmpl[] = "/tmp/dux-download-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/table.bin";

  // Start from the current resident size so earlier tests do not hide growth.
  std::ofstream("/proc/self/clear_refs") << "5";
  long before = PeakRSS();
  StreamResponse out;
  ASSERT_EQ(ws.DoDownload(CallContext::Background(), "GET", "/workspaces/ws1/tables/t/download", nullptr, &out),
            nullptr);
  std::ostringstream unused;
  ASSERT_EQ(cli::writeStream(*out.Body, path, unused), nullptr);
  EXPECT_EQ(out.Body->Close(), nullptr);
  long after = PeakRSS();

  EXPECT_EQ(std::filesystem::file_size(path), kSize);
  std::ifstream in(path, std::ios::binary);
  std::string block(kChunk, '\0');
  bool same = true;
  for (size_t off = 0; off < kSize && same; off += kChunk) {
    in.read(block.data(), static_cast<std::streamsize>(kChunk));
    for (size_t i = 0; i < kChunk; i += 4096) same &= block[i] == static_cast<char>(((off + i) / 4096) % 251);
  }
  EXPECT_TRUE(same);
  std::filesystem::remove_all(tmpl);
  ASSERT_GT(before, 0);
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's quarantine keeps every freed block resident.
  (void)after;
#else
  EXPECT_LT(after - before, 64L << 20) << "peak RSS grew from " << before << " to " << after;
#endif
}

// An HTTP/2 origin over TLS (node's http2 module) that serves `size` bytes,
// each telling its own offset, and names the protocol it spoke.
class Http2Origin {
 public:
  explicit Http2Origin(size_t size) : origin_("h2") {
    if (std::system("command -v node >/dev/null 2>&1") != 0 || !origin_.MakeCertificate()) return;
    std::ofstream(origin_.dir() + "/srv.js") << R"JS(
const http2 = require('http2'), fs = require('fs');
const size = Number(process.argv[2]);
const s = http2.createSecureServer({key: fs.readFileSync('key.pem'), cert: fs.readFileSync('cert.pem')}, (req, res) => {
  res.setHeader('x-proto', req.httpVersion);
  res.setHeader('content-length', String(size));
  let off = 0;
  (function write() {
    while (off < size) {
      const b = Buffer.alloc(Math.min(65536, size - off));
      for (let i = 0; i < b.length; i++) b[i] = Math.floor((off + i) / 4096) % 251;
      off += b.length;
      if (!res.write(b)) return res.once('drain', write);
    }
    res.end();
  })();
});
s.listen(0, '127.0.0.1', () => fs.writeFileSync('port', String(s.address().port)));
)JS";
    origin_.Spawn({"node", "srv.js", std::to_string(size)}, false);
    // Up to a minute: a loaded machine may start it slowly, and giving up
    // would skip the test.
    for (int i = 0; i < 1200 && port_ == 0; ++i) {
      std::ifstream in(origin_.dir() + "/port");
      if (!(in >> port_)) std::this_thread::sleep_for(50ms);
    }
  }
  bool ready() const { return port_ != 0; }
  std::string URL() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string cert() const { return origin_.cert(); }

 private:
  OriginProcess origin_;
  int port_ = 0;
};

// HTTP/2 is spoken over TLS, and a download that the reader takes slowly
// (so the transfer is paused and resumed many times) arrives whole.
TEST_F(StreamTest, Http2DownloadWithASlowReader) {
  static constexpr size_t kSize = 24u << 20;
  Http2Origin h2(kSize);
  if (!h2.ready()) DUX_SKIP_WITHOUT_TOOL("node or openssl is not available");
  const char* old = std::getenv("SSL_CERT_FILE");
  std::string saved = old ? old : "";
  setenv("SSL_CERT_FILE", h2.cert().c_str(), 1);

  std::unique_ptr<Client> c;
  ASSERT_EQ(Client::NewWithPersonalAccessToken(h2.URL(), "kx_pat", {sdk::WithTimeout(5s)}, &c), nullptr);
  sdk::workspaceService ws(c.get(), "ws1");
  StreamResponse out;
  Err e = ws.DoDownload(CallContext::Background(), "GET", "/dl", nullptr, &out);
  if (old) {
    setenv("SSL_CERT_FILE", saved.c_str(), 1);
  } else {
    unsetenv("SSL_CERT_FILE");
  }
  ASSERT_EQ(e, nullptr) << Text(e);
  EXPECT_EQ(out.Header["X-Proto"], std::vector<std::string>{"2.0"});

  std::string chunk(100000, '\0');
  size_t total = 0;
  bool same = true;
  for (int reads = 0;; ++reads) {
    size_t got = 0;
    e = out.Body->Read(chunk.data(), chunk.size(), &got);
    if (e || got == 0) break;
    for (size_t i = 0; i < got; ++i) same &= chunk[i] == static_cast<char>(((total + i) / 4096) % 251);
    total += got;
    if (reads % 16 == 0) std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(e, nullptr) << Text(e);
  EXPECT_EQ(total, kSize);
  EXPECT_TRUE(same);
  EXPECT_EQ(out.Body->Close(), nullptr);
}

}  // namespace
}  // namespace dux::testing

// Stream and download requests through the Client: the head-only time-out,
// the Accept values, the error mapping, the response hand-over and the
// memory a large download needs.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/commands/output.h"
#include "product-sdk/client.h"
#include "support/mock_server.h"

namespace dux::testing {
namespace {

using sdk::CallContext;
using sdk::Client;
using sdk::StreamResponse;
using namespace std::chrono_literals;

std::string Text(const Err& e) { return e ? e->Text() : "<nil>"; }

class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, 5s, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

class StreamTest : public ::testing::Test {
 protected:
  void TearDown() override { gate.Open(); }

  std::unique_ptr<Client> NewClient(std::chrono::nanoseconds timeout = 300ms) {
    std::unique_ptr<Client> c;
    Err e = Client::NewWithPersonalAccessToken(server.URL(), "kx_pat",
                                               {sdk::WithTimeout(timeout), sdk::WithWorkspaceCurrentRoleID("ws1", "42")},
                                               &c);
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
  auto c = NewClient(300ms);
  sdk::workspaceService ws(c.get(), "ws1");
  ReplyTrickle(8, 100ms);  // about 800 ms of body, well past the time-out
  StreamResponse out;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ws.DoStream(CallContext::Background(), "POST", "/workspaces/ws1/a2a/stream", nullptr, &out), nullptr);
  EXPECT_EQ(out.StatusCode, 200);
  EXPECT_EQ(out.Header["X-Request-Id"], std::vector<std::string>{"rid-s"});
  EXPECT_EQ(out.Header["Content-Type"], std::vector<std::string>{"text/event-stream"});
  std::string body;
  ASSERT_EQ(sdk::ReadAll(*out.Body, &body), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms);
  EXPECT_EQ(body, "data: 0\n\ndata: 1\n\ndata: 2\n\ndata: 3\n\ndata: 4\n\ndata: 5\n\ndata: 6\n\ndata: 7\n\n");
  EXPECT_EQ(out.Body->Close(), nullptr);
  EXPECT_EQ(out.Body->Close(), nullptr);
}

TEST_F(StreamTest, HeadThatNeverComesIsATimeout) {
  auto c = NewClient(300ms);
  sdk::workspaceService ws(c.get(), "ws1");
  server.ReplyWith([this](const httplib::Request&, httplib::Response& res) {
    gate.Wait();
    res.set_content("late", "text/plain");
  });
  StreamResponse out;
  auto start = std::chrono::steady_clock::now();
  Err e = ws.DoDownload(CallContext::Background(), "GET", "/workspaces/ws1/files/f1/download", nullptr, &out);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Text(e), "[ErrTimeout] request timeout");
  ASSERT_NE(As<sdk::Error>(e), nullptr);
  EXPECT_EQ(As<sdk::Error>(e)->status, 0);
  EXPECT_GE(took, 280ms);
  EXPECT_LT(took, 1000ms);
  EXPECT_EQ(out.Body, nullptr);
}

TEST_F(StreamTest, CallerContextOutcomes) {
  struct Case {
    const char* name;
    std::chrono::milliseconds timeout;
    bool cancel;  // else the caller's own deadline of 200 ms
    std::string want;
  };
  std::string url = "Get \"" + server.URL() + "/s\": ";
  Case cases[] = {
      // Under a time-out the wait is the request core's own: a cancellation
      // is the bare context error, the caller's deadline a time-out.
      {"timed cancel", 5000ms, true, "context canceled"},
      {"timed caller deadline", 5000ms, false, "[ErrTimeout] request timeout"},
      // Without one the transport's error comes back unchanged.
      {"untimed cancel", 0ms, true, url + "context canceled"},
      {"untimed caller deadline", 0ms, false, url + "context deadline exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = NewClient(c.timeout);
    server.ReplyWith([this](const httplib::Request&, httplib::Response& res) {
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
      std::this_thread::sleep_for(200ms);
      if (cancel) cancel();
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
  out.Body->Close();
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
  out.Body->Close();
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

}  // namespace
}  // namespace dux::testing

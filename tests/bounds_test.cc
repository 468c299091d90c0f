// Memory and time stay bounded whatever a server answers or a user passes
// as input: endless or lying replies, devices and FIFOs given as JSON files,
// and uploads far larger than any reply.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands/io.h"
#include "product-sdk/agent/agent.h"
#include "product-sdk/catalog/catalog.h"
#include "product-sdk/client.h"
#include "product-sdk/transport.h"
#include "support/api_case.h"
#include "support/cli_test.h"
#include "support/process_run.h"
#include "support/raw_server.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

using namespace std::chrono_literals;
namespace pb = tidewell::sdk::product;

// The sanitizer reserves terabytes of shadow memory up front, so its build
// cannot run under an address-space limit at all.
#ifdef DUX_ASAN
constexpr bool kCanLimitMemory = false;
constexpr bool kCanMeasureMemory = false;
#else
constexpr bool kCanLimitMemory = true;
constexpr bool kCanMeasureMemory = true;
#endif

const std::string kA2A = R"({"agent_code":"c","jsonrpc":"2.0","id":1,"method":"message/stream"})";

class BoundsTest : public CliTest {
 protected:
  std::vector<std::string> API(const std::vector<std::string>& args) const {
    std::vector<std::string> full = {"-endpoint", server.URL(), "-api-key", "kx_test", "-workspace-id", "w1"};
    full.insert(full.end(), args.begin(), args.end());
    return full;
  }

  // One run of the built program under an address-space limit, where the
  // build can have one.
  CliResult RunLimited(const std::vector<std::string>& args, long mib) {
    DuxProcess::Options options;
    if (kCanLimitMemory) options.address_space_mib = mib;
    DuxProcess run(API(args), home(), options);
    return run.Wait();
  }

  // The next answer: this status and head of a body, then filler without
  // end, until the client goes away.
  void ReplyEndlessly(int status, std::string head) {
    server.ReplyWith([status, head](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_chunked_content_provider("application/json", [head](size_t offset, httplib::DataSink& sink) {
        if (offset == 0 && !sink.write(head.data(), head.size())) return false;
        const std::string filler(64 << 10, ' ');
        return sink.write(filler.data(), filler.size());
      });
    });
  }

  // A run's peak resident set, as time(1) takes it: the kernel's own count
  // for a child of the test would include the test's memory, which the child
  // shares until it starts the program.
  struct Measured {
    CliResult result;
    long peakKiB = 0;
  };
  static constexpr const char* kTime = "/usr/bin/time";
  // What a run may hold besides its start-up footprint and a reply's text.
  static constexpr long kSlackKiB = 4 << 10;
  Measured RunMeasured(const std::vector<std::string>& args, std::vector<std::string> environment = {}) {
    const std::string peak = home() + "/peak";
    DuxProcess::Options options;
    options.environment = std::move(environment);
    options.stdout_path = "/dev/null";
    options.wrapper = {kTime, "-f", "%M", "-o", peak};
    DuxProcess run(API(args), home(), options);
    Measured m;
    m.result = run.Wait();
    // After a line on the exit status when it is not 0.
    const std::string text = ReadFileOrEmpty(peak);
    const size_t line = text.find_last_of('\n', text.size() >= 2 ? text.size() - 2 : 0);
    m.peakKiB = std::atol(text.c_str() + (line == std::string::npos ? 0 : line + 1));
    return m;
  }

  Gate gate;
};

// An error reply only feeds a message: its first bytes are read, the rest
// never, so an endless one ends the run with the message it began with, for
// a stream word (which has no deadline of its own) as for a JSON word. Under
// 1 GiB of address space (where the build allows a limit), which the whole
// body would overrun: a run that read on would end out of memory, or at the
// time-out, with another message.
TEST_F(BoundsTest, AnEndlessErrorBodyEndsWithItsMessage) {
  const std::vector<std::vector<std::string>> words = {
      {"agent", "a2a-stream", "--json", kA2A},
      {"catalog", "download-file", "--volume-id", "v", "--file-id", "f"},
      {"compute", "list"},
  };
  for (const auto& args : words) {
    SCOPED_TRACE(Join(args));
    ReplyEndlessly(500, R"({"code":"E500","msg":"down"})");
    CliResult r = RunLimited(args, 1024);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: [E500] down\n");
  }
}

// A successful reply that never ends grows until memory runs out: an error
// line and status 1, not an abort. A reply that announces an absurd length
// reserves nothing for it and fails as the short reply it is.
TEST_F(BoundsTest, RepliesThatWouldExhaustMemoryFailCleanly) {
  CliResult r;
  if (kCanLimitMemory) {
    ReplyEndlessly(200, R"({"code":0,"data":)");
    r = RunLimited({"compute", "list"}, 128);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: out of memory\n");
  }

  server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
    const std::string reply = R"({"code":0,"data":[]})";
    res.set_content_provider(static_cast<size_t>(std::numeric_limits<int64_t>::max()), "application/json",
                             [reply](size_t, size_t, httplib::DataSink& sink) {
                               sink.write(reply.data(), reply.size());
                               return false;  // and the connection ends
                             });
  });
  r = RunLimited({"compute", "list"}, 200);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: read product response body: Transferred a partial file\n");
}

// Running out of memory while a large reply is read into a tree ends as
// the error line and status 1: the trees torn down on the way out take no
// memory of their own. Free-form data with a number beyond the double range
// (last, so only a whole reading finds it) is read whole into one; a list
// with a member no record knows goes the exact way, through one as well.
// Each reply (4 and 8 MB) needs twice or three times the 64 MiB the run is
// given.
TEST_F(BoundsTest, RunningOutOfMemoryInsideALargeReplyFailsCleanly) {
  if (!kCanLimitMemory) GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
  std::string items, workspaces;
  for (int i = 0; i < 70000; ++i) {
    const std::string n = std::to_string(i);
    const char* comma = i == 0 ? "" : ",";
    items += comma + (R"({"id":"r-)" + n + R"(","n":)" + n + R"(,"tags":["a"],"m":{"y":{"k":)" + n + "}}}");
    workspaces += comma + (R"({"id":"ws-)" + n + R"(","name":"workspace number )" + n +
                           R"(","status":"active","owner_id":"u-1","created_at":"2024-05-01T12:00:00Z"})");
  }
  workspaces.insert(1, R"("unknown_member":1,)");
  struct Case {
    std::vector<std::string> args;
    std::string body;
  };
  const std::vector<Case> cases = {
      {{"agent", "resource-get", "--resource", "r"}, Envelope(R"({"items":[)" + items + R"(],"last":1e400})")},
      {{"workspace", "list"}, Envelope(R"({"workspaces":[)" + workspaces + R"(],"total":70000})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    server.Reply(200, c.body);
    CliResult r = RunLimited(c.args, 64);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: out of memory\n");
  }
}

// A command line is copied more than once on its way in (from main's
// arguments, then by each option parser into what it leaves over): running
// out of memory in any copy ends as the error line, never an abort. The
// limits climb MiB by MiB (each copy takes 3) from just above the smallest
// whole MiB the program loads under, where it may still run out in the
// libraries' own start-up code, past the point where the line fits.
TEST_F(BoundsTest, ALongCommandLineThatExhaustsMemoryFailsCleanly) {
  if (!kCanLimitMemory) GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
  std::vector<std::string> args = {"workspace", "list"};
  args.resize(100000, "x");  // 2 bytes each on the new stack, 32 in every copy
  const CliResult whole = RunLimited(args, 0);
  int low = 16, loads = 128;  // below it the loader cannot map a library: 127
  while (loads - low > 1) {
    const int mid = (low + loads) / 2;
    (RunLimited(args, mid).status == 127 ? low : loads) = mid;
  }
  int outOfMemory = 0;
  for (int mib = loads + 1; mib <= loads + 20; ++mib) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    CliResult r = RunLimited(args, mib);
    if (r.status == 1 && r.err == "Error: out of memory\n") {
      ++outOfMemory;
      continue;
    }
    EXPECT_EQ(r.status, whole.status);
    EXPECT_EQ(r.err, whole.err);
  }
  EXPECT_GT(outOfMemory, 0);
}

// Running out of memory inside a library's once-only set-up (protobuf
// builds its descriptors lazily under std::call_once, which the C library
// runs) ends as the error line too: the first allocation that fails readies
// the C library's unwinder before it throws. The preloaded library fails the
// first allocation made inside such a routine once a large reply has come
// in.
TEST_F(BoundsTest, RunningOutOfMemoryInsideOnceOnlySetUpFailsCleanly) {
#ifndef DUX_FAIL_IN_ONCE
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  std::string rows;
  for (int i = 0; i < 100000; ++i) rows += (i == 0 ? "[" : ",[") + std::to_string(i) + R"(,"name"])";
  const std::string reply =
      Envelope(R"({"query_id":"q1","statement_id":"s1","status":"FINISHED","result":[)" + rows + "]}");
  const std::vector<std::string> args = {"sql", "query-result", "--statement-id", "s1"};
  server.Reply(200, reply);
  DuxProcess::Options options;
  options.environment = {"LD_PRELOAD=" DUX_FAIL_IN_ONCE};
  DuxProcess run(API(args), home(), options);
  CliResult r = run.Wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: out of memory\n");
#endif
}

// Running out of memory while libcurl drives a transfer ends as it does
// anywhere else, in its connection set-up too, where libcurl reports some
// of its failed allocations as another failure ("Couldn't resolve host
// name" for an address it could not copy). The preloaded library fails
// every allocation from the Nth on while libcurl drives the transfer; N
// climbs until the run goes through.
TEST_F(BoundsTest, RunningOutOfMemoryWhileLibcurlConnectsFailsCleanly) {
#ifndef DUX_FAIL_IN_TRANSFER
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  int outOfMemory = 0;
  bool through = false;
  for (int n = 1; n <= 1000 && !through; ++n) {
    SCOPED_TRACE("failing from allocation " + std::to_string(n));
    if (server.pending() == 0) server.Reply(200, Envelope(R"({"workspaces":[],"total":0})"));
    DuxProcess::Options options;
    options.environment = {"LD_PRELOAD=" DUX_FAIL_IN_TRANSFER, "DUX_FAIL_FROM=" + std::to_string(n)};
    DuxProcess run(API({"workspace", "list"}), home(), options);
    CliResult r = run.Wait();
    if (r.status == 0) {
      through = true;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: out of memory\n");
    ++outOfMemory;
  }
  EXPECT_TRUE(through);
  EXPECT_GT(outOfMemory, 0);
#endif
}

// A successful reply past the bound is refused once the bound is read.
TEST(ReadAllTest, RefusesABodyPastItsLimitAndKeepsAShortOne) {
  class Endless : public sdk::BodyReader {
   public:
    Err Read(char* buf, size_t cap, size_t* got) override {
      std::fill(buf, buf + cap, 'x');
      *got = cap;
      return nullptr;
    }
    Err Close() override { return nullptr; }
  };
  Endless endless;
  sdk::ReplyText out;
  out = "kept";
  EXPECT_EQ(Text(sdk::ReadAll(endless, &out, 0, 100000)), "response body exceeded 100000 bytes; aborted");
  EXPECT_EQ(std::string_view(out), "kept");
  EXPECT_EQ(Text(sdk::ReadPrefix(endless, &out, 100000)), "<nil>");
  EXPECT_EQ(std::string_view(out), std::string(100000, 'x'));
}

// The announced length only sizes the buffer: a body that keeps to it, runs
// past it or stops short of it is read whole, whatever the pieces.
TEST(ReadAllTest, ReadsTheWholeBodyWhateverLengthWasAnnounced) {
  class Pieces : public sdk::BodyReader {
   public:
    Pieces(std::string text, size_t piece) : text_(std::move(text)), piece_(piece) {}
    Err Read(char* buf, size_t cap, size_t* got) override {
      *got = std::min({cap, piece_, text_.size() - at_});
      std::copy_n(text_.data() + at_, *got, buf);
      at_ += *got;
      return nullptr;
    }
    Err Close() override { return nullptr; }

   private:
    std::string text_;
    size_t piece_, at_ = 0;
  };
  std::string text(200000, 'x');
  for (size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
  for (size_t announced : {size_t{0}, size_t{1}, size_t{65535}, text.size() - 1, text.size(), text.size() + 1,
                           text.size() * 3, SIZE_MAX - 1, SIZE_MAX}) {
    for (size_t piece : {size_t{1000}, size_t{65536}, size_t{1} << 20}) {
      Pieces body(text, piece);
      sdk::ReplyText out;
      ASSERT_EQ(sdk::ReadAll(body, &out, announced, 1 << 20), nullptr);
      EXPECT_EQ(std::string_view(out), text) << announced << " announced, pieces of " << piece;
    }
  }
}

// The error body of a stream is read within the time-out, though the stream
// itself would have none: a server that stalls it cannot hold the call. The
// server holds the rest of the body until the call is over, so only the
// time-out can end it: had the call waited, it would have got the rest.
TEST_F(BoundsTest, AStalledStreamErrorBodyEndsAtTheTimeOut) {
  server.ReplyWith([gate = gate](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_chunked_content_provider("application/json", [gate](size_t, httplib::DataSink& sink) {
      sink.write(R"({"code":"E500",)", 15);
      gate.Wait();
      sink.done();
      return true;
    });
  });
  std::unique_ptr<sdk::Client> c;
  ASSERT_EQ(sdk::Client::NewWithPersonalAccessToken(server.URL(), "kx_test", {sdk::WithTimeout(300ms)}, &c), nullptr);
  sdk::StreamResponse out;
  Err e = c->DoStream(sdk::CallContext::Background(), "GET", "/s", "", nullptr, &out);
  gate.Open();
  EXPECT_EQ(Text(e), "read product stream error body: context deadline exceeded");
}

// JSON input is never large, so it is read only from a regular file of sane
// size or from a pipe handed over on purpose; anything else is refused before
// a byte is read, and never blocks.
TEST_F(BoundsTest, JSONFilesMustBeRegularAndOfSaneSize) {
  const std::string fifo = home() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = WriteFile("big.json", "");
  std::filesystem::resize_file(big, cli::kMaxInputBytes + 1);
  const std::string dir = home() + "/adir";
  std::filesystem::create_directories(dir);
  struct Case {
    std::string file;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"/dev/zero", "Error: open /dev/zero: not a regular file\n"},
      {fifo, "Error: open " + fifo + ": not a regular file\n"},
      {big, "Error: read " + big + ": file is larger than 64 MiB\n"},
      {dir, "Error: read " + dir + ": is a directory\n"},
  };
  // A parsed input, a raw upload and a query file read their files alike.
  const std::vector<std::vector<std::string>> words = {
      {"catalog", "upload-bytes", "--filename", "f", "--json-file"},
      {"catalog", "upload", "--filename", "f", "--json-file"},
      {"iam", "create-role", "--json-file"},
      {"sql", "execute", "--query-file"},
  };
  for (const auto& word : words) {
    for (const Case& c : cases) {
      if (c.file == big && word[1] == "upload") continue;  // raw uploads have no size bound
      std::vector<std::string> args = word;
      args.push_back(c.file);
      SCOPED_TRACE(Join(args));
      CliResult r = Run(API(args));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
    }
  }
  EXPECT_TRUE(server.requests().empty());

  // The configuration file is read by every run: a FIFO in its place is
  // refused, not waited on.
  ASSERT_EQ(::mkfifo(ConfigPath().c_str(), 0600), 0);
  CliResult r = Run(API({"compute", "list"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error loading config: open " + ConfigPath() + ": not a regular file\n");
}

// A pipe given as standard input by any of its names (as --output knows
// them too) is read, parsed or raw.
TEST_F(BoundsTest, StandardInputFromAPipeIsRead) {
  struct Case {
    std::string word;
    std::string input;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"upload-bytes", R"("aGVsbG8=")", "hello"},
      {"upload", "raw \x01 bytes", "raw \x01 bytes"},
  };
  const std::string link = home() + "/stdin-link";
  ASSERT_EQ(symlink("/dev/stdin", link.c_str()), 0);
  for (const std::string& path : std::vector<std::string>{"/dev/stdin", "/dev/fd/0", "/proc/thread-self/fd/0", link}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.word + " " + path);
      RawServer raw(Envelope(R"({"fileId":"f9"})"));
      DuxProcess::Options options;
      options.stdin_text = c.input;
      DuxProcess run({"-endpoint", raw.URL(), "-api-key", "kx_test", "catalog", c.word, "--workspace-id", "w1",
                      "--filename", "in.txt", "--json-file", path},
                     home(), options);
      CliResult r = run.Wait();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      auto [head, body] = raw.Request();
      EXPECT_EQ(body, MultipartOf(BoundaryOf(HeadValue(head, "Content-Type")), "in.txt", c.content));
    }
  }
}

// A long list reply is kept as its text and printed an element at a time,
// whichever way it spells its integers (as numbers, or quoted as protobuf
// printers write 64-bit ones) and with the times, doubles and free-form
// values its records hold: it runs in an address space that holds the text
// a few times over, which the reply read whole into a tree would overrun.
TEST_F(BoundsTest, LongListsPrintAnElementAtATime) {
  constexpr int kItems = 40000;
  struct Word {
    std::vector<std::string> args;
    std::string list;  // the member that holds the list
    // The text of element n, with its integers quoted or not, and as printed.
    std::function<std::string(int n, bool quoted)> item;
    std::function<std::string(int n)> printed;
    bool totalFirst;  // the total printed before the list
  };
  auto integer = [](int64_t n, bool quoted) { return quoted ? "\"" + std::to_string(n) + "\"" : std::to_string(n); };
  const std::vector<Word> words = {
      {{"semantic-model", "list"},
       "items",
       [&](int n, bool quoted) {
         return R"({"id":)" + integer(n, quoted) + R"(,"name":"model )" + std::to_string(n) + R"(","tables":{"n":)" +
                std::to_string(n) + R"(},"created_at":)" + integer(1714564800 + n, quoted) + "}";
       },
       [](int n) {
         return "    {\n      \"id\": " + std::to_string(n) + ",\n      \"name\": \"model " + std::to_string(n) +
                "\",\n      \"tables\": {\n        \"n\": " + std::to_string(n) +
                "\n      },\n      \"created_at\": " + std::to_string(1714564800 + n) + "\n    }";
       },
       false},
      {{"workflow", "list"},
       "workflows",
       [&](int n, bool quoted) {
         return R"({"id":"w)" + std::to_string(n) + R"(","latest_version":)" + integer(n % 7 + 1, quoted) +
                R"(,"created_at":"2024-05-01T12:00:00.5Z"})";
       },
       [](int n) {
         return "    {\n      \"id\": \"w" + std::to_string(n) +
                "\",\n      \"latest_version\": " + std::to_string(n % 7 + 1) +
                ",\n      \"created_at\": {\n        \"seconds\": 1714564800,\n        \"nanos\": 500000000\n"
                "      }\n    }";
       },
       true},
  };
  for (const Word& w : words) {
    for (const bool quoted : {false, true}) {
      SCOPED_TRACE(Join(w.args) + (quoted ? ", integers quoted" : ""));
      std::string data = "{\"" + w.list + "\":[";
      std::string list = "  \"" + w.list + "\": [\n";
      for (int n = 1; n <= kItems; ++n) {
        data += (n > 1 ? "," : "") + w.item(n, quoted);
        list += w.printed(n) + (n < kItems ? ",\n" : "\n");
      }
      data += "],\"total\":" + integer(kItems, quoted) + "}";
      list += "  ]";
      const std::string total = "  \"total\": " + std::to_string(kItems);
      const std::string want = "{\n" + (w.totalFirst ? total + ",\n" + list : list + ",\n" + total) + "\n}\n";
      server.Reply(200, Envelope(data));
      CliResult r = RunLimited(w.args, 64);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(r.out == want) << r.out.substr(0, 300);
    }
  }
}

// Free-form data that is only printed stays the reply's text: 16 MB of it
// print whole in 96 MiB of address space (where the build allows a limit),
// which the data read into a tree (tens of times the text) would
// overrun many times over. So does an envelope whose member names are
// spelled with escapes: they are read as the envelope is scanned, without a
// tree of the reply.
TEST_F(BoundsTest, FreeFormDataPrintsFromTheReplyText) {
  std::string data = "[";
  std::string want = "{\n  \"Value\": [";
  for (int i = 0; i < 200000; ++i) {
    const std::string n = std::to_string(i);
    data += std::string(i > 0 ? "," : "") + R"({"tags":["a","b"],"id":"r-)" + n + R"(","n":)" + n +
            R"(.0,"m":{"z":1.50,"a":null},"text":"some words of text"})";
    want += std::string(i > 0 ? ",\n    {\n" : "\n    {\n") + "      \"id\": \"r-" + n + "\",\n" +
            "      \"m\": {\n        \"a\": null,\n        \"z\": 1.5\n      },\n" + "      \"n\": " + n + ",\n" +
            "      \"tags\": [\n        \"a\",\n        \"b\"\n      ],\n" +
            "      \"text\": \"some words of text\"\n    }";
  }
  data += "]";
  want += "\n  ]\n}\n";
  ASSERT_GT(data.size(), 16u << 20);
  for (const std::string& head : {std::string(R"({"code":0,"msg":"ok","data":)"),
                                  std::string(R"({"\u0063ode":0,"m\u0073g":"ok","\u0064ata":)")}) {
    SCOPED_TRACE(head);
    server.Reply(200, head + data + "}");
    CliResult r = RunLimited({"agent", "resource-get", "--resource", "r"}, 96);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size(), want.size());
    EXPECT_TRUE(r.out == want);
  }
}

// A raw upload from a file is sent as it is read: it runs in an address
// space the file alone would fill, and arrives byte for byte under the
// length announced.
TEST_F(BoundsTest, RawUploadsFromAFileStreamIt) {
  std::string content(64u << 20, '\0');
  for (size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>((i / 4096) % 251);
  const std::string file = WriteFile("big.bin", content);
  struct Case {
    std::vector<std::string> args;
    std::string target;
  };
  const std::vector<Case> cases = {
      {{"catalog", "upload", "--filename", "big.bin"}, "/catalog/file/upload"},
      {{"agent", "upload-workspace-file", "--filename", "big.bin"}, "/workspaces/w1/files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    RawServer raw(Envelope(R"({"fileId":"f9"})"));
    std::vector<std::string> args = {"-endpoint", raw.URL(), "-api-key", "kx_test", "-workspace-id", "w1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--json-file", file});
    DuxProcess::Options options;
    if (kCanLimitMemory) options.address_space_mib = 64;
    DuxProcess run(args, home(), options);
    CliResult r = run.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    auto [head, body] = raw.Request();
    EXPECT_TRUE(head.starts_with("POST " + c.target + " HTTP/1.1\r\n")) << head;
    EXPECT_EQ(HeadValue(head, "Content-Length"), std::to_string(body.size()));
    EXPECT_TRUE(body == MultipartOf(BoundaryOf(HeadValue(head, "Content-Type")), "big.bin", content));
  }
}

// A raw upload from a pipe is sent as it is read, chunked (its length is
// known only at its end): it runs in an address space the input alone would
// fill, and arrives byte for byte.
TEST_F(BoundsTest, RawUploadsFromAPipeStreamIt) {
  constexpr int kLimitMib = 40;
  std::string content(size_t{kLimitMib} << 20, '\0');
  for (size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>((i / 4096) % 251);
  struct Case {
    std::vector<std::string> args;
    std::string target;
    bool multipart;
  };
  const std::vector<Case> cases = {
      {{"catalog", "upload", "--filename", "big.bin"}, "/catalog/file/upload", true},
      {{"catalog", "upload-private", "--filename", "big.bin"}, "/workspaces/w1/catalog-files/uploads", true},
      {{"agent", "upload-workspace-file", "--filename", "big.bin"}, "/workspaces/w1/files", true},
      {{"semantic-model", "upload-local-file", "--filename", "big.bin"}, "/semantic-models/local-files/upload", true},
      {{"agent", "load-agent-package"}, "/workspaces/w1/agent-packages/load", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    RawServer raw(Envelope(R"({"fileId":"f9"})"));
    std::vector<std::string> args = {"-endpoint", raw.URL(), "-api-key", "kx_test", "-workspace-id", "w1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--json-file", "/dev/stdin"});
    DuxProcess::Options options;
    if (kCanLimitMemory) options.address_space_mib = kLimitMib;
    options.stdin_text = content;
    DuxProcess run(args, home(), options);
    CliResult r = run.Wait();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto [head, body] = raw.Request();
    EXPECT_TRUE(head.starts_with("POST " + c.target + " HTTP/1.1\r\n")) << head;
    EXPECT_EQ(HeadValue(head, "Transfer-Encoding"), "chunked");
    EXPECT_EQ(HeadValue(head, "Content-Length"), "");
    if (c.multipart) {
      EXPECT_TRUE(body == MultipartOf(BoundaryOf(HeadValue(head, "Content-Type")), "big.bin", content));
    } else {
      EXPECT_TRUE(body == content);
    }
  }
}

// A pipe whose writer stops without closing it is a stall like any other:
// the upload ends with the time-out once nothing has moved for that long,
// whichever word reads it and however many bytes came first. The CLI's own
// time-out is 30 s; the words run side by side.
TEST_F(BoundsTest, RawUploadsFromASilentPipeTimeOut) {
  const std::vector<std::vector<std::string>> words = {
      {"catalog", "upload", "--filename", "in.bin"},
      {"catalog", "upload-private", "--filename", "in.bin"},
      {"agent", "upload-workspace-file", "--filename", "in.bin"},
      {"semantic-model", "upload-local-file", "--filename", "in.bin"},
      {"agent", "load-agent-package"},
  };
  struct Run {
    std::unique_ptr<RawServer> server;
    int pipe[2] = {-1, -1};
    std::unique_ptr<DuxProcess> process;
  };
  std::vector<Run> runs(words.size());
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < words.size(); ++i) {
    Run& run = runs[i];
    run.server = std::make_unique<RawServer>(Envelope(R"({"fileId":"f9"})"));
    ASSERT_EQ(::pipe2(run.pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::write(run.pipe[1], "some bytes", 10), 10);
    std::vector<std::string> args = {"-endpoint", run.server->URL(), "-api-key", "kx_test", "-workspace-id", "w1"};
    args.insert(args.end(), words[i].begin(), words[i].end());
    args.insert(args.end(), {"--json-file", "/dev/stdin"});
    DuxProcess::Options options;
    options.stdin_fd = run.pipe[0];
    run.process = std::make_unique<DuxProcess>(args, home(), options);
    ::close(run.pipe[0]);
  }
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(Join(words[i]));
    Run& run = runs[i];
    // Without a bound the run waits on the pipe for ever; the watchdog leaves
    // a busy machine minutes past the time-out to start and end the runs.
    CliResult r = run.process->WaitFor(
        std::chrono::steady_clock::now() - start > 150s
            ? 1ms
            : std::chrono::duration_cast<std::chrono::milliseconds>(start + 150s - std::chrono::steady_clock::now()));
    ::close(run.pipe[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: [ErrTimeout] request timeout\n");
    EXPECT_FALSE(run.server->Whole());
    auto [head, body] = run.server->Request();
    EXPECT_EQ(HeadValue(head, "Transfer-Encoding"), "chunked");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30s);
}

// The same through the SDK, over the CLI's own input stream: a pipe that
// falls silent, after a few bytes or after a trickle of single bytes, ends at
// a time-out of 1 s; one that keeps moving, however slowly and for twice its
// time-out, is sent whole. That one's time-out is 3 s against gaps of 100 ms,
// so that a busy machine that holds the writer back for a moment does not
// make a stall of it.
TEST_F(BoundsTest, APipeThatFallsSilentIsAStall) {
  struct Case {
    std::string name;
    int bytes;  // written one at a time, gap apart
    std::chrono::milliseconds gap;
    bool closes;  // the writer closes the pipe at the end, else falls silent
  };
  const std::vector<Case> cases = {
      {"silent after a few bytes", 5, 0ms, false},
      {"silent after a trickle", 100, 5ms, false},
      {"slow to the end", 60, 100ms, true},
  };
  using Upload = std::function<Err(const sdk::Client&, std::istream*)>;
  const std::vector<std::pair<std::string, Upload>> uploads = {
      {"multipart",
       [](const sdk::Client& c, std::istream* in) {
         pb::UploadFileResult r;
         return c.Catalog("w1").Upload(sdk::CallContext::Background(), "in.bin", in, &r);
       }},
      {"raw",
       [](const sdk::Client& c, std::istream* in) {
         sdk::ProductData r;
         return c.Agents("w1").LoadAgentPackage(sdk::CallContext::Background(), in, &r);
       }},
  };
  for (const auto& [kind, upload] : uploads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind + ": " + c.name);
      RawServer raw(Envelope(R"({"fileId":"f9"})"));
      std::unique_ptr<sdk::Client> client;
      const std::chrono::seconds timeout = c.closes ? 3s : 1s;
      ASSERT_EQ(sdk::Client::NewWithPersonalAccessToken(raw.URL(), "kx_test", {sdk::WithTimeout(timeout)}, &client),
                nullptr);
      int fds[2];
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      cli::InputFile file;
      ASSERT_EQ(file.Open("/dev/fd/" + std::to_string(fds[0]), /*pipes=*/true), nullptr);
      ::close(fds[0]);
      std::unique_ptr<std::istream> in = file.TakeStream();
      std::thread writer([&] {
        for (int i = 0; i < c.bytes; ++i) {
          if (::write(fds[1], "x", 1) != 1) break;
          std::this_thread::sleep_for(c.gap);
        }
        if (c.closes) ::close(fds[1]);
      });
      // Without a bound the upload waits on the silent pipe for ever: the
      // writer's end closed late ends it, failed.
      std::thread watchdog;
      Gate done;
      std::atomic<bool> ended = false;
      if (!c.closes) {
        watchdog = std::thread([&] {
          done.Wait(30s);
          if (!ended) ADD_FAILURE() << "the upload did not end at the time-out";
          writer.join();
          ::close(fds[1]);
        });
      }
      const auto start = std::chrono::steady_clock::now();
      Err e = upload(*client, in.get());
      const auto took = std::chrono::steady_clock::now() - start;
      ended = true;
      done.Open();
      if (watchdog.joinable()) {
        watchdog.join();
      } else {
        writer.join();
      }
      auto [head, body] = raw.Request();
      EXPECT_EQ(HeadValue(head, "Transfer-Encoding"), "chunked");
      if (c.closes) {
        EXPECT_EQ(Text(e), "<nil>");
        EXPECT_GT(took, timeout);
        const std::string content(static_cast<size_t>(c.bytes), 'x');
        if (kind == "raw") {
          EXPECT_EQ(body, content);
        } else {
          EXPECT_EQ(body, MultipartOf(BoundaryOf(HeadValue(head, "Content-Type")), "in.bin", content));
        }
      } else {
        EXPECT_EQ(Text(e), "[ErrTimeout] request timeout");
        EXPECT_FALSE(raw.Whole());
      }
    }
  }
}

// Memory for a reply follows what has arrived, not what its head announced:
// a reply that announces 1 GiB and sends 20 MiB fails as the short reply it
// is under an address space of 1 GiB, which the announced length would fill.
TEST_F(BoundsTest, AnAnnouncedLengthIsNotReservedAhead) {
  if (!kCanLimitMemory) GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
  server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size_t{1} << 30, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
      const std::string head = R"({"code":0,"data":[)";
      if (offset == 0 && !sink.write(head.data(), head.size())) return false;
      if (offset >= (size_t{20} << 20)) return false;  // and the connection ends
      const std::string filler(1 << 20, ' ');
      return sink.write(filler.data(), filler.size());
    });
  });
  CliResult r = RunLimited({"compute", "list"}, 1024);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: read product response body: Transferred a partial file\n");
}

// A reply's text is held once, in memory that follows what has arrived: a
// run holds no more than its start-up footprint (the same word on a short
// reply), the reply and a little besides, whether the reply announces its
// length or comes chunked. Near 20 MB, a text that moved to a larger buffer
// as it grew would hold up to 16 MiB twice.
TEST_F(BoundsTest, AReplyIsHeldOnce) {
  if (!kCanMeasureMemory) GTEST_SKIP() << "the sanitizer's own memory swamps what a run holds";
  if (access(kTime, X_OK) != 0) DUX_SKIP_WITHOUT_TOOL(std::string(kTime) + " is not installed");
  std::string workspaces;
  for (int i = 0; i < 150000; ++i) {
    const std::string n = std::to_string(i);
    workspaces +=
        (i == 0 ? "" : ",") + (R"({"id":"ws-)" + n + R"(","name":"workspace number )" + n +
                               R"(","status":"active","owner_id":"u-1","created_at":"2024-05-01T12:00:00Z"})");
  }
  const std::string large = Envelope(R"({"workspaces":[)" + workspaces + R"(],"total":150000})");
  const std::string small = Envelope(R"({"workspaces":[{"id":"ws-1"}],"total":1})");
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with a Content-Length");
    auto serve = [this, chunked](std::string body) {
      server.ReplyWith([chunked, body = std::move(body)](const httplib::Request&, httplib::Response& res) {
        if (!chunked) return res.set_content(body, "application/json");
        res.set_chunked_content_provider("application/json", [body](size_t offset, httplib::DataSink& sink) {
          if (offset == body.size()) {
            sink.done();
            return true;
          }
          return sink.write(body.data() + offset, std::min<size_t>(body.size() - offset, 64 << 10));
        });
      });
    };
    serve(small);
    const Measured start = RunMeasured({"workspace", "list"});
    ASSERT_EQ(start.result.status, 0) << start.result.err;
    serve(large);
    const Measured run = RunMeasured({"workspace", "list"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    const long replyKiB = static_cast<long>(large.size() >> 10);
    EXPECT_LE(run.peakKiB, start.peakKiB + replyKiB + kSlackKiB)
        << "start-up " << start.peakKiB << " KiB, reply " << replyKiB << " KiB";
  }
}

// A successful reply that never ends is refused once the bound of 1 GiB is
// read, having held that much once: never the twice as much a text that
// doubles into a new buffer holds while it moves.
TEST_F(BoundsTest, AnEndlessReplyEndsAtTheBoundHeldOnce) {
  if (!kCanMeasureMemory) GTEST_SKIP() << "the sanitizer's own memory swamps what a run holds";
#ifndef DUX_STILL_CLOCK
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  if (access(kTime, X_OK) != 0) DUX_SKIP_WITHOUT_TOOL(std::string(kTime) + " is not installed");
  // Both runs on a clock that stands still: however slowly a busy machine
  // moves the GiB, the 30-second time-out cannot end the endless reply
  // before the bound does.
  const std::vector<std::string> still = {"LD_PRELOAD=" DUX_STILL_CLOCK};
  server.Reply(200, Envelope("[]"));
  const Measured start = RunMeasured({"compute", "list"}, still);
  ASSERT_EQ(start.result.status, 0) << start.result.err;
  server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
      static const std::string filler(1 << 20, ' ');
      const std::string_view piece = offset == 0 ? std::string_view(R"({"code":0,"data":)") : filler;
      return sink.write(piece.data(), piece.size());
    });
  });
  const Measured run = RunMeasured({"compute", "list"}, still);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.err, "Error: read product response body: response body exceeded 1073741824 bytes; aborted\n");
  EXPECT_LE(run.peakKiB, start.peakKiB + (1 << 20) + kSlackKiB) << "start-up " << start.peakKiB << " KiB";
#endif
}

// Running out of memory inside the transfer library, while an upload is
// set up or sent, ends as it does anywhere else, never with the library's
// own wording of it. The limits climb 128 KiB at a time from 1 MiB above
// the smallest the program loads under (where it may still run out in the
// libraries' own start-up code) to where the upload is through.
TEST_F(BoundsTest, RunningOutOfMemoryDuringAnUploadFailsCleanly) {
  if (!kCanLimitMemory) GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
  const std::string file = WriteFile("up.bin", std::string(1 << 20, 'u'));
  const std::vector<std::string> args = {"catalog", "upload", "--filename", "up.bin", "--json-file", file};
  auto runAt = [&](int kib) {
    server.Reply(200, Envelope(R"({"fileId":"f9"})"));
    DuxProcess::Options options;
    options.address_space_kib = kib;
    DuxProcess run(API(args), home(), options);
    return run.Wait();
  };
  int low = 8 << 10, loads = 128 << 10;  // below it the loader cannot map a library: 127
  while (loads - low > 128) {
    const int mid = (low + loads) / 2;
    (runAt(mid).status == 127 ? low : loads) = mid;
  }
  int outOfMemory = 0, through = 0;
  for (int kib = loads + 1024; kib <= loads + (12 << 10) && through < 4; kib += 128) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    CliResult r = runAt(kib);
    if (r.status == 0) {
      ++through;
      continue;
    }
    through = 0;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: out of memory\n");
    ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 0);
  EXPECT_EQ(through, 4);
}

}  // namespace
}  // namespace dux::testing

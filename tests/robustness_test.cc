// What hostile or unlucky surroundings must not do to a run: replies nested
// without end, runs changing the configuration at the same time, control
// characters in a server's text, and standard output that cannot be written.
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/commands/filelock.h"
#include "cli/commands/root.h"
#include "product-sdk/terminal_text.h"
#include "support/cli_test.h"
#include "support/process_run.h"

namespace dux::testing {
namespace {

std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A catalog tree whose nodes nest `levels` deep, as data and as the envelope
// that carries it.
std::string Tree(int levels) {
  std::string s = R"({"tree":[)";
  for (int i = 1; i < levels; ++i) s += R"({"name":"n","node_list":[)";
  s += R"({"name":"n"})";
  for (int i = 1; i < levels; ++i) s += "]}";
  return s + "]}";
}
std::string TreeReply(int levels) { return R"({"code":0,"data":)" + Tree(levels) + "}"; }

const std::vector<std::string> kTreeArgs = {"catalog", "tree", "--workspace-id", "ws1"};

// The deepest tree decoded (a record 100 levels down), and the first refused.
constexpr int kDeepestTree = 100;
const std::string kTooDeep = "Error: unmarshal product response data: exceeded maximum nesting depth\n";

class RobustnessTest : public CliTest {
 protected:
  std::vector<std::string> API(const std::vector<std::string>& args) const {
    std::vector<std::string> full = {"-endpoint", server.URL(), "-api-key", "kx_test"};
    full.insert(full.end(), args.begin(), args.end());
    return full;
  }
};

TEST_F(RobustnessTest, DeepRepliesAreDecodedUpToTheLimitAndRefusedBeyondIt) {
  server.Reply(200, TreeReply(kDeepestTree));
  CliResult r = RunAPI(kTreeArgs);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(nlohmann::json::parse(r.out).dump(), Tree(kDeepestTree));

  for (int levels : {kDeepestTree + 1, 3000}) {
    server.Reply(200, TreeReply(levels));
    r = RunAPI(kTreeArgs);
    EXPECT_EQ(r.status, 1) << levels;
    EXPECT_EQ(r.out, "") << levels;
    EXPECT_EQ(r.err, kTooDeep) << levels;
  }
}

TEST_F(RobustnessTest, NoDepthCrashesARunWithAOneMebibyteStack) {
  struct Case {
    int levels;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {kDeepestTree, 0, ""},
      {kDeepestTree + 1, 1, kTooDeep},
      {4000, 1, kTooDeep},
      // Past what the JSON reader takes at all.
      {100000, 1, "Error: unmarshal product response response: invalid character '[' exceeded max depth\n"},
  };
  for (const Case& c : cases) {
    server.Reply(200, TreeReply(c.levels));
    CliResult r = DuxProcess(API(kTreeArgs), home(), {.stack_kib = 1024, .stdout_path = ""}).Wait();
    EXPECT_EQ(r.status, c.status) << c.levels;
    EXPECT_EQ(r.err, c.err) << c.levels;
    if (c.status == 0) {
      EXPECT_EQ(nlohmann::json::parse(r.out).dump(), Tree(c.levels));
    }
  }
}

// A free-form reply nested as deep as the reader goes (ten arrays 9,990
// deep: 200 KB that indent to about 2 GB) prints as it is produced, in a
// bounded address space and with no call frame per level.
TEST_F(RobustnessTest, ADeeplyNestedFreeFormReplyPrintsAsItIsProduced) {
  auto arrays = [](int count, int levels) {
    std::string data = "[";
    for (int i = 0; i < count; ++i) {
      data += (i ? "," : "") + std::string(static_cast<size_t>(levels), '[') +
              std::string(static_cast<size_t>(levels), ']');
    }
    return data + "]";
  };
  const std::vector<std::string> args = {"agent", "resource-get", "--workspace-id", "ws1", "--resource", "agents"};
  // What it prints, on a small one.
  const std::string small = arrays(3, 40);
  server.Reply(200, R"({"code":0,"data":)" + small + "}");
  CliResult r = RunAPI(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out).dump(), R"({"Value":)" + small + "}");
  EXPECT_EQ(r.out, nlohmann::json::parse(r.out).dump(2) + "\n");

  server.Reply(200, R"({"code":0,"data":)" + arrays(10, 9990) + "}");
#ifdef __SANITIZE_ADDRESS__
  const int address_space_mib = 0;  // the sanitizer reserves terabytes up front
#else
  const int address_space_mib = 512;
#endif
  r = DuxProcess(API(args), home(),
                 {.stack_kib = 1024, .address_space_mib = address_space_mib, .stdout_path = "/dev/null"})
          .Wait();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(RobustnessTest, ParallelConfigChangesAreAllKept) {
  // 20 runs at once, each changing one member; every change must survive.
  std::string roles;
  for (int i = 0; i < 17; ++i) {
    roles += std::string(i == 0 ? "" : ",\n") + "    \"ws-" + (i < 10 ? "0" : "") + std::to_string(i) + "\": \"" +
             std::to_string(i + 1) + "\"";
  }
  for (int round = 0; round < 3; ++round) {
    std::filesystem::remove(ConfigPath());
    std::vector<std::vector<std::string>> commands = {
        {"config", "set-endpoint", "http://e" + std::to_string(round)},
        {"config", "set-api-key", "kx_r"},
        {"config", "set-workspace", "ws"},
    };
    for (int i = 0; i < 17; ++i) {
      commands.push_back(
          {"config", "set-role", std::string("ws-") + (i < 10 ? "0" : "") + std::to_string(i), std::to_string(i + 1)});
    }
    std::vector<std::unique_ptr<DuxProcess>> runs;
    for (const auto& args : commands) runs.push_back(std::make_unique<DuxProcess>(args, home()));
    for (auto& run : runs) {
      CliResult r = run->Wait();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(ReadConfig(), "{\n  \"endpoint\": \"http://e" + std::to_string(round) +
                                "\",\n  \"api_key\": \"kx_r\",\n  \"workspace_id\": \"ws\",\n"
                                "  \"workspace_current_role_ids\": {\n" +
                                roles + "\n  }\n}")
        << "round " << round;
    EXPECT_EQ(DirEntries(home()), std::vector<std::string>{".dux-cli.json"}) << "the lock file is gone";
  }
}

TEST_F(RobustnessTest, AChangeThatCannotGetTheLockFailsAndChangesNothing) {
  const std::string old_text = "{\"workspace_id\": \"old\"}";
  WriteConfig(old_text);
  const std::string lock_path = ConfigPath() + ".lock";
  cli::FileLock held;
  ASSERT_EQ(held.Acquire(lock_path, cli::FileLock::Kind::kLockFile, std::chrono::milliseconds(0)), nullptr);

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"config", "set-workspace", "new"}, {"config", "set-role", "ws", "5"}}) {
    CliResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: configuration is being changed by another run; nothing was changed: lock " + lock_path +
                         ": held by another process for more than 5000ms\n");
    EXPECT_EQ(ReadConfig(), old_text);
  }
  // Reading needs no lock.
  EXPECT_EQ(Run({"config", "show"}).status, 0);

  held.Release();
  EXPECT_EQ(Run({"config", "set-workspace", "new"}).status, 0);
  EXPECT_EQ(ReadConfig(), "{\n  \"workspace_id\": \"new\"\n}");
}

TEST_F(RobustnessTest, ControlCharactersFromTheServerAreEscapedOnStandardError) {
  struct Case {
    std::string name;
    ScriptedResponse reply;
    std::string err;
  };
  ScriptedResponse http_error;
  http_error.status = 400;
  http_error.body = R"({"code":"E\u001b[31m","msg":"bad\r\nline\u0007\u007f"})";
  http_error.headers = {{"X-Request-ID", "r\x1b]0;t\x07"}};
  ScriptedResponse envelope_error;
  envelope_error.body = R"({"code":"X\u0000\u0008","message":"caf\u00e9\tok \u000b\u000c\u001f"})";
  ScriptedResponse c1_bidi_error;
  c1_bidi_error.status = 502;
  c1_bidi_error.body = R"({"code":"C\u009b2J","msg":"pay \u202e\u2067gnp.exe\u2069 \u0085x"})";
  c1_bidi_error.headers = {{"X-Request-ID",
                            "r\xc2\x9b"
                            "1m\xe2\x80\xaa"}};
  const std::vector<Case> cases = {
      {"HTTP error", http_error, "Error: [E\\x1b[31m] bad\\r\\nline\\a\\x7f (request_id: r\\x1b]0;t\\a)\n"},
      {"C1 controls and bidirectional overrides", c1_bidi_error,
       "Error: [C\\u009b2J] pay \\u202e\\u2067gnp.exe\\u2069 \\u0085x (request_id: r\\u009b1m\\u202a)\n"},
      // UTF-8 and the tab are printable and stay as they are.
      {"envelope error", envelope_error, "Error: [X\\x00\\b] caf\xc3\xa9\tok \\v\\f\\x1f\n"},
  };
  for (const Case& c : cases) {
    server.Reply(c.reply);
    CliResult r = RunAPI(kTreeArgs);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST(EscapeControlsTest, EscapesExactlyTheControlCharacters) {
  for (int c = 0; c < 256; ++c) {
    const std::string in(1, static_cast<char>(c));
    const bool control = (c < 0x20 && c != '\t') || c == 0x7f;
    const std::string out = EscapeControls(in);
    EXPECT_EQ(out != in, control) << c;
    if (control) {
      EXPECT_EQ(out[0], '\\') << c;
    }
  }
  EXPECT_EQ(EscapeControls("a\nb\r"), "a\\nb\\r");
  // Characters of two and three bytes: the C1 controls and the bidirectional
  // overrides and isolates are escaped as code points, their neighbours and
  // broken sequences are kept.
  const std::pair<std::string, std::string> wide[] = {
      {"\xc2\x80", "\\u0080"},
      {"\xc2\x9b[2J", "\\u009b[2J"},
      {"\xc2\x9f", "\\u009f"},
      {"\xc2\xa0", "\xc2\xa0"},
      {"\xc2\x7f", "\xc2\\x7f"},
      {"\xc2", "\xc2"},
      {"\xe2\x80\xa9", "\xe2\x80\xa9"},
      {"\xe2\x80\xaa", "\\u202a"},
      {"\xe2\x80\xae", "\\u202e"},
      {"\xe2\x80\xaf", "\xe2\x80\xaf"},
      {"\xe2\x81\xa5", "\xe2\x81\xa5"},
      {"\xe2\x81\xa6", "\\u2066"},
      {"\xe2\x81\xa9", "\\u2069"},
      {"\xe2\x81\xaa", "\xe2\x81\xaa"},
      {"\xe2\x80", "\xe2\x80"},
      {"\xe2\x80\x41", "\xe2\x80\x41"},
      {"\x9b\xe2\x81\xa6\n", "\x9b\\u2066\\n"},
  };
  for (const auto& [in, want] : wide) EXPECT_EQ(EscapeControls(in), want) << in;
  EXPECT_EQ(EscapeControls("a\nb\r", /*keep_line_feeds=*/true), "a\nb\\r");
}

// Standard output on a full device: every write fails.
class FullDevice : public std::streambuf {
 protected:
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

const std::string kWriteError = "Error: write /dev/stdout: write error\n";

TEST_F(RobustnessTest, OutputThatDoesNotGetOutFailsTheRun) {
  WriteConfig("{\"endpoint\": \"http://e\"}");
  server.Reply(200, R"({"code":0,"msg":"ok"})");
  server.Reply(200, TreeReply(1));
  const std::vector<std::vector<std::string>> cases = {
      {"-version"},
      {"config", "show"},
      {"config", "set-workspace", "ws"},
      API({"catalog", "delete", "--workspace-id", "ws1", "--catalog-id", "5"}),
      API(kTreeArgs),
  };
  for (const auto& args : cases) {
    FullDevice device;
    std::ostream out(&device);
    std::ostringstream err;
    EXPECT_EQ(cli::Run(args, out, err), 1) << args[0];
    EXPECT_EQ(err.str(), kWriteError) << args[0];
  }
  EXPECT_EQ(server.pending(), 0u);
}

// Standard output that the program cannot write to fails the run, with the
// system's reason: a full device, or a descriptor the caller closed (`>&-`),
// whose stand-in every write fails on as on a closed one. The same for text
// printed as the run goes, for JSON, and for a downloaded body.
TEST_F(RobustnessTest, TheProgramSaysWhyItsOutputDidNotGetOut) {
  const std::string workspaces = R"({"code":0,"data":{"workspaces":[{"id":"w1","name":"one"}],"total":1}})";
  const ScriptedResponse body{200, "the whole body", "application/octet-stream", {}};
  struct Command {
    std::vector<std::string> args;
    std::optional<ScriptedResponse> reply;
  };
  const std::vector<Command> commands = {
      {{"-version"}, std::nullopt},
      {{"config", "show"}, std::nullopt},
      {API({"workspace", "list"}), ScriptedResponse{200, workspaces, "application/json", {}}},
      {API({"-o", "workspace", "list"}), ScriptedResponse{200, workspaces, "application/json", {}}},
      {API({"catalog", "download-file", "--workspace-id", "w1", "--volume-id", "v1", "--file-id", "f1"}), body},
  };
  struct Stdout {
    std::string name;
    DuxProcess::Options options;
    std::string reason;
  };
  DuxProcess::Options full, closed;
  full.stdout_path = "/dev/full";
  closed.close_stdout = true;
  const std::vector<Stdout> outs = {
      {">/dev/full", full, "no space left on device"},
      {">&-", closed, "bad file descriptor"},
  };
  for (const Command& c : commands) {
    for (const Stdout& o : outs) {
      std::string name;
      for (const std::string& a : c.args) name += a + " ";
      SCOPED_TRACE(name + o.name);
      if (c.reply) server.Reply(*c.reply);
      CliResult r = DuxProcess(c.args, home(), o.options).Wait();
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: write /dev/stdout: " + o.reason + "\n");
    }
  }
  EXPECT_EQ(server.pending(), 0u);
}

// A descriptor closed by the caller (`>&-`) is a failed write, never the
// number of a file or socket opened later: a stream's bytes would otherwise
// go into the connection and the run would end 0.
TEST_F(RobustnessTest, ClosedStandardDescriptorsFailTheWritesMeantForThem) {
  struct Word {
    std::string name;
    std::vector<std::string> args;
    std::string body;
  };
  const std::vector<Word> words = {
      {"stream",
       {"-workspace-id", "w1", "agent", "get-skill-file", "--skill-id", "s", "--file-path", "p"},
       "data: x\n\n"},
      {"JSON", kTreeArgs, TreeReply(1)},
  };
  struct Closed {
    std::string name;
    DuxProcess::Options options;
    bool fails;  // the server answers with an error
    int status;
    std::string out, err;
  };
  DuxProcess::Options no_out, no_err, neither;
  no_out.close_stdout = neither.close_stdout = true;
  no_err.close_stderr = neither.close_stderr = true;
  const std::vector<Closed> closed = {
      {"stdout", no_out, false, 1, "", "Error: write /dev/stdout: bad file descriptor\n"},
      {"stderr on a failure", no_err, true, 1, "", ""},
      {"both", neither, false, 1, "", ""},
  };
  size_t sent = 0;
  for (const Word& w : words) {
    for (const Closed& c : closed) {
      const std::string name = w.name + ", closed " + c.name;
      if (c.fails) {
        server.Reply(500, R"({"code":"E500","msg":"down"})");
      } else {
        server.Reply(200, w.body);
      }
      CliResult r = DuxProcess(API(w.args), home(), c.options).Wait();
      EXPECT_EQ(r.status, c.status) << name;
      EXPECT_EQ(r.out, c.out) << name;
      EXPECT_EQ(r.err, c.err) << name;
      // The server saw the one request and nothing after it.
      EXPECT_EQ(server.requests().size(), ++sent) << name;
      EXPECT_EQ(server.pending(), 0u) << name;
    }
  }
  for (const RecordedRequest& req : server.requests()) EXPECT_EQ(req.body, "") << req.target;
}

// --output over an existing file: the file is replaced only by a whole
// body. A transfer cut short leaves the old file as it was and nothing beside
// it, for every word that writes one.
TEST_F(RobustnessTest, OutputIsReplacedOnlyByAWholeBody) {
  const std::vector<std::vector<std::string>> words = {
      {"catalog", "download-file", "--workspace-id", "ws1", "--volume-id", "v1", "--file-id", "f1"},
      {"-workspace-id", "w1", "agent", "a2a-stream", "--json", R"({"agent_code":"c","method":"message/stream"})"},
      {"connector", "file-stream", "--workspace-id", "ws1", "--conn-file-id", "f1"},
      {"-workspace-id", "w1", "agent", "get-skill-file", "--skill-id", "s", "--file-path", "p"},
  };
  const std::string old_text(1400, 'o');
  const std::string body = "event: a\ndata: whole body\n\n";
  const std::string dir = home() + "/out";
  std::filesystem::create_directory(dir);
  const std::string path = dir + "/f";
  for (const auto& word : words) {
    const std::string name = word[word[0] == "-workspace-id" ? 3 : 1];
    std::vector<std::string> args = word;
    args.insert(args.end(), {"--output", path});
    WriteFile("out/f", old_text);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(2000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("partial body, 35 bytes and no more.", 35);
        return false;  // drops the connection
      });
    });
    CliResult r = RunAPI(args);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_TRUE(r.err.starts_with("Error: ")) << name << ": " << r.err;
    EXPECT_EQ(ReadFileOrEmpty(path), old_text) << name;
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"f"}) << name;

    server.Reply(ScriptedResponse{200, body, "text/event-stream", {}});
    r = RunAPI(args);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(ReadFileOrEmpty(path), body) << name;
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"f"}) << name;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name << ": the replaced file keeps its mode";
  }

  // A new file is made only by a whole body, with the mode a new file gets.
  std::filesystem::remove(path);
  server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(2000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("cut", 3);
      return false;
    });
  });
  std::vector<std::string> args = words[0];
  args.insert(args.end(), {"--output", path});
  EXPECT_EQ(RunAPI(args).status, 1);
  EXPECT_EQ(DirEntries(dir), std::vector<std::string>{});
  server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
  const mode_t mask = umask(027);
  CliResult r = RunAPI(args);
  umask(mask);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileOrEmpty(path), body);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A symbolic link (it may stand for a descriptor, as /dev/stdout does) is
  // written through, in place: the link stays a link.
  const std::string link = dir + "/link";
  std::filesystem::create_symlink(path, link);
  server.Reply(ScriptedResponse{200, "through the link", "application/octet-stream", {}});
  args = words[0];
  args.insert(args.end(), {"--output", link});
  r = RunAPI(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileOrEmpty(path), "through the link");
  EXPECT_EQ(DirEntries(dir), (std::vector<std::string>{"f", "link"}));
}

}  // namespace
}  // namespace dux::testing

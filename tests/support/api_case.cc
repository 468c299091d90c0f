#include "support/api_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "support/test_util.h"

namespace dux::testing {

std::string Envelope(const std::string& data) { return R"({"code":0,"msg":"ok","data":)" + data + "}"; }

ScriptedResponse Response(int status, std::string body) {
  ScriptedResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

ScriptedResponse Ok(const std::string& data) { return Response(200, Envelope(data)); }

std::string JSONFieldError(const std::string& what, const std::string& field, const std::string& type) {
  return "Error: parse --json: json: cannot unmarshal " + what + " into Go struct field " + field + " of type " + type +
         "\n";
}

std::string JSONValueError(const std::string& what, const std::string& type) {
  return "Error: parse --json: json: cannot unmarshal " + what + " into Go value of type " + type + "\n";
}

std::string Join(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

void ExpectRequest(const RecordedRequest& got, const ExpectedRequest& want) {
  EXPECT_EQ(got.method, want.method);
  EXPECT_EQ(got.target, want.target);
  EXPECT_EQ(got.Header("X-API-Key"), "kx_test");
  EXPECT_EQ(got.Header("Accept"), "application/json");
  EXPECT_EQ(got.HasHeader("X-Workspace-ID"), !want.workspace.empty());
  EXPECT_EQ(got.Header("X-Workspace-ID"), want.workspace);
  EXPECT_EQ(got.HasHeader("X-DUX-Role-ID"), !want.role.empty());
  EXPECT_EQ(got.Header("X-DUX-Role-ID"), want.role);
  EXPECT_FALSE(got.HasHeader("Authorization"));
  EXPECT_FALSE(got.HasHeader("Cookie"));
  if (want.body) {
    EXPECT_EQ(got.Header("Content-Type"), "application/json");
    EXPECT_EQ(got.body, *want.body);
  } else {
    EXPECT_FALSE(got.HasHeader("Content-Type"));
    EXPECT_EQ(got.body, "");
  }
}

void ApiCaseTest::SetUp() {
  CliTest::SetUp();
  client = NewClient();
  ASSERT_NE(client, nullptr);
}

void ApiCaseTest::RunCases(const std::vector<ApiCase>& cases) {
  for (const ApiCase& c : cases) {
    SCOPED_TRACE(c.name + " [" + Join(c.args) + "]");
    if (c.config.empty()) {
      std::filesystem::remove(ConfigPath());
    } else {
      WriteConfig(c.config);
    }
    for (const auto& r : c.replies) server.Reply(r);
    size_t before = server.requests().size();
    CliResult r = RunAPI(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    auto all = server.requests();
    std::vector<RecordedRequest> sent(all.begin() + static_cast<long>(before), all.end());
    ASSERT_EQ(sent.size(), c.requests.size());
    for (size_t i = 0; i < sent.size(); ++i) ExpectRequest(sent[i], c.requests[i]);
    EXPECT_EQ(server.pending(), 0u) << "a scripted response was not used";
  }
}

void ApiCaseTest::ExpectCalls(const std::string& workspace, const std::vector<SdkCall>& calls) {
  for (const SdkCall& c : calls) {
    SCOPED_TRACE(c.name);
    if (c.want == nullptr) server.Reply(200, Envelope(c.data));
    size_t before = server.requests().size();
    Err e = c.call();
    EXPECT_EQ(e, c.want) << (e ? e->Text() : "no error");
    auto all = server.requests();
    if (c.want != nullptr) {
      EXPECT_EQ(all.size(), before);
      continue;
    }
    ASSERT_EQ(all.size(), before + 1);
    ExpectRequest(all.back(), {c.method, c.target, workspace, c.body});
  }
  EXPECT_EQ(server.pending(), 0u) << "a scripted response was not used";
}

void ApiCaseTest::ExpectGroupUsage(const std::string& group, const std::string& some_word) {
  const std::string text = TestData("usage/" + group + ".txt");
  ASSERT_FALSE(text.empty()) << "usage/" << group << ".txt";
  size_t before = server.requests().size();
  const std::vector<std::pair<std::string, CliResult>> runs = {
      {group, RunAPI({group})},
      {group + " " + some_word + " --help", Run({group, some_word, "--help"})},
  };
  for (const auto& [trace, r] : runs) {
    SCOPED_TRACE(trace);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, text);
  }
  EXPECT_EQ(server.requests().size(), before);
}

std::vector<WordUsage> SplitWordUsages(const std::string& group, const std::string& all) {
  std::vector<WordUsage> words;
  const std::string head = "Usage: dux-cli " + group + " ";
  for (size_t at = all.find(head); at != std::string::npos;) {
    size_t next = all.find(head, at + 1);
    std::string text = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    words.push_back({text.substr(head.size(), text.find(' ', head.size()) - head.size()), text});
    at = next;
  }
  return words;
}

void ApiCaseTest::ExpectWordUsages(const std::string& group, const std::vector<WordUsage>& words) {
  size_t before = server.requests().size();
  for (const WordUsage& w : words) {
    SCOPED_TRACE(group + " " + w.word);
    CliResult r = RunAPI({group, w.word, "-help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, w.text);

    r = RunAPI({group, w.word, "--bogus"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "flag provided but not defined: -bogus\n" + w.text);
  }
  EXPECT_EQ(server.requests().size(), before);
}

void ApiCaseTest::ExpectFailures(const std::string& group, const std::vector<FailureCase>& cases) {
  for (const FailureCase& c : cases) {
    std::vector<std::string> args = {group};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--workspace-id", "ws1"});
    SCOPED_TRACE(Join(args));
    server.Reply(200, c.body);
    CliResult r = RunAPI(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

void ApiCaseTest::ExpectRefused(const std::vector<std::string>& prefix, const std::vector<RefusalCase>& cases) {
  for (const RefusalCase& c : cases) {
    std::vector<std::string> args = prefix;
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(Join(args));
    CliResult r = RunAPI(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(server.requests().empty());
}

void ApiCaseTest::ExpectUnknownWords(const std::string& group, const std::vector<std::string>& words,
                                     const std::vector<std::string>& tail) {
  std::vector<RefusalCase> cases;
  for (const std::string& word : words) {
    std::vector<std::string> args = {word};
    args.insert(args.end(), tail.begin(), tail.end());
    cases.push_back({args, "Error: unknown " + group + " subcommand: " + word + "\n"});
  }
  ExpectRefused({group}, cases);
}

void ApiCaseTest::ExpectNoWorkspace(const std::vector<std::vector<std::string>>& commandLines) {
  std::vector<RefusalCase> cases;
  for (const auto& args : commandLines) cases.push_back({args, kNoWorkspace});
  ExpectRefused({}, cases);
}

}  // namespace dux::testing

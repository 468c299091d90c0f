// The main line: global options, help, version and the order of start-up.
#include "cli/commands/root.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands/context.h"
#include "cli/commands/group.h"
#include "cli/commands/io.h"
#include "product-sdk/json.h"
#include "support/cli_test.h"
#include "support/endpoint_passwords.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

// The main help and a group's usage text, each kept once under
// tests/testdata.
class RootTest : public CliTest {
 protected:
  const std::string mainHelp = TestData("help.txt");
  const std::string accountUsage = TestData("usage/account.txt");
};

TEST_F(RootTest, AnswersWithoutConfigurationOrCredentials) {
  // A configuration file that cannot be read proves none of these reads it.
  WriteConfig("{not json");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string unknownHelp = "Error: unknown command: frobnicate\n\n" + mainHelp;
  const Case cases[] = {
      {{"-version"}, 0, "dux-cli version 0.1.0\n", ""},
      {{"--version", "workspace", "list", "--help"}, 0, "dux-cli version 0.1.0\n", ""},
      {{"-help"}, 0, "", mainHelp},
      {{"-h"}, 0, "", mainHelp},
      {{"--help", "workspace"}, 0, "", mainHelp},
      {{"-help=true"}, 0, "", mainHelp},
      {{"frobnicate", "--help"}, 0, "", unknownHelp},
      {{"-endpoint", "x", "frobnicate", "sub", "-h"}, 0, "", unknownHelp},
      {{"account", "db-connection", "--help"}, 0, "", accountUsage},
      {{"-bogus"}, 2, "", "flag provided but not defined: -bogus\n" + mainHelp},
      {{"-verbose=maybe"}, 2, "", "invalid boolean value \"maybe\" for -verbose: parse error\n" + mainHelp},
      {{"-endpoint"}, 2, "", "flag needs an argument: -endpoint\n" + mainHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CliResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(RootTest, NoCommandWord) {
  CliResult r = Run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: no command specified\n\n" + mainHelp);
  r = Run({"-o", "-verbose"});
  EXPECT_EQ(r.status, 1);
}

// The main help lists the registry's groups, each once, in its order and
// with its summary; the text around the list is the golden file's.
TEST_F(RootTest, MainHelpListsTheRegistry) {
  std::istringstream in(mainHelp);
  std::string line;
  while (std::getline(in, line) && line != "Commands:") {
  }
  std::vector<std::pair<std::string, std::string>> listed;
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream fields(line);
    std::string word, summary;
    fields >> word;
    std::getline(fields >> std::ws, summary);
    listed.emplace_back(word, summary);
  }
  std::vector<std::pair<std::string, std::string>> registry;
  for (const cli::Group* g : cli::Groups()) registry.emplace_back(g->word, g->summary);
  EXPECT_EQ(listed, registry);
}

TEST_F(RootTest, ConfigurationFileUnreadable) {
  WriteConfig("[1, 2");
  CliResult r = Run({"workspace", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Error loading config: ", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(RootTest, CredentialChecksInOrder) {
  struct Case {
    std::string config;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"",
       {"-endpoint", "", "workspace", "list"},
       "Error: endpoint is required (use -endpoint or set in ~/.dux-cli.json)\n"},
      // An empty -endpoint stays empty even when the file has one.
      {R"({"endpoint":"http://h/x","api_key":"k"})",
       {"-endpoint=", "workspace", "list"},
       "Error: endpoint is required (use -endpoint or set in ~/.dux-cli.json)\n"},
      {"", {"workspace", "list"}, "Error: api-key is required (use -api-key or set in ~/.dux-cli.json)\n"},
      // The unknown word is reported only after the credential checks.
      {"", {"frobnicate"}, "Error: api-key is required (use -api-key or set in ~/.dux-cli.json)\n"},
      {"",
       {"-api-key", "kx bad", "workspace", "list"},
       "Error creating client: [ErrMalformedPersonalAccessToken] personal access token must be a single "
       "raw header value\n"},
      {"", {"-api-key", "kx", "frobnicate"}, "Error: unknown command: frobnicate\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    if (!c.config.empty()) WriteConfig(c.config);
    CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    std::remove(ConfigPath().c_str());
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RootTest, ConfigurationFillsOptionsNotGiven) {
  // The file's endpoint replaces -endpoint only when that equals the default.
  WriteConfig(R"({"endpoint":")" + server.URL() + R"(","api_key":"kx_file","workspace_id":"ws-file"})");
  server.Reply(200, R"({"code":0,"data":{}})");
  CliResult r = Run({"-endpoint", "http://127.0.0.1:8050/newdux", "-api-key", "", "account", "db-connection"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].Header("X-Api-Key"), "kx_file");
  EXPECT_EQ(server.requests()[0].Header("X-Workspace-Id"), "ws-file");

  // The global option wins over the file's workspace.
  server.Reply(200, R"({"code":0,"data":{}})");
  r = Run({"-workspace-id", "ws-flag", "account", "db-connection"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].Header("X-Workspace-Id"), "ws-flag");

  // Any other endpoint, a trailing slash included, is used unchanged.
  r = Run({"-endpoint", "http://127.0.0.1:1/newdux/", "account", "db-connection"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(RootTest, GroupDispatchAndSubcommandOptions) {
  CliResult r = RunAPI({"account"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, accountUsage);

  r = RunAPI({"account", "DB-connection"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown account subcommand: DB-connection\n");

  // "-help" after the word reaches the group as a word.
  r = RunAPI({"account", "-help"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: unknown account subcommand: -help\n");

  const std::string usage =
      "Usage: dux-cli account db-connection [options]\n\nProduct SDK: AccountService.DBConnection\n\n"
      "Options:\n  -workspace-id string\n    \tWorkspace ID (default: from config)\n";
  r = RunAPI({"account", "db-connection", "--bogus"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "flag provided but not defined: -bogus\n" + usage);

  r = RunAPI({"account", "db-connection", "-help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, usage);

  // Global options must stand before the command word.
  r = RunAPI({"account", "db-connection", "-o"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "flag provided but not defined: -o\n" + usage);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RootTest, EndpointValueThatLooksLikeHelp) {
  // "--help" is the endpoint's value here, so no help is shown.
  CliResult r = Run({"-api-key", "kx", "-endpoint", "--help", "account", "db-connection", "--workspace-id", "w"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("Usage"), std::string::npos) << r.err;
}

// A password in the endpoint never shows in a message: the endpoint, and
// every URL made from it, shows it as "xxxxx", for a JSON call as for a
// download, a request refused before it goes and a redirect's target alike.
// All behind a "%3A" in the user counts as the password, as libcurl decodes
// the user before it logs in. A user without a password or a "%3A" shows as
// given, and so do the host, port, path and query a request goes to, an "@"
// in them included. An endpoint no request can go to (a password holding
// what ends an authority before a port libcurl refuses or an escape the
// program's parser refuses, no scheme, another scheme, a space, a host
// outside ASCII or too long, a "%00" in the user or the password, a NUL) shows all from
// its first ":" (or "%3A") to its last "@" as "xxxxx", and a parser's reason
// quotes no piece of that; so does a redirect's target. An endpoint with a
// NUL, which no argument can hold, comes from the configuration file.
TEST_F(RootTest, AnEndpointPasswordNeverShows) {
  const std::vector<std::string> list = {"workspace", "list"};
  const std::vector<std::string> getRun = {"workflow",      "get-run",        "--workspace-id", "w1",
                                           "--workflow-id", "alice@corp.com", "--execution-id", "e1"};
  const std::vector<std::string> download = {
      "catalog", "download-file", "--workspace-id", "w1", "--volume-id", "v1", "--file-id", "f1"};
  const std::string refused = "\": Couldn't connect to server\n";
  const std::string mock = server.URL().substr(std::string("http://").size());
  const std::string unparsed =
      "Error: create product request: parse \"http://user:xxxxx@127.0.0.1:1/newdux/workspaces\": ";
  const std::string longHost(kEndpointWithALongHost.data(), kEndpointWithALongHost.size());
  const std::string ftp =
      "Error: Get \"ftp://user:xxxxx@127.0.0.1:1/workspaces\": unsupported protocol scheme \"ftp\"\n";
  struct Case {
    std::string endpoint;
    std::vector<std::string> args;
    int redirects;  // the server's answers: redirects, each to the next path
    std::string err;
    std::string location = "";  // then one more: a redirect to this
  };
  const std::vector<Case> cases = {
      {"http://user:s3cret@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"http://user:xxxxx@127.0.0.1:1/newdux/workspaces" + refused},
      {"http://user:p%40ss%3Aw%2Fd@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"http://user:xxxxx@127.0.0.1:1/newdux/workspaces" + refused},
      {"http://user:@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"http://user:xxxxx@127.0.0.1:1/newdux/workspaces" + refused},
      {"http://us%65r@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"http://us%65r@127.0.0.1:1/newdux/workspaces" + refused},
      // libcurl decodes the user before it logs in: a server reads all behind
      // its first "%3A" as the password, up to the "@", at the endpoint or a
      // redirect's target.
      {"http://alice%3As3cretPW@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"http://alice%3Axxxxx@127.0.0.1:1/newdux/workspaces" + refused},
      {"http://a%253Ab%3Bc%2Ad%3amin:PW@127.0.0.1:1/newdux", download, 0,
       "Error: Post \"http://a%253Ab%3Bc%2Ad%3axxxxx@127.0.0.1:1/newdux/catalog/file/download" + refused},
      {"http://user:s3cret@" + mock, list, 0, "Error: Get \"http://a%3Axxxxx@127.0.0.1:1/x" + refused,
       "http://a%3APW9q7ZxJ3k:c@127.0.0.1:1/x"},
      {"http://user:s3cret@127.0.0.1:1/newdux", download, 0,
       "Error: Post \"http://user:xxxxx@127.0.0.1:1/newdux/catalog/file/download" + refused},
      {"http://user:s3cret@127.0.0.1:80a/newdux", list, 0,
       "Error: create product request: parse \"http://user:xxxxx@127.0.0.1:80a/newdux/workspaces\": invalid port "
       "\":80a\" after host\n"},
      {"http://user:s3cret@" + mock, list, 11,
       "Error: Get \"http://user:xxxxx@" + mock + "/r10\": stopped after 10 redirects\n"},
      {"http://user:pa/ss@127.0.0.1:1/newdux", list, 0, unparsed + "invalid port after host\n"},
      {"http://user:pa?ss@127.0.0.1:1/newdux", list, 0, unparsed + "invalid port after host\n"},
      {"http://user:pa#ss@127.0.0.1:1/newdux", list, 0, unparsed + "invalid port after host\n"},
      {"http://user:p@ho st/x@127.0.0.1:1/newdux", list, 0, unparsed + "invalid character in host name\n"},
      {"http://user:p%Zqss@127.0.0.1:1/newdux", list, 0, unparsed + "invalid URL escape in the password\n"},
      {"http://user%3Ap%Zqss@127.0.0.1:1/newdux", list, 0,
       "Error: create product request: parse \"http://user%3Axxxxx@127.0.0.1:1/newdux/workspaces\": invalid URL "
       "escape in the password\n"},
      {"http://user:pa/%Zq@127.0.0.1:1/newdux", list, 0, unparsed + "invalid port after host\n"},
      // libcurl would read the host "user" (or "admin") and its port 12 (or
      // an empty one), but the program's parser refuses the escape behind
      // the "/" or "#": no request goes there, and the piece it would quote
      // may be the password.
      {"http://user:12/%Zq@127.0.0.1:1/newdux", list, 0, unparsed + "invalid URL escape in the password\n"},
      {"http://admin:/50%offSEKRETx@127.0.0.1:1/newdux", list, 0,
       "Error: create product request: parse \"http://admin:xxxxx@127.0.0.1:1/newdux/workspaces\": invalid URL "
       "escape in the password\n"},
      {"http://admin:#50%offSEKRETx@127.0.0.1:1/newdux", list, 0,
       "Error: create product request: parse \"http://admin:xxxxx@127.0.0.1:1/newdux/workspaces\": invalid URL "
       "escape in the password\n"},
      // A host outside ASCII or a "%00" in the user or the password, which
      // libcurl's transfer refuses; a NUL, behind which libcurl would read no
      // more, and which the program's parser refuses first.
      {"http://josé:12/SEKRETx@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"http://josé:xxxxx@127.0.0.1:1/newdux/workspaces\": URL using bad/illegal format or missing "
       "URL\n"},
      {"http://admin:P%00@ss/w0rdSEKRET@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"http://admin:xxxxx@127.0.0.1:1/newdux/workspaces\": URL using bad/illegal format or missing "
       "URL\n"},
      {"http://ad%00min:Pw@ss/w0rdSEKRET@127.0.0.1:1/newdux", download, 0,
       "Error: Post \"http://ad%00min:xxxxx@127.0.0.1:1/newdux/catalog/file/download\": URL using bad/illegal "
       "format or missing URL\n"},
      {std::string(kEndpointWithANul, sizeof kEndpointWithANul - 1), list, 0,
       "Error: create product request: parse \"http://u:xxxxx@127.0.0.1:1/x/workspaces\": net/url: invalid control "
       "character in URL\n"},
      // A host too long for libcurl's transfer, which refuses it before any
      // look-up, at the endpoint or a redirect's target.
      {longHost, list, 0,
       "Error: Get \"http://us:xxxxx@h.invalid/x/workspaces\": URL using bad/illegal format or missing URL\n"},
      {"http://user:s3cret@" + mock, list, 0,
       "Error: Get \"http://us:xxxxx@h.invalid/x\": URL using bad/illegal format or missing URL\n", longHost},
      {"http://user:pa/ss@127.0.0.1:1/newdux", download, 0,
       "Error: create product stream request: parse "
       "\"http://user:xxxxx@127.0.0.1:1/newdux/catalog/file/download\": invalid port after host\n"},
      {"user:s3cret@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"user:xxxxx@127.0.0.1:1/newdux/workspaces\": unsupported protocol scheme \"user\"\n"},
      {"user:pa/ss@127.0.0.1:1/newdux", download, 0,
       "Error: Post \"user:xxxxx@127.0.0.1:1/newdux/catalog/file/download\": unsupported protocol scheme "
       "\"user\"\n"},
      // A password that ends the authority early and still leaves a host: a
      // port of digits, an empty port, a password cut at an "@". The scheme is
      // refused before any host is looked up, so no name is ever resolved,
      // and no request goes to what it reads as a host.
      {"ftp://user:12/cret@127.0.0.1:1", list, 0, ftp},
      {"ftp://user:/Secret@127.0.0.1:1", list, 0, ftp},
      {"ftp://user:#Secret@127.0.0.1:1", list, 0, ftp},
      {"ftp://user:?Secret@127.0.0.1:1", list, 0, ftp},
      {"ftp://admin:P@ss/w0rd@127.0.0.1:1", download, 0,
       "Error: Post \"ftp://admin:xxxxx@127.0.0.1:1/catalog/file/download\": unsupported protocol scheme \"ftp\"\n"},
      {"ftp://me@corp.com:/Secret@127.0.0.1:1", list, 0,
       "Error: Get \"ftp://me@corp.com:xxxxx@127.0.0.1:1/workspaces\": unsupported protocol scheme \"ftp\"\n"},
      {"ftp://h/a:b@c", list, 0, "Error: Get \"ftp://h/a:xxxxx@c/workspaces\": unsupported protocol scheme \"ftp\"\n"},
      {"ftp://corp/alice:PW@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"ftp://corp/alice:xxxxx@127.0.0.1:1/newdux/workspaces\": unsupported protocol scheme \"ftp\"\n"},
      {"//corp/alice:PW@127.0.0.1:1/newdux", list, 0,
       "Error: Get \"//corp/alice:xxxxx@127.0.0.1:1/newdux/workspaces\": unsupported protocol scheme \"\"\n"},
      {"http://a?b:PW@127.0.0.1:1/new dux", list, 0,
       "Error: Get \"http://a?b:xxxxx@127.0.0.1:1/new dux/workspaces\": Bad query\n"},
      // The request goes where the endpoint says (the port 1 of 127.0.0.1 or
      // ::1), and the message names it: an "@" in the path or the query is
      // no end of a password.
      {"http://127.0.0.1:1/x@y", list, 0, "Error: Get \"http://127.0.0.1:1/x@y/workspaces" + refused},
      {"http://127.0.0.1:1/newdux", getRun, 0,
       "Error: Get \"http://127.0.0.1:1/newdux/workflow/v2/workflow-apps/alice@corp.com/executions/e1" + refused},
      {"http://user:s3cret@127.0.0.1:1/t/alice@corp.com/newdux", list, 0,
       "Error: Get \"http://user:xxxxx@127.0.0.1:1/t/alice@corp.com/newdux/workspaces" + refused},
      {"http://127.0.0.1:1/newdux?email=bob@corp.com", list, 0,
       "Error: Get \"http://127.0.0.1:1/newdux?email=bob@corp.com/workspaces" + refused},
      {"http://[::1]:1/x@y", list, 0, "Error: Get \"http://[::1]:1/x@y/workspaces" + refused},
      {"http://user:s3cret@" + mock, list, 0,
       "Error: Get \"http://user:xxxxx@" + mock +
           "/workspaces\": failed to parse Location header \"http://ruser:xxxxx@127.0.0.1:1/x\": Port number was "
           "not a decimal number between 0 and 65535\n",
       "http://ruser:pw/x@127.0.0.1:1/x"},
      {"http://user:s3cret@" + mock, list, 0,
       "Error: Get \"http://ruser:xxxxx@127.0.0.1:1/x\": URL using bad/illegal format or missing URL\n",
       "http://ruser:P%00@ss/w0rdSEKRET@127.0.0.1:1/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint + " " + c.args[0] + " " + c.args[1]);
    for (int i = 1; i <= c.redirects; ++i) {
      server.ReplyWith([i](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/r" + std::to_string(i));
      });
    }
    if (!c.location.empty()) {
      server.ReplyWith([location = c.location](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", location);
      });
    }
    std::vector<std::string> args = {"-endpoint", c.endpoint, "-api-key", "kx_test"};
    if (c.endpoint.find('\0') != std::string::npos) {
      std::string text = "{\"api_key\": \"kx_test\", \"endpoint\": ";
      json::AppendQuoted(c.endpoint, &text);
      WriteConfig(text + "}");
      args.clear();
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(RootTest, ExtraPositionalArgumentsAreIgnored) {
  server.Reply(200, R"({"code":0,"data":{}})");
  CliResult r = RunAPI({"account", "db-connection", "--workspace-id", "w1", "extra", "args"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server.requests().size(), 1u);
}

Err RunOK(cli::Command&) { return nullptr; }

TEST(GroupFrame, UsageLayoutAndDispatch) {
  const cli::Row rows[] = {{"get", "Get", RunOK, cli::Scope::kNone},
                           {"a-word-of-exactly-thirty-two-chs", "Long", RunOK},
                           {"a-word-longer-than-thirty-two-chars", "Longer", RunOK},
                           {"shortcut", "", RunOK},
                           {"later", "Later", RunOK}};
  cli::Group g{.word = "demo", .service = "DemoService", .rows = rows};
  EXPECT_EQ(cli::GroupUsage(g),
            "Usage: demo <subcommand> [options]\n\n"
            "Product SDK surface: DemoService\n\n"
            "Subcommands:\n"
            "  get                              DemoService.Get\n"
            "  a-word-of-exactly-thirty-two-chs DemoService.Long\n"
            "  a-word-longer-than-thirty-two-chars DemoService.Longer\n"
            "  shortcut                         (alias)\n"
            "  later                            DemoService.Later\n"
            "\n"
            "Complex arguments accept --json / --json-file.\n"
            "Stream methods accept --output <path>.\n\n");
  g.tail = false;
  EXPECT_TRUE(cli::GroupUsage(g).ends_with("  later                            DemoService.Later\n\n"))
      << cli::GroupUsage(g);

  std::ostringstream out, err;
  cli::Streams io{out, err};
  cli::Context ctx;
  ctx.io = &io;
  EXPECT_EQ(cli::Dispatch(g, ctx, {"get", "x"}), nullptr);
  EXPECT_EQ(Text(cli::Dispatch(g, ctx, {"Get"})), "unknown demo subcommand: Get");
  EXPECT_EQ(Text(cli::Dispatch(g, ctx, {"never"})), "unknown demo subcommand: never");
  EXPECT_EQ(cli::Dispatch(g, ctx, {}), nullptr);
  EXPECT_EQ(err.str(), cli::GroupUsage(g));
}

TEST(OutputFunctions, ResolveWorkspaceID) {
  std::string ws;
  cli::Context ctx;
  ctx.WorkspaceID = "ws-ctx";
  ASSERT_EQ(cli::resolveWorkspaceID(&ctx, " ws ", &ws), nullptr);
  EXPECT_EQ(ws, " ws ");
  ASSERT_EQ(cli::resolveWorkspaceID(&ctx, "", &ws), nullptr);
  EXPECT_EQ(ws, "ws-ctx");
  ctx.WorkspaceID.clear();
  for (const cli::Context* c : {static_cast<const cli::Context*>(nullptr), static_cast<const cli::Context*>(&ctx)}) {
    EXPECT_EQ(Text(cli::resolveWorkspaceID(c, "", &ws)),
              "workspace-id is required (set with: dux-cli config set-workspace <id> or use --workspace-id)");
  }
}

class LoadJSONBytesTest : public CliTest {};

TEST_F(LoadJSONBytesTest, FileBeforeInlineAndItsErrorUnchanged) {
  const std::string path = WriteFile("in.json", "{\"from\":\"file\"}");
  std::optional<std::string> got;
  ASSERT_EQ(cli::loadJSONBytes("{\"from\":\"inline\"}", path, &got), nullptr);
  EXPECT_EQ(got, std::optional<std::string>("{\"from\":\"file\"}"));
  ASSERT_EQ(cli::loadJSONBytes("[1]", "", &got), nullptr);
  EXPECT_EQ(got, std::optional<std::string>("[1]"));
  ASSERT_EQ(cli::loadJSONBytes("", "", &got), nullptr);
  EXPECT_EQ(got, std::nullopt);
  const std::string missing = home() + "/missing.json";
  EXPECT_EQ(Text(cli::loadJSONBytes("{}", missing, &got)), "open " + missing + ": no such file or directory");
}

TEST(OutputFunctions, SplitCSV) {
  using List = std::optional<std::vector<std::string>>;
  const std::pair<std::string, List> cases[] = {
      {"a, b,,c , ", List({"a", "b", "c"})},
      {"  ", std::nullopt},
      {"", std::nullopt},
      {" , ", List(std::vector<std::string>{})},
      {"x", List({"x"})},
      // Unicode white space trims as ASCII white space does.
      {"a,\xC2\xA0"
       "b\xE3\x80\x80,\xE2\x80\x83",
       List({"a", "b"})},
      {"\xC2\xA0", std::nullopt},
      // Not white space: the byte after the lead byte is no continuation.
      {"a\xE2\x80", List({"a\xE2\x80"})},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(cli::splitCSV(in), want);
  }
  // Absent and empty lists print differently.
  std::ostringstream out;
  json::Any absent = json::Any::Null();
  ASSERT_EQ(cli::printJSON(out, absent), nullptr);
  EXPECT_EQ(out.str(), "null\n");
}

TEST(OutputFunctions, ParseInt64CSV) {
  using V = std::vector<int64_t>;
  EXPECT_EQ(cli::parseInt64CSV("1,x,+2,-3,007"), (V{1, 2, -3, 7}));
  EXPECT_EQ(cli::parseInt64CSV(""), V{});
  EXPECT_EQ(cli::parseInt64CSV("+-1,-+1,0x10,1_000,1e3, 4 ,--5"), (V{4}));
  EXPECT_EQ(cli::parseInt64CSV("9223372036854775808"), V{});
  EXPECT_EQ(cli::parseInt64CSV("9223372036854775807,-9223372036854775808"), (V{INT64_MAX, INT64_MIN}));
}

TEST(OutputFunctions, PrintKVPadsToSixteenCharacters) {
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"Workspace", "w1"}, "Workspace:       w1\n"},
      {{"ABCDEFGHIJKLMNO", "v"}, "ABCDEFGHIJKLMNO: v\n"},
      {{"ABCDEFGHIJKLMNOPQ", "v"}, "ABCDEFGHIJKLMNOPQ: v\n"},
      {{"", ""}, ":                \n"},
      // The width counts characters, not bytes.
      {{"Gr\xC3\xB6\xC3\x9F"
        "e",
        "1"},
       "Gr\xC3\xB6\xC3\x9F"
       "e:" +
           std::string(11, ' ') + "1\n"},
  };
  for (const auto& [kv, want] : cases) {
    std::ostringstream out;
    cli::printKV(out, kv.first, kv.second);
    EXPECT_EQ(out.str(), want);
  }
}

// Accepts writes into its buffer, then fails when flushed, as a full disk or
// a closed pipe does.
class FailOnFlush : public std::streambuf {
 public:
  FailOnFlush() { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int overflow(int) override { return traits_type::eof(); }
  int sync() override { return -1; }

 private:
  char buf_[4096];
};

TEST(OutputFunctions, PrintJSON) {
  std::ostringstream out;
  ASSERT_EQ(cli::printJSON(out, json::Any::String("a<b")), nullptr);
  EXPECT_EQ(out.str(), "\"a\\u003cb\"\n");

  FailOnFlush buf;
  std::ostream failing(&buf);
  Err e = cli::printJSON(failing, json::Any::String("x"));
  EXPECT_NE(e, nullptr);
}

TEST_F(RootTest, OutputThatCannotBeWrittenIsAnError) {
  server.Reply(200, R"({"code":0,"data":{"host":"h"}})");
  FailOnFlush buf;
  std::ostream out(&buf);
  std::ostringstream err;
  std::vector<std::string> args = {"-endpoint", server.URL(),    "-api-key",       "kx",
                                   "account",   "db-connection", "--workspace-id", "w1"};
  EXPECT_EQ(cli::Run(args, out, err), 1);
  EXPECT_EQ(err.str(), "Error: write /dev/stdout: write error\n");
}

}  // namespace
}  // namespace dux::testing

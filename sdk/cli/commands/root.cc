#include "cli/commands/root.h"

#include <chrono>
#include <map>
#include <new>
#include <optional>

#include "cli/commands/configfile.h"
#include "cli/commands/context.h"
#include "cli/commands/flags.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "cli/commands/role_config.h"
#include "product-sdk/client.h"
#include "product-sdk/terminal_text.h"

namespace dux::cli {
namespace {

constexpr const char* kToolName = "dux-cli";
constexpr const char* kVersion = "0.1.0";

std::string GlobalUsage() {
  std::string t = kToolName;
  std::string s;
  s += t + " - DUX Product CLI (product SDK)\n\n";
  s += "Uses the product API endpoint and product RBAC layer (not dux-core/catalog).\n";
  s += "For core/catalog operations use spire-cli instead.\n\n";
  s += "Usage:\n";
  s += "  " + t + " [global options] <command> [command options]\n\n";
  s += "Global options:\n";
  s += "  -endpoint string       Product API endpoint (default " + Quote(std::string(kDefaultEndpoint)) + ")\n";
  s += "  -api-key string        KX personal access token (PAT)\n";
  s += "  -workspace-id string   Workspace ID for this command\n";
  s += "  -verbose               Enable verbose output\n";
  s += "  -o                     Output as JSON\n";
  s += "  -no-interactive        Disable interactive prompts\n";
  s += "  -version               Show version\n";
  s += "  -help                  Show this help\n\n";
  s += "Commands:\n";
  for (const Group* g : Groups()) {
    std::string word(g->word);
    if (word.size() < 18) word.resize(18, ' ');
    s += "  " + word + " " + std::string(g->summary) + "\n";
  }
  s += "\n";
  s += "Examples:\n";
  s += "  " + t + " config set-endpoint " DUX_DEFAULT_ENDPOINT "\n";
  s += "  " + t + " config set-api-key <pat>\n";
  s += "  " + t + " config set-workspace <workspace-id>\n";
  s += "  " + t + " config set-role <workspace-id> <role-id>\n";
  s += "  " + t + " workspace list\n";
  s += "  " + t + " catalog list\n";
  s += "  " + t + " sql execute-query --query \"SELECT 1\"\n";
  s += "  " + t + " workflow list\n\n";
  s += "For command-specific help: " + t + " <command> --help\n\n";
  return s;
}

bool globalOptionTakesValue(const std::string& arg) {
  if (arg.find('=') != std::string::npos) return false;
  size_t i = arg.find_first_not_of('-');
  std::string_view name = i == std::string::npos ? std::string_view() : std::string_view(arg).substr(i);
  return name == "api-key" || name == "endpoint" || name == "workspace-id";
}

struct HelpScan {
  std::string cmdName;
  Args cmdArgs;
  bool showHelp = false;
};

// Finds "--help" or "-h" after the command word before any option parsing,
// so group help needs neither configuration nor credentials.
HelpScan checkCommandHelp(const Args& args) {
  HelpScan found;
  std::string cmd;
  Args collected;
  bool haveCmd = false;
  bool skip = false;
  for (const std::string& arg : args) {
    if (skip) {
      skip = false;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      if (haveCmd) {
        found.cmdName = cmd;
        found.cmdArgs = collected;
        found.showHelp = true;
      }
      return found;
    }
    if (!haveCmd) {
      if (globalOptionTakesValue(arg)) {
        skip = true;
      } else if (!arg.empty() && arg[0] == '-') {
        continue;
      } else {
        cmd = arg;
        haveCmd = true;
        collected.clear();
      }
      continue;
    }
    if (!arg.empty() && arg[0] == '-') continue;
    collected.push_back(arg);
  }
  return found;
}

void showCommandHelp(const std::string& command, std::ostream& err) {
  if (const Group* g = FindGroup(command)) {
    err << GroupUsage(*g);
    return;
  }
  err << "Error: unknown command: " << command << "\n\n" << GlobalUsage();
}

Err executeCommand(Context& ctx, const Group* group, const std::string& command, const Args& args) {
  if (group == nullptr) return Errorf("unknown command: " + command);
  return Dispatch(*group, ctx, args);
}

// Maps an error to its exit status, printing it unless the option parser
// has already said what there was to say.
// Line feeds of multi-line texts stay; any other control character that
// reached the text (from a server, a proxy or an argument) is escaped.
int Fail(const Err& e, std::ostream& err, const char* prefix = "Error: ") {
  if (auto* exit = As<ExitRequest>(e)) return exit->status();
  err << prefix << EscapeControls(e->Text(), /*keep_line_feeds=*/true) << "\n";
  return 1;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Whatever ran out of memory has been let go on the way here; the message
// takes no memory all the same.
int OutOfMemory(std::ostream& err) {
  err << "Error: out of memory\n";
  return 1;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status;
  try {
    status = RunCommandLine(args, out, err);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(err);
  }
  // Buffered output shows a full device or a closed pipe only when flushed;
  // a run whose output did not get out has not succeeded.
  if (status == 0 && !out.flush()) return Fail(StdoutWriteError(out), err);
  return status;
}

int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args;
  try {
    args.assign(argv + 1, argv + argc);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(err);
  }
  return Run(args, out, err);
}

namespace {

// The global options, bound to the flag set that parses them.
struct GlobalOptions {
  explicit GlobalOptions(FlagSet& set)
      : endpoint(
            set.String("endpoint", std::string(kDefaultEndpoint), "Product API endpoint (include /newdux base path)")),
        apiKey(set.String("api-key", "", "KX personal access token (PAT)")),
        workspaceID(set.String("workspace-id", "", "Workspace ID for this command")),
        verbose(set.Bool("verbose", false, "Enable verbose output")),
        outputJSON(set.Bool("o", false, "Output as JSON")),
        noInteractive(set.Bool("no-interactive", false, "Disable interactive prompts (e.g. pagination)")),
        version(set.Bool("version", false, "Show version")),
        help(set.Bool("help", false, "Show help")) {}

  std::string& endpoint;
  std::string& apiKey;
  std::string& workspaceID;
  bool& verbose;
  bool& outputJSON;
  bool& noInteractive;
  bool& version;
  bool& help;
};

/// The version or a help text when one was asked for, else nothing.
std::optional<int> answerVersionOrHelp(const GlobalOptions& g, const HelpScan& scan, std::ostream& out,
                                       std::ostream& err) {
  if (g.version) {
    out << kToolName << " version " << kVersion << "\n";
    return 0;
  }
  if (scan.showHelp) {
    showCommandHelp(scan.cmdName, err);
    return 0;
  }
  if (g.help) {
    err << GlobalUsage();
    return 0;
  }
  return std::nullopt;
}

/// Fills in from the configuration what the command line left out.
void applyConfig(const Config& cfg, GlobalOptions* g) {
  // An endpoint given as the built-in default counts as not given.
  if (g->endpoint == kDefaultEndpoint && !cfg.Endpoint.empty()) g->endpoint = cfg.Endpoint;
  if (g->apiKey.empty() && !cfg.APIKey.empty()) g->apiKey = cfg.APIKey;
  if (g->workspaceID.empty() && !cfg.WorkspaceID.empty()) g->workspaceID = cfg.WorkspaceID;
}

/// The client's settings, after the checks a client needs, in the order they
/// are reported.
Err clientOptions(const GlobalOptions& g, const std::optional<Config>& cfg, std::vector<sdk::Option>* out) {
  std::optional<std::map<std::string, std::string>> roles;
  if (Err e = WorkspaceCurrentRoleSnapshot(cfg ? &*cfg : nullptr, &roles)) return e;
  if (g.endpoint.empty()) return Errorf("endpoint is required (use -endpoint or set in ~/.dux-cli.json)");
  if (g.apiKey.empty()) return Errorf("api-key is required (use -api-key or set in ~/.dux-cli.json)");
  *out = {sdk::WithTimeout(std::chrono::seconds(30))};
  if (roles) {
    for (const auto& [ws, role] : *roles) out->push_back(sdk::WithWorkspaceCurrentRoleID(ws, role));
  }
  return nullptr;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Streams io{out, err};
  FlagSet global(kToolName, err);
  GlobalOptions g(global);
  global.SetUsage([&err] { err << GlobalUsage(); });

  HelpScan scan = checkCommandHelp(args);
  if (Err e = global.Parse(args)) return Fail(e, err);
  if (std::optional<int> status = answerVersionOrHelp(g, scan, out, err)) return *status;
  const Args& rest = global.Args();
  if (rest.empty()) {
    std::string usage = GlobalUsage();
    usage.pop_back();  // Fail ends the text with its own line feed
    return Fail(Errorf("no command specified\n\n" + usage), err);
  }
  const std::string& command = rest[0];
  const Args commandArgs(rest.begin() + 1, rest.end());

  std::optional<Config> cfg;
  if (Err e = LoadConfig(&cfg)) return Fail(e, err, "Error loading config: ");
  if (cfg) applyConfig(*cfg, &g);

  // A group that needs no client (config) runs before any credential or
  // role check, so it can repair what those checks refuse.
  const Group* group = FindGroup(command);
  Context ctx;
  std::unique_ptr<sdk::Client> client;
  if (group == nullptr || group->needsClient) {
    std::vector<sdk::Option> options;
    if (Err e = clientOptions(g, cfg, &options)) return Fail(e, err);
    if (Err e = sdk::Client::NewWithPersonalAccessToken(g.endpoint, g.apiKey, std::move(options), &client)) {
      return Fail(e, err, "Error creating client: ");
    }
    ctx = NewContext(client.get(), g.workspaceID, g.verbose, g.outputJSON, g.noInteractive);
    ctx.Endpoint = g.endpoint;
    ctx.APIKey = g.apiKey;
  }
  ctx.io = &io;
  if (Err e = executeCommand(ctx, group, command, commandArgs)) return Fail(e, err);
  return 0;
}

}  // namespace
}  // namespace dux::cli

#include "cli/commands/config.h"

#include <map>
#include <optional>

#include "cli/commands/configfile.h"
#include "cli/commands/flags.h"
#include "cli/commands/role_config.h"
#include "product-sdk/current_role.h"

namespace dux::cli {
namespace {

constexpr const char* kDefaultEndpoint = "http://127.0.0.1:8050/newdux";
constexpr const char* kExampleEndpoint = "https://dux.example.com/newdux";
constexpr const char* kExampleToken = "kx_xxxxxxxx";

const std::string kSetWorkspaceUsage =
    "Usage: dux-cli config set-workspace <workspace-id>\n"
    "\n"
    "Set the current workspace and save to ~/.dux-cli.json. Subsequent commands\n"
    "that need a workspace will use this value when --workspace-id is not provided.\n"
    "\n"
    "Example:\n"
    "  dux-cli config set-workspace my-workspace-id\n";

const std::string kSetEndpointUsage = std::string(
                                          "Usage: dux-cli config set-endpoint <url>\n"
                                          "\n"
                                          "Set the product API endpoint and save to ~/.dux-cli.json. Subsequent\n"
                                          "commands will use this value when -endpoint is not provided.\n"
                                          "\n"
                                          "The endpoint must include the environment product base path, for "
                                          "example:\n"
                                          "  ") +
                                      kDefaultEndpoint + "\n  " + kExampleEndpoint +
                                      "\n"
                                      "\n"
                                      "Example:\n"
                                      "  dux-cli config set-endpoint " +
                                      kDefaultEndpoint + "\n";

const std::string kSetAPIKeyUsage = std::string(
                                        "Usage: dux-cli config set-api-key <pat>\n"
                                        "\n"
                                        "Set the human KX personal access token (PAT) and save to ~/.dux-cli.json.\n"
                                        "Subsequent commands will use this value when -api-key is not provided.\n"
                                        "\n"
                                        "Example:\n"
                                        "  dux-cli config set-api-key ") +
                                    kExampleToken + "\n";

const std::string kSetRoleUsage = "Usage: dux-cli config set-role <workspace-id> <role-id>\n";
const std::string kUnsetRoleUsage = "Usage: dux-cli config unset-role <workspace-id>\n";
const std::string kShowUsage =
    "Usage: dux-cli config show\n"
    "\n"
    "Show current config from ~/.dux-cli.json (endpoint, api_key, workspace_id).\n";

constexpr const char* kRoleFixLine =
    "    fix: dux-cli config set-role <workspace-id> <valid-role-id> or dux-cli config unset-role <workspace-id>\n";

// Every handler parses its arguments with an option set of its own that
// defines no options, so "-h" shows its usage text and any other leading
// dash argument is refused before anything is read or written.
Err ParsePositionals(Streams& io, const std::string& word, const std::string& usage, const Args& args,
                     std::vector<std::string>* positionals) {
  FlagSet fs("config " + word, io.err);
  fs.SetUsage([&io, &usage] { io.err << usage; });
  if (Err err = fs.Parse(args)) return err;
  *positionals = fs.Args();
  return nullptr;
}

Err LoadOrEmpty(Config* cfg) {
  std::optional<Config> loaded;
  if (Err err = LoadConfig(&loaded)) return err;
  *cfg = loaded ? std::move(*loaded) : Config{};
  return nullptr;
}

struct Setter {
  const char* word;
  const std::string* usage;
  const char* missing;
  std::string Config::*member;
  // The confirmation line, given the value.
  std::string (*confirmation)(const std::string& value);
};

Err RunSetter(Streams& io, const Setter& s, const Args& args) {
  std::vector<std::string> pos;
  if (Err err = ParsePositionals(io, s.word, *s.usage, args, &pos)) return err;
  if (pos.empty()) {
    io.err << *s.usage;
    return Errorf(s.missing);
  }
  FileLock lock;
  if (Err err = LockConfig(&lock)) return err;
  Config cfg;
  if (Err err = LoadOrEmpty(&cfg)) return err;
  cfg.*s.member = pos[0];
  if (Err err = SaveConfig(&cfg)) return err;
  io.out << s.confirmation(pos[0]);
  return nullptr;
}

Err runConfigSetWorkspace(Streams& io, const Args& args) {
  static const Setter setter{"set-workspace", &kSetWorkspaceUsage, "workspace-id is required", &Config::WorkspaceID,
                             [](const std::string& v) { return "Workspace set to: " + v + "\n"; }};
  return RunSetter(io, setter, args);
}

Err runConfigSetEndpoint(Streams& io, const Args& args) {
  static const Setter setter{"set-endpoint", &kSetEndpointUsage, "endpoint URL is required", &Config::Endpoint,
                             [](const std::string& v) { return "Endpoint set to: " + v + "\n"; }};
  return RunSetter(io, setter, args);
}

Err runConfigSetAPIKey(Streams& io, const Args& args) {
  // The token itself is never echoed.
  static const Setter setter{
      "set-api-key", &kSetAPIKeyUsage, "personal access token is required", &Config::APIKey,
      [](const std::string&) { return std::string("Personal access token set (saved to config).\n"); }};
  return RunSetter(io, setter, args);
}

Err runConfigSetRole(Streams& io, const Args& args) {
  std::vector<std::string> pos;
  if (Err err = ParsePositionals(io, "set-role", kSetRoleUsage, args, &pos)) return err;
  if (pos.size() != 2) {
    io.err << kSetRoleUsage;
    return Errorf("workspace-id and role-id are required");
  }
  const std::string& workspace = pos[0];
  const std::string& role = pos[1];
  if (workspace.empty()) return sdk::ErrWorkspaceRequired;
  // Checked before the file is read, so a refused role never touches it.
  if (Err err = sdk::ValidateCurrentRoleID(role)) return err;

  FileLock lock;
  if (Err err = LockConfig(&lock)) return err;
  Config cfg;
  if (Err err = LoadOrEmpty(&cfg)) return err;
  cfg.clearInvalidWorkspaceCurrentRoleContainer();
  if (!cfg.WorkspaceCurrentRoleIDs) cfg.WorkspaceCurrentRoleIDs.emplace();
  // A valid role ID is all digits, so quoting needs no escapes.
  (*cfg.WorkspaceCurrentRoleIDs)[workspace] = "\"" + role + "\"";
  if (Err err = SaveConfig(&cfg)) return err;
  io.out << "Current role for workspace " << workspace << " set to: " << role << "\n";
  return nullptr;
}

Err runConfigUnsetRole(Streams& io, const Args& args) {
  std::vector<std::string> pos;
  if (Err err = ParsePositionals(io, "unset-role", kUnsetRoleUsage, args, &pos)) return err;
  if (pos.size() != 1) {
    io.err << kUnsetRoleUsage;
    return Errorf("workspace-id is required");
  }
  const std::string& workspace = pos[0];
  auto no_role = [&workspace] { return Errorf("workspace " + workspace + " has no configured current role"); };

  FileLock lock;
  if (Err err = LockConfig(&lock)) return err;
  std::optional<Config> loaded;
  if (Err err = LoadConfig(&loaded)) return err;
  if (!loaded) return no_role();
  Config& cfg = *loaded;

  if (!cfg.WorkspaceCurrentRoleIDs) {
    if (!cfg.hasInvalidWorkspaceCurrentRoleContainer()) return no_role();
    // A malformed container holds no workspace to look up: removing it is
    // the repair, whatever workspace was named.
    cfg.clearInvalidWorkspaceCurrentRoleContainer();
    if (Err err = SaveConfig(&cfg)) return err;
    io.out << "Malformed workspace current role mappings removed.\n";
    return nullptr;
  }
  if (cfg.WorkspaceCurrentRoleIDs->erase(workspace) == 0) return no_role();
  if (Err err = SaveConfig(&cfg)) return err;
  io.out << "Current role for workspace " << workspace << " removed.\n";
  return nullptr;
}

Err runConfigShow(Streams& io, const Args& args) {
  std::vector<std::string> pos;  // ignored
  if (Err err = ParsePositionals(io, "show", kShowUsage, args, &pos)) return err;

  std::optional<Config> loaded;
  if (Err err = LoadConfig(&loaded)) return err;
  if (!loaded) {
    io.out << "No config file (~/.dux-cli.json). Use config set-endpoint / set-api-key / set-workspace.\n";
    return nullptr;
  }
  const Config& cfg = *loaded;
  std::string path;
  if (Err err = GetConfigPath(&path)) return err;

  std::string s = "Config file: " + path + "\n";
  s += "  endpoint:     " +
       (cfg.Endpoint.empty() ? "(not set, use -endpoint or dux-cli config set-endpoint <url>)" : cfg.Endpoint) + "\n";
  s += cfg.APIKey.empty() ? "  api_key:      (not set, use -api-key or dux-cli config set-api-key <key>)\n"
                          : "  api_key:      ********\n";
  s += "  workspace_id: " +
       (cfg.WorkspaceID.empty() ? "(not set, use: dux-cli config set-workspace <id>)" : cfg.WorkspaceID) + "\n";

  if (cfg.hasInvalidWorkspaceCurrentRoleContainer()) {
    s += "  workspace_current_role_ids: (invalid: must be a JSON object containing workspace-to-Role mappings)\n";
    s += kRoleFixLine;
  } else if (!cfg.WorkspaceCurrentRoleIDs || cfg.WorkspaceCurrentRoleIDs->empty()) {
    s += "  workspace_current_role_ids: (none)\n";
  } else {
    std::map<std::string, std::string> reasons;
    for (WorkspaceCurrentRoleIssue& issue : WorkspaceCurrentRoleIssues(&cfg)) {
      reasons[issue.WorkspaceID] = std::move(issue.Reason);
    }
    s += "  workspace_current_role_ids:\n";
    for (const auto& [workspace, raw] : *cfg.WorkspaceCurrentRoleIDs) {
      s += "    " + workspace + ": " + workspaceCurrentRoleDisplay(raw);
      if (auto it = reasons.find(workspace); it != reasons.end()) s += " [invalid: " + it->second + "]";
      s += "\n";
    }
  }
  io.out << s;
  return nullptr;
}

struct Subcommand {
  const char* word;
  Err (*run)(Streams&, const Args&);
};

constexpr Subcommand kSubcommands[] = {
    {"show", runConfigShow},
    {"set-role", runConfigSetRole},
    {"unset-role", runConfigUnsetRole},
    {"set-api-key", runConfigSetAPIKey},
    {"set-endpoint", runConfigSetEndpoint},
    {"set-workspace", runConfigSetWorkspace},
};

}  // namespace

std::string ConfigUsage() {
  return std::string(
             "Usage: config <subcommand> [options]\n"
             "\n"
             "Manage dux-cli configuration (saved to ~/.dux-cli.json). Role selection is\n"
             "workspace-scoped and persistent; there is no global one-shot Role override.\n"
             "\n"
             "If config show marks a workspace Role mapping as invalid, use set-role to\n"
             "replace it or unset-role to remove it before running business commands.\n"
             "\n"
             "Subcommands:\n"
             "  set-workspace <id>   Set current workspace; used when --workspace-id is omitted\n"
             "  set-endpoint <url>   Set product API endpoint; used when -endpoint is omitted\n"
             "  set-api-key <key>    Set human PAT; used when -api-key is omitted\n"
             "  set-role <ws> <role> Set the current Role for one workspace\n"
             "  unset-role <ws>      Remove the configured current Role for one workspace\n"
             "  show                 Show current config and workspace Role mappings\n"
             "\n"
             "Examples:\n"
             "  dux-cli config set-endpoint ") +
         kDefaultEndpoint +
         "\n"
         "  dux-cli config set-api-key " +
         kExampleToken +
         "\n"
         "  dux-cli config set-workspace my-workspace-id\n"
         "  dux-cli config set-role my-workspace-id 12\n"
         "  dux-cli config show\n"
         "\n";
}

Err ExecuteConfigCommand(Streams& io, const Args& args) {
  if (args.empty()) {
    io.err << ConfigUsage();
    return nullptr;
  }
  for (const Subcommand& sub : kSubcommands) {
    if (args[0] == sub.word) return sub.run(io, Args(args.begin() + 1, args.end()));
  }
  return Errorf("unknown config subcommand: " + args[0] +
                " (use set-workspace, set-endpoint, set-api-key, set-role, unset-role, or show)");
}

}  // namespace dux::cli

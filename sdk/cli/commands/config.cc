/*
 * Handles the config words, which read and write the dux-cli configuration file. The words set the
 * workspace, endpoint or API key, set or remove one workspace's current role, or show the file.
 * Each word that changes the file parses positionals with an option-less Command, takes
 * LockConfig's lock and loads under it, treating a missing file as an empty Config. It then edits
 * one field and saves with SaveConfig while still holding that lock. Show loads with no lock held,
 * redacts the endpoint and masks the API key. All rows use Scope::kNone, and the group needs no
 * client.
 */
#include "cli/commands/config.h"

#include <map>
#include <optional>

#include "cli/commands/configfile.h"
#include "cli/commands/flags.h"
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/role_config.h"
#include "product-sdk/current_role.h"
#include "product-sdk/url.h"

namespace dux::cli {
namespace {

// These examples appear only in usage texts; the token is a visible placeholder.
#define DUX_EXAMPLE_ENDPOINT "https://dux.example.com/newdux"
#define DUX_EXAMPLE_TOKEN "kx_xxxxxxxx"

constexpr std::string_view kSetWorkspaceUsage =
    "Usage: dux-cli config set-workspace <workspace-id>\n"
    "\n"
    "Set the current workspace and save to ~/.dux-cli.json. Subsequent commands\n"
    "that need a workspace will use this value when --workspace-id is not provided.\n"
    "\n"
    "Example:\n"
    "  dux-cli config set-workspace my-workspace-id\n";

constexpr std::string_view kSetEndpointUsage =
    "Usage: dux-cli config set-endpoint <url>\n"
    "\n"
    "Set the product API endpoint and save to ~/.dux-cli.json. Subsequent\n"
    "commands will use this value when -endpoint is not provided.\n"
    "\n"
    "The endpoint must include the environment product base path, for example:\n"
    "  " DUX_DEFAULT_ENDPOINT
    "\n"
    "  " DUX_EXAMPLE_ENDPOINT
    "\n"
    "\n"
    "Example:\n"
    "  dux-cli config set-endpoint " DUX_DEFAULT_ENDPOINT "\n";

constexpr std::string_view kSetAPIKeyUsage =
    "Usage: dux-cli config set-api-key <pat>\n"
    "\n"
    "Set the human KX personal access token (PAT) and save to ~/.dux-cli.json.\n"
    "Subsequent commands will use this value when -api-key is not provided.\n"
    "\n"
    "Example:\n"
    "  dux-cli config set-api-key " DUX_EXAMPLE_TOKEN "\n";

constexpr std::string_view kSetRoleUsage = "Usage: dux-cli config set-role <workspace-id> <role-id>\n";
constexpr std::string_view kUnsetRoleUsage = "Usage: dux-cli config unset-role <workspace-id>\n";
constexpr std::string_view kShowUsage =
    "Usage: dux-cli config show\n"
    "\n"
    "Show current config from ~/.dux-cli.json (endpoint, api_key, workspace_id).\n";

// Show appends this hint whenever the role container is malformed.
constexpr const char* kRoleFixLine =
    "    fix: dux-cli config set-role <workspace-id> <valid-role-id> or dux-cli config unset-role <workspace-id>\n";

// Every handler parses its arguments with an option set of its own that
// defines no options, so "-h" shows its usage text and any other leading
// dash argument is refused before anything is read or written.
Err ParsePositionals(Command& c, std::vector<std::string>* positionals) {
  if (Err err = c.Parse()) return err;
  *positionals = c.Positionals();
  return nullptr;
}

// The held lock is passed to LoadConfig so it does not lock the same file again. A missing file
// gives a default Config instead of an error.
Err LoadOrEmpty(Config* cfg, const FileLock& lock) {
  std::optional<Config> loaded;
  if (Err err = LoadConfig(&loaded, &lock)) return err;
  *cfg = loaded ? std::move(*loaded) : Config{};
  return nullptr;
}

// One setter describes a single-field change: the error for a missing argument, the Config member
// to overwrite, and the line to print afterwards.
struct Setter {
  const char* missing;
  std::string Config::*member;
  // The confirmation line, given the value.
  std::string (*confirmation)(const std::string& value);
};

// The argument is checked before locking, so a usage mistake never creates the lock or touches the
// file.
Err RunSetter(Command& c, const Setter& s) {
  std::vector<std::string> pos;
  if (Err err = ParsePositionals(c, &pos)) return err;
  if (pos.empty()) {
    c.PrintUsage();
    return Errorf(s.missing);
  }
  FileLock lock;
  if (Err err = LockConfig(&lock)) return err;
  Config cfg;
  if (Err err = LoadOrEmpty(&cfg, lock)) return err;
  // Only the first positional is used; any further ones are ignored. An empty value is stored as
  // given, and MarshalJSON then leaves that member out of the saved file.
  cfg.*s.member = pos[0];
  if (Err err = SaveConfig(&cfg, &lock)) return err;
  // The confirmation is printed only after SaveConfig has succeeded.
  c.out() << s.confirmation(pos[0]);
  return nullptr;
}

Err runConfigSetWorkspace(Command& c) {
  // The setter is static so it is built once. Its capture-less lambda converts to the plain
  // function pointer that Setter holds.
  static const Setter setter{"workspace-id is required", &Config::WorkspaceID,
                             [](const std::string& v) { return "Workspace set to: " + v + "\n"; }};
  return RunSetter(c, setter);
}

Err runConfigSetEndpoint(Command& c) {
  static const Setter setter{"endpoint URL is required", &Config::Endpoint,
                             [](const std::string& v) { return "Endpoint set to: " + url::Redacted(v) + "\n"; }};
  return RunSetter(c, setter);
}

Err runConfigSetAPIKey(Command& c) {
  // The token itself is never echoed.
  static const Setter setter{"personal access token is required", &Config::APIKey, [](const std::string&) {
                               return std::string("Personal access token set (saved to config).\n");
                             }};
  return RunSetter(c, setter);
}

Err runConfigSetRole(Command& c) {
  std::vector<std::string> pos;
  if (Err err = ParsePositionals(c, &pos)) return err;
  // Exactly two positionals are required; one or three both print usage.
  if (pos.size() != 2) {
    c.PrintUsage();
    return Errorf("workspace-id and role-id are required");
  }
  const std::string& workspace = pos[0];
  const std::string& role = pos[1];
  // An empty workspace or an invalid role is refused here, before the lock is taken.
  if (workspace.empty()) return sdk::ErrWorkspaceRequired;
  // Checked before the file is read, so a refused role never touches it.
  if (Err err = sdk::ValidateCurrentRoleID(role)) return err;

  FileLock lock;
  if (Err err = LockConfig(&lock)) return err;
  Config cfg;
  if (Err err = LoadOrEmpty(&cfg, lock)) return err;
  // MarshalJSON writes a malformed container in preference to the mapping. It must be cleared
  // first, or the new role would be dropped on save.
  cfg.clearInvalidWorkspaceCurrentRoleContainer();
  if (!cfg.WorkspaceCurrentRoleIDs) cfg.WorkspaceCurrentRoleIDs.emplace();
  // A valid role ID is all digits, so quoting needs no escapes.
  (*cfg.WorkspaceCurrentRoleIDs)[workspace] = "\"" + role + "\"";
  if (Err err = SaveConfig(&cfg, &lock)) return err;
  c.out() << "Current role for workspace " << workspace << " set to: " << role << "\n";
  return nullptr;
}

Err runConfigUnsetRole(Command& c) {
  std::vector<std::string> pos;
  if (Err err = ParsePositionals(c, &pos)) return err;
  // Exactly one positional, the workspace, is accepted.
  if (pos.size() != 1) {
    c.PrintUsage();
    return Errorf("workspace-id is required");
  }
  const std::string& workspace = pos[0];
  // The three not-found cases below share this one message.
  auto no_role = [&workspace] { return Errorf("workspace " + workspace + " has no configured current role"); };

  FileLock lock;
  if (Err err = LockConfig(&lock)) return err;
  std::optional<Config> loaded;
  if (Err err = LoadConfig(&loaded, &lock)) return err;
  // A missing file is reported as no role, and no file is written.
  if (!loaded) return no_role();
  Config& cfg = *loaded;

  if (!cfg.WorkspaceCurrentRoleIDs) {
    if (!cfg.hasInvalidWorkspaceCurrentRoleContainer()) return no_role();
    // A malformed container holds no workspace to look up: removing it is
    // the repair, whatever workspace was named.
    cfg.clearInvalidWorkspaceCurrentRoleContainer();
    if (Err err = SaveConfig(&cfg, &lock)) return err;
    c.out() << "Malformed workspace current role mappings removed.\n";
    return nullptr;
  }
  // erase returns 0 when the workspace has no entry, so an unknown workspace is an error, not a
  // silent success.
  if (cfg.WorkspaceCurrentRoleIDs->erase(workspace) == 0) return no_role();
  // If this removed the last entry, MarshalJSON leaves the roles member out of the saved file
  // entirely.
  if (Err err = SaveConfig(&cfg, &lock)) return err;
  c.out() << "Current role for workspace " << workspace << " removed.\n";
  return nullptr;
}

Err runConfigShow(Command& c) {
  std::vector<std::string> pos;  // ignored
  if (Err err = ParsePositionals(c, &pos)) return err;

  std::optional<Config> loaded;
  // Show holds no lock, so LoadConfig takes its own shared lock where the file system supports it.
  if (Err err = LoadConfig(&loaded)) return err;
  if (!loaded) {
    c.out() << "No config file (~/.dux-cli.json). Use config set-endpoint / set-api-key / set-workspace.\n";
    return nullptr;
  }
  const Config& cfg = *loaded;
  std::string path;
  if (Err err = GetConfigPath(&path)) return err;

  std::string s = "Config file: " + path + "\n";
  s += "  endpoint:     " +
       (cfg.Endpoint.empty() ? "(not set, use -endpoint or dux-cli config set-endpoint <url>)"
                             : url::Redacted(cfg.Endpoint)) +
       "\n";
  // Only whether the API key is set is shown, never its value.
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
    // Issues are keyed by workspace so each mapping line can append its own reason; a later issue
    // for the same workspace replaces an earlier one.
    std::map<std::string, std::string> reasons;
    for (WorkspaceCurrentRoleIssue& issue : WorkspaceCurrentRoleIssues(&cfg)) {
      reasons[issue.WorkspaceID] = std::move(issue.Reason);
    }
    s += "  workspace_current_role_ids:\n";
    for (const auto& [workspace, raw] : *cfg.WorkspaceCurrentRoleIDs) {
      // Stored values are raw JSON text, so they are converted for display rather than printed as
      // stored.
      s += "    " + workspace + ": " + workspaceCurrentRoleDisplay(raw);
      if (auto it = reasons.find(workspace); it != reasons.end()) s += " [invalid: " + it->second + "]";
      s += "\n";
    }
  }
  c.out() << s;
  return nullptr;
}

}  // namespace

// The text is built by literal concatenation, with the endpoint and token macros spliced in at
// compile time.
std::string ConfigUsage() {
  return "Usage: config <subcommand> [options]\n"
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
         "  dux-cli config set-endpoint " DUX_DEFAULT_ENDPOINT
         "\n"
         "  dux-cli config set-api-key " DUX_EXAMPLE_TOKEN
         "\n"
         "  dux-cli config set-workspace my-workspace-id\n"
         "  dux-cli config set-role my-workspace-id 12\n"
         "  dux-cli config show\n"
         "\n";
}

namespace {

// Every row uses Scope::kNone, so none of them resolves a workspace before its handler runs.
constexpr Row kConfigRows[] = {
    {.word = "show", .run = runConfigShow, .scope = Scope::kNone, .usage = kShowUsage},
    {.word = "set-role", .run = runConfigSetRole, .scope = Scope::kNone, .usage = kSetRoleUsage},
    {.word = "unset-role", .run = runConfigUnsetRole, .scope = Scope::kNone, .usage = kUnsetRoleUsage},
    {.word = "set-api-key", .run = runConfigSetAPIKey, .scope = Scope::kNone, .usage = kSetAPIKeyUsage},
    {.word = "set-endpoint", .run = runConfigSetEndpoint, .scope = Scope::kNone, .usage = kSetEndpointUsage},
    {.word = "set-workspace", .run = runConfigSetWorkspace, .scope = Scope::kNone, .usage = kSetWorkspaceUsage},
};

}  // namespace

// needsClient is false, so these words run without building an SDK client; unknownHint lists the
// valid subcommands.
const Group kConfigGroup{
    .word = "config",
    .summary = "Manage config (set-endpoint, set-api-key, set-workspace, set-role, unset-role, show)",
    .rows = kConfigRows,
    .tail = false,
    .needsClient = false,
    .usage = ConfigUsage,
    .unknownHint = " (use set-workspace, set-endpoint, set-api-key, set-role, unset-role, or show)",
};

}  // namespace dux::cli

// The per-user configuration file ~/.dux-cli.json.
#ifndef DUX_CLI_CONFIGFILE_H_
#define DUX_CLI_CONFIGFILE_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands/filelock.h"
#include "product-sdk/errors.h"

namespace dux::cli {

struct Config {
  std::string Endpoint;
  std::string APIKey;
  std::string WorkspaceID;
  /// Workspace ID to the raw JSON text of its role value, as read. Absent
  /// when the file had no mapping object.
  std::optional<std::map<std::string, std::string>> WorkspaceCurrentRoleIDs;

  /// The role-mapping member when it was not a JSON object, held verbatim so
  /// that a save writes it back unchanged.
  std::string invalidWorkspaceCurrentRoleIDs;
  bool hasInvalidWorkspaceCurrentRoleContainer() const { return !invalidWorkspaceCurrentRoleIDs.empty(); }
  void clearInvalidWorkspaceCurrentRoleContainer() { invalidWorkspaceCurrentRoleIDs.clear(); }

  Err UnmarshalJSON(std::string_view data);
  Err MarshalJSON(std::string* out) const;
};

/// The home directory joined with ".dux-cli.json".
Err GetConfigPath(std::string* out);
/// No file: nullopt and no error. A file being written in place is read
/// once the writing is done, never half-written. `held`: the lock of
/// LockConfig, when this run holds it.
Err LoadConfig(std::optional<Config>* out, const FileLock* held = nullptr);
/// Writes the whole record (a null record writes nothing). `held` as for
/// LoadConfig.
Err SaveConfig(const Config* cfg, const FileLock* held = nullptr);

/// Takes the lock that every change of the file holds from its load to its
/// save, so that runs changing it at the same time each see the other's
/// change. The lock is a file beside the configuration (its name plus
/// ".lock"), not the configuration itself, which a save replaces by a
/// rename; but in a home no file can be made in, where a save writes in
/// place, it is the configuration's own. A run that does not get it within
/// a few seconds fails with nothing changed, as does one that may not open
/// it at all (with that error) or whose lock is refused for any other
/// reason than a file system that keeps none. Where the file system keeps
/// no locks, the change goes on without one (lock->held() false), and the
/// lock file stays for the next run that can lock to remove.
Err LockConfig(FileLock* lock);

}  // namespace dux::cli

#endif  // DUX_CLI_CONFIGFILE_H_

#include "cli/commands/configfile.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "cli/commands/descriptor_path.h"
#include "cli/commands/io.h"
#include "cli/commands/replace/replace_file.h"
#include "product-sdk/json.h"
#include "product-sdk/strconv.h"

namespace dux::cli {
namespace {

constexpr const char* kConfigFileName = ".dux-cli.json";
constexpr std::chrono::seconds kLockWait{5};

constexpr const char* kEndpointMember = "endpoint";
constexpr const char* kAPIKeyMember = "api_key";
constexpr const char* kWorkspaceMember = "workspace_id";
constexpr const char* kRolesMember = "workspace_current_role_ids";

Err TypeError(json::Value::Kind got, std::string_view member, const char* want) {
  return json::UnmarshalTypeError(json::KindName(got), "config field " + std::string(member) + " of type " + want);
}

// Reads a text member: null leaves it as it is, anything but a string is an
// error.
Err ReadText(const json::Value& v, std::string_view member, std::string* out) {
  if (v.is_null()) return nullptr;
  if (!v.is_string()) return TypeError(v.kind, member, "string");
  *out = v.text;
  return nullptr;
}

std::string HomeDirError() { return "user: $HOME is not defined"; }

Err HomeDir(std::string* out) {
  if (const char* home = getenv("HOME")) {
    if (*home == '\0') return Errorf(HomeDirError());
    *out = home;
    return nullptr;
  }
  // Only an unset HOME falls back to the account database; an empty one is
  // taken as a deliberate "no home".
  if (const struct passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_dir && *pw->pw_dir) {
    *out = pw->pw_dir;
    return nullptr;
  }
  return Errorf(HomeDirError());
}

std::string DirName(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}

// MkdirAll with mode 0700 for what it creates; an existing directory is left
// as it is.
Err MakeDirs(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return nullptr;
    return PathError("mkdir", dir, ENOTDIR);
  }
  std::string parent = DirName(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (Err err = MakeDirs(parent)) return err;
  }
  if (mkdir(dir.c_str(), 0700) != 0) {
    int saved = errno;
    // Someone else may have made it in the meantime.
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return PathError("mkdir", dir, saved);
  }
  return nullptr;
}

// How a save replaces the file.
ReplaceOptions SaveOptions(const FileLock* held) {
  ReplaceOptions options;
  // The file holds the API key: a new one admits its owner alone.
  options.create_mode = 0600;
  // Loads read the file under its own lock, shared (see LoadConfig).
  options.in_place_lock_wait = kLockWait;
  options.held = held;
  // Never spooled elsewhere (the default): the key stays out of shared
  // directories.
  return options;
}

// Replaces the file as a whole (see FileReplacement): a failure at any point
// leaves the old file exactly as it was, never half-written.
Err WriteFileAtomically(const std::string& path, const std::string& data, const FileLock* held) {
  FileReplacement file;
  if (Err err = file.Open(path, SaveOptions(held))) return err;
  if (Err err = file.Write(data)) return err;
  return file.Commit();
}

}  // namespace

Err Config::UnmarshalJSON(std::string_view data) {
  json::Value doc;
  if (Err err = json::Parse(data, &doc)) return err;
  if (!doc.is_null() && !doc.is_object()) {
    return json::UnmarshalTypeError(json::KindName(doc.kind), "config of type object");
  }

  std::string endpoint, api_key, workspace_id;
  const json::Value* roles = nullptr;
  // Every member is decoded, in order, so a later duplicate wins; the first
  // type error is the one reported.
  Err first;
  auto note = [&first](Err err) {
    if (err && !first) first = std::move(err);
  };
  for (const auto& [key, value] : doc.members) {
    if (EqualFold(key, kEndpointMember)) {
      note(ReadText(value, kEndpointMember, &endpoint));
    } else if (EqualFold(key, kAPIKeyMember)) {
      note(ReadText(value, kAPIKeyMember, &api_key));
    } else if (EqualFold(key, kWorkspaceMember)) {
      note(ReadText(value, kWorkspaceMember, &workspace_id));
    } else if (EqualFold(key, kRolesMember)) {
      roles = &value;
    }
  }
  if (first) return first;

  *this = Config{};
  Endpoint = std::move(endpoint);
  APIKey = std::move(api_key);
  WorkspaceID = std::move(workspace_id);
  if (roles == nullptr) return nullptr;

  if (roles->is_object()) {
    std::map<std::string, std::string> mapping;
    for (const auto& [workspace, raw] : roles->members) {
      mapping[workspace] = std::string(raw.Raw(data));
    }
    WorkspaceCurrentRoleIDs = std::move(mapping);
    return nullptr;
  }
  // Anything else is kept verbatim for the role checks to report and for
  // the next save to write back unchanged.
  invalidWorkspaceCurrentRoleIDs = std::string(roles->Raw(data));
  return nullptr;
}

Err Config::MarshalJSON(std::string* out) const {
  json::Any doc = json::Any::Struct();
  if (!Endpoint.empty()) doc.Set(kEndpointMember, json::Any::String(Endpoint));
  if (!APIKey.empty()) doc.Set(kAPIKeyMember, json::Any::String(APIKey));
  if (!WorkspaceID.empty()) doc.Set(kWorkspaceMember, json::Any::String(WorkspaceID));
  if (hasInvalidWorkspaceCurrentRoleContainer()) {
    doc.Set(kRolesMember, json::Any::Raw(invalidWorkspaceCurrentRoleIDs));
  } else if (WorkspaceCurrentRoleIDs && !WorkspaceCurrentRoleIDs->empty()) {
    json::Any roles = json::Any::Map();
    for (const auto& [workspace, raw] : *WorkspaceCurrentRoleIDs) roles.Set(workspace, json::Any::Raw(raw));
    doc.Set(kRolesMember, std::move(roles));
  }
  return json::Marshal(doc, out);
}

Err GetConfigPath(std::string* out) {
  std::string home;
  if (Err err = HomeDir(&home)) return err;
  *out = (std::filesystem::path(home) / kConfigFileName).lexically_normal().string();
  return nullptr;
}

namespace {

// Only a lock held elsewhere means another run; anything else (a home we
// may not write to, say) is reported as what it is.
Err AnotherRun(Err err, std::string_view what) {
  if (const auto* lock = As<LockError>(err); lock != nullptr && lock->held()) {
    return Wrap("configuration is being changed by another run" + std::string(what) + ": ", err);
  }
  return err;
}

// What a change that could not lock ends with: another run's hold, as
// AnotherRun tells it, or a lock refused outright, which is no other run's
// doing but changes nothing all the same.
Err ChangeRefused(Err err) {
  if (const auto* lock = As<LockError>(err); lock != nullptr && !lock->held()) {
    return Errorf(err->Text() + "; nothing was changed");
  }
  return AnotherRun(err, "; nothing was changed");
}

// What a stat said of the file at path, still true: it has not been
// replaced by another.
bool StillTheFile(const std::string& path, const struct stat& st) {
  struct stat now;
  return stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

}  // namespace

Err LoadConfig(std::optional<Config>* out, const FileLock* held) {
  out->reset();
  std::string path;
  if (Err err = GetConfigPath(&path)) return err;

  std::string data;
  for (const auto deadline = std::chrono::steady_clock::now() + kLockWait;;) {
    // A save in place holds the file's own lock (see SaveOptions):
    // reading under it, shared, never meets a text half-written. A save by
    // rename needs no such care, as the name always holds a whole file; but
    // a file read under one lock must be the file the name still holds
    // once read, else it is read again.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat locked;
    bool locking = false;
    if (fd >= 0 && fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && (held == nullptr || !held->Holds(path))) {
      // Where the file system keeps no such locks, none is taken and the
      // file is read as it is.
      if (Err err = LockOpenFile(fd, LOCK_SH, path, kLockWait, &locking)) {
        close(fd);
        // A change's load (it holds its own lock) refused outright ends it
        // with nothing changed; a hold elsewhere is told as for any load.
        const auto* lock = As<LockError>(err);
        return held != nullptr && lock != nullptr && !lock->held() ? ChangeRefused(err) : AnotherRun(err, "");
      }
    }
    // Read at every run, so it must neither hang (a FIFO put in its place)
    // nor fill memory (a device): only a regular file of sane size is read.
    InputFile file;
    Err err = file.Open(path, /*pipes=*/false);
    if (!err) err = file.ReadAll(kMaxInputBytes, &data);
    const bool replaced = locking && !StillTheFile(path, locked);
    if (fd >= 0) close(fd);
    if (err) {
      if (file.open_errno() == ENOENT) return nullptr;
      return err;
    }
    if (!replaced || std::chrono::steady_clock::now() >= deadline) break;
  }

  Config cfg;
  if (Err err = cfg.UnmarshalJSON(data)) return err;
  *out = std::move(cfg);
  return nullptr;
}

Err SaveConfig(const Config* cfg, const FileLock* held) {
  if (cfg == nullptr) return nullptr;
  std::string path;
  if (Err err = GetConfigPath(&path)) return err;

  std::string compact, text;
  if (Err err = cfg->MarshalJSON(&compact)) return err;
  if (Err err = json::Indent(compact, &text)) return err;

  std::string target = resolvePath(path).path;
  if (Err err = MakeDirs(DirName(target))) return err;
  return ChangeRefused(WriteFileAtomically(target, text, held));
}

Err LockConfig(FileLock* lock) {
  std::string path;
  if (Err err = GetConfigPath(&path)) return err;
  std::string target = resolvePath(path).path;
  std::string dir = DirName(target);
  if (Err err = MakeDirs(dir)) return err;
  // Where no file can be made beside it, a save writes the file in place
  // (WriteFileAtomically) rather than renaming over it, so the file itself
  // can then carry the lock.
  const bool in_place = access(dir.c_str(), W_OK) != 0 && access(target.c_str(), W_OK) == 0;
  Err err = in_place ? lock->Acquire(target, FileLock::Kind::kExistingFile, kLockWait)
                     : lock->Acquire(target + ".lock", FileLock::Kind::kLockFile, kLockWait);
  return ChangeRefused(err);
}

}  // namespace dux::cli

#include "cli/commands/configfile.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "cli/commands/fd_write.h"
#include "cli/commands/io.h"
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

// The file a save must replace: when the configuration path is a symbolic
// link (a managed dotfile, say), the link's target, so that the link stays.
std::string SaveTarget(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path current = path;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) break;
    fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current.lexically_normal().string();
}

// Writes data at offset 0 and on, whatever the file's current offset.
Err WriteAllAt(int fd, const std::string& data, const std::string& path) {
  if (int e = writeFully(fd, data, 0)) return PathError("write", path, e);
  return nullptr;
}

Err ReadAllAt(int fd, const std::string& path, std::string* out) {
  char buf[8192];
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(out->size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("read", path, errno);
    }
    if (n == 0) return nullptr;
    out->append(buf, static_cast<size_t>(n));
  }
}

// A file-size limit (ulimit -f) is met before any byte is written: met
// part-way, it would raise SIGXFSZ, which ends the run unless ignored and
// would leave a cut file, or a temporary one, behind.
Err CheckFileSizeLimit(const std::string& path, size_t size) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    return PathError("write", path, EFBIG);
  }
  return nullptr;
}

// Writes data over old, the file's whole text, so that it ends up as one or
// the other. Room for a longer text is taken first, so a full disk shows
// before any of the old text is overwritten; the new text then goes over the
// old from the start, and the file is cut to the new length only once all
// of it is written. Should a write still fail, the part of the old text
// overwritten is written back, into room the file already had, and the file
// cut to the old length again.
Err Overwrite(int fd, const std::string& path, const std::string& old, const std::string& data) {
  if (data.size() > old.size() && fallocate(fd, 0, 0, static_cast<off_t>(data.size())) != 0) {
    const int saved = errno;
    // A file system that cannot reserve room goes on; a full disk is then
    // met while writing, and undone below.
    if (saved != EOPNOTSUPP && saved != ENOSYS) {
      if (ftruncate(fd, static_cast<off_t>(old.size())) != 0) {
        // Only reserved room is left past the old text, if anything.
      }
      return PathError("write", path, saved);
    }
  }
  Err err = WriteAllAt(fd, data, path);
  if (!err && ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = PathError("truncate", path, errno);
  // Should this fail as well, nothing better is left to do; the first error
  // is the one to report.
  if (err && WriteAllAt(fd, old.substr(0, std::min(old.size(), data.size())), path) == nullptr &&
      ftruncate(fd, static_cast<off_t>(old.size())) != 0) {
  }
  return err;
}

}  // namespace

Err WriteFileInPlace(const std::string& path, const std::string& data, const FileLock* held) {
  if (Err err = CheckFileSizeLimit(path, data.size())) return err;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return PathError("open", path, errno);
  // Readers hold the file's own lock, shared, while they read it (see
  // LoadConfig), so none sees it half-written; a change that locks the file
  // itself holds it already.
  Err err;
  if (held == nullptr || !held->Holds(path)) err = LockOpenFile(fd, LOCK_EX, path, kLockWait);
  std::string old;
  if (!err) err = ReadAllAt(fd, path, &old);
  if (!err) err = Overwrite(fd, path, old, data);
  if (close(fd) != 0 && !err) err = PathError("close", path, errno);
  return err;
}

namespace {

// The names of the extended attributes of the file at path, or of fd when
// path is empty; none where the file system has no such attributes.
bool ListAttributes(const std::string& path, int fd, std::vector<std::string>* out) {
  out->clear();
  std::string names;
  for (;;) {
    ssize_t n = path.empty() ? flistxattr(fd, nullptr, 0) : listxattr(path.c_str(), nullptr, 0);
    if (n < 0) return errno == ENOTSUP;
    names.resize(static_cast<size_t>(n));
    n = path.empty() ? flistxattr(fd, names.data(), names.size()) : listxattr(path.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
  }
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find('\0', at);
    if (end == std::string::npos) end = names.size();
    out->push_back(names.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

bool GetAttribute(const std::string& path, int fd, const std::string& name, std::string* out) {
  for (;;) {
    ssize_t n =
        path.empty() ? fgetxattr(fd, name.c_str(), nullptr, 0) : getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (n < 0) return false;
    out->resize(static_cast<size_t>(n));
    n = path.empty() ? fgetxattr(fd, name.c_str(), out->data(), out->size())
                     : getxattr(path.c_str(), name.c_str(), out->data(), out->size());
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Gives the file open as fd exactly the extended attributes of the file at
// path, ACLs among them: those it has (a directory's default ACL passes one
// on to a new file) and not those it lacks. False when that cannot be done,
// an attribute that only the system or its owner may set, say.
bool CarryAttributes(const std::string& path, int fd) {
  std::vector<std::string> want, have;
  if (!ListAttributes(path, -1, &want) || !ListAttributes("", fd, &have)) return false;
  for (const std::string& name : have) {
    if (std::find(want.begin(), want.end(), name) == want.end() && fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const std::string& name : want) {
    std::string value, current;
    if (!GetAttribute(path, -1, name, &value)) return false;
    if (GetAttribute("", fd, name, &current) && current == value) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// The inode flags (chattr) an owner may set, which a new file does not take
// from the one it replaces.
constexpr int kCarriedFlags =
    FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL | FS_COMPR_FL | FS_NOCOMP_FL | FS_NOCOW_FL | FS_SECRM_FL | FS_UNRM_FL;

// Gives the file open as fd, still empty, those flags of the file at path;
// false when that cannot be done.
bool CarryFlags(const std::string& path, int fd) {
  int want = 0;
  int from = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (from < 0) return true;  // not readable: no flags to be seen either
  const bool known = ioctl(from, FS_IOC_GETFLAGS, &want) == 0;
  close(from);
  if (!known || (want & kCarriedFlags) == 0) return true;  // a file system without them, or none set
  int have = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &have) != 0) return false;
  if ((have & kCarriedFlags) == (want & kCarriedFlags)) return true;
  int set = (have & ~kCarriedFlags) | (want & kCarriedFlags);
  return ioctl(fd, FS_IOC_SETFLAGS, &set) == 0 && ioctl(fd, FS_IOC_GETFLAGS, &have) == 0 &&
         (have & kCarriedFlags) == (want & kCarriedFlags);
}

// Whether the file open as fd has the owner, group and mode of old.
bool SameOwnerAndMode(int fd, const struct stat& old) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid &&
         (st.st_mode & 07777) == (old.st_mode & 07777);
}

// Replaces the file as a whole: the new text goes to a temporary file beside
// it, reaches the disk, and is then renamed over the old one. A failure at
// any point leaves the old file exactly as it was, never half-written.
//
// A rename makes a new file of the name, so where the new file cannot be
// made the old one's equal (another owner's file, extended attributes or
// flags that cannot be carried over, a second name by a hard link) or the
// rename is refused (a file mounted on its own, as a container mounts one),
// the text is written into the file in place instead.
Err WriteFileAtomically(const std::string& path, const std::string& data, const FileLock* held) {
  if (Err err = CheckFileSizeLimit(path, data.size())) return err;
  mode_t mode = 0600;
  bool exists = false;
  struct stat old;
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
    exists = true;
    // Replacing by rename would go through a file its owner made read-only;
    // refuse exactly when writing into it would have been refused.
    if (access(path.c_str(), W_OK) != 0) return PathError("open", path, errno);
    if (old.st_nlink > 1) return WriteFileInPlace(path, data, held);
  }

  std::string dir = DirName(path);
  std::string tmp = dir + "/" + std::filesystem::path(path).filename().string() + ".tmp-XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    int saved = errno;
    if ((saved == EACCES || saved == EPERM) && access(path.c_str(), W_OK) == 0) {
      return WriteFileInPlace(path, data, held);
    }
    return PathError("open", path, saved);
  }

  auto drop = [&] {
    close(fd);
    unlink(tmp.c_str());
  };
  auto fail = [&](Err err) {
    drop();
    return err;
  };
  // Owner first: a change of owner clears the set-ID bits of the mode.
  if (exists && (old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Checked below with the rest.
  }
  if (fchmod(fd, mode) != 0) return fail(PathError("chmod", path, errno));
  if (exists && !(CarryAttributes(path, fd) && CarryFlags(path, fd) && SameOwnerAndMode(fd, old))) {
    drop();
    return WriteFileInPlace(path, data, held);
  }
  if (Err err = WriteAllAt(fd, data, path)) return fail(err);
  if (fsync(fd) != 0) return fail(PathError("sync", path, errno));
  if (close(fd) != 0) {
    int saved = errno;
    unlink(tmp.c_str());
    return PathError("close", path, saved);
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    unlink(tmp.c_str());
    if (exists) return WriteFileInPlace(path, data, held);
    return Errorf("rename " + tmp + " " + path + ": " + ErrnoText(saved));
  }
  // Make the rename itself durable; the file is already complete either way.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return nullptr;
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
  if (err && As<LockHeldError>(err) != nullptr) {
    return Wrap("configuration is being changed by another run" + std::string(what) + ": ", err);
  }
  return err;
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
    // A save in place holds the file's own lock (see WriteFileInPlace):
    // reading under it, shared, never meets a text half-written. A save by
    // rename needs no such care, as the name always holds a whole file; but
    // a file read under one lock must be the file the name still holds
    // once read, else it is read again.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat locked;
    bool locking = false;
    if (fd >= 0 && fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && (held == nullptr || !held->Holds(path))) {
      Err err = LockOpenFile(fd, LOCK_SH, path, kLockWait);
      if (err && As<LockHeldError>(err) != nullptr) {
        close(fd);
        return AnotherRun(err, "");
      }
      // Where the file system has no such locks, the file is read as it is.
      locking = err == nullptr;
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

  std::string target = SaveTarget(path);
  if (Err err = MakeDirs(DirName(target))) return err;
  return AnotherRun(WriteFileAtomically(target, text, held), "; nothing was changed");
}

Err LockConfig(FileLock* lock) {
  std::string path;
  if (Err err = GetConfigPath(&path)) return err;
  std::string target = SaveTarget(path);
  std::string dir = DirName(target);
  if (Err err = MakeDirs(dir)) return err;
  // Where no file can be made beside it, a save writes the file in place
  // (WriteFileAtomically) rather than renaming over it, so the file itself
  // can then carry the lock.
  const bool in_place = access(dir.c_str(), W_OK) != 0 && access(target.c_str(), W_OK) == 0;
  Err err = in_place ? lock->Acquire(target, FileLock::Kind::kExistingFile, kLockWait)
                     : lock->Acquire(target + ".lock", FileLock::Kind::kLockFile, kLockWait);
  return AnotherRun(err, "; nothing was changed");
}

}  // namespace dux::cli

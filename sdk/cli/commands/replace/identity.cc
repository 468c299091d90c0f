#include "cli/commands/replace/identity.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace dux::cli {
namespace {

// The inode flags (chattr) an owner may set, which a new file does not take
// from the one it replaces.
constexpr int kCarriedFlags =
    FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL | FS_COMPR_FL | FS_NOCOMP_FL | FS_NOCOW_FL | FS_SECRM_FL | FS_UNRM_FL;

constexpr const char* kCapabilities = "security.capability";

// The names of fd's extended attributes; none where the file system has
// no such attributes.
bool ListAttributes(int fd, std::vector<std::string>* out) {
  out->clear();
  std::string names;
  for (int attempt = 0;; ++attempt) {
    ssize_t n = flistxattr(fd, nullptr, 0);
    if (n < 0) return errno == ENOTSUP;
    names.resize(static_cast<size_t>(n));
    n = flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      break;
    }
    // ERANGE: one was added meanwhile.
    if (errno != ERANGE || attempt == 2) return false;
  }
  for (size_t at = 0; at < names.size();) {
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (!name.empty()) out->push_back(std::move(name));
  }
  return true;
}

bool GetAttribute(int fd, const std::string& name, std::string* out) {
  for (int attempt = 0;; ++attempt) {
    ssize_t n = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (n < 0) return false;
    out->resize(static_cast<size_t>(n));
    n = fgetxattr(fd, name.c_str(), out->data(), out->size());
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return true;
    }
    if (errno != ERANGE || attempt == 2) return false;
  }
}

// Where the file system keeps no such flags, there are none.
int CarriedFlags(int fd) {
  int flags = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags & kCarriedFlags : 0;
}

}  // namespace

bool ReadIdentity(int fd, FileIdentity* out) {
  struct stat st;
  std::vector<std::string> names;
  if (fstat(fd, &st) != 0 || !ListAttributes(fd, &names)) return false;
  *out = FileIdentity{};
  out->uid = st.st_uid;
  out->gid = st.st_gid;
  out->mode = st.st_mode & 07777;
  for (const std::string& name : names) {
    if (name == kCapabilities) continue;
    if (!GetAttribute(fd, name, &out->attributes[name])) return false;
  }
  out->flags = CarriedFlags(fd);
  return true;
}

bool ReadIdentity(const std::string& path, FileIdentity* out) {
  // Opened for reading only, as the attributes and flags are read through a
  // descriptor; a file its owner may write but not read is still replaced.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int fdw = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fdw < 0) return false;
    const bool read = ReadIdentity(fdw, out);
    close(fdw);
    return read;
  }
  const bool read = ReadIdentity(fd, out);
  close(fd);
  return read;
}

bool PutIdentity(int fd, const FileIdentity& want) {
  FileIdentity have;
  if (!ReadIdentity(fd, &have)) return false;
  // The owner first: a change of owner clears the set-ID bits of the mode.
  if ((have.uid != want.uid || have.gid != want.gid) && fchown(fd, want.uid, want.gid) != 0) return false;
  for (const auto& [name, value] : have.attributes) {
    if (!want.attributes.contains(name) && fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const auto& [name, value] : want.attributes) {
    const auto now = have.attributes.find(name);
    if (now != have.attributes.end() && now->second == value) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  // After the ACL, whose mask the mode's group bits then set to the same.
  if (fchmod(fd, want.mode) != 0) return false;
  if (have.flags != want.flags) {
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = (flags & ~kCarriedFlags) | want.flags;
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) return false;
  }
  return ReadIdentity(fd, &have) && have == want;
}

bool DropACL(int fd) {
  return fremovexattr(fd, "system.posix_acl_access") == 0 || errno == ENODATA || errno == ENOTSUP;
}

}  // namespace dux::cli

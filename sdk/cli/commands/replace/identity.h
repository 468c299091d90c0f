// What makes a file the file it is, beside its content: owner, group, mode,
// extended attributes (ACLs and security labels among them) and the inode
// flags its owner may set. A file that replaces another by a rename must
// carry all of it, or the replacement is not the same file.
#ifndef DUX_CLI_REPLACE_IDENTITY_H_
#define DUX_CLI_REPLACE_IDENTITY_H_

#include <sys/types.h>

#include <map>
#include <string>

namespace dux::cli {

struct FileIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;  // the permission and set-ID bits
  /// Name to value. The file capabilities are left out: the kernel drops
  /// them from a file that is written, so no replacement keeps them.
  std::map<std::string, std::string> attributes;
  /// The carried inode flags (chattr) that are set.
  int flags = 0;

  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file open as fd; false when it cannot all be read.
bool ReadIdentity(int fd, FileIdentity* out);
/// The identity of the (regular) file at path, opened for that without
/// waiting; where it may not be opened, its flags count as none.
bool ReadIdentity(const std::string& path, FileIdentity* out);
/// Gives the file open as fd exactly that identity; whether it then has it.
bool PutIdentity(int fd, const FileIdentity& want);
/// Takes the access ACL off the file open as fd (a directory's default ACL
/// passes one on to a new file), leaving its mode alone; false when it
/// stays.
bool DropACL(int fd);

}  // namespace dux::cli

#endif  // DUX_CLI_REPLACE_IDENTITY_H_

// Files of this run's own that a replacement makes on its way: named ones
// beside a target, removed on any signal that ends the run, and ones with
// no name, in a folder or in memory.
#ifndef DUX_CLI_REPLACE_RUN_FILES_H_
#define DUX_CLI_REPLACE_RUN_FILES_H_

#include <sys/types.h>

#include <string>

#include "cli/commands/replace/signal_cleanup.h"

namespace dux::cli {

/// The folder of path: "." for a name alone.
std::string DirOf(const std::string& path);
/// Makes a file of this run's own in dir, named after the target, with mode
/// (which may only narrow it); removed on a signal from its creation on.
/// Returns 0 or the errno.
int MakeTemporary(const std::string& dir, const std::string& target, mode_t mode, SignalCleanup& cleanup, int* fd,
                  std::string* path);
/// Removes a file MakeTemporary made, and closes it.
void RemoveTemporary(int fd, const std::string& path, SignalCleanup& cleanup);
/// A file only this run can reach, for content that must stay out of any
/// directory. Returns 0 or the errno.
int MakeMemoryFile(int* fd);
/// A file of this run's own in dir that has no name. Returns 0 or the errno.
int MakeUnnamedFile(const std::string& dir, const std::string& target, int* fd);
/// Where a download's body waits when its target's folder admits no file:
/// TMPDIR, else /tmp.
std::string SpoolDir();

}  // namespace dux::cli

#endif  // DUX_CLI_REPLACE_RUN_FILES_H_

// Real file systems of a test's own: an image mounted through a loop
// device (or a tmpfs), a memory cgroup to run a child in, and ways to leave
// a disk with little room. Each undoes itself at destruction, and a mount
// lives in a mount namespace of the test process's own, so a test that
// dies leaves no mount and no loop device behind.
#ifndef DUX_TESTS_SUPPORT_LOOP_MOUNT_H_
#define DUX_TESTS_SUPPORT_LOOP_MOUNT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_util.h"

// Skips the test when a Made (a LoopMount, a MemoryCgroup) was not made,
// naming why; a missing mkfs tool fails it where every tool is required
// (see DUX_SKIP_WITHOUT_TOOL). A statement, for use in the test body.
#define DUX_SKIP_UNLESS_MADE(thing)                                    \
  do {                                                                 \
    if (!(thing).made()) {                                             \
      if ((thing).toolMissing()) DUX_SKIP_WITHOUT_TOOL((thing).why()); \
      GTEST_SKIP() << (thing).why();                                   \
    }                                                                  \
  } while (0)

namespace dux::testing {

/// How a command run by RunTool ended: its exit status (127 when it could
/// not be started, 128 + the signal's number when one ended it) and what it
/// wrote to its standard output and error, in order.
struct ToolRun {
  int status = -1;
  std::string output;
};

/// Runs argv (argv[0] looked up on PATH) with standard input /dev/null.
ToolRun RunTool(const std::vector<std::string>& argv);

/// Puts this thread, and every child it starts from then on, in a mount
/// namespace of its own whose mounts propagate nowhere: done once a
/// process. "" once it is, else why it cannot be.
std::string PrivateMounts();

/// What a test needs made before it runs (DUX_SKIP_UNLESS_MADE): made, or
/// why not.
class Made {
 public:
  bool made() const { return why_.empty(); }
  /// Why it was not made, "" when it was.
  const std::string& why() const { return why_; }
  /// Whether that is for want of a tool scripts/setup.sh installs, rather
  /// than for what this machine or its kernel allows.
  bool toolMissing() const { return toolMissing_; }

 protected:
  std::string why_;
  bool toolMissing_ = false;
};

/// A new file system mounted on a directory for the life of the object.
class LoopMount : public Made {
 public:
  /// type is "btrfs", "ext3", "ext4" or "xfs", on a loop device over a
  /// sparse image of mib MiB beside dir (XFS needs 300 at least; the
  /// image is gone as soon as the device holds it), or "tmpfs" of that
  /// size. dir is made when missing. options go to mkfs ({"-m",
  /// "reflink=0"}, say); flags to mount(2) (MS_RDONLY, say).
  LoopMount(const std::string& type, const std::string& dir, int mib, const std::vector<std::string>& options = {},
            unsigned long flags = 0);
  ~LoopMount();
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

/// The bytes the file system under path has free for anyone's new data,
/// once what was written there is on disk (a copy-on-write one frees old
/// blocks only then).
int64_t FreeBytes(const std::string& path);

/// Grows or shrinks the file filler (made if missing) until the file
/// system it is on has free bytes left, within 64 KiB. "" once it has,
/// else why it could not.
std::string LeaveFree(const std::string& filler, int64_t free);

/// Runs the btrfs command with args: "" when it succeeds, else the command
/// line, its status and its output.
std::string Btrfs(const std::vector<std::string>& args);

/// The bytes the btrfs subvolume at path refers to by its quota group,
/// once on disk; -1, with the reason in *why, when it cannot be told.
int64_t QgroupReferenced(const std::string& subvolume, std::string* why);

/// A memory cgroup of its own under the test process's, limited to mib
/// MiB (swap included where that can be limited), for a child to run in;
/// removed at destruction, which must come once the child has ended.
class MemoryCgroup : public Made {
 public:
  explicit MemoryCgroup(int mib);
  ~MemoryCgroup();
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  /// A command to start a run through (DuxProcess::Options::wrapper): it
  /// joins the cgroup, then becomes the run.
  std::vector<std::string> Wrapper() const;
  /// How many times a process in it was killed for its limit, as the
  /// kernel counts them; -1 where it does not tell.
  int64_t OomKills() const;

 private:
  std::string dir_;
  bool v2_ = false;
};

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_LOOP_MOUNT_H_

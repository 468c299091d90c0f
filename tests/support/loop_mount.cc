/*
 * Builds the scratch storage and limits that tests run against. RunTool spawns a helper program
 * and captures its exit status and output; LoopMount uses it to run mkfs on a sparse image, attach
 * that image to a free loop device and mount it, while Btrfs and QgroupReferenced use it to drive
 * the btrfs tool. LoopMount calls PrivateMounts first, so its mounts land in the process's own
 * namespace, and it records a reason in why_ at the first step that fails. FreeBytes and LeaveFree
 * sync, measure and then pad a file system to a chosen amount of free room. MemoryCgroup finds the
 * process's memory cgroup in /proc/self/cgroup, makes a limited child cgroup under it (v1 or v2),
 * and hands back a shell wrapper that moves a command into it.
 */
#include "support/loop_mount.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

extern char** environ;

namespace dux::testing {
namespace {

std::string Errno(int e) { return std::strerror(e); }

std::string Joined(const std::vector<std::string>& argv) {
  std::string line;
  // Joins with single spaces and no quoting: the result is meant for messages, not to be run
  // again.
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  return line;
}

// Writes text into a file that exists (a cgroup's control file): 0 or the
// errno.
int Put(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Anything short of the whole text in one write counts as failure, returned as an errno value.
  const int e = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : errno;
  ::close(fd);
  return e;
}

std::string FirstLine(const std::string& text) {
  // Skips leading spaces and newlines; when no newline follows, find gives npos and substr takes
  // the rest. Example: "\n  error: x\nmore" gives "error: x", and blank text gives "".
  const size_t start = text.find_first_not_of(" \n");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find('\n', start) - start);
}

// The number after `key ` in a cgroup's file of key-value lines; -1 when
// missing.
int64_t Counter(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string name;
  int64_t value = 0;
  // Reads whitespace-separated name/value pairs; a value that is not a number stops the loop, so
  // any key after it reads as missing (-1). A memory.events line "oom_kill 3" gives 3.
  while (in >> name >> value) {
    if (name == key) return value;
  }
  return -1;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv) {
  ToolRun run;
  int out[2];
  // With no argv or no pipe, status stays -1 and output empty, which differs from the 127 of a
  // program that could not start.
  if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return run;
  std::vector<std::string> args = argv;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads /dev/null, so a tool that prompts gets end of file at once. Stdout and stderr
  // share the pipe's write end, so their output interleaves in the order written. dup2 clears
  // close-on-exec on fds 1 and 2, so only those copies survive exec.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // The administrator's tools (mkfs.*) live in the sbin folders, which a
  // user's PATH may leave out.
  std::vector<std::string> tries = {args[0]};
  // A bare name is tried as given (searched on PATH), then in /usr/sbin and /sbin; a name
  // containing a slash is tried only as it is.
  if (args[0].find('/') == std::string::npos) tries.insert(tries.end(), {"/usr/sbin/" + args[0], "/sbin/" + args[0]});
  pid_t pid = -1;
  int e = ENOENT;
  for (const std::string& program : tries) {
    args[0] = program;
    std::vector<char*> cargv;
    // cargv points into args, so args must not be resized while cargv is used; args[0] is
    // rewritten on each try, so the child sees the path actually run.
    for (std::string& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    e = posix_spawnp(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
    // Only "not found" moves on to the next candidate; success or any other error ends the search.
    // If all candidates are missing, e stays ENOENT.
    if (e != ENOENT) break;
  }
  // The parent then closes its write end; otherwise its own copy would keep the pipe open and the
  // read loop would never see end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (e != 0) {
    ::close(out[0]);
    // 127 matches a shell's "command not found"; LoopMount reads this status as a missing tool.
    run.status = 127;
    run.output = argv[0] + ": " + Errno(e);
    return run;
  }
  char buf[4096];
  // Reads to end of file and retries on EINTR; a read error ends the loop, keeping what was read
  // so far.
  for (;;) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // Waits only after the pipe is drained, since a child blocked on a full pipe would never exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Example: exit(1) gives 1; being killed by SIGKILL (9) gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::string PrivateMounts() {
  // The lambda runs once, on the first call, and its result is cached, so unshare is never
  // retried; a later call from another thread gets the same answer without entering the namespace
  // itself.
  static const std::string why = []() -> std::string {
    if (geteuid() != 0) return "needs root, to mount a file system";
    if (unshare(CLONE_NEWNS) != 0) return "no mount namespace of its own: " + Errno(errno);
    // Making / recursively private stops mounts made here from propagating to other namespaces
    // through shared peer groups.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return "mounts that stay private refused: " + Errno(errno);
    }
    return "";
  }();
  return why;
}

LoopMount::LoopMount(const std::string& type, const std::string& dir, int mib, const std::vector<std::string>& options,
                     unsigned long flags)
    : dir_(dir) {
  // Checked first: without the private namespace no directory, image or mount is made.
  why_ = PrivateMounts();
  if (!why_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) {
    why_ = "cannot make " + dir_ + ": " + ec.message();
    return;
  }
  // tmpfs needs no image or loop device, and its size goes as a mount option: mib 64 gives
  // "size=64m".
  if (type == "tmpfs") {
    const std::string options = "size=" + std::to_string(mib) + "m";
    if (mount("tmpfs", dir_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      why_ = "mount -t tmpfs on " + dir_ + " refused: " + Errno(errno);
      return;
    }
    mounted_ = true;
    return;
  }

  // Every check that needs no image first: a machine without loop devices
  // skips before any mkfs runs.
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) {
    why_ = "no loop devices here: /dev/loop-control: " + Errno(errno);
    return;
  }
  std::vector<std::string> mkfs;
  if (type == "btrfs" || type == "xfs") {
    // -q keeps the captured output short; -f or -F makes mkfs proceed on a regular file without
    // refusing or asking.
    mkfs = {"mkfs." + type, "-q", "-f"};
  } else if (type == "ext3" || type == "ext4") {
    // No blocks kept for root, who runs these tests: the room left is the
    // room any writer has.
    mkfs = {"mkfs." + type, "-q", "-F", "-m", "0"};
  } else {
    ::close(control);
    // Any non-empty why_ makes made() false. control is closed here because no later code reaches
    // its close.
    why_ = "no way to make a file system of type " + type;
    return;
  }
  const std::string image = dir_ + ".img";
  int imageFd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // ftruncate makes the image sparse: mib << 20 bytes long (300 gives 314572800), with no blocks
  // used until they are written.
  if (imageFd < 0 || ::ftruncate(imageFd, static_cast<off_t>(mib) << 20) != 0) {
    why_ = "cannot make the image " + image + ": " + Errno(errno);
    if (imageFd >= 0) ::close(imageFd);
    ::unlink(image.c_str());
    ::close(control);
    return;
  }
  // The caller's options go before the image path, which comes last on the mkfs command line.
  mkfs.insert(mkfs.end(), options.begin(), options.end());
  mkfs.push_back(image);
  const ToolRun made = RunTool(mkfs);
  if (made.status != 0) {
    // Only a tool that could not be started counts as missing; a mkfs that ran and failed leaves
    // toolMissing_ false, so the test is skipped rather than failed.
    toolMissing_ = made.status == 127;
    why_ = Joined(mkfs) + " failed (status " + std::to_string(made.status) + "): " + FirstLine(made.output);
    ::close(imageFd);
    ::unlink(image.c_str());
    ::close(control);
    return;
  }

  // A free device may be taken by another process before it is set up:
  // another is then asked for.
  int loop = -1;
  std::string device;
  // At most 32 tries. The loop ends at the first device set up (loop >= 0) or at any error other
  // than EBUSY, which sets why_.
  for (int attempt = 0; attempt < 32 && why_.empty() && loop < 0; ++attempt) {
    // Returns the number of a free device and allocates one when none is free: 3 gives /dev/loop3.
    const int n = ioctl(control, LOOP_CTL_GET_FREE);
    if (n < 0) {
      why_ = "no free loop device: " + Errno(errno);
      break;
    }
    device = "/dev/loop" + std::to_string(n);
    loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) {
      why_ = "cannot open " + device + ": " + Errno(errno);
      break;
    }
    // Cleared once unmounted: the device goes with the mount, however the
    // test ends.
    struct loop_config config {};
    // LOOP_CONFIGURE binds the image and sets the autoclear flag in one call, so the device is
    // never bound without the flag.
    config.fd = static_cast<__u32>(imageFd);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    int e = ioctl(loop, LOOP_CONFIGURE, &config) == 0 ? 0 : errno;
    if (e == EINVAL || e == ENOTTY) {
      // A kernel older than 5.8: the same in two steps.
      struct loop_info64 info {};
      info.lo_flags = LO_FLAGS_AUTOCLEAR;
      e = ioctl(loop, LOOP_SET_FD, imageFd) == 0 ? 0 : errno;
      if (e == 0 && ioctl(loop, LOOP_SET_STATUS64, &info) != 0) {
        e = errno;
        // Unbinds the image again, so the device is free for another attempt or another process.
        ioctl(loop, LOOP_CLR_FD, 0);
      }
    }
    // EBUSY means another process took the device after GET_FREE; why_ stays empty and the loop
    // asks for another device.
    if (e != 0) {
      ::close(std::exchange(loop, -1));
      if (e != EBUSY) why_ = "cannot set up " + device + " over " + image + ": " + Errno(e);
    }
  }
  ::close(control);
  ::close(imageFd);
  // The device holds the image: it is freed with the device.
  ::unlink(image.c_str());
  // Reached with no device either after an error (why_ set) or after 32 EBUSY results in a row.
  if (loop < 0) {
    if (why_.empty()) why_ = "every free loop device was taken first";
    return;
  }
  // The descriptor is closed afterwards in either case: a mount keeps the device in use, and after
  // a failed mount autoclear releases the device once this last descriptor closes.
  if (mount(device.c_str(), dir_.c_str(), type.c_str(), flags, nullptr) != 0) {
    why_ = "mount -t " + type + " " + device + " on " + dir_ + " refused: " + Errno(errno);
  } else {
    mounted_ = true;
  }
  ::close(loop);
}

LoopMount::~LoopMount() {
  if (!mounted_) return;
  // Something still open there (a test's own file) keeps it busy: it then
  // goes once that is closed.
  if (umount2(dir_.c_str(), 0) != 0) umount2(dir_.c_str(), MNT_DETACH);
}

int64_t FreeBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct statfs fs;
  // Syncing first makes blocks freed by copy-on-write or delayed allocation show in f_bavail, the
  // blocks free to unprivileged writers. Example: 1000 blocks of 4096 bytes give 4096000.
  const bool known = ::syncfs(fd) == 0 && ::fstatfs(fd, &fs) == 0;
  ::close(fd);
  return known ? static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_bsize) : -1;
}

std::string LeaveFree(const std::string& filler, int64_t free) {
  // 64 << 10 = 65536 bytes of slack either side of the target.
  constexpr int64_t kWithin = 64 << 10;
  const int fd = ::open(filler.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot make " + filler + ": " + Errno(errno);
  std::string why;
  // Each round's own metadata takes room too: a few rounds settle it.
  for (int round = 0; round < 8 && why.empty(); ++round) {
    struct statfs fs;
    struct stat st;
    if (::syncfs(fd) != 0 || ::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0) {
      why = "cannot tell the room under " + filler + ": " + Errno(errno);
      break;
    }
    const int64_t now = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_bsize);
    // A positive excess means too much room, so the filler grows by that much; a negative one
    // means too little, so it shrinks. Example: 10 MiB free with 4 MiB wanted gives a 6 MiB
    // excess, and the file grows by 6 MiB.
    const int64_t excess = now - free;
    if (excess >= -kWithin && excess <= kWithin) {
      ::close(fd);
      return "";
    }
    // The target file size. It is negative when even an empty filler would leave too little room:
    // a 1 MiB file with a -3 MiB excess gives -2 MiB.
    const off_t size = st.st_size + excess;
    if (size < 0) {
      why = "only " + std::to_string(now - st.st_size) + " bytes free under " + filler + ", fewer than the " +
            std::to_string(free) + " wanted";
    } else if (excess < 0) {
      if (::ftruncate(fd, size) != 0) why = "cannot shrink " + filler + ": " + Errno(errno);
    } else if (::fallocate(fd, 0, st.st_size, excess) != 0) {
      if (errno != EOPNOTSUPP) {
        why = "cannot grow " + filler + ": " + Errno(errno);
        break;
      }
      // A file system that cannot reserve room (ext3): written out.
      const std::string zeros(1 << 20, '\0');
      // Writes up to 1 MiB at a time until the file reaches size, each write bounded by what is
      // left; a short write advances by the bytes written, and EINTR retries the same offset.
      for (off_t at = st.st_size; at < size && why.empty();) {
        const ssize_t n = ::pwrite(fd, zeros.data(), static_cast<size_t>(std::min<off_t>(zeros.size(), size - at)), at);
        if (n < 0 && errno != EINTR) why = "cannot fill " + filler + ": " + Errno(errno);
        if (n > 0) at += n;
      }
    }
  }
  // Reached after 8 rounds without landing within 64 KiB, or with why already set by an error.
  if (why.empty()) why = "the room under " + filler + " would not settle within " + std::to_string(kWithin) + " bytes";
  ::close(fd);
  return why;
}

std::string Btrfs(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"btrfs"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ToolRun run = RunTool(argv);
  if (run.status == 0) return "";
  return Joined(argv) + ": status " + std::to_string(run.status) + ": " + FirstLine(run.output);
}

int64_t QgroupReferenced(const std::string& subvolume, std::string* why) {
  // FreeBytes is called for its syncfs, so the quota counters include data just written; the
  // number of bytes it returns is not used.
  if (FreeBytes(subvolume) < 0) {
    *why = "cannot sync " + subvolume + ": " + Errno(errno);
    return -1;
  }
  const ToolRun run = RunTool({"btrfs", "qgroup", "show", "--raw", "-f", subvolume});
  std::istringstream lines(run.output);
  std::string line;
  // Takes the first line whose qgroup id starts with "0/" (a level-0 group); with --raw the second
  // field is the referenced byte count as a plain integer. A non-zero status, or no such line,
  // falls through to the error.
  while (run.status == 0 && std::getline(lines, line)) {
    if (!line.starts_with("0/")) continue;
    std::istringstream fields(line);
    std::string id;
    int64_t referenced = -1;
    if (fields >> id >> referenced) return referenced;
  }
  *why = "btrfs qgroup show " + subvolume + ": status " + std::to_string(run.status) + ": " + FirstLine(run.output);
  return -1;
}

MemoryCgroup::MemoryCgroup(int mib) {
  std::ifstream self("/proc/self/cgroup");
  std::string line, v1, v2;
  bool unified = false;
  while (std::getline(self, line)) {
    // Each line is id:controllers:path; a v1 memory line looks like "4:memory:/user.slice", the v2
    // one like "0::/user.slice".
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    // Wrapping the list in commas lets ",memory," match only the whole controller name, never part
    // of a longer one.
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (controllers.find(",memory,") != std::string::npos) v1 = "/sys/fs/cgroup/memory" + path;
    if (line.starts_with("0::")) {
      v2 = "/sys/fs/cgroup" + path;
      unified = true;
    }
  }
  const std::string limit = std::to_string(static_cast<int64_t>(mib) << 20);
  // The counter keeps names distinct within this process, and the pid keeps them distinct across
  // processes. Example: pid 4242 making its third cgroup gets /dux-test-4242-2.
  static std::atomic<int> made{0};
  const std::string name = "/dux-test-" + std::to_string(getpid()) + "-" + std::to_string(made++);
  // A v1 memory hierarchy is used whenever one is named, even where the unified hierarchy also
  // exists.
  if (!v1.empty()) {
    dir_ = v1 + name;
  } else if (unified && std::filesystem::exists("/sys/fs/cgroup/cgroup.controllers")) {
    // A child's memory may be limited only where its parent hands the
    // controller down, which a cgroup with processes of its own (this one)
    // may not do but at the top.
    v2_ = true;
    dir_ = v2 + name;
    std::ifstream handed(v2 + "/cgroup.subtree_control");
    std::string controllers((std::istreambuf_iterator<char>(handed)), std::istreambuf_iterator<char>());
    if (controllers.find("memory") == std::string::npos) {
      // Put returns an errno, and a non-zero one counts as failure; dir_ is cleared so the
      // destructor removes nothing.
      if (int e = Put(v2 + "/cgroup.subtree_control", "+memory")) {
        why_ = "the memory controller is not handed down to cgroups under " + v2 + ": " + Errno(e);
        dir_.clear();
        return;
      }
    }
  } else {
    why_ = "no memory cgroup named in /proc/self/cgroup";
    return;
  }
  // A test process killed outright leaves its cgroups behind: removed here
  // once their process is gone (one with a process in it stays).
  const std::string parent = dir_.substr(0, dir_.rfind('/'));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
    const std::string left = entry.path().filename();
    if (!left.starts_with("dux-test-")) continue;
    // Names are dux-test-<pid>-<n>; atoi starts after the 9-character prefix and stops at the next
    // dash, reading the pid.
    const pid_t owner = static_cast<pid_t>(std::atoi(left.c_str() + 9));
    // kill with signal 0 only tests whether the process exists, and ESRCH means it does not. rmdir
    // fails on a cgroup that still holds processes, so such a cgroup stays.
    if (owner > 0 && owner != getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) ::rmdir(entry.path().c_str());
  }
  if (::mkdir(dir_.c_str(), 0755) != 0) {
    why_ = "cannot make the cgroup " + dir_ + ": " + Errno(errno);
    dir_.clear();
    return;
  }
  const std::string file = v2_ ? "/memory.max" : "/memory.limit_in_bytes";
  // On this failure dir_ stays set, so the destructor still removes the empty cgroup.
  if (int e = Put(dir_ + file, limit)) {
    why_ = "cannot limit " + dir_ + file + ": " + Errno(e);
    return;
  }
  // Swap, where there is any and it is counted, must not take what the
  // limit keeps out; a missing file means none is.
  if (v2_) {
    Put(dir_ + "/memory.swap.max", "0");
  } else {
    // In v1, memsw limits memory and swap together, so setting it to the same limit leaves no room
    // for swap.
    Put(dir_ + "/memory.memsw.limit_in_bytes", limit);
  }
}

MemoryCgroup::~MemoryCgroup() {
  // rmdir fails while any process is still in the cgroup, which is why destruction must wait for
  // the child to end.
  if (!dir_.empty()) ::rmdir(dir_.c_str());
}

std::vector<std::string> MemoryCgroup::Wrapper() const {
  // sh -c takes "sh" as $0, so arguments appended after it become "$@". $$ is the shell's pid, and
  // writing it to cgroup.procs moves the shell into the cgroup; exec keeps that pid, so the
  // command runs under the limit. Example: Wrapper() plus {"prog", "-x"} runs "prog -x" in the
  // cgroup.
  return {"/bin/sh", "-c", "echo $$ > '" + dir_ + "/cgroup.procs' && exec \"$@\"", "sh"};
}

int64_t MemoryCgroup::OomKills() const {
  // In v2, memory.events counts oom_kill; in v1, memory.oom_control lists it only on kernels that
  // report it, and Counter returns -1 otherwise.
  return v2_ ? Counter(dir_ + "/memory.events", "oom_kill") : Counter(dir_ + "/memory.oom_control", "oom_kill");
}

}  // namespace dux::testing

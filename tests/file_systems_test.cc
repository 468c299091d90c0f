// A download into a file with other names (--output over a hard link), on
// real file systems, each an image of the test's own: btrfs, where the
// file may share its blocks with a reflinked copy or a snapshot and a
// quota may bind before the disk fills; ext3, ext4, XFS and tmpfs with
// their disks nearly full; a sparse target under a memory cgroup; and a
// TMPDIR that cannot be used. Whatever happens, the target ends with the
// whole new content or the whole old one, under every name, and nothing is
// left beside it or under TMPDIR.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/cli_test.h"
#include "support/download_file.h"
#include "support/loop_mount.h"
#include "support/process_run.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

// Content of n bytes that shares no byte with OldContent at any offset, so
// that a file holding some of each tells where one ends.
std::string NewContent(size_t n) {
  std::string body(n, '\0');
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('A' + i * 7919 % 26);
  return body;
}

// What the file at path holds, told against the two contents it may hold.
std::string Holds(const std::string& path, const std::string& old, const std::string& body) {
  if (!std::filesystem::exists(path)) return "no file";
  const std::string now = ReadFileOrEmpty(path);
  if (now == body) return "the new content";
  if (now == old) return "the old content";
  const size_t fromBody = std::mismatch(now.begin(), now.end(), body.begin(), body.end()).first - now.begin();
  size_t fromOld = fromBody;
  while (fromOld < now.size() && fromOld < old.size() && now[fromOld] == old[fromOld]) ++fromOld;
  return std::to_string(now.size()) + " bytes: the first " + std::to_string(fromBody) + " the new content's, then " +
         std::to_string(fromOld - fromBody) + " the old content's, then " + std::to_string(now.size() - fromOld) +
         " of neither (the old content is " + std::to_string(old.size()) + " bytes, the new " +
         std::to_string(body.size()) + ")";
}

// The ranges [begin, end) of the file at path that hold data, as
// SEEK_DATA and SEEK_HOLE tell them: a hole, or room reserved and never
// written, is none.
std::vector<std::pair<off_t, off_t>> DataRanges(const std::string& path) {
  std::vector<std::pair<off_t, off_t>> ranges;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ranges;
  // ext4 and XFS count room reserved and never written as data where a
  // read left its zeros in memory.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  for (off_t at = 0, data; (data = ::lseek(fd, at, SEEK_DATA)) >= 0;) {
    at = ::lseek(fd, data, SEEK_HOLE);
    ranges.emplace_back(data, at);
  }
  ::close(fd);
  return ranges;
}

// How a replacement may end: with the new content, or having failed with
// the old content, or either of the two.
enum class End { kNew, kOld, kEither };

// A row of a test that leaves the disk a given room before the run.
struct RoomCase {
  std::string name;
  int64_t free;  // before the run; -1 leaves the disk as made
  End end;
};

// Checks that the run ended whole, as `end` allows: status 0, nothing on
// standard error and every one of names holding body; or status 1, the one
// line "Error: write <target>: <reason>" and every name holding old, byte
// for byte.
void ExpectWhole(const CliResult& r, End end, const std::string& target, const std::string& reason,
                 const std::vector<std::string>& names, const std::string& old, const std::string& body) {
  if (end == End::kNew || (end == End::kEither && r.status == 0)) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& name : names) EXPECT_EQ(Holds(name, old, body), "the new content") << name;
  } else {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "Error: write " + target + ": " + reason + "\n");
    for (const std::string& name : names) EXPECT_EQ(Holds(name, old, body), "the old content") << name;
  }
}

// Skips a test that runs the program as another user where that cannot
// be: only root may, with setpriv (which a CI run must have).
#define DUX_SKIP_UNLESS_AS_CALLER()                                                                       \
  do {                                                                                                    \
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";                             \
    if (RunTool({"setpriv", "--version"}).status != 0) DUX_SKIP_WITHOUT_TOOL("setpriv is not available"); \
  } while (0)

// A sparse target of 20 MiB that holds 1 MiB of data, 2 MiB in, and a body
// of 5 MiB copied over it: the copy overwrites a hole of 2 MiB, the data
// and 2 MiB of the hole after it.
constexpr size_t kSparseSize = 20 << 20, kSparseDataAt = 2 << 20, kSparseData = 1 << 20, kSparseBody = 5 << 20;

// The sparse target's data.
std::string SparseData() { return OldContent(kSparseData); }

// A sparse target of size bytes that holds OldContent(data) at dataAt
// alone, and the bytes of the body copied over it.
struct Sparse {
  size_t size, dataAt, data, body;
};
constexpr Sparse kSparse = {kSparseSize, kSparseDataAt, kSparseData, kSparseBody};

// A file system of a test's own: its type, the MiB of its image and the
// options mkfs gets.
struct Disk {
  std::string type;
  int mib;
  std::vector<std::string> mkfs;
};

class FileSystemsTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    mnt_ = home() + "/mnt";
    spool_ = home() + "/spool";
    std::filesystem::create_directory(spool_);
  }

  // A run of the built program that downloads body into target, with
  // TMPDIR as given.
  CliResult Download(const std::string& target, const std::string& body, const std::string& tmpdir,
                     DuxProcess::Options options = {}) {
    server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
    options.environment.push_back("TMPDIR=" + tmpdir);
    return DuxProcess(DownloadArgs(server.URL(), target), home(), options).Wait();
  }

  // Writes old as dir/f with a second name, dir/other, so that a download
  // over it is copied in place; its path.
  std::string Linked(const std::string& dir, const std::string& old) {
    std::filesystem::create_directories(dir);
    const std::string target = dir + "/f";
    WriteFile(std::filesystem::relative(target, home()), old);
    EXPECT_EQ(link(target.c_str(), (dir + "/other").c_str()), 0) << strerror(errno);
    return target;
  }

  // Makes dir/f a sparse file of size bytes that holds data at offset at
  // alone, on disk, with a second name, dir/other; its path in *target.
  // For ASSERT_NO_FATAL_FAILURE.
  static void LinkedSparse(const std::string& dir, size_t size, size_t at, const std::string& data,
                           std::string* target) {
    std::filesystem::create_directories(dir);
    *target = dir + "/f";
    const int fd = ::open(target->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << strerror(errno);
    // The length first: a write that grew the file could have the file
    // system take room past its end, which the length would then take in.
    const bool written =
        ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
        ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(data.size()) &&
        ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    ASSERT_TRUE(written) << strerror(e);
    ASSERT_EQ(link(target->c_str(), (dir + "/other").c_str()), 0) << strerror(errno);
  }

  // Has the target's owner reserve room for len bytes of it from at on
  // (fallocate, keeping its length): SEEK_DATA tells that room as a hole.
  // For ASSERT_NO_FATAL_FAILURE.
  static void OwnerReserves(const std::string& target, off_t at, off_t len) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << strerror(errno);
    const int reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, len);
    const int e = errno;
    ::close(fd);
    ASSERT_EQ(reserved, 0) << strerror(e);
  }

  // Downloads a body of kSparseBody bytes over target, the sparse target
  // LinkedSparse made of kSparseSize bytes holding SparseData at
  // kSparseDataAt (or one of the shape given), the write into it numbered
  // failing (from 1; 0 for none) failing (failing_disk). Checks that the run
  // fails for reason and gives back all the room it took: the old content
  // under both names, its data where it was and holes elsewhere, in no more
  // blocks than before, and the disk with as much room as it had (less a
  // block of the file system's where it keeps one, withTreeBlock); and
  // nothing left beside it.
  void ExpectTheRoomGivenBack(const std::string& target, DuxProcess::Options options, int failing,
                              const std::string& reason, bool withTreeBlock, const Sparse& shape = kSparse) {
#ifdef DUX_FAILING_DISK
    if (failing > 0) {
      options.environment = {"LD_PRELOAD=" DUX_FAILING_DISK, "DUX_FAILING_FILE=" + target,
                             "DUX_FAILING_WRITE=" + std::to_string(failing)};
    }
#else
    ASSERT_EQ(failing, 0) << "no failing disk to preload";
#endif
    std::string old(shape.size, '\0');
    old.replace(shape.dataAt, shape.data, OldContent(shape.data));
    const std::string body = NewContent(shape.body), dir = std::filesystem::path(target).parent_path();
    struct stat before, after;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    const int64_t room = FreeBytes(mnt_), slack = withTreeBlock ? before.st_blksize : 0;
    ASSERT_GE(room, 0);

    const CliResult r = Download(target, body, spool_, options);
    ExpectWhole(r, End::kOld, target, reason, {target, dir + "/other"}, old, body);
    const off_t dataAt = static_cast<off_t>(shape.dataAt), dataEnd = static_cast<off_t>(shape.dataAt + shape.data);
    EXPECT_EQ(DataRanges(target), (std::vector<std::pair<off_t, off_t>>{{dataAt, dataEnd}}));
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_LE(after.st_blocks, before.st_blocks + slack / 512) << "blocks of 512 bytes";
    EXPECT_GE(FreeBytes(mnt_), room - slack);
    ExpectNothingLeft(dir, spool_);
  }

  // Checks that a run left nothing in dir beside the target's two names,
  // and nothing under tmpdir.
  static void ExpectNothingLeft(const std::string& dir, const std::string& tmpdir) {
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"f", "other"}));
    EXPECT_EQ(Entries(tmpdir), std::vector<std::string>{});
  }

  // Options that run the program as kCaller, who is not root
  // (DUX_SKIP_UNLESS_AS_CALLER).
  static constexpr uid_t kCaller = 4244;
  static constexpr gid_t kGroup = 4243;
  static DuxProcess::Options AsCaller() {
    DuxProcess::Options options;
    options.wrapper = {"setpriv", "--reuid=" + std::to_string(kCaller), "--regid=" + std::to_string(kGroup),
                       "--clear-groups"};
    return options;
  }

  std::string mnt_;    // where a test's file system is mounted
  std::string spool_;  // an empty TMPDIR off that file system
};

constexpr size_t kOld = 5000000, kBody = 10000000;

// On btrfs the new content is cloned into the target from the temporary
// file, and the old content kept as a clone: neither takes room but for
// metadata, so a disk with room for the body once (the temporary file)
// and little more still takes it, whoever else shares the old blocks.
TEST_F(FileSystemsTest, OnBtrfsACopyInPlaceTakesMetadataRoomOnly) {
  enum class Sharing { kNone, kReflink, kSnapshot };
  struct Case {
    std::string name;
    Sharing sharing;
    bool tmpdirOnDisk;
    int64_t free;  // before the run
  };
  const std::vector<Case> cases = {
      {"a second name", Sharing::kNone, false, 18000000},
      {"a second name and a reflinked copy", Sharing::kReflink, false, 18000000},
      {"a second name, in a subvolume with a snapshot", Sharing::kSnapshot, false, 18000000},
      {"a second name, TMPDIR on the same disk", Sharing::kNone, true, 24000000},
  };
  const std::string old = OldContent(kOld), body = NewContent(kBody);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopMount disk("btrfs", mnt_, 256);
    DUX_SKIP_UNLESS_MADE(disk);
    const std::string dir = mnt_ + "/vol", copy = dir + "/copy", snapshot = mnt_ + "/snap";
    if (c.sharing == Sharing::kSnapshot) {
      ASSERT_EQ(Btrfs({"subvolume", "create", dir}), "");
    }
    const std::string target = Linked(dir, old), other = dir + "/other";
    std::vector<std::string> entries = {"f", "other"};
    if (c.sharing == Sharing::kReflink) {
      const ToolRun cp = RunTool({"cp", "--reflink=always", target, copy});
      ASSERT_EQ(cp.status, 0) << cp.output;
      entries.insert(entries.begin(), "copy");
    }
    if (c.sharing == Sharing::kSnapshot) {
      ASSERT_EQ(Btrfs({"subvolume", "snapshot", dir, snapshot}), "");
    }
    const std::string tmpdir = c.tmpdirOnDisk ? mnt_ + "/spool" : spool_;
    std::filesystem::create_directories(tmpdir);
    ASSERT_EQ(LeaveFree(mnt_ + "/filler", c.free), "");

    const CliResult r = Download(target, body, tmpdir);
    ExpectWhole(r, End::kNew, target, "", {target, other}, old, body);
    EXPECT_EQ(Entries(dir), entries);
    EXPECT_EQ(Entries(tmpdir), std::vector<std::string>{});
    if (c.sharing == Sharing::kReflink) {
      EXPECT_EQ(Holds(copy, old, body), "the old content");
    }
    if (c.sharing == Sharing::kSnapshot) {
      EXPECT_EQ(Holds(snapshot + "/f", old, body), "the old content");
    }
  }
}

// Where the target may be written but not read, nothing can be cloned
// from it to keep, and the copy goes byte by byte: on btrfs it starts only
// where the disk has room for the new content and the old besides, counted
// once what was just written is, which btrfs counts as free until its next
// commit. Short of that the run fails before the target is touched.
TEST_F(FileSystemsTest, OnBtrfsAnUnreadableTargetIsCopiedOnlyWhereTheRoomIsThere) {
  DUX_SKIP_UNLESS_AS_CALLER();
  // The copy asks for the new content, the old and 1 MiB besides, beside
  // the temporary file.
  const std::vector<RoomCase> cases = {
      {"room for the body and a little", 18000000, End::kOld},
      {"room for the body twice and the old content", 2 * int64_t{kBody} + int64_t{kOld} + 4000000, End::kNew},
  };
  ASSERT_EQ(chmod(home().c_str(), 0755), 0);
  const std::string old = OldContent(kOld), body = NewContent(kBody);
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopMount disk("btrfs", mnt_, 256);
    DUX_SKIP_UNLESS_MADE(disk);
    const std::string dir = mnt_ + "/out", target = Linked(dir, old);
    ASSERT_EQ(chown(dir.c_str(), kCaller, kGroup), 0);
    ASSERT_EQ(chown(target.c_str(), kCaller, kGroup), 0);
    ASSERT_EQ(chmod(target.c_str(), 0200), 0);
    ASSERT_EQ(LeaveFree(mnt_ + "/filler", c.free), "");

    const CliResult r = Download(target, body, spool_, AsCaller());
    ExpectWhole(r, c.end, target, "no space left on device", {target, dir + "/other"}, old, body);
    ExpectNothingLeft(dir, spool_);
  }
}

// A target whose folder admits no file of the caller's has the body wait
// under TMPDIR; where that is on the target's btrfs, the old content is
// kept there as a clone and the body cloned in, so a disk with room for
// the body once and little more still takes it.
TEST_F(FileSystemsTest, OnBtrfsATargetWhoseFolderAdmitsNoFileIsClonedFromTMPDIR) {
  DUX_SKIP_UNLESS_AS_CALLER();
  ASSERT_EQ(chmod(home().c_str(), 0755), 0);
  const LoopMount disk("btrfs", mnt_, 256);
  DUX_SKIP_UNLESS_MADE(disk);
  const std::string old = OldContent(kOld), body = NewContent(kBody);
  const std::string dir = mnt_ + "/out", target = Linked(dir, old), tmpdir = mnt_ + "/spool";
  ASSERT_EQ(chown(target.c_str(), kCaller, kGroup), 0);
  std::filesystem::create_directory(tmpdir);
  ASSERT_EQ(chown(tmpdir.c_str(), kCaller, kGroup), 0);
  ASSERT_EQ(LeaveFree(mnt_ + "/filler", 18000000), "");

  const CliResult r = Download(target, body, tmpdir, AsCaller());
  ExpectWhole(r, End::kNew, target, "", {target, dir + "/other"}, old, body);
  ExpectNothingLeft(dir, tmpdir);
}

// On XFS a block a reflinked copy shares is copied anew when overwritten.
// Where the new content cannot be cloned in (the target's folder admits no
// file, so the body waits under TMPDIR on another disk), a copy over such
// a target needs room as on a copy-on-write file system, and keeps the old
// content: short of it, the run fails before the target is touched, and
// the reflinked copy keeps its content either way.
TEST_F(FileSystemsTest, OnXfsAReflinkedTargetCopiedByteWiseNeedsRoomForItsSharedBlocks) {
  DUX_SKIP_UNLESS_AS_CALLER();
  constexpr size_t kSize = 20000000;
  const std::vector<RoomCase> cases = {
      {"room for a quarter of the shared blocks", kSize / 4, End::kOld},
      {"room for both contents", 2 * int64_t{kSize} + 4000000, End::kNew},
  };
  ASSERT_EQ(chmod(home().c_str(), 0755), 0);
  ASSERT_EQ(chmod(spool_.c_str(), 0777), 0);
  const std::string old = OldContent(kSize), body = NewContent(kSize);
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopMount disk("xfs", mnt_, 320, {"-m", "reflink=1"});
    DUX_SKIP_UNLESS_MADE(disk);
    const std::string dir = mnt_ + "/out", target = Linked(dir, old), copy = mnt_ + "/copy";
    ASSERT_EQ(chown(target.c_str(), kCaller, kGroup), 0);
    const ToolRun cp = RunTool({"cp", "--reflink=always", target, copy});
    ASSERT_EQ(cp.status, 0) << cp.output;
    ASSERT_EQ(LeaveFree(mnt_ + "/filler", c.free), "");

    const CliResult r = Download(target, body, spool_, AsCaller());
    ExpectWhole(r, c.end, target, "no space left on device", {target, dir + "/other"}, old, body);
    EXPECT_EQ(Holds(copy, old, body), "the old content");
    ExpectNothingLeft(dir, spool_);
  }
}

// A clone that stops part-way may say only that it was refused (EINVAL):
// what it changed is put back from the old content kept before the copy
// goes byte by byte, so that a byte-wise copy that then cannot start (too
// little room to keep the old content on btrfs) leaves the old content,
// not the clone's part of the new over it.
TEST_F(FileSystemsTest, OnBtrfsACloneCutShortIsPutBackBeforeTheByteWiseCopy) {
#ifndef DUX_SHORT_CLONE
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  const LoopMount disk("btrfs", mnt_, 256);
  DUX_SKIP_UNLESS_MADE(disk);
  const std::string old = OldContent(kOld), body = NewContent(kBody);
  const std::string dir = mnt_ + "/out", target = Linked(dir, old);
  ASSERT_EQ(LeaveFree(mnt_ + "/filler", 18000000), "");
  DuxProcess::Options options;
  options.environment = {"LD_PRELOAD=" DUX_SHORT_CLONE, "DUX_SHORT_CLONE=" + target};
  const CliResult r = Download(target, body, spool_, options);
  ExpectWhole(r, End::kOld, target, "no space left on device", {target, dir + "/other"}, old, body);
  ExpectNothingLeft(dir, spool_);
#endif
}

// A quota binds before the disk fills, and a copy-on-write file system
// counts an overwrite as new data: under a quota with room for the old
// content, the new and a little more, the run ends with one content or the
// other, never part of each.
TEST_F(FileSystemsTest, UnderABtrfsQuotaACopyInPlaceEndsWhole) {
  const LoopMount disk("btrfs", mnt_, 256);
  DUX_SKIP_UNLESS_MADE(disk);
  const std::string dir = mnt_ + "/vol";
  ASSERT_EQ(Btrfs({"quota", "enable", mnt_}), "");
  ASSERT_EQ(Btrfs({"subvolume", "create", dir}), "");
  const std::string old = OldContent(kOld), body = NewContent(kBody);
  const std::string target = Linked(dir, old);
  std::string why;
  const int64_t used = QgroupReferenced(dir, &why);
  ASSERT_GE(used, 0) << why;
  ASSERT_EQ(Btrfs({"qgroup", "limit", std::to_string(used + int64_t{kBody} + 6000000), dir}), "");

  const CliResult r = Download(target, body, spool_);
  ExpectWhole(r, End::kEither, target, "disk quota exceeded", {target, dir + "/other"}, old, body);
  ExpectNothingLeft(dir, spool_);
}

// Keeping the old content aside must not meet the file-size limit the new
// content is within: only what the copy overwrites is kept, its whole
// blocks cloned and its last part block copied, which takes no room for
// them. A body of 1 MB over a file of 5 MB under `ulimit -f 3000` lands on
// a btrfs with room for little more than the body, whether SIGXFSZ would
// end the run or is ignored; so does a body whose last block straddles a
// limit that is not a multiple of the block size, and on XFS with reflinks
// a body of a few bytes over a file a reflinked copy shares, under
// `ulimit -f 1`. As the rest of the old content goes with the final cut, a
// sync that fails after it leaves the new content, with the error.
TEST_F(FileSystemsTest, ACopyInPlaceOverAFileLargerThanTheFileSizeLimit) {
  struct Case {
    std::string name, type;
    std::vector<std::string> mkfs;
    int64_t limit;
    size_t old, body;
    bool sigxfsz;         // SIGXFSZ at its default, else ignored
    bool reflinked;       // a reflinked copy shares the target's blocks
    int failingSync = 0;  // the sync of the target that fails (failing_disk), from 1
  };
  const std::vector<Case> cases = {
      {"btrfs, SIGXFSZ at its default", "btrfs", {}, 3000 << 10, kOld, 1000000, true, false},
      {"btrfs, SIGXFSZ ignored", "btrfs", {}, 3000 << 10, kOld, 1000000, false, false},
      // clang-format off
      {"btrfs, the body a byte past the last whole block within the limit", "btrfs", {}, 3001 << 10, kOld, 3072001,
       false, false},
      // clang-format on
      {"btrfs, the body as long as the limit", "btrfs", {}, 3001 << 10, kOld, 3073024, true, false},
      {"XFS, a shared target of 5000 bytes", "xfs", {"-m", "reflink=1"}, 1 << 10, 5000, 7, false, true},
      {"XFS, a shared target of 300000 bytes", "xfs", {"-m", "reflink=1"}, 1 << 10, 300000, 7, false, true},
#ifdef DUX_FAILING_DISK
      // The first sync puts the copy on disk before the cut, the second
      // follows it.
      {"btrfs, the sync after the final cut failing", "btrfs", {}, 3000 << 10, kOld, 1000000, false, false, 2},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = OldContent(c.old), body = NewContent(c.body);
    const LoopMount disk(c.type, mnt_, 320, c.mkfs);
    DUX_SKIP_UNLESS_MADE(disk);
    const std::string target = Linked(mnt_ + "/out", old), copy = mnt_ + "/copy";
    if (c.reflinked) {
      const ToolRun cp = RunTool({"cp", "--reflink=always", target, copy});
      ASSERT_EQ(cp.status, 0) << cp.output;
    }
    // Room for the body beside the target and a few MB: not for the old
    // content kept byte by byte besides.
    if (c.type == "btrfs") {
      ASSERT_EQ(LeaveFree(mnt_ + "/filler", int64_t(c.body) + 4000000), "");
    }
    DuxProcess::Options options;
    options.wrapper = {"prlimit", "--fsize=" + std::to_string(c.limit)};
    if (c.sigxfsz) options.wrapper.insert(options.wrapper.begin(), {"env", "--default-signal=XFSZ"});
#ifdef DUX_FAILING_DISK
    if (c.failingSync > 0) {
      options.environment = {"LD_PRELOAD=" DUX_FAILING_DISK, "DUX_FAILING_FILE=" + target,
                             "DUX_FAILING_SYNC=" + std::to_string(c.failingSync)};
    }
#endif
    const CliResult r = Download(target, body, spool_, options);
    if (c.failingSync > 0) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "Error: sync " + target + ": input/output error; the old content was not kept\n");
      EXPECT_EQ(Holds(target, old, body), "the new content");
      EXPECT_EQ(Holds(mnt_ + "/out/other", old, body), "the new content");
    } else {
      ExpectWhole(r, End::kNew, target, "", {target, mnt_ + "/out/other"}, old, body);
    }
    if (c.reflinked) {
      EXPECT_EQ(Holds(copy, old, body), "the old content");
    }
    ExpectNothingLeft(mnt_ + "/out", spool_);
  }
}

// Elsewhere the body is copied over the old content, which needs room for
// its growth beside the temporary file: short of that the run fails before
// the old content is touched; with it, the body lands. XFS with reflinks
// clones as btrfs does, and so takes it where a copy would not fit.
TEST_F(FileSystemsTest, ACopyInPlaceThatCannotFitKeepsTheOldContent) {
  struct Case {
    std::string type;
    int mib;
    std::vector<std::string> mkfs;
    bool room;
    End end;
  };
  const std::vector<Case> cases = {
      {"ext3", 48, {}, false, End::kOld},
      {"ext3", 48, {}, true, End::kNew},
      {"ext4", 48, {}, false, End::kOld},
      {"ext4", 48, {}, true, End::kNew},
      {"xfs", 320, {"-m", "reflink=0"}, false, End::kOld},
      {"xfs", 320, {"-m", "reflink=0"}, true, End::kNew},
      {"xfs", 320, {"-m", "reflink=1"}, false, End::kNew},
      {"tmpfs", 48, {}, false, End::kOld},
      {"tmpfs", 48, {}, true, End::kNew},
  };
  constexpr int64_t kGrowth = kBody - kOld;
  const std::string old = OldContent(kOld), body = NewContent(kBody);
  for (const Case& c : cases) {
    std::string name = c.type;
    for (const std::string& option : c.mkfs) name += " " + option;
    name += c.room ? ", room for the copy" : ", room for half the growth";
    SCOPED_TRACE(name);
    const LoopMount disk(c.type, mnt_, c.mib, c.mkfs);
    DUX_SKIP_UNLESS_MADE(disk);
    const std::string dir = mnt_ + "/out", target = Linked(dir, old), other = dir + "/other";
    // Room for the temporary file, and for the growth or half of it.
    ASSERT_EQ(LeaveFree(mnt_ + "/filler", int64_t{kBody} + (c.room ? kGrowth + 4000000 : kGrowth / 2)), "");

    const CliResult r = Download(target, body, spool_);
    ExpectWhole(r, c.end, target, "no space left on device", {target, other}, old, body);
    ExpectNothingLeft(dir, spool_);
  }
}

// Where the old content of a sparse target is kept, it is kept as its data
// alone: a target of 200 MB that holds 1 MB, under a memory cgroup of
// 100 MiB with TMPDIR on a tmpfs (whose pages the cgroup is charged for),
// is never ended by the cgroup's limit. A disk short of room for the body
// fails the copy part-way, and the target ends with its old content and
// its hole, which writing zeros back would have filled.
TEST_F(FileSystemsTest, ASparseTargetIsKeptAsItsDataAlone) {
  constexpr size_t kBody2 = 2000000;
  const std::vector<RoomCase> cases = {
      {"room for the body", -1, End::kNew},
      {"room for the temporary file and half the body", int64_t{kBody2} + kBody2 / 2, End::kOld},
  };
  constexpr size_t kSize = 200000000, kData = 1000000, kHole = kSize - kData;
  const LoopMount tmpfs("tmpfs", spool_, 256);
  DUX_SKIP_UNLESS_MADE(tmpfs);
  const MemoryCgroup cgroup(100);
  DUX_SKIP_UNLESS_MADE(cgroup);
  const std::string data = OldContent(kData), body = NewContent(kBody2);
  const std::string old = std::string(kHole, '\0') + data;
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopMount disk("ext3", mnt_, 64);
    DUX_SKIP_UNLESS_MADE(disk);
    const std::string dir = mnt_ + "/out", other = dir + "/other";
    std::string target;
    ASSERT_NO_FATAL_FAILURE(LinkedSparse(dir, kSize, kHole, data, &target));
    if (c.free >= 0) {
      ASSERT_EQ(LeaveFree(mnt_ + "/filler", c.free), "");
    }

    DuxProcess::Options options;
    options.wrapper = cgroup.Wrapper();
    const CliResult r = Download(target, body, spool_, options);
    EXPECT_NE(r.status, 128 + SIGKILL) << "ended by SIGKILL; the cgroup counts " << cgroup.OomKills()
                                       << " kills for its limit";
    ExpectWhole(r, c.end, target, "no space left on device", {target, other}, old, body);
    if (r.status != 0) {
      const int check = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(check, 0);
      const off_t firstData = lseek(check, 0, SEEK_DATA);
      ::close(check);
      // Within a block of where the data starts.
      EXPECT_GE(firstData, static_cast<off_t>(kHole) - 4096) << "the hole was filled";
    }
    ExpectNothingLeft(dir, spool_);
  }
}

// A target in a directory the caller may not add a file to has the body
// spooled under TMPDIR: one that cannot hold it is named in the error, as
// it is what the caller must mend, and the target is left as it was.
TEST_F(FileSystemsTest, AnUnusableTMPDIRIsNamedInTheError) {
  DUX_SKIP_UNLESS_AS_CALLER();
  const LoopMount readOnly("tmpfs", home() + "/ro", 1, {}, MS_RDONLY);
  DUX_SKIP_UNLESS_MADE(readOnly);
  struct Case {
    std::string tmpdir, reason;
  };
  const std::vector<Case> cases = {
      {home() + "/none", "no such file or directory"},
      {readOnly.dir(), "read-only file system"},
      {WriteFile("plain", ""), "not a directory"},
  };
  ASSERT_EQ(chmod(home().c_str(), 0755), 0);
  const std::string dir = home() + "/out", target = dir + "/f";
  std::filesystem::create_directory(dir);
  const std::string old = "the old content\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir);
    WriteFile("out/f", old);
    ASSERT_EQ(chown(target.c_str(), kCaller, kGroup), 0);
    const CliResult r = Download(target, "the whole body", c.tmpdir, AsCaller());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: open " + c.tmpdir + ": " + c.reason + "\n");
    EXPECT_EQ(ReadFileOrEmpty(target), old);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kCaller);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"f"});
  }
}

// Content of n bytes like neither OldContent nor NewContent at any offset.
// Only the tests that preload a held copy use it, and a sanitizer build has
// none of those.
[[maybe_unused]] std::string ThirdContent(size_t n) {
  std::string body(n, '\0');
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('0' + i * 7919 % 10);
  return body;
}

// What a file holds, told against the one content it should: "" when it
// is that. As ThirdContent, for the preloading tests alone.
[[maybe_unused]] std::string Unlike(const std::string& path, const std::string& want) {
  const std::string now = ReadFileOrEmpty(path);
  if (now == want) return "";
  const size_t same = std::mismatch(now.begin(), now.end(), want.begin(), want.end()).first - now.begin();
  return std::to_string(now.size()) + " bytes, the first " + std::to_string(same) + " as they should be, of " +
         std::to_string(want.size());
}

// Two downloads onto one file with two names at once, the first held by a
// slow disk right after its first change to the target (a write on ext4,
// the clone of its whole blocks on btrfs): the second waits for the first
// to end before its own copy starts, so both succeed and the file ends
// with the second whole, under both names, never a mix of the two.
TEST_F(FileSystemsTest, TwoRunsAtOnceTakeTurnsOnALinkedTarget) {
#ifndef DUX_HELD_COPY
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  const std::string first = NewContent(6000000), second = ThirdContent(5000000);
  for (const std::string type : {"ext4", "btrfs"}) {
    SCOPED_TRACE(type);
    const LoopMount disk(type, mnt_, 256);
    DUX_SKIP_UNLESS_MADE(disk);
    const std::string dir = mnt_ + "/out", target = Linked(dir, OldContent(100000));
    const TwoRuns runs = DownloadTwiceAtOnce(server, home(), target, first, second, {"TMPDIR=" + spool_});
    EXPECT_EQ(runs.first.status, 0) << runs.first.err;
    EXPECT_EQ(runs.first.err, "");
    EXPECT_EQ(runs.second.status, 0) << runs.second.err;
    EXPECT_EQ(runs.second.err, "");
    EXPECT_EQ(Unlike(target, second), "");
    EXPECT_EQ(Unlike(dir + "/other", second), "");
    ExpectNothingLeft(dir, spool_);
  }
#endif
}

// A write into the target that fails part-way (a failing disk) where its
// room was reserved beforehand (ext4, XFS without reflinks, tmpfs): the
// target is cut back to its old length, and the room reserved past that is
// let go of. What the copy overwrote of the old content before the failure
// is lost, as nothing was kept of it (nothing takes room there), and the
// error says so; a copy that failed before it overwrote any of it says
// nothing more than the failure.
TEST_F(FileSystemsTest, AWriteThatFailsPartWayLeavesTheLengthAndTheRoomAsTheyWere) {
#ifndef DUX_FAILING_DISK
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  struct Case {
    size_t old;
    int failing;  // the write into the target that fails, from 1
  };
  const std::vector<Disk> disks = {{"ext4", 64, {}}, {"xfs", 320, {"-m", "reflink=0"}}, {"tmpfs", 64, {}}};
  const std::vector<Case> cases = {{0, 1}, {0, 3}, {1000000, 1}, {1000000, 3}};
  const std::string body = NewContent(5 << 20);
  for (const Disk& d : disks) {
    const LoopMount disk(d.type, mnt_, d.mib, d.mkfs);
    DUX_SKIP_UNLESS_MADE(disk);
    for (const Case& c : cases) {
      SCOPED_TRACE(d.type + ", " + std::to_string(c.old) + " bytes, write " + std::to_string(c.failing) + " failing");
      const std::string dir = mnt_ + "/out" + std::to_string(c.old) + "-" + std::to_string(c.failing);
      const std::string target = Linked(dir, OldContent(c.old));
      struct stat before, after;
      ASSERT_EQ(stat(target.c_str(), &before), 0);
      DuxProcess::Options options;
      options.environment = {"LD_PRELOAD=" DUX_FAILING_DISK, "DUX_FAILING_FILE=" + target,
                             "DUX_FAILING_WRITE=" + std::to_string(c.failing)};
      const CliResult r = Download(target, body, spool_, options);
      // Writes of 256 KiB: the first over the old content's start.
      const bool kept = c.old == 0 || c.failing == 1;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "Error: write " + target + ": input/output error" +
                           (kept ? "" : "; the old content was not kept") + "\n");
      if (kept) {
        EXPECT_EQ(Unlike(target, OldContent(c.old)), "");
      }
      ASSERT_EQ(stat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_LE(after.st_blocks, before.st_blocks) << "blocks of 512 bytes still taken past the old end";
      EXPECT_EQ(Entries(dir), (std::vector<std::string>{"f", "other"}));
      EXPECT_EQ(Entries(spool_), std::vector<std::string>{});
    }
  }
#endif
}

// A clone cut short by a full disk, on btrfs and on XFS with reflinks,
// whose cut back to the old length fails as well (a failing disk): the old
// content, kept as a clone of its own, is put back all the same. A later
// cut that succeeds leaves it whole under both names; where every cut
// fails, its bytes are back at the front, and the file stays as long as
// the clone reached, the new content's bytes after them. Where the put
// back fails too (its last part block's write), its whole blocks are back
// and the byte after them is the new content's. Where the old content is
// not back whole, the error says so.
TEST_F(FileSystemsTest, ACloneCutShortWhoseCutBackFailsStillPutsTheOldContentBack) {
#if !defined(DUX_SHORT_CLONE) || !defined(DUX_FAILING_DISK)
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  struct Case {
    std::string name;
    std::string failing;  // the cuts of the target that fail (failing_disk)
    size_t length;        // of the target at the end
    std::string writes;   // the writes into the target that fail; "" for none
  };
  // A block and a byte, kept as a clone; short_clone clones half the new
  // content's whole blocks.
  constexpr size_t kOldSize = 8193, kBodySize = 5 << 20, kReached = kBodySize / 2;
  const std::vector<Disk> disks = {{"btrfs", 256, {}}, {"xfs", 320, {"-m", "reflink=1"}}};
  const std::vector<Case> cases = {
      {"the cut back failing", "1", kOldSize, ""},
      {"every cut failing", "1+", kReached, ""},
      {"the cut back and the put back failing", "1", kOldSize, "1+"},
  };
  const std::string old = OldContent(kOldSize), body = NewContent(kBodySize);
  for (const Disk& d : disks) {
    const LoopMount disk(d.type, mnt_, d.mib, d.mkfs);
    DUX_SKIP_UNLESS_MADE(disk);
    for (const Case& c : cases) {
      SCOPED_TRACE(d.type + ", " + c.name);
      const std::string dir = mnt_ + "/out" + c.failing + "-" + c.writes, target = Linked(dir, old);
      DuxProcess::Options options;
      options.environment = {"LD_PRELOAD=" DUX_SHORT_CLONE " " DUX_FAILING_DISK, "DUX_SHORT_CLONE=" + target,
                             "DUX_SHORT_CLONE_ERRNO=" + std::to_string(ENOSPC), "DUX_FAILING_FILE=" + target,
                             "DUX_FAILING_TRUNCATE=" + c.failing};
      if (!c.writes.empty()) options.environment.push_back("DUX_FAILING_WRITE=" + c.writes);
      const CliResult r = Download(target, body, spool_, options);
      std::string want = old + body.substr(kOldSize, c.length - kOldSize);
      if (!c.writes.empty()) want.back() = body[kOldSize - 1];
      const bool whole = want == old;
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err, "Error: write " + target + ": no space left on device" +
                           (whole ? "" : "; the old content was not kept") + "\n");
      EXPECT_EQ(Unlike(target, want), "");
      EXPECT_EQ(Unlike(dir + "/other", want), "");
      ExpectNothingLeft(dir, spool_);
    }
  }
#endif
}

// A copy over a sparse target (20 MiB holding 1 MiB, 2 MiB in) on ext4 and
// on XFS without reflinks reserves room for the holes it overwrites before
// it starts. A copy that fails, whether the disk has too little room for
// that (the first hole's fits, the second's only in part) or a disk fails
// (at the first write, or at the third, in the first hole), gives all of
// it back, the holes it wrote into among them. Room the target's owner
// reserved in a hole (fallocate), which SEEK_DATA tells as a hole too, was
// not the copy's to take: it stays, block for block.
TEST_F(FileSystemsTest, AFailedCopyGivesBackTheRoomItReservedInTheTargetsHoles) {
  struct Case {
    std::string name;
    int64_t free;          // before the run; -1 leaves the disk as made
    int failing = 0;       // the write into the target that fails (failing_disk), from 1
    off_t reservedAt = 0;  // where the owner reserved room in a hole, before the run
    off_t reserved = 0;    // how much; 0 for none
  };
  const std::vector<Disk> disks = {{"ext4", 64, {}}, {"xfs", 320, {"-m", "reflink=0"}}};
  const std::vector<Case> cases = {
      // The body beside the target, the first hole and half the second.
      {"room for one hole of two",
       int64_t{kSparseBody} + kSparseDataAt + (kSparseBody - kSparseDataAt - kSparseData) / 2},
#ifdef DUX_FAILING_DISK
      {"the first write failing", -1, 1},
      // Writes of 256 KiB: the first two land in the first hole.
      {"the third write failing", -1, 3},
      // The first hole's second half, against the data: the file keeps to
      // the four extents ext4 holds in the inode.
      {"the first write failing, room reserved in the first hole", -1, 1, 1 << 20, 1 << 20},
#endif
  };
  for (const Disk& d : disks) {
    for (const Case& c : cases) {
      SCOPED_TRACE(d.type + ", " + c.name);
      const LoopMount disk(d.type, mnt_, d.mib, d.mkfs);
      DUX_SKIP_UNLESS_MADE(disk);
      std::string target;
      ASSERT_NO_FATAL_FAILURE(LinkedSparse(mnt_ + "/out", kSparseSize, kSparseDataAt, SparseData(), &target));
      if (c.reserved > 0) {
        ASSERT_NO_FATAL_FAILURE(OwnerReserves(target, c.reservedAt, c.reserved));
      }
      if (c.free >= 0) {
        ASSERT_EQ(LeaveFree(mnt_ + "/filler", c.free), "");
      }
      struct stat before, after;
      ASSERT_EQ(stat(target.c_str(), &before), 0);
      // ext4 holds four extents in the inode: room reserved in more pieces
      // than that, as the free room of a nearly full disk is scattered, has
      // it take a block for an extent tree, which it keeps once they are
      // punched again. XFS gives its own back.
      const bool treeBlock = d.type == "ext4" && c.free >= 0;
      ExpectTheRoomGivenBack(target, {}, c.failing, c.failing > 0 ? "input/output error" : "no space left on device",
                             treeBlock);
      if (c.reserved > 0) {
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_blocks, before.st_blocks) << "blocks of 512 bytes";
      }
    }
  }
}

// Where the file system cannot tell which room a copy took in the target's
// holes (tmpfs, NFS and FUSE have no extent map; on ext4 and XFS it is
// refused here, no_extent_map), SEEK_DATA tells room the target's owner
// reserved (fallocate) as a hole too, on tmpfs at least: a failed copy
// gives back none of the room within the old length, lest it take the
// owner's. An 8 MiB target holding 1 MiB of data 2 MiB in, with 1 MiB
// reserved by its owner 4 MiB in, and a body of 6 MiB: whether the disk has
// room for the first hole's room and half the second's or a disk fails at
// the first write, the run fails, and the target keeps its old content in
// no fewer blocks than before. A disk that fails once the copy wrote into
// the first hole leaves what it wrote there, and the error says so.
TEST_F(FileSystemsTest, AFailedCopyThatCannotTellTheRoomItTookKeepsTheOwnersReservation) {
  struct Case {
    std::string name;
    int64_t free;        // before the run; -1 leaves the disk as made
    int failing = 0;     // the write into the target that fails (failing_disk), from 1
    size_t written = 0;  // the bytes of the body the target starts with after it
  };
  constexpr size_t kSize = 8 << 20, kReservedAt = 4 << 20, kReserved = 1 << 20, kBodySize = 6 << 20;
  // tmpfs has no extent map of its own; elsewhere it is refused.
  const std::vector<Disk> disks = {
      {"tmpfs", 16, {}},
#ifdef DUX_NO_EXTENT_MAP
      {"ext4", 64, {}},
      {"xfs", 320, {"-m", "reflink=0"}},
#endif
  };
  const std::vector<Case> cases = {
      // The body beside the target, the first hole (2 MiB) and half of what
      // the second takes (2 MiB, the owner's 1 MiB apart).
      {"room for one hole and half the next", int64_t{kBodySize} + kSparseDataAt + (1 << 20)},
#ifdef DUX_FAILING_DISK
      {"the first write failing", -1, 1},
      // Writes of 256 KiB: the first two land in the first hole.
      {"the third write failing", -1, 3, 512 << 10},
#endif
  };
  std::string old(kSize, '\0');
  old.replace(kSparseDataAt, kSparseData, SparseData());
  const std::string body = NewContent(kBodySize);
  for (const Disk& d : disks) {
    for (const Case& c : cases) {
      SCOPED_TRACE(d.type + ", " + c.name);
      const LoopMount disk(d.type, mnt_, d.mib, d.mkfs);
      DUX_SKIP_UNLESS_MADE(disk);
      const std::string dir = mnt_ + "/out";
      std::string target;
      ASSERT_NO_FATAL_FAILURE(LinkedSparse(dir, kSize, kSparseDataAt, SparseData(), &target));
      ASSERT_NO_FATAL_FAILURE(OwnerReserves(target, kReservedAt, kReserved));
      if (c.free >= 0) {
        ASSERT_EQ(LeaveFree(mnt_ + "/filler", c.free), "");
      }
      std::string preload;
#ifdef DUX_NO_EXTENT_MAP
      if (d.type != "tmpfs") preload = DUX_NO_EXTENT_MAP;
#endif
      DuxProcess::Options options;
#ifdef DUX_FAILING_DISK
      if (c.failing > 0) {
        preload += (preload.empty() ? "" : " ") + std::string(DUX_FAILING_DISK);
        options.environment = {"DUX_FAILING_FILE=" + target, "DUX_FAILING_WRITE=" + std::to_string(c.failing)};
      }
#endif
      if (!preload.empty()) options.environment.push_back("LD_PRELOAD=" + preload);
      struct stat before, after;
      ASSERT_EQ(stat(target.c_str(), &before), 0);

      const CliResult r = Download(target, body, spool_, options);
      const std::string reason = c.failing > 0 ? "input/output error" : "no space left on device";
      std::string want = old;
      want.replace(0, c.written, body, 0, c.written);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "Error: write " + target + ": " + reason +
                           (c.written > 0 ? "; the old content was not kept" : "") + "\n");
      EXPECT_EQ(Unlike(target, want), "");
      EXPECT_EQ(Unlike(dir + "/other", want), "");
      ASSERT_EQ(stat(target.c_str(), &after), 0);
      EXPECT_GE(after.st_blocks, before.st_blocks) << "blocks of 512 bytes";
      ExpectNothingLeft(dir, spool_);
    }
  }
}

// A target whose old end lies in a hole and at no block's end (3 MiB and 5
// bytes, holding 512 KiB of data at its start), on ext4 and on XFS without
// reflinks: the room a copy takes in that hole ends with the block the old
// end falls in, which the cut back to the old length keeps, as it holds
// the old end. A failed copy, whether the disk has room for the hole's room
// and half the growth or a disk fails at the first write, gives that block
// back too, and the block the new end falls in where that is in the hole:
// the target ends in no more blocks than before, the disk as free.
TEST_F(FileSystemsTest, AFailedCopyGivesBackThePartBlockAtTheEndOfAHole) {
  struct Case {
    std::string name;
    size_t body;
    int64_t free;     // before the run; -1 leaves the disk as made
    int failing = 0;  // the write into the target that fails (failing_disk), from 1
  };
  constexpr size_t kSize = (3 << 20) + 5, kData = 512 << 10, kLonger = 5 << 20;
  // Only the rows that preload a failing disk use it, and a sanitizer build has none.
  [[maybe_unused]] constexpr size_t kShorter = (2 << 20) + 5;
  const std::vector<Disk> disks = {{"ext4", 64, {}}, {"xfs", 320, {"-m", "reflink=0"}}};
  const std::vector<Case> cases = {
      // The body beside the target, the hole and half the growth.
      {"room for the hole and half the growth", kLonger, int64_t{kLonger} + (kSize - kData) + (kLonger - kSize) / 2},
#ifdef DUX_FAILING_DISK
      {"the first write failing", kLonger, -1, 1},
      {"the new end in the hole, the first write failing", kShorter, -1, 1},
#endif
  };
  for (const Disk& d : disks) {
    for (const Case& c : cases) {
      SCOPED_TRACE(d.type + ", " + c.name);
      const LoopMount disk(d.type, mnt_, d.mib, d.mkfs);
      DUX_SKIP_UNLESS_MADE(disk);
      std::string target;
      ASSERT_NO_FATAL_FAILURE(LinkedSparse(mnt_ + "/out", kSize, 0, OldContent(kData), &target));
      if (c.free >= 0) {
        ASSERT_EQ(LeaveFree(mnt_ + "/filler", c.free), "");
      }
      // ext4's extent tree, grown into a block of its own on a nearly full
      // disk (its groups are 8 MiB on an image this small), keeps it.
      const bool treeBlock = d.type == "ext4" && c.free >= 0;
      ExpectTheRoomGivenBack(target, {}, c.failing, c.failing > 0 ? "input/output error" : "no space left on device",
                             treeBlock, {kSize, 0, kData, c.body});
    }
  }
}

// On btrfs, where the new content cannot be cloned in (the target's folder
// admits no file, so the body waits under TMPDIR on another disk), the copy
// goes byte by byte and reserves room for the holes it overwrites once the
// old content is kept. Over the same sparse target, in a subvolume under a
// quota, a copy that fails (the quota binding at the second hole, the first
// one's room taken; a failing disk at the first write) gives all of it
// back, and the subvolume refers to no more than it did.
TEST_F(FileSystemsTest, OnBtrfsAFailedByteWiseCopyGivesBackTheRoomItReservedInTheTargetsHoles) {
  DUX_SKIP_UNLESS_AS_CALLER();
  struct Case {
    std::string name;
    int64_t quota;    // room under the quota past what the subvolume holds
    int failing = 0;  // the write into the target that fails (failing_disk), from 1
  };
  const std::vector<Case> cases = {
      // The first hole and half the second.
      {"a quota with room for one hole of two",
       int64_t{kSparseDataAt} + (kSparseBody - kSparseDataAt - kSparseData) / 2},
#ifdef DUX_FAILING_DISK
      {"the first write failing", 4 * int64_t{kSparseBody}, 1},
#endif
  };
  ASSERT_EQ(chmod(home().c_str(), 0755), 0);
  ASSERT_EQ(chmod(spool_.c_str(), 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopMount disk("btrfs", mnt_, 256);
    DUX_SKIP_UNLESS_MADE(disk);
    const std::string dir = mnt_ + "/vol";
    ASSERT_EQ(Btrfs({"quota", "enable", mnt_}), "");
    ASSERT_EQ(Btrfs({"subvolume", "create", dir}), "");
    std::string target, why;
    ASSERT_NO_FATAL_FAILURE(LinkedSparse(dir, kSparseSize, kSparseDataAt, SparseData(), &target));
    ASSERT_EQ(chown(target.c_str(), kCaller, kGroup), 0);
    const int64_t used = QgroupReferenced(dir, &why);
    ASSERT_GE(used, 0) << why;
    ASSERT_EQ(Btrfs({"qgroup", "limit", std::to_string(used + c.quota), dir}), "");
    ExpectTheRoomGivenBack(target, AsCaller(), c.failing, c.failing > 0 ? "input/output error" : "disk quota exceeded",
                           false);
    EXPECT_LE(QgroupReferenced(dir, &why), used) << why;
  }
}

}  // namespace
}  // namespace dux::testing

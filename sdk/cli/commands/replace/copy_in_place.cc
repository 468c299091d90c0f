#include "cli/commands/replace/copy_in_place.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "cli/commands/fd_write.h"
#include "cli/commands/filelock.h"
#include "cli/commands/replace/run_files.h"
#include "cli/commands/replace/signal_cleanup.h"

namespace dux::cli {
namespace {

// Copies bytes begin to end of from into to, at the same offsets. Returns 0
// or the errno, with *reading set when it was reading that failed, and
// *reached (when given) where what was written ends.
int CopyBytes(int from, int to, off_t begin, off_t end, bool* reading, off_t* reached = nullptr,
              WriteBack* pace = nullptr) {
  std::string buf(256 * 1024, '\0');
  off_t at = begin;
  int e = 0;
  while (at < end && e == 0) {
    const ssize_t n = ::pread(from, buf.data(), static_cast<size_t>(std::min<off_t>(buf.size(), end - at)), at);
    if (n < 0 && errno == EINTR) continue;
    *reading = n <= 0;
    if (n <= 0) {
      e = n < 0 ? errno : EIO;
      break;
    }
    size_t done = 0;
    e = writeFully(to, {buf.data(), static_cast<size_t>(n)}, at, &done);
    at += static_cast<off_t>(done);
    if (e == 0 && pace != nullptr) pace->Wrote(to, at);
  }
  if (reached != nullptr) *reached = at;
  return e;
}

// The next range of the file open as fd, from at on and before end, that
// holds data: [*begin, *end), empty where none is left. A file system that
// cannot tell holes from data has all of it data.
void NextData(int fd, off_t at, off_t end, off_t* begin, off_t* until) {
  off_t data = ::lseek(fd, at, SEEK_DATA);
  if (data < 0) data = errno == ENXIO ? end : at;
  *begin = std::min(data, end);
  const off_t hole = *begin < end ? ::lseek(fd, *begin, SEEK_HOLE) : end;
  *until = hole > *begin ? std::min(hole, end) : end;
}

// The bytes of the first size of the file open as fd that hold data.
off_t DataBytes(int fd, off_t size) {
  off_t data = 0;
  for (off_t at = 0, begin, until; at < size; at = until) {
    NextData(fd, at, size, &begin, &until);
    data += until - begin;
  }
  return data;
}

// Copies the data of the first size bytes of from into the empty file to,
// at the same offsets, and gives it that length: a hole stays a hole, and
// takes no room. Returns 0 or the errno, as CopyBytes does.
int CopyData(int from, int to, off_t size, bool* reading) {
  for (off_t at = 0, begin, until; at < size; at = until) {
    NextData(from, at, size, &begin, &until);
    if (int e = CopyBytes(from, to, begin, until, reading)) return e;
  }
  *reading = false;
  return ::ftruncate(to, size) == 0 ? 0 : errno;
}

// Writes the first end bytes kept in saved back over the file open as fd:
// the data as it was, and a hole where it was one, punched anew rather than
// filled, so that it takes no room. A hole is punched whole, past end too:
// a write that failed in it may have left blocks beyond where it reached.
// A file system that cannot punch has zeros written there, as a read of
// the hole gives, up to end.
int PutBack(int saved, int fd, off_t end) {
  struct stat st;
  const off_t size = ::fstat(saved, &st) == 0 ? std::max(st.st_size, end) : end;
  bool reading = false;
  for (off_t at = 0, begin, until; at < end; at = until) {
    NextData(saved, at, size, &begin, &until);
    if (begin > at && ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, begin - at) != 0) {
      if (int e = CopyBytes(saved, fd, at, std::min(begin, end), &reading)) return e;
    }
    if (int e = CopyBytes(saved, fd, begin, std::min(until, end), &reading)) return e;
  }
  return 0;
}

// The most of a target's old content kept in memory: a configuration many
// times over. Memory a file with no name takes counts against no limit the
// run could watch; where it runs short, the run is ended, not told.
constexpr off_t kKeptInMemory = off_t{1} << 20;

// Copies the first size bytes of the file open as fd into a file of this
// run's that has no name (*saved), holes as holes: spooled as a download's
// body would be (see ReplaceOptions), or where that cannot hold it, in
// memory if their data fit there. Where neither holds them, the error is
// the spool's, where there is one, and names the folder that failed.
Err SaveContent(int fd, off_t size, const std::string& path, bool spool, int* saved) {
  Err err;
  for (const bool spooled : {true, false}) {
    if (spooled && !spool) continue;
    if (!spooled && DataBytes(fd, size) > kKeptInMemory) {
      if (!err) err = PathError("write", path, ENOMEM);
      break;
    }
    const std::string where = spooled ? SpoolDir() : path;
    const char* op = "open";
    int e = spooled ? MakeUnnamedFile(where, path, saved) : MakeMemoryFile(saved);
    bool reading = false;
    if (e == 0 && (e = CopyData(fd, *saved, size, &reading)) == 0) return nullptr;
    if (*saved >= 0) {
      ::close(std::exchange(*saved, -1));
      op = reading ? "read" : "write";
    }
    // A file-size limit is the run's, not the folder's.
    if (!err) err = PathError(op, reading || e == EFBIG ? path : where, e);
    if (reading) break;
  }
  return err;
}

// What a copy on a copy-on-write file system leaves free beyond its own
// room: its metadata takes new blocks too.
constexpr off_t kCopyOnWriteMargin = off_t{1} << 20;

// Whether the file system puts every write in new blocks, so that even an
// overwrite of the file's own bytes takes room, whatever was reserved.
bool CopyOnWrite(int fd) {
  constexpr __fsword_t kZfs = 0x2fc12fc1, kBcachefs = static_cast<__fsword_t>(0xca451a4e);
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return true;
  return fs.f_type == BTRFS_SUPER_MAGIC || fs.f_type == kZfs || fs.f_type == kBcachefs ||
         fs.f_type == NILFS_SUPER_MAGIC;
}

// Whether the file system under the file open as fd has room for need
// bytes more; where it cannot tell, it is taken to have. btrfs counts what
// was written since its last commit as free until that commit: there the
// sync has the temporary file's content counted first.
bool HasRoom(int fd, off_t need) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return true;
  if (fs.f_type == BTRFS_SUPER_MAGIC && ::syncfs(fd) == 0 && ::fstatfs(fd, &fs) != 0) return true;
  return static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_bsize) >=
         static_cast<unsigned long long>(need);
}

// Whether the first end bytes of the file open as fd have a hole, or may:
// writing into one takes room.
bool HasHoles(int fd, off_t end) { return end > 0 && ::lseek(fd, 0, SEEK_HOLE) < end; }

// The ranges [begin, end) of a target, within its old length, that were
// holes and had room taken in them for the copy, as its extent map told:
// where none tells (tmpfs, NFS, FUSE), there are none. There is one for each
// hole the copy overwrites, or for each part of one between ranges its
// owner had reserved room in, so at worst one for every other block of it:
// 2 MiB of them for a GiB of holes and blocks by turns, a file for which
// the file system itself keeps as many extents. One that ends at the old
// length, or the new, at no block's end, ends with that block instead: the
// room was taken in whole blocks.
using Holes = std::vector<std::pair<off_t, off_t>>;

// Calls each with the extents of the file open as fd that lie in [begin,
// end), in order, until it returns false. Returns whether the file system
// could tell them (FS_IOC_FIEMAP).
template <typename Each>
bool ForExtents(int fd, off_t begin, off_t end, Each each) {
  constexpr size_t kExtents = 64;
  std::vector<unsigned char> buf(sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent));
  auto* map = reinterpret_cast<struct fiemap*>(buf.data());
  for (off_t at = begin; at < end;) {
    std::fill(buf.begin(), buf.end(), 0);
    map->fm_start = static_cast<__u64>(at);
    map->fm_length = static_cast<__u64>(end - at);
    map->fm_extent_count = kExtents;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
    if (map->fm_mapped_extents == 0) return true;
    for (__u32 i = 0; i < map->fm_mapped_extents; ++i) {
      const struct fiemap_extent& extent = map->fm_extents[i];
      if (!each(extent) || (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) return true;
    }
    const struct fiemap_extent& last = map->fm_extents[map->fm_mapped_extents - 1];
    at = static_cast<off_t>(last.fe_logical + last.fe_length);
  }
  return true;
}

// Adds to holes the parts of the hole [begin, end) of the file open as fd
// that have no blocks at all, block being the file system's: where end is
// at no block's end, the rest of its block too, if that has none either.
// Room is taken in whole blocks, and the cut back to the old length keeps
// the block that holds the old end. SEEK_DATA on ext4, XFS, btrfs and
// tmpfs tells room reserved and never written (fallocate, by the file's
// owner) as a hole: the copy takes none of it, so none of it is the copy's
// to give back. A file system that cannot tell which (no extent map) has
// nothing added, as any of it may be the owner's: the room the copy takes
// there stays taken.
void AddUnmapped(int fd, off_t begin, off_t end, off_t block, Holes* holes) {
  end = (end + block - 1) / block * block;
  const size_t had = holes->size();
  off_t at = begin;
  const bool told = ForExtents(fd, begin, end, [&](const struct fiemap_extent& extent) {
    const off_t from = static_cast<off_t>(extent.fe_logical);
    if (from > at) holes->emplace_back(at, std::min(from, end));
    at = std::max(at, from + static_cast<off_t>(extent.fe_length));
    return at < end;
  });
  if (!told) {
    holes->resize(had);
    return;
  }
  if (at < end) holes->emplace_back(at, end);
}

// Lets go of the room of the holes of the file open as fd that had room
// taken: punched again, a hole holds zeros, which is what it held, however
// much of it a copy overwrote, and so is the rest of a hole's block that
// holds the old end, which the cut back to the old length keeps. A file
// system that cannot punch keeps the room; nothing more can be done there.
// Returns whether every one was punched.
bool GiveBack(int fd, const Holes& holes) {
  bool all = true;
  for (const auto& [begin, end] : holes) {
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, begin, end - begin) != 0) {
      all = false;
      if (errno == EOPNOTSUPP || errno == ENOSYS) break;
    }
  }
  return all;
}

// Whether the first end bytes of a file lie in holes, in order and without
// a gap: a copy that overwrote no more than those wrote only zeros' room.
bool Covers(const Holes& holes, off_t end) {
  off_t at = 0;
  for (const auto& [begin, until] : holes) {
    if (at >= end || begin > at) break;
    at = std::max(at, until);
  }
  return at >= end;
}

// Takes room for the first size bytes of the file open as fd (old bytes
// long), so that a full disk shows before any of the old content is
// overwritten; *reserved tells whether it could, and *holes where, within
// the old length, it did (see Holes). Room is asked for only where the file
// holds no data (its holes and its growth): XFS counts a range's whole
// length against the free room, the blocks it has already included. A file
// system that cannot reserve room goes on without. Where it fails, all that
// was taken is let go of, in the old content's holes too where the extent
// map tells which: ext4 keeps what it took of a range before it ran short.
Err Reserve(int fd, off_t old, off_t size, const std::string& path, bool* reserved, Holes* holes) {
  const off_t within = std::min(old, size);
  struct statfs fs;
  const off_t block = ::fstatfs(fd, &fs) == 0 && fs.f_bsize > 0 ? static_cast<off_t>(fs.f_bsize) : 1;
  int e = 0;
  for (off_t at = 0, begin = 0, until = 0; e == 0 && at < size; at = until) {
    if (at < within) {
      NextData(fd, at, within, &begin, &until);
    } else {
      begin = until = size;
    }
    // What had no blocks is told before the room is taken: after, all of
    // it has.
    const size_t had = holes->size();
    if (begin > at && at < within) AddUnmapped(fd, at, begin, block, holes);
    if (begin > at && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, begin - at) != 0) e = errno;
    // A range refused part-way may have had some of its room taken, and
    // stays listed; past the old end, the cut back lets go of all of it. A
    // file system that cannot reserve took none.
    if (e == EOPNOTSUPP || e == ENOSYS) holes->resize(had);
  }
  *reserved = e == 0;
  if (*reserved) return nullptr;
  GiveBack(fd, *holes);
  holes->clear();
  if (e == EOPNOTSUPP || e == ENOSYS) return nullptr;
  // Lets go of any room reserved past the old end.
  if (::ftruncate(fd, old) != 0) {
  }
  return PathError("write", path, e);
}

// The error of a copy that failed and left the target other than its old
// content, byte for byte: a user who knows that failed copies keep the old
// content must not take this one to have.
Err NotKept(const Err& err) { return Errorf(err->Text() + "; the old content was not kept"); }

// Cuts the file open as fd back to its old length, after err, a failure
// that changed nothing before it: where the cut fails, the file is longer
// than its old content.
Err CutBack(int fd, off_t old, Err err) { return ::ftruncate(fd, old) == 0 ? err : NotKept(err); }

// Copies the size bytes of src over the file open as fd, old bytes long, so
// that it ends up as one content or the other. Where no room was reserved,
// the growth goes in first, past the old end, and on disk before the old
// content is touched; a disk too full for it only has the file cut back to
// its old length. The new content then goes over the old from the start,
// and the file is cut to its length once all of it is in. Should that
// fail, what was overwritten of the old content is written back from
// saved, where its first keep bytes were kept, the room reserved in its
// holes is let go of, and the file is cut back to its old length, which
// also lets go of any room reserved past it. Once the cut is made, a
// failure puts the old content back only where all of it was kept:
// otherwise its tail is gone, and lengthening the file again would only
// add zeros.
Err Overwrite(int fd, int saved, off_t keep, int src, off_t old, off_t size, bool reserved, const Holes& holes,
              const std::string& path) {
  bool reading = false;
  off_t head = size;
  if (!reserved && size > old) {
    WriteBack pace(old);
    if (int e = CopyBytes(src, fd, old, size, &reading, nullptr, &pace)) {
      return CutBack(fd, old, PathError(reading ? "read" : "write", path, e));
    }
    // A file system that tells of a full disk only at the sync (NFS) must
    // tell it while the old content is still whole.
    if (::fsync(fd) != 0) return CutBack(fd, old, PathError("sync", path, errno));
    head = old;
  }
  WriteBack pace;
  off_t reached = 0;
  Err err;
  if (int e = CopyBytes(src, fd, 0, head, &reading, &reached, &pace)) {
    err = PathError(reading ? "read" : "write", path, e);
  }
  const bool cut = !err && ::ftruncate(fd, size) == 0;
  if (!err && !cut) err = PathError("truncate", path, errno);
  if (!err && ::fsync(fd) != 0) err = PathError("sync", path, errno);
  if (!err) return nullptr;
  if (cut && (saved < 0 || keep < old)) return NotKept(err);
  // How far the old content was overwritten: past where the copy stopped it
  // is as it was (a hole stays a hole, taking no room to put back), but the
  // cut to the new length may have taken any of its tail. Where nothing was
  // kept, the old content is whole again only where all the copy overwrote
  // lay in holes, punched again. Should writing back fail as well, nothing
  // better is left to do than say so; the first error is the one to report.
  const off_t changed = cut ? old : std::min(reached, old);
  const bool putBack = saved >= 0 && PutBack(saved, fd, changed) == 0;
  const bool punched = GiveBack(fd, holes);
  const bool back = saved >= 0 ? putBack : punched && Covers(holes, changed);
  // Each step goes as far as it can, whatever the one before it did: what
  // was put back is synced though the cut fails.
  const bool cutBack = ::ftruncate(fd, old) == 0;
  const bool synced = ::fsync(fd) == 0;
  const bool whole = cutBack && synced && back;
  return whole ? err : NotKept(err);
}

// The most bytes this run may write into a file (RLIMIT_FSIZE); none
// where no limit is set.
std::optional<off_t> FileSizeLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<off_t>(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<off_t>::max()));
}

// Clones len bytes of from, from offset at, into to at offset to_at (len
// 0: to from's end): the blocks are shared, not copied. Returns 0 or the
// errno.
int Clone(int from, off_t at, int to, off_t to_at, off_t len) {
  struct file_clone_range range = {};
  range.src_fd = from;
  range.src_offset = static_cast<__u64>(at);
  range.src_length = static_cast<__u64>(len);
  range.dest_offset = static_cast<__u64>(to_at);
  return ::ioctl(to, FICLONERANGE, &range) == 0 ? 0 : errno;
}

// Puts the first end bytes of from into to, at the same offsets: the first
// cloned of them (whole blocks, or all of from) cloned, the rest copied.
// Returns 0 or the errno.
int CloneThenCopy(int from, int to, off_t cloned, off_t end) {
  if (cloned > 0) {
    if (int e = Clone(from, 0, to, 0, cloned)) return e;
  }
  bool reading = false;
  return CopyBytes(from, to, cloned, end, &reading);
}

// Whether a clone's errno may say it was refused, not that it ran out of
// room part-way: the file system clones no blocks, the two files are on
// different mounts, a range is not whole blocks (a clone cut short reads so
// too), or the target may not be changed so.
bool CloneRefused(int e) {
  return e == EOPNOTSUPP || e == ENOTTY || e == ENOSYS || e == EXDEV || e == EINVAL || e == EPERM || e == ETXTBSY ||
         e == EBADF;
}

// Puts the size bytes of src into the file at path (open as fd, readable,
// old bytes long) by cloning its blocks, where the file system shares
// blocks between files (btrfs, XFS, bcachefs, OpenZFS) and src is on the
// same one: that takes room for metadata, and for the new content's last
// part block, where an overwrite would put every byte in new blocks on a
// copy-on-write file system, or in a block a reflinked copy or snapshot
// shares. The old content is kept first, as a clone in a file with no name
// beside the target, and whatever stops the copy part-way (a full disk, a
// quota, a clone cut short) has it cloned back. A refusal before anything
// changed, or one put back whole, sets *refused, for the copy to go the
// byte-wise way instead. Only the first keep bytes of the old content are
// kept where that is less than all of it (a file-size limit it is past): a
// sync that fails after the final cut then leaves the new content, the
// error reported.
Err CloneInPlace(int fd, int src, const std::string& path, off_t old, off_t keep, off_t size,
                 const std::string& display, bool spool, bool* refused) {
  *refused = true;
  struct statfs fs;
  // A clone of nothing, end to end, changes nothing and is refused where
  // these two files cannot share blocks: only then is a file made to keep
  // the old content in.
  if (Clone(src, size, fd, old, 0) != 0 || ::fstatfs(fd, &fs) != 0 || fs.f_bsize <= 0) return nullptr;
  const off_t block = static_cast<off_t>(fs.f_bsize);
  // Only whole blocks clone into a file's middle: the new content's last
  // part block is copied.
  const off_t whole = size / block * block;
  // Until the target changes, anything that stops the old content being
  // kept leaves the copy to the byte-wise way, which keeps it its own way.
  int kept = -1;
  // All of it clones at once; a part of it, as whole blocks and a last part
  // block copied, either way: a clone that ends inside a file is refused.
  const off_t cloned = keep == old ? keep : keep / block * block;
  if (keep > 0) {
    // Beside the target, or where its folder admits no file, where a
    // download's body waits (see ReplaceOptions): either is on the file
    // system the clone is made on.
    if (MakeUnnamedFile(DirOf(path), path, &kept) != 0 && (!spool || MakeUnnamedFile(SpoolDir(), path, &kept) != 0)) {
      return nullptr;
    }
    if (CloneThenCopy(fd, kept, cloned, keep) != 0) {
      ::close(kept);
      return nullptr;
    }
  }
  // From the first change on, a signal waits for the copy to end, as it
  // would for a rename.
  SignalsHeld held;
  // Past the old end, whatever the copy reached goes; within it, the clone
  // puts back every block it had. A cut back that fails leaves the file
  // longer than the content kept, and only whole blocks clone into a file's
  // middle: the kept content goes back all the same, its last part block
  // copied, and the cut is tried again after it. Each step goes as far as
  // it can, whatever the one before it did.
  const auto restore = [&] {
    struct stat now;
    bool cut = ::fstat(fd, &now) == 0 && (now.st_size <= old || ::ftruncate(fd, old) == 0);
    const off_t clones = cut ? cloned : keep / block * block;
    const bool back = kept < 0 || CloneThenCopy(kept, fd, clones, keep) == 0 || PutBack(kept, fd, keep) == 0;
    if (keep == old) cut = ::ftruncate(fd, old) == 0;
    const bool synced = ::fsync(fd) == 0;
    return cut && back && synced;
  };
  int e = whole > 0 ? Clone(src, 0, fd, 0, whole) : 0;
  if (e != 0 && CloneRefused(e)) {
    const bool whole_again = restore();
    if (kept >= 0) ::close(kept);
    if (whole_again) return nullptr;
    *refused = false;
    return NotKept(PathError("write", display, e));
  }
  *refused = false;
  const char* op = "write";
  bool reading = false;
  if (e == 0 && size > whole && (e = CopyBytes(src, fd, whole, size, &reading)) != 0 && reading) op = "read";
  // What a file-size limit left unkept goes with the cut: the copy is on
  // disk before it.
  if (e == 0 && keep < old && ::fsync(fd) != 0) e = errno, op = "sync";
  const bool cut = e == 0 && ::ftruncate(fd, size) == 0;
  if (e == 0 && !cut) e = errno, op = "truncate";
  if (e == 0 && ::fsync(fd) != 0) e = errno, op = "sync";
  // Should putting back fail as well, nothing better is left to do than say
  // so; the first error is the one to report. Past the final cut, the old
  // content's unkept tail is gone.
  const bool whole_again = e != 0 && (keep == old || !cut) && restore();
  if (kept >= 0) ::close(kept);
  if (e == 0) return nullptr;
  return whole_again ? PathError(op, display, e) : NotKept(PathError(op, display, e));
}

// Whether any of the first end bytes of the file open as fd lie in blocks
// it shares with another file (a reflinked copy, on XFS): an overwrite of
// those takes new room, whatever was reserved. A file system that cannot
// tell shares none.
bool SharesBlocks(int fd, off_t end) {
  bool shares = false;
  ForExtents(fd, 0, end, [&](const struct fiemap_extent& extent) {
    shares = (extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0;
    return !shares;
  });
  return shares;
}

}  // namespace

Err CopyInPlace(int src, const std::string& path, const std::string& display, const ReplaceOptions& options) {
  struct stat body;
  if (::fstat(src, &body) != 0) return PathError("stat", display, errno);
  const off_t size = body.st_size;
  const std::optional<off_t> limit = FileSizeLimit();
  if (limit && size > *limit) return PathError("write", display, EFBIG);
  bool readable = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, options.create_mode);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, options.create_mode);
  }
  if (fd < 0) return PathError("open", display, errno);
  Err err;
  if (options.in_place_lock_wait.count() > 0 && (options.held == nullptr || !options.held->Holds(path))) {
    err = LockOpenFile(fd, LOCK_EX, display, options.in_place_lock_wait);
  }
  struct stat target;
  if (!err && ::fstat(fd, &target) != 0) err = PathError("stat", display, errno);
  const off_t old = err ? 0 : target.st_size;
  const off_t keep = limit && old > *limit ? std::min(old, size) : old;
  // Where the file system clones, the copy in place takes room for little
  // but metadata and keeps the old content at no cost; it goes byte by byte
  // only where cloning is refused, or the target may not be read to keep
  // its content.
  bool refused = true;
  if (!err && readable) err = CloneInPlace(fd, src, path, old, keep, size, display, options.spool_elsewhere, &refused);
  if (!refused) {
    // Past a copy done, the target holds the new content, however the close
    // ends.
    if (::close(fd) != 0 && !err) err = NotKept(PathError("close", display, errno));
    return err;
  }
  // Overwriting bytes already on disk takes no room: where the room is
  // reserved, or where it cannot be but the bytes to be overwritten are all on
  // disk (the growth, going in first, fails alone), only a failing disk could
  // stop the copy part-way, and nothing is kept. Where an overwrite may take
  // room (a hole, a copy-on-write file system, which puts even an overwrite in
  // new blocks, or blocks another file shares), the old content is kept first,
  // to be written back should the copy fail part-way; a file that may not be
  // read has none kept. On a copy-on-write file system the room is taken only
  // once it is kept, and the copy starts only where the disk has room for the
  // new content and, should it fail, for the old written back.
  const bool cow = CopyOnWrite(fd) || SharesBlocks(fd, std::min(old, size));
  if (!err && cow && !HasRoom(fd, size + old + kCopyOnWriteMargin)) err = PathError("write", display, ENOSPC);
  // Room taken past the old end is let go of only by the copy's end or its
  // failure, and the old content goes as the copy starts: a signal that
  // would end the run waits for the copy to end, as it would for a rename.
  // A long save, while no room is taken, it may still end.
  std::optional<SignalsHeld> held;
  bool reserved = false;
  Holes holes;
  if (!err && !cow) {
    held.emplace();
    err = Reserve(fd, old, size, display, &reserved, &holes);
    if (!reserved) held.reset();
  }
  const bool sure = !cow && (reserved || !HasHoles(fd, std::min(old, size)));
  int saved = -1;
  if (!err && !sure && readable) err = SaveContent(fd, keep, display, options.spool_elsewhere, &saved);
  if (!err && !held) held.emplace();
  if (!err && cow) err = Reserve(fd, old, size, display, &reserved, &holes);
  if (!err) err = Overwrite(fd, saved, keep, src, old, size, reserved, holes, display);
  held.reset();
  if (saved >= 0) ::close(saved);
  // Past a copy done, the target holds the new content, however the close
  // ends.
  if (::close(fd) != 0 && !err) err = NotKept(PathError("close", display, errno));
  return err;
}

}  // namespace dux::cli

// A copy in place: the new content written into the target itself, where
// it cannot be replaced by a rename (see replace_file.h), with the old
// content kept or put back should the copy stop part-way.
//
// Where the file system shares blocks between files (btrfs, XFS with
// reflinks, bcachefs, OpenZFS) and the new content is on it, a copy in
// place clones the new content's blocks into the target rather than
// writing them: that takes room for metadata and the last part block only,
// where an overwrite would take room for every block on a copy-on-write
// file system or where a reflinked copy or a snapshot shares the target's
// blocks. The old content is first kept as a clone in a file with no name
// in the target's directory, or under TMPDIR where the body waits there
// (what a file-size limit leaves of it: the part the copy overwrites), and
// cloned back should the copy stop part-way (a full disk, a quota, a clone
// cut short).
//
// Elsewhere, or where cloning is refused, a copy in place takes the room for
// the new content first (fallocate, where the target holds no data yet), so
// that a full disk shows before any of the old content is overwritten. Where no
// room can be taken beforehand (ext3, NFS), the growth past the old end goes in
// first, on disk before the rest (NFS may tell of a full disk only at the
// sync), and a disk too full for it has the file cut back to its old length.
// The rest overwrites bytes on disk already, which on most file systems takes
// no room, and the file is cut to the new length at the end; nothing of the old
// content is kept elsewhere. Only where an overwrite may take room (a hole in
// the target where room could not be taken; a copy-on-write file system: btrfs,
// ZFS, bcachefs, NILFS; blocks a reflinked copy shares) is the old content
// first kept in a file of the run's own with no name, its data alone (holes
// stay holes, and are punched anew when it is written back): under TMPDIR where
// a download would spool, else, or where that cannot hold it, in memory, but no
// more than 1 MiB of data there; on a copy-on-write file system (or over shared
// blocks) the copy starts only where the disk has room free (as counted once
// what was written is synced) for the new content and the old written back,
// with 1 MiB to spare, else fails as a full disk does, before the target is
// touched. Should the copy then fail part-way, what it overwrote is written
// back: the target holds its old content again. Where that content cannot be
// kept, the copy does not start, and the error is why (the spool's, naming
// TMPDIR, where there is one). Where nothing was kept (a target that may be
// written but not read; a failing disk under an overwrite that needed no room),
// a failed copy leaves in it what was written of the new content, over the old,
// cut back to the old length, the room taken past that let go of. Under a
// file-size limit the old content is past but the new fits, only the part the
// copy overwrites is kept, within the limit. Where room was taken
// beforehand, a failed copy gives it back: past the old end, and in the
// holes within it, to the end of the block that holds the old end, where
// the file system's extent map tells the copy's room from what the file's
// owner reserved; with none (tmpfs, NFS, FUSE), the room taken in those
// holes stays taken.
// A copy in place holds the target's own lock (flock, exclusive) from reading
// its length to its last sync, so that two runs copying into one file take
// turns, each copy whole (a file system that keeps no locks has the copy go
// on without; any other refusal of the lock fails it before the target is
// touched); a configuration's loads take it too, shared. A
// download's reader knows of no lock and, reading during the copy, may see the
// new content's start over the rest of the old.
#ifndef DUX_CLI_REPLACE_COPY_IN_PLACE_H_
#define DUX_CLI_REPLACE_COPY_IN_PLACE_H_

#include <string>

#include "cli/commands/replace/replace_file.h"
#include "product-sdk/errors.h"

namespace dux::cli {

/// Copies the content of the file open as src into the file at path, which
/// keeps everything but its content; errors name display. A file-size limit
/// the content does not fit is met before anything is written, not
/// part-way; one it fits, though the old content is past it, has no more of
/// the old content kept than the copy overwrites before its final cut.
Err CopyInPlace(int src, const std::string& path, const std::string& display, const ReplaceOptions& options);

}  // namespace dux::cli

#endif  // DUX_CLI_REPLACE_COPY_IN_PLACE_H_

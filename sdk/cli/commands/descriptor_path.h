// Paths that stand for a descriptor rather than a file: /dev/stdin,
// /dev/fd/3, /proc/self/fd/1, /proc/thread-self/fd/0, or a link to one.
// Input and output alike take one for the descriptor the caller handed over
// (a pipe set up on purpose, a log opened for appending), never for a file
// to open anew, truncate or replace.
#ifndef DUX_CLI_DESCRIPTOR_PATH_H_
#define DUX_CLI_DESCRIPTOR_PATH_H_

#include <string>

namespace dux::cli {

/// Notes which descriptors the caller handed this run, and holds the place
/// of each standard one it closed. main calls it first, before the run
/// opens anything of its own.
void holdCallerDescriptors();

/// Where a path leads.
struct PathTarget {
  /// The file it stands for: its symbolic links followed to the last, so
  /// that a link stays a link.
  std::string path;
  /// That is an entry of this process's descriptor directory: a
  /// descriptor, not a file.
  bool descriptorEntry = false;
  /// The descriptor it names, when the caller handed that over; -1 for a
  /// file, and for an entry the caller did not hand over (the run's own
  /// file or connection under that number).
  int descriptor = -1;
};

/// The one rule for what a path names, input and output alike.
PathTarget resolvePath(const std::string& path);

}  // namespace dux::cli

#endif  // DUX_CLI_DESCRIPTOR_PATH_H_

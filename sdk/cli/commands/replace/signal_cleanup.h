// The files a run makes for itself (a temporary file, a lock file) are
// removed should a signal end the run before it removes them.
#ifndef DUX_CLI_REPLACE_SIGNAL_CLEANUP_H_
#define DUX_CLI_REPLACE_SIGNAL_CLEANUP_H_

#include <signal.h>

#include <string>

namespace dux::cli {

/// Every signal held back for the life of the object: a file and the record
/// that has it removed on a signal change together.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

/// While one lives, every signal whose default ends the process, and that
/// is at its default, first removes the files tracked by any of them and
/// then ends the run as it would have. A signal the caller ignored (nohup, a
/// script's background job) stays ignored, and one another part of the
/// process handles keeps its handler. Track and Forget go with the creation
/// and removal of the file under one SignalsHeld.
class SignalCleanup {
 public:
  /// `writing`: while it lives, a write past the file-size limit (ulimit
  /// -f) fails with EFBIG, to be reported as any failed write, rather than
  /// end the run. Only a file the run replaces asks for this: standard
  /// output taken to a file meets the limit as ever, by the signal.
  explicit SignalCleanup(bool writing = false);
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  /// Removes path on such a signal from now on, in place of the one before.
  void Track(const std::string& path);
  /// Removes none any more.
  void Forget();

 private:
  std::string path_;
  int slot_ = -1;
  bool writing_;
};

}  // namespace dux::cli

#endif  // DUX_CLI_REPLACE_SIGNAL_CLEANUP_H_

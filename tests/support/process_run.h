// The built dux-cli run as a child process: for what only a process of its
// own shows (its stack limit, its real standard output, runs side by side).
#ifndef DUX_TESTS_SUPPORT_PROCESS_RUN_H_
#define DUX_TESTS_SUPPORT_PROCESS_RUN_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/cli_test.h"

namespace dux::testing {

/// The path of the built dux-cli, for a test that starts it its own way.
std::string DuxBinary();

/// One run of dux-cli with args, HOME set to home, started at construction.
class DuxProcess {
 public:
  struct Options {
    /// The main thread's stack limit in KiB, as `ulimit -s` sets it; 0 keeps
    /// the inherited one.
    int stack_kib = 0;
    /// The address-space limit in MiB, as `ulimit -v` sets it; 0 keeps the
    /// inherited one. Memory beyond it fails to be allocated. A sanitizer
    /// build cannot run under one.
    int address_space_mib = 0;
    /// The same in KiB, for a limit finer than a MiB; when set, it takes the
    /// place of address_space_mib.
    int address_space_kib = 0;
    /// Where standard output goes (/dev/full, say); empty captures it.
    std::string stdout_path;
    /// Starts dux-cli with standard output or error closed, as `>&-` does.
    bool close_stdout = false;
    bool close_stderr = false;
    /// A command dux-cli is started through (setpriv or prlimit with their
    /// options, say). SIGXFSZ is ignored, so a file-size limit set there is
    /// a failed write, as a full disk is, rather than the end of the run.
    std::vector<std::string> wrapper;
    /// When set, standard input is a pipe that yields this text and ends;
    /// otherwise it is /dev/null.
    std::optional<std::string> stdin_text;
    /// When 0 or more (and no stdin_text), standard input is this descriptor
    /// (a pipe the test goes on writing to); the caller keeps its own.
    int stdin_fd = -1;
    /// Entries added to the environment ("LD_PRELOAD=...", say), in place
    /// of inherited ones of the same name.
    std::vector<std::string> environment;
  };

  DuxProcess(const std::vector<std::string>& args, const std::string& home, Options options);
  DuxProcess(const std::vector<std::string>& args, const std::string& home) : DuxProcess(args, home, Options()) {}
  ~DuxProcess();
  DuxProcess(const DuxProcess&) = delete;
  DuxProcess& operator=(const DuxProcess&) = delete;

  /// Waits for the end: the exit status (128 + the signal's number when a
  /// signal ended it) and what it wrote.
  CliResult Wait();
  /// The same, but a run still going after limit is killed first (status
  /// 128 + SIGKILL): the watchdog of a test whose fault is a hang.
  CliResult WaitFor(std::chrono::milliseconds limit);
  /// Whether the run ends within limit; one still going goes on.
  bool Ends(std::chrono::milliseconds limit);

 private:
  std::string dir_;
  pid_t pid_ = -1;
  std::optional<int> reaped_;  // the wait status of a run WaitFor reaped
  bool capture_out_ = true;
};

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_PROCESS_RUN_H_

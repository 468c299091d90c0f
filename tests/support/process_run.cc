#include "support/process_run.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

extern char** environ;

namespace dux::testing {

std::string DuxBinary() { return DUX_CLI_BINARY; }

DuxProcess::DuxProcess(const std::vector<std::string>& args, const std::string& home, Options options) {
  char tmpl[] = "/tmp/dux-run-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return;
  dir_ = tmpl;
  capture_out_ = options.stdout_path.empty() && !options.close_stdout;
  const std::string out_path = options.stdout_path.empty() ? dir_ + "/out" : options.stdout_path;
  const std::string err_path = dir_ + "/err";

  // The shell sets the limit and becomes dux-cli: the limit then holds for
  // the main thread from its first instruction, as `ulimit -s` in a shell does.
  std::string script = "exec \"$0\" \"$@\"";
  // The shell closes them as it becomes dux-cli, so nothing of its own can
  // take their numbers first.
  if (options.close_stdout) script += " >&-";
  if (options.close_stderr) script += " 2>&-";
  if (options.stack_kib > 0) script = "ulimit -s " + std::to_string(options.stack_kib) + " && " + script;
  const int address_space_kib =
      options.address_space_kib > 0 ? options.address_space_kib : options.address_space_mib * 1024;
  if (address_space_kib > 0) script = "ulimit -v " + std::to_string(address_space_kib) + " && " + script;
  if (!options.wrapper.empty()) script = "trap '' XFSZ && " + script;
  std::vector<std::string> argv = {"/bin/sh", "-c", script};
  argv.insert(argv.end(), options.wrapper.begin(), options.wrapper.end());
  argv.push_back(DUX_CLI_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // The entries given take the place of inherited ones of the same name.
  std::vector<std::string> env = options.environment;
  env.push_back("HOME=" + home);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    const auto given = [&](const std::string& entry) {
      return var.substr(0, var.find('=') + 1) == std::string_view(entry).substr(0, entry.find('=') + 1);
    };
    if (std::none_of(env.begin(), env.end(), given)) env.emplace_back(var);
  }
  std::vector<char*> cenv;
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int in[2] = {-1, -1};
  if (options.stdin_text && ::pipe2(in, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else if (options.stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.stdin_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (in[0] >= 0) {
    // Only the child reads, so a child that ends before it has read all
    // (one that ran out of memory, say) ends the writing with EPIPE instead
    // of leaving it blocked; the SIGPIPE that comes with it is blocked and
    // taken back here rather than ending the test.
    ::close(in[0]);
    sigset_t pipe_signal, old_mask;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    const std::string& text = *options.stdin_text;
    bool broken = false;
    for (size_t done = 0; done < text.size();) {
      ssize_t n = ::write(in[1], text.data() + done, text.size() - done);
      if (n < 0 && errno == EPIPE) broken = true;
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) done += static_cast<size_t>(n);
    }
    ::close(in[1]);
    if (broken && !sigismember(&old_mask, SIGPIPE)) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }
}

DuxProcess::~DuxProcess() {
  if (pid_ > 0) Wait();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

bool DuxProcess::Ends(std::chrono::milliseconds limit) {
  const auto stop = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0 && !reaped_) {
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, WNOHANG) != 0) {
      // Reaped here: Wait reads the status it keeps.
      reaped_ = wstatus;
      break;
    }
    if (std::chrono::steady_clock::now() >= stop) return false;
    ::usleep(10000);
  }
  return true;
}

CliResult DuxProcess::WaitFor(std::chrono::milliseconds limit) {
  if (!Ends(limit)) ::kill(pid_, SIGKILL);
  return Wait();
}

CliResult DuxProcess::Wait() {
  CliResult r;
  if (pid_ <= 0) return r;
  int wstatus = reaped_.value_or(0);
  while (!reaped_ && waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  reaped_.reset();
  pid_ = -1;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (capture_out_) r.out = ReadFileOrEmpty(dir_ + "/out");
  r.err = ReadFileOrEmpty(dir_ + "/err");
  return r;
}

}  // namespace dux::testing

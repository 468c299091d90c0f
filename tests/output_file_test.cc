// Replacing a file (--output, and configuration saves, which share the
// code) under a hostile or unlucky run: signals, a file-size limit, a pipe
// whose reader leaves, other local users, ACLs, symbolic links, closed
// standard output, and targets a rename could not replace as they were
// (another user's file, a bind mount, extended attributes, a file with
// other names). Most runs are the built program in a child set up as a
// caller would leave it.
#include <fcntl.h>
#include <grp.h>
#include <httplib.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/cli_test.h"
#include "support/download_file.h"
#include "support/loop_mount.h"
#include "support/process_run.h"
#include "support/test_util.h"

extern char** environ;

namespace dux::testing {
namespace {

using namespace std::chrono_literals;

// How long a wait on a child gives it: a busy machine's minutes to start
// and end a run, reached only by one that hangs.
constexpr auto kWatchdog = 150s;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A body held after its first part until released; released at the latest
// when the test lets go of it, so the server is never left waiting.
class HeldBody {
 public:
  HeldBody(MockServer& server, std::string head, std::string tail) {
    server.ReplyWith([gate = gate_, head, tail](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(head.size() + tail.size(), "application/octet-stream",
                               [gate, head, tail](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write(head.data(), head.size());
                                 return gate.Wait() && sink.write(tail.data(), tail.size());
                               });
    });
  }
  ~HeldBody() { Release(); }
  HeldBody(const HeldBody&) = delete;
  HeldBody& operator=(const HeldBody&) = delete;

  void Release() { gate_.Open(); }

 private:
  Gate gate_;
};

// How the child is set up before it becomes dux-cli.
struct ChildSetup {
  std::vector<int> ignored;  // set to SIG_IGN, as nohup or a background job does
  rlim_t fileSizeLimit = RLIM_INFINITY;
  std::optional<std::pair<uid_t, gid_t>> user;  // the ids it runs as (root drops to them)
  std::string bindFrom, bindOnto;               // a bind mount in a mount namespace of its own
  bool denyChmod = false;                       // every change of mode fails
  mode_t umask = 022;
  int stdoutFd = -1;        // else /dev/null
  std::vector<int> closed;  // standard descriptors closed, as `>&-` does
  // Descriptors of the test's handed over under another number ({3, log}:
  // `3>>log`); every other one past 2 is closed.
  std::vector<std::pair<int, int>> handed;
  std::string tmpdir;       // TMPDIR, when given
  bool stopAtSync = false;  // traced, to stop at its first fsync (StopAtSync)
  // Added to the environment ("LD_PRELOAD=...", say).
  std::vector<std::string> environment;
};

// The exit status of a child whose setup failed (what failed is on its
// standard error).
constexpr int kSetupFailed = 125;

// dux-cli in a child process of our own making: started through fork and
// execve, so that its signal dispositions, limits and ids are what the test
// says, and its wait status tells an end by a signal from an exit.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& home, const ChildSetup& setup) {
    char tmpl[] = "/tmp/dux-child-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    const std::string binary = DuxBinary();
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = {"HOME=" + home};
    if (!setup.tmpdir.empty()) env.push_back("TMPDIR=" + setup.tmpdir);
    env.insert(env.end(), setup.environment.begin(), setup.environment.end());
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view var(*e);
      if (!var.starts_with("HOME=") && !(var.starts_with("TMPDIR=") && !setup.tmpdir.empty())) env.emplace_back(*e);
    }
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = setup.stdoutFd >= 0 ? setup.stdoutFd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int err = ::open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Every change of mode refused: the temporary file keeps the mode it
    // was made with.
    std::vector<struct sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))};
    std::vector<long> chmods = {SYS_fchmod, SYS_fchmodat, 452 /* fchmodat2 */};
#ifdef SYS_chmod
    chmods.push_back(SYS_chmod);
#endif
    for (long nr : chmods) {
      filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
      filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    struct sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    // Every sync stops the run for its tracer.
    std::vector<struct sock_filter> syncs = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))};
    for (long nr : {SYS_fsync, SYS_fdatasync}) {
      syncs.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
      syncs.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    }
    syncs.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    struct sock_fprog syncProgram = {static_cast<unsigned short>(syncs.size()), syncs.data()};

    pid_ = fork();
    if (pid_ != 0) {
      ::close(in);
      if (out != setup.stdoutFd) ::close(out);
      ::close(err);
      return;
    }
    // Only what is safe after a fork from here on.
    auto fail = [](const char* what) {
      const char* text = strerror(errno);
      [[maybe_unused]] ssize_t n = write(2, what, strlen(what));
      n = write(2, ": ", 2);
      n = write(2, text, strlen(text));
      _exit(kSetupFailed);
    };
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(kSetupFailed);
    // Descriptors of the test's own (the server's sockets) stay behind.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail("close_range");
    for (const auto& [n, fd] : setup.handed) {
      if (n == fd ? fcntl(n, F_SETFD, 0) != 0 : dup2(fd, n) < 0) fail("dup2");
    }
    for (int fd : setup.closed) ::close(fd);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction act {};
    act.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &act, nullptr);
    ::umask(setup.umask);
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (setup.fileSizeLimit != RLIM_INFINITY) {
      struct rlimit limit = {setup.fileSizeLimit, setup.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail("setrlimit");
    }
    if (!setup.bindOnto.empty()) {
      if (unshare(CLONE_NEWNS) != 0) fail("unshare");
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("mount --make-rprivate");
      if (mount(setup.bindFrom.c_str(), setup.bindOnto.c_str(), nullptr, MS_BIND, nullptr) != 0) fail("mount --bind");
    }
    if (setup.user) {
      if (setgroups(0, nullptr) != 0) fail("setgroups");
      if (setresgid(setup.user->second, setup.user->second, setup.user->second) != 0) fail("setresgid");
      if (setresuid(setup.user->first, setup.user->first, setup.user->first) != 0) fail("setresuid");
    }
    if (setup.denyChmod) {
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail("no_new_privs");
      if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) fail("seccomp");
    }
    if (setup.stopAtSync) {
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) fail("ptrace");
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail("no_new_privs");
      if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &syncProgram) != 0) fail("seccomp");
    }
    act.sa_handler = SIG_IGN;
    for (int sig : setup.ignored) sigaction(sig, &act, nullptr);
    execve(cargv[0], cargv.data(), cenv.data());
    fail("execve");
  }

  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it has ended (it is not reaped: Wait still tells how).
  bool Ended() const {
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // With stopAtSync: lets the traced run go on until its first fsync, where
  // it stays stopped (true) until Detach; false, with Wait telling how it
  // ended, when it ends or the watchdog fires first.
  bool StopAtSync() {
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    bool started = false;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == 0) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      if (got != pid_) return false;
      if (!WIFSTOPPED(status)) {
        ended_ = status;
        pid_ = -1;
        return false;
      }
      if (!started) {
        // The stop at execve, the first of a traced child.
        started = true;
        ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL);
        ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
      } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
        return true;
      } else {
        // A signal on its way: delivered as it would be untraced.
        ptrace(PTRACE_CONT, pid_, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(WSTOPSIG(status))));
      }
    }
    return false;
  }
  // Lets a run stopped by StopAtSync go on untraced, any signal sent meanwhile
  // then delivered.
  void Detach() { ptrace(PTRACE_DETACH, pid_, nullptr, nullptr); }

  // The wait status. A child still running at the watchdog is killed, and the
  // test fails: the run would never have ended.
  int Wait() {
    if (ended_ != -1) return std::exchange(ended_, -1);
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    int status = -1;
    for (;;) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) break;
      if (got < 0 && errno != EINTR) return -1;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "dux-cli was still running after " << kWatchdog.count() << " s";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    pid_ = -1;
    return status;
  }

  std::string err() const { return ReadFileOrEmpty(dir_ + "/err"); }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int ended_ = -1;  // the wait status StopAtSync reaped
};

// The temporary file beside dir/f once it holds at least `size` bytes (so
// that the run is past opening it); "" when the child ends first or the
// watchdog fires.
std::string PartialOnceItHolds(const Child& child, const std::string& dir, uintmax_t size) {
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (std::chrono::steady_clock::now() < deadline && !child.Ended()) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::error_code ec;
      if (entry.path().filename().string().starts_with(".f.partial-") && entry.file_size(ec) >= size && !ec) {
        return entry.path();
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  return "";
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

struct NamedSignal {
  const char* name;
  int number;
};

// Signals whose default ends the process, sent from outside. The faults a
// sanitizer handles itself (SEGV, BUS, FPE) are left to it there, and so
// are in the list only without one.
std::vector<NamedSignal> EndingSignals() {
  std::vector<NamedSignal> all = {{"HUP", SIGHUP},   {"INT", SIGINT},       {"QUIT", SIGQUIT},   {"ILL", SIGILL},
                                  {"TRAP", SIGTRAP}, {"ABRT", SIGABRT},     {"USR1", SIGUSR1},   {"USR2", SIGUSR2},
                                  {"PIPE", SIGPIPE}, {"ALRM", SIGALRM},     {"TERM", SIGTERM},   {"XCPU", SIGXCPU},
                                  {"XFSZ", SIGXFSZ}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},   {"IO", SIGIO},
                                  {"PWR", SIGPWR},   {"SYS", SIGSYS},       {"RTMIN", SIGRTMIN}, {"RTMAX", SIGRTMAX}};
  if (!kSanitized) all.insert(all.end(), {{"SEGV", SIGSEGV}, {"BUS", SIGBUS}, {"FPE", SIGFPE}});
  return all;
}

class OutputFileTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    dir_ = home() + "/out";
    std::filesystem::create_directory(dir_);
    path_ = dir_ + "/f";
  }

  // An empty output directory: nothing a row before left there counts.
  void EmptyDir() {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
  }

  std::vector<std::string> Args(const std::string& output) const { return DownloadArgs(server.URL(), output); }

  std::string dir_, path_;
};

// A reply that announces 2000 bytes and ends after three ("cut").
void ReplyCutShort(MockServer& server) {
  server.ReplyWith([](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(2000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("cut", 3);
      return false;
    });
  });
}

const std::string kOld = "the old content\n";
const std::string kHead(1000, 'h');
const std::string kTail(3000, 't');

// Any signal that would end the run removes the temporary file first, then
// ends the run as it would have: the old file stays as it was and nothing
// is left beside it.
TEST_F(OutputFileTest, ASignalThatEndsTheRunRemovesTheTemporaryFileFirst) {
  for (const NamedSignal& sig : EndingSignals()) {
    EmptyDir();
    WriteFile("out/f", kOld);
    HeldBody body(server, kHead, kTail);
    Child child(Args(path_), home(), {});
    if (PartialOnceItHolds(child, dir_, kHead.size()).empty()) {
      ADD_FAILURE() << sig.name << ": no temporary file with the first part; " << child.err();
      continue;
    }
    ASSERT_EQ(kill(child.pid(), sig.number), 0);
    const int status = child.Wait();
    body.Release();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig.number) << sig.name << ": " << Describe(status);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f"}) << sig.name;
    EXPECT_EQ(ReadFileOrEmpty(path_), kOld) << sig.name;
  }
}

// A signal the caller ignored (nohup, a script's background job) stays
// ignored: the download goes on to its end.
TEST_F(OutputFileTest, ASignalIgnoredAtStartStaysIgnored) {
  for (const NamedSignal& sig : EndingSignals()) {
    EmptyDir();
    WriteFile("out/f", kOld);
    HeldBody body(server, kHead, kTail);
    ChildSetup setup;
    setup.ignored = {sig.number};
    Child child(Args(path_), home(), setup);
    if (PartialOnceItHolds(child, dir_, kHead.size()).empty()) {
      ADD_FAILURE() << sig.name << ": no temporary file with the first part; " << child.err();
      continue;
    }
    ASSERT_EQ(kill(child.pid(), sig.number), 0);
    body.Release();
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << sig.name << ": " << Describe(status) << " " << child.err();
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f"}) << sig.name;
    EXPECT_EQ(ReadFileOrEmpty(path_), kHead + kTail) << sig.name;
  }
}

// No one may open the temporary file who may not open the target, not even
// for a moment: with every change of mode refused, it still has no
// permission the target lacks, and the body still lands.
TEST_F(OutputFileTest, TheTemporaryFileIsNeverWiderThanTheTarget) {
  struct Case {
    mode_t target;
    mode_t umask;
  };
  for (const Case& c : {Case{0600, 022}, Case{0640, 0}, Case{0604, 0}}) {
    const std::string name = "target " + std::to_string(c.target) + ", umask " + std::to_string(c.umask);
    EmptyDir();
    WriteFile("out/f", kOld);
    ASSERT_EQ(chmod(path_.c_str(), c.target), 0);
    HeldBody body(server, kHead, kTail);
    ChildSetup setup;
    setup.denyChmod = true;
    setup.umask = c.umask;
    Child child(Args(path_), home(), setup);
    const std::string partial = PartialOnceItHolds(child, dir_, kHead.size());
    if (partial.empty()) {
      const int status = child.Wait();
      if (WIFEXITED(status) && WEXITSTATUS(status) == kSetupFailed) GTEST_SKIP() << child.err();
      FAIL() << name << ": no temporary file with the first part; " << child.err();
    }
    struct stat st;
    ASSERT_EQ(stat(partial.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777 & ~c.target, 0u) << name << ": mode " << std::oct << (st.st_mode & 07777);
    body.Release();
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << ": " << Describe(status) << " " << child.err();
    EXPECT_EQ(ReadFileOrEmpty(path_), kHead + kTail) << name;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.target) << name;
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f"}) << name;
  }
}

// A write past the file-size limit is a failed write like any other: the
// run ends 1 with its error, the old file as it was and nothing beside it,
// whether SIGXFSZ is at its default or ignored.
TEST_F(OutputFileTest, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  struct Case {
    std::string name;
    bool old;
    std::vector<int> ignored;
  };
  const std::vector<Case> cases = {
      {"over a file", true, {}},
      {"a new file", false, {}},
      {"over a file, SIGXFSZ ignored", true, {SIGXFSZ}},
  };
  for (const Case& c : cases) {
    EmptyDir();
    if (c.old) WriteFile("out/f", kOld);
    server.Reply(ScriptedResponse{200, std::string(256 << 10, 'x'), "application/octet-stream", {}});
    ChildSetup setup;
    setup.fileSizeLimit = 64 << 10;
    setup.ignored = c.ignored;
    Child child(Args(path_), home(), setup);
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": " << Describe(status);
    EXPECT_EQ(child.err(), "Error: write " + path_ + ": file too large\n") << c.name;
    EXPECT_EQ(Entries(dir_), c.old ? std::vector<std::string>{"f"} : std::vector<std::string>{}) << c.name;
    if (c.old) {
      EXPECT_EQ(ReadFileOrEmpty(path_), kOld) << c.name;
    }
  }

  // Any other file the run writes meets the limit the same way: a saved
  // configuration too, SIGXFSZ at its default.
  const std::string config = "{\n  \"endpoint\": \"http://old/" + std::string(200, 'p') + "\"\n}";
  WriteConfig(config);
  ChildSetup setup;
  setup.fileSizeLimit = config.size() + 8;
  Child child({"config", "set-workspace", "a-workspace-id-that-does-not-fit"}, home(), setup);
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "config: " << Describe(status);
  EXPECT_TRUE(child.err().ends_with(": file too large\n")) << child.err();
  EXPECT_EQ(ReadConfig(), config);
}

// --output naming a pipe (standard output through its names, or a FIFO) is
// opened for writing only: once its reader leaves, the run ends as it does
// writing to standard output, by SIGPIPE, and never waits for a reader of
// its own.
TEST_F(OutputFileTest, AReaderThatLeavesEndsTheRunAsWithoutOutput) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string output : {"", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "fifo"}) {
    const std::string name = output.empty() ? "standard output" : output;
    server.Reply(ScriptedResponse{200, std::string(1 << 20, 'x'), "application/octet-stream", {}});
    int reader = -1;
    ChildSetup setup;
    if (output == "fifo") {
      // Open before the run, so that its open does not wait.
      reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    } else {
      int p[2];
      ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
      reader = p[0];
      setup.stdoutFd = p[1];
    }
    Child child(Args(output == "fifo" ? fifo : output), home(), setup);
    if (setup.stdoutFd >= 0) ::close(setup.stdoutFd);
    char buf[10];
    size_t got = 0;
    while (got < sizeof buf) {
      struct pollfd pfd = {reader, POLLIN, 0};
      if (poll(&pfd, 1, 30000) != 1) break;
      const ssize_t n = ::read(reader, buf + got, sizeof buf - got);
      if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) break;
      if (n > 0) got += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::string(buf, got), "xxxxxxxxxx") << name;
    ::close(reader);
    const int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
        << name << ": " << Describe(status) << " " << child.err();
  }
}

// Another user's file that we may write is written in place once the whole
// body is in, so it keeps its owner, and a sticky directory (where it could
// not be renamed over) does not fail the run. A transfer cut short still
// leaves it as it was.
TEST_F(OutputFileTest, AnotherUsersFileIsWrittenInPlaceAndKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to own files as other users and to run as one";
  constexpr uid_t kOwner = 4242, kCaller = 4244;
  constexpr gid_t kGroup = 4243;
  struct Case {
    std::string name;
    mode_t dirMode, fileMode;
    gid_t fileGroup, callerGroup;
  };
  const std::vector<Case> cases = {
      {"group-writable, in a plain directory", 0777, 0664, kGroup, kGroup},
      {"writable by others, in a sticky directory", 01777, 0666, kOwner, kCaller},
  };
  ASSERT_EQ(chmod(home().c_str(), 0755), 0);
  for (const Case& c : cases) {
    EmptyDir();
    ASSERT_EQ(chmod(dir_.c_str(), c.dirMode), 0);
    WriteFile("out/f", kOld);
    ASSERT_EQ(chown(path_.c_str(), kOwner, c.fileGroup), 0);
    ASSERT_EQ(chmod(path_.c_str(), c.fileMode), 0);
    struct stat before;
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    ChildSetup setup;
    setup.user = {kCaller, c.callerGroup};

    ReplyCutShort(server);
    Child cut(Args(path_), home(), setup);
    int status = cut.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": " << Describe(status);
    EXPECT_EQ(ReadFileOrEmpty(path_), kOld) << c.name;
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f"}) << c.name;

    server.Reply(ScriptedResponse{200, "the whole body", "application/octet-stream", {}});
    Child whole(Args(path_), home(), setup);
    status = whole.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.name << ": " << Describe(status) << " " << whole.err();
    EXPECT_EQ(ReadFileOrEmpty(path_), "the whole body") << c.name;
    struct stat after;
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_uid, kOwner) << c.name;
    EXPECT_EQ(after.st_gid, c.fileGroup) << c.name;
    EXPECT_EQ(after.st_mode & 07777, c.fileMode) << c.name;
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f"}) << c.name;
  }
}

// A single file bind-mounted over the target (as a container mounts an
// output file) cannot be renamed over: the body is copied into it instead.
TEST_F(OutputFileTest, ASingleFileBindMountIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, for a mount namespace";
  WriteFile("out/f", kOld);
  const std::string mounted = WriteFile("mounted", "the mounted file\n");
  server.Reply(ScriptedResponse{200, "the whole body", "application/octet-stream", {}});
  ChildSetup setup;
  setup.bindFrom = mounted;
  setup.bindOnto = path_;
  Child child(Args(path_), home(), setup);
  const int status = child.Wait();
  if (WIFEXITED(status) && WEXITSTATUS(status) == kSetupFailed) GTEST_SKIP() << child.err();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << " " << child.err();
  EXPECT_EQ(ReadFileOrEmpty(mounted), "the whole body");
  EXPECT_EQ(ReadFileOrEmpty(path_), kOld) << "the file under the mount is not the target";
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f"});
}

// An access ACL naming user 4242 (read), in its stored form.
std::string AccessACL() {
  std::string acl;
  auto put32 = [&acl](uint32_t v) {
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    acl.push_back(static_cast<char>(tag & 0xff));
    acl.push_back(static_cast<char>(tag >> 8));
    acl.push_back(static_cast<char>(perm & 0xff));
    acl.push_back(static_cast<char>(perm >> 8));
    put32(id);
  };
  put32(2);              // version
  entry(0x01, 6, ~0u);   // owner rw
  entry(0x02, 4, 4242);  // user 4242 r
  entry(0x04, 4, ~0u);   // group r
  entry(0x10, 4, ~0u);   // mask r
  entry(0x20, 0, ~0u);   // others nothing
  return acl;
}

// What a plain rename would not carry over is kept: the file's other names,
// by copying the whole body into the file in place; an extended attribute
// or an ACL, which the new file takes on before it replaces the old. A
// transfer cut short still leaves it as it was.
TEST_F(OutputFileTest, WhatARenameWouldLoseIsKept) {
  struct Case {
    std::string name;
    std::string attribute, value;  // set on the file; else a second name
  };
  const std::vector<Case> cases = {
      {"a second name", "", ""},
      {"an extended attribute", "user.dux.origin", "kept"},
      {"an access ACL", "system.posix_acl_access", AccessACL()},
  };
  const std::string other = dir_ + "/other";
  for (const Case& c : cases) {
    EmptyDir();
    WriteFile("out/f", kOld);
    std::vector<std::string> entries = {"f"};
    if (c.attribute.empty()) {
      ASSERT_EQ(link(path_.c_str(), other.c_str()), 0);
      entries.push_back("other");
    } else if (setxattr(path_.c_str(), c.attribute.c_str(), c.value.data(), c.value.size(), 0) != 0) {
      if (errno == ENOTSUP) GTEST_SKIP() << c.name << ": the file system under /tmp has none";
      FAIL() << c.name << ": " << strerror(errno);
    }
    struct stat before;
    ASSERT_EQ(stat(path_.c_str(), &before), 0);

    ReplyCutShort(server);
    CliResult r = RunAPI({"catalog", "download-file", "--workspace-id", "ws1", "--volume-id", "v1", "--file-id", "f1",
                          "--output", path_});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(ReadFileOrEmpty(path_), kOld) << c.name;
    EXPECT_EQ(Entries(dir_), entries) << c.name;

    server.Reply(ScriptedResponse{200, "the whole body", "application/octet-stream", {}});
    r = RunAPI({"catalog", "download-file", "--workspace-id", "ws1", "--volume-id", "v1", "--file-id", "f1", "--output",
                path_});
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(ReadFileOrEmpty(path_), "the whole body") << c.name;
    struct stat after;
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    if (c.attribute.empty()) {
      EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    }
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    EXPECT_EQ(Entries(dir_), entries) << c.name;
    if (c.attribute.empty()) {
      EXPECT_EQ(ReadFileOrEmpty(other), "the whole body") << c.name;
    } else {
      std::string value(c.value.size() + 16, '\0');
      const ssize_t n = getxattr(path_.c_str(), c.attribute.c_str(), value.data(), value.size());
      EXPECT_EQ(n >= 0 ? value.substr(0, static_cast<size_t>(n)) : std::string("(none)"), c.value) << c.name;
    }
  }
}

// Only --output's file turns the file-size limit into an error to report.
// Standard output or error taken to a file meets it as it always has: the
// run ends by SIGXFSZ, and is never cut short yet reported a success.
TEST_F(OutputFileTest, AFileSizeLimitOnStandardOutputOrErrorStillEndsTheRun) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool toStdout;  // else the text goes to standard error
  };
  const std::vector<Case> cases = {
      {"help on standard error", {"--help"}, false},
      {"a text on standard output", {"config", "show"}, true},
      {"a download to standard output", Args(""), true},
  };
  for (const Case& c : cases) {
    server.Reply(ScriptedResponse{200, std::string(4096, 'x'), "application/octet-stream", {}});
    ChildSetup setup;
    setup.fileSizeLimit = 16;
    if (c.toStdout) {
      setup.stdoutFd = ::open((dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(setup.stdoutFd, 0);
    }
    Child child(c.args, home(), setup);
    if (setup.stdoutFd >= 0) ::close(setup.stdoutFd);
    const int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << c.name << ": " << Describe(status);
  }
}

// A body copied into the file in place needs room for it while the
// temporary file still holds it. A disk with room for it once but not twice
// fails the run before any of the old content is overwritten.
TEST_F(OutputFileTest, ACopyInPlaceThatDoesNotFitKeepsTheOldFile) {
  const LoopMount disk("tmpfs", dir_, 1);
  DUX_SKIP_UNLESS_MADE(disk);
  const std::string old(100 << 10, 'o');
  WriteFile("out/f", old);
  // A second name: the body is copied into the file rather than renamed.
  ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
  server.Reply(ScriptedResponse{200, std::string(600 << 10, 'n'), "application/octet-stream", {}});
  CliResult r = RunAPI(
      {"catalog", "download-file", "--workspace-id", "ws1", "--volume-id", "v1", "--file-id", "f1", "--output", path_});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: write " + path_ + ": no space left on device\n");
  EXPECT_TRUE(ReadFileOrEmpty(path_) == old) << "the old file was overwritten";
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"}));
}

// Makes [at, at + length) of the file at path a hole, which a write into
// takes room for; false where its file system keeps none. Only the tests
// that preload a full disk use it, and a sanitizer build has none of those.
[[maybe_unused]] bool PunchHole(const std::string& path, off_t at, off_t length) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  const bool punched = fd >= 0 && fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, length) == 0 &&
                       lseek(fd, 0, SEEK_HOLE) == at;
  if (fd >= 0) ::close(fd);
  return punched;
}

// A copy in place on a file system that cannot reserve room beforehand
// (ext3, NFS), its disk filling part-way: the old content, whatever its
// size and wherever it could be kept, is there whole at the end. A target
// without holes fails at its growth, written first, and is cut back, as it
// is where the disk tells it is full only at the sync (NFS); one with a
// hole has its old content kept and fails filling the hole, and what was
// overwritten is written back.
TEST_F(OutputFileTest, ACopyInPlaceThatFailsPartWayPutsTheOldContentBack) {
#ifndef DUX_FULL_DISK
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  struct Case {
    size_t old, body, fullAt;
    std::string tmpdir;  // TMPDIR, when given; a missing one leaves memory to keep the old content
    size_t holeAt = 0, hole = 0;
    bool atSync = false;  // the disk full only at the sync
  };
  const std::string none = home() + "/none";
  const std::string spool = home() + "/spool";
  std::filesystem::create_directory(spool);
  const std::vector<Case> cases = {
      {2000000, 3000000, 2500000, ""},
      {4000000, 10000000, 6000000, ""},
      {2000000, 3000000, 2500000, none},
      // Kept in memory: the disk holds the data (all but the hole), the
      // growth and half the hole.
      {1000000, 1500000, (1000000 - 524288) + 500000 + 262144, none, 262144, 524288},
      // Kept under TMPDIR, on the same disk: the data, the copy kept (its
      // data alone), the growth and half the hole.
      {4000000, 5000000, (4000000 - 2097152) * 2 + 1000000 + 1048576, spool, 1048576, 2097152},
      {2000000, 3000000, 2500000, "", 0, 0, true},
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.old) + " bytes under a body of " + std::to_string(c.body);
    if (!c.tmpdir.empty()) name += c.tmpdir == none ? ", TMPDIR missing" : ", TMPDIR on the disk";
    if (c.hole > 0) name += ", a hole in the middle";
    if (c.atSync) name += ", the disk full only at the sync";
    const std::string old = OldContent(c.old, c.holeAt, c.hole);
    EmptyDir();
    WriteFile("out/f", old);
    if (c.hole > 0 && !PunchHole(path_, static_cast<off_t>(c.holeAt), static_cast<off_t>(c.hole))) {
      GTEST_SKIP() << name << ": the file system under " << dir_ << " keeps no holes";
    }
    // A second name: the body is copied into the file rather than renamed.
    ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
    server.Reply(ScriptedResponse{200, std::string(c.body, 'n'), "application/octet-stream", {}});
    DuxProcess::Options options;
    options.environment = {"LD_PRELOAD=" DUX_FULL_DISK, "DUX_FULL_FILE=" + path_,
                           "DUX_FULL_AT=" + std::to_string(c.fullAt)};
    if (!c.tmpdir.empty()) options.environment.push_back("TMPDIR=" + c.tmpdir);
    if (c.atSync) options.environment.push_back("DUX_FULL_AT_SYNC=1");
    CliResult r = DuxProcess(Args(path_), home(), options).Wait();
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, "Error: " + std::string(c.atSync ? "sync " : "write ") + path_ + ": no space left on device\n")
        << name;
    const std::string now = ReadFileOrEmpty(path_);
    EXPECT_TRUE(now == old) << name << ": the file holds " << now.size() << " bytes, "
                            << std::count(now.begin(), now.end(), 'n') << " of them the body's";
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"})) << name;
    EXPECT_EQ(Entries(spool), std::vector<std::string>{}) << name;
  }
#endif
}

// A copy in place needs room for the body's growth past the old content,
// beside the temporary file that holds the body, and no more: on a file
// system that cannot reserve room, with TMPDIR on the same disk, a target
// without holes is overwritten where its old content is, none of it copied
// aside.
TEST_F(OutputFileTest, ACopyInPlaceNeedsRoomForTheGrowthAlone) {
#ifndef DUX_FULL_DISK
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  const std::string spool = home() + "/spool";
  std::filesystem::create_directory(spool);
  constexpr size_t kOld = 5000000, kBody = 8000000;
  WriteFile("out/f", OldContent(kOld));
  ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
  const std::string body(kBody, 'n');
  server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
  // The old content's and, past the temporary file, room for it again and
  // half the growth.
  const size_t fullAt = kOld + kOld + (kBody - kOld) / 2;
  DuxProcess::Options options;
  options.environment = {"LD_PRELOAD=" DUX_FULL_DISK, "DUX_FULL_FILE=" + path_, "DUX_FULL_AT=" + std::to_string(fullAt),
                         "TMPDIR=" + spool};
  CliResult r = DuxProcess(Args(path_), home(), options).Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFileOrEmpty(path_) == body) << "the file holds " << ReadFileOrEmpty(path_).size() << " bytes";
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"}));
  EXPECT_EQ(Entries(spool), std::vector<std::string>{});
#endif
}

// On a copy-on-write file system (btrfs) even an overwrite takes new room,
// and so does writing the old content back: a copy in place starts only
// where the disk has room for the new content, the old written back and a
// MiB besides. Short of that the run fails before the target is touched,
// as a full disk fails it, the target as it was and nothing beside it.
TEST_F(OutputFileTest, ACopyInPlaceOnACopyOnWriteFileSystemNeedsRoomForBothContents) {
#ifndef DUX_FULL_DISK
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  struct Case {
    std::string name;
    off_t free;  // beyond the room the copy needs
  };
  const std::vector<Case> cases = {
      {"a byte short", -1},
      {"room enough", 64 << 10},
  };
  const std::string spool = home() + "/spool";
  std::filesystem::create_directory(spool);
  constexpr size_t kOld = 200000, kBody = 600000;
  const std::string old = OldContent(kOld);
  const std::string body(kBody, 'n');
  for (const Case& c : cases) {
    EmptyDir();
    WriteFile("out/f", old);
    ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
    server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
    const off_t need = off_t{kBody} + off_t{kOld} + (off_t{1} << 20);
    DuxProcess::Options options;
    // The disk holds the target's data, and has the rest free.
    options.environment = {"LD_PRELOAD=" DUX_FULL_DISK, "DUX_FULL_FILE=" + path_,
                           "DUX_FULL_AT=" + std::to_string(off_t{kOld} + need + c.free), "DUX_FULL_BTRFS=1",
                           "TMPDIR=" + spool};
    CliResult r = DuxProcess(Args(path_), home(), options).Wait();
    if (c.free < 0) {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.err, "Error: write " + path_ + ": no space left on device\n") << c.name;
      EXPECT_TRUE(ReadFileOrEmpty(path_) == old) << c.name;
    } else {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.name;
      EXPECT_TRUE(ReadFileOrEmpty(path_) == body) << c.name;
    }
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"})) << c.name;
    EXPECT_EQ(Entries(spool), std::vector<std::string>{}) << c.name;
  }
#endif
}

// A copy in place of a body within the file-size limit succeeds, though the
// old content is past it, with SIGXFSZ at its default: none of that is
// copied anywhere where room can be reserved (the file system under /tmp)
// or not (ext3); on a copy-on-write file system that cannot clone, only
// what the copy overwrites is kept, so a sync that fails after the final
// cut leaves the new content, with the error, rather than writing back
// more than was kept.
TEST_F(OutputFileTest, ACopyInPlaceOverAFileLargerThanTheFileSizeLimit) {
  struct Case {
    std::string name;
    bool ext3;
    bool copyOnWrite = false;
    bool syncFails = false;  // the first sync of the target, after the cut
  };
  std::vector<Case> cases = {{"room reserved", false}};
#ifdef DUX_FULL_DISK
  cases.push_back({"no room reserved (ext3)", true});
  cases.push_back({"copy-on-write, no clone", true, true});
  cases.push_back({"copy-on-write, no clone, the sync after the cut failing", true, true, true});
#endif
  constexpr size_t kOld = 5000000, kBody = 1000000;
  const std::string body(kBody, 'n');
  for (const Case& c : cases) {
    EmptyDir();
    WriteFile("out/f", OldContent(kOld));
    ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
    server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
    ChildSetup setup;
    setup.fileSizeLimit = 3000 << 10;  // ulimit -f 3000
    setup.tmpdir = home();
#ifdef DUX_FULL_DISK
    if (c.ext3) setup.environment = {"LD_PRELOAD=" DUX_FULL_DISK, "DUX_FULL_FILE=" + path_, "DUX_FULL_AT=100000000"};
    if (c.copyOnWrite) setup.environment.push_back("DUX_FULL_BTRFS=1");
    if (c.syncFails) {
      setup.environment[0] += ":" DUX_FAILING_DISK;
      setup.environment.insert(setup.environment.end(), {"DUX_FAILING_FILE=" + path_, "DUX_FAILING_SYNC=1"});
    }
#endif
    Child child(Args(path_), home(), setup);
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (c.syncFails ? 1 : 0))
        << c.name << ": " << Describe(status) << " " << child.err();
    EXPECT_EQ(child.err(),
              c.syncFails ? "Error: sync " + path_ + ": input/output error; the old content was not kept\n" : "")
        << c.name;
    EXPECT_TRUE(ReadFileOrEmpty(path_) == body) << c.name << ": " << ReadFileOrEmpty(path_).size() << " bytes";
    EXPECT_TRUE(ReadFileOrEmpty(dir_ + "/other") == body) << c.name;
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"})) << c.name;
  }
}

// Two downloads onto one file with two names at once, the first held right
// after its first write into it, as a slow disk would hold it: the second
// waits for the first to end before its own copy starts, so both succeed
// and the file ends with the second whole, never a mix of the two.
TEST_F(OutputFileTest, TwoRunsAtOnceTakeTurnsOnALinkedTarget) {
#ifndef DUX_HELD_COPY
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  WriteFile("out/f", kOld);
  ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
  const std::string first(3000000, 'a'), second(2000000, 'b');
  const TwoRuns runs = DownloadTwiceAtOnce(server, home(), path_, first, second, {"TMPDIR=" + home()});
  EXPECT_EQ(runs.first.status, 0) << runs.first.err;
  EXPECT_EQ(runs.second.status, 0) << runs.second.err;
  EXPECT_EQ(runs.first.err + runs.second.err, "");
  const std::string now = ReadFileOrEmpty(dir_ + "/other");
  EXPECT_TRUE(now == second) << now.size() << " bytes, " << std::count(now.begin(), now.end(), 'a')
                             << " of them the first run's";
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"}));
#endif
}

// A copy in place waits for another's hold on the target only so long;
// then the run fails, naming the target, which is left as it was, with
// nothing beside it.
TEST_F(OutputFileTest, ACopyInPlaceWaitsForTheTargetsLockOnlySoLong) {
#ifndef DUX_HASTY_LOCK
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  WriteFile("out/f", kOld);
  ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
  const int held = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  server.Reply(ScriptedResponse{200, "the new content", "application/octet-stream", {}});
  DuxProcess::Options options;
  // The wait's end comes at once, however long the wait.
  options.environment = {"LD_PRELOAD=" DUX_HASTY_LOCK};
  const CliResult r = DuxProcess(Args(path_), home(), options).WaitFor(kWatchdog);
  ::close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: lock " + path_ + ": held by another process for more than 30000ms\n");
  EXPECT_EQ(ReadFileOrEmpty(path_), kOld);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"}));
#endif
}

// A file system that keeps no locks (NFS without its lock service refuses
// flock with ENOLCK; ENOSYS, EOPNOTSUPP and EINVAL say the same) has none
// for a copy in place to take: the copy goes on without one. Any other
// refusal (EIO, ENOMEM) is a fault of the target's own lock, where another
// run may hold it: the run fails with it, the target left as it was, with
// nothing beside it.
TEST_F(OutputFileTest, ACopyInPlaceGoesOnWithoutALockOnlyWhereTheFileSystemKeepsNone) {
#ifndef DUX_NO_LOCKS
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  struct Case {
    std::string error;
    int number;
    std::string reason;  // "": the copy goes on
  };
  const std::vector<Case> cases = {
      {"ENOLCK", ENOLCK, ""},
      {"ENOSYS", ENOSYS, ""},
      {"EOPNOTSUPP", EOPNOTSUPP, ""},
      {"EINVAL", EINVAL, ""},
      {"ENOMEM", ENOMEM, "cannot allocate memory"},
      {"EIO", EIO, "input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flock failing with " + c.error);
    EmptyDir();
    WriteFile("out/f", kOld);
    ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
    server.Reply(ScriptedResponse{200, "the new content", "application/octet-stream", {}});
    DuxProcess::Options options;
    options.environment = {"LD_PRELOAD=" DUX_NO_LOCKS, "DUX_FLOCK_ERRNO=" + std::to_string(c.number)};
    const CliResult r = DuxProcess(Args(path_), home(), options).WaitFor(kWatchdog);
    EXPECT_EQ(r.status, c.reason.empty() ? 0 : 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.reason.empty() ? "" : "Error: lock " + path_ + ": " + c.reason + "\n");
    EXPECT_EQ(ReadFileOrEmpty(dir_ + "/other"), c.reason.empty() ? "the new content" : kOld);
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"}));
  }
#endif
}

// Where the old content must be kept (a hole in the target on a file system
// that cannot reserve room) and the disk TMPDIR is on has no room for it,
// no more than a little of it may go to memory, which a memory cgroup
// would end the run for: the run fails before the target is touched, with
// the reason the old content could not be kept under TMPDIR and that
// folder's name, the target as it was and nothing beside it.
TEST_F(OutputFileTest, ACopyInPlaceThatCannotKeepTheOldContentDoesNotStart) {
#ifndef DUX_FULL_DISK
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  struct Case {
    std::string name, tmpdir, err;
  };
  const std::string spool = home() + "/spool";
  std::filesystem::create_directory(spool);
  const std::vector<Case> cases = {
      {"TMPDIR on the full disk", spool, "write " + spool + ": no space left on device"},
      {"TMPDIR missing", home() + "/none", "open " + home() + "/none: no such file or directory"},
  };
  constexpr size_t kOld = 4000000, kHoleAt = 1 << 20, kHole = 2 << 20;
  const std::string old = OldContent(kOld, kHoleAt, kHole);
  for (const Case& c : cases) {
    EmptyDir();
    WriteFile("out/f", old);
    if (!PunchHole(path_, kHoleAt, kHole)) GTEST_SKIP() << "the file system under " << dir_ << " keeps no holes";
    ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
    server.Reply(ScriptedResponse{200, std::string(6000000, 'n'), "application/octet-stream", {}});
    DuxProcess::Options options;
    // The disk holds the target's data and no more; memory, 2 MiB.
    options.environment = {"LD_PRELOAD=" DUX_FULL_DISK, "DUX_FULL_FILE=" + path_,
                           "DUX_FULL_AT=" + std::to_string(kOld - kHole), "DUX_MEMORY_AT=" + std::to_string(2 << 20),
                           "TMPDIR=" + c.tmpdir};
    CliResult r = DuxProcess(Args(path_), home(), options).Wait();
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "Error: " + c.err + "\n") << c.name;
    EXPECT_TRUE(ReadFileOrEmpty(path_) == old) << c.name;
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"})) << c.name;
    EXPECT_EQ(Entries(spool), std::vector<std::string>{}) << c.name;
  }
#endif
}

// The old content of a sparse target is kept as its data, not its length:
// holes stay holes in the copy kept, so a target of many MiB that holds
// little data is kept in memory within its bound, where TMPDIR cannot hold
// it. A copy that fits ends with the body; one that fills the disk in the
// hole ends with the old content, byte for byte.
TEST_F(OutputFileTest, ASparseTargetIsKeptAsItsData) {
#ifndef DUX_FULL_DISK
  GTEST_SKIP() << "the sanitizer's runtime must be the first library loaded";
#else
  constexpr size_t kOld = 8 << 20, kHole = kOld - (512 << 10), kBody = 10000000;
  struct Case {
    std::string name;
    size_t fullAt;
    bool fits;
  };
  // The disk holds the target's data, the growth past its end, and room
  // for the whole hole or half of it.
  const std::vector<Case> cases = {
      {"room for the body", (kOld - kHole) + (kBody - kOld) + kHole, true},
      {"the disk full in the hole", (kOld - kHole) + (kBody - kOld) + kHole / 2, false},
  };
  const std::string old = OldContent(kOld, 0, kHole);
  const std::string body(kBody, 'n');
  for (const Case& c : cases) {
    EmptyDir();
    WriteFile("out/f", old);
    if (!PunchHole(path_, 0, kHole)) GTEST_SKIP() << "the file system under " << dir_ << " keeps no holes";
    ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
    server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
    DuxProcess::Options options;
    // No TMPDIR: memory alone may keep the old content, and holds 1 MiB.
    options.environment = {"LD_PRELOAD=" DUX_FULL_DISK, "DUX_FULL_FILE=" + path_,
                           "DUX_FULL_AT=" + std::to_string(c.fullAt), "DUX_MEMORY_AT=" + std::to_string(1 << 20),
                           "TMPDIR=" + home() + "/none"};
    CliResult r = DuxProcess(Args(path_), home(), options).Wait();
    EXPECT_EQ(r.status, c.fits ? 0 : 1) << c.name;
    EXPECT_EQ(r.err, c.fits ? "" : "Error: write " + path_ + ": no space left on device\n") << c.name;
    EXPECT_TRUE(ReadFileOrEmpty(path_) == (c.fits ? body : old)) << c.name;
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"})) << c.name;
  }
#endif
}

// A signal that comes while the body is copied into the file in place waits
// for the copy to end: the file holds the whole body, never a part of it
// over what is left of the old content, and nothing is left beside it.
TEST_F(OutputFileTest, ASignalDuringACopyInPlaceLetsItEnd) {
  const std::string other = dir_ + "/other";
  WriteFile("out/f", kOld);
  ASSERT_EQ(link(path_.c_str(), other.c_str()), 0);
  const std::string body(16 << 20, 'n');
  server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
  Child child(Args(path_), home(), {});
  // Sent as soon as the old content starts to change.
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  bool sent = false;
  while (!sent && std::chrono::steady_clock::now() < deadline && !child.Ended()) {
    char head[16] = {};
    struct stat st {};
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::pread(fd, head, sizeof head, 0) : -1;
    const bool changed = n >= 0 && fstat(fd, &st) == 0 &&
                         (st.st_size != static_cast<off_t>(kOld.size()) ||
                          kOld.compare(0, sizeof head, head, static_cast<size_t>(n)) != 0);
    if (fd >= 0) ::close(fd);
    if (changed) {
      sent = kill(child.pid(), SIGTERM) == 0;
    } else {
      std::this_thread::sleep_for(100us);
    }
  }
  const int status = child.Wait();
  // Ended by the signal, or done before it came.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
      << Describe(status) << " " << child.err();
  const std::string now = ReadFileOrEmpty(path_);
  EXPECT_TRUE(now == body) << "the file holds " << now.size() << " bytes, not the body's " << body.size();
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"f", "other"}));
}

// A directory's default ACL giving user 4242 read and write, in its stored
// form.
std::string DefaultACL() {
  std::string acl = AccessACL();
  // After the version, entries of 8 bytes: tag, permissions, id.
  acl[4 + 8 + 2] = 6;      // user 4242 rw
  acl[4 + 3 * 8 + 2] = 6;  // mask rw
  return acl;
}

// An extended attribute's value; nullopt when the file has none.
std::optional<std::string> Attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = lgetxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0) return std::nullopt;
  value.resize(static_cast<size_t>(n));
  return value;
}

constexpr const char* kACL = "system.posix_acl_access";

// Why a temporary file may admit someone other than its owner: "" when it
// admits none (no permission for group or others, no ACL).
std::string Admits(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "no file " + path;
  std::string why;
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
    why = std::string("mode ") + mode;
  }
  if (Attribute(path, kACL)) why += " an ACL";
  return why;
}

// A temporary file admits no one but its owner until the whole body is in,
// whatever the target or its directory would admit: with an ACL (whose
// mask shows as the group's bits) and every change of mode refused, or a
// directory's default ACL, which a new file takes on. The target then ends
// as it was, or as a new file would be made there.
TEST_F(OutputFileTest, TheTemporaryFileAdmitsItsOwnerAlone) {
  struct Case {
    std::string name;
    bool target;      // an existing target, with an ACL for user 4242
    bool defaultACL;  // on the directory
    bool denyChmod;
  };
  const std::vector<Case> cases = {
      {"a target whose ACL admits another user, every change of mode refused", true, false, true},
      {"a new file in a directory with a default ACL", false, true, false},
      {"a file with an ACL in a directory with a default ACL", true, true, false},
  };
  for (const Case& c : cases) {
    EmptyDir();
    if (c.defaultACL) {
      const std::string acl = DefaultACL();
      if (setxattr(dir_.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << c.name << ": no ACLs under " << dir_ << ": " << strerror(errno);
      }
    }
    if (c.target) {
      WriteFile("out/f", kOld);
      const std::string acl = AccessACL();
      if (setxattr(path_.c_str(), kACL, acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << c.name << ": no ACLs under " << dir_ << ": " << strerror(errno);
      }
    }
    // What the target should end with: its own identity, or that of a file
    // newly made in its place.
    const std::string like = c.target ? path_ : dir_ + "/like";
    if (!c.target) ::close(::open(like.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    struct stat want;
    ASSERT_EQ(stat(like.c_str(), &want), 0);
    const std::optional<std::string> wantACL = Attribute(like, kACL);
    if (!c.target) {
      ASSERT_EQ(unlink(like.c_str()), 0);
    }

    HeldBody body(server, kHead, kTail);
    ChildSetup setup;
    setup.denyChmod = c.denyChmod;
    Child child(Args(path_), home(), setup);
    const std::string partial = PartialOnceItHolds(child, dir_, kHead.size());
    if (partial.empty()) {
      const int status = child.Wait();
      if (WIFEXITED(status) && WEXITSTATUS(status) == kSetupFailed) GTEST_SKIP() << child.err();
      FAIL() << c.name << ": no temporary file with the first part; " << child.err();
    }
    EXPECT_EQ(Admits(partial), "") << c.name;
    body.Release();
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << Describe(status) << child.err();
    EXPECT_EQ(ReadFileOrEmpty(path_), kHead + kTail) << c.name;
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, want.st_mode) << c.name;
    EXPECT_EQ(Attribute(path_, kACL), wantACL) << c.name;
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"f"}) << c.name;
  }
}

// A configuration save, stopped where its whole text is in the temporary
// file (the sync before the rename): that file admits no one but its owner,
// though the configuration's ACL admits another user, until it takes the
// file's place. A signal that ends the run then removes it and the lock
// file, and the file is as it was; one ignored stays ignored, and the save
// ends with the file's mode and ACL.
TEST_F(OutputFileTest, ASignalDuringAConfigSaveLeavesNothingBehind) {
  const std::string oldConfig = "{\n  \"api_key\": \"kx_secret\"\n}";
  const std::string newConfig = "{\n  \"api_key\": \"kx_secret\",\n  \"workspace_id\": \"ws\"\n}";
  struct Case {
    NamedSignal sig;
    bool ignored;
  };
  std::vector<Case> cases;
  for (const NamedSignal& sig : EndingSignals()) cases.push_back({sig, false});
  cases.push_back({{"TERM", SIGTERM}, true});
  const std::string acl = AccessACL();
  auto configFiles = [this] {
    std::vector<std::string> names;
    for (const std::string& name : Entries(home())) {
      if (name.find(".dux-cli.json") != std::string::npos) names.push_back(name);
    }
    return names;
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.sig.name) + (c.ignored ? ", ignored" : "");
    WriteConfig(oldConfig);
    ASSERT_EQ(chmod(ConfigPath().c_str(), 0600), 0);
    if (setxattr(ConfigPath().c_str(), kACL, acl.data(), acl.size(), 0) != 0) {
      GTEST_SKIP() << "no ACLs under " << home() << ": " << strerror(errno);
    }
    struct stat before;
    ASSERT_EQ(stat(ConfigPath().c_str(), &before), 0);
    ChildSetup setup;
    setup.stopAtSync = true;
    if (c.ignored) setup.ignored = {c.sig.number};
    Child child({"config", "set-workspace", "ws"}, home(), setup);
    if (!child.StopAtSync()) {
      const int status = child.Wait();
      if (WIFEXITED(status) && WEXITSTATUS(status) == kSetupFailed) GTEST_SKIP() << child.err();
      FAIL() << name << ": the save did not stop at its sync: " << Describe(status) << " " << child.err();
    }
    const std::vector<std::string> during = configFiles();
    ASSERT_EQ(during.size(), 3u) << name << ": " << ::testing::PrintToString(during);
    EXPECT_EQ(during[2], ".dux-cli.json.lock") << name;
    const std::string partial = home() + "/" + during[0];
    EXPECT_TRUE(during[0].starts_with("..dux-cli.json.partial-")) << name << ": " << during[0];
    EXPECT_EQ(ReadFileOrEmpty(partial), newConfig) << name;
    EXPECT_EQ(Admits(partial), "") << name;

    ASSERT_EQ(kill(child.pid(), c.sig.number), 0);
    child.Detach();
    const int status = child.Wait();
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << Describe(status) << child.err();
      EXPECT_EQ(ReadConfig(), newConfig) << name;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig.number) << name << ": " << Describe(status);
      EXPECT_EQ(ReadConfig(), oldConfig) << name;
    }
    EXPECT_EQ(configFiles(), std::vector<std::string>{".dux-cli.json"}) << name;
    struct stat after;
    ASSERT_EQ(stat(ConfigPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << name;
    EXPECT_EQ(Attribute(ConfigPath(), kACL), acl) << name;
  }
}

// --output through a symbolic link replaces the file the link names, beside
// that file, and the link stays a link; in a directory the caller may not
// create a file in, the body waits in a private file under TMPDIR and is
// copied into the target once whole. Either way a transfer cut short
// leaves the old file as it was and nothing behind.
TEST_F(OutputFileTest, ALinkOrAnUnwritableDirectoryStillKeepsTheOldFile) {
  constexpr uid_t kCaller = 4244;
  constexpr gid_t kGroup = 4243;
  const std::string elsewhere = home() + "/elsewhere";
  const std::string spool = home() + "/spool";
  struct Case {
    std::string name;
    std::string output;  // the path given; the target is out/f
    std::string link;    // a link made at output, to this
    bool unwritableDir;  // out/ is root's, the caller another user
  };
  const std::vector<Case> cases = {
      {"a relative link beside the target", dir_ + "/link", "f", false},
      {"an absolute link from another directory", elsewhere + "/link", path_, false},
      {"a directory the caller may not write", path_, "", true},
  };
  ASSERT_EQ(chmod(home().c_str(), 0755), 0);
  std::filesystem::create_directory(elsewhere);
  std::filesystem::create_directory(spool);
  ASSERT_EQ(chmod(spool.c_str(), 01777), 0);
  std::string skipped;
  for (const Case& c : cases) {
    if (c.unwritableDir && geteuid() != 0) {
      skipped += c.name + ": needs root, to run as another user; ";
      continue;
    }
    EmptyDir();
    WriteFile("out/f", kOld);
    std::filesystem::remove(elsewhere + "/link");
    if (!c.link.empty()) std::filesystem::create_symlink(c.link, c.output);
    ChildSetup setup;
    setup.tmpdir = spool;
    if (c.unwritableDir) {
      ASSERT_EQ(chown(path_.c_str(), kCaller, kGroup), 0);
      ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
      setup.user = {kCaller, kGroup};
    }
    const std::vector<std::string> entries =
        c.output == dir_ + "/link" ? std::vector<std::string>{"f", "link"} : std::vector<std::string>{"f"};
    struct stat before;
    ASSERT_EQ(stat(path_.c_str(), &before), 0);

    ReplyCutShort(server);
    Child cut(Args(c.output), home(), setup);
    int status = cut.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": " << Describe(status);
    EXPECT_EQ(ReadFileOrEmpty(path_), kOld) << c.name;
    EXPECT_EQ(Entries(dir_), entries) << c.name;
    EXPECT_EQ(Entries(spool), std::vector<std::string>{}) << c.name;

    server.Reply(ScriptedResponse{200, "the whole body", "application/octet-stream", {}});
    Child whole(Args(c.output), home(), setup);
    status = whole.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << Describe(status) << whole.err();
    EXPECT_EQ(ReadFileOrEmpty(path_), "the whole body") << c.name;
    if (!c.link.empty()) {
      EXPECT_TRUE(std::filesystem::is_symlink(c.output)) << c.name;
    }
    struct stat after;
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    EXPECT_EQ(Entries(dir_), entries) << c.name;
    EXPECT_EQ(Entries(spool), std::vector<std::string>{}) << c.name;
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A standard descriptor named as --output is written as it is, and a write
// that fails says why, under the name given; without --output, standard
// output says why under its own name. One the caller closed has a
// stand-in that every write fails on, as on a closed descriptor, and that
// is never opened anew: the body must not go to /dev/null.
TEST_F(OutputFileTest, AStandardDescriptorByNameFailsWithTheSystemsReason) {
  ASSERT_EQ(symlink("/dev/stdout", (dir_ + "/link").c_str()), 0);
  struct Case {
    std::string output;
    int closed;  // -1: none
    std::string err;
  };
  const std::string full = "no space left on device", closed = "bad file descriptor";
  const std::vector<Case> cases = {
      {"", -1, "write /dev/stdout: " + full},
      {"/dev/stdout", -1, "write /dev/stdout: " + full},
      {"/dev/fd/1", -1, "write /dev/fd/1: " + full},
      {"/proc/thread-self/fd/1", -1, "write /proc/thread-self/fd/1: " + full},
      {dir_ + "/link", -1, "write " + dir_ + "/link: " + full},
      {"", 1, "write /dev/stdout: " + closed},
      {"/dev/stdout", 1, "write /dev/stdout: " + closed},
      {"/dev/fd/1", 1, "write /dev/fd/1: " + closed},
      {"/proc/self/fd/1", 1, "write /proc/self/fd/1: " + closed},
      {"/proc/thread-self/fd/1", 1, "write /proc/thread-self/fd/1: " + closed},
      {"/dev/stdin", 0, "write /dev/stdin: " + closed},
      {"/proc/self/fd/0", 0, "write /proc/self/fd/0: " + closed},
  };
  for (const Case& c : cases) {
    const std::string name = (c.output.empty() ? "standard output" : c.output) + ", closed " + std::to_string(c.closed);
    server.Reply(ScriptedResponse{200, "the whole body", "application/octet-stream", {}});
    ChildSetup setup;
    if (c.closed >= 0) setup.closed = {c.closed};
    if (c.closed != 1) setup.stdoutFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    Child child(Args(c.output), home(), setup);
    if (setup.stdoutFd >= 0) ::close(setup.stdoutFd);
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name << ": " << Describe(status);
    EXPECT_EQ(child.err(), "Error: " + c.err + "\n") << name;
  }
}

// A descriptor past the standard ones, by any of its names, is written as
// it is too: a log opened for appending keeps its earlier lines, and one
// opened for reading is not opened anew for writing.
TEST_F(OutputFileTest, AHandedOverDescriptorByNameIsWrittenAsItIs) {
  const std::string log = dir_ + "/log", link = dir_ + "/link";
  ASSERT_EQ(symlink("/dev/fd/3", link.c_str()), 0);
  for (const std::string& output :
       std::vector<std::string>{"/dev/fd/3", "/proc/self/fd/3", "/proc/thread-self/fd/3", link}) {
    for (const bool appending : {true, false}) {
      const std::string name = output + (appending ? " 3>>log" : " 3<log");
      WriteFile("out/log", "an earlier line\n");
      server.Reply(ScriptedResponse{200, "the whole body", "application/octet-stream", {}});
      const int fd = ::open(log.c_str(), (appending ? O_WRONLY | O_APPEND : O_RDONLY) | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ChildSetup setup;
      setup.handed = {{3, fd}};
      Child child(Args(output), home(), setup);
      ::close(fd);
      const int status = child.Wait();
      if (appending) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << Describe(status) << child.err();
        EXPECT_EQ(ReadFileOrEmpty(log), "an earlier line\nthe whole body") << name;
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name << ": " << Describe(status);
        EXPECT_EQ(child.err(), "Error: write " + output + ": bad file descriptor\n") << name;
        EXPECT_EQ(ReadFileOrEmpty(log), "an earlier line\n") << name;
      }
      EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"link", "log"})) << name;
    }
  }
}

// A descriptor the caller did not hand over is closed as far as it knows,
// even where the run has opened a connection of its own under that number
// by the time the body comes: nothing is written to it.
TEST_F(OutputFileTest, ADescriptorNotHandedOverIsNeverWritten) {
  for (int n = 3; n <= 8; ++n) {
    const std::string output = "/dev/fd/" + std::to_string(n);
    server.Reply(ScriptedResponse{200, "the whole body", "application/octet-stream", {}});
    Child child(Args(output), home(), {});
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output << ": " << Describe(status);
    EXPECT_EQ(child.err(), "Error: open " + output + ": no such file or directory\n") << output;
  }
  EXPECT_EQ(server.pending(), 0u);
}

}  // namespace
}  // namespace dux::testing

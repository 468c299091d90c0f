#include "cli/commands/replace/signal_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <bitset>

namespace dux::cli {
namespace {

// The files to remove, for the handler, which may run on any thread: a run
// holds a handful at most (a lock file, a temporary file, the stand-in a
// new file's identity is read from).
constexpr int kSlots = 8;
std::atomic<const char*> g_files[kSlots];
// How many SignalCleanup objects live, and how many of them write a file.
int g_users = 0;
std::atomic<int> g_writing{0};
std::bitset<NSIG> g_taken;

// Whether a signal's default action ends the process (with or without a
// core). The rest are ignored or stop it by default, or cannot be caught.
bool EndsTheProcess(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU: return false;
    default:
      // Between the two ranges are the C library's own signals.
      return sig <= SIGSYS || (sig >= SIGRTMIN && sig <= SIGRTMAX);
  }
}

extern "C" void RemoveFilesAndDie(int sig, siginfo_t* info, void*) {
  // A write past the file-size limit is signalled to the writer by the
  // kernel, as if sent by the process itself; the write then fails with
  // EFBIG and is reported as any other failed write.
  if (sig == SIGXFSZ && g_writing.load() > 0 && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == getpid()) {
    return;
  }
  for (auto& file : g_files) {
    if (const char* path = file.load()) unlink(path);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  // Delivered, now by default, once the handler returns: the run ends as
  // the signal would have ended it.
  raise(sig);
}

// Takes sig when it is at its default. Returns whether it took it.
bool TakeIfDefault(int sig) {
  struct sigaction now;
  // A handler taking SA_SIGINFO is in the same place, never SIG_DFL.
  if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return false;
  struct sigaction on {};
  on.sa_sigaction = RemoveFilesAndDie;
  on.sa_flags = SA_SIGINFO | SA_RESTART;
  // A second signal waits for the first to end the run.
  sigfillset(&on.sa_mask);
  return sigaction(sig, &on, nullptr) == 0;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

SignalCleanup::SignalCleanup(bool writing) : writing_(writing) {
  SignalsHeld held;
  if (g_users++ == 0) {
    for (int sig = 1; sig < NSIG; ++sig) g_taken[sig] = EndsTheProcess(sig) && TakeIfDefault(sig);
  }
  if (writing_) ++g_writing;
}

SignalCleanup::~SignalCleanup() {
  SignalsHeld held;
  Forget();
  if (writing_) --g_writing;
  if (--g_users > 0) return;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_taken[sig]) sigaction(sig, &dfl, nullptr);
  }
  g_taken.reset();
}

void SignalCleanup::Track(const std::string& path) {
  Forget();
  path_ = path;
  for (int i = 0; i < kSlots; ++i) {
    const char* none = nullptr;
    if (g_files[i].compare_exchange_strong(none, path_.c_str())) {
      slot_ = i;
      return;
    }
  }
}

void SignalCleanup::Forget() {
  if (slot_ >= 0) g_files[slot_].store(nullptr);
  slot_ = -1;
}

}  // namespace dux::cli

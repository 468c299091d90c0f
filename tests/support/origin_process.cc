/*
 * Owns a scratch directory made with mkdtemp and at most one child process started in it. If
 * mkdtemp fails, dir_ stays empty, so MakeCertificate returns false and a spawned child exits with
 * status 127. The destructor sends SIGTERM to the child, reaps it, then removes the directory and
 * everything in it.
 */
#include "support/origin_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace dux::testing {

OriginProcess::OriginProcess(const std::string& name) {
  std::string tmpl = "/tmp/dux-" + name + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place.
  if (mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
}

OriginProcess::~OriginProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaping the child here leaves no zombie behind.
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool OriginProcess::MakeCertificate() {
  if (dir_.empty()) return false;
  std::string gen = "cd " + dir_ +
                    " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1"
                    " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
  // The shell's status is non-zero when openssl fails or cannot be found; its output goes to
  // /dev/null.
  return std::system(gen.c_str()) == 0;
}

void OriginProcess::Spawn(const std::vector<std::string>& argv, bool quiet) {
  // Everything the child needs is made before the fork: the mock servers'
  // threads may hold the allocator's lock at that moment.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* dir = dir_.c_str();
  pid_ = fork();
  if (pid_ == 0) {
    // A failed chdir or exec ends the child with 127, the status a shell gives for a command not
    // found.
    if (chdir(dir) != 0) _exit(127);
    if (quiet) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
}

}  // namespace dux::testing

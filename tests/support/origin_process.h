// A local origin run as a child process (a TLS or HTTP/2 server the
// in-process mock cannot be), with a scratch directory it serves from.
#ifndef DUX_TESTS_SUPPORT_ORIGIN_PROCESS_H_
#define DUX_TESTS_SUPPORT_ORIGIN_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace dux::testing {

/// Owns a directory /tmp/dux-<name>-XXXXXX and at most one child started in
/// it; the child is stopped and the directory removed on destruction.
class OriginProcess {
 public:
  explicit OriginProcess(const std::string& name);
  ~OriginProcess();
  OriginProcess(const OriginProcess&) = delete;
  OriginProcess& operator=(const OriginProcess&) = delete;

  /// Writes cert.pem and key.pem, self-signed for 127.0.0.1, into the
  /// directory; false when openssl could not.
  bool MakeCertificate();
  /// Starts argv (argv[0] looked up on PATH) with the directory as its
  /// working directory. With `quiet` its output goes to /dev/null.
  void Spawn(const std::vector<std::string>& argv, bool quiet);

  const std::string& dir() const { return dir_; }
  std::string cert() const { return dir_ + "/cert.pem"; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_ORIGIN_PROCESS_H_

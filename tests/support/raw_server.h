// A one-connection HTTP server that keeps the request exactly as it came off
// the socket, for the uploads: the loopback mock hands a multipart body to its
// own parser and keeps none of its bytes. Also the helpers that read such a
// request.
#ifndef DUX_TESTS_SUPPORT_RAW_SERVER_H_
#define DUX_TESTS_SUPPORT_RAW_SERVER_H_

#include <string>
#include <thread>
#include <utility>

namespace dux::testing {

class RawServer {
 public:
  /// Answers the one request with 200 and this JSON body.
  explicit RawServer(std::string replyBody);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// The request line and headers, and the body, once the exchange is over;
  /// both empty when nothing came within five seconds.
  std::pair<std::string, std::string> Request();

 private:
  void Serve(const std::string& reply);

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string head_;
  std::string body_;
};

/// The value of a header line in a raw request head, "" when absent.
std::string HeadValue(const std::string& head, const std::string& name);
/// The boundary of a multipart/form-data content type.
std::string BoundaryOf(const std::string& contentType);
/// The whole body of an upload: one part "file" under filename.
std::string MultipartOf(const std::string& boundary, const std::string& filename, const std::string& content);

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_RAW_SERVER_H_

// A one-connection HTTP server that keeps the request exactly as it came
// off the socket: the loopback mock hands a multipart body to its own parser
// (which refuses some forms a product server reads) and keeps none of its
// bytes. onHead runs once the request head is in; pause, when set, slows the
// reading of the body down. A chunked body is kept decoded. The server waits
// for its request as long as the client may send it, and no longer: until
// the test asks for what came (Request, Whole) or ends, which it does once
// the client is over; no clock of its own cuts a slow client short.
#ifndef DUX_TESTS_SUPPORT_RAW_SERVER_H_
#define DUX_TESTS_SUPPORT_RAW_SERVER_H_

#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "support/cli_test.h"

namespace dux::testing {

class RawServer {
 public:
  /// Answers the first request with 200 and this JSON body.
  explicit RawServer(std::string replyBody, std::function<void()> onHead = {},
                     std::chrono::milliseconds pause = std::chrono::milliseconds(0));
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// The request line and headers, and the body, once the exchange is over.
  std::pair<std::string, std::string> Request();
  /// Whether the body came whole, once the exchange is over: all the length
  /// the head announced, or a chunked body's last chunk.
  bool Whole();

 private:
  void Serve(const std::string& reply);
  // Tells Serve that the client is over, then waits for it to end.
  void Finish();
  // Waits until fd is readable or the client is over: false when the client
  // is over and fd holds nothing more.
  bool Readable(int fd) const;

  std::function<void()> onHead_;
  std::chrono::milliseconds pause_;
  int fd_ = -1;
  // Written to once the client is over.
  int over_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::string head_;
  std::string body_;
  bool whole_ = false;
};

/// 127.0.0.1 at this port; 0 is any free one.
sockaddr_in Loopback(int port = 0);

/// Binds the socket to a free loopback port and returns the port; 0, with
/// the test failed, when the socket cannot be bound.
int BindLoopback(int fd);

/// The value of a header line in a raw request head, "" when absent.
std::string HeadValue(const std::string& head, const std::string& name);

/// The boundary of a "multipart/form-data; boundary=..." content type.
std::string BoundaryOf(const std::string& contentType);

/// A multipart body of one file part, as the uploads write it.
std::string MultipartOf(const std::string& boundary, const std::string& filename, const std::string& content);

/// What one upload word must have done against a RawServer.
struct UploadWant {
  std::string printed;    // its whole standard output
  std::string target;     // the request target
  std::string workspace;  // X-Workspace-ID
  std::string filename;   // the one file part's name and content; an empty
  std::string content;    // name: a form without parts
};

/// Checks an upload that succeeded: status 0, nothing on standard error,
/// and one multipart POST with the key "kx_test", JSON accepted, the length
/// it announced and the file part.
void ExpectUpload(const CliResult& r, RawServer& raw, const UploadWant& want);

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_RAW_SERVER_H_

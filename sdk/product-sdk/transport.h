// The one-method HTTP seam under the Client. Everything the product API
// exchange needs (headers, deadlines, envelope, error mapping) sits above it;
// the libcurl implementation is the only code that speaks HTTP.
#ifndef DUX_SDK_TRANSPORT_H_
#define DUX_SDK_TRANSPORT_H_

#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/call_context.h"
#include "product-sdk/errors.h"
#include "product-sdk/reply_text.h"

namespace dux::sdk {

/// The header names the client sends or reads, in canonical form (names
/// compare without regard to case).
namespace header {
inline constexpr char kAPIKey[] = "X-Api-Key";
inline constexpr char kAuthorization[] = "Authorization";
inline constexpr char kCookie[] = "Cookie";
inline constexpr char kWorkspaceID[] = "X-Workspace-Id";
inline constexpr char kRoleID[] = "X-Dux-Role-Id";
inline constexpr char kRequestID[] = "X-Request-Id";
inline constexpr char kAccept[] = "Accept";
inline constexpr char kContentType[] = "Content-Type";
}  // namespace header

/// False for a value holding a control character other than tab, which
/// would let a value forge further headers on the wire.
bool ValidHeaderValue(std::string_view v);

/// An ordered header list; names compare without regard to case and Set
/// replaces every earlier value of the name.
class Headers {
 public:
  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  /// The first value of the name, or "".
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

  /// The canonical form of a header name: each dash-separated word with an
  /// upper-case first letter and the rest lower case ("X-Workspace-Id").
  static std::string Canonical(std::string_view name);

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

/// A response body read as a stream. Read returns 0 bytes at the end.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  virtual Err Read(char* buf, size_t cap, size_t* got) = 0;
  virtual Err Close() = 0;
};

/// A request body read as it is sent, so that a large body is never held
/// whole in memory.
class BodySource {
 public:
  /// The Size of a body whose end only reading it finds (a pipe); it goes
  /// out chunked.
  static constexpr uint64_t kUnknownSize = UINT64_MAX;

  virtual ~BodySource() = default;
  /// The exact number of bytes Read delivers from the start to the end, or
  /// kUnknownSize.
  virtual uint64_t Size() const = 0;
  /// Fills buf with up to cap bytes; 0 bytes only at the end. An error
  /// aborts the request before the body is complete.
  virtual Err Read(char* buf, size_t cap, size_t* got) = 0;
  /// Starts again from the first byte, for a redirect that keeps the body;
  /// false when the body cannot be sent again.
  virtual bool Rewind() { return false; }
  /// Waits until Read has something at hand (or its end), or until `until`;
  /// false when the time ran out first. A body whose reading never waits
  /// long (memory, a regular file) is always ready.
  virtual bool WaitReadable(Clock::time_point /*until*/) { return true; }
};

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string url;
  Headers headers;
  /// A body of known length, or
  std::optional<std::string> body;
  /// a body of unknown length, sent chunked (not owned), or
  std::istream* body_stream = nullptr;
  /// a body read as it is sent (not owned), chunked when its size is unknown.
  BodySource* body_source = nullptr;
  /// Bounds the whole exchange, body reading included; cancellation aborts it.
  CallContext ctx = CallContext::Background();
  /// When set, bounds only the wait for the response head (stream requests).
  std::optional<Clock::time_point> head_deadline;
  /// When set, the exchange fails with ErrContextDeadlineExceeded once this
  /// long passes with no byte sent or received: a large body may take as
  /// long as it needs while it moves.
  std::optional<std::chrono::nanoseconds> stall_timeout;
  /// When set, a reply of status 400 or more must be read within this long
  /// after its head, whatever bounds the rest: such a body only feeds a
  /// message, and a stream's own reading may be unbounded.
  std::optional<std::chrono::nanoseconds> error_body_timeout;
};

struct HttpResponse {
  int status = 0;
  Headers headers;
  std::unique_ptr<BodyReader> body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// Sends the request once (following redirects) and returns when the final
  /// response head has arrived; the body is then read through the response.
  /// A deadline or head deadline that passes before the head arrives gives
  /// ErrContextDeadlineExceeded; a cancelled context ErrContextCanceled.
  virtual Err Send(HttpRequest& req, std::unique_ptr<HttpResponse>* out) = 0;
};

/// The libcurl client: HTTP/1.1 and HTTP/2 over TLS with the system trust
/// store, proxies from HTTP_PROXY/HTTPS_PROXY/NO_PROXY, up to ten redirects.
std::shared_ptr<HttpClient> NewCurlHttpClient();

/// An HTTP token (a method or a header name): visible ASCII without separators.
bool IsHTTPToken(std::string_view s);

/// Reads a body to its end, each byte straight into the one text that holds
/// it; expected, when known (a Content-Length), spares the text room it will
/// not need. A body longer than limit is refused once limit bytes are in,
/// and out is left as it was.
Err ReadAll(BodyReader& body, ReplyText* out, size_t expected = 0, size_t limit = SIZE_MAX);

/// A stream buffer over a descriptor. One whose reads can keep the reader
/// waiting (a pipe, socket or terminal) names it, so that a body read from it
/// waits for its next byte with a bound (StreamPieces::WaitReadable) rather
/// than inside a read that no clock ends.
class DescriptorBuf : public std::streambuf {
 public:
  /// The descriptor a read can wait on, or -1 when reads never wait long.
  virtual int WaitDescriptor() const = 0;
};

/// A stream read as a request body, a piece at a time. Only the first byte
/// of a piece is waited for; the rest is what the stream holds at hand, so a
/// pipe that trickles still moves the upload instead of filling a whole
/// buffer first. A stream that never tells what it holds (one that hands
/// over a byte at a time, as std::cin synced with C stdio does) is read a
/// whole buffer at a time once it has shown so, rather than sent byte by
/// byte. A failure of the stream's buffer is its own exception's text; one
/// without a text leaves the stream bad() and reads as 0 bytes, which only
/// bad() tells from the end.
class StreamPieces {
 public:
  explicit StreamPieces(std::istream* in);
  /// Up to cap bytes; 0 at the end.
  Err Read(char* buf, size_t cap, size_t* got);
  /// Waits until Read would not block, or until `until`; false when the
  /// time ran out first. Only a stream over a DescriptorBuf that names a
  /// descriptor ever waits here.
  bool WaitReadable(Clock::time_point until);

 private:
  std::istream* in_;
  // The descriptor a read can wait on, or -1.
  int fd_ = -1;
  // Pieces of one byte so far from a stream that has never had more at hand.
  int lone_ = 0;
  bool tells_ = false;
};

/// The first limit bytes of a body (all of a shorter one): all an error
/// reply's message needs; the rest is never read.
Err ReadPrefix(BodyReader& body, ReplyText* out, size_t limit);

}  // namespace dux::sdk

#endif  // DUX_SDK_TRANSPORT_H_

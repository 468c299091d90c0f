/*
 * Runs a single-connection HTTP/1.1 server on a loopback port in a thread of its own. The thread
 * reads one request, keeps its head and body, and answers 200 with a fixed JSON body. The test
 * thread and the server thread share the over_ pipe: Finish writes one byte to it, and Readable,
 * which every wait in Serve goes through, takes that byte as the sign that the client is over.
 * Request and Whole call Finish first, so head_, body_ and whole_ are read only after the thread
 * is joined. The free helpers build and check multipart uploads against what the server kept.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace dux::testing {

RawServer::RawServer(std::string replyBody, std::function<void()> onHead, std::chrono::milliseconds pause)
    : onHead_(std::move(onHead)), pause_(pause) {
  // A failed socket leaves fd_ at -1; BindLoopback then fails the test and returns port 0, so no
  // thread starts.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Without the pipe there is no way to stop Serve, so the thread is never started and Finish does
  // nothing.
  if (::pipe2(over_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "raw server: pipe: " << std::strerror(errno);
    return;
  }
  // This is set on the listening socket before listen, so the connection it accepts takes the
  // smaller buffer too.
  if (pause_.count() > 0 && fd_ >= 0) {
    // A small window, so a slow reader holds the sender back rather than
    // letting the kernel buffer the body.
    int window = 64 << 10;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  }
  port_ = BindLoopback(fd_);
  if (port_ == 0) return;
  if (::listen(fd_, 1) != 0) {
    ADD_FAILURE() << "raw server: listen: " << std::strerror(errno);
    return;
  }
  // The thread captures this, so the object must outlive it; the destructor's Finish joins the
  // thread before any member is destroyed.
  thread_ = std::thread([this, reply = std::move(replyBody)] { Serve(reply); });
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port of 0 lets the kernel choose; getsockname reads back the port it chose.
int BindLoopback(int fd) {
  sockaddr_in a = Loopback();
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ADD_FAILURE() << "binding a loopback port: " << std::strerror(errno);
    return 0;
  }
  return ntohs(a.sin_port);
}

RawServer::~RawServer() {
  Finish();
  if (fd_ >= 0) ::close(fd_);
  for (int fd : over_) {
    if (fd >= 0) ::close(fd);
  }
}

void RawServer::Finish() {
  if (!thread_.joinable()) return;
  // The byte is never read back, so over_[0] stays readable and every later Readable call takes
  // the zero-timeout path.
  if (::write(over_[1], "", 1) != 1) ADD_FAILURE() << "raw server: " << std::strerror(errno);
  thread_.join();
}

bool RawServer::Readable(int fd) const {
  pollfd p[2] = {{fd, POLLIN, 0}, {over_[0], POLLIN, 0}};
  // Waits with no time-out, so only the pipe ends a wait on a client that sends nothing. Any poll
  // error other than EINTR counts as nothing more to read.
  while (::poll(p, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  if (p[0].revents != 0) return true;
  // The client is over: all it sent has come, and fd holds it now or never.
  pollfd now{fd, POLLIN, 0};
  return ::poll(&now, 1, 0) == 1;
}

std::pair<std::string, std::string> RawServer::Request() {
  Finish();
  return {head_, body_};
}

namespace {

// A chunked body decoded as its bytes come in.
class Dechunker {
 public:
  /// Takes what in holds from the last call on; true once the last chunk is in.
  bool Take(const std::string& in, size_t from) {
    // pos_ carries over between calls, so each call resumes where the last one stopped. On the
    // first call, pos_ is lifted from 0 to the body's start.
    if (pos_ < from) pos_ = from;
    for (;;) {
      if (left_ > 0) {
        const size_t n = std::min(left_, in.size() - pos_);
        body_.append(in, pos_, n);
        pos_ += n;
        left_ -= n;
        // A chunk split across reads keeps left_ and returns; the next call appends the rest.
        if (left_ > 0) return false;
        crlf_ = true;
      }
      if (crlf_) {
        // crlf_ survives the return, so a CRLF that has not come yet is skipped on a later call.
        if (in.size() - pos_ < 2) return false;
        pos_ += 2;
        crlf_ = false;
      }
      const size_t eol = in.find("\r\n", pos_);
      if (eol == std::string::npos) return false;
      // The size line is hex: "1a" is 26 bytes.
      const size_t size = std::stoul(in.substr(pos_, eol - pos_), nullptr, 16);
      pos_ = eol + 2;
      // For "5\r\nhello\r\n0\r\n\r\n", size 5 copies hello and its CRLF is skipped; size 0 then
      // needs the final two bytes before it reports true.
      if (size == 0) return in.size() - pos_ >= 2;  // no trailers, then the blank line
      left_ = size;
    }
  }
  std::string& body() { return body_; }

 private:
  size_t pos_ = 0;
  size_t left_ = 0;
  bool crlf_ = false;
  std::string body_;
};

}  // namespace

bool RawServer::Whole() {
  Finish();
  return whole_;
}

void RawServer::Serve(const std::string& reply) {
  if (!Readable(fd_)) return;  // nothing came: the test sees no request
  int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return;
  std::string in;
  size_t headEnd = std::string::npos;
  size_t want = 0;
  bool chunked = false;
  Dechunker dechunker;
  char buf[65536];
  for (;;) {
    // With Content-Length, reading stops once the head, its four-byte end and want body bytes are
    // in: a head ending at 100 with want 10 stops at 114 bytes.
    if (headEnd != std::string::npos && !chunked && in.size() >= headEnd + 4 + want) break;
    // Slow through the first MiB of the body only, the rest taken at once.
    // Each slow read takes little, so what the client's socket buffers hold
    // is drained over many pauses.
    size_t take = sizeof buf;
    // The first MiB is counted from headEnd, so the blank line's four bytes fall inside it.
    if (headEnd != std::string::npos && pause_.count() > 0 && in.size() < headEnd + (size_t{1} << 20)) {
      std::this_thread::sleep_for(pause_);
      take = 8 << 10;
    }
    if (!Readable(conn)) break;
    ssize_t n = ::read(conn, buf, take);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
    // The head is parsed once, when its end first appears, so onHead runs at most once.
    if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
      std::string lower = in.substr(0, headEnd);
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      size_t at = lower.find("\r\ncontent-length:");
      // 17 is the length of "\r\ncontent-length:"; stoul skips the space after the colon.
      if (at != std::string::npos) want = std::stoul(lower.substr(at + 17));
      chunked = lower.find("\r\ntransfer-encoding: chunked") != std::string::npos;
      if (onHead_) onHead_();
    }
    // This is checked after every read, since a single read may bring both the head and the whole
    // chunked body.
    if (chunked && dechunker.Take(in, headEnd + 4)) {
      whole_ = true;
      break;
    }
  }
  // A client that closed early leaves fewer bytes than announced, so whole_ is false; with no head
  // at all, whole_ keeps its false.
  if (headEnd != std::string::npos && !chunked) whole_ = in.size() >= headEnd + 4 + want;
  if (headEnd != std::string::npos) {
    // Keeps the CRLF of the last header line, so every line HeadValue reads ends in \r alike.
    head_ = in.substr(0, headEnd + 2);
    body_ = chunked ? std::move(dechunker.body()) : in.substr(headEnd + 4);
  }
  // The reply goes out even after a partial request, so a client that still reads gets an answer.
  std::string out =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.size()) +
      "\r\nConnection: close\r\n\r\n" + reply;
  for (size_t done = 0; done < out.size();) {
    // The client may be gone already (an upload it gave up on).
    ssize_t n = ::send(conn, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(conn);
}

std::string HeadValue(const std::string& head, const std::string& name) {
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
        line[name.size()] == ':') {
      // Skips the colon and one space: "X-API-Key: kx_test" with a name of length 9 yields
      // "kx_test".
      return line.substr(name.size() + 2);
    }
  }
  return "";
}

std::string MultipartOf(const std::string& boundary, const std::string& filename, const std::string& content) {
  return "--" + boundary +
         "\r\n"
         "Content-Disposition: form-data; name=\"file\"; filename=\"" +
         filename +
         "\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n" +
         content + "\r\n--" + boundary + "--\r\n";
}

std::string BoundaryOf(const std::string& contentType) {
  const std::string prefix = "multipart/form-data; boundary=";
  EXPECT_TRUE(contentType.starts_with(prefix)) << contentType;
  return contentType.substr(prefix.size());
}

void ExpectUpload(const CliResult& r, RawServer& raw, const UploadWant& want) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, want.printed);
  auto [head, body] = raw.Request();
  EXPECT_TRUE(head.starts_with("POST " + want.target + " HTTP/1.1\r\n")) << head;
  EXPECT_EQ(HeadValue(head, "X-API-Key"), "kx_test");
  EXPECT_EQ(HeadValue(head, "Accept"), "application/json");
  EXPECT_EQ(HeadValue(head, "X-Workspace-ID"), want.workspace);
  // The announced length must match the kept body, which for a chunked upload is the decoded one.
  EXPECT_EQ(HeadValue(head, "Content-Length"), std::to_string(body.size()));
  const std::string boundary = BoundaryOf(HeadValue(head, "Content-Type"));
  // An empty filename means a form without parts: only the closing boundary, after a CRLF.
  EXPECT_EQ(body, want.filename.empty() ? "\r\n--" + boundary + "--\r\n"
                                        : MultipartOf(boundary, want.filename, want.content));
}

}  // namespace dux::testing

// The libcurl HttpClient. Transfers run on a curl multi handle driven from
// the caller's own thread: Send drives one until the final response head is
// in, the returned body drives it further as the caller reads. No threads,
// no locks, and a download never holds more than a bounded buffer.
//
// Several libcurl defaults are overridden on purpose: its own Accept,
// form Content-Type and Expect headers, path normalisation, protocols other
// than HTTP(S), its redirect handling (which keeps the method on 301-303 and
// would carry credentials to another origin) and its proxy environment
// reading (lower case only, and proxies loopback too).
#include <arpa/inet.h>
#include <curl/curl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/curl_url.h"
#include "product-sdk/strconv.h"
#include "product-sdk/transport.h"
#include "product-sdk/url.h"

namespace dux::sdk {
namespace {

// Bytes held before the transfer is paused until the reader catches up.
// Most of a body goes straight into the reader's buffer; this holds what
// arrives before the reader asks (with the head) or past its buffer.
constexpr size_t kBufferLimit = 64 << 10;
constexpr size_t kMaxHeadBytes = 10 << 20;
constexpr int kMaxRedirects = 10;
// Cancellation is a flag nobody can wake us for, so waits are sliced.
constexpr auto kPollSlice = std::chrono::milliseconds(50);
// A streamed body goes out in pieces this large: fewer, larger reads of the
// source without holding more than a bounded buffer.
constexpr long kUploadBuffer = 512L << 10;

// An allocation that fails inside libcurl comes back as a result code; it is
// the program running out of memory as any other allocation is, and ends the
// same way rather than as a transfer error of libcurl's wording.
void ThrowIfOutOfMemory(CURLcode rc) {
  if (rc == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
}
void ThrowIfOutOfMemory(CURLMcode rc) {
  if (rc == CURLM_OUT_OF_MEMORY) throw std::bad_alloc();
}

// An option that copies its value (a URL, a proxy) fails when the copy does:
// left unset, the transfer would go on without it.
template <class T>
void SetOption(CURL* e, CURLoption option, T value) {
  ThrowIfOutOfMemory(curl_easy_setopt(e, option, value));
}

// The list with line appended; a list that cannot grow is left as it was
// (its owner frees it), never dropped for a shorter one.
curl_slist* Append(curl_slist* list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list, line.c_str());
  if (longer == nullptr) throw std::bad_alloc();
  return longer;
}

// libcurl loses some of its own allocation failures behind another result:
// an address it cannot copy while connecting ends as "Couldn't resolve host
// name". Its allocations are counted when they fail, so that a transfer
// that fails after one did is reported as what it is.
std::atomic<unsigned long> failedAllocations{0};

void* Counted(void* p, size_t n) {
  if (p == nullptr && n != 0) failedAllocations.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void* CurlMalloc(size_t n) { return Counted(std::malloc(n), n); }
void* CurlCalloc(size_t count, size_t n) { return Counted(std::calloc(count, n), count * n); }
void* CurlRealloc(void* p, size_t n) { return Counted(std::realloc(p, n), n); }
char* CurlStrdup(const char* s) { return static_cast<char*>(Counted(strdup(s), 1)); }
void CurlFree(void* p) { std::free(p); }

void GlobalInit() {
  static const bool done = [] {
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, CurlMalloc, CurlFree, CurlRealloc, CurlStrdup, CurlCalloc);
    return true;
  }();
  (void)done;
}

// "Get", "Post", ...: the operation word of a transport error.
std::string MethodOp(std::string_view method) {
  if (method.empty()) return "Get";
  return std::string(method.substr(0, 1)) + AsciiLower(method.substr(1));
}

// "Get "<url>": ", the URL already shown with its password hidden.
std::string URLPrefix(std::string_view method, const std::string& shown) {
  return MethodOp(method) + " " + Quote(shown) + ": ";
}

// A URL the transport has not read, or refused, shows as url::Redacted
// judges a text; one it read shows by that reading: where the request went.
Err URLError(std::string_view method, std::string_view url, const std::string& reason) {
  return Errorf(URLPrefix(method, url::Redacted(url)) + reason);
}

Err URLError(std::string_view method, const URLParts& url, const std::string& reason) {
  return Errorf(URLPrefix(method, url::Redacted(url)) + reason);
}

Err URLWrap(std::string_view method, const URLParts& url, Err cause) {
  return Wrap(URLPrefix(method, url::Redacted(url)), std::move(cause));
}

bool IsLoopbackHost(const std::string& host) {
  // The name with its root's dot is the same name.
  if (host == "localhost" || host == "localhost.") return true;
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) {
    return (ntohl(a4.s_addr) >> 24) == 127;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&a6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) return a6.s6_addr[12] == 127;
  }
  return false;
}

// The first non-empty variable of the names, upper case before lower.
std::string Env(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "";
}

// One request/response exchange on its own easy and multi handle.
class Transfer {
 public:
  Transfer() = default;
  ~Transfer() { Release(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  struct Setup {
    std::string method;
    URLParts url;
    const Headers* headers = nullptr;
    std::shared_ptr<const std::string> body;
    std::istream* body_stream = nullptr;
    BodySource* body_source = nullptr;
    std::optional<std::chrono::nanoseconds> stall_timeout;
  };

  Err Start(const Setup& s);
  /// Drives the transfer until the final response head is in.
  Err WaitHead(const CallContext& ctx, std::optional<Clock::time_point> head_deadline);
  Err Read(const CallContext& ctx, char* buf, size_t cap, size_t* got);
  void Release();

  int status() const { return status_; }
  Headers& headers() { return headers_; }

 private:
  // libcurl calls these from C: an exception (running out of memory) must
  // not unwind through its frames. Each is caught, kept, the transfer
  // aborted, and the exception thrown again once curl has returned.
  template <class Call>
  static size_t Caught(void* self, size_t failed, Call call);
  static size_t OnHeader(char* data, size_t size, size_t n, void* self);
  static size_t OnWrite(char* data, size_t size, size_t n, void* self);
  // Notes the socket each connection opens.
  static int OnSocket(void* self, curl_socket_t fd, curlsocktype purpose);
  static size_t OnRead(char* data, size_t size, size_t n, void* self);
  size_t Header(std::string_view line);
  size_t Write(const char* data, size_t len);
  size_t ReadBody(char* data, size_t cap);

  void Perform();
  void Keep(const char* data, size_t len);
  void Poll(std::optional<Clock::time_point> until);
  /// When the exchange counts as stalled unless another byte moves first;
  /// none without a stall time-out.
  std::optional<Clock::time_point> StallDeadline();
  std::string FailureReason() const;

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  curl_slist* proxy_header_list_ = nullptr;
  bool attached_ = false;

  std::shared_ptr<const std::string> body_;
  std::istream* body_stream_ = nullptr;
  std::optional<StreamPieces> stream_pieces_;
  BodySource* body_source_ = nullptr;
  std::string upload_error_;
  // The body's source stayed silent through the stall time-out.
  bool body_stalled_ = false;
  std::exception_ptr thrown_;
  std::optional<std::chrono::nanoseconds> stall_timeout_;
  curl_off_t moved_ = -1;
  // The connection's socket, once it has one.
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  // failedAllocations when the transfer started.
  unsigned long failedBefore_ = 0;
  Clock::time_point last_moved_;
  std::string ca_dir_;

  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> raw_headers_;
  Headers headers_;
  size_t head_bytes_ = 0;
  bool head_done_ = false;
  bool head_too_large_ = false;

  std::string buf_;
  size_t buf_off_ = 0;
  // While Read waits on curl with nothing buffered, the body goes straight
  // into the reader's own buffer; only what does not fit is kept in buf_. A
  // large reply read into one text so never passes through a second one.
  char* dest_ = nullptr;
  size_t dest_cap_ = 0;
  size_t dest_got_ = 0;
  bool paused_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
};

Err Transfer::Start(const Setup& s) {
  failedBefore_ = failedAllocations.load(std::memory_order_relaxed);
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  // Only an allocation fails here once the library is set up.
  if (easy_ == nullptr || multi_ == nullptr) throw std::bad_alloc();
  body_ = s.body;
  body_stream_ = s.body_stream;
  if (body_stream_ != nullptr) stream_pieces_.emplace(body_stream_);
  body_source_ = s.body_source;
  stall_timeout_ = s.stall_timeout;
  last_moved_ = Clock::now();

  for (const auto& [name, value] : s.headers->entries()) {
    if (!IsHTTPToken(name)) return Errorf("net/http: invalid header field name " + Quote(name));
    if (!ValidHeaderValue(value)) return Errorf("net/http: invalid header field value for " + Quote(name));
    // "Name;" is curl's way of sending a header with an empty value. A value
    // of blanks goes the same way: curl would drop "Name:  " as a request
    // to leave the header out, and a header line's value is read without
    // its surrounding blanks anyway.
    const bool blank = value.find_first_not_of(" \t") == std::string::npos;
    std::string line = blank ? name + ";" : name + ": " + value;
    header_list_ = Append(header_list_, line);
  }
  // Headers curl would add on its own; none of them is ours to send.
  for (const char* name : {header::kAccept, header::kContentType, "Expect"}) {
    if (!s.headers->Has(name)) header_list_ = Append(header_list_, std::string(name) + ":");
  }

  CURL* e = easy_;
  SetOption(e, CURLOPT_URL, s.url.url.c_str());
  SetOption(e, CURLOPT_NOSIGNAL, 1L);
  SetOption(e, CURLOPT_PATH_AS_IS, 1L);
  SetOption(e, CURLOPT_PROTOCOLS_STR, "http,https");
  SetOption(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  SetOption(e, CURLOPT_FOLLOWLOCATION, 0L);
  SetOption(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  SetOption(e, CURLOPT_SSL_VERIFYPEER, 1L);
  SetOption(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // The platform's way of pointing at another trust store (a company CA).
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    SetOption(e, CURLOPT_CAINFO, file);
  }
  if (const char* dirs = std::getenv("SSL_CERT_DIR"); dirs != nullptr && *dirs != '\0') {
    ca_dir_ = std::string(dirs).substr(0, std::string(dirs).find(':'));
    SetOption(e, CURLOPT_CAPATH, ca_dir_.c_str());
  }
  SetOption(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  SetOption(e, CURLOPT_HTTPHEADER, header_list_);
  SetOption(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  SetOption(e, CURLOPT_HEADERDATA, this);
  SetOption(e, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  SetOption(e, CURLOPT_WRITEDATA, this);
  SetOption(e, CURLOPT_SOCKOPTFUNCTION, &Transfer::OnSocket);
  SetOption(e, CURLOPT_SOCKOPTDATA, this);

  // Loopback is never proxied; otherwise the environment decides, read
  // here so upper- and lower-case names behave the same.
  std::string proxy;
  std::string no_proxy;
  if (!IsLoopbackHost(s.url.host)) {
    proxy = s.url.scheme == "https" ? Env("HTTPS_PROXY", "https_proxy") : Env("HTTP_PROXY", "http_proxy");
    no_proxy = Env("NO_PROXY", "no_proxy");
  }
  SetOption(e, CURLOPT_PROXY, proxy.c_str());
  SetOption(e, CURLOPT_NOPROXY, no_proxy.c_str());
  // curl's own "Proxy-Connection: Keep-Alive" is not ours to send either; the
  // caller's headers stay off the tunnel request (curl's separate-header mode).
  proxy_header_list_ = Append(proxy_header_list_, "Proxy-Connection:");
  SetOption(e, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  SetOption(e, CURLOPT_PROXYHEADER, proxy_header_list_);

  const std::string& m = s.method;
  // An empty buffer is no body at all: a GET or DELETE then carries no
  // Content-Length, while POST, PUT and PATCH announce zero below.
  if (body_ != nullptr && body_->empty()) body_ = nullptr;
  bool has_body = body_ != nullptr || body_stream_ != nullptr || body_source_ != nullptr;
  if (body_ != nullptr) {
    SetOption(e, CURLOPT_POST, 1L);
    SetOption(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_->size()));
    SetOption(e, CURLOPT_POSTFIELDS, body_->data());
  } else if (body_source_ != nullptr) {
    // Read as curl needs it: with a Content-Length when the length is known,
    // else chunked (HTTP/1.1).
    const uint64_t size = body_source_->Size();
    SetOption(e, CURLOPT_POST, 1L);
    SetOption(e, CURLOPT_POSTFIELDSIZE_LARGE,
              size == BodySource::kUnknownSize ? curl_off_t{-1} : static_cast<curl_off_t>(size));
    SetOption(e, CURLOPT_READFUNCTION, &Transfer::OnRead);
    SetOption(e, CURLOPT_READDATA, this);
    SetOption(e, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
  } else if (body_stream_ != nullptr) {
    // Unknown length: HTTP/1.1 sends it chunked.
    SetOption(e, CURLOPT_POST, 1L);
    SetOption(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    SetOption(e, CURLOPT_READFUNCTION, &Transfer::OnRead);
    SetOption(e, CURLOPT_READDATA, this);
  } else if (m == "POST" || m == "PUT" || m == "PATCH") {
    // These methods announce an empty body with Content-Length: 0.
    SetOption(e, CURLOPT_POST, 1L);
    SetOption(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    SetOption(e, CURLOPT_POSTFIELDS, "");
  }
  if (m == "HEAD") {
    SetOption(e, CURLOPT_NOBODY, 1L);
  } else if (m != "GET" || has_body) {
    SetOption(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  }

  const CURLMcode added = curl_multi_add_handle(multi_, easy_);
  ThrowIfOutOfMemory(added);
  if (added != CURLM_OK) return Errorf("cannot start libcurl transfer");
  attached_ = true;
  return nullptr;
}

void Transfer::Release() {
  if (multi_ != nullptr && easy_ != nullptr && attached_) curl_multi_remove_handle(multi_, easy_);
  attached_ = false;
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  if (header_list_ != nullptr) curl_slist_free_all(header_list_);
  if (proxy_header_list_ != nullptr) curl_slist_free_all(proxy_header_list_);
  proxy_header_list_ = nullptr;
  easy_ = nullptr;
  multi_ = nullptr;
  header_list_ = nullptr;
  std::string().swap(buf_);
  buf_off_ = 0;
}

template <class Call>
size_t Transfer::Caught(void* self, size_t failed, Call call) {
  auto* t = static_cast<Transfer*>(self);
  try {
    return call(*t);
  } catch (...) {
    t->thrown_ = std::current_exception();
    return failed;
  }
}

size_t Transfer::OnHeader(char* data, size_t size, size_t n, void* self) {
  return Caught(self, 0, [&](Transfer& t) { return t.Header(std::string_view(data, size * n)); });
}

size_t Transfer::OnWrite(char* data, size_t size, size_t n, void* self) {
  return Caught(self, 0, [&](Transfer& t) { return t.Write(data, size * n); });
}

size_t Transfer::OnRead(char* data, size_t size, size_t n, void* self) {
  return Caught(self, CURL_READFUNC_ABORT, [&](Transfer& t) { return t.ReadBody(data, size * n); });
}

size_t Transfer::Header(std::string_view line) {
  const size_t len = line.size();
  if (head_done_) return len;  // trailers
  head_bytes_ += len;
  if (head_bytes_ > kMaxHeadBytes) {
    head_too_large_ = true;
    return 0;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response head; an interim (1xx) head before it is forgotten.
    size_t sp = line.find(' ');
    status_ = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    raw_headers_.clear();
    return len;
  }
  if (line.empty()) {
    if (status_ >= 200 || status_ < 100) {
      head_done_ = true;
      for (auto& [k, v] : raw_headers_) headers_.Add(k, std::move(v));
      raw_headers_.clear();
    }
    return len;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded continuation of the previous value.
    if (!raw_headers_.empty()) {
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      raw_headers_.back().second += " ";
      raw_headers_.back().second += line;
    }
    return len;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  raw_headers_.emplace_back(std::string(name), std::string(value));
  return len;
}

size_t Transfer::Write(const char* data, size_t len) {
  if (dest_ != nullptr && buf_off_ == buf_.size()) {
    const size_t n = std::min(len, dest_cap_ - dest_got_);
    std::memcpy(dest_ + dest_got_, data, n);
    dest_got_ += n;
    if (dest_got_ == dest_cap_) dest_ = nullptr;
    data += n;
    if (n == len) return len;
    // The rest is buffered whatever its size: a pause now would have curl
    // hand over again the bytes just taken.
    buf_.clear();
    buf_off_ = 0;
    Keep(data, len - n);
    return len;
  }
  if (buf_off_ == buf_.size()) {
    buf_.clear();
    buf_off_ = 0;
  }
  if (buf_.size() - buf_off_ >= kBufferLimit) {
    // Back-pressure: curl hands the same bytes again after the resume.
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (buf_off_ > 0 && buf_off_ >= buf_.size() / 2) {
    buf_.erase(0, buf_off_);
    buf_off_ = 0;
  }
  Keep(data, len);
  return len;
}

int Transfer::OnSocket(void* self, curl_socket_t fd, curlsocktype /*purpose*/) {
  static_cast<Transfer*>(self)->socket_ = fd;
  return CURL_SOCKOPT_OK;
}

void Transfer::Keep(const char* data, size_t len) {
  // Sized once for the limit and the piece that crosses it, not doubled.
  if (buf_.capacity() < kBufferLimit + CURL_MAX_WRITE_SIZE) buf_.reserve(kBufferLimit + CURL_MAX_WRITE_SIZE);
  buf_.append(data, len);
}

size_t Transfer::ReadBody(char* data, size_t cap) {
  // A source that has gone silent (a pipe whose writer neither writes nor
  // closes) would block here, where the stall clock cannot run: it is waited
  // for only as long as the stall time-out leaves.
  if (std::optional<Clock::time_point> stall = StallDeadline()) {
    if (!(body_source_ != nullptr ? body_source_->WaitReadable(*stall) : stream_pieces_->WaitReadable(*stall))) {
      body_stalled_ = true;
      return CURL_READFUNC_ABORT;
    }
  }
  if (body_source_ != nullptr) {
    size_t got = 0;
    if (Err err = body_source_->Read(data, cap, &got)) {
      upload_error_ = "read request body: " + err->Text();
      return CURL_READFUNC_ABORT;
    }
    return got;
  }
  size_t got = 0;
  if (Err err = stream_pieces_->Read(data, cap, &got)) {
    upload_error_ = "read request body: " + err->Text();
    return CURL_READFUNC_ABORT;
  }
  if (got == 0 && body_stream_->bad()) {
    upload_error_ = "read request body failed";
    return CURL_READFUNC_ABORT;
  }
  return got;
}

void Transfer::Perform() {
  int running = 0;
  const CURLMcode performed = curl_multi_perform(multi_, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
      finished_ = true;
      result_ = msg->data.result;
    }
  }
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
  ThrowIfOutOfMemory(performed);
  if (finished_) ThrowIfOutOfMemory(result_);
  if (finished_ && result_ != CURLE_OK && failedAllocations.load(std::memory_order_relaxed) != failedBefore_) {
    throw std::bad_alloc();
  }
}

void Transfer::Poll(std::optional<Clock::time_point> until) {
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kPollSlice);
  if (until) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
    wait = std::clamp(left, std::chrono::milliseconds(0), wait);
  }
  ThrowIfOutOfMemory(curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr));
}

std::optional<Clock::time_point> Transfer::StallDeadline() {
  if (!stall_timeout_) return std::nullopt;
  curl_off_t up = 0, down = 0;
  curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &up);
  curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &down);
  // What curl hands over waits in the socket's send queue, megabytes of it,
  // until the server takes it: a slow server drains that queue for long
  // stretches while curl hands over nothing more, and the bytes leaving it
  // move as much as those handed over.
  curl_off_t sent = up;
  if (int queued = 0; socket_ != CURL_SOCKET_BAD && ::ioctl(socket_, SIOCOUTQ, &queued) == 0) sent += up - queued;
  const curl_off_t moved = sent + down + static_cast<curl_off_t>(head_bytes_);
  const Clock::time_point now = Clock::now();
  if (moved != moved_) {
    moved_ = moved;
    last_moved_ = now;
  }
  const Clock::duration left = std::chrono::duration_cast<Clock::duration>(*stall_timeout_);
  return left > Clock::time_point::max() - last_moved_ ? Clock::time_point::max() : last_moved_ + left;
}

std::string Transfer::FailureReason() const {
  if (head_too_large_)
    return "net/http: server response headers exceeded " + std::to_string(kMaxHeadBytes) + " bytes; aborted";
  if (!upload_error_.empty()) return upload_error_;
  if (result_ == CURLE_OK) return "malformed HTTP response";
  return curl_easy_strerror(result_);
}

std::optional<Clock::time_point> Earliest(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

Err Transfer::WaitHead(const CallContext& ctx, std::optional<Clock::time_point> head_deadline) {
  for (;;) {
    if (Err err = ctx.Done()) return err;
    if (head_deadline && Clock::now() >= *head_deadline) return ErrContextDeadlineExceeded;
    Perform();
    if (body_stalled_) return ErrContextDeadlineExceeded;
    if (head_done_) return nullptr;
    if (finished_) return Errorf(FailureReason());
    std::optional<Clock::time_point> stall = StallDeadline();
    if (stall && Clock::now() >= *stall) return ErrContextDeadlineExceeded;
    Poll(Earliest(Earliest(ctx.Deadline(), head_deadline), stall));
  }
}

Err Transfer::Read(const CallContext& ctx, char* out, size_t cap, size_t* got) {
  *got = 0;
  if (cap == 0) return nullptr;
  for (;;) {
    if (easy_ == nullptr) return Errorf("http: read on closed response body");
    if (Err err = ctx.Done()) return err;
    if (buf_off_ < buf_.size()) {
      size_t n = std::min(cap, buf_.size() - buf_off_);
      std::memcpy(out, buf_.data() + buf_off_, n);
      buf_off_ += n;
      *got = n;
      return nullptr;
    }
    if (finished_) {
      if (result_ == CURLE_OK) return nullptr;
      if (body_stalled_) return ErrContextDeadlineExceeded;
      return Errorf(FailureReason());
    }
    dest_ = out;
    dest_cap_ = cap;
    dest_got_ = 0;
    // Bytes curl held back while paused arrive at once on the resume.
    const bool resume = std::exchange(paused_, false);
    try {
      if (resume) {
        ThrowIfOutOfMemory(curl_easy_pause(easy_, CURLPAUSE_CONT));
      } else {
        Perform();
      }
    } catch (...) {
      dest_ = nullptr;
      throw;
    }
    dest_ = nullptr;
    if (dest_got_ > 0) {
      *got = dest_got_;
      return nullptr;
    }
    if (resume) continue;
    if (buf_off_ < buf_.size() || finished_ || paused_) continue;
    std::optional<Clock::time_point> stall = StallDeadline();
    if (stall && Clock::now() >= *stall) return ErrContextDeadlineExceeded;
    Poll(Earliest(ctx.Deadline(), stall));
  }
}

class CurlBody : public BodyReader {
 public:
  CurlBody(std::unique_ptr<Transfer> t, CallContext ctx) : t_(std::move(t)), ctx_(std::move(ctx)) {}
  // A destructor has no one to report to, and this Close cannot fail.
  ~CurlBody() override { (void)Close(); }
  Err Read(char* buf, size_t cap, size_t* got) override {
    if (!t_) {
      *got = 0;
      return Errorf("http: read on closed response body");
    }
    return t_->Read(ctx_, buf, cap, got);
  }
  Err Close() override {
    t_.reset();
    return nullptr;
  }

 private:
  std::unique_ptr<Transfer> t_;
  CallContext ctx_;
};

// Headers that must not travel to another origin than the one the caller
// addressed: credentials and the workspace scope they apply to.
constexpr const char* kOriginBoundHeaders[] = {header::kAPIKey, header::kAuthorization, header::kCookie,
                                               header::kWorkspaceID, header::kRoleID};

class CurlHttpClient : public HttpClient {
 public:
  Err Send(HttpRequest& req, std::unique_ptr<HttpResponse>* out) override;
};

Err CurlHttpClient::Send(HttpRequest& req, std::unique_ptr<HttpResponse>* out) {
  GlobalInit();
  const std::string first_method = req.method.empty() ? "GET" : req.method;
  if (!IsHTTPToken(first_method)) {
    return URLError(first_method, req.url, "net/http: invalid method " + Quote(first_method));
  }
  URLParts origin;
  std::string reason;
  if (!ParseURL(req.url, &origin, &reason)) return URLError(first_method, req.url, reason);

  Headers headers = req.headers;
  Transfer::Setup setup;
  setup.method = first_method;
  setup.url = origin;
  setup.headers = &headers;
  if (req.body) setup.body = std::make_shared<const std::string>(*req.body);
  setup.body_stream = req.body_stream;
  setup.body_source = req.body_source;
  setup.stall_timeout = req.stall_timeout;
  bool body_dropped = false;

  for (int redirects = 0;; ++redirects) {
    auto t = std::make_unique<Transfer>();
    if (Err err = t->Start(setup)) return URLWrap(first_method, setup.url, err);
    if (Err err = t->WaitHead(req.ctx, req.head_deadline)) return URLWrap(first_method, setup.url, err);

    int status = t->status();
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    std::string location = t->headers().Get("Location");
    bool keeps_body = status == 307 || status == 308;
    // A streamed body is gone once sent, unless its source can start over;
    // otherwise such a redirect is the caller's to see.
    bool replayable =
        !keeps_body || (setup.body_stream == nullptr &&
                        (setup.body_source == nullptr || !redirect || location.empty() || setup.body_source->Rewind()));
    if (!redirect || location.empty() || !replayable) {
      auto resp = std::make_unique<HttpResponse>();
      resp->status = status;
      resp->headers = std::move(t->headers());
      CallContext body_ctx = req.ctx;
      if (status >= 400 && req.error_body_timeout) {
        body_ctx = req.ctx.WithTimeout(std::chrono::duration_cast<Clock::duration>(*req.error_body_timeout));
      }
      resp->body = std::make_unique<CurlBody>(std::move(t), std::move(body_ctx));
      *out = std::move(resp);
      return nullptr;
    }

    std::string target;
    if (!ResolveLocation(setup.url.url, location, &target, &reason)) {
      return URLError(first_method, setup.url,
                      "failed to parse Location header " + Quote(url::Redacted(location)) + ": " + reason);
    }
    if (redirects >= kMaxRedirects) {
      return URLError(first_method, setup.url, "stopped after " + std::to_string(kMaxRedirects) + " redirects");
    }
    URLParts next;
    if (!ParseURL(target, &next, &reason)) return URLError(first_method, target, reason);
    if (setup.url.scheme == "https" && next.scheme == "http") {
      return URLError(first_method, setup.url, "refusing redirect from https to http: " + url::Redacted(next));
    }

    if (!keeps_body) {
      if (setup.method != "GET" && setup.method != "HEAD") setup.method = "GET";
      setup.body = nullptr;
      setup.body_stream = nullptr;
      setup.body_source = nullptr;
      body_dropped = true;
    }
    headers = req.headers;
    if (body_dropped) headers.Del(header::kContentType);
    if (next.scheme != origin.scheme || next.host != origin.host || next.port != origin.port) {
      for (const char* name : kOriginBoundHeaders) headers.Del(name);
    }
    setup.url = next;
  }
}

}  // namespace

std::shared_ptr<HttpClient> NewCurlHttpClient() {
  GlobalInit();
  return std::make_shared<CurlHttpClient>();
}

}  // namespace dux::sdk

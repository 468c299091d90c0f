/*
 * Builds multipart/form-data request bodies, either whole in memory or as a head and a tail that
 * frame file content read later. Text fields come first in map key order, then the file parts;
 * PartWriter opens each part with the call's random boundary and escaped Content-Disposition
 * header, and any name containing CR, LF or NUL is refused. MultipartSource serves head, content
 * and tail in sequence through Read and checks that content of a stated size neither shrinks nor
 * grows. StreamSource supplies that content from an istream, seeking to measure and rewind it, or,
 * when it cannot seek, reading through pieces_ while keeping a bounded copy for replay.
 */
#include "product-sdk/multipart.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <random>

#include "product-sdk/strconv.h"

namespace dux::sdk {
namespace {

// Thirty draws are made and only the low 8 bits of each are kept. Each byte indexes kLowerHex by
// its high and then its low nibble, giving a 60-character boundary.
std::string RandomBoundary() {
  std::random_device rd;
  std::string out;
  out.reserve(60);
  for (int i = 0; i < 30; ++i) {
    auto b = static_cast<unsigned>(rd()) & 0xFFu;
    out.push_back(kLowerHex[b >> 4]);
    out.push_back(kLowerHex[b & 15]);
  }
  return out;
}

// A backslash is escaped as well as the quote, so a name like a"b becomes a\"b and cannot close
// the quoted header value early.
std::string EscapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// CR or LF would end the part header line and let a name forge headers or a
// boundary of its own; NUL cuts the name short on many servers.
bool HasLineBreakOrNul(std::string_view s) {
  // The length 3 is given explicitly because a plain "\r\n\0" literal would end at the NUL and
  // leave it out of the set.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The name as it appears in an error text, with the offending bytes visible.
std::string Printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

class PartWriter {
 public:
  explicit PartWriter(std::string boundary) : boundary_(std::move(boundary)) {}

  // Part headers, already in name order.
  void Begin(const std::vector<std::pair<std::string, std::string>>& headers) {
    // Only the first delimiter lacks the leading CRLF. For every later part, that CRLF ends the
    // previous part's content, so content bytes can be appended unchanged.
    body_ += first_ ? "--" : "\r\n--";
    first_ = false;
    body_ += boundary_;
    body_ += "\r\n";
    for (const auto& [k, v] : headers) body_ += k + ": " + v + "\r\n";
    body_ += "\r\n";
  }

  std::string& body() { return body_; }

  // The closing delimiter carries the trailing "--" and also supplies the CRLF that ends the last
  // part's content.
  void Close() { body_ += "\r\n--" + boundary_ + "--\r\n"; }

 private:
  std::string boundary_;
  std::string body_;
  bool first_ = true;
};

// Up to n bytes of the stream; the stream's own exception text, when its
// buffer throws, becomes the error. Running out of memory is no stream
// failure and goes on up.
Err ReadStream(std::istream& in, char* buf, size_t n, size_t* got) {
  *got = 0;
  if (in.bad()) return Errorf("reader is in a failed state");
  // The caller's exception mask is saved here and restored after the read whatever happened.
  auto old_mask = in.exceptions();
  Err err;
  try {
    // With badbit in the mask, an exception thrown by the stream buffer comes out of read with its
    // own text instead of only setting badbit. Reaching the end sets eofbit and failbit, which are
    // not in the mask, so a short read does not throw.
    in.exceptions(std::ios::badbit);
    in.read(buf, static_cast<std::streamsize>(n));
    *got = static_cast<size_t>(in.gcount());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    err = Errorf(e.what());
  }
  try {
    in.exceptions(old_mask);
  } catch (const std::exception&) {
    // The state is bad already; that failure is reported below.
  }
  // A buffer that fails without throwing leaves the stream bad, and that case gets a generic
  // error.
  if (!err && in.bad()) err = Errorf("read error");
  return err;
}

// Copies the whole stream.
Err CopyStream(std::istream& in, std::string* out) {
  char buf[64 * 1024];
  for (;;) {
    size_t n = 0;
    if (Err err = ReadStream(in, buf, sizeof buf, &n)) return err;
    out->append(buf, n);
    // A short read leaves the stream false at its end. A read that fills the buffer exactly loops
    // once more, reads 0 bytes and then stops.
    if (!in) return nullptr;
  }
}

}  // namespace

namespace {

Err WriteFields(PartWriter& w, const std::map<std::string, std::string>& fields) {
  // std::map iteration sends the fields in key order, and each value is appended unchanged as its
  // part's content.
  for (const auto& [name, value] : fields) {
    if (HasLineBreakOrNul(name)) {
      return Errorf("write multipart field " + Printable(name) + ": field name must not contain CR, LF or NUL");
    }
    w.Begin({{"Content-Disposition", "form-data; name=\"" + EscapeQuotes(name) + "\""}});
    w.body() += value;
  }
  return nullptr;
}

// Checks a file part and writes its headers; the content follows.
Err BeginFilePart(PartWriter& w, const MultipartFile& file, bool needReader) {
  // An empty field name falls back to "file".
  const std::string& field = file.FieldName.empty() ? std::string("file") : file.FieldName;
  if (file.Filename.empty()) return NewError("ErrFilenameRequired", "filename is required");
  // Framing passes false because there the content is read later by a source, not copied here.
  if (needReader && file.Reader == nullptr) return NewError("ErrFileReaderRequired", "file reader is required");
  if (HasLineBreakOrNul(field)) {
    return Errorf("create multipart file part: field name " + Printable(field) + " must not contain CR, LF or NUL");
  }
  if (HasLineBreakOrNul(file.Filename)) {
    return Errorf("create multipart file part: file name " + Printable(file.Filename) +
                  " must not contain CR, LF or NUL");
  }
  w.Begin({{"Content-Disposition",
            "form-data; name=\"" + EscapeQuotes(field) + "\"; filename=\"" + EscapeQuotes(file.Filename) + "\""},
           {"Content-Type", "application/octet-stream"}});
  return nullptr;
}

}  // namespace

Err multipartBody(const std::map<std::string, std::string>& fields, const std::vector<MultipartFile>& files,
                  std::string* body, std::string* contentType) {
  body->clear();
  contentType->clear();
  // Each call draws a fresh boundary, and the content type below names the same one.
  std::string boundary = RandomBoundary();
  PartWriter w(boundary);
  if (Err e = WriteFields(w, fields)) return e;
  for (const auto& file : files) {
    if (Err e = BeginFilePart(w, file, true)) return e;
    // The file's bytes go straight into the body after its headers. A read failure stops the build
    // and leaves the output strings cleared.
    if (Err e = CopyStream(*file.Reader, &w.body())) return Wrap("copy multipart file content: ", e);
  }
  w.Close();
  *body = std::move(w.body());
  *contentType = "multipart/form-data; boundary=" + boundary;
  return nullptr;
}

Err multipartFraming(const std::map<std::string, std::string>& fields, const MultipartFile& file, std::string* head,
                     std::string* tail, std::string* contentType) {
  head->clear();
  tail->clear();
  contentType->clear();
  std::string boundary = RandomBoundary();
  PartWriter w(boundary);
  if (Err e = WriteFields(w, fields)) return e;
  // The head ends right after the file part's blank header line, and the content is sent between
  // head and tail.
  if (Err e = BeginFilePart(w, file, false)) return e;
  *head = std::move(w.body());
  // The moved-from string has unspecified contents, so it is cleared before Close writes the tail
  // alone.
  w.body().clear();
  w.Close();
  *tail = std::move(w.body());
  *contentType = "multipart/form-data; boundary=" + boundary;
  return nullptr;
}

Err MultipartSource::Frame(const std::map<std::string, std::string>& fields, const MultipartFile& file,
                           uint64_t contentSize) {
  // When the size is unknown, content_size_ starts at 0 and Read sets it once the content runs
  // out.
  sized_ = contentSize != kUnknownSize;
  content_size_ = sized_ ? contentSize : 0;
  return multipartFraming(fields, file, &head_, &tail_, &content_type_);
}

Err MultipartSource::Read(char* buf, size_t cap, size_t* got) {
  *got = 0;
  // A failure is sticky: every later Read returns the same error until nothing else can change it.
  if (failure_) return failure_;
  if (pos_ < head_.size()) return Copy(head_, pos_, buf, cap, got);
  // pos_ counts bytes across head, content and tail. With a 100-byte head, pos_ 130 means sent is
  // 30 content bytes.
  const uint64_t sent = pos_ - head_.size();
  // With no known size, content passes straight through until a read returns 0. content_size_ then
  // becomes the byte count sent, which fixes where the tail starts.
  if (!sized_ && !checked_end_) {
    size_t n = 0;
    if (Err e = ReadContent(buf, cap, &n)) return Fail(e);
    if (n > 0) {
      pos_ += n;
      *got = n;
      return nullptr;
    }
    // The content ends here, and with it the part.
    content_size_ = sent;
    checked_end_ = true;
  }
  // With a known size, no read asks past the remaining length. A 0-byte read before the length is
  // reached means the content shrank.
  if (sent < content_size_) {
    size_t n = 0;
    if (Err e = ReadContent(buf, static_cast<size_t>(std::min<uint64_t>(cap, content_size_ - sent)), &n)) {
      return Fail(e);
    }
    if (n == 0) return Fail(Errorf(ContentName() + " shrank while it was read"));
    pos_ += n;
    *got = n;
    return nullptr;
  }
  if (!checked_end_) {
    // The closing boundary would declare the part complete: first make sure
    // the content ends where its length said it would.
    char probe;
    size_t n = 0;
    if (Err e = ReadContent(&probe, 1, &n)) return Fail(e);
    if (n > 0) return Fail(Errorf(ContentName() + " grew while it was read"));
    checked_end_ = true;
  }
  // The offset into the tail is the number of bytes already sent past the content. Once the tail
  // is exhausted, Copy returns 0 bytes, which marks the end of the body.
  return Copy(tail_, sent - content_size_, buf, cap, got);
}

bool MultipartSource::WaitReadable(Clock::time_point until) {
  // The framing is at hand; only the content's reading can wait.
  if (failure_ || pos_ < head_.size() || checked_end_) return true;
  return WaitContent(until);
}

bool MultipartSource::Rewind() {
  if (failure_ || !RewindContent()) return false;
  pos_ = 0;
  checked_end_ = false;
  // An unknown size is learned again on the next pass.
  if (!sized_) content_size_ = 0;
  return true;
}

Err MultipartSource::Copy(const std::string& from, uint64_t at, char* buf, size_t cap, size_t* got) {
  if (at >= from.size()) return nullptr;
  size_t n = std::min<size_t>(cap, from.size() - static_cast<size_t>(at));
  std::memcpy(buf, from.data() + at, n);
  pos_ += n;
  *got = n;
  return nullptr;
}

Err MultipartSource::Fail(Err cause) {
  failure_ = Wrap("copy multipart file content: ", std::move(cause));
  return failure_;
}

// The stream counts only if it is good, seeking to the current position and to the end both
// succeed with the end not before the current position, and seeking back restores the position.
bool StreamSource::Streams(std::istream& in) {
  if (!in.good()) return false;
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return false;
  const auto here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
  if (here == std::istream::pos_type(-1)) return false;
  const auto end = buf->pubseekoff(0, std::ios::end, std::ios::in);
  const bool seeks = end != std::istream::pos_type(-1) && end >= here;
  return buf->pubseekpos(here, std::ios::in) == here && seeks;
}

Err StreamSource::Open(const std::map<std::string, std::string>& fields, const MultipartFile& file) {
  in_ = file.Reader;
  seeks_ = Streams(*in_);
  if (!seeks_) {
    pieces_.emplace(in_);
    return Frame(fields, file, kUnknownSize);
  }
  std::streambuf* buf = in_->rdbuf();
  // start_ is kept for RewindContent. The size counts only the bytes from the current position: a
  // 110-byte stream already read to 10 gives 100.
  start_ = buf->pubseekoff(0, std::ios::cur, std::ios::in);
  const auto end = buf->pubseekoff(0, std::ios::end, std::ios::in);
  buf->pubseekpos(start_, std::ios::in);
  return Frame(fields, file, static_cast<uint64_t>(end - start_));
}

Err StreamSource::ReadContent(char* buf, size_t n, size_t* got) {
  *got = 0;
  // After a rewind of a non-seekable stream, the kept bytes are served again before any new read.
  if (!seeks_ && replayed_ < kept_.size()) {
    *got = std::min(n, kept_.size() - replayed_);
    std::memcpy(buf, kept_.data() + replayed_, *got);
    replayed_ += *got;
    return nullptr;
  }
  // A stream that is false but not bad is already at its end, so 0 bytes is reported without
  // touching it.
  if (!*in_ && !in_->bad()) return nullptr;  // at its end already
  if (seeks_) return ReadStream(*in_, buf, n, got);
  // A pipe's bytes go out as they come, not once a whole buffer is full.
  if (Err e = pieces_->Read(buf, n, got)) return e;
  if (*got == 0 && in_->bad()) return Errorf("read error");
  // Bytes are kept while the total stays within kReplayBytes, with capacity growth doubled but
  // capped at that limit. The first read that would pass the limit frees the copy and disables
  // replay, after which RewindContent fails.
  if (replayable_ && *got <= kReplayBytes - kept_.size()) {
    if (kept_.capacity() < kept_.size() + *got) {
      kept_.reserve(std::min(kReplayBytes, std::max(2 * kept_.capacity(), kept_.size() + *got)));
    }
    kept_.append(buf, *got);
    // The replay cursor stays at the end of the kept bytes, so the next read goes to the stream.
    replayed_ = kept_.size();
  } else if (replayable_) {
    replayable_ = false;
    std::string().swap(kept_);
    replayed_ = 0;
  }
  return nullptr;
}

bool StreamSource::WaitContent(Clock::time_point until) {
  // A seekable stream, or kept bytes still waiting to be replayed, is ready at once.
  if (seeks_ || replayed_ < kept_.size()) return true;
  return pieces_->WaitReadable(until);
}

bool StreamSource::RewindContent() {
  if (!seeks_) {
    if (!replayable_) return false;
    replayed_ = 0;
    return true;
  }
  if (in_->bad()) return false;
  // Flags like eof are cleared first, otherwise the stream would stay false after the seek.
  in_->clear();
  return in_->rdbuf()->pubseekpos(start_, std::ios::in) == start_;
}

}  // namespace dux::sdk

// The multipart/form-data body of file uploads.
#ifndef DUX_SDK_MULTIPART_H_
#define DUX_SDK_MULTIPART_H_

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/response.h"
#include "product-sdk/transport.h"

namespace dux::sdk {

/// One file part of a multipart body. The caller owns Reader.
struct MultipartFile {
  std::string FieldName;  // "" means "file"
  std::string Filename;   // required
  std::istream* Reader = nullptr;
};

/// Builds a multipart/form-data body in memory: all text fields first, then
/// the files in their order. On success body holds the bytes and contentType
/// the matching "multipart/form-data; boundary=..." value; on failure both
/// are left empty.
Err multipartBody(const std::map<std::string, std::string>& fields, const std::vector<MultipartFile>& files,
                  std::string* body, std::string* contentType);

/// The same body with one file part last, as the bytes around the file's
/// content: head, then the content, then tail give exactly what multipartBody
/// builds. The file's Reader is not used; the caller sends the content
/// itself, so a large file is never held in memory.
Err multipartFraming(const std::map<std::string, std::string>& fields, const MultipartFile& file, std::string* head,
                     std::string* tail, std::string* contentType);

/// A multipart body (the text fields, then one file part) sent as it is
/// read: the file's content comes from the subclass piece by piece, so a
/// large file is never held in memory. Its length is fixed before sending
/// when it is known (the Content-Length depends on it): content that ends
/// early or goes on fails the body before it is complete, so the server never
/// receives a body that claims to be whole and is not. Content of unknown
/// length (a pipe) ends where its reading ends; the body then goes chunked.
class MultipartSource : public BodySource {
 public:
  /// Frames the part as multipartFraming does, around contentSize bytes, or
  /// around whatever the content holds for kUnknownSize.
  Err Frame(const std::map<std::string, std::string>& fields, const MultipartFile& file, uint64_t contentSize);
  const std::string& contentType() const { return content_type_; }
  /// Why the content could not be sent, once it could not: the transport
  /// knows only that the body failed.
  const Err& failure() const { return failure_; }

  uint64_t Size() const override { return sized_ ? head_.size() + content_size_ + tail_.size() : kUnknownSize; }
  Err Read(char* buf, size_t cap, size_t* got) override;
  bool Rewind() override;
  bool WaitReadable(Clock::time_point until) override;

 protected:
  /// Up to n bytes of the content; 0 bytes only at its end.
  virtual Err ReadContent(char* buf, size_t n, size_t* got) = 0;
  /// Back to the content's first byte; false when that cannot be.
  virtual bool RewindContent() = 0;
  /// Waits as BodySource::WaitReadable does for the content's next read.
  virtual bool WaitContent(Clock::time_point /*until*/) { return true; }
  /// The content as a failure names it ("read <path>: file").
  virtual std::string ContentName() const = 0;

 private:
  Err Copy(const std::string& from, uint64_t at, char* buf, size_t cap, size_t* got);
  Err Fail(Err cause);

  std::string head_;
  std::string tail_;
  std::string content_type_;
  // Without a known size, content_size_ is what the content held, once its
  // end (checked_end_) is found.
  uint64_t content_size_ = 0;
  bool sized_ = true;
  uint64_t pos_ = 0;
  bool checked_end_ = false;
  Err failure_;
};

/// The one file part read from the file's Reader as it is sent: its content
/// runs from the reader's position to its end. A reader that can seek tells
/// that length up front; any other (a pipe) is read to its end as the body
/// goes out chunked. A pipe's first kReplayBytes are kept, so a redirect
/// that keeps the body can have a small one again; a longer one cannot.
class StreamSource : public MultipartSource {
 public:
  static constexpr size_t kReplayBytes = size_t{1} << 20;

  /// False for a reader that cannot seek or has failed already.
  static bool Streams(std::istream& in);
  /// Frames the part around what is left of file.Reader, which has not
  /// failed.
  Err Open(const std::map<std::string, std::string>& fields, const MultipartFile& file);

 protected:
  Err ReadContent(char* buf, size_t n, size_t* got) override;
  bool RewindContent() override;
  bool WaitContent(Clock::time_point until) override;
  std::string ContentName() const override { return "stream"; }

 private:
  std::istream* in_ = nullptr;
  std::istream::pos_type start_;
  bool seeks_ = false;
  std::optional<StreamPieces> pieces_;
  // What a pipe has given so far while it is within kReplayBytes, and how
  // much of it a second sending has had.
  std::string kept_;
  size_t replayed_ = 0;
  bool replayable_ = true;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_MULTIPART_H_

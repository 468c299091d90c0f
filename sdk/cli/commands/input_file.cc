#include "cli/commands/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <streambuf>
#include <utility>
#include <vector>

#include "cli/commands/descriptor_path.h"
#include "product-sdk/transport.h"

namespace dux::cli {

namespace {

std::string MiB(size_t n) { return std::to_string(n >> 20) + " MiB"; }

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Err InputFile::Open(const std::string& path, bool pipes) {
  path_ = path;
  open_errno_ = 0;
  // Not waiting for a FIFO's writer here keeps the check below from hanging.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    open_errno_ = errno;
    return PathError("open", path, open_errno_);
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) return PathError("stat", path, errno);
  // What reading a directory has always said.
  if (S_ISDIR(st.st_mode)) return PathError("read", path, EISDIR);
  regular_ = S_ISREG(st.st_mode);
  const bool stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(fd_) == 1;
  // A pipe behind a descriptor the caller handed over was set up on purpose
  // ("--json-file /dev/stdin", "<(cmd)").
  if (!regular_ && !(pipes && stream && resolvePath(path).descriptor >= 0)) {
    return Errorf("open " + path + ": not a regular file");
  }
  size_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return nullptr;
}

Err InputFile::ReadAll(size_t limit, std::string* out) {
  auto tooLarge = [&] { return Errorf("read " + path_ + ": file is larger than " + MiB(limit)); };
  if (size_ > limit) return tooLarge();
  std::string data;
  data.reserve(static_cast<size_t>(size_));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("read", path_, errno);
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > limit - data.size()) return tooLarge();
    data.append(buf, static_cast<size_t>(n));
  }
  *out = std::move(data);
  return nullptr;
}

namespace {

// A file read as it is sent. A regular file seeks, so an upload can tell its
// length up front; that length is kept, and a file that shrinks or grows
// meanwhile fails the read rather than send a part that is not the file.
// Any other (a pipe) names its descriptor, so an upload waits for it with
// the stall time-out as its bound.
class FileBuf : public sdk::DescriptorBuf {
 public:
  FileBuf(int fd, std::string path, bool regular, uint64_t size)
      : fd_(fd), path_(std::move(path)), regular_(regular), size_(size), buf_(kBufSize) {}
  ~FileBuf() override { ::close(fd_); }
  FileBuf(const FileBuf&) = delete;
  FileBuf& operator=(const FileBuf&) = delete;

  int WaitDescriptor() const override { return regular_ ? -1 : fd_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    size_t want = buf_.size();
    if (regular_) {
      if (end_ >= size_) {
        char probe;
        if (ReadSome(&probe, 1) > 0) Throw("file grew while it was read");
        return traits_type::eof();
      }
      want = static_cast<size_t>(std::min<uint64_t>(want, size_ - end_));
    }
    const size_t n = ReadSome(buf_.data(), want);
    if (n == 0) {
      if (regular_) Throw("file shrank while it was read");
      return traits_type::eof();
    }
    end_ += n;
    setg(buf_.data(), buf_.data(), buf_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
    if (!regular_) return pos_type(off_type(-1));
    const off_type here = static_cast<off_type>(end_) - (egptr() - gptr());
    const off_type base = dir == std::ios::beg ? 0 : dir == std::ios::cur ? here : static_cast<off_type>(size_);
    const off_type at = base + off;
    if (at < 0 || ::lseek(fd_, at, SEEK_SET) != at) return pos_type(off_type(-1));
    end_ = static_cast<uint64_t>(at);
    setg(buf_.data(), buf_.data(), buf_.data());
    return pos_type(at);
  }

  pos_type seekpos(pos_type pos, std::ios::openmode which) override {
    return seekoff(off_type(pos), std::ios::beg, which);
  }

 private:
  static constexpr size_t kBufSize = 256 * 1024;

  size_t ReadSome(char* p, size_t n) {
    for (;;) {
      ssize_t got = ::read(fd_, p, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) throw std::runtime_error(PathError("read", path_, errno)->Text());
    }
  }
  [[noreturn]] void Throw(const std::string& what) { throw std::runtime_error("read " + path_ + ": " + what); }

  int fd_;
  std::string path_;
  bool regular_;
  uint64_t size_;
  uint64_t end_ = 0;  // the file offset just past what the buffer holds
  std::vector<char> buf_;
};

class FileStream : public std::istream {
 public:
  explicit FileStream(std::unique_ptr<FileBuf> buf) : std::istream(buf.get()), buf_(std::move(buf)) {}

 private:
  std::unique_ptr<FileBuf> buf_;
};

}  // namespace

std::unique_ptr<std::istream> InputFile::TakeStream() {
  auto buf = std::make_unique<FileBuf>(std::exchange(fd_, -1), path_, regular_, size_);
  return std::make_unique<FileStream>(std::move(buf));
}

Err readFile(const std::string& path, std::string* out) {
  InputFile file;
  if (Err e = file.Open(path, /*pipes=*/true)) return e;
  return file.ReadAll(kMaxInputBytes, out);
}

Err loadJSONBytes(const std::string& inline_json, const std::string& file, std::optional<std::string>* out) {
  out->reset();
  if (!file.empty()) {
    std::string data;
    if (Err e = readFile(file, &data)) return e;
    *out = std::move(data);
    return nullptr;
  }
  if (!inline_json.empty()) *out = inline_json;
  return nullptr;
}

}  // namespace dux::cli

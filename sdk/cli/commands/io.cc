#include "cli/commands/io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include "cli/commands/fd_write.h"
#include "product-sdk/records.h"
#include "product-sdk/strconv.h"
#include "product-sdk/terminal_text.h"

namespace dux::cli {
namespace {

// The number of characters of a UTF-8 text, as a field width counts them:
// a byte that starts no well-formed sequence counts as one.
size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (char32_t rune; !s.empty(); ++n) {
    size_t width = 1;
    if (!DecodeRune(s, &rune, &width)) width = 1;
    s.remove_prefix(width);
  }
  return n;
}

// Base-10 with an optional sign; leading zeros allowed.
bool ParseDecimalInt64(std::string_view s, int64_t* out) {
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, 10);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// The temporary file being written, for the signal handler to remove: an
// interrupted download leaves nothing behind either.
const char* volatile g_partial = nullptr;

// Whether a signal's default action ends the process (with or without a
// core). The rest are ignored or stop it by default, or cannot be caught.
bool EndsTheProcess(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU: return false;
    default:
      // Between the two ranges are the C library's own signals.
      return sig <= SIGSYS || (sig >= SIGRTMIN && sig <= SIGRTMAX);
  }
}

extern "C" void RemovePartialAndDie(int sig, siginfo_t* info, void*) {
  // A write past the file-size limit is signalled to the writer by the
  // kernel, as if sent by the process itself; the write then fails with
  // EFBIG and is reported as any other failed write.
  if (sig == SIGXFSZ && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
  if (const char* path = g_partial) unlink(path);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  // Delivered, now by default, once the handler returns: the run ends as
  // the signal would have ended it.
  raise(sig);
}

struct sigaction RemovingAction() {
  struct sigaction on {};
  on.sa_sigaction = RemovePartialAndDie;
  on.sa_flags = SA_SIGINFO | SA_RESTART;
  // A second signal waits for the first to end the run.
  sigfillset(&on.sa_mask);
  return on;
}

// Takes sig when it is at its default: one the caller ignored stays
// ignored (nohup, a script's background job), and one another part of the
// process handles keeps its handler. Returns whether it took it.
bool TakeIfDefault(int sig) {
  struct sigaction now;
  // A handler taking SA_SIGINFO is in the same place, never SIG_DFL.
  if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return false;
  const struct sigaction on = RemovingAction();
  return sigaction(sig, &on, nullptr) == 0;
}

// Every signal held back for the life of the object: the temporary file's
// name and the handlers that remove it change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Whether the file and the descriptor carry the same extended attributes
// with the same values (an ACL is one). The file capabilities are left out:
// the kernel drops them from a file that is written, so no download keeps
// them either way. False when they cannot be read.
bool SameAttributes(const std::string& path, int fd) {
  auto collect = [](auto list, auto get, std::map<std::string, std::string>* out) {
    std::string names;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const ssize_t size = list(nullptr, 0);
      if (size < 0) return errno == ENOTSUP;
      names.resize(static_cast<size_t>(size));
      const ssize_t got = list(names.data(), names.size());
      if (got >= 0) {
        names.resize(static_cast<size_t>(got));
        break;
      }
      if (errno != ERANGE || attempt == 2) return false;
    }
    for (size_t at = 0; at < names.size();) {
      const std::string name = names.c_str() + at;
      at += name.size() + 1;
      if (name.empty() || name == "security.capability") continue;
      std::string value;
      ssize_t size = get(name.c_str(), nullptr, 0);
      if (size > 0) {
        value.resize(static_cast<size_t>(size));
        size = get(name.c_str(), value.data(), value.size());
      }
      if (size < 0) return false;
      value.resize(static_cast<size_t>(size));
      (*out)[name] = std::move(value);
    }
    return true;
  };
  std::map<std::string, std::string> theirs, ours;
  const char* p = path.c_str();
  return collect([p](char* b, size_t n) { return llistxattr(p, b, n); },
                 [p](const char* name, void* b, size_t n) { return lgetxattr(p, name, b, n); }, &theirs) &&
         collect([fd](char* b, size_t n) { return flistxattr(fd, b, n); },
                 [fd](const char* name, void* b, size_t n) { return fgetxattr(fd, name, b, n); }, &ours) &&
         theirs == ours;
}

// Where --output's bytes land. A plain file (or one not there yet) gets them
// in a temporary file beside it first, so a failed or cut-short transfer
// leaves the old file exactly as it was. The whole body then replaces the
// file by a rename when that leaves the file as it was but for its content
// (owner, group, mode, extended attributes); otherwise (another user's file
// we may write, a file with other names or attributes the new one would not
// have, a rename refused as over a single-file bind mount) it is copied into
// the file in place. Anything else (a symbolic link, which may stand for a
// descriptor as /dev/stdout does; a FIFO; a device) is written in place, as
// is a file in a directory we cannot create a file in.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Abandon(); }

  bool open() const { return fd_ >= 0; }

  Err Open(const std::string& path) {
    path_ = path;
    struct stat st;
    const bool exists = lstat(path.c_str(), &st) == 0;
    // Replacing by rename would go through a file its owner made read-only;
    // refuse exactly when writing into it would have been refused.
    if (exists && S_ISREG(st.st_mode) && access(path.c_str(), W_OK) != 0) return PathError("open", path, errno);
    if (exists ? S_ISREG(st.st_mode) : errno == ENOENT) {
      const int e = OpenTemporary(exists ? &st : nullptr);
      if (e == 0) {
        if (!exists || KeepsTarget(st)) return nullptr;
        // Held from now on, so that a file we may not write fails before the
        // body rather than after it.
        target_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (target_ >= 0) return nullptr;
        const int openErr = errno;
        Abandon();
        return PathError("open", path, openErr);
      }
      if (!exists || (e != EACCES && e != EPERM && e != EROFS)) return PathError("open", path, e);
    }
    // Write-only: a pipe or FIFO must have no reader in this process, or a
    // reader that leaves would never be noticed.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return PathError("open", path, errno);
    return nullptr;
  }

  Err Write(const char* p, size_t left) {
    if (int e = writeFully(fd_, {p, left})) return PathError("write", path_, e);
    return nullptr;
  }

  // A close that fails may mean the data never reached the disk; a download
  // reported as done must have landed.
  Err Commit() {
    if (tmp_.empty()) {
      const int fd = std::exchange(fd_, -1);
      return ::close(fd) != 0 ? PathError("close", path_, errno) : nullptr;
    }
    Err err;
    if (target_ < 0) {
      if (::close(std::exchange(fd_, -1)) != 0) {
        err = PathError("close", path_, errno);
      } else if (RenameOver()) {
        return nullptr;
      } else if (const int e = errno; e != EBUSY && e != EPERM && e != EACCES && e != EXDEV) {
        err = Errorf("rename " + tmp_ + " " + path_ + ": " + ErrnoText(e));
      } else if ((target_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC)) < 0) {
        err = PathError("open", path_, errno);
      } else if ((fd_ = ::open(tmp_.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
        err = PathError("open", tmp_, errno);
      }
    }
    if (!err) {
      // The old content goes as the copy starts: a signal that would end the
      // run waits for the copy to end, as it would for a rename.
      SignalsHeld held;
      err = CopyIntoTarget();
    }
    Abandon();
    return err;
  }

  void Abandon() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (target_ >= 0) ::close(std::exchange(target_, -1));
    if (tmp_.empty()) return;
    SignalsHeld held;
    ::unlink(tmp_.c_str());
    ForgetTemporary();
  }

 private:
  // Creates the temporary file with the mode it ends with: 0666 before the
  // umask like a new target; the old file's when the new one gets its owner
  // and group, else 0600 until it has them. No one may open it who may not
  // open the target, even for a moment. Returns 0 or the errno.
  int OpenTemporary(const struct stat* old) {
    const std::filesystem::path target(path_);
    std::string dir = target.parent_path().string();
    mode_t mode = 0666;
    if (old != nullptr) {
      mode = 0600;
      struct stat d;
      if (old->st_uid == geteuid() && stat(dir.empty() ? "." : dir.c_str(), &d) == 0 &&
          old->st_gid == ((d.st_mode & S_ISGID) != 0 ? d.st_gid : getegid())) {
        mode = old->st_mode & 0777;
      }
    }
    if (!dir.empty()) dir += '/';
    // Room for the suffix within a name's 255 bytes.
    const std::string base = "." + target.filename().string().substr(0, 200) + ".partial-";
    static constexpr char kHex[] = "0123456789abcdef";
    SignalsHeld held;
    TakeSignals();
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      unsigned char random[6];
      if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        err = errno;
        break;
      }
      std::string name = dir + base;
      for (unsigned char c : random) {
        name.push_back(kHex[c >> 4]);
        name.push_back(kHex[c & 0xf]);
      }
      fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        tmp_ = std::move(name);
        g_partial = tmp_.c_str();
        err = 0;
      } else {
        err = errno;
      }
    }
    if (err != 0) GiveSignalsBack();
    return err;
  }

  // Gives the temporary file the target's owner, group and mode (the owner
  // first, as a change of owner clears the set-ID bits); whether it then
  // stands for the target once renamed over it. When it does not, it is left
  // readable by its owner alone.
  bool KeepsTarget(const struct stat& old) {
    struct stat st;
    bool keeps = old.st_nlink == 1 && fstat(fd_, &st) == 0;
    if (keeps && (st.st_uid != old.st_uid || st.st_gid != old.st_gid)) {
      keeps = fchown(fd_, old.st_uid, old.st_gid) == 0;
    }
    keeps = keeps && fchmod(fd_, old.st_mode & 07777) == 0 && SameAttributes(path_, fd_);
    if (!keeps && fchmod(fd_, 0600) != 0) {
    }
    return keeps;
  }

  // Renames the temporary file over the target; false, with errno, when it
  // cannot.
  bool RenameOver() {
    SignalsHeld held;
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) return false;
    ForgetTemporary();
    return true;
  }

  // Copies the whole body from the temporary file into the target. Room for
  // it is taken first, so that a full disk fails the run before any of the
  // old content is overwritten; the body then goes over the old content from
  // the start, and the file is cut to its length once all of it is in.
  Err CopyIntoTarget() {
    struct stat body, old;
    if (::fstat(fd_, &body) != 0) return PathError("stat", tmp_, errno);
    if (::fstat(target_, &old) != 0) return PathError("stat", path_, errno);
    if (body.st_size > 0 && ::fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, body.st_size) != 0) {
      const int e = errno;
      // A file system that cannot reserve room goes on.
      if (e != EOPNOTSUPP && e != ENOSYS) {
        // Lets go of any room reserved past the old end.
        if (::ftruncate(target_, old.st_size) != 0) {
        }
        return PathError("write", path_, e);
      }
    }
    std::string buf(256 * 1024, '\0');
    off_t at = 0;
    for (;;) {
      const ssize_t n = ::pread(fd_, buf.data(), buf.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return PathError("read", tmp_, errno);
      if (n == 0) break;
      if (int e = writeFully(target_, {buf.data(), static_cast<size_t>(n)}, at)) return PathError("write", path_, e);
      at += n;
    }
    if (::ftruncate(target_, at) != 0) return PathError("truncate", path_, errno);
    if (::close(std::exchange(target_, -1)) != 0) return PathError("close", path_, errno);
    return nullptr;
  }

  void TakeSignals() {
    for (int sig = 1; sig < NSIG; ++sig) taken_[sig] = EndsTheProcess(sig) && TakeIfDefault(sig);
  }

  void GiveSignalsBack() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
      if (taken_[sig]) sigaction(sig, &dfl, nullptr);
    }
    taken_.reset();
  }

  // Called with the signals held.
  void ForgetTemporary() {
    GiveSignalsBack();
    g_partial = nullptr;
    tmp_.clear();
  }

  std::string path_;
  std::string tmp_;
  int fd_ = -1;
  // The target, when the body is copied into it in place at the end.
  int target_ = -1;
  std::bitset<NSIG> taken_;
};

// While --output's file is written, a write past the file-size limit (ulimit
// -f) fails with EFBIG, reported as any failed write, rather than end the
// run. Only then: standard output or error taken to a file meets the limit
// as ever, ending the run, rather than be cut short with nothing to tell.
class FileSizeSignalCaught {
 public:
  explicit FileSizeSignalCaught(bool catching) : taken_(catching && TakeIfDefault(SIGXFSZ)) {}
  ~FileSizeSignalCaught() {
    if (!taken_) return;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGXFSZ, &dfl, nullptr);
  }
  FileSizeSignalCaught(const FileSizeSignalCaught&) = delete;
  FileSizeSignalCaught& operator=(const FileSizeSignalCaught&) = delete;

 private:
  bool taken_;
};

}  // namespace

// A stream reports no errno, so a failed write to standard output has the
// one text.
Err StdoutWriteError() { return Errorf("write /dev/stdout: write error"); }

Err resolveWorkspaceID(const Context* ctx, const std::string& fromFlag, std::string* out) {
  if (!fromFlag.empty()) {
    *out = fromFlag;
    return nullptr;
  }
  if (ctx != nullptr && !ctx->WorkspaceID.empty()) {
    *out = ctx->WorkspaceID;
    return nullptr;
  }
  return Errorf("workspace-id is required (set with: dux-cli config set-workspace <id> or use --workspace-id)");
}

namespace {

// A path that names a descriptor the caller already holds open: a pipe
// behind it was set up on purpose ("--json-file /dev/stdin", "<(cmd)").
bool NamesOpenDescriptor(std::string_view path) {
  if (path == "/dev/stdin") return true;
  for (std::string_view dir : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(dir) || path.size() == dir.size()) continue;
    std::string_view n = path.substr(dir.size());
    return n.find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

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
  if (!regular_ && !(pipes && stream && NamesOpenDescriptor(path))) {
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

std::optional<std::vector<std::string>> splitCSV(const std::string& s) {
  std::string_view all = TrimSpace(s);
  if (all.empty()) return std::nullopt;
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = all.find(',', start);
    std::string_view piece = TrimSpace(all.substr(start, comma == std::string_view::npos ? all.npos : comma - start));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

std::vector<int64_t> parseInt64CSV(const std::string& s) {
  std::vector<int64_t> out;
  if (auto items = splitCSV(s)) {
    for (const std::string& item : *items) {
      int64_t v;
      if (ParseDecimalInt64(item, &v)) out.push_back(v);
    }
  }
  return out;
}

Err writeStream(sdk::BodyReader& r, const std::string& outPath, std::ostream& out) {
  // Outlives the file, whose temporary file is gone by the time it lets go.
  FileSizeSignalCaught caught(!outPath.empty());
  OutputFile file;
  if (!outPath.empty()) {
    if (Err e = file.Open(outPath)) return e;
  }
  std::string buf(256 * 1024, '\0');
  Err copyErr;
  for (;;) {
    size_t got = 0;
    if (Err e = r.Read(buf.data(), buf.size(), &got)) {
      copyErr = e;
      break;
    }
    if (got == 0) break;
    if (!file.open()) {
      out.write(buf.data(), static_cast<std::streamsize>(got));
      if (!out) {
        copyErr = StdoutWriteError();
        break;
      }
      continue;
    }
    if ((copyErr = file.Write(buf.data(), got))) break;
  }
  if (file.open()) {
    if (copyErr) {
      file.Abandon();
    } else {
      copyErr = file.Commit();
    }
  } else if (!copyErr) {
    out.flush();
    if (!out) copyErr = StdoutWriteError();
  }
  return copyErr;
}

Err printJSON(std::ostream& out, const json::Any& v) {
  // Written as it is produced: the indented text of a deep tree is many
  // times its size.
  return printJSON(out, [&v](const auto& sink) { return json::WriteIndented(v, sink); });
}

Err printJSON(std::ostream& out, const JSONWriter& write) {
  if (Err e = write([&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return static_cast<bool>(out);
      })) {
    return e;
  }
  out.put('\n');
  // A buffered stream reports a full disk or a closed pipe only when it is
  // flushed; the result must not count as printed before it is out.
  out.flush();
  if (!out) return StdoutWriteError();
  return nullptr;
}

Err printJSON(std::ostream& out, const google::protobuf::Message& record, sdk::RecordReply& reply) {
  // A large result goes from the record to the output in pieces, without
  // trees or a whole copy of the text. What could fail the writing is checked
  // before anything is written (for lists held as text, when they were
  // kept), so a failed print still leaves the output empty; such a record
  // takes the way above, which fails before writing.
  if (!reply.Holds(record) && !sdk::RecordPrintsDirectly(record)) return printJSON(out, sdk::RecordJSON(record));
  reply.WriteIndented(record, [&out](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return static_cast<bool>(out);
  });
  out.put('\n');
  out.flush();
  if (!out) return StdoutWriteError();
  return nullptr;
}

Err printJSONOrTable(const Context& ctx, const json::Any& v, const std::function<Err()>& table) {
  if (ctx.OutputJSON) return printJSON(ctx.io->out, v);
  return table();
}

void printKV(std::ostream& out, const std::string& key, const std::string& value) {
  std::string k = EscapeControls(key) + ":";
  if (size_t n = CharCount(k); n < 16) k.append(16 - n, ' ');
  out << k << ' ' << EscapeControls(value) << '\n';
}

}  // namespace dux::cli

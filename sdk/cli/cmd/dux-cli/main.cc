#include <execinfo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <ostream>
#include <streambuf>

#include "cli/commands/descriptor_path.h"
#include "cli/commands/fd_write.h"
#include "cli/commands/root.h"

#if defined(__SANITIZE_ADDRESS__)
#define DUX_FULL_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUX_FULL_EXIT 1
#endif
#endif

namespace {

// Running out of memory ends as an error line, reached by unwinding, and one
// way out needs more: an exception leaving protobuf's once-only set-up
// (std::call_once) passes a C library frame, which the C library unwinds
// through libgcc_s, loaded on first use. Loaded that late it cannot be
// mapped into the full address space, and even where it can, its unwinder
// has never been set up (ours is libgcc's static copy): the run aborts. So
// address space is held back here, mapped without access (no memory used);
// the first allocation that fails lets go of it, has the C library load
// libgcc_s and set it up by taking a backtrace, and then fails as usual.
constexpr size_t kHeldBack = 1 << 20;
void* heldBack = MAP_FAILED;

void OnFirstAllocationFailure() {
  std::set_new_handler(nullptr);
  munmap(heldBack, kHeldBack);
  void* frame[1];
  backtrace(frame, 1);
  throw std::bad_alloc();
}

void HoldBackAddressSpace() {
  heldBack = mmap(nullptr, kHeldBack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (heldBack != MAP_FAILED) std::set_new_handler(OnFirstAllocationFailure);
}

// Standard output and error written straight to their descriptors. The
// library's own streams, cut loose from stdio, would build all eight
// standard streams anew (the wide ones with 32 KiB buffers each) for the two
// a command writes; left tied to stdio, every write would take its lock.
class DescriptorBuf : public dux::cli::DescriptorWriteBuf {
 public:
  explicit DescriptorBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) {
      if (!Drain()) return 0;
      // A piece as large as the buffer goes out as it is.
      if (n >= static_cast<std::streamsize>(sizeof buf_)) {
        return Keep(dux::cli::writeFully(fd_, {s, static_cast<size_t>(n)})) ? n : 0;
      }
    }
    traits_type::copy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    size_t n = static_cast<size_t>(pptr() - pbase());
    setp(buf_, buf_ + sizeof buf_);
    return Keep(dux::cli::writeFully(fd_, {buf_, n}));
  }

  int fd_;
  char buf_[8192];
};

}  // namespace

int main(int argc, char** argv) {
  dux::cli::holdCallerDescriptors();
  HoldBackAddressSpace();
  DescriptorBuf outBuf(STDOUT_FILENO), errBuf(STDERR_FILENO);
  std::ostream out(&outBuf), err(&errBuf);
  // As with the standard pair: an error comes after the output written
  // before it, and goes out at once.
  err.tie(&out);
  err.setf(std::ios::unitbuf);
  int status = dux::cli::Run(argc, argv, out, err);
  out.flush();
  err.flush();
#ifndef DUX_FULL_EXIT
  // Everything the command leaves behind is written once its output is
  // flushed; tearing down static state (hundreds of record defaults, the
  // TLS library's tables) would only fault in pages to free them. The
  // sanitizer build exits normally so its leak check still runs.
  std::fflush(nullptr);
  _exit(status);
#else
  return status;
#endif
}

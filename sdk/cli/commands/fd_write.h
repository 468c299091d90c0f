// Writing all of a text to a file descriptor, for the standard streams, the
// download file and the configuration file alike.
#ifndef DUX_CLI_FD_WRITE_H_
#define DUX_CLI_FD_WRITE_H_

#include <sys/types.h>

#include <cstddef>
#include <streambuf>
#include <string_view>

namespace dux::cli {

/// Writes all of data to fd, going on after short and interrupted writes;
/// 0, or the errno of the write that failed. With at >= 0 the text goes to
/// that offset and on (pwrite), whatever the descriptor's own offset.
/// *done, when given, is how much of data went in, also when a write
/// fails part-way.
int writeFully(int fd, std::string_view data, off_t at = -1, size_t* done = nullptr);

/// A stream buffer that writes to a descriptor. A stream tells only that a
/// write failed; this keeps why, for the message that reports it.
class DescriptorWriteBuf : public std::streambuf {
 public:
  /// The errno of the last write that failed; 0 while none has.
  int writeErrno() const { return writeErrno_; }

 protected:
  /// Keeps the result of a write (writeFully's) when it is a failure; true
  /// when it is none.
  bool Keep(int result) {
    if (result != 0) writeErrno_ = result;
    return result == 0;
  }

 private:
  int writeErrno_ = 0;
};

}  // namespace dux::cli

#endif  // DUX_CLI_FD_WRITE_H_

#include "cli/commands/output_file.h"

#include <chrono>

#include "cli/commands/print.h"
#include "cli/commands/replace/replace_file.h"

namespace dux::cli {
namespace {

// How long a copy in place waits for another run's copy into the same file
// to end: ample for one of several GiB.
constexpr std::chrono::seconds kCopyLockWait{30};

}  // namespace

Err writeStream(sdk::BodyReader& r, const std::string& outPath, std::ostream& out) {
  const bool toOut = outPath.empty();
  // Standard output named as --output is written to its descriptor: what
  // went to the stream before comes first.
  if (!toOut) out.flush();
  // A body may be of any size and comes only once: where no file can be
  // made beside the target, it waits in a private file elsewhere.
  ReplaceOptions options;
  options.spool_elsewhere = true;
  options.in_place_lock_wait = kCopyLockWait;
  FileReplacement file;
  if (!toOut) {
    if (Err e = file.Open(outPath, options)) return e;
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
    if (toOut) {
      out.write(buf.data(), static_cast<std::streamsize>(got));
      if (!out) {
        copyErr = StdoutWriteError(out);
        break;
      }
      continue;
    }
    if ((copyErr = file.Write({buf.data(), got}))) break;
  }
  if (!toOut) {
    if (copyErr) {
      file.Abandon();
    } else {
      copyErr = file.Commit();
    }
  } else if (!copyErr) {
    out.flush();
    if (!out) copyErr = StdoutWriteError(out);
  }
  return copyErr;
}

}  // namespace dux::cli

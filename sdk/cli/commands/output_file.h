// Where a raw reply's body goes: --output's file or standard output.
#ifndef DUX_CLI_OUTPUT_FILE_H_
#define DUX_CLI_OUTPUT_FILE_H_

#include <ostream>
#include <string>

#include "product-sdk/errors.h"
#include "product-sdk/transport.h"

namespace dux::cli {

/// Copies r to the file at outPath or, with outPath empty, to out. The
/// file is replaced as FileReplacement does (replace/replace_file.h): only
/// once the whole body is in, so a failed or interrupted transfer leaves it
/// as it was and nothing beside it, through a symbolic link to the file it
/// names; where no file can be made beside it, the body waits in a private
/// file under TMPDIR (else /tmp). A new file is made as with mode 0666
/// before the umask. A FIFO or device is written in place, opened for
/// writing only; a descriptor the caller handed over, named as /dev/stdout,
/// /dev/fd/3 or a link to one (descriptor_path.h), is written as it is. A
/// failed write, sync or close of the
/// file is reported: a download that did not land must not look like
/// success. A write to the file past the file-size limit (ulimit -f) is a
/// failed write with EFBIG rather than the end of the process; a SIGXFSZ
/// sent by another process still ends it, and one ignored stays ignored.
Err writeStream(sdk::BodyReader& r, const std::string& outPath, std::ostream& out);

}  // namespace dux::cli

#endif  // DUX_CLI_OUTPUT_FILE_H_

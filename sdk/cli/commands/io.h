// The input and output every command handler shares, one concern a file:
//   input_file.h    files read as input (--json-file, query texts, uploads)
//   csv.h           comma-separated flag values
//   descriptor_path.h  paths that name a descriptor the caller handed
//                   over (/dev/stdin, /dev/fd/3), for input and output alike
//   output_file.h   a raw reply's body to --output's file or standard output
//   replace/        replacing a file as a whole, for --output and config
//                   saves alike: temporary files, the target's identity,
//                   signal clean-up
//   print.h         JSON and "key: value" printing on standard output
//   workspace_id.h  the workspace a command works in
#ifndef DUX_CLI_IO_H_
#define DUX_CLI_IO_H_

#include "cli/commands/csv.h"
#include "cli/commands/descriptor_path.h"
#include "cli/commands/input_file.h"
#include "cli/commands/output_file.h"
#include "cli/commands/print.h"
#include "cli/commands/workspace_id.h"

#endif  // DUX_CLI_IO_H_

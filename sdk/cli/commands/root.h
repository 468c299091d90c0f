// The main line: global options, help, configuration, the client and the
// dispatch of the command word. Returns the exit status; never exits.
#ifndef DUX_CLI_ROOT_H_
#define DUX_CLI_ROOT_H_

#include <ostream>
#include <string>
#include <vector>

namespace dux::cli {

/// args: the process arguments after the program name.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
/// The same from main's own arguments, whose copy may run out of memory too.
int Run(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace dux::cli

#endif  // DUX_CLI_ROOT_H_

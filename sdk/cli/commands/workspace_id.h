// The workspace a command works in.
#ifndef DUX_CLI_WORKSPACE_ID_H_
#define DUX_CLI_WORKSPACE_ID_H_

#include <string>

#include "cli/commands/context.h"

namespace dux::cli {

/// The handler's own --workspace-id, else the context's, else an error.
Err resolveWorkspaceID(const Context* ctx, const std::string& fromFlag, std::string* out);

}  // namespace dux::cli

#endif  // DUX_CLI_WORKSPACE_ID_H_

/*
 * Picks the command's workspace ID: a non-empty flag value first, then the context's non-empty
 * WorkspaceID when ctx is not null, else an error.
 */
#include "cli/commands/workspace_id.h"

namespace dux::cli {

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

}  // namespace dux::cli

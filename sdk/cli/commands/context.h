// The command context handed to every dispatcher and handler.
#ifndef DUX_CLI_CONTEXT_H_
#define DUX_CLI_CONTEXT_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/client.h"

// The built-in product endpoint; a macro so usage texts can be constants.
#define DUX_DEFAULT_ENDPOINT "http://127.0.0.1:8050/newdux"

namespace dux::cli {

inline constexpr std::string_view kDefaultEndpoint = DUX_DEFAULT_ENDPOINT;

using Args = std::vector<std::string>;

/// Where a run writes: standard output and standard error, or test buffers.
struct Streams {
  std::ostream& out;
  std::ostream& err;
};

struct Context {
  const sdk::Client* Client = nullptr;
  std::string WorkspaceID;
  bool Verbose = false;
  bool OutputJSON = false;
  bool NoInteractive = false;
  std::string Endpoint;
  std::string APIKey;
  Streams* io = nullptr;
};

/// A context of the first five fields; the main line then sets Endpoint,
/// APIKey and the streams.
inline Context NewContext(const sdk::Client* client, std::string workspaceID, bool verbose, bool outputJSON,
                          bool noInteractive) {
  Context ctx;
  ctx.Client = client;
  ctx.WorkspaceID = std::move(workspaceID);
  ctx.Verbose = verbose;
  ctx.OutputJSON = outputJSON;
  ctx.NoInteractive = noInteractive;
  return ctx;
}

}  // namespace dux::cli

#endif  // DUX_CLI_CONTEXT_H_

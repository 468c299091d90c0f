// The one mechanism every command group is built from.
//
// A group is a table of words (`Group`); its dispatcher and its usage text
// come from that table. A handler is a few lines around a `Command`, which
// owns the option set named "<group> <word>", the usage text, workspace
// resolution and the printing of the result.
//
// To add a subcommand: write its handler
//
//   Err runCatalogServiceCreate(Context& ctx, const Args& args) {
//     Command c(ctx, "catalog", "create", "CatalogService.Create", Scope::kWorkspace);
//     auto& name = c.Text("name", "name");
//     if (auto e = c.Parse(args)) return e;
//     pb::IDResult r;
//     return c.Result(ctx.Client->Catalog(c.ws()).Create(c.call(), name, &r), r);
//   }
//
// and add a row {"create", "Create", runCatalogServiceCreate} to the group's
// table, in the order the group's usage text lists it.
#ifndef DUX_CLI_GROUP_H_
#define DUX_CLI_GROUP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message.h>

#include "cli/commands/context.h"
#include "cli/commands/flags.h"
#include "product-sdk/client.h"

namespace dux::cli {

using Handler = Err (*)(Context& ctx, const Args& args);

struct Subcommand {
  std::string_view word;
  /// The service method the word calls ("Create"), or "" for a shortcut,
  /// listed as "(alias)".
  std::string_view method;
  /// Null for a word that is listed but not served yet.
  Handler run;
};

struct Group {
  std::string_view word;     // "catalog"
  std::string_view service;  // "CatalogService"
  /// Whether the usage text ends with the --json and --output lines.
  bool tail = true;
  std::vector<Subcommand> subcommands;
};

/// No word: the usage text on standard error, no error. A listed word: its
/// handler. Anything else: "unknown <group> subcommand: <word>".
Err Dispatch(const Group& group, Context& ctx, const Args& args);
/// The group's usage text.
std::string GroupUsage(const Group& group);

enum class Scope {
  kNone,       // no --workspace-id
  kWorkspace,  // --workspace-id, resolved from the context when not given
};

/// A usage text of a handler's own, written before the option listing.
struct UsageHead {
  std::string text;
};

class Command {
 public:
  /// The standard handler: usage "Usage: dux-cli <group> <word> [options]",
  /// "Product SDK: <Service>.<method>", "Options:" and the listing.
  Command(Context& ctx, std::string_view group, std::string_view word, std::string sdkLabel,
          Scope scope = Scope::kWorkspace);
  /// A handler with a usage text of its own: head, then the listing.
  Command(Context& ctx, std::string_view group, std::string_view word, UsageHead head, Scope scope);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string& Text(const std::string& name, const std::string& help, const std::string& def = "");
  int64_t& Int(const std::string& name, const std::string& help, int64_t def = 0);
  /// A switch: given alone, or as "=true" / "=false".
  bool& Bool(const std::string& name, const std::string& help);
  /// The --workspace-id definition with its standard help; called by Parse
  /// for kWorkspace, or directly for words that define it differently.
  std::string& WorkspaceFlag(const std::string& help = "Workspace ID (default: from config)");
  /// The --json and --json-file pair.
  void JSONInput();

  /// Parses the arguments and, for kWorkspace, resolves the workspace.
  Err Parse(const Args& args);

  /// The resolved workspace ID (kWorkspace) or the raw --workspace-id value.
  const std::string& ws() const { return ws_; }
  /// The request context of a handler: no deadline of its own.
  sdk::CallContext call() const { return sdk::CallContext::Background(); }
  /// --json-file, else --json (after JSONInput()).
  Err JSONBytes(std::optional<std::string>* out) const;

  /// The call's error, else the record as indented JSON.
  Err Result(Err callErr, const google::protobuf::Message& record);
  Err Result(Err callErr, const json::Any& value);
  /// The call's error, else "<group> <word>: ok".
  Err Done(Err callErr);
  /// The call's error, else the body copied to --output or standard output.
  Err Stream(Err callErr, sdk::StreamResponse& resp, const std::string& outPath);

  std::ostream& out() { return ctx_.io->out; }
  std::ostream& err() { return ctx_.io->err; }
  Context& ctx() { return ctx_; }

 private:
  Context& ctx_;
  std::string group_;
  std::string word_;
  std::string usageHead_;
  Scope scope_;
  FlagSet flags_;
  std::string* workspaceFlag_ = nullptr;
  std::string* json_ = nullptr;
  std::string* jsonFile_ = nullptr;
  std::string ws_;
};

}  // namespace dux::cli

#endif  // DUX_CLI_GROUP_H_

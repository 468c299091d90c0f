// The one mechanism every command group is built from.
//
// A group is a table of rows, one per word; its dispatcher, its usage text,
// its line in the main help and its tests all come from that table, and the
// groups are listed once (groups.h). A row names the word, the SDK method its
// usage shows and the word's handler; the runner builds the option set
// "<group> <word>" and the usage text from the row and hands the handler a
// `Command`, which owns the options, workspace resolution and the printing of
// the result.
//
// To add a plain word (one SDK call, its arguments options or the JSON
// input, its record printed or "ok"):
//   1. the SDK method: its declaration in the service's header and its
//      definition;
//   2. one row in the group's table, in the order of the usage text, with
//      the generic handler of method_word.h and one descriptor per argument
//      up to the result it fills:
//        {"suspend", "Suspend", word<&sdk::ComputeService::Suspend, kID>}
//      a new option being a `constexpr Opt` beside the group's others, or
//      in this header beside kID once several groups name it;
//   3. its line in the group's usage text, tests/testdata/usage/<group>.txt;
//   4. one test row (the command line, the reply, the expected request and
//      output) in the group's case table, RunCases in tests/<group>_test.cc.
// A word that does something particular (checks of its own, SDK options from
// several flags, a shortcut) has a handler `Err run<...>(Command& c)` of its
// own in place of word<...>.
//
// To add a group: its file, including groups.h (whose extern declaration
// gives the definition external linkage; without it the link fails) and
// defining `const Group k<Name>Group` (word, service, main help line, rows;
// ServiceGroup for a group of service words), one X(<Name>) in
// DUX_CLI_GROUPS (groups.h) at its place in the main help, its usage text
// under tests/testdata/usage/, its line in the main help's expected text,
// and its test file.
#ifndef DUX_CLI_GROUP_H_
#define DUX_CLI_GROUP_H_

#include <google/protobuf/message.h>

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/commands/context.h"
#include "cli/commands/flags.h"
#include "product-sdk/client.h"
#include "product-sdk/records.h"

namespace dux::cli {

class Command;
using Handler = Err (*)(Command& c);

/// What a word needs resolved before its handler runs.
enum class Scope {
  kNone,       // no --workspace-id, or one the handler defines and reads itself
  kWorkspace,  // --workspace-id first, resolved from the context when not given
};

struct Row {
  std::string_view word;
  /// The service method the usage names ("Create"), or "" for a shortcut,
  /// listed as "(alias)".
  std::string_view method = {};
  /// The word's handler: word<...> for a plain word; a shortcut (runs) has
  /// none of its own.
  Handler run = nullptr;
  Scope scope = Scope::kWorkspace;
  /// A shortcut's usage text of its own, written before the option listing
  /// in place of the standard head.
  std::string_view usage = {};
  /// A shortcut that runs another listed word, usage text included.
  std::string_view runs = {};
  /// With runs: the shortcut's arguments rewritten before that word parses
  /// them (another spelling of one of its options, say).
  Args (*rewrite)(const Args& args) = nullptr;
};

struct Group {
  std::string_view word;     // "catalog"
  std::string_view service;  // "CatalogService"
  /// The text after the word in the main help's command list.
  std::string_view summary;
  std::span<const Row> rows = {};
  /// Whether the usage text ends with the --json and --output lines.
  bool tail = true;
  /// False for a group that runs without a client, before any credential
  /// or role check (config, which must be able to repair what they refuse).
  bool needsClient = true;
  /// A usage text of the group's own instead of the word listing.
  std::string (*usage)() = nullptr;
  /// Appended to the "unknown <group> subcommand: <word>" error.
  std::string_view unknownHint = {};
};

/// A group of service words; its line in the main help is the service's
/// name unless a summary is given.
constexpr Group ServiceGroup(std::string_view word, std::string_view service, std::span<const Row> rows,
                             std::string_view summary = {}) {
  return Group{.word = word, .service = service, .summary = summary.empty() ? service : summary, .rows = rows};
}

/// Every command word, in the order of the main help.
std::span<const Group* const> Groups();
const Group* FindGroup(std::string_view word);

/// No word: the usage text on standard error, no error. A listed word: its
/// handler. Anything else: "unknown <group> subcommand: <word>".
Err Dispatch(const Group& group, Context& ctx, const Args& args);
/// The group's usage text.
std::string GroupUsage(const Group& group);
/// The usage text a word's handler prints before its option listing.
std::string RowUsageHead(const Group& group, const Row& row);

/// An option named once for a group: by the rows of its plain words (see
/// method_word.h) and by the handlers that define it themselves.
struct Opt {
  const char* name;
  const char* help;
};

/// The options several groups name alike.
inline constexpr Opt kName{"name", "name"};
inline constexpr Opt kID{"id", "id"};
inline constexpr Opt kFilename{"filename", "filename"};
inline constexpr Opt kFilePath{"file-path", "filePath"};
inline constexpr Opt kFileID{"file-id", "fileID"};
inline constexpr Opt kVersionID{"version-id", "versionID"};
inline constexpr Opt kEnabled{"enabled", "enabled"};
inline constexpr Opt kAddress{"address", "address"};

class Command {
 public:
  Command(Context& ctx, const Group& group, const Row& row, const Args& args);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string& Text(const std::string& name, const std::string& help, const std::string& def = "");
  int64_t& Int(const std::string& name, const std::string& help, int64_t def = 0);
  bool& Switch(const std::string& name, const std::string& help, bool def = false);
  std::string& Text(const Opt& o) { return Text(o.name, o.help); }
  int64_t& Int(const Opt& o) { return Int(o.name, o.help); }
  bool& Switch(const Opt& o) { return Switch(o.name, o.help); }
  /// The --workspace-id definition with its standard help; called by Parse
  /// for kWorkspace, or directly for words that define it differently.
  std::string& WorkspaceFlag(const std::string& help = "Workspace ID (default: from config)");
  /// The --json and --json-file pair.
  void JSONInput();

  /// Parses the arguments and, for kWorkspace, resolves the workspace.
  Err Parse();
  /// Whether an option was given on the command line (after Parse).
  bool IsSet(const std::string& name) const { return flags_.IsSet(name); }

  /// The resolved workspace ID (kWorkspace) or the raw --workspace-id value.
  const std::string& ws() const { return ws_; }
  const sdk::Client& client() const { return *ctx_.Client; }
  /// The request context of a handler: no deadline of its own. What its
  /// calls fill decodes whole, for the handler (or the SDK functions it
  /// calls) to read.
  sdk::CallContext call() const;
  /// The same, armed for the one result the handler hands to Result or
  /// prints: its lists, maps and free-form values may stay reply text,
  /// checked first and printed from the text. Nothing else is held, so an
  /// SDK function that reads the results of its own calls on the way reads
  /// them whole.
  template <class Result>
  sdk::CallContext call(const Result& printed) {
    reply_.Expect(printed);
    return sdk::CallContext::Background().WithRecordReply(&reply_);
  }
  /// --json-file, else --json (after JSONInput()).
  Err JSONBytes(std::optional<std::string>* out) const;
  /// The same bytes unparsed, none given being empty: what a raw upload
  /// sends. A --json-file is read as the upload goes (InputFile::TakeStream),
  /// never whole and without a size bound.
  Err RawJSON(std::unique_ptr<std::istream>* out) const;
  /// The JSON argument's bytes parsed and handed to read with the text they
  /// were parsed from (for raw sub-documents); no bytes leave the input as it
  /// was. A parse or read failure is "parse --json: <error>".
  Err DecodeJSON(const std::function<Err(const json::Value& v, std::string_view source)>& read) const;
  Err DecodeJSON(const std::function<Err(const json::Value& v)>& read) const;
  /// The same, read into *out by read(v, source, out).
  template <class T, class Read>
  Err DecodeJSON(T* out, Read read) const {
    return DecodeJSON(
        [out, &read](const json::Value& v, std::string_view source) -> Err { return read(v, source, out); });
  }
  /// The arguments left after the options.
  const Args& Positionals() const { return flags_.Args(); }
  /// The word's usage text and option listing, on standard error.
  void PrintUsage();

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
  const Context& ctx() const { return ctx_; }
  std::string_view group() const { return group_.word; }
  std::string_view word() const { return row_.word; }

 private:
  Context& ctx_;
  const Group& group_;
  const Row& row_;
  const Args& args_;
  FlagSet flags_;
  std::string* workspaceFlag_ = nullptr;
  std::string* json_ = nullptr;
  std::string* jsonFile_ = nullptr;
  std::string ws_;
  sdk::RecordReply reply_;
};

}  // namespace dux::cli

#endif  // DUX_CLI_GROUP_H_

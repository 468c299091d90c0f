/*
 * Runs a subcommand of a Group. Dispatch picks the Row named by the first argument, following an
 * alias row one step to the row it runs, and hands the remaining arguments to a Command built for
 * that row. A Command owns a FlagSet named "<group> <row>" that writes to the context's error
 * stream. A handler defines its options through the Command, then calls Parse, may decode --json
 * or --json-file input, and ends with Result, Done or Stream, each of which passes on an earlier
 * call error without printing anything.
 */
#include "cli/commands/group.h"

#include <sstream>

#include "cli/commands/io.h"

namespace dux::cli {
namespace {

const Row* FindRow(const Group& group, std::string_view word) {
  for (const Row& row : group.rows) {
    if (row.word == word) return &row;
  }
  return nullptr;
}

}  // namespace

const Group* FindGroup(std::string_view word) {
  for (const Group* g : Groups()) {
    if (g->word == word) return g;
  }
  return nullptr;
}

Err Dispatch(const Group& group, Context& ctx, const Args& args) {
  // Having no subcommand is not an error: the group's usage goes to the error stream and the run
  // ends with nullptr.
  if (args.empty()) {
    ctx.io->err << GroupUsage(group);
    return nullptr;
  }
  const Row* row = FindRow(group, args[0]);
  Args rest(args.begin() + 1, args.end());
  // A shortcut for another word runs that word, usage text included.
  if (row != nullptr && !row->runs.empty()) {
    // An alias is followed once only; if the word it runs is not in the group, the error below
    // names the alias the user typed.
    if (row->rewrite != nullptr) rest = row->rewrite(rest);
    row = FindRow(group, row->runs);
  }
  if (row == nullptr) {
    return Errorf("unknown " + std::string(group.word) + " subcommand: " + args[0] + std::string(group.unknownHint));
  }
  Command c(ctx, group, *row, rest);
  return row->run(c);
}

std::string GroupUsage(const Group& group) {
  if (group.usage != nullptr) return group.usage();
  std::string s = "Usage: " + std::string(group.word) + " <subcommand> [options]\n\n";
  s += "Product SDK surface: " + std::string(group.service) + "\n\nSubcommands:\n";
  for (const Row& row : group.rows) {
    std::string word(row.word);
    // Words are padded to 32 columns; a longer one is not cut, only followed by a single space.
    if (word.size() < 32) word.resize(32, ' ');
    s += "  " + word + " ";
    s += row.method.empty() ? std::string("(alias)") : std::string(group.service) + "." + std::string(row.method);
    s += "\n";
  }
  s += "\n";
  if (group.tail) {
    s += "Complex arguments accept --json / --json-file.\nStream methods accept --output <path>.\n\n";
  }
  return s;
}

std::string RowUsageHead(const Group& group, const Row& row) {
  if (!row.usage.empty()) return std::string(row.usage);
  return "Usage: dux-cli " + std::string(group.word) + " " + std::string(row.word) +
         " [options]\n\nProduct SDK: " + std::string(group.service) + "." + std::string(row.method) + "\n\nOptions:\n";
}

Command::Command(Context& ctx, const Group& group, const Row& row, const Args& args)
    : ctx_(ctx),
      group_(group),
      row_(row),
      args_(args),
      flags_(std::string(group.word) + " " + std::string(row.word), ctx.io->err) {
  // The usage callback points back at this Command, so help and parse failures print the row's
  // usage head before the option listing.
  flags_.SetUsage([this] { PrintUsage(); });
}

void Command::PrintUsage() { err() << RowUsageHead(group_, row_) << flags_.Defaults(); }

std::string& Command::Text(const std::string& name, const std::string& help, const std::string& def) {
  return flags_.String(name, def, help);
}

int64_t& Command::Int(const std::string& name, const std::string& help, int64_t def) {
  return flags_.Int64(name, def, help);
}

bool& Command::Switch(const std::string& name, const std::string& help, bool def) {
  return flags_.Bool(name, def, help);
}

std::string& Command::WorkspaceFlag(const std::string& help) {
  // Defined on the first call only, since defining workspace-id a second time would throw.
  if (workspaceFlag_ == nullptr) workspaceFlag_ = &flags_.String("workspace-id", "", help);
  return *workspaceFlag_;
}

void Command::JSONInput() {
  json_ = &flags_.String("json", "", "JSON for complex arguments");
  jsonFile_ = &flags_.String("json-file", "", "JSON file for complex arguments");
}

Err Command::Parse() {
  // A workspace-scoped row gets the option before parsing so that it is accepted, and its value
  // then goes through resolveWorkspaceID; other rows copy it as given when a handler defined it.
  if (row_.scope == Scope::kWorkspace) WorkspaceFlag();
  if (auto e = flags_.Parse(args_)) return e;
  if (row_.scope == Scope::kWorkspace) return resolveWorkspaceID(&ctx_, *workspaceFlag_, &ws_);
  if (workspaceFlag_ != nullptr) ws_ = *workspaceFlag_;
  return nullptr;
}

Err Command::JSONBytes(std::optional<std::string>* out) const {
  return loadJSONBytes(json_ ? *json_ : std::string(), jsonFile_ ? *jsonFile_ : std::string(), out);
}

Err Command::RawJSON(std::unique_ptr<std::istream>* out) const {
  // A non-empty --json-file wins over --json; without JSONInput the stream reads an empty text.
  if (jsonFile_ != nullptr && !jsonFile_->empty()) {
    InputFile file;
    if (Err e = file.Open(*jsonFile_, /*pipes=*/true)) return e;
    *out = file.TakeStream();
    return nullptr;
  }
  *out = std::make_unique<std::istringstream>(json_ != nullptr ? *json_ : std::string());
  return nullptr;
}

Err Command::DecodeJSON(const std::function<Err(const json::Value& v, std::string_view source)>& read) const {
  std::optional<std::string> bytes;
  if (Err e = JSONBytes(&bytes)) return e;
  // When nothing was given, or the text is empty, read is never called.
  if (!bytes || bytes->empty()) return nullptr;
  json::Value v;
  Err e = json::Parse(*bytes, &v);
  if (e == nullptr) e = read(v, *bytes);
  // Errors from parsing and from read both get the "parse --json: " prefix, whichever option held
  // the text.
  return e == nullptr ? nullptr : Wrap("parse --json: ", e);
}

Err Command::DecodeJSON(const std::function<Err(const json::Value& v)>& read) const {
  return DecodeJSON([&read](const json::Value& v, std::string_view) { return read(v); });
}

sdk::CallContext Command::call() const { return sdk::CallContext::Background(); }

Err Command::Result(Err callErr, const google::protobuf::Message& record) {
  if (callErr) return callErr;
  return printJSON(out(), record, reply_);
}

Err Command::Result(Err callErr, const json::Any& value) {
  if (callErr) return callErr;
  return printJSON(out(), value);
}

Err Command::Done(Err callErr) {
  if (callErr) return callErr;
  out() << group_.word << " " << row_.word << ": ok\n";
  return nullptr;
}

Err Command::Stream(Err callErr, sdk::StreamResponse& resp, const std::string& outPath) {
  if (callErr) return callErr;
  Err copyErr = writeStream(*resp.Body, outPath, out());
  // The body is closed even when the copy failed, and the copy's error is reported before the
  // close's.
  Err closeErr = resp.Body->Close();
  return copyErr ? copyErr : closeErr;
}

}  // namespace dux::cli

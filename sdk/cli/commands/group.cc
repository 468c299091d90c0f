#include "cli/commands/group.h"

#include "cli/commands/output.h"

namespace dux::cli {

Err Dispatch(const Group& group, Context& ctx, const Args& args) {
  if (args.empty()) {
    ctx.io->err << GroupUsage(group);
    return nullptr;
  }
  for (const Subcommand& sub : group.subcommands) {
    // A listed word whose handler is not built yet is still unknown.
    if (sub.word == args[0] && sub.run != nullptr) return sub.run(ctx, Args(args.begin() + 1, args.end()));
  }
  return Errorf("unknown " + std::string(group.word) + " subcommand: " + args[0]);
}

std::string GroupUsage(const Group& group) {
  std::string s = "Usage: " + std::string(group.word) + " <subcommand> [options]\n\n";
  s += "Product SDK surface: " + std::string(group.service) + "\n\nSubcommands:\n";
  for (const Subcommand& sub : group.subcommands) {
    std::string word(sub.word);
    if (word.size() < 32) word.resize(32, ' ');
    s += "  " + word + " ";
    s += sub.method.empty() ? std::string("(alias)")
                            : std::string(group.service) + "." + std::string(sub.method);
    s += "\n";
  }
  s += "\n";
  if (group.tail) {
    s += "Complex arguments accept --json / --json-file.\nStream methods accept --output <path>.\n\n";
  }
  return s;
}

Command::Command(Context& ctx, std::string_view group, std::string_view word, std::string sdkLabel,
                 Scope scope)
    : Command(ctx, group, word,
              UsageHead{"Usage: dux-cli " + std::string(group) + " " + std::string(word) +
                        " [options]\n\nProduct SDK: " + sdkLabel + "\n\nOptions:\n"},
              scope) {}

Command::Command(Context& ctx, std::string_view group, std::string_view word, UsageHead head,
                 Scope scope)
    : ctx_(ctx),
      group_(group),
      word_(word),
      usageHead_(std::move(head.text)),
      scope_(scope),
      flags_(group_ + " " + word_, ctx.io->err) {
  flags_.SetUsage([this] { err() << usageHead_ << flags_.Defaults(); });
}

std::string& Command::Text(const std::string& name, const std::string& help, const std::string& def) {
  return flags_.String(name, def, help);
}

int64_t& Command::Int(const std::string& name, const std::string& help, int64_t def) {
  return flags_.Int64(name, def, help);
}

bool& Command::Bool(const std::string& name, const std::string& help) { return flags_.Bool(name, false, help); }

std::string& Command::WorkspaceFlag(const std::string& help) {
  if (workspaceFlag_ == nullptr) workspaceFlag_ = &flags_.String("workspace-id", "", help);
  return *workspaceFlag_;
}

void Command::JSONInput() {
  json_ = &flags_.String("json", "", "JSON for complex arguments");
  jsonFile_ = &flags_.String("json-file", "", "JSON file for complex arguments");
}

Err Command::Parse(const Args& args) {
  if (scope_ == Scope::kWorkspace) WorkspaceFlag();
  if (auto e = flags_.Parse(args)) return e;
  if (scope_ == Scope::kWorkspace) return resolveWorkspaceID(&ctx_, *workspaceFlag_, &ws_);
  if (workspaceFlag_ != nullptr) ws_ = *workspaceFlag_;
  return nullptr;
}

Err Command::JSONBytes(std::optional<std::string>* out) const {
  return loadJSONBytes(json_ ? *json_ : std::string(), jsonFile_ ? *jsonFile_ : std::string(), out);
}

Err Command::Result(Err callErr, const google::protobuf::Message& record) {
  if (callErr) return callErr;
  return printJSON(out(), record);
}

Err Command::Result(Err callErr, const json::Any& value) {
  if (callErr) return callErr;
  return printJSON(out(), value);
}

Err Command::Done(Err callErr) {
  if (callErr) return callErr;
  out() << group_ << " " << word_ << ": ok\n";
  return nullptr;
}

Err Command::Stream(Err callErr, sdk::StreamResponse& resp, const std::string& outPath) {
  if (callErr) return callErr;
  Err copyErr = writeStream(*resp.Body, outPath, out());
  resp.Body->Close();
  return copyErr;
}

}  // namespace dux::cli

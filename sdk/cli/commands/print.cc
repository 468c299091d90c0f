#include "cli/commands/print.h"

#include "cli/commands/fd_write.h"
#include "product-sdk/strconv.h"
#include "product-sdk/terminal_text.h"

namespace dux::cli {
namespace {

// The number of characters of a UTF-8 text, as a field width counts them:
// a byte that starts no well-formed sequence counts as one.
size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (char32_t rune; !s.empty(); ++n) {
    size_t width = 1;
    if (!DecodeRune(s, &rune, &width)) width = 1;
    s.remove_prefix(width);
  }
  return n;
}

}  // namespace

Err StdoutWriteError(const std::ostream& out) {
  const auto* buf = dynamic_cast<const DescriptorWriteBuf*>(out.rdbuf());
  if (buf == nullptr || buf->writeErrno() == 0) return Errorf("write /dev/stdout: write error");
  return PathError("write", "/dev/stdout", buf->writeErrno());
}

Err printJSON(std::ostream& out, const json::Any& v) {
  // Written as it is produced: the indented text of a deep tree is many
  // times its size.
  return printJSON(out, [&v](const auto& sink) { return json::WriteIndented(v, sink); });
}

Err printJSON(std::ostream& out, const JSONWriter& write) {
  if (Err e = write([&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return static_cast<bool>(out);
      })) {
    return e;
  }
  out.put('\n');
  // A buffered stream reports a full disk or a closed pipe only when it is
  // flushed; the result must not count as printed before it is out.
  out.flush();
  if (!out) return StdoutWriteError(out);
  return nullptr;
}

Err printJSON(std::ostream& out, const google::protobuf::Message& record, sdk::RecordReply& reply) {
  // A large result goes from the record to the output in pieces, without
  // trees or a whole copy of the text. What could fail the writing is checked
  // before anything is written (for lists held as text, when they were
  // kept), so a failed print still leaves the output empty; such a record
  // takes the way above, which fails before writing.
  if (!reply.Holds(record) && !sdk::RecordPrintsDirectly(record)) return printJSON(out, sdk::RecordJSON(record));
  reply.WriteIndented(record, [&out](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return static_cast<bool>(out);
  });
  out.put('\n');
  out.flush();
  if (!out) return StdoutWriteError(out);
  return nullptr;
}

Err printJSONOrTable(const Context& ctx, const json::Any& v, const std::function<Err()>& table) {
  if (ctx.OutputJSON) return printJSON(ctx.io->out, v);
  return table();
}

void printKV(std::ostream& out, const std::string& key, const std::string& value) {
  std::string k = EscapeControls(key) + ":";
  if (size_t n = CharCount(k); n < 16) k.append(16 - n, ' ');
  out << k << ' ' << EscapeControls(value) << '\n';
}

}  // namespace dux::cli

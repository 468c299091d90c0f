#include "cli/commands/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "product-sdk/records.h"
#include "product-sdk/strconv.h"

namespace dux::cli {
namespace {

// The number of characters of a UTF-8 text, as a field width counts them:
// a byte that starts no complete sequence counts as one.
size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
    if (c >= 0xF5) len = 1;
    for (size_t k = 1; k < len; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    i += len;
  }
  return n;
}

// Base-10 with an optional sign; leading zeros allowed.
bool ParseDecimalInt64(std::string_view s, int64_t* out) {
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, 10);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

// A stream reports no errno, so a failed write to standard output has the
// one text.
Err StdoutWriteError() { return Errorf("write /dev/stdout: write error"); }

Err resolveWorkspaceID(const Context* ctx, const std::string& fromFlag, std::string* out) {
  if (!fromFlag.empty()) {
    *out = fromFlag;
    return nullptr;
  }
  if (ctx != nullptr && !ctx->WorkspaceID.empty()) {
    *out = ctx->WorkspaceID;
    return nullptr;
  }
  return Errorf(
      "workspace-id is required (set with: dux-cli config set-workspace <id> or use --workspace-id)");
}

Err readFile(const std::string& path, std::string* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return PathError("read", path, e);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  *out = std::move(data);
  return nullptr;
}

Err loadJSONBytes(const std::string& inline_json, const std::string& file,
                  std::optional<std::string>* out) {
  out->reset();
  if (!file.empty()) {
    std::string data;
    if (Err e = readFile(file, &data)) return e;
    *out = std::move(data);
    return nullptr;
  }
  if (!inline_json.empty()) *out = inline_json;
  return nullptr;
}

std::optional<std::vector<std::string>> splitCSV(const std::string& s) {
  std::string_view all = TrimSpace(s);
  if (all.empty()) return std::nullopt;
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = all.find(',', start);
    std::string_view piece = TrimSpace(all.substr(start, comma == std::string_view::npos ? all.npos : comma - start));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

std::vector<int64_t> parseIntCSV(const std::string& s) { return parseInt64CSV(s); }

std::vector<int64_t> parseInt64CSV(const std::string& s) {
  std::vector<int64_t> out;
  if (auto items = splitCSV(s)) {
    for (const std::string& item : *items) {
      int64_t v;
      if (ParseDecimalInt64(item, &v)) out.push_back(v);
    }
  }
  return out;
}

Err writeStream(sdk::BodyReader& r, const std::string& outPath, std::ostream& out) {
  int fd = -1;
  if (!outPath.empty()) {
    fd = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return PathError("open", outPath, errno);
  }
  std::string buf(256 * 1024, '\0');
  Err copyErr;
  for (;;) {
    size_t got = 0;
    if (Err e = r.Read(buf.data(), buf.size(), &got)) {
      copyErr = e;
      break;
    }
    if (got == 0) break;
    if (fd < 0) {
      out.write(buf.data(), static_cast<std::streamsize>(got));
      if (!out) {
        copyErr = StdoutWriteError();
        break;
      }
      continue;
    }
    const char* p = buf.data();
    size_t left = got;
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        copyErr = PathError("write", outPath, errno);
        break;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    if (copyErr) break;
  }
  if (fd >= 0) {
    // A close that fails may mean the data never reached the disk; a download
    // reported as done must have landed.
    if (::close(fd) != 0 && !copyErr) copyErr = PathError("close", outPath, errno);
  } else if (!copyErr) {
    out.flush();
    if (!out) copyErr = StdoutWriteError();
  }
  return copyErr;
}

Err printJSON(std::ostream& out, const json::Any& v) {
  // Written as it is produced: the indented text of a deep tree is many
  // times its size.
  if (Err e = json::WriteIndented(v, [&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return static_cast<bool>(out);
      })) {
    return e;
  }
  out.put('\n');
  // A buffered stream reports a full disk or a closed pipe only when it is
  // flushed; the result must not count as printed before it is out.
  out.flush();
  if (!out) return StdoutWriteError();
  return nullptr;
}

Err printJSON(std::ostream& out, const google::protobuf::Message& record) {
  sdk::RecordReply none;
  return printJSON(out, record, none);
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
  if (!out) return StdoutWriteError();
  return nullptr;
}

Err printJSONOrTable(const Context& ctx, const json::Any& v, const std::function<Err()>& table) {
  if (ctx.OutputJSON) return printJSON(ctx.io->out, v);
  return table();
}

void printKV(std::ostream& out, const std::string& key, const std::string& value) {
  std::string k = key + ":";
  if (size_t n = CharCount(k); n < 16) k.append(16 - n, ' ');
  out << k << ' ' << value << '\n';
}

}  // namespace dux::cli

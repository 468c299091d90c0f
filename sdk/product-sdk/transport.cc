#include "product-sdk/transport.h"

#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <istream>
#include <new>
#include <string>

namespace dux::sdk {

bool ValidHeaderValue(std::string_view v) {
  for (unsigned char c : v) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The token characters of a header name; a name holding anything else is
// left exactly as written by Canonical.
bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

}  // namespace

void Headers::Set(std::string_view name, std::string value) {
  bool placed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!SameName(it->first, name)) {
      ++it;
      continue;
    }
    if (!placed) {
      // Keep the position of the first occurrence so the order on the wire
      // stays stable when a later step replaces a value.
      it->first = std::string(name);
      it->second = std::move(value);
      placed = true;
      ++it;
    } else {
      it = entries_.erase(it);
    }
  }
  if (!placed) entries_.emplace_back(std::string(name), std::move(value));
}

void Headers::Add(std::string_view name, std::string value) {
  entries_.emplace_back(std::string(name), std::move(value));
}

void Headers::Del(std::string_view name) {
  std::erase_if(entries_, [&](const auto& e) { return SameName(e.first, name); });
}

std::string Headers::Get(std::string_view name) const {
  for (const auto& [k, v] : entries_) {
    if (SameName(k, name)) return v;
  }
  return "";
}

bool Headers::Has(std::string_view name) const {
  for (const auto& e : entries_) {
    if (SameName(e.first, name)) return true;
  }
  return false;
}

std::string Headers::Canonical(std::string_view name) {
  for (unsigned char c : name) {
    if (!IsTokenChar(c)) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

namespace {

// Reads up to limit bytes, and one more when the body goes on (so *more can
// tell), straight into the text. The text's room doubles as the body
// arrives, which moves no byte (ReplyText) and takes no memory until the
// body fills it; the announced length only keeps a doubling from passing
// it, since a reply may announce any length it likes and then stop short.
Err ReadUpTo(BodyReader& body, ReplyText* out, size_t expected, size_t limit, bool* more) {
  constexpr size_t kPiece = 64 * 1024;
  const size_t stop = limit == SIZE_MAX ? limit : limit + 1;
  ReplyText data;
  size_t len = 0;
  *more = false;
  while (len < stop) {
    if (data.capacity() == len) {
      // Up to the announced length and one byte past it, which tells a body
      // that keeps to it (the end comes) from one that runs on.
      const size_t next = len + std::min(kPiece, stop - len);
      size_t room = std::max(next, data.capacity() > SIZE_MAX / 2 ? SIZE_MAX : 2 * data.capacity());
      if (expected > len && expected < room) room = std::max(next, expected + 1);
      data.reserve(std::min(room, stop));
    }
    size_t got = 0;
    if (Err err = body.Read(data.data() + len, std::min(data.capacity(), stop) - len, &got)) return err;
    if (got == 0) break;
    len += got;
  }
  if (len > limit) {
    *more = true;
    len = limit;
  }
  data.resize(len);
  data.shrink_to_fit();
  *out = std::move(data);
  return nullptr;
}

}  // namespace

Err ReadAll(BodyReader& body, ReplyText* out, size_t expected, size_t limit) {
  bool more = false;
  ReplyText data;
  if (Err err = ReadUpTo(body, &data, expected, limit, &more)) return err;
  if (more) return Errorf("response body exceeded " + std::to_string(limit) + " bytes; aborted");
  *out = std::move(data);
  return nullptr;
}

Err ReadPrefix(BodyReader& body, ReplyText* out, size_t limit) {
  bool more = false;
  return ReadUpTo(body, out, 0, limit, &more);
}

StreamPieces::StreamPieces(std::istream* in) : in_(in) {
  if (const auto* buf = dynamic_cast<const DescriptorBuf*>(in->rdbuf())) fd_ = buf->WaitDescriptor();
}

bool StreamPieces::WaitReadable(Clock::time_point until) {
  std::istream& in = *in_;
  if (fd_ < 0 || !in.good() || in.rdbuf()->in_avail() != 0) return true;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    const auto wait = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX);
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(wait));
    // Data, the writer's end or an error: the read has its answer at hand.
    if (n > 0) return true;
    // A descriptor poll cannot watch is read as it always was.
    if (n < 0 && errno != EINTR) return true;
    if (n == 0 && Clock::now() >= until) return false;
  }
}

Err StreamPieces::Read(char* buf, size_t cap, size_t* got) {
  // Pieces of one byte before a stream counts as one that cannot tell.
  constexpr int kLoneLimit = 64;
  *got = 0;
  std::istream& in = *in_;
  if (cap == 0 || !in.good()) return nullptr;
  const std::ios::iostate mask = in.exceptions();
  // The stream rethrows what its buffer threw only with badbit in the mask.
  auto restore = [&in, mask] {
    try {
      in.exceptions(mask);
    } catch (const std::exception&) {
      // The state is bad already; the caller sees it.
    }
  };
  Err err;
  try {
    in.exceptions(std::ios::badbit);
    // A read of a whole buffer would wait for all of it: never so for a
    // descriptor whose every wait is bounded.
    if (!tells_ && fd_ < 0 && lone_ >= kLoneLimit) {
      in.read(buf, static_cast<std::streamsize>(cap));
      *got = static_cast<size_t>(in.gcount());
    } else {
      in.read(buf, 1);
      size_t n = static_cast<size_t>(in.gcount());
      if (n == 1 && cap > 1) {
        const auto more = static_cast<size_t>(in.readsome(buf + 1, static_cast<std::streamsize>(cap - 1)));
        n += more;
        if (more > 0) tells_ = true;
        if (more == 0 && !in.eof()) ++lone_;
      }
      *got = n;
    }
  } catch (const std::bad_alloc&) {
    restore();
    throw;
  } catch (const std::exception& e) {
    err = Errorf(e.what());
  } catch (...) {
    // No text to keep: the stream is bad, and that is the failure.
  }
  restore();
  return err;
}

bool IsHTTPToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c != 0 && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos);
    if (!ok) return false;
  }
  return true;
}

}  // namespace dux::sdk

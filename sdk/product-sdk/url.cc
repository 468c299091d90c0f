#include "product-sdk/url.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "product-sdk/curl_url.h"
#include "product-sdk/strconv.h"

namespace dux::url {
namespace {

enum class Mode { kPath, kPathSegment, kUserPassword, kQueryComponent, kHost, kZone, kFragment };

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int Unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool ShouldEscape(unsigned char c, Mode mode) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  if (mode == Mode::kHost || mode == Mode::kZone) {
    // Sub-delimiters, the port's colon, IPv6 brackets, and the few
    // characters that some hosts are known to carry.
    switch (c) {
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case ':':
      case '[':
      case ']':
      case '<':
      case '>':
      case '"': return false;
    }
  }
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~': return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      switch (mode) {
        case Mode::kPath: return c == '?';
        case Mode::kPathSegment: return c == '/' || c == ';' || c == ',' || c == '?';
        case Mode::kUserPassword: return c == '@' || c == '/' || c == '?' || c == ':';
        case Mode::kQueryComponent: return true;
        case Mode::kFragment: return false;
        default: break;
      }
  }
  if (mode == Mode::kFragment && (c == '!' || c == '(' || c == ')' || c == '*')) return false;
  return true;
}

void AppendEscaped(unsigned char c, std::string* out) {
  *out += '%';
  *out += kUpperHex[c >> 4];
  *out += kUpperHex[c & 15];
}

std::string Escape(std::string_view s, Mode mode) {
  std::string out;
  for (unsigned char c : s) {
    if (c == ' ' && mode == Mode::kQueryComponent) {
      out += '+';
    } else if (ShouldEscape(c, mode)) {
      AppendEscaped(c, &out);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A reason that quotes a piece of the text being parsed ("%zz", ":80a"),
// which may turn out to be part of a password: it keeps where the piece
// stood, so that the message can leave it out (Withheld).
class QuotedFault : public ErrorValue {
 public:
  QuotedFault(std::string text, std::string withheld, std::string_view piece)
      : text_(std::move(text)), withheld_(std::move(withheld)), at_(piece.data()), size_(piece.size()) {}
  std::string Text() const override { return text_; }
  // The reason without the piece.
  const std::string& Withheld() const { return withheld_; }
  // Whether the piece overlaps the bytes [begin, end) of raw, the text it
  // was taken from. Where the piece is no part of raw, nothing can tell
  // what it shows: it counts as overlapping.
  bool Overlaps(std::string_view raw, size_t begin, size_t end) const {
    // Addresses only: the text may be gone once Parse has returned.
    const auto base = reinterpret_cast<uintptr_t>(raw.data()), at = reinterpret_cast<uintptr_t>(at_);
    if (at < base || at - base + size_ > raw.size()) return true;
    const size_t offset = at - base;
    return offset < end && offset + size_ > begin;
  }

 private:
  std::string text_, withheld_;
  const char* at_;
  size_t size_;
};

Err Fault(std::string before, std::string_view piece, std::string after, std::string withheld) {
  return std::make_shared<QuotedFault>(before + Quote(piece) + after, std::move(withheld), piece);
}

Err EscapeError(std::string_view s) {
  return Fault("invalid URL escape ", s, "", "invalid URL escape in the password");
}

Err Unescape(std::string_view s, Mode mode, std::string* out) {
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return EscapeError(s.substr(i, 3));
      std::string_view esc = s.substr(i, 3);
      // A host may not hide a control character behind an escape.
      if (mode == Mode::kHost && Unhex(s[i + 1]) < 8 && esc != "%25") return EscapeError(esc);
      if (mode == Mode::kZone) {
        auto v = static_cast<unsigned char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]));
        if (esc != "%25" && v != ' ' && ShouldEscape(v, Mode::kHost)) return EscapeError(esc);
      }
      i += 3;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if ((mode == Mode::kHost || mode == Mode::kZone) && c < 0x80 && ShouldEscape(c, mode)) {
      return Fault("invalid character ", s.substr(i, 1), " in host name", "invalid character in host name");
    }
    ++i;
  }
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      *out += static_cast<char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]));
      i += 2;
    } else {
      *out += s[i];
    }
  }
  return nullptr;
}

// Whether c may stand as written in an escaped text.
bool StandsEncoded(unsigned char c, Mode mode) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '[':
    case ']':
    case '%': return true;
    default: return !ShouldEscape(c, mode);
  }
}

// Whether s may stand as written for the text it unescapes to.
bool ValidEncoded(std::string_view s, Mode mode) {
  return std::all_of(s.begin(), s.end(), [mode](unsigned char c) { return StandsEncoded(c, mode); });
}

// The raw form when it still spells the text, else the text escaped anew.
std::string Escaped(const std::string& raw, const std::string& text, Mode mode) {
  std::string decoded;
  if (!raw.empty() && ValidEncoded(raw, mode) && Unescape(raw, mode, &decoded) == nullptr && decoded == text) {
    return raw;
  }
  return Escape(text, mode);
}

// Sets the unescaped text and, when the written form differs from the
// default escaping, the written form.
Err SetEscaped(std::string_view written, Mode mode, std::string* text, std::string* raw) {
  if (Err e = Unescape(written, mode, text)) return e;
  if (Escape(*text, mode) == written) {
    raw->clear();
  } else {
    *raw = written;
  }
  return nullptr;
}

Err PortError(std::string_view colonPort) {
  return Fault("invalid port ", colonPort, " after host", "invalid port after host");
}

bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Err ParseHost(std::string_view host, std::string* out) {
  if (host.starts_with("[")) {
    size_t i = host.rfind(']');
    if (i == std::string_view::npos) return Errorf("missing ']' in host");
    std::string_view colonPort = host.substr(i + 1);
    if (!ValidOptionalPort(colonPort)) return PortError(colonPort);
    // An IPv6 zone ("%25eth0") has escaping rules of its own.
    if (size_t zone = host.substr(0, i).find("%25"); zone != std::string_view::npos) {
      std::string h1, h2, h3;
      if (Err e = Unescape(host.substr(0, zone), Mode::kHost, &h1)) return e;
      if (Err e = Unescape(host.substr(zone, i - zone), Mode::kZone, &h2)) return e;
      if (Err e = Unescape(host.substr(i), Mode::kHost, &h3)) return e;
      *out = h1 + h2 + h3;
      return nullptr;
    }
  } else if (size_t i = host.rfind(':'); i != std::string_view::npos) {
    std::string_view colonPort = host.substr(i);
    if (!ValidOptionalPort(colonPort)) return PortError(colonPort);
  }
  return Unescape(host, Mode::kHost, out);
}

bool ValidUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    if (std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) == std::string_view::npos) return false;
  }
  return true;
}

Err ParseAuthority(std::string_view authority, URL* u) {
  size_t at = authority.rfind('@');
  std::string_view hostPart = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (Err e = ParseHost(hostPart, &u->host)) return e;
  if (at == std::string_view::npos) return nullptr;
  std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return Errorf("net/url: invalid userinfo");
  u->hasUser = true;
  size_t colon = userinfo.find(':');
  if (Err e = Unescape(userinfo.substr(0, colon), Mode::kUserPassword, &u->username)) return e;
  if (colon == std::string_view::npos) return nullptr;
  u->hasPassword = true;
  return Unescape(userinfo.substr(colon + 1), Mode::kUserPassword, &u->password);
}

// Splits "scheme:rest"; a text whose first non-letter is not ":" has no scheme.
Err GetScheme(std::string_view raw, std::string* scheme, std::string_view* rest) {
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return Errorf("missing protocol scheme");
      *scheme = std::string(raw.substr(0, i));
      *rest = raw.substr(i + 1);
      return nullptr;
    }
    break;
  }
  scheme->clear();
  *rest = raw;
  return nullptr;
}

Err ParseNoFragment(std::string_view raw, URL* u) {
  if (std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return Errorf("net/url: invalid control character in URL");
  }
  std::string_view rest;
  if (Err e = GetScheme(raw, &u->scheme, &rest)) return e;
  u->scheme = AsciiLower(u->scheme);

  if (rest.ends_with("?") && std::count(rest.begin(), rest.end(), '?') == 1) {
    u->forceQuery = true;
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u->rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (!rest.starts_with("/")) {
    if (!u->scheme.empty()) {
      u->opaque = std::string(rest);
      return nullptr;
    }
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return Errorf("first path segment in URL cannot contain colon");
    }
  }

  if ((!u->scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = "";
    if (size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (Err e = ParseAuthority(authority, u)) return e;
  } else if (!u->scheme.empty() && rest.starts_with("/")) {
    u->omitHost = true;
  }
  return SetEscaped(rest, Mode::kPath, &u->path, &u->rawPath);
}

// Parse's reading without its message: the reason alone, and whether the
// fault lies in the fragment (the message then quotes the whole text, else
// the text before the "#").
Err ParseReason(std::string_view raw, URL* u, bool* inFragment) {
  size_t hash = raw.find('#');
  *inFragment = false;
  if (Err e = ParseNoFragment(raw.substr(0, hash), u)) return e;
  if (hash != std::string_view::npos && hash + 1 < raw.size()) {
    *inFragment = true;
    return SetEscaped(raw.substr(hash + 1), Mode::kFragment, &u->fragment, &u->rawFragment);
  }
  return nullptr;
}

// The bytes [begin, end) of a text that hold its password.
struct Span {
  size_t begin, end;
};

// The password of a text no request can go to: one Parse refuses (a "%"
// that starts no escape, a control character), or the transport does
// (another scheme, none, a host libcurl does not take, "user:pw@host/path"
// read as the scheme "user"). It runs from the first ":" behind the scheme's
// "//" (behind the start, where the text does not begin so) to the last "@"
// after it, whatever stands between: such a text is most often a URL whose
// password holds a "/", "?", "#" or "%" unescaped, and as it names no host
// contacted, showing too little of it does no harm. A "%3A" before that ":"
// starts it instead, as it would in the user of a URL a request goes to.
std::optional<Span> LoosePassword(std::string_view raw) {
  size_t start = 0;
  std::string scheme;
  std::string_view rest;
  if (GetScheme(raw, &scheme, &rest) == nullptr && !scheme.empty() && rest.starts_with("//")) {
    start = raw.size() - rest.size() + 2;
  }
  size_t begin = std::string_view::npos;
  for (size_t i = start; i < raw.size() && begin == std::string_view::npos; ++i) {
    if (raw[i] == ':') {
      begin = i + 1;
    } else if (raw[i] == '%' && (raw.substr(i + 1, 2) == "3A" || raw.substr(i + 1, 2) == "3a")) {
      begin = i + 3;
    }
  }
  const size_t at = raw.rfind('@');
  if (begin == std::string_view::npos || at == std::string_view::npos || at < begin) return std::nullopt;
  return Span{begin, at};
}

// The password of a URL as the transport read it.
std::optional<Span> PasswordOf(const sdk::URLParts& read) {
  if (read.passwordBegin == std::string::npos) return std::nullopt;
  return Span{read.passwordBegin, read.passwordEnd};
}

// The password a message hides: in a text a request can go to, the one the
// transport reads there; in any other, the loose span above. A request goes
// only where every reading on its way lets it: Parse, which every URL made
// from the endpoint passes first, and then the transport's. A text one of
// them refuses may still read with a host in the other ("http://u:/p%zz@h"
// is the empty port of the host "u" to libcurl), but names no host a
// request went to.
std::optional<Span> PasswordOf(std::string_view raw) {
  URL u;
  bool inFragment;
  sdk::URLParts read;
  std::string reason;
  if (ParseReason(raw, &u, &inFragment) != nullptr || !sdk::ParseURL(raw, &read, &reason)) {
    return LoosePassword(raw);
  }
  return PasswordOf(read);
}

std::string Redact(std::string_view raw, const std::optional<Span>& password) {
  std::string out(raw);
  if (password) out.replace(password->begin, password->end - password->begin, "xxxxx");
  return out;
}

// `parse "<url>": <reason>` with the password shown as "xxxxx", where the
// reason leaves out a piece of the text it would quote from the password.
// The text is one Parse refused, so no request goes to it: its password is
// the loose span.
Err ParseError(std::string_view raw, bool inFragment, const Err& cause) {
  const std::optional<Span> password = LoosePassword(raw);
  size_t cut = inFragment ? std::string_view::npos : raw.find('#');
  // A "#" in the password does not end the text quoted: the password would
  // be cut short, and then not be found.
  if (password && cut != std::string_view::npos && cut >= password->begin && cut < password->end) {
    cut = raw.find('#', password->end);
  }
  const std::string_view quoted = raw.substr(0, cut);
  const bool inQuoted = password && password->end <= quoted.size();
  const std::string shown = Redact(quoted, inQuoted ? password : std::nullopt);
  const auto* fault = dynamic_cast<const QuotedFault*>(cause.get());
  if (fault != nullptr && password && fault->Overlaps(raw, password->begin, password->end)) {
    return Wrap("parse " + Quote(shown) + ": ", Errorf(fault->Withheld()));
  }
  return Wrap("parse " + Quote(shown) + ": ", cause);
}

}  // namespace

std::string EscapePathAsWritten(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    const bool control = c < 0x20 || c == 0x7f;
    if (control || StandsEncoded(c, Mode::kPath)) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(c, &out);
    }
  }
  return out;
}

Err PathUnescape(std::string_view path, std::string* out) { return Unescape(path, Mode::kPath, out); }

Err Parse(std::string_view raw, URL* out) {
  URL u;
  bool inFragment;
  if (Err e = ParseReason(raw, &u, &inFragment)) return ParseError(raw, inFragment, e);
  *out = std::move(u);
  return nullptr;
}

std::string Redacted(std::string_view raw) { return Redact(raw, PasswordOf(raw)); }

std::string Redacted(const sdk::URLParts& read) { return Redact(read.url, PasswordOf(read)); }

std::string PathEscape(std::string_view s) { return Escape(s, Mode::kPathSegment); }

std::string QueryEscape(std::string_view s) { return Escape(s, Mode::kQueryComponent); }

std::string URL::String() const {
  std::string s;
  if (!scheme.empty()) s += scheme + ":";
  if (!opaque.empty()) {
    s += opaque;
  } else {
    if ((!scheme.empty() || !host.empty() || hasUser) && !(omitHost && host.empty() && !hasUser)) {
      if (!host.empty() || !path.empty() || hasUser) s += "//";
      if (hasUser) {
        s += Escape(username, Mode::kUserPassword);
        if (hasPassword) s += ":" + Escape(password, Mode::kUserPassword);
        s += "@";
      }
      s += Escape(host, Mode::kHost);
    }
    std::string p = Escaped(rawPath, path, Mode::kPath);
    if (!p.empty() && p[0] != '/' && !host.empty()) s += "/";
    // A relative path whose first segment holds a colon would read as a scheme.
    if (s.empty() && p.substr(0, p.find('/')).find(':') != std::string::npos) s += "./";
    s += p;
  }
  if (forceQuery || !rawQuery.empty()) s += "?" + rawQuery;
  if (!fragment.empty()) s += "#" + Escaped(rawFragment, fragment, Mode::kFragment);
  return s;
}

}  // namespace dux::url

#include "product-sdk/curl_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "product-sdk/strconv.h"

namespace dux::sdk {
namespace {

// The scheme as a URL parser reads it: a letter, then letters, digits, "+",
// "-" or ".", up to the first ":"; "" when the text has none.
std::string SchemeOf(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) continue;
    if (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) continue;
    if (c == ':' && i > 0) return AsciiLower(url.substr(0, i));
    return "";
  }
  return "";
}

class CurlURL {
 public:
  CurlURL() : h_(curl_url()) {}
  ~CurlURL() { curl_url_cleanup(h_); }
  CurlURL(const CurlURL&) = delete;
  CurlURL& operator=(const CurlURL&) = delete;
  CURLU* get() const { return h_; }

  std::optional<std::string> Get(CURLUPart part, unsigned flags = 0) const {
    char* s = nullptr;
    if (curl_url_get(h_, part, &s, flags) != CURLUE_OK || s == nullptr) return std::nullopt;
    std::string out(s);
    curl_free(s);
    return out;
  }
  std::string Part(CURLUPart part, unsigned flags = 0) const { return Get(part, flags).value_or(""); }

 private:
  CURLU* h_;
};

// Where the user as written holds its first "%3A" or "%3a", npos where it
// holds none: the first ":" it decodes to, as no escape can take the "%" of
// another as one of its two digits.
size_t EscapedColon(std::string_view user) {
  for (size_t i = user.find('%'); i != std::string_view::npos; i = user.find('%', i + 1)) {
    if (user.substr(i + 1, 2) == "3A" || user.substr(i + 1, 2) == "3a") return i;
  }
  return std::string_view::npos;
}

// Finds what a server reads as the password where it stands in the text.
// The transfer decodes the user and the password before it logs in and
// sends "user:password", which a server splits at its first ":": behind a
// "%3A" in the user, all up to the "@" arrives as the password, libcurl's
// own password (behind the user's ":") among it. The user info begins right
// behind the "//" (at userinfo), the user, ":" and the password up to the
// "@", each kept as written. Where those bytes spell something else, all
// behind the "//" counts as the password: a message then shows less than it
// could, never the password.
void PlacePassword(const CurlURL& u, std::string_view url, size_t userinfo, URLParts* out) {
  const std::optional<std::string> password = u.Get(CURLUPART_PASSWORD);
  const std::string user = u.Part(CURLUPART_USER);
  const size_t colon = EscapedColon(user);
  if (!password && colon == std::string::npos) return;
  const size_t userEnd = userinfo + user.size();
  const std::string rest = password ? ":" + *password + "@" : "@";
  if (url.substr(userinfo, user.size()) == user && url.substr(userEnd, rest.size()) == rest) {
    out->passwordBegin = colon != std::string::npos ? userinfo + colon + 3 : userEnd + 1;
    out->passwordEnd = userEnd + rest.size() - 1;
  } else {
    out->passwordBegin = userinfo;
    out->passwordEnd = url.size();
  }
}

}  // namespace

bool ParseURL(std::string_view url, URLParts* out, std::string* reason) {
  std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https") {
    *reason = "unsupported protocol scheme " + Quote(scheme);
    return false;
  }
  // curl would make something of "http:///x" or "http:x"; neither names a host.
  std::string_view rest = url.substr(scheme.size() + 1);
  std::string_view authority = rest.starts_with("//") ? rest.substr(2, rest.find_first_of("/?#", 2) - 2) : "";
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty() || authority.front() == ':') {
    *reason = "http: no Host in request URL";
    return false;
  }
  // libcurl reads a C string: behind a NUL it would find a shorter URL than
  // the one given, and send a request there. Any other control character it
  // refuses; a NUL it cannot see, so it is refused here with libcurl's reason
  // for malformed input.
  if (url.find('\0') != std::string_view::npos) {
    *reason = curl_url_strerror(CURLUE_MALFORMED_INPUT);
    return false;
  }
  const std::string text(url);
  CurlURL u;
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS);
  if (rc == CURLUE_NO_HOST) {
    *reason = "http: no Host in request URL";
    return false;
  }
  if (rc != CURLUE_OK) {
    *reason = curl_url_strerror(rc);
    return false;
  }
  out->url = text;
  out->scheme = AsciiLower(u.Part(CURLUPART_SCHEME));
  out->host = AsciiLower(u.Part(CURLUPART_HOST));
  if (out->host.size() >= 2 && out->host.front() == '[' && out->host.back() == ']') {
    out->host = out->host.substr(1, out->host.size() - 2);
  }
  if (out->host.empty()) {
    *reason = "http: no Host in request URL";
    return false;
  }
  // A host name outside ASCII goes through libcurl's IDN conversion when the
  // transfer starts, which reads the name in the locale's character set. The
  // program never sets a locale, and in the "C" locale that conversion fails
  // for every such name, so the transfer would fail before any look-up: it
  // is refused here already, with the reason the transfer gives.
  if (std::any_of(out->host.begin(), out->host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    *reason = curl_easy_strerror(CURLE_URL_MALFORMAT);
    return false;
  }
  // The transfer refuses a host name longer than 65,535 bytes (as libcurl
  // holds it, decoded) before any look-up: nothing is sent.
  if (out->host.size() > 65535) {
    *reason = curl_easy_strerror(CURLE_URL_MALFORMAT);
    return false;
  }
  // The transfer decodes the user and the password before it logs in, and
  // refuses a zero byte in either. "%00" always decodes to one: no escape
  // can take its "%" as one of its two digits.
  if (u.Part(CURLUPART_USER).find("%00") != std::string::npos ||
      u.Part(CURLUPART_PASSWORD).find("%00") != std::string::npos) {
    *reason = curl_easy_strerror(CURLE_URL_MALFORMAT);
    return false;
  }
  out->port = std::strtol(u.Part(CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str(), nullptr, 10);
  PlacePassword(u, url, scheme.size() + 3, out);
  return true;
}

bool ResolveLocation(const std::string& base, const std::string& location, std::string* out, std::string* reason) {
  CurlURL u;
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_PATH_AS_IS);
  if (rc == CURLUE_OK) {
    // Servers do send raw spaces and UTF-8 in Location; they go out
    // percent-encoded, as a browser (or curl's own redirect code) sends them.
    rc = curl_url_set(u.get(), CURLUPART_URL, location.c_str(),
                      CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE);
  }
  if (rc != CURLUE_OK) {
    *reason = curl_url_strerror(rc);
    return false;
  }
  *out = u.Part(CURLUPART_URL);
  return true;
}

}  // namespace dux::sdk

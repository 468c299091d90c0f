// How the transport reads the URLs it sends requests to: libcurl's parser,
// behind the few checks of our own that come first. It is the one reading
// of where a request goes: the transport sends by it, and a message that
// quotes a URL (url::Redacted) shows it by it, so the host a message names
// is the host contacted.
#ifndef DUX_SDK_CURL_URL_H_
#define DUX_SDK_CURL_URL_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace dux::sdk {

struct URLParts {
  std::string url;  // as given
  std::string scheme;
  std::string host;  // lower case, IPv6 without brackets
  long port = 0;     // the scheme's default when none is written
  /// The bytes [passwordBegin, passwordEnd) of url hold what a server reads
  /// as the password of its user info: what follows the user's first "%3A"
  /// (or "%3a"), which the transfer decodes to ":" before it logs in, up to
  /// the "@"; else what follows the user's ":", empty after a bare ":". Both
  /// are npos when the user info has neither or there is none.
  size_t passwordBegin = std::string::npos;
  size_t passwordEnd = std::string::npos;
};

/// Reads an absolute http or https URL with a host, as a request is sent to
/// it. False for any other text, with the reason a request to it fails
/// (`unsupported protocol scheme "ftp"`, `http: no Host in request URL`,
/// libcurl's own, among them that of the transfer for a host name outside
/// ASCII or longer than 65,535 bytes or a "%00" in the user or the password,
/// and that of malformed input for a text holding a NUL): no request can go
/// to such a text.
bool ParseURL(std::string_view url, URLParts* out, std::string* reason);

/// Resolves a redirect's Location value against the URL that answered with
/// it, as the next request is sent; false with libcurl's reason when the
/// value does not read as a URL.
bool ResolveLocation(const std::string& base, const std::string& location, std::string* out, std::string* reason);

}  // namespace dux::sdk

#endif  // DUX_SDK_CURL_URL_H_

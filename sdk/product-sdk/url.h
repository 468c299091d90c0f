// URL parsing for addresses derived from the product endpoint. The transport
// lets libcurl read the URLs it sends; this is for the few places that take
// an endpoint apart and put it back together, and must do so the way the
// rest of the platform's tooling does (RFC 3986 with its usual leniencies:
// a lower-cased scheme, opaque "scheme:rest" forms, percent escapes checked).
#ifndef DUX_SDK_URL_H_
#define DUX_SDK_URL_H_

#include <string>
#include <string_view>

#include "product-sdk/errors.h"

namespace dux::sdk {
struct URLParts;
}  // namespace dux::sdk

namespace dux::url {

struct URL {
  std::string scheme;  // lower case; "" when the text has none
  std::string opaque;  // the rest of "scheme:rest" when it does not start with "/"
  bool hasUser = false;
  std::string username;  // unescaped
  bool hasPassword = false;
  std::string password;     // unescaped
  std::string host;         // unescaped, with the port and IPv6 brackets
  std::string path;         // unescaped
  std::string rawPath;      // the path as written when it is not the default escaping of path
  bool omitHost = false;    // "scheme:/path": no authority at all
  bool forceQuery = false;  // a lone "?" with nothing after it
  std::string rawQuery;
  std::string fragment;     // unescaped
  std::string rawFragment;  // as written when it is not the default escaping

  /// The URL as text: the path escaped anew unless rawPath still spells it.
  std::string String() const;
};

/// A path as written, made fit to stand in a request line the way the
/// parser reads it: a byte that a path may not hold raw (a blank, " < > \ ^
/// ` { | } and bytes above 0x7F) is percent-escaped, while "/", existing
/// escapes and every other byte stay as given. Control characters are left
/// for Parse to refuse.
std::string EscapePathAsWritten(std::string_view path);

/// Decodes the escapes of a path ("%2e" to "."); a "%" that does not start
/// one is `invalid URL escape "%zz"`.
Err PathUnescape(std::string_view path, std::string* out);

/// Parses an absolute or relative URL. Errors read
/// `parse "<url>": <reason>`, e.g. `parse "127.0.0.1:80/x": first path
/// segment in URL cannot contain colon`, with the URL as Redacted shows it;
/// a reason that would quote a piece of what Redacted hides ("invalid URL
/// escape "%zz"", "invalid port ":pa" after host") leaves the piece out.
Err Parse(std::string_view raw, URL* out);

/// The URL as written with its password, where it has one, shown as
/// "xxxxx" ("http://user:xxxxx@host/path"): the form any message or
/// diagnostic shows. A text a request can go to, one Parse takes and the
/// transport reads with a host (sdk::ParseURL), shows as it reads there: the
/// password of its user info hidden, the user, host, port, path, query and
/// fragment as written, so a message names the host contacted
/// ("http://h:8080/x@y" stays as it is, and so does "http://user:12/pw@h",
/// whose host is "user"). The password is what a server reads as one: the
/// transfer decodes the user before it logs in, so all behind a "%3A" in
/// the user counts ("http://ad%3Axxxxx@h" for "http://ad%3Amin:pw@h"). In a
/// text no request can go to, everything from the first ":" (or "%3A")
/// behind the scheme's "//" (or behind the start, where there is none) to
/// the last "@" after it counts as the password ("ftp://h/u:xxxxx@i/x",
/// "u:xxxxx@h/x", "http://u:xxxxx@h" for "http://u:12/p%zz@h"): a "/", "?"
/// or "#" left unescaped in a password ends the authority early, and such a
/// text names no host a request went to.
std::string Redacted(std::string_view raw);

/// A URL as the transport read it (the request it sends, a redirect's
/// target it resolved) with the password of that reading shown as "xxxxx".
/// A redirect's target never passes through Parse, yet a request goes to it:
/// it shows as the request went ("http://h:80/a%zz@b" whole), not as a text
/// no request goes to.
std::string Redacted(const sdk::URLParts& read);

/// Escapes text to stand as one path segment: all but the unreserved
/// characters and "$&+:=@" as %XX.
std::string PathEscape(std::string_view s);
/// Escapes text to stand as a query key or value: a space as "+", all but
/// the unreserved characters as %XX.
std::string QueryEscape(std::string_view s);

}  // namespace dux::url

#endif  // DUX_SDK_URL_H_

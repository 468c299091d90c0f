// Endpoints with a ":" in their authority and an "@" further on, each with
// how it shows. The SDK's own test and the command line's both read them.
#ifndef DUX_TESTS_SUPPORT_ENDPOINT_PASSWORDS_H_
#define DUX_TESTS_SUPPORT_ENDPOINT_PASSWORDS_H_

#include <algorithm>
#include <array>
#include <string_view>

namespace dux::testing {

// Views, not C strings: an endpoint may hold a NUL, and a row must carry
// all of it.
struct EndpointShown {
  std::string_view given;
  std::string_view shown;
};

// Texts the transport reads as a URL with a host, which is where a request
// goes: they show as they read, the password of the user info (if any) as
// "xxxxx" and the host, port, path, query and fragment as written. A "/",
// "?" or "#" ends the authority, so "user:12/cret@..." is the port 12 of
// the host "user" and no password at all.
inline constexpr EndpointShown kEndpointsReadWithAHost[] = {
    {"http://user:12/cret@127.0.0.1:1", "http://user:12/cret@127.0.0.1:1"},
    {"http://user:/Secret@127.0.0.1:1", "http://user:/Secret@127.0.0.1:1"},
    {"http://user:#Secret@127.0.0.1:1", "http://user:#Secret@127.0.0.1:1"},
    {"http://user:?Secret@127.0.0.1:1", "http://user:?Secret@127.0.0.1:1"},
    {"http://admin:P@ss/w0rd@127.0.0.1:1", "http://admin:xxxxx@ss/w0rd@127.0.0.1:1"},
    {"http://me@corp.com:/Secret@127.0.0.1:1", "http://me@corp.com:/Secret@127.0.0.1:1"},
    {"http://h:8080/x@y", "http://h:8080/x@y"},
    {"http://h/a:b@c", "http://h/a:b@c"},
    {"http://user:s3cret@dux.example.com/t/alice@corp.com/newdux",
     "http://user:xxxxx@dux.example.com/t/alice@corp.com/newdux"},
    {"http://127.0.0.1:8050/newdux?email=bob@corp.com", "http://127.0.0.1:8050/newdux?email=bob@corp.com"},
    {"http://[::1]:80/x@y", "http://[::1]:80/x@y"},
    {"https://u:p%40ss@[::1]:8443/a@b?c@d#e@f", "https://u:xxxxx@[::1]:8443/a@b?c@d#e@f"},
    // A "%00" past the user info, or a "%" escaped before "00" in it,
    // decodes to no zero byte in the user or the password.
    {"http://u:p@127.0.0.1:1/a%00b@c", "http://u:xxxxx@127.0.0.1:1/a%00b@c"},
    {"http://u%2500:p%2500@127.0.0.1:1", "http://u%2500:xxxxx@127.0.0.1:1"},
    // The transfer decodes the user before it logs in, and a server reads
    // all behind the first ":" of "user:password" as the password: behind
    // the user's first "%3A" or "%3a", all up to the "@" is. No other escape
    // decodes to ":" ("%253A" to "%3A", "%3B" to ";", "%2A" to "*").
    {"http://alice%3As3cretPW@127.0.0.1:38099/newdux", "http://alice%3Axxxxx@127.0.0.1:38099/newdux"},
    {"http://ad%3Amin:PW@h/x", "http://ad%3Axxxxx@h/x"},
    {"http://ad%3amin@h/x", "http://ad%3axxxxx@h/x"},
    {"http://%3Ap%3Aw@h/x", "http://%3Axxxxx@h/x"},
    {"http://alice%3A@h/x", "http://alice%3Axxxxx@h/x"},
    {"http://a%253Ab%3Bc%2Ad%3Apw:PW@h/a%3Ab@c", "http://a%253Ab%3Bc%2Ad%3Axxxxx@h/a%3Ab@c"},
};

// An endpoint whose password holds a NUL, which no argument can carry: it
// comes from the configuration file.
inline constexpr char kEndpointWithANul[] = "http://u:\0Secret#x@127.0.0.1:1/x";

// "http://us:pw@rrr.../et@h.invalid/x", whose host is 65,536 bytes long:
// libcurl's parser reads it, its transfer takes one byte less.
inline constexpr std::string_view kLongHostHead = "http://us:pw@", kLongHostTail = "/et@h.invalid/x";
constexpr auto LongHostEndpoint() {
  std::array<char, kLongHostHead.size() + 65536 + kLongHostTail.size()> text{};
  std::copy(kLongHostHead.begin(), kLongHostHead.end(), text.begin());
  std::fill(text.begin() + kLongHostHead.size(), text.end() - kLongHostTail.size(), 'r');
  std::copy(kLongHostTail.begin(), kLongHostTail.end(), text.end() - kLongHostTail.size());
  return text;
}
inline constexpr auto kEndpointWithALongHost = LongHostEndpoint();

// Texts no request can go to, all from the first ":" (or "%3A") behind "//"
// (or the start) to the last "@" showing as "xxxxx": a scheme other than
// http and https, none, a space libcurl does not take; a "%" that starts no
// escape, which the program's own parser refuses though libcurl reads a host
// before it ("admin" with an empty port, "user" with the port 12); a host
// outside ASCII or too long, or a "%00" in the user or the password, which
// libcurl's transfer refuses; a NUL, behind which libcurl would read no
// more.
inline constexpr EndpointShown kEndpointsNoRequestGoesTo[] = {
    {"ftp://corp/alice:PW@127.0.0.1:1/newdux", "ftp://corp/alice:xxxxx@127.0.0.1:1/newdux"},
    {"//corp/alice:PW@127.0.0.1:1/newdux", "//corp/alice:xxxxx@127.0.0.1:1/newdux"},
    {"http://a?b:PW@127.0.0.1:1/new dux", "http://a?b:xxxxx@127.0.0.1:1/new dux"},
    {"http://admin:/50%offSEKRETx@127.0.0.1:1/newdux", "http://admin:xxxxx@127.0.0.1:1/newdux"},
    {"http://admin:#50%offSEKRETx@127.0.0.1:1/newdux", "http://admin:xxxxx@127.0.0.1:1/newdux"},
    {"http://user:12/SEK%zzRETx@127.0.0.1:1/newdux", "http://user:xxxxx@127.0.0.1:1/newdux"},
    {"http://user:/SEK%RETx@127.0.0.1:1/newdux", "http://user:xxxxx@127.0.0.1:1/newdux"},
    {"http://josé:12/SEKRETx@127.0.0.1:1/newdux", "http://josé:xxxxx@127.0.0.1:1/newdux"},
    {"http://admin:P%00@ss/w0rdSEKRET@127.0.0.1:1/newdux", "http://admin:xxxxx@127.0.0.1:1/newdux"},
    {"http://ad%00min:Pw@ss/w0rdSEKRET@127.0.0.1:1/newdux", "http://ad%00min:xxxxx@127.0.0.1:1/newdux"},
    {"http://admin:%00@ss/w0rdSEKRET@127.0.0.1:1/newdux", "http://admin:xxxxx@127.0.0.1:1/newdux"},
    {std::string_view(kEndpointWithANul, sizeof kEndpointWithANul - 1), "http://u:xxxxx@127.0.0.1:1/x"},
    {std::string_view(kEndpointWithALongHost.data(), kEndpointWithALongHost.size()), "http://us:xxxxx@h.invalid/x"},
    // A "%3A" before the first ":" starts the password, as it would in the
    // user of a URL a request goes to.
    {"ftp://alice%3As3cretPW@127.0.0.1:1/newdux", "ftp://alice%3Axxxxx@127.0.0.1:1/newdux"},
    {"http://ad%3amin:/50%offSEKRETx@127.0.0.1:1/newdux", "http://ad%3axxxxx@127.0.0.1:1/newdux"},
    {"u%253Ab%3Bc%2Ad%3Apw:PW@h/x", "u%253Ab%3Bc%2Ad%3Axxxxx@h/x"},
};

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_ENDPOINT_PASSWORDS_H_

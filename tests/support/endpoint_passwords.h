// Endpoints whose password a "/", "?" or "#" (or an "@" of its own) cuts
// short while the parser still finds a host, each with how it shows. The
// SDK's own test and the command line's both read them.
#ifndef DUX_TESTS_SUPPORT_ENDPOINT_PASSWORDS_H_
#define DUX_TESTS_SUPPORT_ENDPOINT_PASSWORDS_H_

namespace dux::testing {

struct EndpointShown {
  const char* given;
  const char* shown;
};

// Where the password's ":" stands in the authority the parser finds, all to
// the last "@" counts as the password: a port of digits, an empty port, a
// password cut at an "@". So a port followed by an "@" in the path shows
// less than it could; a ":" in the path alone changes nothing.
inline constexpr EndpointShown kPasswordsCutShort[] = {
    {"http://user:12/cret@127.0.0.1:1", "http://user:xxxxx@127.0.0.1:1"},
    {"http://user:/Secret@127.0.0.1:1", "http://user:xxxxx@127.0.0.1:1"},
    {"http://user:#Secret@127.0.0.1:1", "http://user:xxxxx@127.0.0.1:1"},
    {"http://user:?Secret@127.0.0.1:1", "http://user:xxxxx@127.0.0.1:1"},
    {"http://admin:P@ss/w0rd@127.0.0.1:1", "http://admin:xxxxx@127.0.0.1:1"},
    {"http://me@corp.com:/Secret@127.0.0.1:1", "http://me@corp.com:xxxxx@127.0.0.1:1"},
    {"http://h:8080/x@y", "http://h:xxxxx@y"},
    {"http://h/a:b@c", "http://h/a:b@c"},
};

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_ENDPOINT_PASSWORDS_H_

// The request core against a loopback server: headers, bodies, the envelope,
// the HTTP error mapping, time-outs and the client's construction checks.
#include "product-sdk/client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <limits>
#include <span>
#include <string>
#include <thread>

#include "core_records.pb.h"
#include "product-sdk/handles.h"
#include "product-sdk/records.h"
#include "product-sdk/request_url.h"
#include "product-sdk/url.h"
#include "support/endpoint_passwords.h"
#include "support/mock_server.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

using sdk::CallContext;
using sdk::Client;
using namespace std::chrono_literals;

// Builds a client for the given endpoint under the fixed personal access token "kx_pat". The
// header checks below expect that token to arrive as X-Api-Key. A construction error is recorded
// as a non-fatal failure with its text, and the pointer is returned either way.
std::unique_ptr<Client> NewClient(const std::string& endpoint, std::vector<sdk::Option> opts = {}) {
  std::unique_ptr<Client> c;
  Err e = Client::NewWithPersonalAccessToken(endpoint, "kx_pat", std::move(opts), &c);
  EXPECT_EQ(e, nullptr) << Text(e);
  return c;
}

// The first rule that fails decides the error. Each call below therefore breaks one rule while
// every earlier rule holds, in the order: key, endpoint, token form, credential presence,
// credential conflict, role mapping, and then the trimming of the endpoint.
TEST(ClientConstruction, ChecksInOrder) {
  std::unique_ptr<Client> c;
  // Both the endpoint and the token are empty here, and the key error is the one returned, so the
  // token is checked before the endpoint.
  EXPECT_EQ(Client::NewWithPersonalAccessToken("", "", {}, &c), sdk::ErrAPIKeyRequired);
  EXPECT_EQ(Client::NewWithPersonalAccessToken("", "kx", {}, &c), sdk::ErrEndpointRequired);
  // Each token carries white space or a line break at its start, end or middle, two of them as
  // multi-byte sequences. Every one maps to the same malformed-token error. The endpoint is valid,
  // so only the form of the token is at fault. SCOPED_TRACE names the failing token in the report.
  for (const char* bad : {"kx\n", " kx", "k x", "kx\t", "\xC2\xA0kx", "kx\xE3\x80\x80", "k\rx"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Client::NewWithPersonalAccessToken("http://h", bad, {}, &c), sdk::ErrMalformedPersonalAccessToken);
  }
  // New takes no token argument. The only options given are a time-out and a role mapping, so no
  // credential is present, and that is refused even though both options are valid.
  EXPECT_EQ(Client::New("http://h", {sdk::WithTimeout(1s), sdk::WithWorkspaceCurrentRoleID("w", "1")}, &c),
            sdk::ErrAuthRequired);
  // A personal-access-token client may not also be given a bearer token through its options.
  EXPECT_EQ(Client::NewWithPersonalAccessToken("http://h", "kx", {sdk::WithBearerToken("t")}, &c),
            sdk::ErrPersonalAccessTokenAuthConflict);
  // One workspace mapped to two different roles is a conflict.
  EXPECT_EQ(
      Client::NewWithPersonalAccessToken(
          "http://h", "kx", {sdk::WithWorkspaceCurrentRoleID("w", "1"), sdk::WithWorkspaceCurrentRoleID("w", "2")}, &c),
      sdk::ErrWorkspaceCurrentRoleConflict);
  // The same workspace mapped twice to the same role is accepted, so repeated mappings are
  // compared by value rather than refused outright.
  EXPECT_EQ(
      Client::NewWithPersonalAccessToken(
          "http://h", "kx", {sdk::WithWorkspaceCurrentRoleID("w", "1"), sdk::WithWorkspaceCurrentRoleID("w", "1")}, &c),
      nullptr);
  // A mapping with an empty workspace gets the same error as the handle lookup further down.
  EXPECT_EQ(Client::NewWithPersonalAccessToken("http://h", "kx", {sdk::WithWorkspaceCurrentRoleID("", "1")}, &c),
            sdk::ErrWorkspaceRequired);
  // The role "01" is refused, while "1" and "12" are accepted in other calls, so a role ID written
  // with a leading zero is not valid.
  EXPECT_EQ(Client::NewWithPersonalAccessToken("http://h", "kx", {sdk::WithWorkspaceCurrentRoleID("w", "01")}, &c),
            sdk::ErrCurrentRoleInvalid);
  ASSERT_EQ(Client::NewWithPersonalAccessToken("http://h///", "kx", {}, &c), nullptr);
  EXPECT_EQ(c->endpoint(), "http://h");

  // An empty ID gets ErrWorkspaceRequired. A handle built from an ID alone knows no name, so
  // Name() is empty.
  sdk::WorkspaceHandle h;
  EXPECT_EQ(c->Workspace("", &h), sdk::ErrWorkspaceRequired);
  ASSERT_EQ(c->Workspace("w1", &h), nullptr);
  EXPECT_EQ(h.ID(), "w1");
  EXPECT_EQ(h.Name(), "");
}

// withQuery adds each option as a query parameter. With no options the path is unchanged. Keys
// come out sorted, "page" before "page_size", though they were given in the other order. Values
// are form-encoded, so "a b&c" becomes "a+b%26c".
TEST(ClientQuery, Encoding) {
  EXPECT_EQ(sdk::withQuery("/p", {}), "/p");
  EXPECT_EQ(sdk::withQuery("/p", {sdk::WithPageSize(20), sdk::WithPage(2)}), "/p?page=2&page_size=20");
  EXPECT_EQ(sdk::withQuery("/p", {sdk::WithQueryParam("name", "a b&c")}), "/p?name=a+b%26c");
  // A key given twice keeps only its last value, "2".
  EXPECT_EQ(sdk::withQuery("/p?x=1", {sdk::WithQueryParam("k", "1"), sdk::WithQueryParam("k", "2")}), "/p?x=1?k=2");
  // pathID escapes a single path segment. "/" becomes %2F and a space becomes %20, not "+" as in
  // the query. The punctuation in the second case passes through unchanged, while non-ASCII bytes,
  // "?", "#" and "%" are escaped.
  std::string seg;
  ASSERT_EQ(sdk::pathID("a/b c", &seg), nullptr);
  EXPECT_EQ(seg, "a%2Fb%20c");
  ASSERT_EQ(sdk::pathID("$&+:=@-_.~\xC3\xA9?#%", &seg), nullptr);
  EXPECT_EQ(seg, "$&+:=@-_.~%C3%A9%3F%23%25");
  // An empty ID counts as missing, not invalid. Only the exact segments "." and ".." are refused,
  // because URL resolution treats them as the current and parent directory, so "..." passes.
  EXPECT_EQ(sdk::pathID("", &seg), sdk::ErrIDRequired);
  EXPECT_EQ(sdk::pathID(".", &seg), sdk::ErrPathIDInvalid);
  EXPECT_EQ(sdk::pathID("..", &seg), sdk::ErrPathIDInvalid);
  EXPECT_EQ(sdk::pathID("...", &seg), nullptr);
}

// Only a password is replaced, found where the transport finds one (behind
// the user's first "%3A", else its ":"), and the rest stays as written. In a
// text no request can go to (one the program's own parser refuses, or the
// transport does: another scheme, none, a URL libcurl does not take), all
// from the first ":" or "%3A" after the scheme's "//" (or after the start)
// to the last "@" counts as the password.
TEST(URLRedacted, ReplacesThePasswordAlone) {
  const struct {
    std::string raw;
    std::string want;
  } cases[] = {
      {"HTTP://us%65r:p%40ss@h:8/p?q#f", "HTTP://us%65r:xxxxx@h:8/p?q#f"},
      {"http://u:p:q@h@i/x", "http://u:xxxxx@i/x"},
      // The user info as libcurl splits it: the user up to the first ":",
      // the password up to the "@", either of them empty.
      {"http://u:p:q;r@h/x", "http://u:xxxxx@h/x"},
      {"http://:pw@h/x", "http://:xxxxx@h/x"},
      {"http://h\\x@y/z", "http://h\\x@y/z"},
      {"//u:p@h/x", "//u:xxxxx@h/x"},
      {"http://u:p w@[::1", "http://u:xxxxx@[::1"},
      {"http://u@h/x", "http://u@h/x"},
      {"http://h/a:b@c?d=e:f@g#h:i@j", "http://h/a:b@c?d=e:f@g#h:i@j"},
      {"http://h?u:p@i", "http://h?u:p@i"},
      {"mailto:u:p@h", "mailto:xxxxx@h"},
      {"///u:p@h", "///u:xxxxx@h"},
      {"", ""},
      // A "/", "?" or "#" in the password ends the authority early.
      {"http://u:pa/ss@h/x?q#f", "http://u:xxxxx@h/x?q#f"},
      {"HTTPS://u:pa?ss@h:8/x", "HTTPS://u:xxxxx@h:8/x"},
      {"http://u:pa#ss@h/x", "http://u:xxxxx@h/x"},
      {"http://u:p/a?s#s@h/x@y", "http://u:xxxxx@y"},
      {"//u:pa/ss@h/x", "//u:xxxxx@h/x"},
      // No scheme: the user reads as one.
      {"u:pw@h/x", "u:xxxxx@h/x"},
      {"u:p/w@h:8/x?q", "u:xxxxx@h:8/x?q"},
      // A scheme no request goes by, or too few slashes for a host.
      {"ftp://h/a:b@c", "ftp://h/a:xxxxx@c"},
      {"http:/h:1/x@y", "http:xxxxx@y"},
  };
  // The raw text is streamed after each check so that a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(url::Redacted(c.raw), c.want) << c.raw;
  using Table = std::span<const EndpointShown>;
  // The tables in endpoint_passwords.h hold more pairs: endpoints read with a host, and texts no
  // request can go to. Both are held to the same rule. Each span views its array without copying
  // it.
  for (Table table : {Table(kEndpointsReadWithAHost), Table(kEndpointsNoRequestGoesTo)}) {
    for (const auto& c : table) EXPECT_EQ(url::Redacted(c.given), c.shown) << c.given;
  }
}

// A parser's reason that would quote a piece of the password leaves the
// piece out; one that quotes any other piece (of the user, the host, the
// path) still names it.
TEST(URLParse, AReasonQuotesNoPieceOfThePassword) {
  const struct {
    std::string raw;
    std::string want;
  } cases[] = {
      {"http://u:p%Zqw@h/x", R"(parse "http://u:xxxxx@h/x": invalid URL escape in the password)"},
      {"http://u:p%4@h/x", R"(parse "http://u:xxxxx@h/x": invalid URL escape in the password)"},
      {"http://u:pa/ss@h/x", R"(parse "http://u:xxxxx@h/x": invalid port after host)"},
      {"http://u:pa?ss@h/x", R"(parse "http://u:xxxxx@h/x": invalid port after host)"},
      {"http://u:pa#ss@h/x#f", R"(parse "http://u:xxxxx@h/x": invalid port after host)"},
      {"http://u:pa#ss@h/x#f#g", R"(parse "http://u:xxxxx@h/x": invalid port after host)"},
      {"http://u:p@h st/x@h/x", R"(parse "http://u:xxxxx@h/x": invalid character in host name)"},
      {"http://u:p@[::1]:8a/@h", R"(parse "http://u:xxxxx@h": invalid port after host)"},
      {std::string("http://u:\0p#q@h/x", 17),
       R"(parse "http://u:xxxxx@h/x": net/url: invalid control character in URL)"},
      // libcurl reads a host before the "/" or "#" ("u" and its port 8, an
      // empty port), but the text is refused here: no request goes to it,
      // and all up to the "@" may be the password.
      {"http://u:8/p%Zq@h/x", R"(parse "http://u:xxxxx@h/x": invalid URL escape in the password)"},
      {"http://u:/p%Zq@h/x", R"(parse "http://u:xxxxx@h/x": invalid URL escape in the password)"},
      {"http://u:#p%Zq@h/x", R"(parse "http://u:xxxxx@h/x": invalid URL escape in the password)"},
      {"http://u:#p%Zq@h/x#f", R"(parse "http://u:xxxxx@h/x#f": invalid URL escape in the password)"},
      // A "%3A" in the user starts the password as a ":" does.
      {"http://u%3Ap%Zq@h/x", R"(parse "http://u%3Axxxxx@h/x": invalid URL escape in the password)"},
      {"http://u%Zq%3apw@h/x", R"(parse "http://u%Zq%3axxxxx@h/x": invalid URL escape "%Zq")"},
      // Pieces outside the password.
      {"http://u%Zq:pw@h/x", R"(parse "http://u%Zq:xxxxx@h/x": invalid URL escape "%Zq")"},
      {"http://u:pw@h/x%Zq", R"(parse "http://u:xxxxx@h/x%Zq": invalid URL escape "%Zq")"},
      {"http://u:pw@h:8a/x", R"(parse "http://u:xxxxx@h:8a/x": invalid port ":8a" after host)"},
      {"http://u:pw@h/x#%Zq", R"(parse "http://u:xxxxx@h/x#%Zq": invalid URL escape "%Zq")"},
      {"http://h/%Zq#a:b@c", R"(parse "http://h/%Zq": invalid URL escape "%Zq")"},
      {"http://u@h:8a/x", R"(parse "http://u@h:8a/x": invalid port ":8a" after host)"},
  };
  // Every case is parsed into a fresh URL.
  for (const auto& c : cases) {
    url::URL u;
    // Text renders a null error as "<nil>", so a text that parsed would show up as a visible
    // mismatch.
    EXPECT_EQ(Text(url::Parse(c.raw, &u)), c.want) << c.raw;
  }
}

// Each test gets its own MockServer, so scripted replies and recorded requests never carry over
// from one test to another.
class RequestCoreTest : public ::testing::Test {
 protected:
  MockServer server;
};

// Four calls on one client: a scoped call with a role mapping and a body, a scoped call without a
// mapping, an unscoped call with a body, and a call with no method. Their requests are read back
// in order.
TEST_F(RequestCoreTest, HeadersOfScopedAndUnscopedCalls) {
  // The endpoint has a path with a trailing slash, which is trimmed and joined to each call's
  // path, giving "/newdux/catalog/create". The custom "x-workspace-id" header tries to set the
  // scope directly, but the scope headers come only from the workspace argument of each call.
  auto c = NewClient(server.URL() + "/newdux/",
                     {sdk::WithWorkspaceCurrentRoleID("ws1", "12"), sdk::WithHeader("x-workspace-id", "forged"),
                      sdk::WithHeader("X-Custom", "yes")});
  // One reply is queued per call and consumed in order.
  for (int i = 0; i < 4; ++i) server.Reply(200, R"({"code":0,"msg":"ok"})");
  // The name holds "<", "&" and ">" to show how the body writer escapes them. The name is set
  // before the id to show that the output is sorted by key.
  json::Any body = json::Any::Map();
  body.Set("name", json::Any::String("<a&b>"));
  body.Set("id", json::Any::Int(7));

  // After the method and path come the workspace ("" for an unscoped call), the body to marshal
  // and the result target, here none.
  ASSERT_EQ(c->Do(CallContext::Background(), "POST", "/catalog/create", "ws1", &body, nullptr), nullptr);
  ASSERT_EQ(c->Do(CallContext::Background(), "POST", "/x", "ws2", nullptr, nullptr), nullptr);
  ASSERT_EQ(c->Do(CallContext::Background(), "GET", "/workspaces", "", &body, nullptr), nullptr);
  // An empty method goes out as GET, as the check on reqs[3] shows.
  ASSERT_EQ(c->Do(CallContext::Background(), "", "/plain", "", nullptr, nullptr), nullptr);

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  // Scoped, with a role mapping, with a body.
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/newdux/catalog/create");
  EXPECT_EQ(reqs[0].body, R"({"id":7,"name":"\u003ca\u0026b\u003e"})");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].Header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].Header("X-Api-Key"), "kx_pat");
  EXPECT_EQ(reqs[0].Header("X-Workspace-Id"), "ws1");
  // The role header comes from the mapping given for ws1 at construction.
  EXPECT_EQ(reqs[0].Header("X-Dux-Role-Id"), "12");
  EXPECT_EQ(reqs[0].Header("X-Custom"), "yes");
  // A personal-access-token client sends no Authorization header, and neither a User-Agent nor an
  // Expect header is added.
  EXPECT_FALSE(reqs[0].HasHeader("Authorization"));
  EXPECT_FALSE(reqs[0].HasHeader("User-Agent"));
  EXPECT_FALSE(reqs[0].HasHeader("Expect"));
  // Scoped without a mapping, no body: no role header, no Content-Type.
  EXPECT_EQ(reqs[1].Header("X-Workspace-Id"), "ws2");
  EXPECT_FALSE(reqs[1].HasHeader("X-Dux-Role-Id"));
  // Content-Type is set only when there is a body.
  EXPECT_FALSE(reqs[1].HasHeader("Content-Type"));
  EXPECT_EQ(reqs[1].body, "");
  // Unscoped: the forged custom header never reaches the server; a GET may carry a body.
  EXPECT_FALSE(reqs[2].HasHeader("X-Workspace-Id"));
  EXPECT_FALSE(reqs[2].HasHeader("X-Dux-Role-Id"));
  EXPECT_EQ(reqs[2].method, "GET");
  EXPECT_EQ(reqs[2].Header("Content-Type"), "application/json");
  // The mock server does not read GET bodies; the length shows the same body was sent.
  EXPECT_EQ(reqs[2].Header("Content-Length"), std::to_string(reqs[0].body.size()));
  EXPECT_EQ(reqs[3].method, "GET");
}

// Each workspace ID below holds a CR LF pair, a lone LF, a NUL or DEL. Each is refused as an
// sdk::Error with code ErrHeaderValueInvalid.
TEST_F(RequestCoreTest, ControlCharactersInHeaderValuesAreRefusedBeforeSending) {
  auto c = NewClient(server.URL());
  // The NUL case is built with an explicit length of 3, because a C string would stop at the NUL
  // and leave only "w".
  const std::vector<std::string> bad = {"ws\r\nX-Evil: 1", "ws\n", std::string("w\0s", 3), "ws\x7f"};
  for (const std::string& w : bad) {
    Err e = c->Do(CallContext::Background(), "GET", "/x", w, nullptr, nullptr);
    // As returns null unless e is an sdk::Error, so the ASSERT_NE below also checks the kind of
    // error.
    auto* se = As<sdk::Error>(e);
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->code, "ErrHeaderValueInvalid");
  }
  // A control byte inside the token passes construction but is never sent.
  std::unique_ptr<Client> ctl;
  // "\x01" is not white space, so the token-form check at construction lets it through. The call
  // fails instead, and no request from this test reaches the server, the refused workspace IDs
  // included.
  ASSERT_EQ(Client::NewWithPersonalAccessToken(server.URL(), "kx\x01", {}, &ctl), nullptr);
  EXPECT_NE(ctl->Do(CallContext::Background(), "GET", "/x", "", nullptr, nullptr), nullptr);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RequestCoreTest, EnvelopeOutcomes) {
  auto c = NewClient(server.URL());
  // Each case gives the reply's status, body and headers. wantResult decides whether a result
  // target is passed. wantErr holds the full error text. wantRecord is the record printed back as
  // JSON.
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool wantResult;
    std::string wantErr;  // "" = success
    std::string wantRecord;
  };
  // Codes 0, 200, "OK" and 2e2 count as success; "ok" does not. A fractional code 1.5 is reported
  // as 2. "msg" wins over "message". {"id":5} reads as the record itself, and so does {"code":0}
  // alone, which then fails on the unknown member "code". An empty body leaves an empty record.
  // Statuses below 400 go through the envelope. Status 400 and above is always an error, even with
  // code 0, named by the envelope's code or else by the status.
  const Case cases[] = {
      {"success",
       200,
       R"({"code":0,"msg":"fine","data":{"id":"9","name":"n"}})",
       {},
       true,
       "",
       R"({"id":9,"name":"n"})"},
      {"text OK, null data",
       200,
       R"({"code":"OK","data":null})",
       {},
       true,
       "[ErrResponseInvalid] product response envelope missing data",
       ""},
      {"no result needed", 200, R"({"code":200,"msg":"x"})", {}, false, "", ""},
      {"failure envelope",
       200,
       R"({"code":500,"msg":"","message":"boom","details":{"field":"name"}})",
       {{"X-Request-ID", "rid-1"}},
       true,
       "[500] boom (request_id: rid-1)",
       ""},
      {"fractional code", 200, R"({"code":1.5,"msg":"m"})", {}, true, "[2] m", ""},
      {"code 2e2 is success", 200, R"({"code":2e2,"data":{"id":1}})", {}, true, "", R"({"id":1})"},
      {"lower-case ok fails", 200, R"({"code":"ok","msg":"m"})", {}, true, "[ok] m", ""},
      {"msg before message", 200, R"({"code":3,"msg":"a","message":"b"})", {}, true, "[3] a", ""},
      {"not an envelope", 200, R"({"id":5})", {}, true, "", R"({"id":5})"},
      {"only code", 200, R"({"code":0})", {}, true, "unmarshal product response response: unknown field \"code\"", ""},
      {"empty body", 200, "", {}, true, "", "{}"},
      {"399 goes to the envelope", 399, R"({"code":7,"msg":"m"})", {}, true, "[7] m", ""},
      {"unknown member",
       200,
       R"({"code":0,"data":{"id":1,"extra":2}})",
       {},
       true,
       "unmarshal product response data: unknown field \"extra\"",
       ""},
      {"bad envelope member",
       200,
       R"({"code":0,"msg":5})",
       {},
       true,
       "unmarshal product response envelope: json: cannot unmarshal number into Go struct field "
       "productResponse.msg of type string",
       ""},
      {"404 html",
       404,
       "<html>nope</html>",
       {{"X-Request-ID", "r2"}},
       true,
       "[ErrNotFound] Not Found (request_id: r2)",
       ""},
      {"401 no body", 401, "", {}, true, "[ErrUnauthorized] Unauthorized", ""},
      {"403 envelope", 403, R"({"code":"DENIED","msg":"no"})", {}, true, "[DENIED] no", ""},
      {"409 empty message", 409, R"({"message":""})", {}, true, "[ErrConflict] Conflict", ""},
      {"500 message only", 500, R"({"message":"down"})", {}, true, "[HTTP500] down", ""},
      {"400 success code", 400, R"({"code":0,"msg":"bad"})", {}, true, "[0] bad", ""},
      {"599 empty", 599, "", {}, true, "[HTTP599] ", ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Each reply carries the row's status, body and headers. An X-Request-ID header is what
    // appears as "(request_id: ...)" in the error text.
    server.Reply(ScriptedResponse{tc.status, tc.body, "application/json", tc.headers});
    dux::testproto::CoreItem item;
    // The target wraps item, so the decoded data lands in it.
    sdk::RecordTarget target(item);
    // Without a target the envelope is still checked, but there is no data to decode. That is why
    // "no result needed" passes without a data member.
    Err e = c->Do(CallContext::Background(), "GET", "/r", "", nullptr, tc.wantResult ? &target : nullptr);
    if (tc.wantErr.empty()) {
      EXPECT_EQ(e, nullptr) << Text(e);
      if (tc.wantResult) {
        std::string got;
        // The record is printed back as JSON for comparison. In the first row the id sent as the
        // text "9" prints as the number 9.
        ASSERT_EQ(json::Marshal(sdk::RecordJSON(item), &got), nullptr);
        EXPECT_EQ(got, tc.wantRecord);
      }
    } else {
      EXPECT_EQ(Text(e), tc.wantErr);
    }
  }
}

TEST_F(RequestCoreTest, HTTPErrorCarriesStatusAndDetails) {
  auto c = NewClient(server.URL());
  server.Reply(ScriptedResponse{
      500, R"({"code":"E1","msg":"m","details":{"k":"v"}})", "application/json", {{"X-Request-ID", "abc"}}});
  Err e = c->Do(CallContext::Background(), "GET", "/r", "", nullptr, nullptr);
  auto* se = As<sdk::Error>(e);
  ASSERT_NE(se, nullptr);
  // On this 500 the envelope's code, not the status, becomes the error code. The status, the
  // X-Request-ID header and the details map are kept as separate fields.
  EXPECT_EQ(se->code, "E1");
  EXPECT_EQ(se->status, 500);
  EXPECT_EQ(se->request_id, "abc");
  EXPECT_EQ(se->details, (std::map<std::string, std::string>{{"k", "v"}}));
}

TEST_F(RequestCoreTest, TimeoutAndTransportFailures) {
  // The server holds its answer until the call is over, so the call can only
  // end on its own time-out: had it waited for the answer, it would have
  // got it, a success, a minute later. No clock is read, so a loaded machine
  // cannot fail this.
  auto c = NewClient(server.URL(), {sdk::WithTimeout(200ms)});
  // The gate the handler waits on. Nothing opens it until Do has returned.
  Gate answered;
  // The handler blocks in Wait, so no reply can come while the client is waiting.
  server.ReplyWith([answered](const httplib::Request&, httplib::Response& res) {
    answered.Wait();
    res.set_content("{}", "application/json");
  });
  // This call can return only through the 200 ms time-out.
  Err e = c->Do(CallContext::Background(), "GET", "/slow", "", nullptr, nullptr);
  // Opening the gate now releases the held handler.
  answered.Open();
  EXPECT_EQ(Text(e), "[ErrTimeout] request timeout");
  auto* se = As<sdk::Error>(e);
  ASSERT_NE(se, nullptr);
  // A time-out has no HTTP status, so status is 0.
  EXPECT_EQ(se->status, 0);
  // The request reached the server before the client gave up.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/slow");

  // A context already done sends nothing and keeps its own error.
  auto [cancelled, cancel] = CallContext::Background().WithCancel();
  cancel();
  size_t before = server.requests().size();
  // Do checks the context before sending and returns ErrContextCanceled itself, unwrapped.
  EXPECT_EQ(c->Do(cancelled, "GET", "/x", "", nullptr, nullptr), sdk::ErrContextCanceled);
  // The pause gives a request sent by mistake time to be recorded before the count is compared.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.requests().size(), before);

  // A refused connection is the transport's own error, not a time-out.
  auto refused = NewClient("http://127.0.0.1:1");
  e = refused->Do(CallContext::Background(), "POST", "/x", "", nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(As<sdk::Error>(e), nullptr) << Text(e);

  // Only http and https are spoken.
  auto file = NewClient("file:///etc");
  e = file->Do(CallContext::Background(), "GET", "/passwd", "", nullptr, nullptr);
  ASSERT_NE(e, nullptr);

  // An endpoint of slashes only becomes empty and fails at send time.
  auto empty = NewClient("///");
  EXPECT_NE(empty->Do(CallContext::Background(), "GET", "/x", "", nullptr, nullptr), nullptr);
}

TEST_F(RequestCoreTest, HugeTimeOutIsNoBoundNotAnInstantTimeOut) {
  // Adding the largest nanosecond count to a clock reading would overflow. The call must still
  // succeed, treating the value as no bound at all.
  auto c = NewClient(server.URL(), {sdk::WithTimeout(std::chrono::nanoseconds::max())});
  server.Reply(200, R"({"code":0})");
  // Comparing Text rather than the pointer shows any error's text when the check fails.
  EXPECT_EQ(Text(c->Do(CallContext::Background(), "GET", "/x", "", nullptr, nullptr)), "<nil>");
  EXPECT_EQ(server.requests().size(), 1u);
  // The same holds for the head wait of a stream.
  server.Reply(200, "event: x\n\n");
  sdk::StreamResponse resp;
  EXPECT_EQ(Text(c->DoStream(CallContext::Background(), "GET", "/s", "", nullptr, &resp)), "<nil>");
  // The body is closed only if one was opened, and closing it must return no error.
  if (resp.Body) {
    EXPECT_EQ(resp.Body->Close(), nullptr);
  }
}

TEST_F(RequestCoreTest, CredentialRulesAndModifierOrder) {
  std::unique_ptr<Client> plain;
  std::string seenScope;
  // The plain client gets every credential at once plus a modifier. The modifier records the
  // workspace header it sees, then tries to change Accept and both scope headers.
  ASSERT_EQ(Client::New(server.URL(),
                        {sdk::WithAPIKey("k"), sdk::WithBearerToken("t"), sdk::WithSessionCookie("s=1"),
                         sdk::WithRequestModifier([&](sdk::HttpRequest& r) {
                           // The header is looked up as "X-Workspace-ID" while the sent one is
                           // checked as "X-Workspace-Id", so header names are matched without
                           // regard to case.
                           seenScope = r.headers.Get("X-Workspace-ID");
                           r.headers.Set("Accept", "text/plain");
                           r.headers.Set("x-workspace-id", "w0");
                           r.headers.Set("x-dux-role-id", "99");
                         })},
                        &plain),
            nullptr);
  // A personal-access-token client sends only its key; a custom header may
  // still add what the credential step removed.
  auto pat = NewClient(server.URL(), {sdk::WithHeader("authorization", "Bearer custom")});
  server.Reply(200, R"({"code":0})");
  server.Reply(200, R"({"code":0})");
  ASSERT_EQ(plain->Do(CallContext::Background(), "GET", "/a", "w9", nullptr, nullptr), nullptr);
  ASSERT_EQ(pat->Do(CallContext::Background(), "GET", "/b", "", nullptr, nullptr), nullptr);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // All three credentials go out together on the plain client.
  EXPECT_EQ(reqs[0].Header("X-Api-Key"), "k");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer t");
  EXPECT_EQ(reqs[0].Header("Cookie"), "s=1");
  // The modifier's change to Accept is kept.
  EXPECT_EQ(reqs[0].Header("Accept"), "text/plain");
  // The scope headers are set again after the modifier runs. Its w0 is replaced by the call's w9,
  // and its role 99 is dropped because w9 has no mapping. seenScope shows the modifier already saw
  // w9.
  EXPECT_EQ(reqs[0].Header("X-Workspace-Id"), "w9");
  EXPECT_FALSE(reqs[0].HasHeader("X-Dux-Role-Id"));
  EXPECT_EQ(seenScope, "w9");
  EXPECT_EQ(reqs[1].Header("X-Api-Key"), "kx_pat");
  EXPECT_EQ(reqs[1].Header("Authorization"), "Bearer custom");
  // The personal-access-token client sends no session cookie.
  EXPECT_FALSE(reqs[1].HasHeader("Cookie"));
}

TEST_F(RequestCoreTest, RawRequestLeavesACancelledContextToTheTransport) {
  auto c = NewClient(server.URL());
  auto [cancelled, cancel] = CallContext::Background().WithCancel();
  // Unlike Do, DoRaw does not check the context first. The transport fails the request, and its
  // wrapped error is returned as it is.
  cancel();
  std::string buf = "b";
  // After the workspace come the body, its content type, the Accept value and the result target.
  Err e = c->DoRaw(cancelled, "POST", "/up", "", {&buf, nullptr}, "text/plain", "application/json", nullptr);
  // The text names the method as "Post" and gives the full URL.
  EXPECT_EQ(Text(e), "Post \"" + server.URL() + "/up\": context canceled");
  // Is sees through the wrapping to ErrContextCanceled, while As finds no sdk::Error.
  EXPECT_TRUE(Is(e, sdk::ErrContextCanceled));
  EXPECT_EQ(As<sdk::Error>(e), nullptr);
}

TEST_F(RequestCoreTest, ScopedHandleRefusesEmptyWorkspace) {
  auto c = NewClient(server.URL());
  sdk::workspaceService ws(c.get(), "");
  // A workspace service built with an empty ID refuses both its call and its raw call, and neither
  // sends anything.
  EXPECT_EQ(ws.Call(CallContext::Background(), "GET", "/x"), sdk::ErrWorkspaceRequired);
  std::string buf = "x";
  EXPECT_EQ(ws.DoRaw(CallContext::Background(), "POST", "/x", {&buf, nullptr}, "text/plain", "", nullptr),
            sdk::ErrWorkspaceRequired);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RequestCoreTest, RawRequestHeaders) {
  auto c = NewClient(server.URL());
  server.Reply(200, R"({"code":0})");
  server.Reply(200, R"({"code":0})");
  std::string buf = "raw-bytes";
  ASSERT_EQ(c->DoRaw(CallContext::Background(), "POST", "/up", "w", {&buf, nullptr}, "application/x-test",
                     "application/json", nullptr),
            nullptr);
  // An empty body still sends the given Content-Type, and an empty Accept argument sends no Accept
  // header.
  ASSERT_EQ(c->DoRaw(CallContext::Background(), "PUT", "/up", "w", {}, "application/x-test", "", nullptr), nullptr);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].body, "raw-bytes");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/x-test");
  EXPECT_EQ(reqs[0].Header("Accept"), "application/json");
  // The content type is sent even without a body; no Accept when none is given.
  EXPECT_EQ(reqs[1].Header("Content-Type"), "application/x-test");
  EXPECT_FALSE(reqs[1].HasHeader("Accept"));
  EXPECT_EQ(reqs[1].body, "");
}

TEST_F(RequestCoreTest, RequestsThatCannotBeCreatedAreNeverSent) {
  // Each case pairs an endpoint and a method with the full error. Construction accepts all of
  // them; the failure comes when the request is created, under the prefix "create product
  // request".
  struct Case {
    std::string endpoint;
    std::string method;
    std::string want;
  };
  // base is the mock server's URL, so in the rows built on it the path is at fault, not the host.
  const std::string base = server.URL();
  const Case cases[] = {
      {"http://[::1", "GET", R"(create product request: parse "http://[::1/x": missing ']' in host)"},
      {"http://h:80a", "GET", R"(create product request: parse "http://h:80a/x": invalid port ":80a" after host)"},
      {"http://[::1]:z", "GET", R"(create product request: parse "http://[::1]:z/x": invalid port ":z" after host)"},
      {"http://a b", "GET", R"(create product request: parse "http://a b/x": invalid character " " in host name)"},
      {"http://h%41", "GET", R"(create product request: parse "http://h%41/x": invalid URL escape "%41")"},
      {base + "/%zz", "GET", "create product request: parse \"" + base + "/%zz/x\": invalid URL escape \"%zz\""},
      {base + "/a%4", "GET", "create product request: parse \"" + base + "/a%4/x\": invalid URL escape \"%4/\""},
      {"http://u{@h", "GET", R"(create product request: parse "http://u{@h/x": net/url: invalid userinfo)"},
      {"127.0.0.1:1", "GET",
       R"(create product request: parse "127.0.0.1:1/x": first path segment in URL cannot contain colon)"},
      {":8050", "GET", R"(create product request: parse ":8050/x": missing protocol scheme)"},
      {base, "BAD METHOD", R"(create product request: net/http: invalid method "BAD METHOD")"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.endpoint + " " + tc.method);
    auto c = NewClient(tc.endpoint);
    // The call's path "/x" is joined to the endpoint, so every quoted URL ends in "/x". In "a%4"
    // the incomplete escape runs into that slash, giving "%4/".
    EXPECT_EQ(Text(c->Do(CallContext::Background(), tc.method, "/x", "", nullptr, nullptr)), tc.want);
  }
  // The raw request names itself.
  auto raw = NewClient("http://h:80a");
  std::string buf = "b";
  EXPECT_EQ(Text(raw->DoRaw(CallContext::Background(), "POST", "/x", "", {&buf, nullptr}, "text/plain",
                            "application/json", nullptr)),
            R"(create product raw request: parse "http://h:80a/x": invalid port ":80a" after host)");
  // A body the writer refuses is never sent either.
  auto c = NewClient(base);
  // NaN has no JSON form, so marshalling the body fails before any request exists.
  json::Any nan = json::Any::Double(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Text(c->Do(CallContext::Background(), "POST", "/x", "", &nan, nullptr)),
            "marshal product request body: json: unsupported value: NaN");
  // No call so far has reached the server.
  EXPECT_TRUE(server.requests().empty());

  // What the parser accepts goes out: escapes in the path and a fragment.
  server.Reply(200, R"({"code":0})");
  // The path escape goes out as written, and the fragment is dropped from the target.
  ASSERT_EQ(c->Do(CallContext::Background(), "GET", "/a%20b#f", "", nullptr, nullptr), nullptr);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/a%20b");
}

// Stands in for the result types of other areas that the envelope rules
// treat apart: one that must arrive in an envelope, one that is an empty
// list when the data is missing.
class ProbeTarget : public sdk::ResultTarget {
 public:
  // strict is what RequiresEnvelope returns. emptyOnMissing is the answer AcceptMissingData gives.
  ProbeTarget(bool strict, bool emptyOnMissing) : strict_(strict), emptyOnMissing_(emptyOnMissing) {}
  // Records the label and the data it was given, so a case shows whether the envelope's data
  // ("data:") or the whole body ("response:") was decoded. It never fails.
  Err Decode(std::string_view data, std::string_view label) override {
    decoded = std::string(label) + ":" + std::string(data);
    return nullptr;
  }
  bool RequiresEnvelope() const override { return strict_; }
  // Also sets madeEmpty, so a case can tell that the hook was asked and agreed.
  bool AcceptMissingData() override {
    madeEmpty = emptyOnMissing_;
    return emptyOnMissing_;
  }
  // Stays empty when Decode is never called.
  std::string decoded;
  bool madeEmpty = false;

 private:
  bool strict_, emptyOnMissing_;
};

TEST_F(RequestCoreTest, EnvelopeRequiredAndEmptyOnMissingData) {
  auto c = NewClient(server.URL());
  struct Case {
    const char* name;
    bool strict, emptyOnMissing;
    std::string body;
    std::string wantErr;
    std::string wantDecoded;
    bool wantEmpty;
  };
  // A strict target refuses a body that is not an object, as with an array or broken JSON ("not a
  // valid envelope"). It also refuses an object without a code, and null ("missing envelope"). An
  // empty body passes with nothing decoded. A plain target takes a bare array as the whole
  // response. When data is absent or null, AcceptMissingData decides: true leaves an empty result,
  // false gives "missing data" with the envelope's details kept.
  const Case cases[] = {
      {"array, strict", true, false, "[1]",
       "[ErrResponseInvalid] product response is not a valid envelope (request_id: rq)", "", false},
      {"invalid JSON, strict", true, false, "{",
       "[ErrResponseInvalid] product response is not a valid envelope (request_id: rq)", "", false},
      {"object, strict", true, false, R"({"runtimes":[]})",
       "[ErrResponseInvalid] product response is missing envelope (request_id: rq)", "", false},
      {"null, strict", true, false, "null",
       "[ErrResponseInvalid] product response is missing envelope (request_id: rq)", "", false},
      {"envelope, strict", true, false, R"({"code":0,"data": {"runtimes":[]} })", "", R"(data:{"runtimes":[]})", false},
      {"empty body, strict", true, false, "", "", "", false},
      {"array, plain", false, false, "[1, 2]", "", "response:[1, 2]", false},
      {"null data, empty list", false, true, R"({"code":"200","data":null})", "", "", true},
      {"no data, empty list", false, true, R"({"code":0,"msg":"m"})", "", "", true},
      {"no data, needs data", false, false, R"({"code":0,"details":{"k":"v"}})",
       "[ErrResponseInvalid] product response envelope missing data (request_id: rq)", "", false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Every reply carries request ID rq, which each error text ends with.
    server.Reply(ScriptedResponse{200, tc.body, "application/json", {{"X-Request-ID", "rq"}}});
    // A fresh target for each case, so decoded and madeEmpty start empty.
    ProbeTarget target(tc.strict, tc.emptyOnMissing);
    Err e = c->Do(CallContext::Background(), "GET", "/r", "", nullptr, &target);
    EXPECT_EQ(Text(e), tc.wantErr.empty() ? "<nil>" : tc.wantErr);
    EXPECT_EQ(target.decoded, tc.wantDecoded);
    EXPECT_EQ(target.madeEmpty, tc.wantEmpty);
    // Details are checked only for the one row whose envelope carries them.
    if (auto* se = As<sdk::Error>(e); se != nullptr && std::string(tc.name) == "no data, needs data") {
      EXPECT_EQ(se->details, (std::map<std::string, std::string>{{"k", "v"}}));
    }
  }
}

TEST_F(RequestCoreTest, NullDetailReadsAsEmptyText) {
  auto c = NewClient(server.URL());
  // "a" appears twice in details, the second time as null. The later one wins, null reads as empty
  // text, and the map comes back ordered by key.
  server.Reply(ScriptedResponse{500, R"({"msg":"m","details":{"a":"1","b":"2","a":null}})", "application/json", {}});
  Err e = c->Do(CallContext::Background(), "GET", "/r", "", nullptr, nullptr);
  auto* se = As<sdk::Error>(e);
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->details, (std::map<std::string, std::string>{{"a", ""}, {"b", "2"}}));
}

TEST(ClientConstruction, OnlyRealWhiteSpaceMakesATokenMalformed) {
  // A lead byte followed by a non-continuation byte is no space character.
  std::unique_ptr<Client> c;
  // The literal is split after "\x80" because a hex escape takes every hex digit that follows.
  // Written as "\x80A" it would be one escape, not the byte 0x80 followed by "A".
  EXPECT_EQ(Client::NewWithPersonalAccessToken("http://h",
                                               "kx\xE2\x80"
                                               "A",
                                               {}, &c),
            nullptr);
  // The same broken sequence, now at the start of the token.
  EXPECT_EQ(Client::NewWithPersonalAccessToken("http://h",
                                               "\xE2\x80"
                                               "Akx",
                                               {}, &c),
            nullptr);
  // A complete three-byte sequence that the check counts as white space is refused.
  EXPECT_EQ(Client::NewWithPersonalAccessToken("http://h", "kx\xE2\x80\x8A", {}, &c),
            sdk::ErrMalformedPersonalAccessToken);
}

TEST(ErrorCatalogue, IdentityAndText) {
  // A catalogue error's text has the form "[code] message".
  EXPECT_EQ(sdk::ErrIDRequired->Text(), "[ErrIDRequired] id is required");
  // Each NewTimeoutError call makes a new error object. Two of them are unequal as pointers,
  // though their texts match; errors are compared as pointers throughout this file.
  Err a = sdk::NewTimeoutError(), b = sdk::NewTimeoutError();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Text(), b->Text());
  // duplicateNameError builds its message from the kind and the name and keeps both as details.
  Err dup = sdk::duplicateNameError("workspace", "w1");
  auto* se = As<sdk::Error>(dup);
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->code, "ErrDuplicateName");
  EXPECT_EQ(se->message, "workspace name is not unique: w1");
  EXPECT_EQ(se->details, (std::map<std::string, std::string>{{"kind", "workspace"}, {"name", "w1"}}));
}

}  // namespace
}  // namespace dux::testing

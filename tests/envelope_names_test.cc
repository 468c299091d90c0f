// The envelope's members are found by the names they read as: spelled with
// escapes, in another case (once exact names make it an envelope), or with a
// letter that folds to an ASCII one, a reply prints what its plain spelling
// prints, fails as it fails, for every kind of result a word prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/api_case.h"
#include "support/cli_test.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

class EnvelopeNamesTest : public CliTest {};

TEST_F(EnvelopeNamesTest, EscapedNamesReadAsTheirPlainSpelling) {
  struct Word {
    std::vector<std::string> args;
    std::string data;
  };
  const std::vector<Word> words = {
      // A record with a held list; a plain-reader bare list; free-form data;
      // a bare list of templates; a page of SDK structures.
      {{"workspace", "list"}, R"({"workspaces":[{"id":"w1","name":"a <b>"},{"id":"w2"}],"total":2})"},
      {{"compute", "list", "--workspace-id", "w1"}, R"([{"id":"r1","cpu":2},null])"},
      {{"agent", "resource-get", "--resource", "r", "--workspace-id", "w1"}, R"({"b":[1,2.50,{"y":null}],"a":"x"})"},
      {{"workflow", "workflow-templates", "--workspace-id", "w1"}, R"([{"id":1,"name":"t"},{"is_builtin":true}])"},
      {{"agent", "list-callback-rules", "--workspace-id", "w1"}, R"({"items":[{"id":"c1"}],"total":1})"},
  };
  // The envelope's head, before the data, in each spelling.
  const std::vector<std::string> plain = {R"({"code":0,"msg":"ok","data":)", R"({"code":"E7","msg":"down","data":)"};
  const std::vector<std::vector<std::string>> spellings = {
      {R"({"\u0063ode":0,"m\u0073g":"ok","\u0064\u0061\u0074\u0061":)",
       R"({"co\u0064e":"E7","\u006Dsg":"down","dat\u0061":)"},
      // Another case, past the exact names that make it an envelope.
      {R"({"\u0063ode":0,"msg":"ok","D\u0041TA":)", R"({"code":"E7","details":null,"M\u0053G":"down","Data":)"},
      // LONG S folds to s; a name that is not one of the envelope's, escaped
      // or not, is passed over; the last of a name given twice wins.
      {"{\"code\":0,\"m\xC5\xBFg\":\"ok\",\"\\u0078\":[1],\"data\":0,\"\\u0064ata\":",
       "{\"code\":0,\"\\u0063ode\":\"E7\",\"m\\u017fg\":\"down\",\"data\":"},
  };
  for (const Word& w : words) {
    for (size_t kind = 0; kind < plain.size(); ++kind) {
      SCOPED_TRACE(Join(w.args) + (kind == 0 ? "" : ", an error"));
      server.Reply(200, plain[kind] + w.data + "}");
      const CliResult want = RunAPI(w.args);
      EXPECT_EQ(want.status, kind == 0 ? 0 : 1) << want.err;
      if (kind == 1) {
        EXPECT_EQ(want.err, "Error: [E7] down\n");
      }
      for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling[kind]);
        server.Reply(200, spelling[kind] + w.data + "}");
        const CliResult r = RunAPI(w.args);
        EXPECT_EQ(r.status, want.status);
        EXPECT_EQ(r.err, want.err);
        EXPECT_EQ(r.out, want.out);
      }
    }
  }
  EXPECT_EQ(server.pending(), 0u);
}

}  // namespace
}  // namespace dux::testing

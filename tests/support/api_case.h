// Case tables for a command group end to end: each row sets up the
// configuration file and the server's answers, runs one command line and
// checks every request it sent and everything it printed.
#ifndef DUX_TESTS_SUPPORT_API_CASE_H_
#define DUX_TESTS_SUPPORT_API_CASE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/call_context.h"
#include "product-sdk/client.h"
#include "product-sdk/errors.h"
#include "support/cli_test.h"
#include "support/mock_server.h"

namespace dux::testing {

/// What a workspace-scoped word prints, with status 1 and nothing sent,
/// when no workspace is given or configured.
inline constexpr char kNoWorkspace[] =
    "Error: workspace-id is required (set with: dux-cli config set-workspace <id> or use "
    "--workspace-id)\n";

/// A configuration file naming workspace w1 and, for it, current role 12:
/// what a role-scoped word sends without options of its own.
inline constexpr char kRoleConfig[] = R"({"workspace_id":"w1","workspace_current_role_ids":{"w1":"12"}})";

/// A database connection as GET /user/me/db-connection answers it (`account
/// db-connection`, `workspace get-db-connection`), members spelt either way,
/// and how it prints: the password as received, the writer escaping < > &
/// as usual.
inline constexpr char kDBConnectionData[] =
    R"({"host":"db.internal","port":5432,"database":"ws_w1","account_name":"acct",)"
    R"("username":"u1","password":"pa<ss>&1","sessionInitSqls":["SET ROLE r1","SET x=1"],)"
    R"("effectiveRoleId":"12","effective_role_db_role":"r1","effectiveRoleSource":"mapping",)"
    R"("effectiveRoleVersion":"3"})";
inline constexpr char kDBConnectionOut[] = R"({
  "host": "db.internal",
  "port": 5432,
  "database": "ws_w1",
  "account_name": "acct",
  "username": "u1",
  "password": "pa\u003css\u003e\u00261",
  "session_init_sqls": [
    "SET ROLE r1",
    "SET x=1"
  ],
  "effective_role_id": "12",
  "effective_role_db_role": "r1",
  "effective_role_source": "mapping",
  "effective_role_version": "3"
}
)";

/// The product API's success envelope around `data` (JSON text).
std::string Envelope(const std::string& data);
/// A response with this status and body, sent as JSON.
ScriptedResponse Response(int status, std::string body);
/// A 200 response carrying `data` in the success envelope.
ScriptedResponse Ok(const std::string& data);

/// What a word prints when a member of its --json input has the wrong type:
/// "Error: parse --json: json: cannot unmarshal <what> into Go struct field
/// <field> of type <type>\n", e.g. ("number 1.5", "Spec.Count", "int64").
std::string JSONFieldError(const std::string& what, const std::string& field, const std::string& type);
/// The same for the whole input: "... cannot unmarshal <what> into Go value
/// of type <type>\n".
std::string JSONValueError(const std::string& what, const std::string& type);

/// The words of a command line joined by single spaces, for traces.
std::string Join(const std::vector<std::string>& args);

/// What one request must look like. An empty workspace means the call is
/// unscoped and must carry no workspace header; an empty role means no role
/// header; a body of nullopt means no body and no Content-Type.
struct ExpectedRequest {
  ExpectedRequest(std::string method, std::string target, std::string workspace,
                  std::optional<std::string> body = std::nullopt, std::string role = "")
      : method(std::move(method)),
        target(std::move(target)),
        workspace(std::move(workspace)),
        body(std::move(body)),
        role(std::move(role)) {}
  std::string method;
  std::string target;
  std::string workspace;
  std::optional<std::string> body;
  std::string role;
};

/// Checks a request as RunAPI sends it: the method, the exact target, the
/// API key and Accept headers, the scope, no other credentials, the body.
void ExpectRequest(const RecordedRequest& got, const ExpectedRequest& want);

struct ApiCase {
  std::string name;
  std::string config;             // content of ~/.dux-cli.json; "" for no file
  std::vector<std::string> args;  // after "-endpoint <mock> -api-key kx_test"
  std::vector<ScriptedResponse> replies;
  std::vector<ExpectedRequest> requests;  // exactly these, in order
  std::string out;
  std::string err;
  int status = 0;
};

/// One call of an SDK service and what it must do: send exactly one
/// request like this one (answered with `data` in the success envelope) and
/// succeed, or, with `want` set, return that error and send nothing. The
/// body works as in ExpectedRequest.
struct SdkCall {
  std::string name;
  std::function<Err()> call;
  std::string method;
  std::string target;
  std::optional<std::string> body;
  std::string data = "{}";
  Err want = nullptr;
};

/// A command line whose one 200 reply must fail it: status 1, nothing on
/// standard output, exactly this on standard error.
struct FailureCase {
  std::vector<std::string> args;  // after the group word, before --workspace-id ws1
  std::string body;
  std::string err;
};

/// A command line that must be refused before anything is sent: status 1,
/// nothing on standard output, exactly this on standard error.
struct RefusalCase {
  std::vector<std::string> args;  // after the prefix
  std::string err;
};

/// The help text one word of a group prints.
struct WordUsage {
  std::string word;
  std::string text;
};

/// The help texts of a group's words kept one after the other in one text,
/// split at each "Usage: dux-cli <group> " head; the word follows the head.
std::vector<WordUsage> SplitWordUsages(const std::string& group, const std::string& all);

class ApiCaseTest : public CliTest {
 protected:
  void SetUp() override;

  /// An SDK client of the mock server with the key "kx_test", for the tests
  /// of the services underneath the words, and the context of their calls.
  std::unique_ptr<sdk::Client> client;
  const sdk::CallContext bg = sdk::CallContext::Background();

  /// Runs each row in turn against the same server; every scripted
  /// response must be used.
  void RunCases(const std::vector<ApiCase>& cases);

  /// Runs each call in turn; each request must carry the API key
  /// "kx_test", this workspace ("" for none) and no role.
  void ExpectCalls(const std::string& workspace, const std::vector<SdkCall>& calls);

  /// The group's text, status 0 and nothing sent, both for the group word
  /// alone and for a help switch after `some_word`, which needs no
  /// credentials. The group text is tests/testdata/usage/<group>.txt.
  void ExpectGroupUsage(const std::string& group, const std::string& some_word);

  /// For each word: "-help" prints its text with status 0; an option the
  /// word does not define prints the parser's line before the same text,
  /// status 2. Nothing is sent.
  void ExpectWordUsages(const std::string& group, const std::vector<WordUsage>& words);

  /// Runs "<group> <args> --workspace-id ws1" once per case against a 200
  /// reply with the case's body.
  void ExpectFailures(const std::string& group, const std::vector<FailureCase>& cases);

  /// Runs prefix + args once per case; no case may send a request.
  void ExpectRefused(const std::vector<std::string>& prefix, const std::vector<RefusalCase>& cases);

  /// "<group> <word> <tail>" for each word: the word is unknown to the
  /// group (status 1) and nothing is sent.
  void ExpectUnknownWords(const std::string& group, const std::vector<std::string>& words,
                          const std::vector<std::string>& tail = {});

  /// Each command line stops at the workspace resolution error, before any
  /// check of its own values, and sends nothing.
  void ExpectNoWorkspace(const std::vector<std::vector<std::string>>& commandLines);
};

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_API_CASE_H_

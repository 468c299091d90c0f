/*
 * Implements the error values: plain texts, prefixed wrappers that keep their cause, exit
 * requests, the SDK's structured Error, and the predefined catalogue. Wrappers link errors into a
 * chain through Cause. Is walks that chain comparing pointers, so a catalogue value is found by
 * identity anywhere beneath a Wrap. Error::Text is the printed form of SDK errors, with every part
 * that comes from outside escaped. The catalogue values are built once at namespace scope and
 * shared by every caller.
 */
#include "product-sdk/errors.h"

#include <cstring>

#include "product-sdk/terminal_text.h"

namespace dux {
namespace {

// The end of any chain: Cause keeps the base default of null, so Is and As stop here.
class TextError : public ErrorValue {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

class WrappedError : public ErrorValue {
 public:
  WrappedError(std::string prefix, Err cause) : prefix_(std::move(prefix)), cause_(std::move(cause)) {}
  // With a null cause the text is just the prefix, e.g. Wrap("reading config: ", nullptr) prints
  // "reading config: ".
  std::string Text() const override { return prefix_ + (cause_ ? cause_->Text() : std::string()); }
  // Exposes the cause so that Is and As can continue down the chain.
  Err Cause() const override { return cause_; }

 private:
  std::string prefix_;
  Err cause_;
};

}  // namespace

Err Errorf(std::string text) { return std::make_shared<TextError>(std::move(text)); }
Err Wrap(std::string prefix, Err cause) { return std::make_shared<WrappedError>(std::move(prefix), std::move(cause)); }
// status is passed to ExitRequest unchanged. Its Text is empty, so nothing more is printed.
Err ExitWith(int status) { return std::make_shared<ExitRequest>(status); }

std::string ErrnoText(int errnum) {
  std::string text = std::strerror(errnum);
  // Only a capital that starts a word is lowered: an all-capital
  // abbreviation at the start keeps its form.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Err PathError(std::string_view op, const std::string& path, int errnum) {
  // For example, PathError("open", "a.txt", ENOENT) gives "open a.txt: " followed by
  // ErrnoText(ENOENT).
  return Errorf(std::string(op) + " " + path + ": " + ErrnoText(errnum));
}

bool Is(const Err& err, const Err& target) {
  for (Err e = err; e != nullptr; e = e->Cause()) {
    // This compares pointers, not codes: two separately built errors with the same code never
    // match, so only shared catalogue values can be found this way.
    if (e == target) return true;
  }
  return false;
}

namespace sdk {

// Code, message and request ID mostly come from a server or a proxy: none
// of them may drive the terminal the error is printed on.
std::string Error::Text() const {
  // For example, code "ErrTimeout" and message "request timeout" with no request ID print as
  // "[ErrTimeout] request timeout".
  std::string s = "[" + EscapeControls(code) + "] " + EscapeControls(message);
  // When the request ID is empty, the whole part is left out rather than printed as empty
  // parentheses.
  if (!request_id.empty()) s += " (request_id: " + EscapeControls(request_id) + ")";
  return s;
}

Err NewError(std::string code, std::string message, int status, std::string request_id,
             std::map<std::string, std::string> details) {
  return std::make_shared<Error>(std::move(code), std::move(message), status, std::move(request_id),
                                 std::move(details));
}

Err duplicateNameError(const std::string& kind, const std::string& name) {
  // Built fresh on each call with status 0 and no request ID, so callers match it by its code or
  // details, not by Is.
  return NewError("ErrDuplicateName", kind + " name is not unique: " + name, 0, {}, {{"kind", kind}, {"name", name}});
}

// Also a fresh value each time, so Is against another timeout error is false; compare the code
// instead.
Err NewTimeoutError() { return NewError("ErrTimeout", "request timeout"); }

// #name makes the variable's own name the code, so ErrNameRequired carries code "ErrNameRequired"
// and message "name is required". Each value is built once and returned by identity.
#define DUX_PREDEFINED(name, message) const Err name = NewError(#name, message)

DUX_PREDEFINED(ErrAPIKeyRequired, "api key is required");
DUX_PREDEFINED(ErrActionRequired, "action is required");
DUX_PREDEFINED(ErrAddressRequired, "address is required");
DUX_PREDEFINED(ErrAgentRequired, "agent_code or agent_id is required");
DUX_PREDEFINED(ErrAuthRequired, "api key, token, or session cookie is required");
DUX_PREDEFINED(ErrCPURequired, "cpu is required");
DUX_PREDEFINED(ErrColumnsRequired, "columns are required");
DUX_PREDEFINED(ErrConfigRequired, "config is required");
DUX_PREDEFINED(ErrConnectorFileIDRequired, "conn_file_id is required");
DUX_PREDEFINED(ErrConnectorIDRequired, "connector id is required");
DUX_PREDEFINED(ErrCurrentRoleInvalid, "current role id must be a canonical positive int64");
DUX_PREDEFINED(ErrDSLYAMLRequired, "dsl_yaml is required");
DUX_PREDEFINED(ErrDatabaseRenameUnsupported, "database rename is not supported by the product API");
DUX_PREDEFINED(ErrDatabaseRequired, "database is required");
DUX_PREDEFINED(ErrDefaultRoleNotAssigned, "default role must be included in assigned roles");
DUX_PREDEFINED(ErrDefaultRoleRequired, "default role id is required");
DUX_PREDEFINED(ErrDescriptionRequired, "description is required");
DUX_PREDEFINED(ErrEndpointRequired, "product endpoint is required");
DUX_PREDEFINED(ErrEntriesRequired, "entries are required");
DUX_PREDEFINED(ErrFileIDRequired, "file id is required");
DUX_PREDEFINED(ErrFileIDsRequired, "file ids are required");
DUX_PREDEFINED(ErrIDRequired, "id is required");
DUX_PREDEFINED(ErrIdentifierRequired, "identifier is required");
DUX_PREDEFINED(ErrInputSchemaRequired, "input_schema is required");
DUX_PREDEFINED(ErrInvitationContactConflict, "email, mobile number, and github login cannot be combined");
DUX_PREDEFINED(ErrInvitationContactRequired, "exactly one invitation contact is required");
DUX_PREDEFINED(ErrInvitationGitHubLoginInvalid,
               "github login must be 1-39 letters, digits, or hyphens and cannot start or end with a hyphen");
DUX_PREDEFINED(ErrInvitationMobileNumberInvalid, "invitation mobile number must be an 11-digit mainland China number");
DUX_PREDEFINED(ErrJSONRPCInvalid, "jsonrpc must be 2.0");
DUX_PREDEFINED(ErrKeyRequired, "key is required");
DUX_PREDEFINED(ErrKindRequired, "kind is required");
DUX_PREDEFINED(ErrMalformedPersonalAccessToken, "personal access token must be a single raw header value");
DUX_PREDEFINED(ErrMemoryRequired, "memory_gib is required");
DUX_PREDEFINED(ErrMessageIDRequired, "message_id is required");
DUX_PREDEFINED(ErrMethodInvalid, "method is invalid");
DUX_PREDEFINED(ErrMethodRequired, "method is required");
DUX_PREDEFINED(ErrModeRequired, "mode is required");
DUX_PREDEFINED(ErrModelsRequired, "models are required");
DUX_PREDEFINED(ErrNameRequired, "name is required");
DUX_PREDEFINED(ErrOutputSchemaRequired, "output_schema is required");
DUX_PREDEFINED(ErrPathInvalid, "path is invalid");
DUX_PREDEFINED(ErrPathRequired, "path is required");
DUX_PREDEFINED(ErrPayloadRequired, "payload is required");
DUX_PREDEFINED(ErrPersonalAccessTokenAuthConflict,
               "personal access token clients cannot use bearer tokens or session cookies");
DUX_PREDEFINED(ErrQueryIDRequired, "query_id is required");
DUX_PREDEFINED(ErrQueryRequired, "query is required");
DUX_PREDEFINED(ErrRerunContractHashRequired, "expected_rerun_contract_hash is required");
DUX_PREDEFINED(ErrSQLRequired, "sql is required");
DUX_PREDEFINED(ErrServiceNameRequired, "service_name is required");
DUX_PREDEFINED(ErrSourceConfigRequired, "source_config is required");
DUX_PREDEFINED(ErrSourceDatabaseIDRequired, "source_database_id is required");
DUX_PREDEFINED(ErrSourceNodeRequired, "source_node_execution_id is required");
DUX_PREDEFINED(ErrSpecIDRequired, "spec_id is required");
DUX_PREDEFINED(ErrSpecRequired, "spec is required");
DUX_PREDEFINED(ErrStatementIDRequired, "statement_id is required");
DUX_PREDEFINED(ErrStatusRequired, "status is required");
DUX_PREDEFINED(ErrTableRequired, "table is required");
DUX_PREDEFINED(ErrTableScopeRequired, "table_scope is required");
DUX_PREDEFINED(ErrTargetWorkspaceRequired, "target_workspace_ids are required");
DUX_PREDEFINED(ErrTaskIDRequired, "task_id is required");
DUX_PREDEFINED(ErrTaskNameRequired, "task name is required");
DUX_PREDEFINED(ErrTypeRequired, "type is required");
DUX_PREDEFINED(ErrURLRequired, "url is required");
DUX_PREDEFINED(ErrVersionIDRequired, "version_id is required");
DUX_PREDEFINED(ErrVersionRequired, "version is required");
DUX_PREDEFINED(ErrVolumeIDRequired, "volume id is required");
DUX_PREDEFINED(ErrWorkbookIDRequired, "workbook_id is required");
DUX_PREDEFINED(ErrWorkerTypeConflict, "worker_type and kind must match when both are provided");
DUX_PREDEFINED(ErrWorkspaceCurrentRoleConflict, "workspace has conflicting current role ids");
DUX_PREDEFINED(ErrWorkspaceRequired, "workspace id is required");

// Built the same way as the catalogue entries, so Is finds it beneath a Wrap just the same.
DUX_PREDEFINED(ErrPathIDInvalid, "id must not be \".\" or \"..\"");

#undef DUX_PREDEFINED

}  // namespace sdk
}  // namespace dux

// Errors as values. Every fallible function returns an `Err`: null on
// success, otherwise a shared, immutable error. `Error` is the SDK's own error
// type; the predefined catalogue values are returned by identity so callers
// may compare pointers as well as codes.
#ifndef DUX_SDK_ERRORS_H_
#define DUX_SDK_ERRORS_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace dux {

class ErrorValue;

/// A shared pointer to an error, null on success. [[nodiscard]], so that a
/// dropped error does not compile silently: one ignored on purpose is cast to
/// void with the reason beside it.
class [[nodiscard]] Err {
 public:
  Err() = default;
  Err(std::nullptr_t) {}
  template <class T, class = std::enable_if_t<std::is_convertible_v<T*, const ErrorValue*>>>
  Err(std::shared_ptr<T> p) : p_(std::move(p)) {}

  explicit operator bool() const { return p_ != nullptr; }
  const ErrorValue* get() const { return p_.get(); }
  const ErrorValue* operator->() const { return p_.get(); }
  const ErrorValue& operator*() const { return *p_; }
  bool operator==(const Err& other) const = default;
  bool operator==(std::nullptr_t) const { return p_ == nullptr; }

 private:
  std::shared_ptr<const ErrorValue> p_;
};

class ErrorValue {
 public:
  virtual ~ErrorValue() = default;
  /// The text printed after "Error: ".
  virtual std::string Text() const = 0;
  /// The wrapped error, if any (the "%w" of a wrapping text).
  virtual Err Cause() const { return nullptr; }
};

/// A plain error with a fixed text.
Err Errorf(std::string text);
/// prefix + cause's text; the cause stays reachable through Cause().
Err Wrap(std::string prefix, Err cause);

/// The system's text for an errno value in the lower-case form every other
/// message of this tool uses ("no such file or directory").
std::string ErrnoText(int errnum);
/// "<op> <path>: <errno text>", the form of every failure on a named file.
Err PathError(std::string_view op, const std::string& path, int errnum);

/// True when target is err itself or anywhere in its chain of causes.
bool Is(const Err& err, const Err& target);

/// The first error of type T in the chain, or null.
template <class T>
const T* As(const Err& err) {
  for (const ErrorValue* e = err.get(); e != nullptr; e = e->Cause().get()) {
    if (auto* t = dynamic_cast<const T*>(e)) return t;
  }
  return nullptr;
}

/// Ends the process with a status and nothing more to print: the option
/// parser's help (0) and parse failures (2), whose messages are already out.
class ExitRequest : public ErrorValue {
 public:
  explicit ExitRequest(int status) : status_(status) {}
  std::string Text() const override { return {}; }
  int status() const { return status_; }

 private:
  int status_;
};
Err ExitWith(int status);

namespace sdk {

/// The SDK error {Code, Message, Status, RequestID, Details}.
class Error : public ErrorValue {
 public:
  Error(std::string code, std::string message, int status = 0, std::string request_id = {},
        std::map<std::string, std::string> details = {})
      : code(std::move(code)),
        message(std::move(message)),
        status(status),
        request_id(std::move(request_id)),
        details(std::move(details)) {}
  std::string Text() const override;

  const std::string code;
  const std::string message;
  const int status;
  const std::string request_id;
  const std::map<std::string, std::string> details;
};

Err NewError(std::string code, std::string message, int status = 0, std::string request_id = {},
             std::map<std::string, std::string> details = {});

/// ErrDuplicateName: "<kind> name is not unique: <name>" with kind and name as details.
Err duplicateNameError(const std::string& kind, const std::string& name);

/// The built-at-the-failure-site time-out error.
Err NewTimeoutError();

// The predefined catalogue, sorted by name.
extern const Err ErrAPIKeyRequired;
extern const Err ErrActionRequired;
extern const Err ErrAddressRequired;
extern const Err ErrAgentRequired;
extern const Err ErrAuthRequired;
extern const Err ErrCPURequired;
extern const Err ErrColumnsRequired;
extern const Err ErrConfigRequired;
extern const Err ErrConnectorFileIDRequired;
extern const Err ErrConnectorIDRequired;
extern const Err ErrCurrentRoleInvalid;
extern const Err ErrDSLYAMLRequired;
extern const Err ErrDatabaseRenameUnsupported;
extern const Err ErrDatabaseRequired;
extern const Err ErrDefaultRoleNotAssigned;
extern const Err ErrDefaultRoleRequired;
extern const Err ErrDescriptionRequired;
extern const Err ErrEndpointRequired;
extern const Err ErrEntriesRequired;
extern const Err ErrFileIDRequired;
extern const Err ErrFileIDsRequired;
extern const Err ErrIDRequired;
extern const Err ErrIdentifierRequired;
extern const Err ErrInputSchemaRequired;
extern const Err ErrInvitationContactConflict;
extern const Err ErrInvitationContactRequired;
extern const Err ErrInvitationGitHubLoginInvalid;
extern const Err ErrInvitationMobileNumberInvalid;
extern const Err ErrJSONRPCInvalid;
extern const Err ErrKeyRequired;
extern const Err ErrKindRequired;
extern const Err ErrMalformedPersonalAccessToken;
extern const Err ErrMemoryRequired;
extern const Err ErrMessageIDRequired;
extern const Err ErrMethodInvalid;
extern const Err ErrMethodRequired;
extern const Err ErrModeRequired;
extern const Err ErrModelsRequired;
extern const Err ErrNameRequired;
extern const Err ErrOutputSchemaRequired;
extern const Err ErrPathInvalid;
extern const Err ErrPathRequired;
extern const Err ErrPayloadRequired;
extern const Err ErrPersonalAccessTokenAuthConflict;
extern const Err ErrQueryIDRequired;
extern const Err ErrQueryRequired;
extern const Err ErrRerunContractHashRequired;
extern const Err ErrSQLRequired;
extern const Err ErrServiceNameRequired;
extern const Err ErrSourceConfigRequired;
extern const Err ErrSourceDatabaseIDRequired;
extern const Err ErrSourceNodeRequired;
extern const Err ErrSpecIDRequired;
extern const Err ErrSpecRequired;
extern const Err ErrStatementIDRequired;
extern const Err ErrStatusRequired;
extern const Err ErrTableRequired;
extern const Err ErrTableScopeRequired;
extern const Err ErrTargetWorkspaceRequired;
extern const Err ErrTaskIDRequired;
extern const Err ErrTaskNameRequired;
extern const Err ErrTypeRequired;
extern const Err ErrURLRequired;
extern const Err ErrVersionIDRequired;
extern const Err ErrVersionRequired;
extern const Err ErrVolumeIDRequired;
extern const Err ErrWorkbookIDRequired;
extern const Err ErrWorkerTypeConflict;
extern const Err ErrWorkspaceCurrentRoleConflict;
extern const Err ErrWorkspaceRequired;

// Not part of the product API's vocabulary: refusals of this client's own
// safety checks, made before anything is sent.
extern const Err ErrPathIDInvalid;

}  // namespace sdk
}  // namespace dux

#endif  // DUX_SDK_ERRORS_H_

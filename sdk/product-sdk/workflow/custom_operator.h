// The inputs of the custom operator calls of WorkflowService: the content of
// a new operator, a test run's input, and the options of the create and
// update requests, with the bodies they make.
#ifndef DUX_SDK_WORKFLOW_CUSTOM_OPERATOR_H_
#define DUX_SDK_WORKFLOW_CUSTOM_OPERATOR_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/options.h"
#include "product-sdk/plain.h"

namespace dux::sdk {

// The members the create and update bodies share, sent under the same keys.
struct customOperatorFields {
  std::optional<std::string> kind;
  std::optional<std::string> language;
  std::optional<std::string> handler;
  std::optional<std::string> version;
  std::optional<std::string> isolationLevel;
  std::optional<std::string> code;
  std::optional<std::string> sourceFileID;
  std::optional<std::string> baseNodeID;
  std::optional<std::string> baseNodeVersion;
  json::Any bindingConfig;  // null: none
  std::optional<int64_t> catalogID;
  std::optional<int64_t> databaseID;
};

struct customOperatorOptions : customOperatorFields {
  std::optional<std::string> nodeID;
  std::optional<bool> enabled;
};
/// An optional member of the create body; a set member is sent whatever its
/// value (empty text, false and 0 included).
using CustomOperatorOption = std::function<void(customOperatorOptions&)>;
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorNodeID, std::string, nodeID);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorKind, std::string, kind);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorLanguage, std::string, language);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorHandler, std::string, handler);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorVersion, std::string, version);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorIsolationLevel, std::string, isolationLevel);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorEnabled, bool, enabled);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorCode, std::string, code);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorSourceFileID, std::string, sourceFileID);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorBaseNodeID, std::string, baseNodeID);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorBaseNodeVersion, std::string, baseNodeVersion);
/// Embedded as the value given; null sends nothing.
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorBindingConfig, json::Any, bindingConfig);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorCatalogID, int64_t, catalogID);
DUX_SDK_OPTION(CustomOperatorOption, WithCustomOperatorDatabaseID, int64_t, databaseID);

/// The content of a new custom operator. Read from JSON, a member matches a
/// JSON member of its own name in any letter case ("InputSchema", not
/// "input_schema"); numbers inside the schemas keep the value written.
struct CustomOperatorSpec {
  std::string Name;
  std::string Identifier;
  std::string Description;
  std::optional<plain::AnyMap> InputSchema;   // {} is present
  std::optional<plain::AnyMap> OutputSchema;  // {} is present

  /// Name, identifier, description, input schema, output schema: the first
  /// missing one decides. Texts are not trimmed.
  Err Validate() const;
  /// Validate, then customOperatorBody.
  Err Body(json::Any* out, const std::vector<CustomOperatorOption>& opts = {}) const;
};
Err ReadCustomOperatorSpec(const json::Value& v, CustomOperatorSpec* out);

/// The input of a test run. The wait is sent as given; the request is still
/// bounded by the client's own time-out.
struct CustomOperatorTestInput {
  std::optional<plain::AnyMap> Input;  // {} is present
  std::optional<int64_t> WaitTimeoutSeconds;

  /// A missing input is ErrInputSchemaRequired, the server's name for it.
  Err Validate() const;
  /// Validate, then {"input": ..., "wait_timeout_seconds": ...} (the wait
  /// only when set, 0 and negative values included).
  Err Body(json::Any* out) const;
};
Err ReadCustomOperatorTestInput(const json::Value& v, CustomOperatorTestInput* out);

struct customOperatorUpdateOptions : customOperatorFields {
  std::optional<std::string> name;
  std::optional<std::string> description;
  json::Any inputSchema;   // null: none
  json::Any outputSchema;  // null: none
};
/// An optional member of the update body; a set member is sent whatever its
/// value.
using CustomOperatorUpdateOption = std::function<void(customOperatorUpdateOptions&)>;
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateName, std::string, name);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateDescription, std::string, description);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateKind, std::string, kind);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateLanguage, std::string, language);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateHandler, std::string, handler);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateVersion, std::string, version);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateIsolationLevel, std::string, isolationLevel);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateInputSchema, json::Any, inputSchema);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateOutputSchema, json::Any, outputSchema);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateCode, std::string, code);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateSourceFileID, std::string, sourceFileID);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateBaseNodeID, std::string, baseNodeID);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateBaseNodeVersion, std::string, baseNodeVersion);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateBindingConfig, json::Any, bindingConfig);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateCatalogID, int64_t, catalogID);
DUX_SDK_OPTION(CustomOperatorUpdateOption, WithCustomOperatorUpdateDatabaseID, int64_t, databaseID);

/// Each option that is set; {} without any.
json::Any customOperatorUpdateBody(const std::vector<CustomOperatorUpdateOption>& opts);

}  // namespace dux::sdk

#endif  // DUX_SDK_WORKFLOW_CUSTOM_OPERATOR_H_

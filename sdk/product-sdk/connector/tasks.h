// The input specs of import-task creation and update. The methods are
// members of ConnectorService (connector.h).
//
// The specs have no JSON names of their own: read from the command line,
// their members match JSON members of the same name without regard to case.
// Absent and present-empty differ for their maps and their list.
#ifndef DUX_SDK_CONNECTOR_TASKS_H_
#define DUX_SDK_CONNECTOR_TASKS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/plain.h"

namespace dux::sdk {

struct ImportTaskCreateSpec {
  std::string SourceConnectorID;              // required
  int64_t ConfigType = 0;                     // always sent
  std::optional<plain::AnyMap> SourceConfig;  // required; {} passes
  std::string Name;                           // sent when not empty
  std::string VolumeID;                       // sent when not empty

  /// The request body, after the checks: ErrConnectorIDRequired, then
  /// ErrSourceConfigRequired.
  Err Body(json::Any* out) const;
};

struct ImportTaskUpdateSpec {
  std::string Name;                               // sent when not empty
  std::string VolumeID;                           // sent when not empty
  std::optional<plain::AnyMap> LoadModeConfig;    // sent when present, {} included
  std::optional<plain::AnyMap> FileFilterConfig;  // sent when present, {} included
  std::optional<std::vector<std::string>> URIs;   // sent when present; [] is ErrURLRequired

  /// The members to change; ErrURLRequired for a present empty URIs, then
  /// ErrSourceConfigRequired when nothing is set.
  Err Updates(json::Any* out) const;
};

Err ReadImportTaskCreateSpec(const json::Value& v, std::string_view source, ImportTaskCreateSpec* out);
Err ReadImportTaskUpdateSpec(const json::Value& v, std::string_view source, ImportTaskUpdateSpec* out);

}  // namespace dux::sdk

#endif  // DUX_SDK_CONNECTOR_TASKS_H_

// Helpers the ConnectorService files share; not part of the SDK's surface.
#ifndef DUX_SDK_CONNECTOR_INTERNAL_H_
#define DUX_SDK_CONNECTOR_INTERNAL_H_

#include <string>
#include <vector>

#include "product-sdk/connector/connector.h"
#include "product-sdk/connector/export.h"
#include "product-sdk/json.h"
#include "product-sdk/options.h"
#include "product-sdk/request_body.h"

namespace dux::sdk::connector_internal {

using options_internal::applied;

// The body builders: the options applied in order to a fresh record.
json::Any connectorDefinitionBody(const std::string& name, int64_t sourceType, int64_t usageType,
                                  const std::vector<ConnectorDefinitionOption>& opts);
json::Any connectorUpdateBody(const std::vector<ConnectorUpdateOption>& opts);
json::Any connectorPreviewBody(const std::string& connectorID, const std::string& uri,
                               const std::vector<ConnectorPreviewOption>& opts);
json::Any connectorDBBody(const std::string& connectorID, const std::string& database,
                          const std::vector<ConnectorDBOption>& opts);

/// The list bodies: each option that is set; {} without options.
json::Any exportTaskListBody(const std::vector<ExportTaskListOption>& opts);
json::Any exportTaskFilesBody(const std::vector<ExportTaskFilesOption>& opts);

}  // namespace dux::sdk::connector_internal

#endif  // DUX_SDK_CONNECTOR_INTERNAL_H_

// The SDK's own structures of the structured-source calls, and the option
// of source-database browsing. The methods are members of ConnectorService
// (connector.h).
//
// These are SDK structures, not product records: requests are written in
// member order under their JSON names, results are read with the plain
// reader (members it does not know are ignored). Raw JSON members hold the
// JSON text exactly as it came, "" when absent.
#ifndef DUX_SDK_CONNECTOR_SOURCES_H_
#define DUX_SDK_CONNECTOR_SOURCES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/options.h"

namespace dux::sdk {

struct connectorDBOptions {
  std::optional<std::string> schema;
};
using ConnectorDBOption = std::function<void(connectorDBOptions&)>;
/// Sends "schema", the empty text included.
DUX_SDK_OPTION(ConnectorDBOption, WithConnectorDBSchema, std::string, schema);

/// One object of a structured source.
struct StructuredSourceRef {
  std::string ConnectorID;  // "connector_id"
  std::string SourceType;   // "source_type"
  std::string Database;     // "database"
  std::string Schema;       // "schema", left out when empty
  std::string Table;        // "table", left out when empty
  std::string Collection;   // "collection", left out when empty
};

struct StructuredSourceObjectsRequest {
  std::string ConnectorID;  // "connector_id", required
  std::string SourceType;   // "source_type", required
  std::string Database;     // "database", required
  std::string Schema;       // "schema", left out when empty
};

struct StructuredSourceSchemaRequest {
  std::string ConnectorID;  // "connector_id", required
  StructuredSourceRef Source;
  std::optional<int32_t> MongoSampleLimit;  // "mongo_sample_limit", 0 included
};

struct StructuredBackfillStartResolveRequest {
  std::string ConnectorID;  // "connector_id", required
  StructuredSourceRef Source;
  std::string Watermark;         // raw JSON, left out when empty
  std::string StartMode;         // "start_mode", required
  std::string CustomStartValue;  // raw JSON, left out when empty
};

struct StructuredSourceCapabilities {
  bool ListDatabases = false;
  bool ListSchemas = false;
  bool ListTables = false;
  bool DescribeSchema = false;
  bool Sample = false;
  bool BackfillStartResolve = false;
  bool HivePartitions = false;
  bool MongodbFlatten = false;
};

struct StructuredSourceDescriptor {
  std::string ConnectorID;
  std::string ConnectorName;
  std::string SourceType;
  bool Enabled = false;
  std::string DisabledReason;
  std::string CapabilityProfileHash;  // left out when empty
  StructuredSourceCapabilities Capabilities;
};

struct StructuredSourceNamedRef {
  std::string Name;
  std::string DisplayName;
};

struct StructuredSourceObject {
  std::string Database;  // each left out when empty,
  std::string Schema;
  std::string Table;
  std::string Collection;
  std::string DisplayName;
  std::string ObjectKind;  // but this one
};

// Absent lists are written as null.
struct StructuredSourceListResult {
  std::optional<std::vector<StructuredSourceDescriptor>> Sources;
};

struct StructuredSourceDatabasesResult {
  std::optional<std::vector<StructuredSourceNamedRef>> Databases;
  std::optional<std::vector<std::string>> EndpointResults;  // raw JSON each
};

struct StructuredSourceSchemasResult {
  std::optional<std::vector<StructuredSourceNamedRef>> Schemas;
  std::optional<std::vector<std::string>> EndpointResults;
};

struct StructuredSourceObjectsResult {
  std::optional<std::vector<StructuredSourceObject>> Objects;
  std::optional<std::vector<std::string>> EndpointResults;
};

struct StructuredSourceSchemaResult {
  std::string SchemaSnapshot;  // raw JSON, always written (null when absent)
  std::string SourceSchemaHash;
  std::string SourceObjectHash;
  std::string ConnectorConfigHash;
  std::optional<std::vector<std::string>> EndpointResults;
};

struct StructuredBackfillStartResolveResult {
  std::string StartPosition;  // raw JSON, always written (null when absent)
  std::string DisplayValue;
  std::string SourceObjectHash;
  std::string SourceSchemaHash;
};

// The written forms: members in declared order under their JSON names.
json::Any StructuredSourceObjectsRequestJSON(const StructuredSourceObjectsRequest& r);
json::Any StructuredSourceSchemaRequestJSON(const StructuredSourceSchemaRequest& r);
json::Any StructuredBackfillStartResolveRequestJSON(const StructuredBackfillStartResolveRequest& r);
json::Any StructuredSourceListResultJSON(const StructuredSourceListResult& r);
json::Any StructuredSourceDatabasesResultJSON(const StructuredSourceDatabasesResult& r);
json::Any StructuredSourceSchemasResultJSON(const StructuredSourceSchemasResult& r);
json::Any StructuredSourceObjectsResultJSON(const StructuredSourceObjectsResult& r);
json::Any StructuredSourceSchemaResultJSON(const StructuredSourceSchemaResult& r);
json::Any StructuredBackfillStartResolveResultJSON(const StructuredBackfillStartResolveResult& r);

// The plain reader of each structure; source is the text v was parsed from.
Err ReadStructuredSourceObjectsRequest(const json::Value& v, std::string_view source,
                                       StructuredSourceObjectsRequest* out);
Err ReadStructuredSourceSchemaRequest(const json::Value& v, std::string_view source,
                                      StructuredSourceSchemaRequest* out);
Err ReadStructuredBackfillStartResolveRequest(const json::Value& v, std::string_view source,
                                              StructuredBackfillStartResolveRequest* out);
Err ReadStructuredSourceListResult(const json::Value& v, std::string_view source, StructuredSourceListResult* out);
Err ReadStructuredSourceDatabasesResult(const json::Value& v, std::string_view source,
                                        StructuredSourceDatabasesResult* out);
Err ReadStructuredSourceSchemasResult(const json::Value& v, std::string_view source,
                                      StructuredSourceSchemasResult* out);
Err ReadStructuredSourceObjectsResult(const json::Value& v, std::string_view source,
                                      StructuredSourceObjectsResult* out);
Err ReadStructuredSourceSchemaResult(const json::Value& v, std::string_view source, StructuredSourceSchemaResult* out);
Err ReadStructuredBackfillStartResolveResult(const json::Value& v, std::string_view source,
                                             StructuredBackfillStartResolveResult* out);

}  // namespace dux::sdk

#endif  // DUX_SDK_CONNECTOR_SOURCES_H_

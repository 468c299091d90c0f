// ConnectorService: source-database browsing, structured sources and the
// platform database as an export target, with the structured-source
// structures' readers and written forms.
#include "product-sdk/connector/connector.h"
#include "product-sdk/connector/internal.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using connector_internal::applied;
using connector_internal::connectorDBBody;

// connector_id and database come from the arguments, which both callers have already checked to be
// non-empty; only schema comes from the options.
json::Any connector_internal::connectorDBBody(const std::string& connectorID, const std::string& database,
                                              const std::vector<ConnectorDBOption>& opts) {
  // The options are applied in order to a default connectorDBOptions before schema is read from
  // it.
  auto o = applied<connectorDBOptions>(opts);
  json::Any body = textBody({{"connector_id", &connectorID}, {"database", &database}});
  body.SetText("schema", o.schema);
  return body;
}

// --- written forms -------------------------------------------------------------

namespace {

// An absent list is written as null and a present one as an array, even when empty: nullopt gives
// null, an empty vector gives [].
template <class T, class Each>
json::Any listOrNull(const std::optional<std::vector<T>>& items, Each each) {
  return items ? json::ArrayOf(*items, each) : json::Any::Null();
}

// Each string element is wrapped with json::Any::Raw rather than json::Any::String, matching
// plain::Raws on the reading side.
json::Any rawList(const std::optional<std::vector<std::string>>& items) { return listOrNull(items, json::Any::Raw); }

// Takes the writer as a plain function pointer, so passing a named writer such as descriptorJSON
// fixes T from the list. Absent lists still become null through listOrNull.
template <class T>
json::Any structList(const std::optional<std::vector<T>>& items, json::Any (*each)(const T&)) {
  return listOrNull(items, each);
}

// The three identifying keys are always written, even when empty. Schema, table and collection go
// through SetGiven, so a table ref and a collection ref differ only in which of them is given.
json::Any refJSON(const StructuredSourceRef& r) {
  json::Any o = json::Any::Struct();
  o.Set("connector_id", json::Any::String(r.ConnectorID));
  o.Set("source_type", json::Any::String(r.SourceType));
  o.Set("database", json::Any::String(r.Database));
  o.SetGiven({{"schema", &r.Schema}, {"table", &r.Table}, {"collection", &r.Collection}});
  return o;
}

json::Any capabilitiesJSON(const StructuredSourceCapabilities& c) {
  // All eight flags are always written, false included, so a reader sees every capability
  // explicitly.
  json::Any o = json::Any::Struct();
  o.Set("list_databases", json::Any::Bool(c.ListDatabases));
  o.Set("list_schemas", json::Any::Bool(c.ListSchemas));
  o.Set("list_tables", json::Any::Bool(c.ListTables));
  o.Set("describe_schema", json::Any::Bool(c.DescribeSchema));
  o.Set("sample", json::Any::Bool(c.Sample));
  o.Set("backfill_start_resolve", json::Any::Bool(c.BackfillStartResolve));
  o.Set("hive_partitions", json::Any::Bool(c.HivePartitions));
  o.Set("mongodb_flatten", json::Any::Bool(c.MongodbFlatten));
  return o;
}

json::Any descriptorJSON(const StructuredSourceDescriptor& d) {
  json::Any o = json::Any::Struct();
  o.Set("connector_id", json::Any::String(d.ConnectorID));
  o.Set("connector_name", json::Any::String(d.ConnectorName));
  o.Set("source_type", json::Any::String(d.SourceType));
  o.Set("enabled", json::Any::Bool(d.Enabled));
  // disabled_reason is written even when empty, while capability_profile_hash appears only when
  // non-empty; capabilities is always nested.
  o.Set("disabled_reason", json::Any::String(d.DisabledReason));
  o.SetNonEmpty("capability_profile_hash", d.CapabilityProfileHash);
  o.Set("capabilities", capabilitiesJSON(d.Capabilities));
  return o;
}

json::Any namedRefJSON(const StructuredSourceNamedRef& r) {
  json::Any o = json::Any::Struct();
  o.Set("name", json::Any::String(r.Name));
  o.Set("display_name", json::Any::String(r.DisplayName));
  return o;
}

json::Any objectJSON(const StructuredSourceObject& r) {
  json::Any o = json::Any::Struct();
  o.SetGiven({{"database", &r.Database},
              {"schema", &r.Schema},
              {"table", &r.Table},
              {"collection", &r.Collection},
              {"display_name", &r.DisplayName}});
  // object_kind is always written, after the given-only location and name keys.
  o.Set("object_kind", json::Any::String(r.ObjectKind));
  return o;
}

}  // namespace

json::Any StructuredSourceObjectsRequestJSON(const StructuredSourceObjectsRequest& r) {
  json::Any o = json::Any::Struct();
  o.Set("connector_id", json::Any::String(r.ConnectorID));
  o.Set("source_type", json::Any::String(r.SourceType));
  o.Set("database", json::Any::String(r.Database));
  // Only schema is optional here and is omitted when empty; StructuredSourceObjects requires the
  // other three before this form is built.
  o.SetNonEmpty("schema", r.Schema);
  return o;
}

// connector_id sits beside the nested source, which also carries its own connector_id from
// refJSON.
json::Any StructuredSourceSchemaRequestJSON(const StructuredSourceSchemaRequest& r) {
  json::Any o = json::Any::Struct();
  o.Set("connector_id", json::Any::String(r.ConnectorID));
  o.Set("source", refJSON(r.Source));
  // mongo_sample_limit comes from an optional int32 that the reader fills with OptInt32.
  o.SetInt("mongo_sample_limit", r.MongoSampleLimit);
  return o;
}

json::Any StructuredBackfillStartResolveRequestJSON(const StructuredBackfillStartResolveRequest& r) {
  json::Any o = json::Any::Struct();
  o.Set("connector_id", json::Any::String(r.ConnectorID));
  o.Set("source", refJSON(r.Source));
  // An empty string is not a JSON value, so the raw watermark and custom_start_value are left out
  // when empty instead of being written raw.
  if (!r.Watermark.empty()) o.Set("watermark", json::Any::Raw(r.Watermark));
  o.Set("start_mode", json::Any::String(r.StartMode));
  if (!r.CustomStartValue.empty()) o.Set("custom_start_value", json::Any::Raw(r.CustomStartValue));
  return o;
}

json::Any StructuredSourceListResultJSON(const StructuredSourceListResult& r) {
  json::Any o = json::Any::Struct();
  // An absent Sources writes null and a present empty one writes []. The other result forms follow
  // the same rule for each of their lists.
  o.Set("sources", structList(r.Sources, descriptorJSON));
  return o;
}

json::Any StructuredSourceDatabasesResultJSON(const StructuredSourceDatabasesResult& r) {
  json::Any o = json::Any::Struct();
  o.Set("databases", structList(r.Databases, namedRefJSON));
  // endpoint_results is written on each result that carries it, as null when absent.
  o.Set("endpoint_results", rawList(r.EndpointResults));
  return o;
}

json::Any StructuredSourceSchemasResultJSON(const StructuredSourceSchemasResult& r) {
  json::Any o = json::Any::Struct();
  o.Set("schemas", structList(r.Schemas, namedRefJSON));
  o.Set("endpoint_results", rawList(r.EndpointResults));
  return o;
}

json::Any StructuredSourceObjectsResultJSON(const StructuredSourceObjectsResult& r) {
  json::Any o = json::Any::Struct();
  o.Set("objects", structList(r.Objects, objectJSON));
  o.Set("endpoint_results", rawList(r.EndpointResults));
  return o;
}

json::Any StructuredSourceSchemaResultJSON(const StructuredSourceSchemaResult& r) {
  json::Any o = json::Any::Struct();
  // schema_snapshot is written raw with no emptiness check, unlike the raw keys of the backfill
  // request.
  o.Set("schema_snapshot", json::Any::Raw(r.SchemaSnapshot));
  // The three hashes follow the given-only rule, while endpoint_results below is written even when
  // absent, as null.
  o.SetGiven({{"source_schema_hash", &r.SourceSchemaHash},
              {"source_object_hash", &r.SourceObjectHash},
              {"connector_config_hash", &r.ConnectorConfigHash}});
  o.Set("endpoint_results", rawList(r.EndpointResults));
  return o;
}

json::Any StructuredBackfillStartResolveResultJSON(const StructuredBackfillStartResolveResult& r) {
  json::Any o = json::Any::Struct();
  // start_position is always written raw; display_value and the two hashes follow the given-only
  // rule.
  o.Set("start_position", json::Any::Raw(r.StartPosition));
  o.SetGiven({{"display_value", &r.DisplayValue},
              {"source_object_hash", &r.SourceObjectHash},
              {"source_schema_hash", &r.SourceSchemaHash}});
  return o;
}

// --- readers ---------------------------------------------------------------------

namespace {

Err readRef(const json::Value& v, plain::Reader& r, StructuredSourceRef* out) {
  // Reads the same six snake_case keys that refJSON writes.
  return r.Object(v, "product.StructuredSourceRef",
                  {
                      plain::Text("connector_id", &out->ConnectorID),
                      plain::Text("source_type", &out->SourceType),
                      plain::Text("database", &out->Database),
                      plain::Text("schema", &out->Schema),
                      plain::Text("table", &out->Table),
                      plain::Text("collection", &out->Collection),
                  });
}

Err readCapabilities(const json::Value& v, plain::Reader& r, StructuredSourceCapabilities* out) {
  // Each flag is read with plain::Bool into a plain bool, the counterpart of the always-written
  // flags in capabilitiesJSON.
  return r.Object(v, "product.StructuredSourceCapabilities",
                  {
                      plain::Bool("list_databases", &out->ListDatabases),
                      plain::Bool("list_schemas", &out->ListSchemas),
                      plain::Bool("list_tables", &out->ListTables),
                      plain::Bool("describe_schema", &out->DescribeSchema),
                      plain::Bool("sample", &out->Sample),
                      plain::Bool("backfill_start_resolve", &out->BackfillStartResolve),
                      plain::Bool("hive_partitions", &out->HivePartitions),
                      plain::Bool("mongodb_flatten", &out->MongodbFlatten),
                  });
}

Err readDescriptor(const json::Value& v, plain::Reader& r, StructuredSourceDescriptor* out) {
  return r.Object(v, "product.StructuredSourceDescriptor",
                  {
                      plain::Text("connector_id", &out->ConnectorID),
                      plain::Text("connector_name", &out->ConnectorName),
                      plain::Text("source_type", &out->SourceType),
                      plain::Bool("enabled", &out->Enabled),
                      plain::Text("disabled_reason", &out->DisabledReason),
                      plain::Text("capability_profile_hash", &out->CapabilityProfileHash),
                      plain::Struct("capabilities",
                                    [out](const json::Value& c, plain::Reader& cr) {
                                      // The lambda captures out and forwards the reader it is
                                      // given, so the nested capabilities object is read with the
                                      // outer reader rather than a new one.
                                      return readCapabilities(c, cr, &out->Capabilities);
                                    }),
                  });
}

Err readNamedRef(const json::Value& v, plain::Reader& r, StructuredSourceNamedRef* out) {
  return r.Object(v, "product.StructuredSourceNamedRef",
                  {
                      plain::Text("name", &out->Name),
                      plain::Text("display_name", &out->DisplayName),
                  });
}

Err readObject(const json::Value& v, plain::Reader& r, StructuredSourceObject* out) {
  // Reads all six keys as text, including object_kind, which objectJSON always writes.
  return r.Object(v, "product.StructuredSourceObject",
                  {
                      plain::Text("database", &out->Database),
                      plain::Text("schema", &out->Schema),
                      plain::Text("table", &out->Table),
                      plain::Text("collection", &out->Collection),
                      plain::Text("display_name", &out->DisplayName),
                      plain::Text("object_kind", &out->ObjectKind),
                  });
}

plain::Field sourceField(StructuredSourceRef* out) {
  // Wraps readRef as the nested source field, shared by the schema and backfill request readers.
  return plain::Struct("source", [out](const json::Value& v, plain::Reader& r) { return readRef(v, r, out); });
}

plain::Field namedRefs(std::string_view name, std::optional<std::vector<StructuredSourceNamedRef>>* out) {
  // One list field for named refs, used for both databases and schemas, with the same type label
  // for both.
  return plain::List<StructuredSourceNamedRef>(name, "[]product.StructuredSourceNamedRef", out, readNamedRef);
}

}  // namespace

Err ReadStructuredSourceObjectsRequest(const json::Value& v, std::string_view source,
                                       StructuredSourceObjectsRequest* out) {
  // Each top-level reader builds its own Reader from source; the nested readers below it receive
  // that reader instead of making one.
  plain::Reader r(source);
  return r.Object(v, "product.StructuredSourceObjectsRequest",
                  {
                      plain::Text("connector_id", &out->ConnectorID),
                      plain::Text("source_type", &out->SourceType),
                      plain::Text("database", &out->Database),
                      plain::Text("schema", &out->Schema),
                  });
}

Err ReadStructuredSourceSchemaRequest(const json::Value& v, std::string_view source,
                                      StructuredSourceSchemaRequest* out) {
  plain::Reader r(source);
  // mongo_sample_limit is read with OptInt32 into an optional, so an absent key stays distinct
  // from 0.
  return r.Object(v, "product.StructuredSourceSchemaRequest",
                  {
                      plain::Text("connector_id", &out->ConnectorID),
                      sourceField(&out->Source),
                      plain::OptInt32("mongo_sample_limit", &out->MongoSampleLimit),
                  });
}

Err ReadStructuredBackfillStartResolveRequest(const json::Value& v, std::string_view source,
                                              StructuredBackfillStartResolveRequest* out) {
  plain::Reader r(source);
  // watermark and custom_start_value are read raw; they are the counterparts of the raw keys the
  // written form drops when empty.
  return r.Object(v, "product.StructuredBackfillStartResolveRequest",
                  {
                      plain::Text("connector_id", &out->ConnectorID),
                      sourceField(&out->Source),
                      plain::Raw("watermark", &out->Watermark),
                      plain::Text("start_mode", &out->StartMode),
                      plain::Raw("custom_start_value", &out->CustomStartValue),
                  });
}

Err ReadStructuredSourceListResult(const json::Value& v, std::string_view source, StructuredSourceListResult* out) {
  plain::Reader r(source);
  return r.Object(v, "product.StructuredSourceListResult",
                  {
                      plain::List<StructuredSourceDescriptor>("sources", "[]product.StructuredSourceDescriptor",
                                                              &out->Sources, readDescriptor),
                  });
}

Err ReadStructuredSourceDatabasesResult(const json::Value& v, std::string_view source,
                                        StructuredSourceDatabasesResult* out) {
  plain::Reader r(source);
  // The databases and schemas results share namedRefs and the raw endpoint_results field.
  return r.Object(v, "product.StructuredSourceDatabasesResult",
                  {
                      namedRefs("databases", &out->Databases),
                      plain::Raws("endpoint_results", &out->EndpointResults),
                  });
}

Err ReadStructuredSourceSchemasResult(const json::Value& v, std::string_view source,
                                      StructuredSourceSchemasResult* out) {
  plain::Reader r(source);
  return r.Object(v, "product.StructuredSourceSchemasResult",
                  {
                      namedRefs("schemas", &out->Schemas),
                      plain::Raws("endpoint_results", &out->EndpointResults),
                  });
}

Err ReadStructuredSourceObjectsResult(const json::Value& v, std::string_view source,
                                      StructuredSourceObjectsResult* out) {
  plain::Reader r(source);
  return r.Object(
      v, "product.StructuredSourceObjectsResult",
      {
          plain::List<StructuredSourceObject>("objects", "[]product.StructuredSourceObject", &out->Objects, readObject),
          plain::Raws("endpoint_results", &out->EndpointResults),
      });
}

Err ReadStructuredSourceSchemaResult(const json::Value& v, std::string_view source, StructuredSourceSchemaResult* out) {
  plain::Reader r(source);
  return r.Object(v, "product.StructuredSourceSchemaResult",
                  {
                      plain::Raw("schema_snapshot", &out->SchemaSnapshot),
                      plain::Text("source_schema_hash", &out->SourceSchemaHash),
                      plain::Text("source_object_hash", &out->SourceObjectHash),
                      plain::Text("connector_config_hash", &out->ConnectorConfigHash),
                      plain::Raws("endpoint_results", &out->EndpointResults),
                  });
}

Err ReadStructuredBackfillStartResolveResult(const json::Value& v, std::string_view source,
                                             StructuredBackfillStartResolveResult* out) {
  // start_position is read raw, the counterpart of the always-raw key in the written form.
  plain::Reader r(source);
  return r.Object(v, "product.StructuredBackfillStartResolveResult",
                  {
                      plain::Raw("start_position", &out->StartPosition),
                      plain::Text("display_value", &out->DisplayValue),
                      plain::Text("source_object_hash", &out->SourceObjectHash),
                      plain::Text("source_schema_hash", &out->SourceSchemaHash),
                  });
}

// --- methods ---------------------------------------------------------------------

namespace {

// A structured-source result: reset, then read with the plain reader.
template <class T>
Err callPlain(const workspaceService& ws, const CallContext& ctx, std::string_view method, const std::string& path,
              const json::Any* body, T* out, Err (*read)(const json::Value&, std::string_view, T*)) {
  *out = T{};
  // The reset above runs first, so keys missing from the response leave defaults in out rather
  // than values from its earlier use. The lambda hands the response value and its source text to
  // read.
  PlainTarget target([out, read](const json::Value& v, std::string_view source) { return read(v, source, out); });
  return ws.Call(ctx, method, path, body, &target);
}

Err checkSource(const StructuredSourceRef& s) {
  // source_type is checked before database, so a ref with both empty returns ErrTypeRequired.
  if (s.SourceType.empty()) return ErrTypeRequired;
  if (s.Database.empty()) return ErrDatabaseRequired;
  return nullptr;
}

}  // namespace

// The DB and ZQ methods read into typed results through ws_.Call directly; only the
// structured-source methods go through callPlain and its reset.
Err ConnectorService::DBListDatabases(const CallContext& ctx, const std::string& connectorID,
                                      pb::DBListDatabasesResult* out) const {
  if (connectorID.empty()) return ErrConnectorIDRequired;
  json::Any body = textBody({{"connector_id", &connectorID}});
  return ws_.Call(ctx, "POST", "/connectors/db/database/list", &body, out);
}

Err ConnectorService::DBListSchemas(const CallContext& ctx, const std::string& connectorID, const std::string& database,
                                    pb::DBListSchemasResult* out) const {
  if (connectorID.empty()) return ErrConnectorIDRequired;
  // The checks run connector, then database, so the first missing one decides the error.
  if (database.empty()) return ErrDatabaseRequired;
  // connector_id and database are sent as given; schema listing takes no options.
  json::Any body = textBody({{"connector_id", &connectorID}, {"database", &database}});
  return ws_.Call(ctx, "POST", "/connectors/db/database/schema/list", &body, out);
}

Err ConnectorService::DBListTables(const CallContext& ctx, const std::string& connectorID, const std::string& database,
                                   pb::DBListTablesResult* out, const std::vector<ConnectorDBOption>& opts) const {
  if (connectorID.empty()) return ErrConnectorIDRequired;
  if (database.empty()) return ErrDatabaseRequired;
  // The same options type serves DBSourceSchema, which then adds table to the body.
  json::Any body = connectorDBBody(connectorID, database, opts);
  return ws_.Call(ctx, "POST", "/connectors/db/database/table/list", &body, out);
}

Err ConnectorService::DBSourceSchema(const CallContext& ctx, const std::string& connectorID,
                                     const std::string& database, const std::string& table,
                                     pb::DBSourceSchemaResult* out, const std::vector<ConnectorDBOption>& opts) const {
  if (connectorID.empty()) return ErrConnectorIDRequired;
  if (database.empty()) return ErrDatabaseRequired;
  if (table.empty()) return ErrTableRequired;
  json::Any body = connectorDBBody(connectorID, database, opts);
  // table is added to the shared DB body after the options are applied.
  body.Set("table", json::Any::String(table));
  return ws_.Call(ctx, "POST", "/connectors/db/schema", &body, out);
}

Err ConnectorService::StructuredSources(const CallContext& ctx, StructuredSourceListResult* out) const {
  // A GET with no body and no argument checks; out is reset before the call.
  return callPlain(ws_, ctx, "GET", "/connectors/structured/v1/sources", nullptr, out, ReadStructuredSourceListResult);
}

Err ConnectorService::StructuredSourceDatabases(const CallContext& ctx, const std::string& connectorID,
                                                const std::string& sourceType,
                                                StructuredSourceDatabasesResult* out) const {
  // On a failed check out is untouched; it is reset to T{} only once callPlain runs.
  if (connectorID.empty()) return ErrConnectorIDRequired;
  if (sourceType.empty()) return ErrTypeRequired;
  // Both IDs go in the body; source_type is required here even though no database is given yet.
  json::Any body = textBody({{"connector_id", &connectorID}, {"source_type", &sourceType}});
  return callPlain(ws_, ctx, "POST", "/connectors/structured/v1/source/databases", &body, out,
                   ReadStructuredSourceDatabasesResult);
}

Err ConnectorService::StructuredSourceSchemas(const CallContext& ctx, const std::string& connectorID,
                                              const std::string& sourceType, const std::string& database,
                                              StructuredSourceSchemasResult* out) const {
  // The checks run connector, source type, database, so a call with all three empty reports
  // ErrConnectorIDRequired.
  if (connectorID.empty()) return ErrConnectorIDRequired;
  if (sourceType.empty()) return ErrTypeRequired;
  if (database.empty()) return ErrDatabaseRequired;
  json::Any body = textBody({{"connector_id", &connectorID}, {"source_type", &sourceType}, {"database", &database}});
  return callPlain(ws_, ctx, "POST", "/connectors/structured/v1/source/schemas", &body, out,
                   ReadStructuredSourceSchemasResult);
}

Err ConnectorService::StructuredSourceObjects(const CallContext& ctx, const StructuredSourceObjectsRequest& req,
                                              StructuredSourceObjectsResult* out) const {
  if (req.ConnectorID.empty()) return ErrConnectorIDRequired;
  if (req.SourceType.empty()) return ErrTypeRequired;
  if (req.Database.empty()) return ErrDatabaseRequired;
  // The request struct is checked here and then written with its own JSON form, which drops an
  // empty schema.
  json::Any body = StructuredSourceObjectsRequestJSON(req);
  return callPlain(ws_, ctx, "POST", "/connectors/structured/v1/source/objects", &body, out,
                   ReadStructuredSourceObjectsResult);
}

Err ConnectorService::StructuredSourceSchema(const CallContext& ctx, const StructuredSourceSchemaRequest& req,
                                             StructuredSourceSchemaResult* out) const {
  if (req.ConnectorID.empty()) return ErrConnectorIDRequired;
  if (Err e = checkSource(req.Source)) return e;
  // Either table or collection is enough. The call fails here only when both are empty, after the
  // ref's type and database checks.
  if (req.Source.Table.empty() && req.Source.Collection.empty()) return ErrTableRequired;
  json::Any body = StructuredSourceSchemaRequestJSON(req);
  return callPlain(ws_, ctx, "POST", "/connectors/structured/v1/source/schema", &body, out,
                   ReadStructuredSourceSchemaResult);
}

Err ConnectorService::StructuredBackfillStartResolve(const CallContext& ctx,
                                                     const StructuredBackfillStartResolveRequest& req,
                                                     StructuredBackfillStartResolveResult* out) const {
  if (req.ConnectorID.empty()) return ErrConnectorIDRequired;
  if (Err e = checkSource(req.Source)) return e;
  // The start mode is required, while watermark and custom_start_value may be empty and are then
  // left out of the body.
  if (req.StartMode.empty()) return ErrModeRequired;
  json::Any body = StructuredBackfillStartResolveRequestJSON(req);
  return callPlain(ws_, ctx, "POST", "/connectors/structured/v1/source/backfill-start/resolve", &body, out,
                   ReadStructuredBackfillStartResolveResult);
}

Err ConnectorService::ZQDatabaseList(const CallContext& ctx, const std::string& connectorID,
                                     pb::ZQDatabaseListResult* out) const {
  if (connectorID.empty()) return ErrConnectorIDRequired;
  json::Any body = textBody({{"connector_id", &connectorID}});
  return ws_.Call(ctx, "POST", "/connectors/zq/database/list", &body, out);
}

Err ConnectorService::ZQDatabaseTableList(const CallContext& ctx, const std::string& connectorID,
                                          const std::string& database, pb::ZQDatabaseTableListResult* out) const {
  if (connectorID.empty()) return ErrConnectorIDRequired;
  if (database.empty()) return ErrDatabaseRequired;
  json::Any body = textBody({{"connector_id", &connectorID}, {"database", &database}});
  return ws_.Call(ctx, "POST", "/connectors/zq/database/table/list", &body, out);
}

namespace {

Err checkZQTable(const std::string& connectorID, const std::string& database, const std::string& table) {
  // Checks run in the order connector, database, table. Both ZQ table calls share this helper, so
  // they report the same first error.
  if (connectorID.empty()) return ErrConnectorIDRequired;
  if (database.empty()) return ErrDatabaseRequired;
  if (table.empty()) return ErrTableRequired;
  return nullptr;
}

}  // namespace

Err ConnectorService::ZQCheckTableName(const CallContext& ctx, const std::string& connectorID,
                                       const std::string& database, const std::string& table,
                                       pb::ZQCheckTableNameResult* out) const {
  if (Err e = checkZQTable(connectorID, database, table)) return e;
  json::Any body = textBody({{"connector_id", &connectorID}, {"database", &database}, {"table", &table}});
  return ws_.Call(ctx, "POST", "/connectors/zq/check_table_name", &body, out);
}

Err ConnectorService::ZQColumnMapping(const CallContext& ctx, const std::string& connectorID,
                                      const std::string& database, const std::string& table,
                                      const std::optional<std::map<std::string, std::string>>& exportColumns,
                                      pb::ZQColumnMappingResult* out) const {
  // The same three checks as ZQCheckTableName run before the column map is built.
  if (Err e = checkZQTable(connectorID, database, table)) return e;
  json::Any body = textBody({{"connector_id", &connectorID}, {"database", &database}, {"table", &table}});
  // columns stays default-constructed when exportColumns is absent. When exportColumns is given,
  // even empty, columns becomes a map, so an empty map sends {}.
  json::Any columns;
  if (exportColumns) {
    columns = json::Any::Map();
    // Each column pair is written as a string value; std::map yields the pairs in key order.
    for (const auto& [k, v] : *exportColumns) columns.Set(k, json::Any::String(v));
  }
  // export_columns is always set, from whichever of the two forms columns took above.
  body.Set("export_columns", std::move(columns));
  return ws_.Call(ctx, "POST", "/connectors/zq/column/mapping", &body, out);
}

}  // namespace dux::sdk

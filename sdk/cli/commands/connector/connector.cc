// The `connector` command group: connectors, their files, source browsing,
// structured sources and the platform database target here, the import and
// export tasks in tasks.cc. The handlers pass no SDK options and check
// nothing themselves: an empty value reaches the SDK, whose error the user
// sees.
#include "cli/commands/connector/words.h"
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/connector/connector.h"
#include "product-sdk/plain.h"

namespace dux::cli {
namespace {

namespace pb = tidewell::sdk::product;

std::string& ConnectorID(Command& c) { return c.Text("connector-id", "connectorID"); }
std::string& Database(Command& c) { return c.Text("database", "database"); }
std::string& Table(Command& c) { return c.Text("table", "table"); }
std::string& ConnFileID(Command& c) { return c.Text("conn-file-id", "connFileID"); }

// create and validate take the source type as a number; the structured-source
// words take it as text.
struct Definition {
  std::string& name;
  int64_t& sourceType;
  int64_t& usageType;
};

Definition DefinitionFlags(Command& c) {
  return {c.Text("name", "name"), c.Int("source-type", "sourceType"), c.Int("usage-type", "usageType")};
}

Err runConnectorServiceList(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::ConnectorListResult r;
  return c.Result(c.client().Connectors(c.ws()).List(c.call(r), &r), r);
}

Err runConnectorServiceGet(Command& c) {
  auto& connectorID = ConnectorID(c);
  if (auto e = c.Parse()) return e;
  pb::Connector r;
  return c.Result(c.client().Connectors(c.ws()).Get(c.call(), connectorID, &r), r);
}

Err runConnectorServiceCreate(Command& c) {
  Definition d = DefinitionFlags(c);
  if (auto e = c.Parse()) return e;
  pb::Connector r;
  return c.Result(c.client().Connectors(c.ws()).Create(c.call(), d.name, d.sourceType, d.usageType, &r), r);
}

Err runConnectorServiceUpdate(Command& c) {
  auto& connectorID = ConnectorID(c);
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Connectors(c.ws()).Update(c.call(), connectorID));
}

Err runConnectorServiceDelete(Command& c) {
  auto& connectorID = ConnectorID(c);
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Connectors(c.ws()).Delete(c.call(), connectorID));
}

Err runConnectorServiceValidate(Command& c) {
  Definition d = DefinitionFlags(c);
  if (auto e = c.Parse()) return e;
  pb::ConnectorValidateResult r;
  return c.Result(c.client().Connectors(c.ws()).Validate(c.call(), d.name, d.sourceType, d.usageType, &r), r);
}

Err runConnectorServiceFiles(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::ConnectorFileListResult r;
  return c.Result(c.client().Connectors(c.ws()).Files(c.call(r), &r), r);
}

// Nothing on the command line names a file part, so the forms are empty.
Err runConnectorServiceUpload(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::UploadResponse r;
  return c.Result(c.client().Connectors(c.ws()).Upload(c.call(), &r), r);
}

Err runConnectorServiceLocalUpload(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::LocalUploadResult r;
  return c.Result(c.client().Connectors(c.ws()).LocalUpload(c.call(), {}, &r), r);
}

Err runConnectorServicePreviewFile(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& uri = c.Text("uri", "uri");
  if (auto e = c.Parse()) return e;
  pb::PreviewFileResult r;
  return c.Result(c.client().Connectors(c.ws()).PreviewFile(c.call(), connectorID, uri, &r), r);
}

Err runConnectorServiceDBListDatabases(Command& c) {
  auto& connectorID = ConnectorID(c);
  if (auto e = c.Parse()) return e;
  pb::DBListDatabasesResult r;
  return c.Result(c.client().Connectors(c.ws()).DBListDatabases(c.call(r), connectorID, &r), r);
}

Err runConnectorServiceDBListSchemas(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& database = Database(c);
  if (auto e = c.Parse()) return e;
  pb::DBListSchemasResult r;
  return c.Result(c.client().Connectors(c.ws()).DBListSchemas(c.call(r), connectorID, database, &r), r);
}

Err runConnectorServiceDBListTables(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& database = Database(c);
  if (auto e = c.Parse()) return e;
  pb::DBListTablesResult r;
  return c.Result(c.client().Connectors(c.ws()).DBListTables(c.call(r), connectorID, database, &r), r);
}

Err runConnectorServiceDBSourceSchema(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& database = Database(c);
  auto& table = Table(c);
  if (auto e = c.Parse()) return e;
  pb::DBSourceSchemaResult r;
  return c.Result(c.client().Connectors(c.ws()).DBSourceSchema(c.call(), connectorID, database, table, &r), r);
}

Err runConnectorServiceStructuredSources(Command& c) {
  if (auto e = c.Parse()) return e;
  sdk::StructuredSourceListResult r;
  Err err = c.client().Connectors(c.ws()).StructuredSources(c.call(), &r);
  return c.Result(err, sdk::StructuredSourceListResultJSON(r));
}

Err runConnectorServiceStructuredSourceDatabases(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& sourceType = c.Text("source-type", "sourceType");
  if (auto e = c.Parse()) return e;
  sdk::StructuredSourceDatabasesResult r;
  Err err = c.client().Connectors(c.ws()).StructuredSourceDatabases(c.call(), connectorID, sourceType, &r);
  return c.Result(err, sdk::StructuredSourceDatabasesResultJSON(r));
}

Err runConnectorServiceStructuredSourceSchemas(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& sourceType = c.Text("source-type", "sourceType");
  auto& database = Database(c);
  if (auto e = c.Parse()) return e;
  sdk::StructuredSourceSchemasResult r;
  Err err = c.client().Connectors(c.ws()).StructuredSourceSchemas(c.call(), connectorID, sourceType, database, &r);
  return c.Result(err, sdk::StructuredSourceSchemasResultJSON(r));
}

Err runConnectorServiceStructuredSourceObjects(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::StructuredSourceObjectsRequest req;
  if (auto e = c.DecodeJSON(&req, sdk::ReadStructuredSourceObjectsRequest)) return e;
  sdk::StructuredSourceObjectsResult r;
  Err err = c.client().Connectors(c.ws()).StructuredSourceObjects(c.call(), req, &r);
  return c.Result(err, sdk::StructuredSourceObjectsResultJSON(r));
}

Err runConnectorServiceStructuredSourceSchema(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::StructuredSourceSchemaRequest req;
  if (auto e = c.DecodeJSON(&req, sdk::ReadStructuredSourceSchemaRequest)) return e;
  sdk::StructuredSourceSchemaResult r;
  Err err = c.client().Connectors(c.ws()).StructuredSourceSchema(c.call(), req, &r);
  return c.Result(err, sdk::StructuredSourceSchemaResultJSON(r));
}

Err runConnectorServiceStructuredBackfillStartResolve(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::StructuredBackfillStartResolveRequest req;
  if (auto e = c.DecodeJSON(&req, sdk::ReadStructuredBackfillStartResolveRequest)) return e;
  sdk::StructuredBackfillStartResolveResult r;
  Err err = c.client().Connectors(c.ws()).StructuredBackfillStartResolve(c.call(), req, &r);
  return c.Result(err, sdk::StructuredBackfillStartResolveResultJSON(r));
}

Err runConnectorServiceFileDownload(Command& c) {
  auto& connFileID = ConnFileID(c);
  if (auto e = c.Parse()) return e;
  pb::FileDownloadResult r;
  return c.Result(c.client().Connectors(c.ws()).FileDownload(c.call(), connFileID, &r), r);
}

// A refused stream returns before the output file is opened, so it leaves
// no file behind.
Err runConnectorServiceFileStream(Command& c) {
  auto& connFileID = ConnFileID(c);
  auto& output = c.Text("output", "Write stream to file (default stdout)");
  if (auto e = c.Parse()) return e;
  sdk::StreamResponse resp;
  return c.Stream(c.client().Connectors(c.ws()).FileStream(c.call(), connFileID, &resp), resp, output);
}

Err runConnectorServiceFileDelete(Command& c) {
  auto& connFileID = ConnFileID(c);
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Connectors(c.ws()).FileDelete(c.call(), connFileID));
}

Err runConnectorServiceZQDatabaseList(Command& c) {
  auto& connectorID = ConnectorID(c);
  if (auto e = c.Parse()) return e;
  pb::ZQDatabaseListResult r;
  return c.Result(c.client().Connectors(c.ws()).ZQDatabaseList(c.call(r), connectorID, &r), r);
}

Err runConnectorServiceZQDatabaseTableList(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& database = Database(c);
  if (auto e = c.Parse()) return e;
  pb::ZQDatabaseTableListResult r;
  return c.Result(c.client().Connectors(c.ws()).ZQDatabaseTableList(c.call(r), connectorID, database, &r), r);
}

Err runConnectorServiceZQCheckTableName(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& database = Database(c);
  auto& table = Table(c);
  if (auto e = c.Parse()) return e;
  pb::ZQCheckTableNameResult r;
  return c.Result(c.client().Connectors(c.ws()).ZQCheckTableName(c.call(), connectorID, database, table, &r), r);
}

Err ReadExportColumns(const json::Value& v, std::string_view, std::optional<std::map<std::string, std::string>>* out) {
  return sdk::plain::TextMap(v, out);
}

Err runConnectorServiceZQColumnMapping(Command& c) {
  auto& connectorID = ConnectorID(c);
  auto& database = Database(c);
  auto& table = Table(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::optional<std::map<std::string, std::string>> columns;
  if (auto e = c.DecodeJSON(&columns, ReadExportColumns)) return e;
  pb::ZQColumnMappingResult r;
  Err err = c.client().Connectors(c.ws()).ZQColumnMapping(c.call(), connectorID, database, table, columns, &r);
  return c.Result(err, r);
}

// Every word, in the order of the usage text.
constexpr Row kConnectorRows[] = {
    {"list", "List", runConnectorServiceList},
    {"get", "Get", runConnectorServiceGet},
    {"create", "Create", runConnectorServiceCreate},
    {"update", "Update", runConnectorServiceUpdate},
    {"delete", "Delete", runConnectorServiceDelete},
    {"validate", "Validate", runConnectorServiceValidate},
    {"files", "Files", runConnectorServiceFiles},
    {"upload", "Upload", runConnectorServiceUpload},
    {"local-upload", "LocalUpload", runConnectorServiceLocalUpload},
    {"preview-file", "PreviewFile", runConnectorServicePreviewFile},
    {"db-list-databases", "DBListDatabases", runConnectorServiceDBListDatabases},
    {"db-list-schemas", "DBListSchemas", runConnectorServiceDBListSchemas},
    {"db-list-tables", "DBListTables", runConnectorServiceDBListTables},
    {"db-source-schema", "DBSourceSchema", runConnectorServiceDBSourceSchema},
    {"structured-sources", "StructuredSources", runConnectorServiceStructuredSources},
    {"structured-source-databases", "StructuredSourceDatabases", runConnectorServiceStructuredSourceDatabases},
    {"structured-source-schemas", "StructuredSourceSchemas", runConnectorServiceStructuredSourceSchemas},
    {"structured-source-objects", "StructuredSourceObjects", runConnectorServiceStructuredSourceObjects},
    {"structured-source-schema", "StructuredSourceSchema", runConnectorServiceStructuredSourceSchema},
    {"structured-backfill-start-resolve", "StructuredBackfillStartResolve",
     runConnectorServiceStructuredBackfillStartResolve},
    {"file-download", "FileDownload", runConnectorServiceFileDownload},
    {"file-stream", "FileStream", runConnectorServiceFileStream},
    {"file-delete", "FileDelete", runConnectorServiceFileDelete},
    {"zq-database-list", "ZQDatabaseList", runConnectorServiceZQDatabaseList},
    {"zq-database-table-list", "ZQDatabaseTableList", runConnectorServiceZQDatabaseTableList},
    {"zq-check-table-name", "ZQCheckTableName", runConnectorServiceZQCheckTableName},
    {"zq-column-mapping", "ZQColumnMapping", runConnectorServiceZQColumnMapping},
    {"tasks", "Tasks", runConnectorServiceTasks},
    {"create-task", "CreateTask", runConnectorServiceCreateTask},
    {"update-task", "UpdateTask", runConnectorServiceUpdateTask},
    {"update-task-from-spec", "UpdateTaskFromSpec", runConnectorServiceUpdateTaskFromSpec},
    {"delete-task", "DeleteTask", runConnectorServiceDeleteTask},
    {"pause-task", "PauseTask", runConnectorServicePauseTask},
    {"resume-task", "ResumeTask", runConnectorServiceResumeTask},
    {"get-task", "GetTask", runConnectorServiceGetTask},
    {"task-files", "TaskFiles", runConnectorServiceTaskFiles},
    {"task-runs", "TaskRuns", runConnectorServiceTaskRuns},
    {"retry-task-files", "RetryTaskFiles", runConnectorServiceRetryTaskFiles},
    {"export-tasks", "ExportTasks", runConnectorServiceExportTasks},
    {"export-task-info", "ExportTaskInfo", runConnectorServiceExportTaskInfo},
    {"export-task-files", "ExportTaskFiles", runConnectorServiceExportTaskFiles},
    {"delete-export-task", "DeleteExportTask", runConnectorServiceDeleteExportTask},
    {"create-export-task", "CreateExportTask", runConnectorServiceCreateExportTask},
    {"retry-export-task", "RetryExportTask", runConnectorServiceRetryExportTask},
    {"export-task-state", "ExportTaskState", runConnectorServiceExportTaskState},
};

}  // namespace

const Group kConnectorGroup{
    .word = "connector",
    .service = "ConnectorService",
    .summary = "ConnectorService",
    .rows = kConnectorRows,
};

}  // namespace dux::cli

// The `connector` command group: connectors, their files, source browsing,
// structured sources, the platform database target, and the import and
// export tasks. The words pass no SDK options and check nothing themselves:
// an empty value reaches the SDK, whose error the user sees. Nothing on the
// command line names a file part, so the upload forms are empty; the retry
// words pass no list of files, so the request carries null. A refused stream
// returns before the output file is opened, so it leaves no file behind.
#include "product-sdk/connector/connector.h"

#include <map>
#include <optional>
#include <string>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"
#include "product-sdk/plain.h"

namespace dux::cli {

// The structured-source results print through their own JSON writers.
template <>
struct ResultJSON<sdk::StructuredSourceListResult>
    : PrintedBy<sdk::StructuredSourceListResult, sdk::StructuredSourceListResultJSON> {};
template <>
struct ResultJSON<sdk::StructuredSourceDatabasesResult>
    : PrintedBy<sdk::StructuredSourceDatabasesResult, sdk::StructuredSourceDatabasesResultJSON> {};
template <>
struct ResultJSON<sdk::StructuredSourceSchemasResult>
    : PrintedBy<sdk::StructuredSourceSchemasResult, sdk::StructuredSourceSchemasResultJSON> {};
template <>
struct ResultJSON<sdk::StructuredSourceObjectsResult>
    : PrintedBy<sdk::StructuredSourceObjectsResult, sdk::StructuredSourceObjectsResultJSON> {};
template <>
struct ResultJSON<sdk::StructuredSourceSchemaResult>
    : PrintedBy<sdk::StructuredSourceSchemaResult, sdk::StructuredSourceSchemaResultJSON> {};
template <>
struct ResultJSON<sdk::StructuredBackfillStartResolveResult>
    : PrintedBy<sdk::StructuredBackfillStartResolveResult, sdk::StructuredBackfillStartResolveResultJSON> {};

namespace {

constexpr Opt kConnectorID{"connector-id", "connectorID"};
constexpr Opt kDatabase{"database", "database"};
constexpr Opt kTable{"table", "table"};
constexpr Opt kConnFileID{"conn-file-id", "connFileID"};
constexpr Opt kTaskID{"task-id", "taskID"};
constexpr Opt kURI{"uri", "uri"};
// create and validate take the source type as a number; the structured-source
// words take it as text.
constexpr Opt kSourceType{"source-type", "sourceType"};
constexpr Opt kUsageType{"usage-type", "usageType"};

constexpr Input<sdk::StructuredSourceObjectsRequest> kObjectsRequest{sdk::ReadStructuredSourceObjectsRequest};
constexpr Input<sdk::StructuredSourceSchemaRequest> kSchemaRequest{sdk::ReadStructuredSourceSchemaRequest};
constexpr Input<sdk::StructuredBackfillStartResolveRequest> kBackfillRequest{
    sdk::ReadStructuredBackfillStartResolveRequest};
constexpr Input<std::optional<std::map<std::string, std::string>>> kExportColumns{sdk::plain::TextMap};
constexpr Input<sdk::ImportTaskCreateSpec> kCreateSpec{sdk::ReadImportTaskCreateSpec};
constexpr Input<sdk::ImportTaskUpdateSpec> kUpdateSpec{sdk::ReadImportTaskUpdateSpec};
constexpr Input<sdk::ExportTaskSpec> kExportSpec{sdk::ReadExportTaskSpec};

using S = sdk::ConnectorService;

// Every word, in the order of the usage text.
constexpr Row kConnectorRows[] = {
    {"list", "List", word<&S::List>},
    {"get", "Get", word<&S::Get, kConnectorID>},
    {"create", "Create", word<&S::Create, kName, kSourceType, kUsageType>},
    {"update", "Update", word<&S::Update, kConnectorID>},
    {"delete", "Delete", word<&S::Delete, kConnectorID>},
    {"validate", "Validate", word<&S::Validate, kName, kSourceType, kUsageType>},
    {"files", "Files", word<&S::Files>},
    {"upload", "Upload", word<&S::Upload>},
    {"local-upload", "LocalUpload", word<&S::LocalUpload, kUnset>},
    {"preview-file", "PreviewFile", word<&S::PreviewFile, kConnectorID, kURI>},
    {"db-list-databases", "DBListDatabases", word<&S::DBListDatabases, kConnectorID>},
    {"db-list-schemas", "DBListSchemas", word<&S::DBListSchemas, kConnectorID, kDatabase>},
    {"db-list-tables", "DBListTables", word<&S::DBListTables, kConnectorID, kDatabase>},
    {"db-source-schema", "DBSourceSchema", word<&S::DBSourceSchema, kConnectorID, kDatabase, kTable>},
    {"structured-sources", "StructuredSources", word<&S::StructuredSources>},
    {"structured-source-databases", "StructuredSourceDatabases",
     word<&S::StructuredSourceDatabases, kConnectorID, kSourceType>},
    {"structured-source-schemas", "StructuredSourceSchemas",
     word<&S::StructuredSourceSchemas, kConnectorID, kSourceType, kDatabase>},
    {"structured-source-objects", "StructuredSourceObjects", word<&S::StructuredSourceObjects, kObjectsRequest>},
    {"structured-source-schema", "StructuredSourceSchema", word<&S::StructuredSourceSchema, kSchemaRequest>},
    {"structured-backfill-start-resolve", "StructuredBackfillStartResolve",
     word<&S::StructuredBackfillStartResolve, kBackfillRequest>},
    {"file-download", "FileDownload", word<&S::FileDownload, kConnFileID>},
    {"file-stream", "FileStream", word<&S::FileStream, kConnFileID>},
    {"file-delete", "FileDelete", word<&S::FileDelete, kConnFileID>},
    {"zq-database-list", "ZQDatabaseList", word<&S::ZQDatabaseList, kConnectorID>},
    {"zq-database-table-list", "ZQDatabaseTableList", word<&S::ZQDatabaseTableList, kConnectorID, kDatabase>},
    {"zq-check-table-name", "ZQCheckTableName", word<&S::ZQCheckTableName, kConnectorID, kDatabase, kTable>},
    {"zq-column-mapping", "ZQColumnMapping",
     word<&S::ZQColumnMapping, kConnectorID, kDatabase, kTable, kExportColumns>},
    {"tasks", "Tasks", word<&S::Tasks>},
    {"create-task", "CreateTask", word<&S::CreateTask, kCreateSpec>},
    {"update-task", "UpdateTask", word<&S::UpdateTask, kTaskID, kUpdateSpec>},
    {"update-task-from-spec", "UpdateTaskFromSpec", word<&S::UpdateTaskFromSpec, kTaskID, kUpdateSpec>},
    {"delete-task", "DeleteTask", word<&S::DeleteTask, kTaskID>},
    {"pause-task", "PauseTask", word<&S::PauseTask, kTaskID>},
    {"resume-task", "ResumeTask", word<&S::ResumeTask, kTaskID>},
    {"get-task", "GetTask", word<&S::GetTask, kTaskID>},
    {"task-files", "TaskFiles", word<&S::TaskFiles>},
    {"task-runs", "TaskRuns", word<&S::TaskRuns, kTaskID>},
    {"retry-task-files", "RetryTaskFiles", word<&S::RetryTaskFiles, kTaskID, kUnset>},
    {"export-tasks", "ExportTasks", word<&S::ExportTasks>},
    {"export-task-info", "ExportTaskInfo", word<&S::ExportTaskInfo, kTaskID>},
    {"export-task-files", "ExportTaskFiles", word<&S::ExportTaskFiles, kTaskID>},
    {"delete-export-task", "DeleteExportTask", word<&S::DeleteExportTask, kTaskID>},
    {"create-export-task", "CreateExportTask", word<&S::CreateExportTask, kExportSpec>},
    {"retry-export-task", "RetryExportTask", word<&S::RetryExportTask, kTaskID, kUnset>},
    {"export-task-state", "ExportTaskState", word<&S::ExportTaskState, kTaskID>},
};

}  // namespace

const Group kConnectorGroup = ServiceGroup("connector", "ConnectorService", kConnectorRows);

}  // namespace dux::cli

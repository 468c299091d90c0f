// ConnectorService: connectors and their files, source browsing, structured
// sources, the platform database as an export target, and import and export
// tasks. Every call is scoped to a workspace; most name their connector,
// file or task in the body or the query, a few as one escaped path segment.
#ifndef DUX_SDK_CONNECTOR_CONNECTOR_H_
#define DUX_SDK_CONNECTOR_CONNECTOR_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/connector/export.h"
#include "product-sdk/connector/sources.h"
#include "product-sdk/connector/tasks.h"
#include "product-sdk/multipart.h"
#include "product-sdk/options.h"
#include "product-sdk/plain.h"
#include "product/connector.pb.h"

namespace dux::sdk {

struct connectorDefinitionOptions {
  std::optional<plain::AnyMap> config;
};
using ConnectorDefinitionOption = std::function<void(connectorDefinitionOptions&)>;
/// Sends "config" unchanged, {} included.
DUX_SDK_OPTION(ConnectorDefinitionOption, WithConnectorDefinitionConfig, plain::AnyMap, config);

struct connectorUpdateOptions {
  std::optional<std::string> name;
  std::optional<int64_t> sourceType;
  std::optional<int64_t> usageType;
  std::optional<plain::AnyMap> config;
};
using ConnectorUpdateOption = std::function<void(connectorUpdateOptions&)>;
DUX_SDK_OPTION(ConnectorUpdateOption, WithConnectorUpdateName, std::string, name);
DUX_SDK_OPTION(ConnectorUpdateOption, WithConnectorUpdateSourceType, int64_t, sourceType);
DUX_SDK_OPTION(ConnectorUpdateOption, WithConnectorUpdateUsageType, int64_t, usageType);
DUX_SDK_OPTION(ConnectorUpdateOption, WithConnectorUpdateConfig, plain::AnyMap, config);

struct connectorPreviewOptions {
  std::optional<std::string> connFileID;
  std::optional<bool> isColumnName;
  std::optional<int64_t> rowStart;
  std::optional<int64_t> columnNameRow;
  std::optional<plain::AnyMap> csv;
  std::optional<int64_t> fileType;
};
using ConnectorPreviewOption = std::function<void(connectorPreviewOptions&)>;
/// Names the file by its connector-file ID; the connector ID may then be empty.
DUX_SDK_OPTION(ConnectorPreviewOption, WithConnectorPreviewConnFileID, std::string, connFileID);
DUX_SDK_OPTION(ConnectorPreviewOption, WithConnectorPreviewIsColumnName, bool, isColumnName);
DUX_SDK_OPTION(ConnectorPreviewOption, WithConnectorPreviewRowStart, int64_t, rowStart);
DUX_SDK_OPTION(ConnectorPreviewOption, WithConnectorPreviewColumnNameRow, int64_t, columnNameRow);
DUX_SDK_OPTION(ConnectorPreviewOption, WithConnectorPreviewCSV, plain::AnyMap, csv);
DUX_SDK_OPTION(ConnectorPreviewOption, WithConnectorPreviewFileType, int64_t, fileType);

struct connectorUploadOptions {
  std::map<std::string, std::string> fields;
  std::vector<MultipartFile> files;
};
using ConnectorUploadOption = std::function<void(connectorUploadOptions&)>;
/// One text field of the form.
ConnectorUploadOption WithConnectorUploadField(std::string name, std::string value);
/// One file part of the form, after those given before; the caller owns the reader.
ConnectorUploadOption WithConnectorUploadFile(MultipartFile file);

class ConnectorService {
 public:
  ConnectorService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  // Connectors, files and previews (connector.cc).
  /// GET /connectors/list
  Err List(const CallContext& ctx, ::tidewell::sdk::product::ConnectorListResult* out,
           const std::vector<QueryOption>& opts = {}) const;
  /// POST /connectors/get
  Err Get(const CallContext& ctx, const std::string& connectorID, ::tidewell::sdk::product::Connector* out) const;
  /// POST /connectors
  Err Create(const CallContext& ctx, const std::string& name, int64_t sourceType, int64_t usageType,
             ::tidewell::sdk::product::Connector* out, const std::vector<ConnectorDefinitionOption>& opts = {}) const;
  /// PUT /connectors/{connectorID}; {} without options.
  Err Update(const CallContext& ctx, const std::string& connectorID,
             const std::vector<ConnectorUpdateOption>& opts = {}) const;
  /// DELETE /connectors/{connectorID}
  Err Delete(const CallContext& ctx, const std::string& connectorID) const;
  /// POST /connectors/validate
  Err Validate(const CallContext& ctx, const std::string& name, int64_t sourceType, int64_t usageType,
               ::tidewell::sdk::product::ConnectorValidateResult* out,
               const std::vector<ConnectorDefinitionOption>& opts = {}) const;
  /// GET /connectors/files/list
  Err Files(const CallContext& ctx, ::tidewell::sdk::product::ConnectorFileListResult* out,
            const std::vector<QueryOption>& opts = {}) const;
  /// POST /connectors/upload (multipart); the form is built whole first.
  Err Upload(const CallContext& ctx, ::tidewell::sdk::product::UploadResponse* out,
             const std::vector<ConnectorUploadOption>& opts = {}) const;
  /// POST /connectors/file/upload (multipart of the files, no text fields).
  Err LocalUpload(const CallContext& ctx, const std::vector<MultipartFile>& files,
                  ::tidewell::sdk::product::LocalUploadResult* out) const;
  /// POST /connectors/file/preview; a file is named by connector ID and URI,
  /// or by the connector-file ID option.
  Err PreviewFile(const CallContext& ctx, const std::string& connectorID, const std::string& uri,
                  ::tidewell::sdk::product::PreviewFileResult* out,
                  const std::vector<ConnectorPreviewOption>& opts = {}) const;
  /// POST /connectors/file/download: the download address, not the bytes.
  Err FileDownload(const CallContext& ctx, const std::string& connFileID,
                   ::tidewell::sdk::product::FileDownloadResult* out) const;
  /// GET /connectors/file/stream?conn_file_id=...; the caller closes out->Body.
  Err FileStream(const CallContext& ctx, const std::string& connFileID, StreamResponse* out) const;
  /// POST /connectors/file/delete
  Err FileDelete(const CallContext& ctx, const std::string& connFileID) const;

  // Source browsing, structured sources, the platform database (sources.cc).
  /// POST /connectors/db/database/list
  Err DBListDatabases(const CallContext& ctx, const std::string& connectorID,
                      ::tidewell::sdk::product::DBListDatabasesResult* out) const;
  /// POST /connectors/db/database/schema/list
  Err DBListSchemas(const CallContext& ctx, const std::string& connectorID, const std::string& database,
                    ::tidewell::sdk::product::DBListSchemasResult* out) const;
  /// POST /connectors/db/database/table/list
  Err DBListTables(const CallContext& ctx, const std::string& connectorID, const std::string& database,
                   ::tidewell::sdk::product::DBListTablesResult* out,
                   const std::vector<ConnectorDBOption>& opts = {}) const;
  /// POST /connectors/db/schema
  Err DBSourceSchema(const CallContext& ctx, const std::string& connectorID, const std::string& database,
                     const std::string& table, ::tidewell::sdk::product::DBSourceSchemaResult* out,
                     const std::vector<ConnectorDBOption>& opts = {}) const;
  /// GET /connectors/structured/v1/sources
  Err StructuredSources(const CallContext& ctx, StructuredSourceListResult* out) const;
  /// POST /connectors/structured/v1/source/databases
  Err StructuredSourceDatabases(const CallContext& ctx, const std::string& connectorID, const std::string& sourceType,
                                StructuredSourceDatabasesResult* out) const;
  /// POST /connectors/structured/v1/source/schemas
  Err StructuredSourceSchemas(const CallContext& ctx, const std::string& connectorID, const std::string& sourceType,
                              const std::string& database, StructuredSourceSchemasResult* out) const;
  /// POST /connectors/structured/v1/source/objects
  Err StructuredSourceObjects(const CallContext& ctx, const StructuredSourceObjectsRequest& req,
                              StructuredSourceObjectsResult* out) const;
  /// POST /connectors/structured/v1/source/schema
  Err StructuredSourceSchema(const CallContext& ctx, const StructuredSourceSchemaRequest& req,
                             StructuredSourceSchemaResult* out) const;
  /// POST /connectors/structured/v1/source/backfill-start/resolve
  Err StructuredBackfillStartResolve(const CallContext& ctx, const StructuredBackfillStartResolveRequest& req,
                                     StructuredBackfillStartResolveResult* out) const;
  /// POST /connectors/zq/database/list
  Err ZQDatabaseList(const CallContext& ctx, const std::string& connectorID,
                     ::tidewell::sdk::product::ZQDatabaseListResult* out) const;
  /// POST /connectors/zq/database/table/list
  Err ZQDatabaseTableList(const CallContext& ctx, const std::string& connectorID, const std::string& database,
                          ::tidewell::sdk::product::ZQDatabaseTableListResult* out) const;
  /// POST /connectors/zq/check_table_name
  Err ZQCheckTableName(const CallContext& ctx, const std::string& connectorID, const std::string& database,
                       const std::string& table, ::tidewell::sdk::product::ZQCheckTableNameResult* out) const;
  /// POST /connectors/zq/column/mapping; an absent map sends "export_columns": null.
  Err ZQColumnMapping(const CallContext& ctx, const std::string& connectorID, const std::string& database,
                      const std::string& table, const std::optional<std::map<std::string, std::string>>& exportColumns,
                      ::tidewell::sdk::product::ZQColumnMappingResult* out) const;

  // Import tasks (tasks.cc).
  /// GET /task/list
  Err Tasks(const CallContext& ctx, ::tidewell::sdk::product::ImportTaskListResult* out,
            const std::vector<QueryOption>& opts = {}) const;
  /// POST /task
  Err CreateTask(const CallContext& ctx, const ImportTaskCreateSpec& spec,
                 ::tidewell::sdk::product::ImportTaskCreateResult* out) const;
  /// POST /task/update
  Err UpdateTask(const CallContext& ctx, const std::string& taskID, const ImportTaskUpdateSpec& spec) const;
  /// UpdateTask under a second name.
  Err UpdateTaskFromSpec(const CallContext& ctx, const std::string& taskID, const ImportTaskUpdateSpec& spec) const;
  /// POST /task/delete
  Err DeleteTask(const CallContext& ctx, const std::string& taskID) const;
  /// POST /task/pause
  Err PauseTask(const CallContext& ctx, const std::string& taskID) const;
  /// POST /task/resume
  Err ResumeTask(const CallContext& ctx, const std::string& taskID) const;
  /// GET /task/get?task_id=...
  Err GetTask(const CallContext& ctx, const std::string& taskID,
              ::tidewell::sdk::product::ImportTaskInfoResult* out) const;
  /// GET /task/files; one task's files are selected by a query option.
  Err TaskFiles(const CallContext& ctx, ::tidewell::sdk::product::ImportTaskFileListResult* out,
                const std::vector<QueryOption>& opts = {}) const;
  /// GET /task/runs?task_id=...
  Err TaskRuns(const CallContext& ctx, const std::string& taskID,
               ::tidewell::sdk::product::ImportTaskRunListResult* out) const;
  /// POST /task/retry; "ids" is null for an absent list, [] for an empty one.
  Err RetryTaskFiles(const CallContext& ctx, const std::string& taskID,
                     const std::optional<std::vector<std::string>>& fileIDs) const;

  // Export tasks (export.cc).
  /// POST /export/task/list
  Err ExportTasks(const CallContext& ctx, ::tidewell::sdk::product::ExportTaskListResult* out,
                  const std::vector<ExportTaskListOption>& opts = {}) const;
  /// POST /export/task/info
  Err ExportTaskInfo(const CallContext& ctx, const std::string& taskID,
                     ::tidewell::sdk::product::ExportTaskInfo* out) const;
  /// POST /export/task/files
  Err ExportTaskFiles(const CallContext& ctx, const std::string& taskID,
                      ::tidewell::sdk::product::ExportTaskFilesResult* out,
                      const std::vector<ExportTaskFilesOption>& opts = {}) const;
  /// POST /export/task/delete
  Err DeleteExportTask(const CallContext& ctx, const std::string& taskID) const;
  /// POST /export/task/create
  Err CreateExportTask(const CallContext& ctx, const ExportTaskSpec& spec,
                       ::tidewell::sdk::product::ExportTask* out) const;
  /// POST /export/task/{taskID}/rerun; "files" is null for an absent list.
  Err RetryExportTask(const CallContext& ctx, const std::string& taskID,
                      const std::optional<std::vector<std::string>>& fileIDs) const;
  /// GET /export/task/{taskID}/state
  Err ExportTaskState(const CallContext& ctx, const std::string& taskID,
                      ::tidewell::sdk::product::ExportTaskStateResult* out) const;

 private:
  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_CONNECTOR_CONNECTOR_H_

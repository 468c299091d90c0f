// CatalogService: the catalog area of the product API. Every call is scoped
// to a workspace; identifiers travel in the JSON body, except for the few
// lookups that carry one escaped ID in the path.
#ifndef DUX_SDK_CATALOG_CATALOG_H_
#define DUX_SDK_CATALOG_CATALOG_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/catalog/files.h"
#include "product-sdk/catalog/info_option.h"
#include "product-sdk/catalog/tables.h"
#include "product-sdk/client.h"
#include "product-sdk/handles.h"
#include "product-sdk/options.h"
#include "product/catalog_common.pb.h"
#include "product/catalog_file.pb.h"

namespace dux::sdk {

struct databaseTableLeavesOptions {
  std::optional<int64_t> pageSize;
  std::optional<std::string> pageToken;
  std::optional<std::string> search;
};
using DatabaseTableLeavesOption = std::function<void(databaseTableLeavesOptions&)>;
DUX_SDK_OPTION(DatabaseTableLeavesOption, WithDatabaseTableLeavesPageSize, int64_t, pageSize);
/// The next_page_token of the previous page.
DUX_SDK_OPTION(DatabaseTableLeavesOption, WithDatabaseTableLeavesPageToken, std::string, pageToken);
DUX_SDK_OPTION(DatabaseTableLeavesOption, WithDatabaseTableLeavesSearch, std::string, search);

class CatalogService {
 public:
  CatalogService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  /// GET /catalog/healthz
  Err Health(const CallContext& ctx, ::tidewell::sdk::product::HealthResult* out) const;
  /// POST /catalog/tree
  Err Tree(const CallContext& ctx, ::tidewell::sdk::product::CatalogTreeResult* out) const;
  /// POST /catalog/system/tree
  Err SystemTree(const CallContext& ctx, ::tidewell::sdk::product::CatalogTreeResult* out) const;
  /// POST /catalog/list
  Err List(const CallContext& ctx, ::tidewell::sdk::product::CatalogListResult* out) const;
  /// POST /catalog/create
  Err Create(const CallContext& ctx, const std::string& name, ::tidewell::sdk::product::IDResult* out,
             const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/info
  Err Info(const CallContext& ctx, int64_t catalogID, ::tidewell::sdk::product::CatalogInfoResult* out) const;
  /// POST /catalog/update
  Err Update(const CallContext& ctx, int64_t catalogID, const std::string& name,
             const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/delete
  Err Delete(const CallContext& ctx, int64_t catalogID) const;

  /// POST /catalog/database/list
  Err ListDatabases(const CallContext& ctx, int64_t catalogID, ::tidewell::sdk::product::DatabaseListResult* out) const;
  /// POST /catalog/database/create
  Err CreateDatabase(const CallContext& ctx, int64_t catalogID, const std::string& name,
                     ::tidewell::sdk::product::IDResult* out, const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/database/info
  Err DatabaseInfo(const CallContext& ctx, int64_t databaseID, ::tidewell::sdk::product::DatabaseInfoResult* out) const;
  /// Sends nothing: the product API cannot rename a database, so every call
  /// with an ID fails with ErrDatabaseRenameUnsupported.
  Err UpdateDatabase(const CallContext& ctx, int64_t databaseID, const std::string& name,
                     const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/database/update
  Err UpdateDatabaseDescription(const CallContext& ctx, int64_t databaseID, ::tidewell::sdk::product::IDResult* out,
                                const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/database/delete
  Err DeleteDatabase(const CallContext& ctx, int64_t databaseID) const;
  /// POST /catalog/database/children
  Err DatabaseChildren(const CallContext& ctx, int64_t databaseID,
                       ::tidewell::sdk::product::DatabaseChildrenResult* out) const;
  /// POST /catalog/database/table-leaves
  Err DatabaseTableLeaves(const CallContext& ctx, int64_t databaseID,
                          ::tidewell::sdk::product::DatabaseTableLeavesResult* out,
                          const std::vector<DatabaseTableLeavesOption>& opts = {}) const;

  /// POST /catalog/volume/create
  Err CreateVolume(const CallContext& ctx, int64_t databaseID, const std::string& name,
                   ::tidewell::sdk::product::IDResult* out, const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/volume/info; the one call that takes the volume ID as text.
  Err VolumeInfo(const CallContext& ctx, const std::string& volumeID,
                 ::tidewell::sdk::product::VolumeInfoResult* out) const;
  /// POST /catalog/volume/update
  Err UpdateVolume(const CallContext& ctx, int64_t volumeID, const std::string& name,
                   ::tidewell::sdk::product::IDResult* out, const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/volume/delete
  Err DeleteVolume(const CallContext& ctx, int64_t volumeID) const;
  /// POST /catalog/volume/full_path
  Err VolumeFullPath(const CallContext& ctx, int64_t volumeID, ::tidewell::sdk::product::PathResult* out) const;

  // Tables (tables.cc).
  /// POST /catalog/table/create
  Err CreateTable(const CallContext& ctx, int64_t databaseID, const std::string& name,
                  const std::vector<TableColumn>& columns, ::tidewell::sdk::product::CatalogCreateTableResult* out,
                  const std::vector<CreateTableOption>& opts = {}) const;
  /// POST /catalog/table/info; the table may be named by lookup options instead.
  Err TableInfo(const CallContext& ctx, int64_t tableID, ::tidewell::sdk::product::CatalogTableInfoResult* out,
                const std::vector<TableLookupOption>& opts = {}) const;
  /// POST /catalog/table/multi_info; no list at all sends "ids" as null.
  Err MultiTableInfo(const CallContext& ctx, const std::optional<std::vector<int64_t>>& ids,
                     ::tidewell::sdk::product::CatalogMultiTableInfoResult* out) const;
  /// POST /catalog/table/delete
  Err DeleteTable(const CallContext& ctx, int64_t tableID) const;
  /// POST /catalog/table/data
  Err TableData(const CallContext& ctx, int64_t tableID, ::tidewell::sdk::product::CatalogTableDataResult* out,
                const std::vector<TableDataOption>& opts = {}) const;
  /// POST /catalog/table/preview
  Err PreviewTable(const CallContext& ctx, int64_t tableID, ::tidewell::sdk::product::CatalogTableDataResult* out,
                   const std::vector<TableDataOption>& opts = {}) const;
  /// POST /catalog/table/download; the caller closes out->Body.
  Err DownloadTable(const CallContext& ctx, int64_t tableID, StreamResponse* out) const;
  /// POST /catalog/table/exist
  Err TableExists(const CallContext& ctx, int64_t databaseID, const std::string& name,
                  ::tidewell::sdk::product::BoolDataResult* out) const;
  /// POST /catalog/table/full_path
  Err TableFullPath(const CallContext& ctx, int64_t tableID, ::tidewell::sdk::product::PathResult* out) const;
  /// POST /catalog/table/truncate
  Err TruncateTable(const CallContext& ctx, int64_t tableID) const;
  /// POST /catalog/table/overview, with the database ID as "id".
  Err TableOverview(const CallContext& ctx, int64_t databaseID,
                    ::tidewell::sdk::product::CatalogTableOverviewResult* out) const;

  // Data assets, file artifacts, folders and NL2SQL
  // (tables.cc). The lookups carry their ID in the path.
  /// GET /catalog/data-assets/{assetID}
  Err DataAsset(const CallContext& ctx, const std::string& assetID,
                ::tidewell::sdk::product::CatalogDataAssetResolveResult* out) const;
  /// POST /catalog/data-assets/batch-get
  Err BatchGetDataAssets(const CallContext& ctx, const std::vector<std::string>& rawFileIDs,
                         ::tidewell::sdk::product::CatalogBatchGetDataAssetsResult* out) const;
  /// GET /catalog/files/{fileID}/data-asset
  Err FileDataAsset(const CallContext& ctx, const std::string& fileID,
                    ::tidewell::sdk::product::CatalogDataAssetResolveResult* out) const;
  /// GET /catalog/file-artifacts/{fileID}
  Err FileArtifact(const CallContext& ctx, const std::string& fileID,
                   ::tidewell::sdk::product::CatalogFileArtifactResult* out) const;
  /// POST /catalog/file-artifacts:batchResolve
  Err BatchResolveFileArtifacts(const CallContext& ctx, const std::vector<std::string>& fileIDs,
                                ::tidewell::sdk::product::CatalogBatchResolveFileArtifactsResult* out) const;
  /// POST /catalog/folder/create
  Err CreateFolder(const CallContext& ctx, int64_t parentVolumeID, int64_t databaseID, const std::string& name,
                   ::tidewell::sdk::product::CreateFolderResult* out,
                   const std::vector<CreateFolderOption>& opts = {}) const;
  /// POST /catalog/folder/update
  Err UpdateFolder(const CallContext& ctx, int64_t folderID, const std::vector<UpdateFolderOption>& opts = {}) const;
  /// POST /catalog/folder/delete
  Err DeleteFolder(const CallContext& ctx, int64_t folderID) const;
  /// POST /catalog/folder/clean
  Err CleanFolder(const CallContext& ctx, int64_t folderID) const;
  /// POST /catalog/nl2sql/run_sql
  Err RunNL2SQL(const CallContext& ctx, int64_t databaseID, const std::string& sql,
                ::tidewell::sdk::product::CatalogNL2SQLRunResult* out) const;

  // Files, downloads and uploads (files.cc). Volume IDs are
  // numbers for the entry calls and text for delete, download and preview.
  /// POST /catalog/file/list
  Err Files(const CallContext& ctx, ::tidewell::sdk::product::CatalogFileListResult* out,
            const std::vector<FileListOption>& opts = {}) const;
  /// POST /catalog/file/create
  Err CreateFile(const CallContext& ctx, int64_t volumeID, const std::vector<std::string>& fileIDs) const;
  /// POST /catalog/file/info
  Err FileInfo(const CallContext& ctx, const std::string& fileID, ::tidewell::sdk::product::FileInfoResult* out) const;
  /// POST /catalog/file/delete; the volume ID is sent as given, even empty.
  Err DeleteFile(const CallContext& ctx, const std::string& fileID, const std::string& volumeID) const;
  /// POST /catalog/file/delete_ref
  Err DeleteFileRef(const CallContext& ctx, int64_t volumeID, const std::vector<std::string>& fileIDs) const;
  /// POST /catalog/file/trigger_workflow
  Err TriggerFileWorkflow(const CallContext& ctx, int64_t volumeID, const std::vector<std::string>& fileIDs,
                          ::tidewell::sdk::product::TriggerFileWorkflowResult* out) const;
  /// POST /catalog/file/download; the caller closes out->Body.
  Err DownloadFile(const CallContext& ctx, const std::string& volumeID, const std::string& fileID, StreamResponse* out,
                   const std::vector<DownloadFileOption>& opts = {}) const;
  /// POST /catalog/file/preview_stream; the caller closes out->Body.
  Err PreviewFile(const CallContext& ctx, const std::string& volumeID, const std::string& fileID,
                  StreamResponse* out) const;
  /// POST /catalog/file/upload (multipart); reader is read, never closed.
  Err Upload(const CallContext& ctx, const std::string& filename, std::istream* reader,
             ::tidewell::sdk::product::UploadFileResult* out) const;
  Err UploadBytes(const CallContext& ctx, const std::string& filename, std::string_view data,
                  ::tidewell::sdk::product::UploadFileResult* out) const;
  /// Uploads a regular file under the base name of its path.
  Err UploadFile(const CallContext& ctx, const std::string& filePath,
                 ::tidewell::sdk::product::UploadFileResult* out) const;
  /// POST /workspaces/{workspaceID}/catalog-files/uploads (multipart); the
  /// workspace is checked before anything else.
  Err UploadPrivate(const CallContext& ctx, const std::string& filename, std::istream* reader,
                    ::tidewell::sdk::product::UploadFileResult* out) const;
  Err UploadPrivateBytes(const CallContext& ctx, const std::string& filename, std::string_view data,
                         ::tidewell::sdk::product::UploadFileResult* out) const;
  Err UploadPrivateFile(const CallContext& ctx, const std::string& filePath,
                        ::tidewell::sdk::product::UploadFileResult* out) const;

  const workspaceService& workspace() const { return ws_; }

 private:
  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_CATALOG_CATALOG_H_

// The `catalog` command group.
#include "cli/commands/catalog/words.h"
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/catalog/catalog.h"

namespace dux::cli {
namespace {

namespace pb = tidewell::sdk::product;

// Catalogs, databases and volumes. The handlers pass option values through
// unchanged: an omitted ID is 0 and an omitted name empty, which the SDK
// refuses with its own errors once the workspace is known.

Err runCatalogServiceHealth(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::HealthResult r;
  return c.Result(c.client().Catalog(c.ws()).Health(c.call(), &r), r);
}

Err runCatalogServiceTree(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::CatalogTreeResult r;
  return c.Result(c.client().Catalog(c.ws()).Tree(c.call(), &r), r);
}

Err runCatalogServiceSystemTree(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::CatalogTreeResult r;
  return c.Result(c.client().Catalog(c.ws()).SystemTree(c.call(), &r), r);
}

Err runCatalogServiceList(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::CatalogListResult r;
  return c.Result(c.client().Catalog(c.ws()).List(c.call(r), &r), r);
}

Err runCatalogServiceCreate(Command& c) {
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::IDResult r;
  return c.Result(c.client().Catalog(c.ws()).Create(c.call(), name, &r), r);
}

// Also the handler of `get`, which therefore shows the usage of `info`.
Err runCatalogServiceInfo(Command& c) {
  auto& catalogID = c.Int("catalog-id", "catalogID");
  if (auto e = c.Parse()) return e;
  pb::CatalogInfoResult r;
  return c.Result(c.client().Catalog(c.ws()).Info(c.call(), catalogID, &r), r);
}

Err runCatalogServiceUpdate(Command& c) {
  auto& catalogID = c.Int("catalog-id", "catalogID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).Update(c.call(), catalogID, name));
}

Err runCatalogServiceDelete(Command& c) {
  auto& catalogID = c.Int("catalog-id", "catalogID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).Delete(c.call(), catalogID));
}

Err runCatalogServiceListDatabases(Command& c) {
  auto& catalogID = c.Int("catalog-id", "catalogID");
  if (auto e = c.Parse()) return e;
  pb::DatabaseListResult r;
  return c.Result(c.client().Catalog(c.ws()).ListDatabases(c.call(r), catalogID, &r), r);
}

Err runCatalogServiceCreateDatabase(Command& c) {
  auto& catalogID = c.Int("catalog-id", "catalogID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::IDResult r;
  return c.Result(c.client().Catalog(c.ws()).CreateDatabase(c.call(), catalogID, name, &r), r);
}

Err runCatalogServiceDatabaseInfo(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse()) return e;
  pb::DatabaseInfoResult r;
  return c.Result(c.client().Catalog(c.ws()).DatabaseInfo(c.call(), databaseID, &r), r);
}

// Always fails: the product API cannot rename a database.
Err runCatalogServiceUpdateDatabase(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  return c.client().Catalog(c.ws()).UpdateDatabase(c.call(), databaseID, name);
}

Err runCatalogServiceUpdateDatabaseDescription(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse()) return e;
  pb::IDResult r;
  return c.Result(c.client().Catalog(c.ws()).UpdateDatabaseDescription(c.call(), databaseID, &r), r);
}

Err runCatalogServiceDeleteDatabase(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).DeleteDatabase(c.call(), databaseID));
}

Err runCatalogServiceDatabaseChildren(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse()) return e;
  pb::DatabaseChildrenResult r;
  return c.Result(c.client().Catalog(c.ws()).DatabaseChildren(c.call(r), databaseID, &r), r);
}

Err runCatalogServiceDatabaseTableLeaves(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse()) return e;
  pb::DatabaseTableLeavesResult r;
  return c.Result(c.client().Catalog(c.ws()).DatabaseTableLeaves(c.call(r), databaseID, &r), r);
}

Err runCatalogServiceCreateVolume(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::IDResult r;
  return c.Result(c.client().Catalog(c.ws()).CreateVolume(c.call(), databaseID, name, &r), r);
}

// The volume ID is text here only, and is sent as a JSON string.
Err runCatalogServiceVolumeInfo(Command& c) {
  auto& volumeID = c.Text("volume-id", "volumeID");
  if (auto e = c.Parse()) return e;
  pb::VolumeInfoResult r;
  return c.Result(c.client().Catalog(c.ws()).VolumeInfo(c.call(), volumeID, &r), r);
}

Err runCatalogServiceUpdateVolume(Command& c) {
  auto& volumeID = c.Int("volume-id", "volumeID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::IDResult r;
  return c.Result(c.client().Catalog(c.ws()).UpdateVolume(c.call(), volumeID, name, &r), r);
}

Err runCatalogServiceDeleteVolume(Command& c) {
  auto& volumeID = c.Int("volume-id", "volumeID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).DeleteVolume(c.call(), volumeID));
}

Err runCatalogServiceVolumeFullPath(Command& c) {
  auto& volumeID = c.Int("volume-id", "volumeID");
  if (auto e = c.Parse()) return e;
  pb::PathResult r;
  return c.Result(c.client().Catalog(c.ws()).VolumeFullPath(c.call(), volumeID, &r), r);
}

// Every word, in the order of the usage text. A word with no handler yet is
// listed but answered as unknown.
constexpr Row kCatalogRows[] = {
    {.word = "get", .runs = "info"},
    {.word = "prepare", .run = runCatalogPrepareAlias, .scope = Scope::kWorkspace,
     .usage = "Usage: dux-cli catalog prepare --name <name>\n"},
    {"health", "Health", runCatalogServiceHealth},
    {"tree", "Tree", runCatalogServiceTree},
    {"system-tree", "SystemTree", runCatalogServiceSystemTree},
    {"list", "List", runCatalogServiceList},
    {"create", "Create", runCatalogServiceCreate},
    {"info", "Info", runCatalogServiceInfo},
    {"update", "Update", runCatalogServiceUpdate},
    {"delete", "Delete", runCatalogServiceDelete},
    {"list-databases", "ListDatabases", runCatalogServiceListDatabases},
    {"create-database", "CreateDatabase", runCatalogServiceCreateDatabase},
    {"database-info", "DatabaseInfo", runCatalogServiceDatabaseInfo},
    {"update-database", "UpdateDatabase", runCatalogServiceUpdateDatabase},
    {"update-database-description", "UpdateDatabaseDescription", runCatalogServiceUpdateDatabaseDescription},
    {"delete-database", "DeleteDatabase", runCatalogServiceDeleteDatabase},
    {"database-children", "DatabaseChildren", runCatalogServiceDatabaseChildren},
    {"database-table-leaves", "DatabaseTableLeaves", runCatalogServiceDatabaseTableLeaves},
    {"create-volume", "CreateVolume", runCatalogServiceCreateVolume},
    {"volume-info", "VolumeInfo", runCatalogServiceVolumeInfo},
    {"update-volume", "UpdateVolume", runCatalogServiceUpdateVolume},
    {"delete-volume", "DeleteVolume", runCatalogServiceDeleteVolume},
    {"volume-full-path", "VolumeFullPath", runCatalogServiceVolumeFullPath},
    {"create-table", "CreateTable", runCatalogServiceCreateTable},
    {"table-info", "TableInfo", runCatalogServiceTableInfo},
    {"multi-table-info", "MultiTableInfo", runCatalogServiceMultiTableInfo},
    {"delete-table", "DeleteTable", runCatalogServiceDeleteTable},
    {"table-data", "TableData", runCatalogServiceTableData},
    {"preview-table", "PreviewTable", runCatalogServicePreviewTable},
    {"download-table", "DownloadTable", runCatalogServiceDownloadTable},
    {"table-exists", "TableExists", runCatalogServiceTableExists},
    {"table-full-path", "TableFullPath", runCatalogServiceTableFullPath},
    {"truncate-table", "TruncateTable", runCatalogServiceTruncateTable},
    {"table-overview", "TableOverview", runCatalogServiceTableOverview},
    {"files", "Files", runCatalogServiceFiles},
    {"create-file", "CreateFile", runCatalogServiceCreateFile},
    {"file-info", "FileInfo", runCatalogServiceFileInfo},
    {"delete-file", "DeleteFile", runCatalogServiceDeleteFile},
    {"delete-file-ref", "DeleteFileRef", runCatalogServiceDeleteFileRef},
    {"trigger-file-workflow", "TriggerFileWorkflow", runCatalogServiceTriggerFileWorkflow},
    {"download-file", "DownloadFile", runCatalogServiceDownloadFile},
    {"preview-file", "PreviewFile", runCatalogServicePreviewFile},
    {"upload-bytes", "UploadBytes", runCatalogServiceUploadBytes},
    {"upload-file", "UploadFile", runCatalogServiceUploadFile},
    {"upload", "Upload", runCatalogServiceUpload},
    {"upload-private-bytes", "UploadPrivateBytes", runCatalogServiceUploadPrivateBytes},
    {"upload-private-file", "UploadPrivateFile", runCatalogServiceUploadPrivateFile},
    {"upload-private", "UploadPrivate", runCatalogServiceUploadPrivate},
    {"data-asset", "DataAsset", runCatalogServiceDataAsset},
    {"batch-get-data-assets", "BatchGetDataAssets", runCatalogServiceBatchGetDataAssets},
    {"file-data-asset", "FileDataAsset", runCatalogServiceFileDataAsset},
    {"file-artifact", "FileArtifact", runCatalogServiceFileArtifact},
    {"batch-resolve-file-artifacts", "BatchResolveFileArtifacts", runCatalogServiceBatchResolveFileArtifacts},
    {"create-folder", "CreateFolder", runCatalogServiceCreateFolder},
    {"update-folder", "UpdateFolder", runCatalogServiceUpdateFolder},
    {"delete-folder", "DeleteFolder", runCatalogServiceDeleteFolder},
    {"clean-folder", "CleanFolder", runCatalogServiceCleanFolder},
    {"run-nl2sql", "RunNL2SQL", runCatalogServiceRunNL2SQL},
};

}  // namespace

const Group kCatalogGroup{
    .word = "catalog",
    .service = "CatalogService",
    .summary = "CatalogService",
    .rows = kCatalogRows,
};


}  // namespace dux::cli

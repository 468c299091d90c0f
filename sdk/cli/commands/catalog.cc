// The `catalog` command group.
#include "cli/commands/aliases.h"
#include "cli/commands/catalog_words.h"
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "product-sdk/services_catalog.h"

namespace dux::cli {
namespace {

namespace pb = tidewell::sdk::product;

// Catalogs, databases and volumes. The handlers pass option values through
// unchanged: an omitted ID is 0 and an omitted name empty, which the SDK
// refuses with its own errors once the workspace is known.

Err runCatalogServiceHealth(Context& ctx, const Args& args) {
  // Most handlers here follow one order: build the Command with the group word, the word and the
  // service method for its usage, declare options, Parse, then call the catalog service for c.ws()
  // and hand the error and result to Result.
  Command c(ctx, "catalog", "health", "CatalogService.Health");
  if (auto e = c.Parse(args)) return e;
  pb::HealthResult r;
  // r is passed whether or not the call failed; Result decides between printing it and returning
  // the error.
  return c.Result(ctx.Client->Catalog(c.ws()).Health(c.call(), &r), r);
}

// tree and system-tree fill the same CatalogTreeResult and differ only in the method called.
Err runCatalogServiceTree(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "tree", "CatalogService.Tree");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogTreeResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).Tree(c.call(), &r), r);
}

Err runCatalogServiceSystemTree(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "system-tree", "CatalogService.SystemTree");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogTreeResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).SystemTree(c.call(), &r), r);
}

// No options beyond the shared ones: the workspace alone picks what is listed.
Err runCatalogServiceList(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "list", "CatalogService.List");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogListResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).List(c.call(), &r), r);
}

// The new catalog's ID comes back in an IDResult rather than a full catalog record.
Err runCatalogServiceCreate(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "create", "CatalogService.Create");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  pb::IDResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).Create(c.call(), name, &r), r);
}

// Also the handler of `get`, which therefore shows the usage of `info`.
Err runCatalogServiceInfo(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "info", "CatalogService.Info");
  auto& catalogID = c.Int("catalog-id", "catalogID");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogInfoResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).Info(c.call(), catalogID, &r), r);
}

// Both --catalog-id and --name are sent together in one update call.
Err runCatalogServiceUpdate(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "update", "CatalogService.Update");
  auto& catalogID = c.Int("catalog-id", "catalogID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  // Update fills no result, so Done gets only the call's error.
  return c.Done(ctx.Client->Catalog(c.ws()).Update(c.call(), catalogID, name));
}

// Delete also fills nothing, and goes through Done like update.
Err runCatalogServiceDelete(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "delete", "CatalogService.Delete");
  auto& catalogID = c.Int("catalog-id", "catalogID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->Catalog(c.ws()).Delete(c.call(), catalogID));
}

// Lists the databases under one catalog, chosen by its integer ID.
Err runCatalogServiceListDatabases(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "list-databases", "CatalogService.ListDatabases");
  auto& catalogID = c.Int("catalog-id", "catalogID");
  if (auto e = c.Parse(args)) return e;
  pb::DatabaseListResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).ListDatabases(c.call(), catalogID, &r), r);
}

// A database is created under a catalog, so both the catalog ID and the name are sent; the new ID
// comes back in an IDResult.
Err runCatalogServiceCreateDatabase(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "create-database", "CatalogService.CreateDatabase");
  auto& catalogID = c.Int("catalog-id", "catalogID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  pb::IDResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).CreateDatabase(c.call(), catalogID, name, &r), r);
}

// Looks a database up by its own ID; no catalog ID is needed.
Err runCatalogServiceDatabaseInfo(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "database-info", "CatalogService.DatabaseInfo");
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse(args)) return e;
  pb::DatabaseInfoResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).DatabaseInfo(c.call(), databaseID, &r), r);
}

// Always fails: the product API cannot rename a database.
Err runCatalogServiceUpdateDatabase(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "update-database", "CatalogService.UpdateDatabase");
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  // The call's error is returned as is, with neither Done nor Result, so nothing is printed on
  // success.
  return ctx.Client->Catalog(c.ws()).UpdateDatabase(c.call(), databaseID, name);
}

// Takes only --database-id and fills an IDResult.
Err runCatalogServiceUpdateDatabaseDescription(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "update-database-description", "CatalogService.UpdateDatabaseDescription");
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse(args)) return e;
  pb::IDResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).UpdateDatabaseDescription(c.call(), databaseID, &r), r);
}

Err runCatalogServiceDeleteDatabase(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "delete-database", "CatalogService.DeleteDatabase");
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->Catalog(c.ws()).DeleteDatabase(c.call(), databaseID));
}

// database-children and database-table-leaves both take one database ID and fill their own result
// types.
Err runCatalogServiceDatabaseChildren(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "database-children", "CatalogService.DatabaseChildren");
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse(args)) return e;
  pb::DatabaseChildrenResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).DatabaseChildren(c.call(), databaseID, &r), r);
}

Err runCatalogServiceDatabaseTableLeaves(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "database-table-leaves", "CatalogService.DatabaseTableLeaves");
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse(args)) return e;
  pb::DatabaseTableLeavesResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).DatabaseTableLeaves(c.call(), databaseID, &r), r);
}

// A volume is created under a database, so it takes the database ID and the name, and returns the
// new ID.
Err runCatalogServiceCreateVolume(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "create-volume", "CatalogService.CreateVolume");
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  pb::IDResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).CreateVolume(c.call(), databaseID, name, &r), r);
}

// The volume ID is text here only, and is sent as a JSON string.
Err runCatalogServiceVolumeInfo(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "volume-info", "CatalogService.VolumeInfo");
  auto& volumeID = c.Text("volume-id", "volumeID");
  if (auto e = c.Parse(args)) return e;
  pb::VolumeInfoResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).VolumeInfo(c.call(), volumeID, &r), r);
}

Err runCatalogServiceUpdateVolume(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "update-volume", "CatalogService.UpdateVolume");
  // Here the volume ID is an integer option, unlike volume-info above.
  auto& volumeID = c.Int("volume-id", "volumeID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  pb::IDResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).UpdateVolume(c.call(), volumeID, name, &r), r);
}

// Deleting a volume fills no result and goes through Done.
Err runCatalogServiceDeleteVolume(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "delete-volume", "CatalogService.DeleteVolume");
  auto& volumeID = c.Int("volume-id", "volumeID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->Catalog(c.ws()).DeleteVolume(c.call(), volumeID));
}

// Looks the volume up by integer ID and fills a PathResult.
Err runCatalogServiceVolumeFullPath(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "volume-full-path", "CatalogService.VolumeFullPath");
  auto& volumeID = c.Int("volume-id", "volumeID");
  if (auto e = c.Parse(args)) return e;
  pb::PathResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).VolumeFullPath(c.call(), volumeID, &r), r);
}

// Every word, in the order of the usage text. A word with no handler yet is
// listed but answered as unknown.
const Group kCatalogGroup{
    "catalog",
    "CatalogService",
    true,
    {
        {"get", "", runCatalogServiceInfo},
        {"prepare", "", runCatalogPrepareAlias},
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
        {"update-database-description", "UpdateDatabaseDescription",
         runCatalogServiceUpdateDatabaseDescription},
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
        {"batch-resolve-file-artifacts", "BatchResolveFileArtifacts",
         runCatalogServiceBatchResolveFileArtifacts},
        {"create-folder", "CreateFolder", runCatalogServiceCreateFolder},
        {"update-folder", "UpdateFolder", runCatalogServiceUpdateFolder},
        {"delete-folder", "DeleteFolder", runCatalogServiceDeleteFolder},
        {"clean-folder", "CleanFolder", runCatalogServiceCleanFolder},
        {"run-nl2sql", "RunNL2SQL", runCatalogServiceRunNL2SQL},
    }};

}  // namespace

// Dispatch looks the word up in kCatalogGroup's rows; get and prepare have no service method text
// and run info's handler and the prepare shortcut.
Err ExecuteCatalogCommand(Context& ctx, const Args& args) { return Dispatch(kCatalogGroup, ctx, args); }
// Help is built from the same table, so a word added to it appears in both dispatch and usage.
void ShowCatalogHelp(std::ostream& err) { err << GroupUsage(kCatalogGroup); }

}  // namespace dux::cli

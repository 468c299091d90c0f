// The `catalog` words for tables, data assets, file artifacts, folders and
// NL2SQL. Option values go to the SDK unchanged: an omitted ID is 0 and an
// omitted name empty, which the SDK refuses with its own errors once the
// workspace is known.
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/catalog/words.h"
#include "cli/commands/group.h"
#include "cli/commands/io.h"
#include "product-sdk/catalog/catalog.h"

namespace dux::cli {

namespace pb = tidewell::sdk::product;

// --- tables ------------------------------------------------------------------

Err runCatalogServiceCreateTable(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  // The columns are read before the SDK's checks, so malformed JSON is
  // reported even when the database ID or the name is missing too.
  std::vector<sdk::TableColumn> columns;
  if (auto e = c.DecodeJSON([&columns](const json::Value& v) { return sdk::ReadTableColumns(v, &columns); })) {
    return e;
  }
  pb::CatalogCreateTableResult r;
  return c.Result(c.client().Catalog(c.ws()).CreateTable(c.call(), databaseID, name, columns, &r), r);
}

// Without --table-id the body is {}: the SDK lets a lookup name the table
// by other keys, which the command line does not offer.
Err runCatalogServiceTableInfo(Command& c) {
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse()) return e;
  pb::CatalogTableInfoResult r;
  return c.Result(c.client().Catalog(c.ws()).TableInfo(c.call(), tableID, &r), r);
}

// No option names the tables, so the request always carries "ids": null.
Err runCatalogServiceMultiTableInfo(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::CatalogMultiTableInfoResult r;
  return c.Result(c.client().Catalog(c.ws()).MultiTableInfo(c.call(r), std::nullopt, &r), r);
}

Err runCatalogServiceDeleteTable(Command& c) {
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).DeleteTable(c.call(), tableID));
}

Err runCatalogServiceTableData(Command& c) {
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse()) return e;
  pb::CatalogTableDataResult r;
  return c.Result(c.client().Catalog(c.ws()).TableData(c.call(), tableID, &r), r);
}

Err runCatalogServicePreviewTable(Command& c) {
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse()) return e;
  pb::CatalogTableDataResult r;
  return c.Result(c.client().Catalog(c.ws()).PreviewTable(c.call(), tableID, &r), r);
}

// A failed call returns before the output file is opened, so a refused
// download leaves no empty file behind.
Err runCatalogServiceDownloadTable(Command& c) {
  auto& tableID = c.Int("table-id", "tableID");
  auto& output = c.Text("output", "Write stream to file (default stdout)");
  if (auto e = c.Parse()) return e;
  sdk::StreamResponse resp;
  return c.Stream(c.client().Catalog(c.ws()).DownloadTable(c.call(), tableID, &resp), resp, output);
}

Err runCatalogServiceTableExists(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::BoolDataResult r;
  return c.Result(c.client().Catalog(c.ws()).TableExists(c.call(), databaseID, name, &r), r);
}

Err runCatalogServiceTableFullPath(Command& c) {
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse()) return e;
  pb::PathResult r;
  return c.Result(c.client().Catalog(c.ws()).TableFullPath(c.call(), tableID, &r), r);
}

Err runCatalogServiceTruncateTable(Command& c) {
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).TruncateTable(c.call(), tableID));
}

Err runCatalogServiceTableOverview(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse()) return e;
  pb::CatalogTableOverviewResult r;
  return c.Result(c.client().Catalog(c.ws()).TableOverview(c.call(), databaseID, &r), r);
}

// --- data assets and file artifacts --------------------------------------------

Err runCatalogServiceDataAsset(Command& c) {
  auto& assetID = c.Text("asset-id", "assetID");
  if (auto e = c.Parse()) return e;
  pb::CatalogDataAssetResolveResult r;
  return c.Result(c.client().Catalog(c.ws()).DataAsset(c.call(), assetID, &r), r);
}

// The batch words take their IDs as one comma-separated list; with none the
// SDK refuses the empty list.
Err runCatalogServiceBatchGetDataAssets(Command& c) {
  auto& ids = c.Text("raw-file-ids", "rawFileIDs (comma-separated)");
  if (auto e = c.Parse()) return e;
  pb::CatalogBatchGetDataAssetsResult r;
  return c.Result(
      c.client().Catalog(c.ws()).BatchGetDataAssets(c.call(r), splitCSV(ids).value_or(std::vector<std::string>{}), &r),
      r);
}

Err runCatalogServiceFileDataAsset(Command& c) {
  auto& fileID = c.Text("file-id", "fileID");
  if (auto e = c.Parse()) return e;
  pb::CatalogDataAssetResolveResult r;
  return c.Result(c.client().Catalog(c.ws()).FileDataAsset(c.call(), fileID, &r), r);
}

Err runCatalogServiceFileArtifact(Command& c) {
  auto& fileID = c.Text("file-id", "fileID");
  if (auto e = c.Parse()) return e;
  pb::CatalogFileArtifactResult r;
  return c.Result(c.client().Catalog(c.ws()).FileArtifact(c.call(), fileID, &r), r);
}

Err runCatalogServiceBatchResolveFileArtifacts(Command& c) {
  auto& ids = c.Text("file-ids", "fileIDs (comma-separated)");
  if (auto e = c.Parse()) return e;
  pb::CatalogBatchResolveFileArtifactsResult r;
  return c.Result(c.client().Catalog(c.ws())
                      .BatchResolveFileArtifacts(c.call(r), splitCSV(ids).value_or(std::vector<std::string>{}), &r),
                  r);
}

// --- folders -------------------------------------------------------------------

Err runCatalogServiceCreateFolder(Command& c) {
  auto& parentVolumeID = c.Int("parent-volume-id", "parentVolumeID");
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse()) return e;
  pb::CreateFolderResult r;
  return c.Result(c.client().Catalog(c.ws()).CreateFolder(c.call(), parentVolumeID, databaseID, name, &r), r);
}

Err runCatalogServiceUpdateFolder(Command& c) {
  auto& folderID = c.Int("folder-id", "folderID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).UpdateFolder(c.call(), folderID));
}

Err runCatalogServiceDeleteFolder(Command& c) {
  auto& folderID = c.Int("folder-id", "folderID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).DeleteFolder(c.call(), folderID));
}

Err runCatalogServiceCleanFolder(Command& c) {
  auto& folderID = c.Int("folder-id", "folderID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).CleanFolder(c.call(), folderID));
}

// --- NL2SQL --------------------------------------------------------------------

Err runCatalogServiceRunNL2SQL(Command& c) {
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& sql = c.Text("sql", "sql");
  if (auto e = c.Parse()) return e;
  pb::CatalogNL2SQLRunResult r;
  return c.Result(c.client().Catalog(c.ws()).RunNL2SQL(c.call(), databaseID, sql, &r), r);
}

}  // namespace dux::cli

// The `catalog` words for tables, data assets, file artifacts, folders and
// NL2SQL. Option values go to the SDK unchanged: an omitted ID is 0 and an
// omitted name empty, which the SDK refuses with its own errors once the
// workspace is known.
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/catalog_words.h"
#include "cli/commands/group.h"
#include "cli/commands/output.h"
#include "product-sdk/services_catalog.h"

namespace dux::cli {

namespace pb = tidewell::sdk::product;

// --- tables ------------------------------------------------------------------

Err runCatalogServiceCreateTable(Context& ctx, const Args& args) {
  // Options are registered before Parse, and c.Int and c.Text hand back references that Parse
  // fills in, so databaseID and name hold their values only from here on.
  Command c(ctx, "catalog", "create-table", "CatalogService.CreateTable");
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  c.JSONInput();
  if (auto e = c.Parse(args)) return e;
  std::optional<std::string> raw;
  // JSONBytes leaves raw unset or empty when no JSON body was given; that case, like an empty
  // body, skips the block below and sends an empty column list.
  if (auto e = c.JSONBytes(&raw)) return e;
  // The columns are read before the SDK's checks, so malformed JSON is
  // reported even when the database ID or the name is missing too.
  std::vector<sdk::TableColumn> columns;
  // Both tests are needed: an unset optional and an empty string both mean no columns were
  // supplied, and neither is handed to the JSON parser.
  if (raw && !raw->empty()) {
    json::Value v;
    // A parse failure skips ReadTableColumns. Both kinds of failure get the same "parse --json: "
    // prefix, so the user sees which option was at fault.
    Err e = json::Parse(*raw, &v);
    if (!e) e = sdk::ReadTableColumns(v, &columns);
    if (e) return Wrap("parse --json: ", e);
  }
  pb::CatalogCreateTableResult r;
  // The SDK call runs first and its error goes to c.Result together with r. An omitted database ID
  // still arrives here as 0 and an omitted name as empty, and the SDK refuses them.
  return c.Result(ctx.Client->Catalog(c.ws()).CreateTable(c.call(), databaseID, name, columns, &r), r);
}

// Without --table-id the body is {}: the SDK lets a lookup name the table
// by other keys, which the command line does not offer.
Err runCatalogServiceTableInfo(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "table-info", "CatalogService.TableInfo");
  // An omitted --table-id stays 0, which TableInfo turns into the empty body described above.
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogTableInfoResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).TableInfo(c.call(), tableID, &r), r);
}

// No option names the tables, so the request always carries "ids": null.
Err runCatalogServiceMultiTableInfo(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "multi-table-info", "CatalogService.MultiTableInfo");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogMultiTableInfoResult r;
  // std::nullopt, not an empty vector, is what makes the request carry a null "ids" member.
  return c.Result(ctx.Client->Catalog(c.ws()).MultiTableInfo(c.call(), std::nullopt, &r), r);
}

Err runCatalogServiceDeleteTable(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "delete-table", "CatalogService.DeleteTable");
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse(args)) return e;
  // Done is used for calls that fill no result, unlike Result, which also receives the filled
  // result object.
  return c.Done(ctx.Client->Catalog(c.ws()).DeleteTable(c.call(), tableID));
}

Err runCatalogServiceTableData(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "table-data", "CatalogService.TableData");
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogTableDataResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).TableData(c.call(), tableID, &r), r);
}

Err runCatalogServicePreviewTable(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "preview-table", "CatalogService.PreviewTable");
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse(args)) return e;
  // Preview fills the same result type as table-data, so both words print in the same shape.
  pb::CatalogTableDataResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).PreviewTable(c.call(), tableID, &r), r);
}

// A failed call returns before the output file is opened, so a refused
// download leaves no empty file behind.
Err runCatalogServiceDownloadTable(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "download-table", "CatalogService.DownloadTable");
  auto& tableID = c.Int("table-id", "tableID");
  // The value is passed to Stream unchanged, so an omitted --output arrives there empty; the help
  // text promises stdout in that case.
  auto& output = c.Text("output", "Write stream to file (default stdout)");
  if (auto e = c.Parse(args)) return e;
  sdk::StreamResponse resp;
  // DownloadTable runs before Stream is entered, so Stream receives both the call's error and the
  // filled response.
  return c.Stream(ctx.Client->Catalog(c.ws()).DownloadTable(c.call(), tableID, &resp), resp, output);
}

Err runCatalogServiceTableExists(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "table-exists", "CatalogService.TableExists");
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  // The answer comes back as a BoolDataResult. A missing name or a zero database ID is left for
  // the SDK to refuse.
  pb::BoolDataResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).TableExists(c.call(), databaseID, name, &r), r);
}

Err runCatalogServiceTableFullPath(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "table-full-path", "CatalogService.TableFullPath");
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse(args)) return e;
  pb::PathResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).TableFullPath(c.call(), tableID, &r), r);
}

Err runCatalogServiceTruncateTable(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "truncate-table", "CatalogService.TruncateTable");
  auto& tableID = c.Int("table-id", "tableID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->Catalog(c.ws()).TruncateTable(c.call(), tableID));
}

Err runCatalogServiceTableOverview(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "table-overview", "CatalogService.TableOverview");
  auto& databaseID = c.Int("database-id", "databaseID");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogTableOverviewResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).TableOverview(c.call(), databaseID, &r), r);
}

// --- data assets and file artifacts --------------------------------------------

Err runCatalogServiceDataAsset(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "data-asset", "CatalogService.DataAsset");
  // Asset IDs are text, not numbers, so an omitted --asset-id reaches the SDK as an empty string
  // rather than 0.
  auto& assetID = c.Text("asset-id", "assetID");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogDataAssetResolveResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).DataAsset(c.call(), assetID, &r), r);
}

// The batch words take their IDs as one comma-separated list; with none the
// SDK refuses the empty list.
Err runCatalogServiceBatchGetDataAssets(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "batch-get-data-assets", "CatalogService.BatchGetDataAssets");
  // The IDs arrive as one string and are split only after Parse, in the call below.
  auto& ids = c.Text("raw-file-ids", "rawFileIDs (comma-separated)");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogBatchGetDataAssetsResult r;
  return c.Result(
      ctx.Client->Catalog(c.ws()).BatchGetDataAssets(c.call(), splitCSV(ids).value_or(std::vector<std::string>{}), &r),
      r);
}

Err runCatalogServiceFileDataAsset(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "file-data-asset", "CatalogService.FileDataAsset");
  // The file ID is taken as text, so an omitted --file-id arrives empty.
  auto& fileID = c.Text("file-id", "fileID");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogDataAssetResolveResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).FileDataAsset(c.call(), fileID, &r), r);
}

Err runCatalogServiceFileArtifact(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "file-artifact", "CatalogService.FileArtifact");
  auto& fileID = c.Text("file-id", "fileID");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogFileArtifactResult r;
  return c.Result(ctx.Client->Catalog(c.ws()).FileArtifact(c.call(), fileID, &r), r);
}

Err runCatalogServiceBatchResolveFileArtifacts(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "batch-resolve-file-artifacts", "CatalogService.BatchResolveFileArtifacts");
  auto& ids = c.Text("file-ids", "fileIDs (comma-separated)");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogBatchResolveFileArtifactsResult r;
  // The batch resolve follows the same pattern as batch-get-data-assets: an absent split result
  // becomes an empty list for the SDK to refuse.
  return c.Result(ctx.Client->Catalog(c.ws())
                      .BatchResolveFileArtifacts(c.call(), splitCSV(ids).value_or(std::vector<std::string>{}), &r),
                  r);
}

// --- folders -------------------------------------------------------------------

Err runCatalogServiceCreateFolder(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "create-folder", "CatalogService.CreateFolder");
  auto& parentVolumeID = c.Int("parent-volume-id", "parentVolumeID");
  auto& databaseID = c.Int("database-id", "databaseID");
  auto& name = c.Text("name", "name");
  if (auto e = c.Parse(args)) return e;
  pb::CreateFolderResult r;
  // Both numeric parents are passed as given, so an omitted --parent-volume-id or --database-id
  // reaches the SDK as 0.
  return c.Result(ctx.Client->Catalog(c.ws()).CreateFolder(c.call(), parentVolumeID, databaseID, name, &r), r);
}

Err runCatalogServiceUpdateFolder(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "update-folder", "CatalogService.UpdateFolder");
  auto& folderID = c.Int("folder-id", "folderID");
  if (auto e = c.Parse(args)) return e;
  // Only the folder ID is sent; no option carries new folder values, so the call names the folder
  // and nothing else.
  return c.Done(ctx.Client->Catalog(c.ws()).UpdateFolder(c.call(), folderID));
}

Err runCatalogServiceDeleteFolder(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "delete-folder", "CatalogService.DeleteFolder");
  auto& folderID = c.Int("folder-id", "folderID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->Catalog(c.ws()).DeleteFolder(c.call(), folderID));
}

Err runCatalogServiceCleanFolder(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "clean-folder", "CatalogService.CleanFolder");
  auto& folderID = c.Int("folder-id", "folderID");
  if (auto e = c.Parse(args)) return e;
  // Clean-folder, like delete-folder, reports through Done because the call fills no result.
  return c.Done(ctx.Client->Catalog(c.ws()).CleanFolder(c.call(), folderID));
}

// --- NL2SQL --------------------------------------------------------------------

Err runCatalogServiceRunNL2SQL(Context& ctx, const Args& args) {
  Command c(ctx, "catalog", "run-nl2sql", "CatalogService.RunNL2SQL");
  auto& databaseID = c.Int("database-id", "databaseID");
  // The SQL text is forwarded untouched alongside the database ID; an empty --sql is left for the
  // SDK to judge.
  auto& sql = c.Text("sql", "sql");
  if (auto e = c.Parse(args)) return e;
  pb::CatalogNL2SQLRunResult r;
  // Like every word here, it builds the service for the workspace from c.ws() at call time, after
  // Parse.
  return c.Result(ctx.Client->Catalog(c.ws()).RunNL2SQL(c.call(), databaseID, sql, &r), r);
}

}  // namespace dux::cli

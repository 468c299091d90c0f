// Handlers of `catalog` words defined outside catalog.cc; the word table in
// catalog.cc lists them.
#ifndef DUX_CLI_CATALOG_WORDS_H_
#define DUX_CLI_CATALOG_WORDS_H_

#include "cli/commands/context.h"

namespace dux::cli {

// Tables (catalog_tables.cc).
Err runCatalogServiceCreateTable(Context& ctx, const Args& args);
// Every handler has the same shape: it takes the context and the raw arguments and returns an Err.
// This lets the word table in catalog.cc hold them all alike.
Err runCatalogServiceTableInfo(Context& ctx, const Args& args);
// Multi-table-info takes no option naming tables.
Err runCatalogServiceMultiTableInfo(Context& ctx, const Args& args);
Err runCatalogServiceDeleteTable(Context& ctx, const Args& args);
Err runCatalogServiceTableData(Context& ctx, const Args& args);
Err runCatalogServicePreviewTable(Context& ctx, const Args& args);
// Download-table writes a stream to --output instead of printing a result object.
Err runCatalogServiceDownloadTable(Context& ctx, const Args& args);
Err runCatalogServiceTableExists(Context& ctx, const Args& args);
Err runCatalogServiceTableFullPath(Context& ctx, const Args& args);
Err runCatalogServiceTruncateTable(Context& ctx, const Args& args);
Err runCatalogServiceTableOverview(Context& ctx, const Args& args);

// Data assets, file artifacts, folders and NL2SQL (catalog_tables.cc).
Err runCatalogServiceDataAsset(Context& ctx, const Args& args);
// The two batch handlers read their IDs from a single comma-separated option.
Err runCatalogServiceBatchGetDataAssets(Context& ctx, const Args& args);
Err runCatalogServiceFileDataAsset(Context& ctx, const Args& args);
Err runCatalogServiceFileArtifact(Context& ctx, const Args& args);
Err runCatalogServiceBatchResolveFileArtifacts(Context& ctx, const Args& args);
Err runCatalogServiceCreateFolder(Context& ctx, const Args& args);
// Update-folder takes only a folder ID.
Err runCatalogServiceUpdateFolder(Context& ctx, const Args& args);
Err runCatalogServiceDeleteFolder(Context& ctx, const Args& args);
Err runCatalogServiceCleanFolder(Context& ctx, const Args& args);
Err runCatalogServiceRunNL2SQL(Context& ctx, const Args& args);

// Files, downloads and uploads (catalog_files.cc).
Err runCatalogServiceFiles(Context& ctx, const Args& args);
Err runCatalogServiceCreateFile(Context& ctx, const Args& args);
Err runCatalogServiceFileInfo(Context& ctx, const Args& args);
Err runCatalogServiceDeleteFile(Context& ctx, const Args& args);
Err runCatalogServiceDeleteFileRef(Context& ctx, const Args& args);
Err runCatalogServiceTriggerFileWorkflow(Context& ctx, const Args& args);
Err runCatalogServiceDownloadFile(Context& ctx, const Args& args);
Err runCatalogServicePreviewFile(Context& ctx, const Args& args);
// The upload words come in bytes, file and plain variants, each with a private counterpart below.
Err runCatalogServiceUploadBytes(Context& ctx, const Args& args);
Err runCatalogServiceUploadFile(Context& ctx, const Args& args);
Err runCatalogServiceUpload(Context& ctx, const Args& args);
Err runCatalogServiceUploadPrivateBytes(Context& ctx, const Args& args);
Err runCatalogServiceUploadPrivateFile(Context& ctx, const Args& args);
Err runCatalogServiceUploadPrivate(Context& ctx, const Args& args);

}  // namespace dux::cli

#endif  // DUX_CLI_CATALOG_WORDS_H_

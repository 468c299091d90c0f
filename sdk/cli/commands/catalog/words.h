// Handlers of `catalog` words defined outside catalog.cc; the word table in
// catalog.cc lists them.
#ifndef DUX_CLI_CATALOG_WORDS_H_
#define DUX_CLI_CATALOG_WORDS_H_

#include "cli/commands/group.h"

namespace dux::cli {

// The prepare shortcut (prepare.cc).
Err runCatalogPrepareAlias(Command& c);

// Tables (tables.cc).
Err runCatalogServiceCreateTable(Command& c);
Err runCatalogServiceTableInfo(Command& c);
Err runCatalogServiceMultiTableInfo(Command& c);
Err runCatalogServiceDeleteTable(Command& c);
Err runCatalogServiceTableData(Command& c);
Err runCatalogServicePreviewTable(Command& c);
Err runCatalogServiceDownloadTable(Command& c);
Err runCatalogServiceTableExists(Command& c);
Err runCatalogServiceTableFullPath(Command& c);
Err runCatalogServiceTruncateTable(Command& c);
Err runCatalogServiceTableOverview(Command& c);

// Data assets, file artifacts, folders and NL2SQL (tables.cc).
Err runCatalogServiceDataAsset(Command& c);
Err runCatalogServiceBatchGetDataAssets(Command& c);
Err runCatalogServiceFileDataAsset(Command& c);
Err runCatalogServiceFileArtifact(Command& c);
Err runCatalogServiceBatchResolveFileArtifacts(Command& c);
Err runCatalogServiceCreateFolder(Command& c);
Err runCatalogServiceUpdateFolder(Command& c);
Err runCatalogServiceDeleteFolder(Command& c);
Err runCatalogServiceCleanFolder(Command& c);
Err runCatalogServiceRunNL2SQL(Command& c);

// Files, downloads and uploads (files.cc).
Err runCatalogServiceFiles(Command& c);
Err runCatalogServiceCreateFile(Command& c);
Err runCatalogServiceFileInfo(Command& c);
Err runCatalogServiceDeleteFile(Command& c);
Err runCatalogServiceDeleteFileRef(Command& c);
Err runCatalogServiceTriggerFileWorkflow(Command& c);
Err runCatalogServiceDownloadFile(Command& c);
Err runCatalogServicePreviewFile(Command& c);
Err runCatalogServiceUploadBytes(Command& c);
Err runCatalogServiceUploadFile(Command& c);
Err runCatalogServiceUpload(Command& c);
Err runCatalogServiceUploadPrivateBytes(Command& c);
Err runCatalogServiceUploadPrivateFile(Command& c);
Err runCatalogServiceUploadPrivate(Command& c);

}  // namespace dux::cli

#endif  // DUX_CLI_CATALOG_WORDS_H_

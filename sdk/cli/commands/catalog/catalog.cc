// The `catalog` command group: catalogs, databases, volumes, tables, files,
// uploads, data assets, file artifacts, folders and NL2SQL, each word one
// SDK call. Option values go to the SDK unchanged: an omitted ID is 0 and an
// omitted name empty, which the SDK refuses with its own errors once the
// workspace is known. A failed download returns before the output file is
// opened, so it leaves no empty file behind.
#include "product-sdk/catalog/catalog.h"

#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands/catalog/words.h"
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"
#include "product-sdk/strconv.h"

namespace dux::cli {
namespace {

constexpr Opt kCatalogID{"catalog-id", "catalogID"};
constexpr Opt kDatabaseID{"database-id", "databaseID"};
// Text for volume-info, delete-file and the file streams, a number elsewhere.
constexpr Opt kVolumeID{"volume-id", "volumeID"};
constexpr Opt kTableID{"table-id", "tableID"};
constexpr Opt kAssetID{"asset-id", "assetID"};
// The ID lists are comma-separated; blank items are dropped, and none at all
// is the SDK's to refuse.
constexpr Opt kFileIDs{"file-ids", "fileIDs (comma-separated)"};
constexpr Opt kRawFileIDs{"raw-file-ids", "rawFileIDs (comma-separated)"};
constexpr Opt kFolderID{"folder-id", "folderID"};
constexpr Opt kParentVolumeID{"parent-volume-id", "parentVolumeID"};
constexpr Opt kSQL{"sql", "sql"};

// The upload content of the byte words: a JSON string of Base64, or an
// array of numbers 0 to 255; null is no content.
Err ReadByteArray(const json::Value& v, std::string* out) {
  if (v.is_null()) return nullptr;
  if (v.is_string()) return DecodeStdBase64(v.text, out);
  if (!v.is_array()) {
    return json::UnmarshalTypeError(json::KindName(v.kind), "Go value of type []uint8");
  }
  for (const json::Value& item : v.items) {
    if (item.is_null()) {
      out->push_back('\0');
      continue;
    }
    if (!item.is_number()) {
      return json::UnmarshalTypeError(json::KindName(item.kind), "Go value of type uint8");
    }
    uint64_t b;
    if (!json::ToUint64(item, &b) || b > 255) {
      return json::UnmarshalTypeError("number " + item.text, "Go value of type uint8");
    }
    out->push_back(static_cast<char>(b));
  }
  return nullptr;
}

// create-table reads its columns before the SDK's checks, so malformed JSON
// is reported even when the database ID or the name is missing too.
constexpr Input<std::vector<sdk::TableColumn>> kColumns{sdk::ReadTableColumns};
// The byte uploads decode their input; the others send its bytes as they are,
// no input being an empty file.
constexpr Input<std::string> kBytes{ReadByteArray};

using S = sdk::CatalogService;

// Every word, in the order of the usage text.
constexpr Row kCatalogRows[] = {
    {.word = "get", .runs = "info"},
    {.word = "prepare",
     .run = runCatalogPrepareAlias,
     .scope = Scope::kWorkspace,
     .usage = "Usage: dux-cli catalog prepare --name <name>\n"},
    {"health", "Health", word<&S::Health>},
    {"tree", "Tree", word<&S::Tree>},
    {"system-tree", "SystemTree", word<&S::SystemTree>},
    {"list", "List", word<&S::List>},
    {"create", "Create", word<&S::Create, kName>},
    {"info", "Info", word<&S::Info, kCatalogID>},
    {"update", "Update", word<&S::Update, kCatalogID, kName>},
    {"delete", "Delete", word<&S::Delete, kCatalogID>},
    {"list-databases", "ListDatabases", word<&S::ListDatabases, kCatalogID>},
    {"create-database", "CreateDatabase", word<&S::CreateDatabase, kCatalogID, kName>},
    {"database-info", "DatabaseInfo", word<&S::DatabaseInfo, kDatabaseID>},
    {"update-database", "UpdateDatabase", word<&S::UpdateDatabase, kDatabaseID, kName>},
    {"update-database-description", "UpdateDatabaseDescription", word<&S::UpdateDatabaseDescription, kDatabaseID>},
    {"delete-database", "DeleteDatabase", word<&S::DeleteDatabase, kDatabaseID>},
    {"database-children", "DatabaseChildren", word<&S::DatabaseChildren, kDatabaseID>},
    {"database-table-leaves", "DatabaseTableLeaves", word<&S::DatabaseTableLeaves, kDatabaseID>},
    {"create-volume", "CreateVolume", word<&S::CreateVolume, kDatabaseID, kName>},
    {"volume-info", "VolumeInfo", word<&S::VolumeInfo, kVolumeID>},
    {"update-volume", "UpdateVolume", word<&S::UpdateVolume, kVolumeID, kName>},
    {"delete-volume", "DeleteVolume", word<&S::DeleteVolume, kVolumeID>},
    {"volume-full-path", "VolumeFullPath", word<&S::VolumeFullPath, kVolumeID>},
    {"create-table", "CreateTable", word<&S::CreateTable, kDatabaseID, kName, kColumns>},
    {"table-info", "TableInfo", word<&S::TableInfo, kTableID>},
    {"multi-table-info", "MultiTableInfo", word<&S::MultiTableInfo, kUnset>},
    {"delete-table", "DeleteTable", word<&S::DeleteTable, kTableID>},
    {"table-data", "TableData", word<&S::TableData, kTableID>},
    {"preview-table", "PreviewTable", word<&S::PreviewTable, kTableID>},
    {"download-table", "DownloadTable", word<&S::DownloadTable, kTableID>},
    {"table-exists", "TableExists", word<&S::TableExists, kDatabaseID, kName>},
    {"table-full-path", "TableFullPath", word<&S::TableFullPath, kTableID>},
    {"truncate-table", "TruncateTable", word<&S::TruncateTable, kTableID>},
    {"table-overview", "TableOverview", word<&S::TableOverview, kDatabaseID>},
    {"files", "Files", word<&S::Files>},
    {"create-file", "CreateFile", word<&S::CreateFile, kVolumeID, kFileIDs>},
    {"file-info", "FileInfo", word<&S::FileInfo, kFileID>},
    {"delete-file", "DeleteFile", word<&S::DeleteFile, kFileID, kVolumeID>},
    {"delete-file-ref", "DeleteFileRef", word<&S::DeleteFileRef, kVolumeID, kFileIDs>},
    {"trigger-file-workflow", "TriggerFileWorkflow", word<&S::TriggerFileWorkflow, kVolumeID, kFileIDs>},
    {"download-file", "DownloadFile", word<&S::DownloadFile, kVolumeID, kFileID>},
    {"preview-file", "PreviewFile", word<&S::PreviewFile, kVolumeID, kFileID>},
    {"upload-bytes", "UploadBytes", word<&S::UploadBytes, kFilename, kBytes>},
    {"upload-file", "UploadFile", word<&S::UploadFile, kFilePath>},
    {"upload", "Upload", word<&S::Upload, kFilename, kRawInput>},
    {"upload-private-bytes", "UploadPrivateBytes", word<&S::UploadPrivateBytes, kFilename, kBytes>},
    {"upload-private-file", "UploadPrivateFile", word<&S::UploadPrivateFile, kFilePath>},
    {"upload-private", "UploadPrivate", word<&S::UploadPrivate, kFilename, kRawInput>},
    {"data-asset", "DataAsset", word<&S::DataAsset, kAssetID>},
    {"batch-get-data-assets", "BatchGetDataAssets", word<&S::BatchGetDataAssets, kRawFileIDs>},
    {"file-data-asset", "FileDataAsset", word<&S::FileDataAsset, kFileID>},
    {"file-artifact", "FileArtifact", word<&S::FileArtifact, kFileID>},
    {"batch-resolve-file-artifacts", "BatchResolveFileArtifacts", word<&S::BatchResolveFileArtifacts, kFileIDs>},
    {"create-folder", "CreateFolder", word<&S::CreateFolder, kParentVolumeID, kDatabaseID, kName>},
    {"update-folder", "UpdateFolder", word<&S::UpdateFolder, kFolderID>},
    {"delete-folder", "DeleteFolder", word<&S::DeleteFolder, kFolderID>},
    {"clean-folder", "CleanFolder", word<&S::CleanFolder, kFolderID>},
    {"run-nl2sql", "RunNL2SQL", word<&S::RunNL2SQL, kDatabaseID, kSQL>},
};

}  // namespace

const Group kCatalogGroup = ServiceGroup("catalog", "CatalogService", kCatalogRows);

}  // namespace dux::cli

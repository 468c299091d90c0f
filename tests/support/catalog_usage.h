// The help texts of the catalog words, which three test files check: every
// word lists the workspace option last, and the same ID options recur.
#ifndef DUX_TESTS_SUPPORT_CATALOG_USAGE_H_
#define DUX_TESTS_SUPPORT_CATALOG_USAGE_H_

#include <string>

#include "support/usage_text.h"

namespace dux::testing {

inline const UsageText CatalogUsage("catalog", "CatalogService", kWorkspaceOpt);

inline const std::string kCatalogIDOpt = Opt("catalog-id", "int", "catalogID");
inline const std::string kDatabaseIDOpt = Opt("database-id", "int", "databaseID");
inline const std::string kTableIDOpt = Opt("table-id", "int", "tableID");
inline const std::string kFolderIDOpt = Opt("folder-id", "int", "folderID");
inline const std::string kNameOpt = Opt("name", "name");
inline const std::string kFileIDOpt = Opt("file-id", "fileID");
inline const std::string kFileIDsOpt = Opt("file-ids", "fileIDs (comma-separated)");
/// Most words take the volume ID as an integer, a few as text.
inline const std::string kVolumeIntOpt = Opt("volume-id", "int", "volumeID");
inline const std::string kVolumeTextOpt = Opt("volume-id", "volumeID");

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_CATALOG_USAGE_H_

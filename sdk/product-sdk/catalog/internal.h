// Body builders the CatalogService files share; not part of the SDK's surface.
#ifndef DUX_SDK_CATALOG_INTERNAL_H_
#define DUX_SDK_CATALOG_INTERNAL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "product-sdk/catalog/catalog.h"
#include "product-sdk/json.h"

namespace dux::sdk::catalog_internal {

/// Stores "description" in body when an option set it.
void addCatalogInfoOptions(json::Any& body, const std::vector<CatalogInfoOption>& opts);
/// The one-member body {key: id} most catalog calls send.
json::Any idBody(const std::string& key, int64_t id);

/// The options applied in order to a fresh value, then the key of each field
/// that is set; {} without options.
json::Any fileListBody(const std::vector<FileListOption>& opts);

/// "id" when tableID is not 0, then each lookup option that is set. A
/// table may be named by name and database instead of by ID, so nothing
/// here requires any key.
json::Any tableLookupBody(int64_t tableID, const std::vector<TableLookupOption>& opts);
/// "id" when tableID is not 0, then each data option that is set.
json::Any tableDataBody(int64_t tableID, const std::vector<TableDataOption>& opts);

}  // namespace dux::sdk::catalog_internal

#endif  // DUX_SDK_CATALOG_INTERNAL_H_

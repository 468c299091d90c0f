// CatalogService: the catalog area of the product API. Every call is scoped
// to a workspace; identifiers travel in the JSON body, never in the path.
#ifndef DUX_SDK_SERVICES_CATALOG_H_
#define DUX_SDK_SERVICES_CATALOG_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/client.h"
#include "product/catalog_common.pb.h"

namespace dux::sdk {

namespace pb = tidewell::sdk::product;

struct catalogInfoOptions {
  std::optional<std::string> description;
};
using CatalogInfoOption = std::function<void(catalogInfoOptions&)>;
/// Sends "description", the empty text included.
CatalogInfoOption WithCatalogDescription(std::string description);

struct databaseTableLeavesOptions {
  std::optional<int64_t> pageSize;
  std::optional<std::string> pageToken;
  std::optional<std::string> search;
};
using DatabaseTableLeavesOption = std::function<void(databaseTableLeavesOptions&)>;
DatabaseTableLeavesOption WithDatabaseTableLeavesPageSize(int64_t pageSize);
/// The next_page_token of the previous page.
DatabaseTableLeavesOption WithDatabaseTableLeavesPageToken(std::string pageToken);
DatabaseTableLeavesOption WithDatabaseTableLeavesSearch(std::string search);

/// Stores "description" in body when an option set it.
void addCatalogInfoOptions(json::Any& body, const std::vector<CatalogInfoOption>& opts);

class CatalogService {
 public:
  CatalogService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  /// GET /catalog/healthz
  Err Health(const CallContext& ctx, pb::HealthResult* out) const;
  /// POST /catalog/tree
  Err Tree(const CallContext& ctx, pb::CatalogTreeResult* out) const;
  /// POST /catalog/system/tree
  Err SystemTree(const CallContext& ctx, pb::CatalogTreeResult* out) const;
  /// POST /catalog/list
  Err List(const CallContext& ctx, pb::CatalogListResult* out) const;
  /// POST /catalog/create
  Err Create(const CallContext& ctx, const std::string& name, pb::IDResult* out,
             const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/info
  Err Info(const CallContext& ctx, int64_t catalogID, pb::CatalogInfoResult* out) const;
  /// POST /catalog/update
  Err Update(const CallContext& ctx, int64_t catalogID, const std::string& name,
             const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/delete
  Err Delete(const CallContext& ctx, int64_t catalogID) const;

  /// POST /catalog/database/list
  Err ListDatabases(const CallContext& ctx, int64_t catalogID, pb::DatabaseListResult* out) const;
  /// POST /catalog/database/create
  Err CreateDatabase(const CallContext& ctx, int64_t catalogID, const std::string& name,
                     pb::IDResult* out, const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/database/info
  Err DatabaseInfo(const CallContext& ctx, int64_t databaseID, pb::DatabaseInfoResult* out) const;
  /// Sends nothing: the product API cannot rename a database, so every call
  /// with an ID fails with ErrDatabaseRenameUnsupported.
  Err UpdateDatabase(const CallContext& ctx, int64_t databaseID, const std::string& name,
                     const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/database/update
  Err UpdateDatabaseDescription(const CallContext& ctx, int64_t databaseID, pb::IDResult* out,
                                const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/database/delete
  Err DeleteDatabase(const CallContext& ctx, int64_t databaseID) const;
  /// POST /catalog/database/children
  Err DatabaseChildren(const CallContext& ctx, int64_t databaseID,
                       pb::DatabaseChildrenResult* out) const;
  /// POST /catalog/database/table-leaves
  Err DatabaseTableLeaves(const CallContext& ctx, int64_t databaseID,
                          pb::DatabaseTableLeavesResult* out,
                          const std::vector<DatabaseTableLeavesOption>& opts = {}) const;

  /// POST /catalog/volume/create
  Err CreateVolume(const CallContext& ctx, int64_t databaseID, const std::string& name,
                   pb::IDResult* out, const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/volume/info; the one call that takes the volume ID as text.
  Err VolumeInfo(const CallContext& ctx, const std::string& volumeID, pb::VolumeInfoResult* out) const;
  /// POST /catalog/volume/update
  Err UpdateVolume(const CallContext& ctx, int64_t volumeID, const std::string& name,
                   pb::IDResult* out, const std::vector<CatalogInfoOption>& opts = {}) const;
  /// POST /catalog/volume/delete
  Err DeleteVolume(const CallContext& ctx, int64_t volumeID) const;
  /// POST /catalog/volume/full_path
  Err VolumeFullPath(const CallContext& ctx, int64_t volumeID, pb::PathResult* out) const;

  const workspaceService& workspace() const { return ws_; }

 private:
  /// One request; out null means the response data is not read.
  Err send(const CallContext& ctx, std::string_view method, const std::string& path,
           const json::Any* body, google::protobuf::Message* out) const;

  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_SERVICES_CATALOG_H_

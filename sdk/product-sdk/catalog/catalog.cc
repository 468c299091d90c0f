/*
 * Implements CatalogService's calls for catalogs, databases and volumes. Each method first rejects
 * a zero ID or an empty name locally, before any request is made. It then builds a small JSON body
 * and hands it, with a fixed path, to ws_.Call. Every call except Health uses POST, reads
 * included. IDs go into the body under a key that depends on the call: "id" for the object itself,
 * and "catalog_id" or "database_id" for the parent.
 */
#include "product-sdk/catalog/catalog.h"

#include "product-sdk/catalog/internal.h"
#include "product-sdk/options.h"
#include "product-sdk/request_body.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;
using catalog_internal::addCatalogInfoOptions;
using catalog_internal::idBody;
using options_internal::applied;

// Both entry points bind the client to a workspace ID; the handle form uses the client and ID it
// already holds.
CatalogService Client::Catalog(std::string workspaceID) const { return CatalogService(this, std::move(workspaceID)); }

CatalogService WorkspaceHandle::Catalog() const { return CatalogService(client_, id_); }

// Folds the option list into one catalogInfoOptions value and writes only its description into the
// body.
void catalog_internal::addCatalogInfoOptions(json::Any& body, const std::vector<CatalogInfoOption>& opts) {
  auto o = applied<catalogInfoOptions>(opts);
  body.SetText("description", o.description);
}

// Builds a one-member object; for example, idBody("catalog_id", 7) gives {"catalog_id": 7}.
json::Any catalog_internal::idBody(const std::string& key, int64_t id) {
  json::Any body = json::Any::Map();
  body.Set(key, json::Any::Int(id));
  return body;
}

// Health, Tree, SystemTree and List send no body and take nothing beyond the context.
Err CatalogService::Health(const CallContext& ctx, pb::HealthResult* out) const {
  return ws_.Call(ctx, "GET", "/catalog/healthz", nullptr, out);
}

Err CatalogService::Tree(const CallContext& ctx, pb::CatalogTreeResult* out) const {
  return ws_.Call(ctx, "POST", "/catalog/tree", nullptr, out);
}

Err CatalogService::SystemTree(const CallContext& ctx, pb::CatalogTreeResult* out) const {
  return ws_.Call(ctx, "POST", "/catalog/system/tree", nullptr, out);
}

Err CatalogService::List(const CallContext& ctx, pb::CatalogListResult* out) const {
  return ws_.Call(ctx, "POST", "/catalog/list", nullptr, out);
}

Err CatalogService::Create(const CallContext& ctx, const std::string& name, pb::IDResult* out,
                           const std::vector<CatalogInfoOption>& opts) const {
  // An empty name is refused here, so no request is sent.
  if (name.empty()) return ErrNameRequired;
  json::Any body = textBody({{"name", &name}});
  addCatalogInfoOptions(body, opts);
  return ws_.Call(ctx, "POST", "/catalog/create", &body, out);
}

Err CatalogService::Info(const CallContext& ctx, int64_t catalogID, pb::CatalogInfoResult* out) const {
  // Zero serves as the missing-ID value, so an object with ID 0 cannot be addressed through these
  // calls.
  if (catalogID == 0) return ErrIDRequired;
  json::Any body = idBody("id", catalogID);
  return ws_.Call(ctx, "POST", "/catalog/info", &body, out);
}

Err CatalogService::Update(const CallContext& ctx, int64_t catalogID, const std::string& name,
                           const std::vector<CatalogInfoOption>& opts) const {
  // The ID is checked before the name, so a call missing both returns ErrIDRequired.
  if (catalogID == 0) return ErrIDRequired;
  if (name.empty()) return ErrNameRequired;
  json::Any body = idBody("id", catalogID);
  body.Set("name", json::Any::String(name));
  addCatalogInfoOptions(body, opts);
  // No result is passed, so the caller learns only success or failure.
  return ws_.Call(ctx, "POST", "/catalog/update", &body);
}

Err CatalogService::Delete(const CallContext& ctx, int64_t catalogID) const {
  if (catalogID == 0) return ErrIDRequired;
  json::Any body = idBody("id", catalogID);
  return ws_.Call(ctx, "POST", "/catalog/delete", &body);
}

Err CatalogService::ListDatabases(const CallContext& ctx, int64_t catalogID, pb::DatabaseListResult* out) const {
  if (catalogID == 0) return ErrIDRequired;
  // The catalog's own ID is sent here under "id", while CreateDatabase sends it as "catalog_id".
  json::Any body = idBody("id", catalogID);
  return ws_.Call(ctx, "POST", "/catalog/database/list", &body, out);
}

Err CatalogService::CreateDatabase(const CallContext& ctx, int64_t catalogID, const std::string& name,
                                   pb::IDResult* out, const std::vector<CatalogInfoOption>& opts) const {
  if (catalogID == 0) return ErrIDRequired;
  if (name.empty()) return ErrNameRequired;
  // The parent catalog is named by "catalog_id"; the new database's name and info options are
  // added after it.
  json::Any body = idBody("catalog_id", catalogID);
  body.Set("name", json::Any::String(name));
  addCatalogInfoOptions(body, opts);
  return ws_.Call(ctx, "POST", "/catalog/database/create", &body, out);
}

Err CatalogService::DatabaseInfo(const CallContext& ctx, int64_t databaseID, pb::DatabaseInfoResult* out) const {
  if (databaseID == 0) return ErrIDRequired;
  json::Any body = idBody("id", databaseID);
  return ws_.Call(ctx, "POST", "/catalog/database/info", &body, out);
}

Err CatalogService::UpdateDatabase(const CallContext&, int64_t databaseID, const std::string&,
                                   const std::vector<CatalogInfoOption>&) const {
  // Only the ID is checked and no request is made, so every nonzero ID gets
  // ErrDatabaseRenameUnsupported. A database's description is changed through
  // UpdateDatabaseDescription instead.
  if (databaseID == 0) return ErrIDRequired;
  return ErrDatabaseRenameUnsupported;
}

Err CatalogService::UpdateDatabaseDescription(const CallContext& ctx, int64_t databaseID, pb::IDResult* out,
                                              const std::vector<CatalogInfoOption>& opts) const {
  if (databaseID == 0) return ErrIDRequired;
  // Unlike the catalog and volume updates, no name is sent or required; only the info options are
  // merged in.
  json::Any body = idBody("id", databaseID);
  addCatalogInfoOptions(body, opts);
  return ws_.Call(ctx, "POST", "/catalog/database/update", &body, out);
}

Err CatalogService::DeleteDatabase(const CallContext& ctx, int64_t databaseID) const {
  if (databaseID == 0) return ErrIDRequired;
  json::Any body = idBody("id", databaseID);
  return ws_.Call(ctx, "POST", "/catalog/database/delete", &body);
}

Err CatalogService::DatabaseChildren(const CallContext& ctx, int64_t databaseID,
                                     pb::DatabaseChildrenResult* out) const {
  if (databaseID == 0) return ErrIDRequired;
  json::Any body = idBody("id", databaseID);
  return ws_.Call(ctx, "POST", "/catalog/database/children", &body, out);
}

Err CatalogService::DatabaseTableLeaves(const CallContext& ctx, int64_t databaseID, pb::DatabaseTableLeavesResult* out,
                                        const std::vector<DatabaseTableLeavesOption>& opts) const {
  if (databaseID == 0) return ErrIDRequired;
  // The paging and search options are gathered into one value, then passed to SetGiven under their
  // JSON keys.
  auto o = applied<databaseTableLeavesOptions>(opts);
  json::Any body = idBody("database_id", databaseID);
  body.SetGiven({{"page_size", &o.pageSize}, {"page_token", &o.pageToken}, {"search", &o.search}});
  return ws_.Call(ctx, "POST", "/catalog/database/table-leaves", &body, out);
}

Err CatalogService::CreateVolume(const CallContext& ctx, int64_t databaseID, const std::string& name, pb::IDResult* out,
                                 const std::vector<CatalogInfoOption>& opts) const {
  if (databaseID == 0) return ErrIDRequired;
  if (name.empty()) return ErrNameRequired;
  // A volume is created under a database, so the parent goes in as "database_id".
  json::Any body = idBody("database_id", databaseID);
  body.Set("name", json::Any::String(name));
  addCatalogInfoOptions(body, opts);
  return ws_.Call(ctx, "POST", "/catalog/volume/create", &body, out);
}

Err CatalogService::VolumeInfo(const CallContext& ctx, const std::string& volumeID, pb::VolumeInfoResult* out) const {
  // Volume info takes the ID as text and checks it for emptiness, while the other volume calls
  // take a numeric ID checked against zero.
  if (volumeID.empty()) return ErrIDRequired;
  json::Any body = textBody({{"id", &volumeID}});
  return ws_.Call(ctx, "POST", "/catalog/volume/info", &body, out);
}

Err CatalogService::UpdateVolume(const CallContext& ctx, int64_t volumeID, const std::string& name, pb::IDResult* out,
                                 const std::vector<CatalogInfoOption>& opts) const {
  if (volumeID == 0) return ErrIDRequired;
  if (name.empty()) return ErrNameRequired;
  json::Any body = idBody("id", volumeID);
  body.Set("name", json::Any::String(name));
  addCatalogInfoOptions(body, opts);
  return ws_.Call(ctx, "POST", "/catalog/volume/update", &body, out);
}

Err CatalogService::DeleteVolume(const CallContext& ctx, int64_t volumeID) const {
  if (volumeID == 0) return ErrIDRequired;
  json::Any body = idBody("id", volumeID);
  return ws_.Call(ctx, "POST", "/catalog/volume/delete", &body);
}

Err CatalogService::VolumeFullPath(const CallContext& ctx, int64_t volumeID, pb::PathResult* out) const {
  if (volumeID == 0) return ErrIDRequired;
  json::Any body = idBody("id", volumeID);
  return ws_.Call(ctx, "POST", "/catalog/volume/full_path", &body, out);
}

}  // namespace dux::sdk

// WorkspaceHandle::PrepareCatalog: find a catalog by name, else create it.
#include "product-sdk/by_name.h"
#include "product-sdk/catalog/catalog.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

Err WorkspaceHandle::PrepareCatalog(const CallContext& ctx, const std::string& name, CatalogHandle* out,
                                    const std::vector<CatalogInfoOption>& opts) const {
  if (name.empty()) return ErrNameRequired;
  // A default-made handle has no client; refuse it like an empty workspace.
  if (client_ == nullptr) return ErrWorkspaceRequired;
  CatalogService catalogs = Catalog();
  pb::CatalogListResult list;
  if (Err e = catalogs.List(ctx, &list)) return e;
  // An existing catalog is returned as it is; the options only shape a new
  // one.
  int64_t id = 0;
  Err e = FindOrCreateByName(list.list(), "catalog", name, &id, [&](int64_t* created_id) -> Err {
    pb::IDResult created;
    if (Err err = catalogs.Create(ctx, name, &created, opts)) return err;
    *created_id = created.id();
    return nullptr;
  });
  if (e) return e;
  *out = CatalogHandle(this, id, name);
  return nullptr;
}

}  // namespace dux::sdk

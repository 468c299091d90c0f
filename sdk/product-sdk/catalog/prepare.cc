// WorkspaceHandle::PrepareCatalog: find a catalog by name, else create it.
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
  // The match is exact: no case folding or trimming, so "Sales" never
  // stands in for "sales".
  const pb::CatalogDTO* found = nullptr;
  for (const pb::CatalogDTO& c : list.list()) {
    if (c.name() != name) continue;
    if (found != nullptr) return duplicateNameError("catalog", name);
    found = &c;
  }
  if (found != nullptr) {
    // An existing catalog is returned as it is; the options only shape a
    // new one.
    *out = CatalogHandle(this, found->id(), found->name());
    return nullptr;
  }
  // Nothing guards the gap between the lookup and the creation: two callers
  // may both create the name, and the next preparation reports the duplicate.
  pb::IDResult created;
  if (Err e = catalogs.Create(ctx, name, &created, opts)) return e;
  *out = CatalogHandle(this, created.id(), name);
  return nullptr;
}

}  // namespace dux::sdk

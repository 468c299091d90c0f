// The `catalog prepare` shortcut: the workspace's catalog of that name,
// found or created.
#include "cli/commands/catalog/words.h"
#include "cli/commands/group.h"
#include "cli/commands/io.h"
#include "product-sdk/catalog/catalog.h"

namespace dux::cli {

// Parses the flags, requires a non-empty name, resolves the workspace handle, asks it to prepare
// the catalog with any options, then prints the handle's ID and name.
Err runCatalogPrepareAlias(Command& c) {
  c.WorkspaceFlag("Workspace ID");
  auto& name = c.Text("name", "Catalog name");
  auto& description = c.Text("description", "Description");
  if (auto e = c.Parse()) return e;
  // This check comes after Parse and before the workspace is resolved.
  if (name.empty()) return Errorf("--name is required");
  sdk::WorkspaceHandle h;
  if (auto e = c.client().Workspace(c.ws(), &h)) return e;
  std::vector<sdk::CatalogInfoOption> opts;
  // An empty description adds no option, so an empty --description acts the same as leaving it
  // out.
  if (!description.empty()) opts.push_back(sdk::WithCatalogDescription(description));
  sdk::CatalogHandle catalog;
  if (auto e = h.PrepareCatalog(c.call(), name, &catalog, opts)) return e;
  json::Any v = json::Any::Map();
  v.Set("id", json::Any::Int(catalog.ID()));
  v.Set("name", json::Any::String(catalog.Name()));
  // The table branch reads the handle directly rather than the map, printing the same two fields.
  return printJSONOrTable(c.ctx(), v, [&]() -> Err {
    c.out() << "Catalog:\n";
    printKV(c.out(), "id", std::to_string(catalog.ID()));
    printKV(c.out(), "name", catalog.Name());
    return nullptr;
  });
}

}  // namespace dux::cli

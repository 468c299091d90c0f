// The option of the catalog, database and volume create and update calls;
// apart from catalog.h so that a workspace handle can take it.
#ifndef DUX_SDK_CATALOG_INFO_OPTION_H_
#define DUX_SDK_CATALOG_INFO_OPTION_H_

#include <functional>
#include <optional>
#include <string>

#include "product-sdk/options.h"

namespace dux::sdk {

struct catalogInfoOptions {
  std::optional<std::string> description;
};
using CatalogInfoOption = std::function<void(catalogInfoOptions&)>;
/// Sends "description", the empty text included.
DUX_SDK_OPTION(CatalogInfoOption, WithCatalogDescription, std::string, description);

}  // namespace dux::sdk

#endif  // DUX_SDK_CATALOG_INFO_OPTION_H_

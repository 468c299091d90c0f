// Find-or-create by name: the one entry of a listing named exactly so, else
// a new one.
#ifndef DUX_SDK_BY_NAME_H_
#define DUX_SDK_BY_NAME_H_

#include <iterator>
#include <string>
#include <type_traits>

#include "product-sdk/errors.h"

namespace dux::sdk {

/// Sets *id to the id of the one entry of items (records with name() and
/// id()) named name, or, with none, makes one with create(id). The match is
/// exact: no case folding or trimming, so "Sales" never stands in for
/// "sales". Two entries of the name are ErrDuplicateName for kind.
///
/// Nothing guards the gap between the lookup and the creation: two callers
/// may both create the name, and the next call then reports the duplicate.
template <class Items, class Id, class Create>
Err FindOrCreateByName(const Items& items, const std::string& kind, const std::string& name, Id* id, Create create) {
  using Item = std::remove_cvref_t<decltype(*std::begin(items))>;
  const Item* found = nullptr;
  for (const Item& item : items) {
    if (item.name() != name) continue;
    if (found != nullptr) return duplicateNameError(kind, name);
    found = &item;
  }
  if (found == nullptr) return create(id);
  *id = found->id();
  return nullptr;
}

}  // namespace dux::sdk

#endif  // DUX_SDK_BY_NAME_H_

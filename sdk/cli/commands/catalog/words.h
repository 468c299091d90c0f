// The `catalog` words defined outside catalog.cc; the word table in
// catalog.cc lists them.
#ifndef DUX_CLI_CATALOG_WORDS_H_
#define DUX_CLI_CATALOG_WORDS_H_

#include "cli/commands/group.h"

namespace dux::cli {

// The prepare shortcut (prepare.cc).
Err runCatalogPrepareAlias(Command& c);

}  // namespace dux::cli

#endif  // DUX_CLI_CATALOG_WORDS_H_

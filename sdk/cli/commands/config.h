// The `config` command group: runs without a client, before any role or
// credential check, so it can repair what those checks refuse.
#ifndef DUX_CLI_CONFIG_H_
#define DUX_CLI_CONFIG_H_

#include <string>

#include "cli/commands/context.h"

namespace dux::cli {

/// The group's usage text (also shown for a help switch after `config`).
std::string ConfigUsage();

}  // namespace dux::cli

#endif  // DUX_CLI_CONFIG_H_

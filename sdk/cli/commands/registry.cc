// The command words of the main line, in the order of its help text.
#include "cli/commands/groups.h"

namespace dux::cli {
namespace {

#define DUX_CLI_GROUP_ADDRESS(Name) &k##Name##Group,
constexpr const Group* kGroups[] = {DUX_CLI_GROUPS(DUX_CLI_GROUP_ADDRESS)};
#undef DUX_CLI_GROUP_ADDRESS

}  // namespace

std::span<const Group* const> Groups() { return kGroups; }

}  // namespace dux::cli

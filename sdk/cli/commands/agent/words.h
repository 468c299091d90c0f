// The `agent` words defined outside agent.cc; the word table in agent.cc
// lists them.
#ifndef DUX_CLI_AGENT_WORDS_H_
#define DUX_CLI_AGENT_WORDS_H_

#include "cli/commands/group.h"

namespace dux::cli {

// The shortcuts through the agent handle (shortcuts.cc).
Err runAgentSendAlias(Command& c);
Err runAgentGetTaskAlias(Command& c);
Err runAgentCancelTaskAlias(Command& c);

}  // namespace dux::cli

#endif  // DUX_CLI_AGENT_WORDS_H_

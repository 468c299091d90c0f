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

// Workspace resources, channel instances and callback rules (resources.cc).
Err runAgentServiceResourceGet(Command& c);
Err runAgentServiceResourcePost(Command& c);
Err runAgentServiceResourcePut(Command& c);
Err runAgentServiceResourcePatch(Command& c);
Err runAgentServiceResourceDelete(Command& c);
Err runAgentServiceResourceAny(Command& c);
Err runAgentServiceCreateChannelInstance(Command& c);
Err runAgentServiceListChannelInstances(Command& c);
Err runAgentServiceGetChannelInstance(Command& c);
Err runAgentServiceUpdateChannelInstance(Command& c);
Err runAgentServiceTestChannelConfiguration(Command& c);
Err runAgentServiceDisableChannelInstance(Command& c);
Err runAgentServiceTestChannelInstance(Command& c);
Err runAgentServiceCreateCallbackRule(Command& c);
Err runAgentServiceListCallbackRules(Command& c);
Err runAgentServiceGetCallbackRule(Command& c);
Err runAgentServiceUpdateCallbackRule(Command& c);
Err runAgentServiceDeleteCallbackRule(Command& c);

}  // namespace dux::cli

#endif  // DUX_CLI_AGENT_WORDS_H_

// Handlers of `connector` words defined outside connector.cc; the word table
// in connector.cc lists them.
#ifndef DUX_CLI_CONNECTOR_WORDS_H_
#define DUX_CLI_CONNECTOR_WORDS_H_

#include "cli/commands/group.h"

namespace dux::cli {

// Import tasks (tasks.cc).
Err runConnectorServiceTasks(Command& c);
Err runConnectorServiceCreateTask(Command& c);
Err runConnectorServiceUpdateTask(Command& c);
Err runConnectorServiceUpdateTaskFromSpec(Command& c);
Err runConnectorServiceDeleteTask(Command& c);
Err runConnectorServicePauseTask(Command& c);
Err runConnectorServiceResumeTask(Command& c);
Err runConnectorServiceGetTask(Command& c);
Err runConnectorServiceTaskFiles(Command& c);
Err runConnectorServiceTaskRuns(Command& c);
Err runConnectorServiceRetryTaskFiles(Command& c);

// Export tasks (tasks.cc).
Err runConnectorServiceExportTasks(Command& c);
Err runConnectorServiceExportTaskInfo(Command& c);
Err runConnectorServiceExportTaskFiles(Command& c);
Err runConnectorServiceDeleteExportTask(Command& c);
Err runConnectorServiceCreateExportTask(Command& c);
Err runConnectorServiceRetryExportTask(Command& c);
Err runConnectorServiceExportTaskState(Command& c);

}  // namespace dux::cli

#endif  // DUX_CLI_CONNECTOR_WORDS_H_

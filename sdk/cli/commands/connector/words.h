// Handlers of `connector` words defined outside connector.cc, and the JSON
// input shared by the group's words; the word table in connector.cc lists
// them.
#ifndef DUX_CLI_CONNECTOR_WORDS_H_
#define DUX_CLI_CONNECTOR_WORDS_H_

#include <optional>
#include <string>
#include <string_view>

#include "cli/commands/group.h"
#include "product-sdk/json.h"

namespace dux::cli {

/// The word's --json-file, else --json, read into *out by read; without
/// bytes *out stays as it is. A malformed or ill-fitting text is
/// "parse --json: ...", a file that cannot be read its own error.
template <class T>
Err ReadJSONInput(const Command& c, T* out, Err (*read)(const json::Value&, std::string_view, T*)) {
  std::optional<std::string> raw;
  if (Err e = c.JSONBytes(&raw)) return e;
  if (!raw || raw->empty()) return nullptr;
  json::Value v;
  if (Err e = json::Parse(*raw, &v)) return Wrap("parse --json: ", e);
  if (Err e = read(v, *raw, out)) return Wrap("parse --json: ", e);
  return nullptr;
}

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

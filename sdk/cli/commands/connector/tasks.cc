// The `connector` words for import and export tasks. The retry words pass no
// list of files, so the request carries null; every check is the SDK's.
#include "cli/commands/connector/words.h"
#include "product-sdk/connector/connector.h"

namespace dux::cli {

namespace pb = tidewell::sdk::product;

namespace {

// Each handler calls this before c.Parse(), so the task-id option is declared by the time the
// command line is read; the returned reference is read only after Parse has filled it.
std::string& TaskID(Command& c) { return c.Text("task-id", "taskID"); }

// The update words differ only in the method they call.
using UpdateCall = Err (sdk::ConnectorService::*)(const sdk::CallContext&, const std::string&,
                                                  const sdk::ImportTaskUpdateSpec&) const;

// The option and the JSON input are declared first, then parsed, then the body is decoded as an
// ImportTaskUpdateSpec. A parse or decode error returns before the service is reached. The method
// is called through the member pointer on the workspace's connector service, and c.Done reports
// only its outcome, since nothing comes back to print.
Err runUpdate(Command& c, UpdateCall call) {
  auto& taskID = TaskID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::ImportTaskUpdateSpec spec;
  if (auto e = c.DecodeJSON(&spec, sdk::ReadImportTaskUpdateSpec)) return e;
  return c.Done((c.client().Connectors(c.ws()).*call)(c.call(), taskID, spec));
}

// The words that name one task and get nothing back.
using TaskCall = Err (sdk::ConnectorService::*)(const sdk::CallContext&, const std::string&) const;

// Serves every word whose method takes only a task ID and returns nothing. It reads no JSON body,
// so the task ID is the whole request.
Err runTaskAction(Command& c, TaskCall call) {
  auto& taskID = TaskID(c);
  if (auto e = c.Parse()) return e;
  return c.Done((c.client().Connectors(c.ws()).*call)(c.call(), taskID));
}

using RetryCall = Err (sdk::ConnectorService::*)(const sdk::CallContext&, const std::string&,
                                                 const std::optional<std::vector<std::string>>&) const;

// Shared by the import and export retry words, whose methods match RetryCall. Only the task ID
// comes from the command line.
Err runRetry(Command& c, RetryCall call) {
  auto& taskID = TaskID(c);
  if (auto e = c.Parse()) return e;
  return c.Done((c.client().Connectors(c.ws()).*call)(c.call(), taskID, std::nullopt));
}

}  // namespace

// The list words hand the result to c.call as well as to the method; the single-record words call
// c.call() with no argument.
Err runConnectorServiceTasks(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::ImportTaskListResult r;
  return c.Result(c.client().Connectors(c.ws()).Tasks(c.call(r), &r), r);
}

// JSON input must be declared before Parse, and the spec is decoded only after it. A body that
// fails ReadImportTaskCreateSpec stops the word before any request is made.
Err runConnectorServiceCreateTask(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::ImportTaskCreateSpec spec;
  if (auto e = c.DecodeJSON(&spec, sdk::ReadImportTaskCreateSpec)) return e;
  pb::ImportTaskCreateResult r;
  return c.Result(c.client().Connectors(c.ws()).CreateTask(c.call(), spec, &r), r);
}

// This and update-task-from-spec read the same option and body; they differ only in the service
// method called.
Err runConnectorServiceUpdateTask(Command& c) { return runUpdate(c, &sdk::ConnectorService::UpdateTask); }

Err runConnectorServiceUpdateTaskFromSpec(Command& c) {
  return runUpdate(c, &sdk::ConnectorService::UpdateTaskFromSpec);
}

// Delete, pause and resume are all runTaskAction with a different TaskCall.
Err runConnectorServiceDeleteTask(Command& c) { return runTaskAction(c, &sdk::ConnectorService::DeleteTask); }

Err runConnectorServicePauseTask(Command& c) { return runTaskAction(c, &sdk::ConnectorService::PauseTask); }

Err runConnectorServiceResumeTask(Command& c) { return runTaskAction(c, &sdk::ConnectorService::ResumeTask); }

Err runConnectorServiceGetTask(Command& c) {
  auto& taskID = TaskID(c);
  if (auto e = c.Parse()) return e;
  pb::ImportTaskInfoResult r;
  return c.Result(c.client().Connectors(c.ws()).GetTask(c.call(), taskID, &r), r);
}

// Unlike task-runs, this word reads no task ID, so it lists files without naming a task.
Err runConnectorServiceTaskFiles(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::ImportTaskFileListResult r;
  return c.Result(c.client().Connectors(c.ws()).TaskFiles(c.call(r), &r), r);
}

Err runConnectorServiceTaskRuns(Command& c) {
  auto& taskID = TaskID(c);
  if (auto e = c.Parse()) return e;
  pb::ImportTaskRunListResult r;
  return c.Result(c.client().Connectors(c.ws()).TaskRuns(c.call(r), taskID, &r), r);
}

Err runConnectorServiceRetryTaskFiles(Command& c) { return runRetry(c, &sdk::ConnectorService::RetryTaskFiles); }

Err runConnectorServiceExportTasks(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::ExportTaskListResult r;
  return c.Result(c.client().Connectors(c.ws()).ExportTasks(c.call(r), &r), r);
}

Err runConnectorServiceExportTaskInfo(Command& c) {
  auto& taskID = TaskID(c);
  if (auto e = c.Parse()) return e;
  pb::ExportTaskInfo r;
  return c.Result(c.client().Connectors(c.ws()).ExportTaskInfo(c.call(), taskID, &r), r);
}

Err runConnectorServiceExportTaskFiles(Command& c) {
  auto& taskID = TaskID(c);
  if (auto e = c.Parse()) return e;
  pb::ExportTaskFilesResult r;
  return c.Result(c.client().Connectors(c.ws()).ExportTaskFiles(c.call(r), taskID, &r), r);
}

// The export delete reuses the import task helper because its signature matches TaskCall.
Err runConnectorServiceDeleteExportTask(Command& c) {
  return runTaskAction(c, &sdk::ConnectorService::DeleteExportTask);
}

// Follows the same order as create-task: declare the JSON input, parse, decode with
// ReadExportTaskSpec, then call. The created task is printed from r.
Err runConnectorServiceCreateExportTask(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::ExportTaskSpec spec;
  if (auto e = c.DecodeJSON(&spec, sdk::ReadExportTaskSpec)) return e;
  pb::ExportTask r;
  return c.Result(c.client().Connectors(c.ws()).CreateExportTask(c.call(), spec, &r), r);
}

Err runConnectorServiceRetryExportTask(Command& c) { return runRetry(c, &sdk::ConnectorService::RetryExportTask); }

Err runConnectorServiceExportTaskState(Command& c) {
  auto& taskID = TaskID(c);
  if (auto e = c.Parse()) return e;
  pb::ExportTaskStateResult r;
  return c.Result(c.client().Connectors(c.ws()).ExportTaskState(c.call(), taskID, &r), r);
}

}  // namespace dux::cli

// ConnectorService: import tasks, and the input specs of their creation and
// update.
#include "product-sdk/connector/connector.h"
#include "product-sdk/connector/internal.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

// Checks run in order, so a spec missing both the connector ID and the config returns
// ErrConnectorIDRequired. Only an absent SourceConfig fails: an empty map passes and is sent as
// {}. config_type is always set, so 0 goes out too, while name and volume_id are left out when
// empty.
Err ImportTaskCreateSpec::Body(json::Any* out) const {
  if (SourceConnectorID.empty()) return ErrConnectorIDRequired;
  if (!SourceConfig) return ErrSourceConfigRequired;
  json::Any body = textBody({{"source_connector_id", &SourceConnectorID}});
  body.Set("config_type", json::Any::Int(ConfigType));
  body.Set("source_config", plain::MapJSON(*SourceConfig));
  body.SetNonEmpty("name", Name);
  body.SetNonEmpty("volume_id", VolumeID);
  *out = std::move(body);
  return nullptr;
}

// An empty Name or VolumeID is never sent, so this spec cannot clear them. A present map is sent
// even when empty, so LoadModeConfig = {} counts as a change on its own.
Err ImportTaskUpdateSpec::Updates(json::Any* out) const {
  json::Any m = json::Any::Map();
  m.SetNonEmpty("name", Name);
  m.SetNonEmpty("volume_id", VolumeID);
  if (LoadModeConfig) m.Set("load_mode_config", plain::MapJSON(*LoadModeConfig));
  if (FileFilterConfig) m.Set("file_filter_config", plain::MapJSON(*FileFilterConfig));
  // The URIs check runs before the nothing-set check. A spec whose only member is URIs = []
  // therefore returns ErrURLRequired, not ErrSourceConfigRequired.
  if (URIs) {
    // Present but empty says "these files" and names none.
    if (URIs->empty()) return ErrURLRequired;
    m.Set("uris", json::StringArray(*URIs));
  }
  // This catches a spec with empty texts and absent maps and list, where there would be no member
  // to update.
  if (m.members().empty()) return ErrSourceConfigRequired;
  *out = std::move(m);
  return nullptr;
}

// Members are matched by the names listed here, and the maps and list stay absent unless the JSON
// has them.
Err ReadImportTaskCreateSpec(const json::Value& v, std::string_view source, ImportTaskCreateSpec* out) {
  plain::Reader r(source);
  return r.Object(v, "product.ImportTaskCreateSpec",
                  {
                      plain::Text("SourceConnectorID", &out->SourceConnectorID),
                      plain::Int64("ConfigType", &out->ConfigType),
                      plain::Map("SourceConfig", &out->SourceConfig),
                      plain::Text("Name", &out->Name),
                      plain::Text("VolumeID", &out->VolumeID),
                  });
}

Err ReadImportTaskUpdateSpec(const json::Value& v, std::string_view source, ImportTaskUpdateSpec* out) {
  plain::Reader r(source);
  return r.Object(v, "product.ImportTaskUpdateSpec",
                  {
                      plain::Text("Name", &out->Name),
                      plain::Text("VolumeID", &out->VolumeID),
                      plain::Map("LoadModeConfig", &out->LoadModeConfig),
                      plain::Map("FileFilterConfig", &out->FileFilterConfig),
                      plain::Texts("URIs", &out->URIs),
                  });
}

namespace {

// Used by GetTask and TaskRuns, which send the task ID in the query, not in a body.
std::string taskQuery(const std::string& path, const std::string& taskID) {
  return withQuery(path, {WithQueryParam("task_id", taskID)});
}

}  // namespace

// The caller's query options are passed through as given, with no check here.
Err ConnectorService::Tasks(const CallContext& ctx, pb::ImportTaskListResult* out,
                            const std::vector<QueryOption>& opts) const {
  return ws_.Call(ctx, "GET", withQuery("/task/list", opts), nullptr, out);
}

// A spec error comes back before any request is made; on success out is filled by the call.
Err ConnectorService::CreateTask(const CallContext& ctx, const ImportTaskCreateSpec& spec,
                                 pb::ImportTaskCreateResult* out) const {
  json::Any body;
  if (Err e = spec.Body(&body)) return e;
  return ws_.Call(ctx, "POST", "/task", &body, out);
}

// The task ID is checked before the spec. The body starts with task_id and then takes each update
// member in the order Updates set it. Moving the values out is fine because updates is local.
Err ConnectorService::UpdateTask(const CallContext& ctx, const std::string& taskID,
                                 const ImportTaskUpdateSpec& spec) const {
  if (taskID.empty()) return ErrTaskIDRequired;
  json::Any updates;
  if (Err e = spec.Updates(&updates)) return e;
  json::Any body = textBody({{"task_id", &taskID}});
  for (auto& [key, value] : updates.members()) body.Set(key, std::move(value));
  return ws_.Call(ctx, "POST", "/task/update", &body);
}

// Forwards to UpdateTask with the same checks and the same request.
Err ConnectorService::UpdateTaskFromSpec(const CallContext& ctx, const std::string& taskID,
                                         const ImportTaskUpdateSpec& spec) const {
  return UpdateTask(ctx, taskID, spec);
}

namespace {

// Shared by DeleteTask, PauseTask and ResumeTask. They differ only in path and send a body holding
// just task_id, with no result read.
Err taskAction(const workspaceService& ws, const CallContext& ctx, const char* path, const std::string& taskID) {
  if (taskID.empty()) return ErrTaskIDRequired;
  json::Any body = textBody({{"task_id", &taskID}});
  return ws.Call(ctx, "POST", path, &body);
}

}  // namespace

Err ConnectorService::DeleteTask(const CallContext& ctx, const std::string& taskID) const {
  return taskAction(ws_, ctx, "/task/delete", taskID);
}

Err ConnectorService::PauseTask(const CallContext& ctx, const std::string& taskID) const {
  return taskAction(ws_, ctx, "/task/pause", taskID);
}

Err ConnectorService::ResumeTask(const CallContext& ctx, const std::string& taskID) const {
  return taskAction(ws_, ctx, "/task/resume", taskID);
}

// Like TaskRuns, an empty ID fails before the request, and the ID travels in the query.
Err ConnectorService::GetTask(const CallContext& ctx, const std::string& taskID, pb::ImportTaskInfoResult* out) const {
  if (taskID.empty()) return ErrTaskIDRequired;
  return ws_.Call(ctx, "GET", taskQuery("/task/get", taskID), nullptr, out);
}

Err ConnectorService::TaskFiles(const CallContext& ctx, pb::ImportTaskFileListResult* out,
                                const std::vector<QueryOption>& opts) const {
  return ws_.Call(ctx, "GET", withQuery("/task/files", opts), nullptr, out);
}

Err ConnectorService::TaskRuns(const CallContext& ctx, const std::string& taskID,
                               pb::ImportTaskRunListResult* out) const {
  if (taskID.empty()) return ErrTaskIDRequired;
  return ws_.Call(ctx, "GET", taskQuery("/task/runs", taskID), nullptr, out);
}

// Unlike URIs in the update spec, a present empty fileIDs is not rejected here.
Err ConnectorService::RetryTaskFiles(const CallContext& ctx, const std::string& taskID,
                                     const std::optional<std::vector<std::string>>& fileIDs) const {
  if (taskID.empty()) return ErrTaskIDRequired;
  json::Any body = textBody({{"task_id", &taskID}});
  // An absent list is sent as "ids": null and a present empty one as [], so the two reach the
  // server as different values.
  body.Set("ids", fileIDs ? json::StringArray(*fileIDs) : json::Any::Null());
  return ws_.Call(ctx, "POST", "/task/retry", &body);
}

}  // namespace dux::sdk

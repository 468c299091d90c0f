// ConnectorService: export tasks, the export input and the list options.
#include "product-sdk/connector/connector.h"
#include "product-sdk/connector/internal.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using connector_internal::applied;
using connector_internal::exportTaskFilesBody;
using connector_internal::exportTaskListBody;

namespace {

// A map, so the keys the list body adds land where they sort.
json::Any exportTaskPageBody(const exportTaskPageOptions& o) {
  json::Any body = json::Any::Map();
  // Only the members that were given are written. Per the option docs, an empty statuses vector
  // sends nothing, so with no options at all the body stays {}.
  body.SetGiven({{"limit", &o.limit},
                 {"offset", &o.offset},
                 {"order_by", &o.orderBy},
                 {"order_direction", &o.orderDirection},
                 {"statuses", &o.statuses}});
  return body;
}

}  // namespace

json::Any connector_internal::exportTaskListBody(const std::vector<ExportTaskListOption>& opts) {
  // The options run in order against a default record, and the later of two options for the same
  // member is applied last. Both the page keys and the list filters are read from this one applied
  // copy.
  auto o = applied<exportTaskListOptions>(opts);
  // The page keys go in first; connector_name, task_id and creator are then added to the same map
  // under the same given-only rule.
  json::Any body = exportTaskPageBody(o);
  body.SetGiven({{"connector_name", &o.connectorName}, {"task_id", &o.taskID}, {"creator", &o.creator}});
  return body;
}

json::Any connector_internal::exportTaskFilesBody(const std::vector<ExportTaskFilesOption>& opts) {
  // Only the shared page keys are built here; the caller ExportTaskFiles adds the required task_id
  // afterwards.
  return exportTaskPageBody(applied<exportTaskFilesOptions>(opts));
}

Err ExportTaskConfig::Validate() const {
  // Presence is what counts, not value. A config holding only MergeTitleToText set to false
  // passes, while a config with all four members absent fails.
  if (!MergeTitleToText && !DifyConfig && !ZQConfig && !S3Config) return ErrConfigRequired;
  return nullptr;
}

json::Any ExportTaskConfig::Map() const {
  json::Any m = json::Any::Map();
  m.SetBool("merge_title_to_text", MergeTitleToText);
  // Each target config is written only when present. A present but empty map is still written,
  // because only presence is tested.
  if (DifyConfig) m.Set("dify_config", plain::MapJSON(*DifyConfig));
  if (ZQConfig) m.Set("zq_config", plain::MapJSON(*ZQConfig));
  if (S3Config) m.Set("s3_config", plain::MapJSON(*S3Config));
  return m;
}

json::Any ExportFileParam::ToJSON() const {
  json::Any o = json::Any::Struct();
  o.Set("file_id", json::Any::String(FileID));
  o.SetNonEmpty("ref_file_id", RefFileID);
  o.SetNonEmpty("parsed_file_id", ParsedFileID);
  o.Set("full_path", json::StringArray(FullPath));
  o.Set("is_raw", json::Any::Bool(IsRaw));
  return o;
}

Err ExportTaskFile::Param(ExportFileParam* out) const {
  // FileID is checked before the path, and out is written only after both checks pass, so a
  // failing file leaves out as it was.
  if (FileID.empty()) return ErrFileIDRequired;
  if (!FullPath || FullPath->empty()) return ErrPathInvalid;
  out->FileID = FileID;
  out->RefFileID = RefFileID;
  out->ParsedFileID = ParsedFileID;
  out->FullPath = *FullPath;
  out->IsRaw = IsRaw.value_or(false);
  return nullptr;
}

Err ExportTaskSpec::Validate() const {
  if (Name.empty()) return ErrTaskNameRequired;
  if (ConnectorID.empty()) return ErrConnectorIDRequired;
  // The catalogue has no error of its own for a missing connector name.
  if (ConnectorName.empty()) return ErrConnectorIDRequired;
  // Type 0 stands for not given, so a spec whose Type was never set fails here.
  if (Type == 0) return ErrTypeRequired;
  // The config check runs before the file checks, so a spec with no config and no files reports
  // ErrConfigRequired.
  if (Err e = Config.Validate()) return e;
  if (!Files || Files->empty()) return ErrFileIDsRequired;
  // One scratch param is reused and its values are thrown away. This loop only checks each file
  // and returns the first failing file's error in list order.
  ExportFileParam param;
  for (const ExportTaskFile& f : *Files) {
    if (Err e = f.Param(&param)) return e;
  }
  return nullptr;
}

Err ExportTaskSpec::Body(json::Any* out) const {
  // Validate has made sure Files is present and non-empty, which the dereference in the loop below
  // relies on.
  if (Err e = Validate()) return e;
  json::Any files = json::Any::Array();
  for (const ExportTaskFile& f : *Files) {
    ExportFileParam param;
    // Validate already ran Param on every file; this repeat is where the values are kept, with a
    // fresh param for each file.
    if (Err e = f.Param(&param)) return e;
    files.Push(param.ToJSON());
  }
  json::Any body = textBody({{"task_name", &Name}, {"connector_id", &ConnectorID}, {"connector_name", &ConnectorName}});
  body.Set("type", json::Any::Int(Type));
  body.Set("config", Config.Map());
  body.Set("files", std::move(files));
  *out = std::move(body);
  return nullptr;
}

namespace {

Err readConfig(const json::Value& v, plain::Reader& r, ExportTaskConfig* out) {
  // The optional config members take a value only when the JSON has the key, and that presence is
  // what Validate tests later. Reading checks none of the spec's rules.
  return r.Object(v, "product.ExportTaskConfig",
                  {
                      plain::OptBool("MergeTitleToText", &out->MergeTitleToText),
                      plain::Map("DifyConfig", &out->DifyConfig),
                      plain::Map("ZQConfig", &out->ZQConfig),
                      plain::Map("S3Config", &out->S3Config),
                  });
}

Err readFile(const json::Value& v, plain::Reader& r, ExportTaskFile* out) {
  return r.Object(v, "product.ExportTaskFile",
                  {
                      plain::Text("FileID", &out->FileID),
                      plain::Texts("FullPath", &out->FullPath),
                      plain::OptBool("IsRaw", &out->IsRaw),
                      plain::Text("RefFileID", &out->RefFileID),
                      plain::Text("ParsedFileID", &out->ParsedFileID),
                  });
}

}  // namespace

Err ReadExportTaskSpec(const json::Value& v, std::string_view source, ExportTaskSpec* out) {
  plain::Reader r(source);
  // Reading fills out member by member without validating. The rules in Validate are applied only
  // when CreateExportTask builds the body.
  return r.Object(v, "product.ExportTaskSpec",
                  {
                      plain::Text("ConnectorID", &out->ConnectorID),
                      plain::Text("Name", &out->Name),
                      plain::Text("ConnectorName", &out->ConnectorName),
                      plain::Int64("Type", &out->Type),
                      plain::Struct("Config", [out](const json::Value& c,
                                                    plain::Reader& cr) { return readConfig(c, cr, &out->Config); }),
                      plain::List<ExportTaskFile>("Files", "[]product.ExportTaskFile", &out->Files, readFile),
                  });
}

Err ConnectorService::ExportTasks(const CallContext& ctx, pb::ExportTaskListResult* out,
                                  const std::vector<ExportTaskListOption>& opts) const {
  json::Any body = exportTaskListBody(opts);
  return ws_.Call(ctx, "POST", "/export/task/list", &body, out);
}

Err ConnectorService::ExportTaskInfo(const CallContext& ctx, const std::string& taskID, pb::ExportTaskInfo* out) const {
  // An empty ID is rejected before any request is made. The ID goes in the body under id, not in
  // the path.
  if (taskID.empty()) return ErrTaskIDRequired;
  json::Any body = textBody({{"id", &taskID}});
  return ws_.Call(ctx, "POST", "/export/task/info", &body, out);
}

Err ConnectorService::ExportTaskFiles(const CallContext& ctx, const std::string& taskID, pb::ExportTaskFilesResult* out,
                                      const std::vector<ExportTaskFilesOption>& opts) const {
  if (taskID.empty()) return ErrTaskIDRequired;
  json::Any body = exportTaskFilesBody(opts);
  body.Set("task_id", json::Any::String(taskID));
  return ws_.Call(ctx, "POST", "/export/task/files", &body, out);
}

Err ConnectorService::DeleteExportTask(const CallContext& ctx, const std::string& taskID) const {
  if (taskID.empty()) return ErrTaskIDRequired;
  json::Any body = textBody({{"id", &taskID}});
  // No result is read; only the call's error is returned.
  return ws_.Call(ctx, "POST", "/export/task/delete", &body);
}

Err ConnectorService::CreateExportTask(const CallContext& ctx, const ExportTaskSpec& spec, pb::ExportTask* out) const {
  json::Any body;
  // Body runs Validate, so an invalid spec returns its error without any request being sent.
  if (Err e = spec.Body(&body)) return e;
  return ws_.Call(ctx, "POST", "/export/task/create", &body, out);
}

namespace {

Err taskPath(const std::string& taskID, const char* tail, std::string* out) {
  // The empty check runs before pathID sees the ID, and out is left unchanged on any error. With a
  // segment s and the tail /state, out becomes /export/task/s/state.
  if (taskID.empty()) return ErrTaskIDRequired;
  std::string segment;
  if (Err e = pathID(taskID, &segment)) return e;
  *out = "/export/task/" + segment + tail;
  return nullptr;
}

}  // namespace

Err ConnectorService::RetryExportTask(const CallContext& ctx, const std::string& taskID,
                                      const std::optional<std::vector<std::string>>& fileIDs) const {
  std::string path;
  if (Err e = taskPath(taskID, "/rerun", &path)) return e;
  json::Any body = json::Any::Map();
  // An absent fileIDs sends files as null, while a given empty vector sends []; the two cases are
  // kept apart.
  body.Set("files", fileIDs ? json::StringArray(*fileIDs) : json::Any::Null());
  return ws_.Call(ctx, "POST", path, &body);
}

Err ConnectorService::ExportTaskState(const CallContext& ctx, const std::string& taskID,
                                      pb::ExportTaskStateResult* out) const {
  std::string path;
  if (Err e = taskPath(taskID, "/state", &path)) return e;
  // Unlike the other export calls, this one is a GET with the task ID in the path and no body.
  return ws_.Call(ctx, "GET", path, nullptr, out);
}

}  // namespace dux::sdk

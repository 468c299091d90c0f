/*
 * Implements the workflow-app, run and node-rerun calls of WorkflowService against routes under
 * /workflow/v2/workflow-apps, plus the deployment route beside it. Each call checks its IDs
 * through pathID in a fixed order and returns the first error before any request. Where it takes
 * options it builds a JSON body from them, then hands method, path and body to the shared
 * ws_.Call. The body builders fold options through applied and write optional members only when
 * set, and the path helpers build routes only from IDs that already passed. A run is reached
 * either by workflow and execution ID, through runPath and workflowRunAction, or by execution ID
 * alone, through runByIDPath.
 */
#include "product-sdk/workflow/workflow.h"

#include "product-sdk/plain.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"
#include "product-sdk/strconv.h"
#include "product-sdk/workflow/internal.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using workflow_internal::applied;
using workflow_internal::workflowCancelBody;
using workflow_internal::workflowDeployBody;
using workflow_internal::workflowNodeRerunBody;
using workflow_internal::workflowRerunPath;
using workflow_internal::workflowRetryBody;
using workflow_internal::workflowRunBody;
using workflow_internal::workflowRunNodePath;
using workflow_internal::workflowRunPath;
using workflow_internal::workflowUpdateBody;

namespace {

// Root of every app and run route; deployments are posted to /workflow/v2/workflow-deployments
// instead.
constexpr char kApps[] = "/workflow/v2/workflow-apps";

// Members are written only when given, so an empty parameter record yields an empty object.
json::Any volumeTriggerJSON(const WorkflowVolumeTriggerParam& p) {
  json::Any v = json::Any::Struct();
  v.SetGiven({{"volume_id", &p.VolumeID}, {"enabled", &p.Enabled}, {"vars_json", &p.VarsJSON}});
  return v;
}

// Same rule as the volume trigger: each of the five members is written only when given.
json::Any dynamicServiceJSON(const WorkflowDynamicServiceParam& p) {
  json::Any v = json::Any::Struct();
  v.SetGiven({{"service_name", &p.ServiceName},
              {"input_schema", &p.InputSchema},
              {"output_schema", &p.OutputSchema},
              {"result_mode", &p.ResultMode},
              {"runtime_spec_json", &p.RuntimeSpecJSON}});
  return v;
}

// An absent map leaves the key out; a present map is sent even when it holds no entries.
void setMap(json::Any& body, const char* key, const std::optional<JSONMap>& m) {
  if (m) body.Set(key, plain::MapJSON(*m));
}

// The members the deploy and update bodies share.
void setFields(json::Any& body, const workflowFields& o) {
  // Deploy and update both pass their option records here as workflowFields, so a shared member is
  // sent by both only once it is listed here.
  body.SetGiven({{"description", &o.description},
                 {"execution_mode", &o.executionMode},
                 {"cron_expression", &o.cronExpression},
                 {"runtime_fields", &o.inputForm},
                 {"runtime_layout", &o.formLayout}});
  // Nested records are sent whole when present, each through its own builder, and omitted
  // otherwise.
  if (o.volumeTrigger) body.Set("volume_trigger", volumeTriggerJSON(*o.volumeTrigger));
  if (o.dynamicService) body.Set("dynamic_service", dynamicServiceJSON(*o.dynamicService));
  setMap(body, "default_values", o.defaultValues);
}

}  // namespace

// The workspace ID is taken as given; nothing here checks it.
WorkflowService Client::Workflows(std::string workspaceID) const {
  return WorkflowService(this, std::move(workspaceID));
}

// --- options ---------------------------------------------------------------------

// --- bodies ----------------------------------------------------------------------

json::Any workflow_internal::workflowDeployBody(const std::string& name, const std::string& dslYAML,
                                                const std::vector<WorkflowDeployOption>& opts) {
  // This builder does not check name or dsl_yaml, Deploy does; the rest follow only when set, in
  // the order workflow_id, source_type, the shared fields, then compute_resource_id.
  auto o = applied<workflowDeployOptions>(opts);
  json::Any body = textBody({{"name", &name}, {"dsl_yaml", &dslYAML}});
  body.SetText("workflow_id", o.workflowID);
  body.SetText("source_type", o.sourceType);
  setFields(body, o);
  body.SetText("compute_resource_id", o.computeResourceID);
  return body;
}

json::Any workflow_internal::workflowUpdateBody(const std::vector<WorkflowUpdateOption>& opts) {
  // Every member is optional here, name and dsl_yaml included, so with no options Update sends an
  // empty object in its PATCH.
  auto o = applied<workflowUpdateOptions>(opts);
  json::Any body = json::Any::Map();
  body.SetText("name", o.name);
  body.SetText("dsl_yaml", o.dslYAML);
  setFields(body, o);
  body.SetText("status", o.status);
  return body;
}

json::Any workflow_internal::workflowRunBody(const std::vector<WorkflowRunOption>& opts) {
  auto o = applied<runWorkflowOptions>(opts);
  json::Any body = json::Any::Map();
  // The run input goes out under "values" and the trace map under "trace", each only when set.
  setMap(body, "values", o.input);
  setMap(body, "trace", o.trace);
  return body;
}

json::Any workflow_internal::workflowRetryBody(const std::vector<WorkflowRerunOption>& opts) {
  auto o = applied<workflowRerunOptions>(opts);
  json::Any body = json::Any::Map();
  setMap(body, "values", o.values);
  // values, trigger_now and reason come from the rerun options; the retry body carries no config
  // override or contract hash, which only the node rerun body sends.
  body.SetBool("trigger_now", o.triggerNow);
  body.SetText("reason", o.reason);
  return body;
}

json::Any workflow_internal::workflowCancelBody(const std::vector<WorkflowCancelOption>& opts) {
  auto o = applied<workflowCancelOptions>(opts);
  json::Any body = json::Any::Map();
  body.SetText("reason", o.reason);
  return body;
}

json::Any workflow_internal::workflowNodeRerunBody(const std::string& mode, const std::string& sourceNodeExecutionID,
                                                   const std::vector<WorkflowRerunOption>& opts) {
  auto o = applied<workflowRerunOptions>(opts);
  // mode and source_node_execution_id are always written; CreateRunNodeRerun has already rejected
  // either being empty.
  json::Any body = textBody({{"mode", &mode}, {"source_node_execution_id", &sourceNodeExecutionID}});
  setMap(body, "values", o.values);
  // Inserted as the caller's JSON text; text that is not one JSON value
  // fails the encoding before anything is sent.
  if (o.configOverride) body.Set("config_override", json::Any::Raw(*o.configOverride));
  // The hash is sent exactly as the caller gave it, surrounding spaces included.
  body.SetText("expected_rerun_contract_hash", o.expectedRerunContractHash);
  body.SetText("reason", o.reason);
  return body;
}

// --- paths -----------------------------------------------------------------------

Err workflow_internal::workflowRunPath(const std::string& workflowID, const std::string& executionID,
                                       std::string* workflow, std::string* execution) {
  // The workflow ID is checked before the execution ID, so its error is returned when both are
  // bad.
  if (Err e = pathID(workflowID, workflow)) return e;
  return pathID(executionID, execution);
}

Err workflow_internal::workflowRunNodePath(const std::string& workflowID, const std::string& executionID,
                                           const std::string& nodeKey, std::string* workflow, std::string* execution,
                                           std::string* node) {
  // The node key is checked last, after both run IDs.
  if (Err e = workflowRunPath(workflowID, executionID, workflow, execution)) return e;
  return pathID(nodeKey, node);
}

Err workflow_internal::workflowRerunPath(const std::string& workflowID, const std::string& executionID,
                                         const std::string& rerunID, std::string* path) {
  std::string w, e, r;
  // *path is written only after all three IDs passed; "w1", "e1" and "r1" give
  // "/workflow/v2/workflow-apps/w1/executions/e1/reruns/r1".
  if (Err err = workflowRunPath(workflowID, executionID, &w, &e)) return err;
  if (Err err = pathID(rerunID, &r)) return err;
  *path = std::string(kApps) + "/" + w + "/executions/" + e + "/reruns/" + r;
  return nullptr;
}

// --- apps and deployments ----------------------------------------------------------

Err WorkflowService::List(const CallContext& ctx, pb::WorkflowListEnvelope* out,
                          const std::vector<QueryOption>& opts) const {
  // Query options are appended to the apps collection; no ID is involved, so no pathID check comes
  // first.
  return ws_.Call(ctx, "GET", withQuery(kApps, opts), nullptr, out);
}

Err WorkflowService::Deploy(const CallContext& ctx, const std::string& name, const std::string& dslYAML,
                            pb::WorkflowDeploymentEnvelope* out, const std::vector<WorkflowDeployOption>& opts) const {
  // name is checked before dslYAML, so with both empty ErrNameRequired is returned.
  if (name.empty()) return ErrNameRequired;
  if (dslYAML.empty()) return ErrDSLYAMLRequired;
  json::Any body = workflowDeployBody(name, dslYAML, opts);
  return ws_.Call(ctx, "POST", "/workflow/v2/workflow-deployments", &body, out);
}

Err WorkflowService::Get(const CallContext& ctx, const std::string& workflowID, pb::WorkflowEnvelope* out) const {
  std::string w;
  if (Err e = pathID(workflowID, &w)) return e;
  return ws_.Call(ctx, "GET", std::string(kApps) + "/" + w, nullptr, out);
}

Err WorkflowService::Update(const CallContext& ctx, const std::string& workflowID, pb::WorkflowEnvelope* out,
                            const std::vector<WorkflowUpdateOption>& opts) const {
  std::string w;
  if (Err e = pathID(workflowID, &w)) return e;
  json::Any body = workflowUpdateBody(opts);
  // Get, Update and Delete share this path and differ only in method and body.
  return ws_.Call(ctx, "PATCH", std::string(kApps) + "/" + w, &body, out);
}

Err WorkflowService::Delete(const CallContext& ctx, const std::string& workflowID,
                            pb::WorkflowDeleteEnvelope* out) const {
  std::string w;
  if (Err e = pathID(workflowID, &w)) return e;
  return ws_.Call(ctx, "DELETE", std::string(kApps) + "/" + w, nullptr, out);
}

Err WorkflowService::Run(const CallContext& ctx, const std::string& workflowID, pb::WorkflowRunEnvelope* out,
                         const std::vector<WorkflowRunOption>& opts) const {
  std::string w;
  if (Err e = pathID(workflowID, &w)) return e;
  json::Any body = workflowRunBody(opts);
  // Starts a run by posting to the workflow's executions collection; the reply is a run envelope,
  // not an execution envelope.
  return ws_.Call(ctx, "POST", std::string(kApps) + "/" + w + "/executions", &body, out);
}

Err WorkflowService::workflowAction(const CallContext& ctx, const std::string& workflowID, std::string_view action,
                                    pb::WorkflowEnvelope* out) const {
  std::string w;
  if (Err e = pathID(workflowID, &w)) return e;
  // action is appended as is, without passing pathID; Pause and Resume pass only fixed words. No
  // body is sent.
  return ws_.Call(ctx, "POST", std::string(kApps) + "/" + w + "/" + std::string(action), nullptr, out);
}

Err WorkflowService::Pause(const CallContext& ctx, const std::string& workflowID, pb::WorkflowEnvelope* out) const {
  return workflowAction(ctx, workflowID, "pause", out);
}

Err WorkflowService::Resume(const CallContext& ctx, const std::string& workflowID, pb::WorkflowEnvelope* out) const {
  return workflowAction(ctx, workflowID, "resume", out);
}

// --- runs ----------------------------------------------------------------------------

namespace {

std::string runPath(const std::string& w, const std::string& e) {
  // Takes IDs that already passed pathID; "w1" and "e1" give
  // "/workflow/v2/workflow-apps/w1/executions/e1".
  return std::string(kApps) + "/" + w + "/executions/" + e;
}

// The run of an execution ID alone: "executions" stands where the workflow is.
Err runByIDPath(const std::string& executionID, std::string* path) {
  std::string e;
  // *path is written only once the ID passes; "e9" gives
  // "/workflow/v2/workflow-apps/executions/e9", the route every ByID call extends.
  if (Err err = pathID(executionID, &e)) return err;
  *path = std::string(kApps) + "/executions/" + e;
  return nullptr;
}

}  // namespace

Err WorkflowService::ListRuns(const CallContext& ctx, const std::string& workflowID,
                              pb::WorkflowExecutionListEnvelope* out, const std::vector<QueryOption>& opts) const {
  std::string w;
  if (Err e = pathID(workflowID, &w)) return e;
  return ws_.Call(ctx, "GET", withQuery(std::string(kApps) + "/" + w + "/executions", opts), nullptr, out);
}

Err WorkflowService::ListAllRuns(const CallContext& ctx, pb::WorkflowExecutionListEnvelope* out,
                                 const std::vector<QueryOption>& opts) const {
  // Lists runs across workflows through the same "/executions" collection the ByID calls use.
  return ws_.Call(ctx, "GET", withQuery(std::string(kApps) + "/executions", opts), nullptr, out);
}

Err WorkflowService::GetRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                            pb::WorkflowExecutionEnvelope* out) const {
  std::string w, e;
  if (Err err = workflowRunPath(workflowID, executionID, &w, &e)) return err;
  return ws_.Call(ctx, "GET", runPath(w, e), nullptr, out);
}

Err WorkflowService::GetRunByID(const CallContext& ctx, const std::string& executionID,
                                pb::WorkflowExecutionEnvelope* out) const {
  std::string path;
  if (Err err = runByIDPath(executionID, &path)) return err;
  return ws_.Call(ctx, "GET", path, nullptr, out);
}

Err WorkflowService::GetRunResult(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                                  pb::WorkflowExecutionResultEnvelope* out) const {
  std::string w, e;
  if (Err err = workflowRunPath(workflowID, executionID, &w, &e)) return err;
  return ws_.Call(ctx, "GET", runPath(w, e) + "/result", nullptr, out);
}

Err WorkflowService::GetRunResultByID(const CallContext& ctx, const std::string& executionID,
                                      pb::WorkflowExecutionResultEnvelope* out) const {
  std::string path;
  if (Err err = runByIDPath(executionID, &path)) return err;
  return ws_.Call(ctx, "GET", path + "/result", nullptr, out);
}

Err WorkflowService::workflowRunAction(const CallContext& ctx, const std::string& workflowID,
                                       const std::string& executionID, std::string_view action, const json::Any* body,
                                       google::protobuf::Message* out) const {
  std::string w, e;
  if (Err err = workflowRunPath(workflowID, executionID, &w, &e)) return err;
  // body may be null, as for refresh, pause and resume; out is the base message type so each
  // caller's envelope fits.
  return ws_.Call(ctx, "POST", runPath(w, e) + "/" + std::string(action), body, out);
}

Err WorkflowService::RefreshRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                                pb::WorkflowExecutionEnvelope* out) const {
  return workflowRunAction(ctx, workflowID, executionID, "refresh", nullptr, out);
}

Err WorkflowService::PauseRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                              pb::WorkflowExecutionEnvelope* out) const {
  return workflowRunAction(ctx, workflowID, executionID, "pause", nullptr, out);
}

Err WorkflowService::ResumeRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                               pb::WorkflowExecutionEnvelope* out) const {
  return workflowRunAction(ctx, workflowID, executionID, "resume", nullptr, out);
}

Err WorkflowService::RetryRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                              pb::WorkflowRunEnvelope* out, const std::vector<WorkflowRerunOption>& opts) const {
  // The body is built before the IDs are checked; an ID error still returns before anything is
  // sent.
  json::Any body = workflowRetryBody(opts);
  return workflowRunAction(ctx, workflowID, executionID, "retry", &body, out);
}

Err WorkflowService::BatchRetryFailedFiles(const CallContext& ctx, const std::string& workflowID,
                                           const std::string& sourceDispatchJobID,
                                           const std::vector<std::string>& executionIDs, bool allFailed,
                                           const std::string& requestID, pb::WorkflowBatchRetryEnvelope* out) const {
  std::string w;
  if (Err e = pathID(workflowID, &w)) return e;
  // Both IDs are trimmed before the empty check and sent trimmed, so " j1 " goes out as "j1" and
  // all-space text is rejected.
  std::string source(TrimSpace(sourceDispatchJobID));
  if (source.empty()) return Errorf("source dispatch job id is required");
  std::string request(TrimSpace(requestID));
  if (request.empty()) return Errorf("request id is required");
  // Exactly one selection must be given: an empty list with allFailed false gives false == false,
  // and a non-empty list with allFailed true gives true == true, and both fail. This runs after
  // the workflow, source and request checks.
  if (!executionIDs.empty() == allFailed) {
    return Errorf("exactly one of execution ids or all failed must be specified");
  }
  json::Any body = textBody({{"source_dispatch_job_id", &source}, {"request_id", &request}});
  // Only the chosen selection is written, so all_failed and execution_ids never appear together.
  if (allFailed) {
    body.Set("all_failed", json::Any::Bool(true));
  } else {
    body.Set("execution_ids", json::StringArray(executionIDs));
  }
  return ws_.Call(ctx, "POST", std::string(kApps) + "/" + w + "/executions/batch-retry", &body, out);
}

Err WorkflowService::CancelRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                               pb::WorkflowExecutionEnvelope* out,
                               const std::vector<WorkflowCancelOption>& opts) const {
  // Unlike CancelRunRerun, this cancel sends a body, holding the reason when one is given.
  json::Any body = workflowCancelBody(opts);
  return workflowRunAction(ctx, workflowID, executionID, "cancel", &body, out);
}

Err WorkflowService::DeleteRun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                               pb::WorkflowDeleteEnvelope* out) const {
  std::string w, e;
  if (Err err = workflowRunPath(workflowID, executionID, &w, &e)) return err;
  // DELETE on the same route GetRun reads.
  return ws_.Call(ctx, "DELETE", runPath(w, e), nullptr, out);
}

// --- details of a run ------------------------------------------------------------------

Err WorkflowService::GetRunImportContext(const CallContext& ctx, const std::string& workflowID,
                                         const std::string& executionID, pb::WorkflowImportContextEnvelope* out) const {
  std::string w, e;
  if (Err err = workflowRunPath(workflowID, executionID, &w, &e)) return err;
  return ws_.Call(ctx, "GET", runPath(w, e) + "/import-context", nullptr, out);
}

Err WorkflowService::GetRunImportContextByID(const CallContext& ctx, const std::string& executionID,
                                             pb::WorkflowImportContextEnvelope* out) const {
  std::string path;
  if (Err err = runByIDPath(executionID, &path)) return err;
  return ws_.Call(ctx, "GET", path + "/import-context", nullptr, out);
}

Err WorkflowService::ListRunImportFiles(const CallContext& ctx, const std::string& workflowID,
                                        const std::string& executionID, pb::WorkflowImportFileListEnvelope* out,
                                        const std::vector<QueryOption>& opts) const {
  std::string w, e;
  if (Err err = workflowRunPath(workflowID, executionID, &w, &e)) return err;
  return ws_.Call(ctx, "GET", withQuery(runPath(w, e) + "/import-files", opts), nullptr, out);
}

Err WorkflowService::ListRunImportFilesByID(const CallContext& ctx, const std::string& executionID,
                                            pb::WorkflowImportFileListEnvelope* out,
                                            const std::vector<QueryOption>& opts) const {
  std::string path;
  if (Err err = runByIDPath(executionID, &path)) return err;
  return ws_.Call(ctx, "GET", withQuery(path + "/import-files", opts), nullptr, out);
}

Err WorkflowService::GetRunNode(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                                const std::string& nodeKey, pb::WorkflowExecutionNodeDetailEnvelope* out) const {
  std::string w, e, n;
  if (Err err = workflowRunNodePath(workflowID, executionID, nodeKey, &w, &e, &n)) return err;
  // The node key is appended after the run path and checked last.
  return ws_.Call(ctx, "GET", runPath(w, e) + "/nodes/" + n, nullptr, out);
}

Err WorkflowService::GetRunNodeByID(const CallContext& ctx, const std::string& executionID, const std::string& nodeKey,
                                    pb::WorkflowExecutionNodeDetailEnvelope* out) const {
  // The execution ID is checked before the node key, the same order as the workflow-scoped
  // GetRunNode.
  std::string path, n;
  if (Err err = runByIDPath(executionID, &path)) return err;
  if (Err err = pathID(nodeKey, &n)) return err;
  return ws_.Call(ctx, "GET", path + "/nodes/" + n, nullptr, out);
}

Err WorkflowService::ListFileExecutions(const CallContext& ctx, pb::WorkflowFileExecutionList* out,
                                        const std::vector<QueryOption>& opts) const {
  // File executions are listed from the app root with query options and no ID.
  return ws_.Call(ctx, "GET", withQuery(std::string(kApps) + "/file-executions", opts), nullptr, out);
}

// --- node reruns -------------------------------------------------------------------------

Err WorkflowService::GetRunNodeRerunPlan(const CallContext& ctx, const std::string& workflowID,
                                         const std::string& executionID, const std::string& nodeKey,
                                         pb::WorkflowRerunPlanEnvelope* out,
                                         const std::vector<QueryOption>& opts) const {
  std::string w, e, n;
  if (Err err = workflowRunNodePath(workflowID, executionID, nodeKey, &w, &e, &n)) return err;
  // The plan is read with query options; CreateRunNodeRerun posts to "/reruns" on the same node.
  return ws_.Call(ctx, "GET", withQuery(runPath(w, e) + "/nodes/" + n + "/rerun-plan", opts), nullptr, out);
}

Err WorkflowService::CreateRunNodeRerun(const CallContext& ctx, const std::string& workflowID,
                                        const std::string& executionID, const std::string& nodeKey,
                                        const std::string& mode, const std::string& sourceNodeExecutionID,
                                        pb::WorkflowRerunEnvelope* out,
                                        const std::vector<WorkflowRerunOption>& opts) const {
  // Checks run in order: mode, source node execution, contract hash, then the three path IDs; the
  // first failure is returned.
  if (mode.empty()) return ErrModeRequired;
  if (sourceNodeExecutionID.empty()) return ErrSourceNodeRequired;
  // Trimmed for the check only: the hash goes out exactly as given.
  auto o = applied<workflowRerunOptions>(opts);
  // A hash of "  " trims to empty and is rejected, while " h1 " passes and is sent as " h1 ".
  if (!o.expectedRerunContractHash || TrimSpace(*o.expectedRerunContractHash).empty()) {
    return ErrRerunContractHashRequired;
  }
  std::string w, e, n;
  if (Err err = workflowRunNodePath(workflowID, executionID, nodeKey, &w, &e, &n)) return err;
  json::Any body = workflowNodeRerunBody(mode, sourceNodeExecutionID, opts);
  return ws_.Call(ctx, "POST", runPath(w, e) + "/nodes/" + n + "/reruns", &body, out);
}

Err WorkflowService::ListRunRerunBranches(const CallContext& ctx, const std::string& workflowID,
                                          const std::string& executionID,
                                          pb::WorkflowRerunBranchListEnvelope* out) const {
  std::string w, e;
  if (Err err = workflowRunPath(workflowID, executionID, &w, &e)) return err;
  // Lists the rerun branches of one run, with no body and no query options.
  return ws_.Call(ctx, "GET", runPath(w, e) + "/rerun-branches", nullptr, out);
}

Err WorkflowService::GetRunRerun(const CallContext& ctx, const std::string& workflowID, const std::string& executionID,
                                 const std::string& rerunID, pb::WorkflowRerunEnvelope* out) const {
  std::string path;
  // workflowRerunPath checks workflow, execution and rerun IDs in that order and builds the whole
  // route.
  if (Err err = workflowRerunPath(workflowID, executionID, rerunID, &path)) return err;
  return ws_.Call(ctx, "GET", path, nullptr, out);
}

Err WorkflowService::CancelRunRerun(const CallContext& ctx, const std::string& workflowID,
                                    const std::string& executionID, const std::string& rerunID,
                                    pb::WorkflowRerunEnvelope* out) const {
  std::string path;
  if (Err err = workflowRerunPath(workflowID, executionID, rerunID, &path)) return err;
  // Posts with no body, so no reason can be given, unlike CancelRun.
  return ws_.Call(ctx, "POST", path + "/cancel", nullptr, out);
}

}  // namespace dux::sdk

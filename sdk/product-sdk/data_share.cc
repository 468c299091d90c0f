/*
 * Builds the workspace-scoped data-share requests and sends each one through the shared workspace
 * service. Each method first refuses missing or unusable arguments with a catalogue error and
 * turns any identifier into a path segment with pathID. It then makes one call with a method, a
 * path, an optional JSON body and an optional result. Calls that take a query append the options'
 * query with withQuery, and create and update gather their optional settings with applied before
 * building the body.
 */
#include "product-sdk/data_share.h"

#include "product-sdk/options.h"
#include "product-sdk/records.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;
using options_internal::applied;

DataShareService Client::DataShare(std::string workspaceID) const {
  return DataShareService(this, std::move(workspaceID));
}

// Modes are compared exactly. Mode "all" with IDs ["t1"] is false, "selected" with no IDs is
// false, and any other mode, such as "All", is false.
bool validDataShareScope(const std::optional<pb::DataShareScope>& scope) {
  if (!scope) return false;
  if (scope->mode() == "all") return scope->object_ids().empty();
  if (scope->mode() == "selected") return !scope->object_ids().empty();
  return false;
}

namespace {

// {"ids": ids}: an absent list is written as null, an empty one as [].
json::Any namesBody(const std::optional<std::vector<std::string>>& ids) {
  json::Any body = json::Any::Map();
  body.Set("ids", ids ? json::StringArray(*ids) : json::Any::Null());
  return body;
}

}  // namespace

Err DataShareService::Publishes(const CallContext& ctx, pb::DataSharePublishListResult* out,
                                const std::vector<QueryOption>& options) const {
  return ws_.Call(ctx, "GET", withQuery("/data-share/publishes", options), nullptr, out);
}

Err DataShareService::WorkspaceNamesResult(const CallContext& ctx, const std::optional<std::vector<std::string>>& ids,
                                           pb::DataShareWorkspaceNameListResult* out) const {
  json::Any body = namesBody(ids);
  return ws_.Call(ctx, "POST", "/data-share/workspace-names", &body, out);
}

Err DataShareService::ResolveWorkspaceNames(const CallContext& ctx, const std::optional<std::vector<std::string>>& ids,
                                            pb::DataShareWorkspaceNameListResult* out) const {
  json::Any body = namesBody(ids);
  // Builds the same body as WorkspaceNamesResult; only the path differs.
  return ws_.Call(ctx, "POST", "/data-share/workspaces/resolve-names", &body, out);
}

Err DataShareService::PublishSummary(const CallContext& ctx, pb::PublishSummaryResult* out) const {
  return ws_.Call(ctx, "GET", "/data-share/publishes/summary", nullptr, out);
}

Err DataShareService::SourceTables(const CallContext& ctx, const std::string& sourceDatabaseID,
                                   pb::DataShareSourceTableListResult* out,
                                   const std::vector<QueryOption>& options) const {
  // The empty check comes before pathID, so an empty ID is reported as ErrSourceDatabaseIDRequired
  // rather than as whatever pathID returns.
  if (sourceDatabaseID.empty()) return ErrSourceDatabaseIDRequired;
  std::string id;
  // pathID either writes the segment into id or returns an error, which is passed back before any
  // request is made.
  if (auto e = pathID(sourceDatabaseID, &id)) return e;
  return ws_.Call(ctx, "GET", withQuery("/data-share/source-databases/" + id + "/tables", options), nullptr, out);
}

Err DataShareService::CheckPublishName(const CallContext& ctx, pb::CheckNameResult* out,
                                       const std::vector<QueryOption>& options) const {
  return ws_.Call(ctx, "GET", withQuery("/data-share/publishes/check-name", options), nullptr, out);
}

Err DataShareService::CreatePublish(const CallContext& ctx, const std::string& name,
                                    const std::string& sourceDatabaseID,
                                    const std::optional<pb::DataShareScope>& tableScope,
                                    const std::vector<std::string>& targetWorkspaceIDs, pb::DataSharePublish* out,
                                    const std::vector<DataSharePublishOption>& options) const {
  if (name.empty()) return ErrNameRequired;
  if (sourceDatabaseID.empty()) return ErrSourceDatabaseIDRequired;
  // An absent scope also fails here, which is what makes the dereference of tableScope below
  // valid.
  if (!validDataShareScope(tableScope)) return ErrTableScopeRequired;
  if (targetWorkspaceIDs.empty()) return ErrTargetWorkspaceRequired;
  const auto opts = applied<dataSharePublishOptions>(options);
  // textBody starts the body from the two required texts, which the checks above have shown are
  // non-empty.
  json::Any body = textBody({{"name", &name}, {"source_database_id", &sourceDatabaseID}});
  body.Set("table_scope", RecordJSON(*tableScope));
  body.Set("target_workspace_ids", json::StringArray(targetWorkspaceIDs));
  body.SetText("remark", opts.remark);
  return ws_.Call(ctx, "POST", "/data-share/publishes", &body, out);
}

Err DataShareService::UpdatePublish(const CallContext& ctx, const std::string& publishID, pb::DataSharePublish* out,
                                    const std::vector<DataSharePublishUpdateOption>& options) const {
  std::string id;
  // There is no separate empty check here, unlike SourceTables; pathID alone decides whether
  // publishID is usable.
  if (auto e = pathID(publishID, &id)) return e;
  const auto opts = applied<dataSharePublishUpdateOptions>(options);
  json::Any body = json::Any::Map();
  // Each key is set only when its option supplied it, so with no options the PUT carries {}.
  // table_scope is not passed through validDataShareScope.
  if (opts.tableScope) body.Set("table_scope", RecordJSON(*opts.tableScope));
  body.SetNonEmpty("target_workspace_ids", opts.targetWorkspaceIDs);
  body.SetText("remark", opts.remark);
  return ws_.Call(ctx, "PUT", "/data-share/publishes/" + id, &body, out);
}

Err DataShareService::DeletePublish(const CallContext& ctx, const std::string& publishID) const {
  std::string id;
  if (auto e = pathID(publishID, &id)) return e;
  return ws_.Call(ctx, "DELETE", "/data-share/publishes/" + id, nullptr);
}

Err DataShareService::Subscriptions(const CallContext& ctx, pb::DataShareSubscriptionListResult* out,
                                    const std::vector<QueryOption>& options) const {
  return ws_.Call(ctx, "GET", withQuery("/data-share/subscriptions", options), nullptr, out);
}

Err DataShareService::Subscribe(const CallContext& ctx, const std::string& subscriptionID, const std::string& subName,
                                pb::DataShareSubscription* out) const {
  // Checked before subscriptionAction, so an empty name is reported even when subscriptionID is
  // also unusable.
  if (subName.empty()) return ErrNameRequired;
  return subscriptionAction(ctx, subscriptionID, "subscribe", textBody({{"sub_name", &subName}}), out);
}

Err DataShareService::Unsubscribe(const CallContext& ctx, const std::string& subscriptionID) const {
  std::string id;
  if (auto e = pathID(subscriptionID, &id)) return e;
  return ws_.Call(ctx, "POST", "/data-share/subscriptions/" + id + "/unsubscribe", nullptr);
}

Err DataShareService::subscriptionAction(const CallContext& ctx, const std::string& subscriptionID,
                                         std::string_view action, const json::Any& body,
                                         pb::DataShareSubscription* out) const {
  std::string id;
  if (auto e = pathID(subscriptionID, &id)) return e;
  // action is joined into the path without escaping; only subscriptionID goes through pathID.
  return ws_.Call(ctx, "POST", "/data-share/subscriptions/" + id + "/" + std::string(action), &body, out);
}

}  // namespace dux::sdk

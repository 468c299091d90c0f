// The `data-share` command group. The handlers pass option values through
// as given; every check of a missing or invalid value is the SDK's, made
// once the workspace is known and before anything is sent.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/output.h"
#include "product-sdk/services_datashare.h"

namespace dux::cli {
namespace {

namespace pb = tidewell::sdk::product;

Err runDataShareServicePublishes(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "publishes", "DataShareService.Publishes");
  if (auto e = c.Parse(args)) return e;
  pb::DataSharePublishListResult r;
  return c.Result(ctx.Client->DataShare(c.ws()).Publishes(c.call(), &r), r);
}

// A blank --ids sends "ids" as null, a value of only commas as [].
Err runDataShareServiceWorkspaceNamesResult(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "workspace-names-result", "DataShareService.WorkspaceNamesResult");
  auto& ids = c.Text("ids", "ids (comma-separated)");
  if (auto e = c.Parse(args)) return e;
  pb::DataShareWorkspaceNameListResult r;
  return c.Result(ctx.Client->DataShare(c.ws()).WorkspaceNamesResult(c.call(), splitCSV(ids), &r), r);
}

Err runDataShareServiceResolveWorkspaceNames(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "resolve-workspace-names", "DataShareService.ResolveWorkspaceNames");
  auto& ids = c.Text("ids", "ids (comma-separated)");
  if (auto e = c.Parse(args)) return e;
  pb::DataShareWorkspaceNameListResult r;
  return c.Result(ctx.Client->DataShare(c.ws()).ResolveWorkspaceNames(c.call(), splitCSV(ids), &r), r);
}

Err runDataShareServicePublishSummary(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "publish-summary", "DataShareService.PublishSummary");
  if (auto e = c.Parse(args)) return e;
  pb::PublishSummaryResult r;
  return c.Result(ctx.Client->DataShare(c.ws()).PublishSummary(c.call(), &r), r);
}

Err runDataShareServiceSourceTables(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "source-tables", "DataShareService.SourceTables");
  auto& sourceDatabaseID = c.Text("source-database-id", "source database ID");
  if (auto e = c.Parse(args)) return e;
  pb::DataShareSourceTableListResult r;
  return c.Result(ctx.Client->DataShare(c.ws()).SourceTables(c.call(), sourceDatabaseID, &r), r);
}

Err runDataShareServiceCheckPublishName(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "check-publish-name", "DataShareService.CheckPublishName");
  if (auto e = c.Parse(args)) return e;
  pb::CheckNameResult r;
  return c.Result(ctx.Client->DataShare(c.ws()).CheckPublishName(c.call(), &r), r);
}

// The mode is passed exactly as typed, so "All" or " all" is refused rather
// than quietly publishing every table.
Err runDataShareServiceCreatePublish(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "create-publish", "DataShareService.CreatePublish");
  auto& name = c.Text("name", "name");
  auto& sourceDatabaseID = c.Text("source-database-id", "source database ID");
  auto& mode = c.Text("table-scope-mode", "table scope mode: all or selected", "selected");
  auto& tableIDs = c.Text("table-ids", "Zenquist table rel_ids (comma-separated; required for selected)");
  auto& targets = c.Text("target-workspace-ids", "target workspace IDs (comma-separated)");
  if (auto e = c.Parse(args)) return e;
  pb::DataShareScope scope;
  scope.set_mode(mode);
  if (auto ids = splitCSV(tableIDs)) {
    for (const std::string& id : *ids) scope.add_object_ids(id);
  }
  pb::DataSharePublish r;
  return c.Result(ctx.Client->DataShare(c.ws()).CreatePublish(c.call(), name, sourceDatabaseID, scope,
                                                              splitCSV(targets).value_or(Args{}), &r),
                  r);
}

Err runDataShareServiceUpdatePublish(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "update-publish", "DataShareService.UpdatePublish");
  auto& publishID = c.Text("publish-id", "publishID");
  if (auto e = c.Parse(args)) return e;
  pb::DataSharePublish r;
  return c.Result(ctx.Client->DataShare(c.ws()).UpdatePublish(c.call(), publishID, &r), r);
}

Err runDataShareServiceDeletePublish(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "delete-publish", "DataShareService.DeletePublish");
  auto& publishID = c.Text("publish-id", "publishID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->DataShare(c.ws()).DeletePublish(c.call(), publishID));
}

Err runDataShareServiceSubscriptions(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "subscriptions", "DataShareService.Subscriptions");
  if (auto e = c.Parse(args)) return e;
  pb::DataShareSubscriptionListResult r;
  return c.Result(ctx.Client->DataShare(c.ws()).Subscriptions(c.call(), &r), r);
}

Err runDataShareServiceSubscribe(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "subscribe", "DataShareService.Subscribe");
  auto& subscriptionID = c.Text("subscription-id", "subscriptionID");
  auto& subName = c.Text("sub-name", "subName");
  if (auto e = c.Parse(args)) return e;
  pb::DataShareSubscription r;
  return c.Result(ctx.Client->DataShare(c.ws()).Subscribe(c.call(), subscriptionID, subName, &r), r);
}

Err runDataShareServiceUnsubscribe(Context& ctx, const Args& args) {
  Command c(ctx, "data-share", "unsubscribe", "DataShareService.Unsubscribe");
  auto& subscriptionID = c.Text("subscription-id", "subscriptionID");
  if (auto e = c.Parse(args)) return e;
  return c.Done(ctx.Client->DataShare(c.ws()).Unsubscribe(c.call(), subscriptionID));
}

const Group kDataShareGroup{"data-share", "DataShareService", true, {
    {"publishes", "Publishes", runDataShareServicePublishes},
    {"workspace-names-result", "WorkspaceNamesResult", runDataShareServiceWorkspaceNamesResult},
    {"resolve-workspace-names", "ResolveWorkspaceNames", runDataShareServiceResolveWorkspaceNames},
    {"publish-summary", "PublishSummary", runDataShareServicePublishSummary},
    {"source-tables", "SourceTables", runDataShareServiceSourceTables},
    {"check-publish-name", "CheckPublishName", runDataShareServiceCheckPublishName},
    {"create-publish", "CreatePublish", runDataShareServiceCreatePublish},
    {"update-publish", "UpdatePublish", runDataShareServiceUpdatePublish},
    {"delete-publish", "DeletePublish", runDataShareServiceDeletePublish},
    {"subscriptions", "Subscriptions", runDataShareServiceSubscriptions},
    {"subscribe", "Subscribe", runDataShareServiceSubscribe},
    {"unsubscribe", "Unsubscribe", runDataShareServiceUnsubscribe},
}};

}  // namespace

Err ExecuteDataShareCommand(Context& ctx, const Args& args) { return Dispatch(kDataShareGroup, ctx, args); }
void ShowDataShareHelp(std::ostream& err) { err << GroupUsage(kDataShareGroup); }

}  // namespace dux::cli

// The `data-share` command group. The handlers pass option values through
// as given; every check of a missing or invalid value is the SDK's, made
// once the workspace is known and before anything is sent.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "product-sdk/data_share.h"

namespace dux::cli {
namespace {

namespace pb = tidewell::sdk::product;

Err runDataShareServicePublishes(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::DataSharePublishListResult r;
  return c.Result(c.client().DataShare(c.ws()).Publishes(c.call(r), &r), r);
}

// A blank --ids sends "ids" as null, a value of only commas as [].
Err runDataShareServiceWorkspaceNamesResult(Command& c) {
  auto& ids = c.Text("ids", "ids (comma-separated)");
  if (auto e = c.Parse()) return e;
  pb::DataShareWorkspaceNameListResult r;
  return c.Result(c.client().DataShare(c.ws()).WorkspaceNamesResult(c.call(), splitCSV(ids), &r), r);
}

Err runDataShareServiceResolveWorkspaceNames(Command& c) {
  auto& ids = c.Text("ids", "ids (comma-separated)");
  if (auto e = c.Parse()) return e;
  pb::DataShareWorkspaceNameListResult r;
  return c.Result(c.client().DataShare(c.ws()).ResolveWorkspaceNames(c.call(), splitCSV(ids), &r), r);
}

Err runDataShareServicePublishSummary(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::PublishSummaryResult r;
  return c.Result(c.client().DataShare(c.ws()).PublishSummary(c.call(), &r), r);
}

Err runDataShareServiceSourceTables(Command& c) {
  auto& sourceDatabaseID = c.Text("source-database-id", "source database ID");
  if (auto e = c.Parse()) return e;
  pb::DataShareSourceTableListResult r;
  return c.Result(c.client().DataShare(c.ws()).SourceTables(c.call(r), sourceDatabaseID, &r), r);
}

Err runDataShareServiceCheckPublishName(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::CheckNameResult r;
  return c.Result(c.client().DataShare(c.ws()).CheckPublishName(c.call(), &r), r);
}

// The mode is passed exactly as typed, so "All" or " all" is refused rather
// than quietly publishing every table.
Err runDataShareServiceCreatePublish(Command& c) {
  auto& name = c.Text("name", "name");
  auto& sourceDatabaseID = c.Text("source-database-id", "source database ID");
  auto& mode = c.Text("table-scope-mode", "table scope mode: all or selected", "selected");
  auto& tableIDs = c.Text("table-ids", "Zenquist table rel_ids (comma-separated; required for selected)");
  auto& targets = c.Text("target-workspace-ids", "target workspace IDs (comma-separated)");
  if (auto e = c.Parse()) return e;
  pb::DataShareScope scope;
  scope.set_mode(mode);
  if (auto ids = splitCSV(tableIDs)) {
    for (const std::string& id : *ids) scope.add_object_ids(id);
  }
  pb::DataSharePublish r;
  return c.Result(c.client().DataShare(c.ws()).CreatePublish(c.call(), name, sourceDatabaseID, scope,
                                                              splitCSV(targets).value_or(Args{}), &r),
                  r);
}

Err runDataShareServiceUpdatePublish(Command& c) {
  auto& publishID = c.Text("publish-id", "publishID");
  if (auto e = c.Parse()) return e;
  pb::DataSharePublish r;
  return c.Result(c.client().DataShare(c.ws()).UpdatePublish(c.call(), publishID, &r), r);
}

Err runDataShareServiceDeletePublish(Command& c) {
  auto& publishID = c.Text("publish-id", "publishID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().DataShare(c.ws()).DeletePublish(c.call(), publishID));
}

Err runDataShareServiceSubscriptions(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::DataShareSubscriptionListResult r;
  return c.Result(c.client().DataShare(c.ws()).Subscriptions(c.call(r), &r), r);
}

Err runDataShareServiceSubscribe(Command& c) {
  auto& subscriptionID = c.Text("subscription-id", "subscriptionID");
  auto& subName = c.Text("sub-name", "subName");
  if (auto e = c.Parse()) return e;
  pb::DataShareSubscription r;
  return c.Result(c.client().DataShare(c.ws()).Subscribe(c.call(), subscriptionID, subName, &r), r);
}

Err runDataShareServiceUnsubscribe(Command& c) {
  auto& subscriptionID = c.Text("subscription-id", "subscriptionID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().DataShare(c.ws()).Unsubscribe(c.call(), subscriptionID));
}

constexpr Row kDataShareRows[] = {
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
};

}  // namespace

const Group kDataShareGroup{
    .word = "data-share",
    .service = "DataShareService",
    .summary = "DataShareService",
    .rows = kDataShareRows,
};


}  // namespace dux::cli

// The `data-share` command group. The handlers pass option values through
// as given; every check of a missing or invalid value is the SDK's, made
// once the workspace is known and before anything is sent.
#include "product-sdk/data_share.h"

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "cli/commands/method_word.h"

namespace dux::cli {
namespace {

namespace pb = tidewell::sdk::product;

constexpr Opt kSourceDatabaseID{"source-database-id", "source database ID"};
constexpr Opt kPublishID{"publish-id", "publishID"};
constexpr Opt kSubscriptionID{"subscription-id", "subscriptionID"};
constexpr Opt kSubName{"sub-name", "subName"};
// A blank --ids sends "ids" as null, a value of only commas as [].
constexpr Opt kIDs{"ids", "ids (comma-separated)"};

// The mode is passed exactly as typed, so "All" or " all" is refused rather
// than quietly publishing every table.
Err runDataShareServiceCreatePublish(Command& c) {
  auto& name = c.Text(kName);
  auto& sourceDatabaseID = c.Text(kSourceDatabaseID);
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
  return c.Result(c.client().DataShare(c.ws()).CreatePublish(c.call(r), name, sourceDatabaseID, scope,
                                                             splitCSV(targets).value_or(Args{}), &r),
                  r);
}

using S = sdk::DataShareService;

constexpr Row kDataShareRows[] = {
    {"publishes", "Publishes", word<&S::Publishes>},
    {"workspace-names-result", "WorkspaceNamesResult", word<&S::WorkspaceNamesResult, kIDs>},
    {"resolve-workspace-names", "ResolveWorkspaceNames", word<&S::ResolveWorkspaceNames, kIDs>},
    {"publish-summary", "PublishSummary", word<&S::PublishSummary>},
    {"source-tables", "SourceTables", word<&S::SourceTables, kSourceDatabaseID>},
    {"check-publish-name", "CheckPublishName", word<&S::CheckPublishName>},
    {"create-publish", "CreatePublish", runDataShareServiceCreatePublish},
    {"update-publish", "UpdatePublish", word<&S::UpdatePublish, kPublishID>},
    {"delete-publish", "DeletePublish", word<&S::DeletePublish, kPublishID>},
    {"subscriptions", "Subscriptions", word<&S::Subscriptions>},
    {"subscribe", "Subscribe", word<&S::Subscribe, kSubscriptionID, kSubName>},
    {"unsubscribe", "Unsubscribe", word<&S::Unsubscribe, kSubscriptionID>},
};

}  // namespace

const Group kDataShareGroup = ServiceGroup("data-share", "DataShareService", kDataShareRows);

}  // namespace dux::cli

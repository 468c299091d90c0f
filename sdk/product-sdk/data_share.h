// DataShareService: publishing tables of a workspace's database to other
// workspaces, and subscribing to what was published to one. Every call is
// scoped to a workspace; identifiers travel in the path, each escaped as one
// segment.
#ifndef DUX_SDK_DATA_SHARE_H_
#define DUX_SDK_DATA_SHARE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/options.h"
#include "product/data_share.pb.h"

namespace dux::sdk {

struct dataSharePublishOptions {
  std::optional<std::string> remark;
};
using DataSharePublishOption = std::function<void(dataSharePublishOptions&)>;
/// Sends "remark", the empty text included.
DUX_SDK_OPTION(DataSharePublishOption, WithDataSharePublishRemark, std::string, remark);

struct dataSharePublishUpdateOptions {
  std::optional<::tidewell::sdk::product::DataShareScope> tableScope;
  std::vector<std::string> targetWorkspaceIDs;
  std::optional<std::string> remark;
};
using DataSharePublishUpdateOption = std::function<void(dataSharePublishUpdateOptions&)>;
/// Sends "table_scope" as given; an update is not held to the create rule.
DUX_SDK_OPTION(DataSharePublishUpdateOption, WithDataSharePublishUpdateTableScope,
               ::tidewell::sdk::product::DataShareScope, tableScope);
/// Sends "target_workspace_ids" when the list is not empty.
DUX_SDK_OPTION(DataSharePublishUpdateOption, WithDataSharePublishUpdateTargetWorkspaceIDs, std::vector<std::string>,
               targetWorkspaceIDs);
/// Sends "remark", the empty text included.
DUX_SDK_OPTION(DataSharePublishUpdateOption, WithDataSharePublishUpdateRemark, std::string, remark);

/// Mode "all" with no table IDs, or mode "selected" with at least one;
/// compared exactly, nothing trimmed.
bool validDataShareScope(const std::optional<::tidewell::sdk::product::DataShareScope>& scope);

class DataShareService {
 public:
  DataShareService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  /// GET /data-share/publishes, with the query the options build.
  Err Publishes(const CallContext& ctx, ::tidewell::sdk::product::DataSharePublishListResult* out,
                const std::vector<QueryOption>& options = {}) const;
  /// POST /data-share/workspace-names {"ids": ids}; absent ids are sent as null.
  Err WorkspaceNamesResult(const CallContext& ctx, const std::optional<std::vector<std::string>>& ids,
                           ::tidewell::sdk::product::DataShareWorkspaceNameListResult* out) const;
  /// POST /data-share/workspaces/resolve-names {"ids": ids}; absent ids are sent as null.
  Err ResolveWorkspaceNames(const CallContext& ctx, const std::optional<std::vector<std::string>>& ids,
                            ::tidewell::sdk::product::DataShareWorkspaceNameListResult* out) const;
  /// GET /data-share/publishes/summary
  Err PublishSummary(const CallContext& ctx, ::tidewell::sdk::product::PublishSummaryResult* out) const;
  /// GET /data-share/source-databases/{sourceDatabaseID}/tables, with query.
  Err SourceTables(const CallContext& ctx, const std::string& sourceDatabaseID,
                   ::tidewell::sdk::product::DataShareSourceTableListResult* out,
                   const std::vector<QueryOption>& options = {}) const;
  /// GET /data-share/publishes/check-name, with query; the name travels in
  /// whichever query key the caller gives.
  Err CheckPublishName(const CallContext& ctx, ::tidewell::sdk::product::CheckNameResult* out,
                       const std::vector<QueryOption>& options = {}) const;
  /// POST /data-share/publishes. Refuses an empty name or source database,
  /// an absent or invalid scope, and an empty target list, in that order.
  Err CreatePublish(const CallContext& ctx, const std::string& name, const std::string& sourceDatabaseID,
                    const std::optional<::tidewell::sdk::product::DataShareScope>& tableScope,
                    const std::vector<std::string>& targetWorkspaceIDs, ::tidewell::sdk::product::DataSharePublish* out,
                    const std::vector<DataSharePublishOption>& options = {}) const;
  /// PUT /data-share/publishes/{publishID} with only the keys the options
  /// set; with none the body is {}.
  Err UpdatePublish(const CallContext& ctx, const std::string& publishID,
                    ::tidewell::sdk::product::DataSharePublish* out,
                    const std::vector<DataSharePublishUpdateOption>& options = {}) const;
  /// DELETE /data-share/publishes/{publishID}; the response data is not read.
  Err DeletePublish(const CallContext& ctx, const std::string& publishID) const;
  /// GET /data-share/subscriptions, with query.
  Err Subscriptions(const CallContext& ctx, ::tidewell::sdk::product::DataShareSubscriptionListResult* out,
                    const std::vector<QueryOption>& options = {}) const;
  /// POST /data-share/subscriptions/{subscriptionID}/subscribe {"sub_name": subName}.
  /// The name is checked before the ID.
  Err Subscribe(const CallContext& ctx, const std::string& subscriptionID, const std::string& subName,
                ::tidewell::sdk::product::DataShareSubscription* out) const;
  /// POST /data-share/subscriptions/{subscriptionID}/unsubscribe with no
  /// body; the response data is not read.
  Err Unsubscribe(const CallContext& ctx, const std::string& subscriptionID) const;

 private:
  /// POST /data-share/subscriptions/{subscriptionID}/{action}; the action is
  /// one of our own words and goes into the path as it is.
  Err subscriptionAction(const CallContext& ctx, const std::string& subscriptionID, std::string_view action,
                         const json::Any& body, ::tidewell::sdk::product::DataShareSubscription* out) const;

  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_DATA_SHARE_H_

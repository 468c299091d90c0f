// The request and result structures of the channel-instance and
// callback-rule calls: plain SDK structures with fixed JSON keys, written in
// declared member order with per-member omission and read with the plain
// JSON reader.
#ifndef DUX_SDK_AGENT_CHANNELS_H_
#define DUX_SDK_AGENT_CHANNELS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/records/plain_structure.h"
#include "product-sdk/reply_text.h"

namespace dux::sdk {

struct ChannelInstanceCreateRequest {
  std::string ChannelType;
  std::string Name;
  std::string Description;
  TextMap Config;
  TextMap Secrets;
  std::string Visibility;
  TextMap Labels;
};

struct ChannelInstanceUpdateRequest {
  std::optional<std::string> ChannelType;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  TextMap Config;
  TextMap Secrets;
  std::optional<std::string> Visibility;
  TextMap Labels;
  int64_t ExpectedVersion = 0;
};

/// One channel instance; it names its stored credential, never its secrets.
struct ChannelInstanceRecord {
  std::string ID;
  std::string WorkspaceID;
  std::string Provider;
  std::string ChannelType;
  std::string Name;
  std::string Description;
  std::string Status;
  std::string CredentialRef;
  std::string CallbackPath;
  std::vector<std::string> Capabilities;
  std::vector<std::string> ToolIDs;
  AnyMap Config;
  std::string LastTestStatus;
  std::string LastTestedAt;
  std::string LastTestError;
  std::string CreatedAt;
  std::string UpdatedAt;
  int64_t Version = 0;
};

using ChannelInstanceListResult = RecordPage<ChannelInstanceRecord>;

struct ChannelInstanceTestResult {
  ChannelInstanceRecord Instance;
  bool OK = false;
  std::string Status;
  std::string WorkerID;
  std::string RequestID;
  std::string LastTestStatus;
  std::string LastTestError;
  std::string ErrorCode;
  std::string ErrorStage;
  std::string ProviderCode;     // "provider_error_code"
  std::string ProviderMessage;  // "provider_error_message"
  std::string ErrorCategory;
  std::string Suggestion;
  std::string LastTestedAt;
};

struct CallbackRuleMatch {
  std::vector<std::string> EventTypes;
  std::vector<std::string> EventActions;
  TextMap FieldEquals;
};

struct CallbackRuleCreateRequest {
  std::string Provider;
  std::string CredentialRef;
  std::string Name;
  std::string Description;
  std::optional<bool> Enabled;
  int64_t Priority = 0;
  CallbackRuleMatch Match;
  std::string TargetType;
  AnyMap TargetConfig;
  bool StopAfterMatch = false;
};

struct CallbackRuleUpdateRequest {
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<bool> Enabled;
  std::optional<int64_t> Priority;
  std::optional<CallbackRuleMatch> Match;
  std::optional<std::string> TargetType;
  AnyMap TargetConfig;
  std::optional<bool> StopAfterMatch;
  int64_t Version = 0;
};

struct CallbackRuleRecord {
  std::string ID;
  std::string WorkspaceID;
  std::string Provider;
  std::string CredentialRef;
  std::string Name;
  std::string Description;
  bool Enabled = false;
  int64_t Priority = 0;
  CallbackRuleMatch Match;
  std::string TargetType;
  AnyMap TargetConfig;
  bool StopAfterMatch = false;
  int64_t Version = 0;
  std::string CreatedBy;
  std::string UpdatedBy;
  std::string CreatedAt;
  std::string UpdatedAt;
};

using CallbackRuleListResult = RecordPage<CallbackRuleRecord>;

struct CallbackRuleDeleteResult {
  bool Deleted = false;
};

// Writing: the structure as the plain JSON writer writes it, as a request
// body or as printed output.
json::Any ToJSON(const ChannelInstanceCreateRequest& v);
json::Any ToJSON(const ChannelInstanceUpdateRequest& v);
json::Any ToJSON(const ChannelInstanceRecord& v);
json::Any ToJSON(const ChannelInstanceListResult& v);
json::Any ToJSON(const ChannelInstanceTestResult& v);
json::Any ToJSON(const CallbackRuleMatch& v);
json::Any ToJSON(const CallbackRuleCreateRequest& v);
json::Any ToJSON(const CallbackRuleUpdateRequest& v);
json::Any ToJSON(const CallbackRuleRecord& v);
json::Any ToJSON(const CallbackRuleListResult& v);
json::Any ToJSON(const CallbackRuleDeleteResult& v);

// Reading with the plain JSON reader: keys matched without regard to case,
// unknown keys ignored, null leaving a member as it is.
Err ReadJSON(const json::Value& v, ChannelInstanceCreateRequest* out);
Err ReadJSON(const json::Value& v, ChannelInstanceUpdateRequest* out);
Err ReadJSON(const json::Value& v, ChannelInstanceRecord* out);
Err ReadJSON(const json::Value& v, ChannelInstanceListResult* out);
Err ReadJSON(const json::Value& v, ChannelInstanceTestResult* out);
Err ReadJSON(const json::Value& v, CallbackRuleMatch* out);
Err ReadJSON(const json::Value& v, CallbackRuleCreateRequest* out);
Err ReadJSON(const json::Value& v, CallbackRuleUpdateRequest* out);
Err ReadJSON(const json::Value& v, CallbackRuleRecord* out);
Err ReadJSON(const json::Value& v, CallbackRuleListResult* out);
Err ReadJSON(const json::Value& v, CallbackRuleDeleteResult* out);

/// ReadJSON of a page's data text (a span of *text) for a caller that only
/// prints the page: its records stay text, each checked to read exactly as
/// ReadJSON reads it. False for anything but a page that reads without error
/// (out then in no particular state): ReadJSON decides it, with its error.
bool HoldPage(std::shared_ptr<const ReplyText> text, std::string_view data, ChannelInstanceListResult* out);
bool HoldPage(std::shared_ptr<const ReplyText> text, std::string_view data, CallbackRuleListResult* out);

/// What MarshalIndent(ToJSON(page)) writes, in pieces handed to sink; a held
/// page's records are read and written one at a time.
Err WriteIndented(const ChannelInstanceListResult& page, const std::function<bool(std::string_view)>& sink);
Err WriteIndented(const CallbackRuleListResult& page, const std::function<bool(std::string_view)>& sink);

}  // namespace dux::sdk

#endif  // DUX_SDK_AGENT_CHANNELS_H_

/*
 * Gives the channel-instance and callback-rule structures their JSON form in both directions. Each
 * ToJSON builds an object key by key with its own omission rule per member. Each ReadJSON binds
 * members to keys in a PlainFields list and hands that list to ReadPlainFields. Shared binders let
 * create requests, update requests and records reuse the same key lists. The two stored records
 * and the rule match get PlainStructure specializations with a type name, a Bind and a Put, and
 * their ToJSON and ReadJSON go through StructureJSON and ReadStructure. List results use the page
 * names below for reading, holding and indented writing.
 */
#include "product-sdk/agent/channels.h"

#include "product-sdk/plain.h"

namespace dux::sdk {
namespace {

json::Any Text(const std::string& s) { return json::Any::String(s); }

// An empty map is left out entirely, so on the wire an empty map and an absent one look the same.
void SetTextMap(json::Any& o, const char* key, const TextMap& m) {
  if (!m.empty()) o.Set(key, plain::TextMapJSON(m));
}

void SetAnyMap(json::Any& o, const char* key, const AnyMap& m) {
  if (!m.empty()) o.Set(key, plain::MapJSON(m));
}

// The names passed to ReadPage and HoldPage: the channel pair serves every channel page overload,
// the rule pair every rule page overload.
constexpr PageNames kChannelPage{"product.ChannelInstanceListResult", "[]ChannelInstanceRecord"};
constexpr PageNames kRulePage{"product.CallbackRuleListResult", "[]CallbackRuleRecord"};

// Members that several structures share, bound under the same keys whether
// a structure holds them plainly or as optional (the reader picks by type).

template <class T>
void BindChannelRequest(PlainFields& f, T* out) {
  // Used by both channel request readers; the update reader adds expected_version after these.
  f.push_back(plain::Member("channel_type", &out->ChannelType));
  f.push_back(plain::Member("name", &out->Name));
  f.push_back(plain::Member("description", &out->Description));
  f.push_back(plain::TextMap("config", &out->Config));
  f.push_back(plain::TextMap("secrets", &out->Secrets));
  f.push_back(plain::Member("visibility", &out->Visibility));
  f.push_back(plain::TextMap("labels", &out->Labels));
}

/// The identity and bookkeeping of a stored channel instance or rule.
template <class T>
void BindStored(PlainFields& f, T* out) {
  // The seven keys that ChannelInstanceRecord and CallbackRuleRecord both carry, bound first in
  // each record's Bind.
  f.push_back(plain::Member("id", &out->ID));
  f.push_back(plain::Member("workspace_id", &out->WorkspaceID));
  f.push_back(plain::Member("provider", &out->Provider));
  f.push_back(plain::Member("credential_ref", &out->CredentialRef));
  f.push_back(plain::Member("created_at", &out->CreatedAt));
  f.push_back(plain::Member("updated_at", &out->UpdatedAt));
  f.push_back(plain::Member("version", &out->Version));
}

// Shared by the channel record and the test result, so both read status and the three last-test
// keys the same way.
template <class T>
void BindTestState(PlainFields& f, T* out) {
  f.push_back(plain::Member("status", &out->Status));
  f.push_back(plain::Member("last_test_status", &out->LastTestStatus));
  f.push_back(plain::Member("last_tested_at", &out->LastTestedAt));
  f.push_back(plain::Member("last_test_error", &out->LastTestError));
}

// The plain form, used where Match is a plain member: the create request and the rule record.
void BindMatch(PlainFields& f, CallbackRuleMatch* out) {
  f.push_back(plain::Struct("match", [out](const json::Value& item, plain::Reader&) { return ReadJSON(item, out); }));
}

/// An update may leave the match out; what is given is read over any match
/// already there.
void BindMatch(PlainFields& f, std::optional<CallbackRuleMatch>* out) {
  // A null item returns no error and leaves out as it was. Otherwise reading starts from the
  // present match, so keys the item lacks keep their values. For example, a held EventTypes
  // ["push"] read with {"event_actions":["opened"]} keeps "push" and gains "opened". The result is
  // stored even when ReadJSON fails, so out then holds the partly read match beside the error.
  f.push_back(plain::Struct("match", [out](const json::Value& item, plain::Reader&) -> Err {
    if (item.is_null()) return nullptr;
    CallbackRuleMatch m = out->value_or(CallbackRuleMatch{});
    Err e = ReadJSON(item, &m);
    *out = std::move(m);
    return e;
  }));
}

// Shared by the create request, the update request and the rule record. The BindMatch overload is
// picked by the type of Match, so only the update reader gets the optional-aware one.
template <class T>
void BindRule(PlainFields& f, T* out) {
  f.push_back(plain::Member("name", &out->Name));
  f.push_back(plain::Member("description", &out->Description));
  f.push_back(plain::Member("enabled", &out->Enabled));
  f.push_back(plain::Member("priority", &out->Priority));
  BindMatch(f, &out->Match);
  f.push_back(plain::Member("target_type", &out->TargetType));
  f.push_back(plain::Map("target_config", &out->TargetConfig));
  f.push_back(plain::Member("stop_after_match", &out->StopAfterMatch));
}

}  // namespace

// The stored records, as read from a reply and printed (PlainStructure).

template <>
struct PlainStructure<ChannelInstanceRecord> {
  static constexpr std::string_view kType = "product.ChannelInstanceRecord";

  // Config is read here as an any-valued map, while the channel requests send config as a text
  // map.
  static void Bind(PlainFields& f, ChannelInstanceRecord* out) {
    BindStored(f, out);
    BindTestState(f, out);
    f.push_back(plain::Member("channel_type", &out->ChannelType));
    f.push_back(plain::Member("name", &out->Name));
    f.push_back(plain::Member("description", &out->Description));
    f.push_back(plain::Member("callback_path", &out->CallbackPath));
    f.push_back(plain::Texts("capabilities", &out->Capabilities));
    f.push_back(plain::Texts("tool_ids", &out->ToolIDs));
    f.push_back(plain::Map("config", &out->Config));
  }

  template <class O>
  static void Put(O& o, const ChannelInstanceRecord& v) {
    o.Text("id", v.ID);
    o.Text("workspace_id", v.WorkspaceID);
    o.Text("provider", v.Provider);
    o.Text("channel_type", v.ChannelType);
    o.Text("name", v.Name);
    o.TextIfAny("description", v.Description);
    o.Text("status", v.Status);
    o.Text("credential_ref", v.CredentialRef);
    o.TextIfAny("callback_path", v.CallbackPath);
    o.TextsIfAny("capabilities", v.Capabilities);
    o.TextsIfAny("tool_ids", v.ToolIDs);
    o.MapIfAny("config", v.Config);
    o.TextIfAny("last_test_status", v.LastTestStatus);
    o.TextIfAny("last_tested_at", v.LastTestedAt);
    o.TextIfAny("last_test_error", v.LastTestError);
    o.Text("created_at", v.CreatedAt);
    o.Text("updated_at", v.UpdatedAt);
    o.Int("version", v.Version);
  }
};

template <>
struct PlainStructure<CallbackRuleMatch> {
  static constexpr std::string_view kType = "product.CallbackRuleMatch";

  // Every key is optional on read; a missing one leaves its member as it was.
  static void Bind(PlainFields& f, CallbackRuleMatch* out) {
    f.push_back(plain::Texts("event_types", &out->EventTypes));
    f.push_back(plain::Texts("event_actions", &out->EventActions));
    f.push_back(plain::TextMap("field_equals", &out->FieldEquals));
  }

  template <class O>
  static void Put(O& o, const CallbackRuleMatch& v) {
    // All three keys are dropped when empty, so an empty match writes no keys.
    o.TextsIfAny("event_types", v.EventTypes);
    o.TextsIfAny("event_actions", v.EventActions);
    o.TextMapIfAny("field_equals", v.FieldEquals);
  }
};

template <>
struct PlainStructure<CallbackRuleRecord> {
  static constexpr std::string_view kType = "product.CallbackRuleRecord";

  static void Bind(PlainFields& f, CallbackRuleRecord* out) {
    BindStored(f, out);
    BindRule(f, out);
    f.push_back(plain::Member("created_by", &out->CreatedBy));
    f.push_back(plain::Member("updated_by", &out->UpdatedBy));
  }

  template <class O>
  static void Put(O& o, const CallbackRuleRecord& v) {
    // Unlike the match's own keys, match itself is always written, and enabled, priority and
    // stop_after_match appear even when false or zero.
    o.Text("id", v.ID);
    o.Text("workspace_id", v.WorkspaceID);
    o.Text("provider", v.Provider);
    o.Text("credential_ref", v.CredentialRef);
    o.Text("name", v.Name);
    o.TextIfAny("description", v.Description);
    o.Bool("enabled", v.Enabled);
    o.Int("priority", v.Priority);
    o.Object("match", v.Match);
    o.Text("target_type", v.TargetType);
    o.MapIfAny("target_config", v.TargetConfig);
    o.Bool("stop_after_match", v.StopAfterMatch);
    o.Int("version", v.Version);
    o.TextIfAny("created_by", v.CreatedBy);
    o.TextIfAny("updated_by", v.UpdatedBy);
    o.Text("created_at", v.CreatedAt);
    o.Text("updated_at", v.UpdatedAt);
  }
};

// channel_type and name are always sent, even when empty; description and visibility are sent only
// when not empty.
json::Any ToJSON(const ChannelInstanceCreateRequest& v) {
  json::Any o = json::Any::Struct();
  o.Set("channel_type", Text(v.ChannelType));
  o.Set("name", Text(v.Name));
  o.SetNonEmpty("description", v.Description);
  SetTextMap(o, "config", v.Config);
  SetTextMap(o, "secrets", v.Secrets);
  o.SetNonEmpty("visibility", v.Visibility);
  SetTextMap(o, "labels", v.Labels);
  return o;
}

// No key here goes through Text, so nothing is sent without passing its rule. expected_version is
// handed to SetNonZero.
json::Any ToJSON(const ChannelInstanceUpdateRequest& v) {
  json::Any o = json::Any::Struct();
  o.SetGiven({{"channel_type", &v.ChannelType}, {"name", &v.Name}, {"description", &v.Description}});
  SetTextMap(o, "config", v.Config);
  SetTextMap(o, "secrets", v.Secrets);
  o.SetText("visibility", v.Visibility);
  SetTextMap(o, "labels", v.Labels);
  o.SetNonZero("expected_version", v.ExpectedVersion);
  return o;
}

json::Any ToJSON(const ChannelInstanceRecord& v) { return StructureJSON(v); }

json::Any ToJSON(const ChannelInstanceListResult& v) { return PageJSON(v); }

// The instance is always written as a full record. ok, status, last_test_status and last_tested_at
// are always sent; worker_id and request_id only when not empty.
json::Any ToJSON(const ChannelInstanceTestResult& v) {
  json::Any o = json::Any::Struct();
  o.Set("instance", ToJSON(v.Instance));
  o.Set("ok", json::Any::Bool(v.OK));
  o.Set("status", Text(v.Status));
  o.SetNonEmpty("worker_id", v.WorkerID);
  o.SetNonEmpty("request_id", v.RequestID);
  o.Set("last_test_status", Text(v.LastTestStatus));
  o.SetGiven({{"last_test_error", &v.LastTestError},
              {"error_code", &v.ErrorCode},
              {"error_stage", &v.ErrorStage},
              {"provider_error_code", &v.ProviderCode},
              {"provider_error_message", &v.ProviderMessage},
              {"error_category", &v.ErrorCategory},
              {"suggestion", &v.Suggestion}});
  o.Set("last_tested_at", Text(v.LastTestedAt));
  return o;
}

json::Any ToJSON(const CallbackRuleMatch& v) { return StructureJSON(v); }

// provider, credential_ref, name, match and target_type are always sent. stop_after_match is sent
// only when true, so false and leaving it out read the same on the wire.
json::Any ToJSON(const CallbackRuleCreateRequest& v) {
  json::Any o = json::Any::Struct();
  o.Set("provider", Text(v.Provider));
  o.Set("credential_ref", Text(v.CredentialRef));
  o.Set("name", Text(v.Name));
  o.SetGiven({{"description", &v.Description}, {"enabled", &v.Enabled}, {"priority", &v.Priority}});
  o.Set("match", ToJSON(v.Match));
  o.Set("target_type", Text(v.TargetType));
  SetAnyMap(o, "target_config", v.TargetConfig);
  if (v.StopAfterMatch) o.Set("stop_after_match", json::Any::Bool(true));
  return o;
}

// version is always sent, even when zero, unlike expected_version in the channel update. A given
// match is sent whole, not merged with anything.
json::Any ToJSON(const CallbackRuleUpdateRequest& v) {
  json::Any o = json::Any::Struct();
  o.SetGiven({{"name", &v.Name}, {"description", &v.Description}, {"enabled", &v.Enabled}, {"priority", &v.Priority}});
  if (v.Match) o.Set("match", ToJSON(*v.Match));
  o.SetText("target_type", v.TargetType);
  SetAnyMap(o, "target_config", v.TargetConfig);
  o.SetBool("stop_after_match", v.StopAfterMatch);
  o.Set("version", json::Any::Int(v.Version));
  return o;
}

json::Any ToJSON(const CallbackRuleRecord& v) { return StructureJSON(v); }

json::Any ToJSON(const CallbackRuleListResult& v) { return PageJSON(v); }

json::Any ToJSON(const CallbackRuleDeleteResult& v) {
  json::Any o = json::Any::Struct();
  o.Set("deleted", json::Any::Bool(v.Deleted));
  return o;
}

// Reads only the shared request keys; expected_version is not bound here.
Err ReadJSON(const json::Value& v, ChannelInstanceCreateRequest* out) {
  PlainFields f = NewPlainFields();
  BindChannelRequest(f, out);
  return ReadPlainFields(v, "product.ChannelInstanceCreateRequest", f);
}

Err ReadJSON(const json::Value& v, ChannelInstanceUpdateRequest* out) {
  PlainFields f = NewPlainFields();
  BindChannelRequest(f, out);
  // Bound after the shared keys; the create reader has no such key.
  f.push_back(plain::Member("expected_version", &out->ExpectedVersion));
  return ReadPlainFields(v, "product.ChannelInstanceUpdateRequest", f);
}

Err ReadJSON(const json::Value& v, ChannelInstanceRecord* out) { return ReadStructure(v, out); }

Err ReadJSON(const json::Value& v, ChannelInstanceListResult* out) { return ReadPage(v, kChannelPage, out); }

// Both HoldPage overloads only pick the page names; the holding itself is HoldPage with those
// names.
bool HoldPage(std::shared_ptr<const ReplyText> text, std::string_view data, ChannelInstanceListResult* out) {
  return HoldPage(std::move(text), data, kChannelPage, out);
}

Err WriteIndented(const ChannelInstanceListResult& page, const std::function<bool(std::string_view)>& sink) {
  return WritePage(page, sink);
}

Err ReadJSON(const json::Value& v, ChannelInstanceTestResult* out) {
  PlainFields f = NewPlainFields();
  // The nested instance reads through the record's ReadJSON, so it follows the same keys as a
  // stored instance.
  f.push_back(plain::Struct("instance",
                            [out](const json::Value& item, plain::Reader&) { return ReadJSON(item, &out->Instance); }));
  f.push_back(plain::Member("ok", &out->OK));
  // Covers status, last_test_status, last_tested_at and last_test_error, so they are not bound
  // again below.
  BindTestState(f, out);
  f.push_back(plain::Member("worker_id", &out->WorkerID));
  f.push_back(plain::Member("request_id", &out->RequestID));
  f.push_back(plain::Member("error_code", &out->ErrorCode));
  f.push_back(plain::Member("error_stage", &out->ErrorStage));
  f.push_back(plain::Member("provider_error_code", &out->ProviderCode));
  f.push_back(plain::Member("provider_error_message", &out->ProviderMessage));
  f.push_back(plain::Member("error_category", &out->ErrorCategory));
  f.push_back(plain::Member("suggestion", &out->Suggestion));
  return ReadPlainFields(v, "product.ChannelInstanceTestResult", f);
}

Err ReadJSON(const json::Value& v, CallbackRuleMatch* out) {
  PlainFields f = NewPlainFields();
  // Reuses the specialization's Bind and kType, so a match read alone and one nested in a rule
  // read the same keys.
  PlainStructure<CallbackRuleMatch>::Bind(f, out);
  return ReadPlainFields(v, PlainStructure<CallbackRuleMatch>::kType, f);
}

Err ReadJSON(const json::Value& v, CallbackRuleCreateRequest* out) {
  PlainFields f = NewPlainFields();
  // Only create binds provider and credential_ref; the update request has neither member.
  f.push_back(plain::Member("provider", &out->Provider));
  f.push_back(plain::Member("credential_ref", &out->CredentialRef));
  BindRule(f, out);
  return ReadPlainFields(v, "product.CallbackRuleCreateRequest", f);
}

Err ReadJSON(const json::Value& v, CallbackRuleUpdateRequest* out) {
  PlainFields f = NewPlainFields();
  BindRule(f, out);
  // version is bound after the shared rule keys.
  f.push_back(plain::Member("version", &out->Version));
  return ReadPlainFields(v, "product.CallbackRuleUpdateRequest", f);
}

Err ReadJSON(const json::Value& v, CallbackRuleRecord* out) { return ReadStructure(v, out); }

Err ReadJSON(const json::Value& v, CallbackRuleListResult* out) { return ReadPage(v, kRulePage, out); }

bool HoldPage(std::shared_ptr<const ReplyText> text, std::string_view data, CallbackRuleListResult* out) {
  return HoldPage(std::move(text), data, kRulePage, out);
}

Err WriteIndented(const CallbackRuleListResult& page, const std::function<bool(std::string_view)>& sink) {
  return WritePage(page, sink);
}

Err ReadJSON(const json::Value& v, CallbackRuleDeleteResult* out) {
  PlainFields f = NewPlainFields();
  f.push_back(plain::Member("deleted", &out->Deleted));
  return ReadPlainFields(v, "product.CallbackRuleDeleteResult", f);
}

}  // namespace dux::sdk

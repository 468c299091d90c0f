#include "product-sdk/agent/channels.h"

#include "product-sdk/agent/plain.h"

namespace dux::sdk {

using agentplain::AnyMapJSON;
using agentplain::Fields;
using agentplain::TextMapJSON;

namespace {

json::Any Text(const std::string& s) { return json::Any::String(s); }

void SetTextMap(json::Any& o, const char* key, const TextMap& m) {
  if (!m.empty()) o.Set(key, TextMapJSON(m));
}

void SetAnyMap(json::Any& o, const char* key, const AnyMap& m) {
  if (!m.empty()) o.Set(key, AnyMapJSON(m));
}

template <class T>
json::Any PageJSON(const RecordPage<T>& v) {
  json::Any o = json::Any::Struct();
  json::Any list;
  if (v.Items) {
    list = json::Any::Array();
    for (const T& item : *v.Items) list.Push(ToJSON(item));
  }
  o.Set("items", std::move(list));
  o.Set("total", json::Any::Int(v.Total));
  o.Set("limit", json::Any::Int(v.Limit));
  o.Set("offset", json::Any::Int(v.Offset));
  return o;
}

/// `type` and `itemType` name the page and its records in reading errors.
template <class T>
Err ReadPage(const json::Value& v, const char* type, const char* itemType, RecordPage<T>* out) {
  Fields f(type);
  f.Bind("items", [out, itemType](const json::Value& items) {
    return agentplain::ReadList<T>(items, itemType, &out->Items, &ReadJSON);
  });
  f.Bind("total", &out->Total);
  f.Bind("limit", &out->Limit);
  f.Bind("offset", &out->Offset);
  return f.Read(v);
}


// Members that several structures share, bound under the same keys whether
// a structure holds them plainly or as optional (the reader picks by type).

template <class T>
void BindChannelRequest(Fields& f, T* out) {
  f.Bind("channel_type", &out->ChannelType);
  f.Bind("name", &out->Name);
  f.Bind("description", &out->Description);
  f.Bind("config", &out->Config);
  f.Bind("secrets", &out->Secrets);
  f.Bind("visibility", &out->Visibility);
  f.Bind("labels", &out->Labels);
}

/// The identity and bookkeeping of a stored channel instance or rule.
template <class T>
void BindStored(Fields& f, T* out) {
  f.Bind("id", &out->ID);
  f.Bind("workspace_id", &out->WorkspaceID);
  f.Bind("provider", &out->Provider);
  f.Bind("credential_ref", &out->CredentialRef);
  f.Bind("created_at", &out->CreatedAt);
  f.Bind("updated_at", &out->UpdatedAt);
  f.Bind("version", &out->Version);
}

template <class T>
void BindTestState(Fields& f, T* out) {
  f.Bind("status", &out->Status);
  f.Bind("last_test_status", &out->LastTestStatus);
  f.Bind("last_tested_at", &out->LastTestedAt);
  f.Bind("last_test_error", &out->LastTestError);
}

void BindMatch(Fields& f, CallbackRuleMatch* out) {
  f.Bind("match", [out](const json::Value& item) { return ReadJSON(item, out); });
}

/// An update may leave the match out; what is given is read over any match
/// already there.
void BindMatch(Fields& f, std::optional<CallbackRuleMatch>* out) {
  f.Bind("match", [out](const json::Value& item) {
    CallbackRuleMatch m = out->value_or(CallbackRuleMatch{});
    Err e = ReadJSON(item, &m);
    *out = std::move(m);
    return e;
  });
}

template <class T>
void BindRule(Fields& f, T* out) {
  f.Bind("name", &out->Name);
  f.Bind("description", &out->Description);
  f.Bind("enabled", &out->Enabled);
  f.Bind("priority", &out->Priority);
  BindMatch(f, &out->Match);
  f.Bind("target_type", &out->TargetType);
  f.Bind("target_config", &out->TargetConfig);
  f.Bind("stop_after_match", &out->StopAfterMatch);
}

}  // namespace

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

json::Any ToJSON(const ChannelInstanceUpdateRequest& v) {
  json::Any o = json::Any::Struct();
  o.SetText("channel_type", v.ChannelType);
  o.SetText("name", v.Name);
  o.SetText("description", v.Description);
  SetTextMap(o, "config", v.Config);
  SetTextMap(o, "secrets", v.Secrets);
  o.SetText("visibility", v.Visibility);
  SetTextMap(o, "labels", v.Labels);
  if (v.ExpectedVersion != 0) o.Set("expected_version", json::Any::Int(v.ExpectedVersion));
  return o;
}

json::Any ToJSON(const ChannelInstanceRecord& v) {
  json::Any o = json::Any::Struct();
  o.Set("id", Text(v.ID));
  o.Set("workspace_id", Text(v.WorkspaceID));
  o.Set("provider", Text(v.Provider));
  o.Set("channel_type", Text(v.ChannelType));
  o.Set("name", Text(v.Name));
  o.SetNonEmpty("description", v.Description);
  o.Set("status", Text(v.Status));
  o.Set("credential_ref", Text(v.CredentialRef));
  o.SetNonEmpty("callback_path", v.CallbackPath);
  o.SetNonEmpty("capabilities", v.Capabilities);
  o.SetNonEmpty("tool_ids", v.ToolIDs);
  SetAnyMap(o, "config", v.Config);
  o.SetNonEmpty("last_test_status", v.LastTestStatus);
  o.SetNonEmpty("last_tested_at", v.LastTestedAt);
  o.SetNonEmpty("last_test_error", v.LastTestError);
  o.Set("created_at", Text(v.CreatedAt));
  o.Set("updated_at", Text(v.UpdatedAt));
  o.Set("version", json::Any::Int(v.Version));
  return o;
}

json::Any ToJSON(const ChannelInstanceListResult& v) { return PageJSON(v); }

json::Any ToJSON(const ChannelInstanceTestResult& v) {
  json::Any o = json::Any::Struct();
  o.Set("instance", ToJSON(v.Instance));
  o.Set("ok", json::Any::Bool(v.OK));
  o.Set("status", Text(v.Status));
  o.SetNonEmpty("worker_id", v.WorkerID);
  o.SetNonEmpty("request_id", v.RequestID);
  o.Set("last_test_status", Text(v.LastTestStatus));
  o.SetNonEmpty("last_test_error", v.LastTestError);
  o.SetNonEmpty("error_code", v.ErrorCode);
  o.SetNonEmpty("error_stage", v.ErrorStage);
  o.SetNonEmpty("provider_error_code", v.ProviderCode);
  o.SetNonEmpty("provider_error_message", v.ProviderMessage);
  o.SetNonEmpty("error_category", v.ErrorCategory);
  o.SetNonEmpty("suggestion", v.Suggestion);
  o.Set("last_tested_at", Text(v.LastTestedAt));
  return o;
}

json::Any ToJSON(const CallbackRuleMatch& v) {
  json::Any o = json::Any::Struct();
  o.SetNonEmpty("event_types", v.EventTypes);
  o.SetNonEmpty("event_actions", v.EventActions);
  SetTextMap(o, "field_equals", v.FieldEquals);
  return o;
}

json::Any ToJSON(const CallbackRuleCreateRequest& v) {
  json::Any o = json::Any::Struct();
  o.Set("provider", Text(v.Provider));
  o.Set("credential_ref", Text(v.CredentialRef));
  o.Set("name", Text(v.Name));
  o.SetNonEmpty("description", v.Description);
  if (v.Enabled) o.Set("enabled", json::Any::Bool(*v.Enabled));
  if (v.Priority != 0) o.Set("priority", json::Any::Int(v.Priority));
  o.Set("match", ToJSON(v.Match));
  o.Set("target_type", Text(v.TargetType));
  SetAnyMap(o, "target_config", v.TargetConfig);
  if (v.StopAfterMatch) o.Set("stop_after_match", json::Any::Bool(true));
  return o;
}

json::Any ToJSON(const CallbackRuleUpdateRequest& v) {
  json::Any o = json::Any::Struct();
  o.SetText("name", v.Name);
  o.SetText("description", v.Description);
  if (v.Enabled) o.Set("enabled", json::Any::Bool(*v.Enabled));
  if (v.Priority) o.Set("priority", json::Any::Int(*v.Priority));
  if (v.Match) o.Set("match", ToJSON(*v.Match));
  o.SetText("target_type", v.TargetType);
  SetAnyMap(o, "target_config", v.TargetConfig);
  if (v.StopAfterMatch) o.Set("stop_after_match", json::Any::Bool(*v.StopAfterMatch));
  o.Set("version", json::Any::Int(v.Version));
  return o;
}

json::Any ToJSON(const CallbackRuleRecord& v) {
  json::Any o = json::Any::Struct();
  o.Set("id", Text(v.ID));
  o.Set("workspace_id", Text(v.WorkspaceID));
  o.Set("provider", Text(v.Provider));
  o.Set("credential_ref", Text(v.CredentialRef));
  o.Set("name", Text(v.Name));
  o.SetNonEmpty("description", v.Description);
  o.Set("enabled", json::Any::Bool(v.Enabled));
  o.Set("priority", json::Any::Int(v.Priority));
  o.Set("match", ToJSON(v.Match));
  o.Set("target_type", Text(v.TargetType));
  SetAnyMap(o, "target_config", v.TargetConfig);
  o.Set("stop_after_match", json::Any::Bool(v.StopAfterMatch));
  o.Set("version", json::Any::Int(v.Version));
  o.SetNonEmpty("created_by", v.CreatedBy);
  o.SetNonEmpty("updated_by", v.UpdatedBy);
  o.Set("created_at", Text(v.CreatedAt));
  o.Set("updated_at", Text(v.UpdatedAt));
  return o;
}

json::Any ToJSON(const CallbackRuleListResult& v) { return PageJSON(v); }

json::Any ToJSON(const CallbackRuleDeleteResult& v) {
  json::Any o = json::Any::Struct();
  o.Set("deleted", json::Any::Bool(v.Deleted));
  return o;
}

Err ReadJSON(const json::Value& v, ChannelInstanceCreateRequest* out) {
  Fields f("ChannelInstanceCreateRequest");
  BindChannelRequest(f, out);
  return f.Read(v);
}

Err ReadJSON(const json::Value& v, ChannelInstanceUpdateRequest* out) {
  Fields f("ChannelInstanceUpdateRequest");
  BindChannelRequest(f, out);
  f.Bind("expected_version", &out->ExpectedVersion);
  return f.Read(v);
}

Err ReadJSON(const json::Value& v, ChannelInstanceRecord* out) {
  Fields f("ChannelInstanceRecord");
  BindStored(f, out);
  BindTestState(f, out);
  f.Bind("channel_type", &out->ChannelType);
  f.Bind("name", &out->Name);
  f.Bind("description", &out->Description);
  f.Bind("callback_path", &out->CallbackPath);
  f.Bind("capabilities", &out->Capabilities);
  f.Bind("tool_ids", &out->ToolIDs);
  f.Bind("config", &out->Config);
  return f.Read(v);
}

Err ReadJSON(const json::Value& v, ChannelInstanceListResult* out) {
  return ReadPage(v, "ChannelInstanceListResult", "ChannelInstanceRecord", out);
}

Err ReadJSON(const json::Value& v, ChannelInstanceTestResult* out) {
  Fields f("ChannelInstanceTestResult");
  f.Bind("instance", [out](const json::Value& item) { return ReadJSON(item, &out->Instance); });
  f.Bind("ok", &out->OK);
  BindTestState(f, out);
  f.Bind("worker_id", &out->WorkerID);
  f.Bind("request_id", &out->RequestID);
  f.Bind("error_code", &out->ErrorCode);
  f.Bind("error_stage", &out->ErrorStage);
  f.Bind("provider_error_code", &out->ProviderCode);
  f.Bind("provider_error_message", &out->ProviderMessage);
  f.Bind("error_category", &out->ErrorCategory);
  f.Bind("suggestion", &out->Suggestion);
  return f.Read(v);
}

Err ReadJSON(const json::Value& v, CallbackRuleMatch* out) {
  Fields f("CallbackRuleMatch");
  f.Bind("event_types", &out->EventTypes);
  f.Bind("event_actions", &out->EventActions);
  f.Bind("field_equals", &out->FieldEquals);
  return f.Read(v);
}

Err ReadJSON(const json::Value& v, CallbackRuleCreateRequest* out) {
  Fields f("CallbackRuleCreateRequest");
  f.Bind("provider", &out->Provider);
  f.Bind("credential_ref", &out->CredentialRef);
  BindRule(f, out);
  return f.Read(v);
}

Err ReadJSON(const json::Value& v, CallbackRuleUpdateRequest* out) {
  Fields f("CallbackRuleUpdateRequest");
  BindRule(f, out);
  f.Bind("version", &out->Version);
  return f.Read(v);
}

Err ReadJSON(const json::Value& v, CallbackRuleRecord* out) {
  Fields f("CallbackRuleRecord");
  BindStored(f, out);
  BindRule(f, out);
  f.Bind("created_by", &out->CreatedBy);
  f.Bind("updated_by", &out->UpdatedBy);
  return f.Read(v);
}

Err ReadJSON(const json::Value& v, CallbackRuleListResult* out) {
  return ReadPage(v, "CallbackRuleListResult", "CallbackRuleRecord", out);
}

Err ReadJSON(const json::Value& v, CallbackRuleDeleteResult* out) {
  Fields f("CallbackRuleDeleteResult");
  f.Bind("deleted", &out->Deleted);
  return f.Read(v);
}

}  // namespace dux::sdk

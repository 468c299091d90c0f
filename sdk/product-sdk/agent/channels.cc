#include "product-sdk/agent/channels.h"

#include "product-sdk/plain.h"

namespace dux::sdk {
namespace {

using Fields = std::vector<plain::Field>;

// A member of the wrong kind does not stop the others from being read.
constexpr plain::ReadOptions kReadOptions{.read_on = true};
// A record from a reply holds the numbers of its free-form maps as doubles,
// as it prints them; a request keeps them at the value the user wrote.
constexpr plain::ReadOptions kRecordOptions{.read_on = true, .numbers_as_doubles = true};

// Room for the members of the largest structure here, so that binding them
// takes one allocation: a page reads its records one by one, many times.
Fields NewFields() {
  Fields f;
  f.reserve(24);
  return f;
}

Err ReadFields(const json::Value& v, std::string_view type, const Fields& fields,
               plain::ReadOptions options = kReadOptions) {
  plain::Reader r("", options);
  return r.Object(v, type, fields);
}

json::Any Text(const std::string& s) { return json::Any::String(s); }

void SetTextMap(json::Any& o, const char* key, const TextMap& m) {
  if (!m.empty()) o.Set(key, plain::TextMapJSON(m));
}

void SetAnyMap(json::Any& o, const char* key, const AnyMap& m) {
  if (!m.empty()) o.Set(key, plain::MapJSON(m));
}

// The members of a record kept in a page, bound for reading (defined with
// the records' own readers below).
void Bind(Fields& f, ChannelInstanceRecord* out);
void Bind(Fields& f, CallbackRuleRecord* out);
constexpr std::string_view TypeOf(const ChannelInstanceRecord*) { return "product.ChannelInstanceRecord"; }
constexpr std::string_view TypeOf(const CallbackRuleRecord*) { return "product.CallbackRuleRecord"; }

// Reads the records of a held page one after another into one record whose
// members are bound once, as ReadJSON reads each into a record of its own:
// a page of many records pays for the bindings once, not once a record.
template <class T>
class HeldReader {
 public:
  HeldReader() : fields_(NewFields()) { Bind(fields_, &record_); }
  HeldReader(const HeldReader&) = delete;
  HeldReader& operator=(const HeldReader&) = delete;

  // The record as ReadJSON would have read it from text; an error leaves it
  // holding what was read before the error, as ReadJSON does.
  Err Read(std::string_view text) {
    record_ = T{};
    json::Value v;
    if (Err e = json::Parse(text, &v)) return e;
    return ReadFields(v, TypeOf(&record_), fields_, kRecordOptions);
  }
  const T& record() const { return record_; }

 private:
  T record_;
  Fields fields_;  // bound to record_'s members
};

template <class T>
json::Any PageJSON(const RecordPage<T>& v) {
  json::Any o = json::Any::Struct();
  json::Any list;
  if (v.Items) {
    list = json::Any::Array();
    for (const T& item : *v.Items) list.Push(ToJSON(item));
    // Each held record read as ReadPage read it when it checked it.
    HeldReader<T> reader;
    for (std::string_view item : v.HeldItems) {
      (void)reader.Read(item);
      list.Push(ToJSON(reader.record()));
    }
  }
  o.Set("items", std::move(list));
  o.Set("total", json::Any::Int(v.Total));
  o.Set("limit", json::Any::Int(v.Limit));
  o.Set("offset", json::Any::Int(v.Offset));
  return o;
}

/// `type` and `listType` name the page and its list of records in reading
/// errors; the list and each record are read as documents of their own.
struct PageNames {
  const char* type;
  const char* listType;
};
constexpr PageNames kChannelPage{"product.ChannelInstanceListResult", "[]ChannelInstanceRecord"};
constexpr PageNames kRulePage{"product.CallbackRuleListResult", "[]CallbackRuleRecord"};

/// The page's members, its list read by items.
template <class T>
Err ReadPageWith(const json::Value& v, PageNames names, plain::Field items, RecordPage<T>* out) {
  return ReadFields(v, names.type,
                    {std::move(items), plain::Int64("total", &out->Total), plain::Int64("limit", &out->Limit),
                     plain::Int64("offset", &out->Offset)});
}

template <class T>
Err ReadPage(const json::Value& v, PageNames names, RecordPage<T>* out) {
  return ReadPageWith(v, names,
                      plain::Struct("items",
                                    [out, names](const json::Value& items, plain::Reader&) {
                                      plain::Reader r("", kReadOptions);
                                      return plain::ReadList<T>(items, r, names.listType, &out->Items,
                                                                [](const json::Value& item, plain::Reader&, T* record) {
                                                                  return ReadJSON(item, record);
                                                                });
                                    }),
                      out);
}

// The top-level members are read as usual, but a list stands in the tree
// only as its span: the page's records are checked one at a time from the
// text, and only their spans are kept.
template <class T>
bool HoldPageOf(std::shared_ptr<const ReplyText> text, std::string_view data, PageNames names, RecordPage<T>* out) {
  if (json::CheckSyntax(data)) return false;
  size_t i = json::SkipSpace(data, 0);
  if (data[i] != '{') return false;
  json::Value top;
  top.kind = json::Value::Kind::kObject;
  for (i = json::SkipSpace(data, i + 1); data[i] != '}';) {
    size_t end = json::SkipValue(data, i);
    json::Value key;
    if (json::Parse(data.substr(i, end - i), &key)) return false;
    i = json::SkipSpace(data, json::SkipSpace(data, end) + 1);  // past the colon
    end = json::SkipValue(data, i);
    json::Value value;
    if (data[i] == '[') {
      value.kind = json::Value::Kind::kArray;
      value.begin = i;
      value.end = end;
    } else if (json::Parse(data.substr(i, end - i), &value)) {
      return false;
    }
    top.members.emplace_back(std::move(key.text), std::move(value));
    i = json::SkipSpace(data, end);
    if (data[i] == ',') i = json::SkipSpace(data, i + 1);
  }
  std::vector<std::string_view> held;
  bool present = false;
  plain::Field items = plain::Struct("items", [&](const json::Value& list, plain::Reader& r) -> Err {
    // The last list named so wins, as ReadList replaces the one before.
    held.clear();
    present = !list.is_null();
    if (!present) return nullptr;
    if (!list.is_array()) return r.TypeError(list, names.listType);
    Err failed;
    HeldReader<T> reader;
    json::EachElement(data.substr(list.begin, list.end - list.begin), [&](std::string_view item) {
      if ((failed = reader.Read(item))) return false;
      held.push_back(item);
      return true;
    });
    return failed;
  });
  if (ReadPageWith(top, names, std::move(items), out)) return false;
  out->Items.reset();
  if (present) out->Items.emplace();
  out->HeldItems = std::move(held);
  out->HeldText = std::move(text);
  return true;
}

// A stored record's members in printed order, put through either of two
// sinks: a json::Any (ToJSON, request bodies and single records) or
// indented text (the records of a held page, written straight from the
// record without a tree per record). Both write the same bytes.

template <class O>
void Put(O& o, const ChannelInstanceRecord& v);
template <class O>
void Put(O& o, const CallbackRuleMatch& v);
template <class O>
void Put(O& o, const CallbackRuleRecord& v);

class AnyObject {
 public:
  void Text(const char* key, const std::string& v) { o_.Set(key, json::Any::String(v)); }
  void TextIfAny(const char* key, const std::string& v) { o_.SetNonEmpty(key, v); }
  void TextsIfAny(const char* key, const std::vector<std::string>& v) { o_.SetNonEmpty(key, v); }
  void Int(const char* key, int64_t v) { o_.Set(key, json::Any::Int(v)); }
  void Bool(const char* key, bool v) { o_.Set(key, json::Any::Bool(v)); }
  void MapIfAny(const char* key, const AnyMap& m) { SetAnyMap(o_, key, m); }
  void TextMapIfAny(const char* key, const TextMap& m) { SetTextMap(o_, key, m); }
  template <class T>
  void Object(const char* key, const T& v) {
    o_.Set(key, ToJSON(v));
  }
  json::Any Take() { return std::move(o_); }

 private:
  json::Any o_ = json::Any::Struct();
};

class TextObject {
 public:
  // The object opens at the printer's place.
  explicit TextObject(json::Printer* p) : p_(p) { p_->BeginObject(); }

  void Text(const char* key, const std::string& v) {
    p_->Key(key);
    p_->String(v);
  }
  void TextIfAny(const char* key, const std::string& v) {
    if (!v.empty()) Text(key, v);
  }
  void TextsIfAny(const char* key, const std::vector<std::string>& v) {
    if (v.empty()) return;
    p_->Key(key);
    p_->BeginArray();
    for (const std::string& s : v) p_->String(s);
    p_->EndArray();
  }
  void Int(const char* key, int64_t v) {
    p_->Key(key);
    p_->Int(v);
  }
  void Bool(const char* key, bool v) {
    p_->Key(key);
    p_->Bool(v);
  }
  void MapIfAny(const char* key, const AnyMap& m) { Members(key, m); }
  void TextMapIfAny(const char* key, const TextMap& m) { Members(key, m); }
  template <class T>
  void Object(const char* key, const T& v) {
    p_->Key(key);
    TextObject inner(p_);
    Put(inner, v);
    Keep(inner.Close());
  }
  // A value that did not write (a number no JSON holds) fails the record.
  Err Close() {
    p_->EndObject();
    return std::move(err_);
  }

 private:
  void Value(const std::string& v) { p_->String(v); }
  void Value(const json::Any& v) { Keep(json::Print(v, p_)); }
  // A map's members, its keys in ascending byte order as a map's are.
  template <class M>
  void Members(const char* key, const M& m) {
    if (m.empty()) return;
    p_->Key(key);
    TextObject inner(p_);
    for (const auto& [k, v] : m) {
      p_->Key(k);
      inner.Value(v);
    }
    Keep(inner.Close());
  }
  // The first failure is the one reported.
  void Keep(Err e) {
    if (e && !err_) err_ = std::move(e);
  }

  json::Printer* p_;
  Err err_;
};

template <class O>
void Put(O& o, const ChannelInstanceRecord& v) {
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

template <class O>
void Put(O& o, const CallbackRuleMatch& v) {
  o.TextsIfAny("event_types", v.EventTypes);
  o.TextsIfAny("event_actions", v.EventActions);
  o.TextMapIfAny("field_equals", v.FieldEquals);
}

template <class O>
void Put(O& o, const CallbackRuleRecord& v) {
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

template <class T>
json::Any PutJSON(const T& v) {
  AnyObject o;
  Put(o, v);
  return o.Take();
}

// The page as PageJSON has it, each held record read again and written
// straight from the record. Output goes to the sink a whole record at a
// time: a record that fails leaves nothing of itself behind.
template <class T>
Err WritePage(const RecordPage<T>& page, const std::function<bool(std::string_view)>& sink) {
  if (!page.Items || page.HeldItems.empty()) return json::WriteIndented(PageJSON(page), sink);
  json::Printer p(sink, 0, json::Printer::kWhenFlushed);
  p.BeginObject();
  p.Key("items");
  p.BeginArray();
  HeldReader<T> reader;
  for (std::string_view item : page.HeldItems) {
    TextObject record(&p);
    (void)reader.Read(item);
    Put(record, reader.record());
    if (Err e = record.Close()) return e;
    if (p.Buffered() >= 64 * 1024 && !p.Flush()) return nullptr;
  }
  p.EndArray();
  p.Key("total");
  p.Int(page.Total);
  p.Key("limit");
  p.Int(page.Limit);
  p.Key("offset");
  p.Int(page.Offset);
  p.EndObject();
  p.Flush();
  return nullptr;
}

// Members that several structures share, bound under the same keys whether
// a structure holds them plainly or as optional (the reader picks by type).

template <class T>
void BindChannelRequest(Fields& f, T* out) {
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
void BindStored(Fields& f, T* out) {
  f.push_back(plain::Member("id", &out->ID));
  f.push_back(plain::Member("workspace_id", &out->WorkspaceID));
  f.push_back(plain::Member("provider", &out->Provider));
  f.push_back(plain::Member("credential_ref", &out->CredentialRef));
  f.push_back(plain::Member("created_at", &out->CreatedAt));
  f.push_back(plain::Member("updated_at", &out->UpdatedAt));
  f.push_back(plain::Member("version", &out->Version));
}

template <class T>
void BindTestState(Fields& f, T* out) {
  f.push_back(plain::Member("status", &out->Status));
  f.push_back(plain::Member("last_test_status", &out->LastTestStatus));
  f.push_back(plain::Member("last_tested_at", &out->LastTestedAt));
  f.push_back(plain::Member("last_test_error", &out->LastTestError));
}

void BindMatch(Fields& f, CallbackRuleMatch* out) {
  f.push_back(plain::Struct("match", [out](const json::Value& item, plain::Reader&) { return ReadJSON(item, out); }));
}

/// An update may leave the match out; what is given is read over any match
/// already there.
void BindMatch(Fields& f, std::optional<CallbackRuleMatch>* out) {
  f.push_back(plain::Struct("match", [out](const json::Value& item, plain::Reader&) -> Err {
    if (item.is_null()) return nullptr;
    CallbackRuleMatch m = out->value_or(CallbackRuleMatch{});
    Err e = ReadJSON(item, &m);
    *out = std::move(m);
    return e;
  }));
}

template <class T>
void BindRule(Fields& f, T* out) {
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
  o.SetGiven({{"channel_type", &v.ChannelType}, {"name", &v.Name}, {"description", &v.Description}});
  SetTextMap(o, "config", v.Config);
  SetTextMap(o, "secrets", v.Secrets);
  o.SetText("visibility", v.Visibility);
  SetTextMap(o, "labels", v.Labels);
  o.SetNonZero("expected_version", v.ExpectedVersion);
  return o;
}

json::Any ToJSON(const ChannelInstanceRecord& v) { return PutJSON(v); }

json::Any ToJSON(const ChannelInstanceListResult& v) { return PageJSON(v); }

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

json::Any ToJSON(const CallbackRuleMatch& v) { return PutJSON(v); }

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

json::Any ToJSON(const CallbackRuleRecord& v) { return PutJSON(v); }

json::Any ToJSON(const CallbackRuleListResult& v) { return PageJSON(v); }

json::Any ToJSON(const CallbackRuleDeleteResult& v) {
  json::Any o = json::Any::Struct();
  o.Set("deleted", json::Any::Bool(v.Deleted));
  return o;
}

Err ReadJSON(const json::Value& v, ChannelInstanceCreateRequest* out) {
  Fields f = NewFields();
  BindChannelRequest(f, out);
  return ReadFields(v, "product.ChannelInstanceCreateRequest", f);
}

Err ReadJSON(const json::Value& v, ChannelInstanceUpdateRequest* out) {
  Fields f = NewFields();
  BindChannelRequest(f, out);
  f.push_back(plain::Member("expected_version", &out->ExpectedVersion));
  return ReadFields(v, "product.ChannelInstanceUpdateRequest", f);
}

namespace {

void Bind(Fields& f, ChannelInstanceRecord* out) {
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

}  // namespace

Err ReadJSON(const json::Value& v, ChannelInstanceRecord* out) {
  Fields f = NewFields();
  Bind(f, out);
  return ReadFields(v, TypeOf(out), f, kRecordOptions);
}

Err ReadJSON(const json::Value& v, ChannelInstanceListResult* out) { return ReadPage(v, kChannelPage, out); }

bool HoldPage(std::shared_ptr<const ReplyText> text, std::string_view data, ChannelInstanceListResult* out) {
  return HoldPageOf(std::move(text), data, kChannelPage, out);
}

Err WriteIndented(const ChannelInstanceListResult& page, const std::function<bool(std::string_view)>& sink) {
  return WritePage(page, sink);
}

Err ReadJSON(const json::Value& v, ChannelInstanceTestResult* out) {
  Fields f = NewFields();
  f.push_back(plain::Struct("instance",
                            [out](const json::Value& item, plain::Reader&) { return ReadJSON(item, &out->Instance); }));
  f.push_back(plain::Member("ok", &out->OK));
  BindTestState(f, out);
  f.push_back(plain::Member("worker_id", &out->WorkerID));
  f.push_back(plain::Member("request_id", &out->RequestID));
  f.push_back(plain::Member("error_code", &out->ErrorCode));
  f.push_back(plain::Member("error_stage", &out->ErrorStage));
  f.push_back(plain::Member("provider_error_code", &out->ProviderCode));
  f.push_back(plain::Member("provider_error_message", &out->ProviderMessage));
  f.push_back(plain::Member("error_category", &out->ErrorCategory));
  f.push_back(plain::Member("suggestion", &out->Suggestion));
  return ReadFields(v, "product.ChannelInstanceTestResult", f);
}

Err ReadJSON(const json::Value& v, CallbackRuleMatch* out) {
  Fields f = NewFields();
  f.push_back(plain::Texts("event_types", &out->EventTypes));
  f.push_back(plain::Texts("event_actions", &out->EventActions));
  f.push_back(plain::TextMap("field_equals", &out->FieldEquals));
  return ReadFields(v, "product.CallbackRuleMatch", f);
}

Err ReadJSON(const json::Value& v, CallbackRuleCreateRequest* out) {
  Fields f = NewFields();
  f.push_back(plain::Member("provider", &out->Provider));
  f.push_back(plain::Member("credential_ref", &out->CredentialRef));
  BindRule(f, out);
  return ReadFields(v, "product.CallbackRuleCreateRequest", f);
}

Err ReadJSON(const json::Value& v, CallbackRuleUpdateRequest* out) {
  Fields f = NewFields();
  BindRule(f, out);
  f.push_back(plain::Member("version", &out->Version));
  return ReadFields(v, "product.CallbackRuleUpdateRequest", f);
}

namespace {

void Bind(Fields& f, CallbackRuleRecord* out) {
  BindStored(f, out);
  BindRule(f, out);
  f.push_back(plain::Member("created_by", &out->CreatedBy));
  f.push_back(plain::Member("updated_by", &out->UpdatedBy));
}

}  // namespace

Err ReadJSON(const json::Value& v, CallbackRuleRecord* out) {
  Fields f = NewFields();
  Bind(f, out);
  return ReadFields(v, TypeOf(out), f, kRecordOptions);
}

Err ReadJSON(const json::Value& v, CallbackRuleListResult* out) { return ReadPage(v, kRulePage, out); }

bool HoldPage(std::shared_ptr<const ReplyText> text, std::string_view data, CallbackRuleListResult* out) {
  return HoldPageOf(std::move(text), data, kRulePage, out);
}

Err WriteIndented(const CallbackRuleListResult& page, const std::function<bool(std::string_view)>& sink) {
  return WritePage(page, sink);
}

Err ReadJSON(const json::Value& v, CallbackRuleDeleteResult* out) {
  Fields f = NewFields();
  f.push_back(plain::Member("deleted", &out->Deleted));
  return ReadFields(v, "product.CallbackRuleDeleteResult", f);
}

}  // namespace dux::sdk

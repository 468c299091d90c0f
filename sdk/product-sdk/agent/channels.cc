#include "product-sdk/agent/channels.h"

#include "product-sdk/plain.h"
#include "product-sdk/records.h"
#include "product-sdk/strconv.h"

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
void Bind(Fields& f, CallbackRuleMatch* out);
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

// A stored record's members in printed order, put through a sink: a
// json::Any (ToJSON, request bodies and single records), indented text (the
// records of a held page, written straight from the record without a tree
// per record), or, for a held record scanned from its text, the text itself
// (PlanObject below, which also learns each member's kind from Put). All
// write the same bytes.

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
  // The first failure is the one reported.
  void Keep(Err e) {
    if (e && !err_) err_ = std::move(e);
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

// ---------------------------------------------------------------------------
// Held records checked and printed straight from their text. A record's
// members are scanned once into a plan (where each one's value begins), each
// value checked to be of a kind the reader takes cleanly; Put then writes
// the record through PlanObject, each member from its text, and those the
// text leaves out (or gives as null) from a record as the reader leaves it.
// What the scan does not take (a member given twice, a value of another
// kind, a name the reader would repair, numbers beyond a double in a map...)
// goes to HeldReader and the record's own sink, as it always did.

// How Put writes a member, which is how Bind has the reader read it.
enum class MemberKind : uint8_t { kNone, kText, kTextIfAny, kTexts, kInt, kBool, kMap, kTextMap, kObject };

// A structure's members as the reader finds them, made once a type: the
// names from Bind, in the reader's order of matching, the kinds from Put.
struct TextType {
  std::vector<std::string_view> names;
  std::vector<std::string> folded;     // each name through FoldName
  std::vector<MemberKind> kinds;       // kNone: one Put does not write; the reader's to take
  std::vector<const TextType*> inner;  // kObject: the member's structure

  // The member a name spelled exactly is.
  int Exact(std::string_view name) const {
    for (size_t k = 0; k < names.size(); ++k) {
      if (names[k] == name) return static_cast<int>(k);
    }
    return -1;
  }
  // The member the reader reads a name into: exactly, else the first whose
  // name folds the same; -1 for none.
  int Find(std::string_view name) const {
    if (int k = Exact(name); k >= 0) return k;
    const std::string f = FoldName(name);
    for (size_t k = 0; k < folded.size(); ++k) {
      if (folded[k] == f) return static_cast<int>(k);
    }
    return -1;
  }
};

template <class T>
const TextType& TextTypeOf();

// A sink for Put that notes how each member is written.
class KindSink {
 public:
  explicit KindSink(TextType* t) : t_(t) {}
  void Text(const char* key, const std::string&) { Note(key, MemberKind::kText); }
  void TextIfAny(const char* key, const std::string&) { Note(key, MemberKind::kTextIfAny); }
  void TextsIfAny(const char* key, const std::vector<std::string>&) { Note(key, MemberKind::kTexts); }
  void Int(const char* key, int64_t) { Note(key, MemberKind::kInt); }
  void Bool(const char* key, bool) { Note(key, MemberKind::kBool); }
  void MapIfAny(const char* key, const AnyMap&) { Note(key, MemberKind::kMap); }
  void TextMapIfAny(const char* key, const TextMap&) { Note(key, MemberKind::kTextMap); }
  template <class T>
  void Object(const char* key, const T&) {
    Note(key, MemberKind::kObject, &TextTypeOf<T>());
  }

 private:
  void Note(const char* key, MemberKind kind, const TextType* inner = nullptr) {
    if (const int k = t_->Exact(key); k >= 0) {
      t_->kinds[static_cast<size_t>(k)] = kind;
      t_->inner[static_cast<size_t>(k)] = inner;
    }
  }

  TextType* t_;
};

template <class T>
const TextType& TextTypeOf() {
  static const TextType type = [] {
    TextType t;
    T record;
    Fields f = NewFields();
    Bind(f, &record);
    for (const plain::Field& field : f) {
      t.names.push_back(field.name);
      t.folded.push_back(FoldName(field.name));
    }
    t.kinds.assign(f.size(), MemberKind::kNone);
    t.inner.assign(f.size(), nullptr);
    KindSink sink(&t);
    Put(sink, record);
    return t;
  }();
  return type;
}

// Scans records' texts into plans, reusing its room from one record to the
// next.
class TextScan {
 public:
  static constexpr size_t kAbsent = std::string_view::npos;

  // Whether the record's text (an object or null) reads cleanly by the
  // scan; its plan then stands at plans()[0].
  bool Takes(const TextType& t, std::string_view s) {
    plans_.clear();
    return Scan(t, s, 0);
  }

  // Checks the structure at s[pos] and appends its plan, one place a
  // member: where its value begins, or kAbsent.
  bool Scan(const TextType& t, std::string_view s, size_t pos) {
    const size_t plan = plans_.size();
    plans_.resize(plan + t.names.size(), kAbsent);
    if (s[pos] == 'n') return true;  // null reads nothing
    if (s[pos] != '{') return false;
    return json::EachMember(s, pos, &name_, [&](std::string_view name, size_t v, size_t end) {
      const int f = t.Find(name);
      if (f < 0) return true;
      const auto k = static_cast<size_t>(f);
      if (plans_[plan + k] != kAbsent) return false;  // given twice: the reader merges
      plans_[plan + k] = v;
      if (t.kinds[k] == MemberKind::kNone) return false;
      return s[v] == 'n' || Value(t.kinds[k], t.inner[k], s.substr(0, end), v);
    });
  }

  std::vector<size_t>& plans() { return plans_; }

  // The integer of a number literal, as the reader takes it; false for one
  // it refuses.
  bool Integer(std::string_view literal, int64_t* out) {
    number_.kind = json::Value::Kind::kNumber;
    number_.text.assign(literal);
    return json::ToInt64(number_, out);
  }

 private:
  // Each element of the array, or each member's value of the object, at
  // s[v] is a string.
  static bool AllTexts(std::string_view s, size_t v, bool object) {
    for (size_t i = json::SkipSpace(s, v + 1); s[i] != (object ? '}' : ']');) {
      if (object) i = json::SkipSpace(s, json::SkipSpace(s, json::SkipValue(s, i)) + 1);  // past the name
      if (s[i] != '"') return false;
      i = json::SkipSpace(s, json::SkipValue(s, i));
      if (s[i] == ',') i = json::SkipSpace(s, i + 1);
    }
    return true;
  }

  // Whether the value (not null) at s[v], which ends s, reads cleanly as a
  // member of the kind.
  bool Value(MemberKind kind, const TextType* inner, std::string_view s, size_t v) {
    switch (kind) {
      case MemberKind::kText:
      case MemberKind::kTextIfAny: return s[v] == '"';
      case MemberKind::kBool: return s[v] == 't' || s[v] == 'f';
      case MemberKind::kInt: {
        int64_t unused;
        return (s[v] == '-' || (s[v] >= '0' && s[v] <= '9')) && Integer(s.substr(v), &unused);
      }
      // A null element or value would read as "": the reader's to take.
      case MemberKind::kTexts: return s[v] == '[' && AllTexts(s, v, false);
      case MemberKind::kTextMap: return s[v] == '{' && AllTexts(s, v, true);
      case MemberKind::kMap: return s[v] == '{' && free_.Takes(s.substr(v));
      case MemberKind::kObject: {
        const size_t mark = plans_.size();
        const bool ok = Scan(*inner, s, v);
        plans_.resize(mark);
        return ok;
      }
      case MemberKind::kNone: return false;
    }
    return false;
  }

  std::vector<size_t> plans_;
  std::string name_;
  json::Value number_;
  FreeObjectCheck free_;
};

// A sink for Put that writes a scanned record from its text: each member
// the text gives from there, the others from the record handed to Put (as
// the reader leaves them).
class PlanObject {
 public:
  // The object opens at the printer's place; its plan stands at
  // scan->plans()[plan].
  PlanObject(TextScan* scan, const TextType& t, std::string_view s, size_t plan, json::Printer* p)
      : scan_(scan), t_(t), s_(s), plan_(plan), p_(p), unread_(p) {}

  void Text(const char* key, const std::string& v) {
    const size_t at = At(key);
    if (at == TextScan::kAbsent) return unread_.Text(key, v);
    Write(key, at);
  }
  void TextIfAny(const char* key, const std::string& v) {
    const size_t at = At(key);
    if (at == TextScan::kAbsent) return unread_.TextIfAny(key, v);
    if (s_[at + 1] != '"') Write(key, at);
  }
  void TextsIfAny(const char* key, const std::vector<std::string>& v) {
    const size_t at = At(key);
    if (at == TextScan::kAbsent) return unread_.TextsIfAny(key, v);
    if (!Empty(at)) Write(key, at);
  }
  void Int(const char* key, int64_t v) {
    const size_t at = At(key);
    if (at == TextScan::kAbsent) return unread_.Int(key, v);
    int64_t n = 0;
    scan_->Integer(s_.substr(at, json::SkipValue(s_, at) - at), &n);
    p_->Key(key);
    p_->Int(n);
  }
  void Bool(const char* key, bool v) {
    const size_t at = At(key);
    if (at == TextScan::kAbsent) return unread_.Bool(key, v);
    p_->Key(key);
    p_->Bool(s_[at] == 't');
  }
  void MapIfAny(const char* key, const AnyMap& m) {
    const size_t at = At(key);
    if (at == TextScan::kAbsent) return unread_.MapIfAny(key, m);
    if (!Empty(at)) Write(key, at);
  }
  void TextMapIfAny(const char* key, const TextMap& m) {
    const size_t at = At(key);
    if (at == TextScan::kAbsent) return unread_.TextMapIfAny(key, m);
    if (!Empty(at)) Write(key, at);
  }
  template <class T>
  void Object(const char* key, const T& v) {
    const size_t at = At(key);
    if (at == TextScan::kAbsent) return unread_.Object(key, v);
    const TextType& type = TextTypeOf<T>();
    const size_t mark = scan_->plans().size();
    scan_->Scan(type, s_, at);
    p_->Key(key);
    PlanObject inner(scan_, type, s_, mark, p_);
    Put(inner, v);
    unread_.Keep(inner.Close());
    scan_->plans().resize(mark);
  }
  Err Close() { return unread_.Close(); }

 private:
  // Where the member's value begins; kAbsent where the text leaves it as
  // the reader found it (not given, or null).
  size_t At(const char* key) const {
    const int k = t_.Exact(key);
    if (k < 0) return TextScan::kAbsent;
    const size_t at = scan_->plans()[plan_ + static_cast<size_t>(k)];
    return at != TextScan::kAbsent && s_[at] == 'n' ? TextScan::kAbsent : at;
  }
  // An empty list or map.
  bool Empty(size_t at) const {
    const char c = s_[json::SkipSpace(s_, at + 1)];
    return c == ']' || c == '}';
  }
  // A value scanned to read, as the reader's tree prints it.
  void Write(const char* key, size_t at) {
    p_->Key(key);
    json::PrintText(s_.substr(at, json::SkipValue(s_, at) - at), json::kAnyRules, p_);
  }

  TextScan* scan_;
  const TextType& t_;
  std::string_view s_;
  size_t plan_;
  json::Printer* p_;
  TextObject unread_;
};

// The page as PageJSON has it, each held record written straight from its
// text, or, where the scan leaves it to the reader, read again and written
// from the record. Output goes to the sink a whole record at a time: a
// record that fails leaves nothing of itself behind.
template <class T>
Err WritePage(const RecordPage<T>& page, const std::function<bool(std::string_view)>& sink) {
  if (!page.Items || page.HeldItems.empty()) return json::WriteIndented(PageJSON(page), sink);
  json::Printer p(sink, 0, json::Printer::kWhenFlushed);
  p.BeginObject();
  p.Key("items");
  p.BeginArray();
  const TextType& type = TextTypeOf<T>();
  const T unread{};
  TextScan scan;
  HeldReader<T> reader;
  for (std::string_view item : page.HeldItems) {
    Err failed;
    if (scan.Takes(type, item)) {
      PlanObject record(&scan, type, item, 0, &p);
      Put(record, unread);
      failed = record.Close();
    } else {
      TextObject record(&p);
      (void)reader.Read(item);
      Put(record, reader.record());
      failed = record.Close();
    }
    if (failed) return failed;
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
    TextScan scan;
    HeldReader<T> reader;
    json::EachElement(data.substr(list.begin, list.end - list.begin), [&](std::string_view item) {
      // The reader judges only what the scan leaves to it.
      if (!scan.Takes(TextTypeOf<T>(), item) && (failed = reader.Read(item))) return false;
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

namespace {

void Bind(Fields& f, CallbackRuleMatch* out) {
  f.push_back(plain::Texts("event_types", &out->EventTypes));
  f.push_back(plain::Texts("event_actions", &out->EventActions));
  f.push_back(plain::TextMap("field_equals", &out->FieldEquals));
}

}  // namespace

Err ReadJSON(const json::Value& v, CallbackRuleMatch* out) {
  Fields f = NewFields();
  Bind(f, out);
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

// The direct paths and RecordReply.
#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "product-sdk/records/internal.h"
#include "product-sdk/strconv.h"

namespace dux::sdk {

using namespace record_detail;

// ---------------------------------------------------------------------------
// The direct paths: large replies are read straight from the text into the
// record and printed straight from the record, without the trees above. They
// take on only the common shapes and give up on anything else (the caller
// then takes the exact path, which has the error texts), so what they accept
// is always what the exact path accepts, with the same result. Their
// recursion is bounded well below the reader's nesting limit: deeper records
// go the exact way.

namespace {

constexpr int kDirectDepth = 32;

bool Printable(const Message& msg, int depth, const FreeSpans* spans = nullptr);

bool IsJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Under the JSON name or the schema name, each spelled exactly (as
// DecodeFields looks them up).
const FieldDescriptor* RecordField(const Descriptor* d, const std::string& name) {
  for (int i = 0; i < d->field_count(); ++i) {
    if (d->field(i)->json_name() == name) return d->field(i);
  }
  return d->FindFieldByName(name);
}

// ---------------------------------------------------------------------------
// Free-form values (Value, Struct, ListValue) on the direct paths stay the
// text they came as: checked to decode the way the exact path decodes them,
// and printed from the text as the exact path prints what it decoded
// (numbers as the doubles they are, object keys sorted). Both walks keep
// their own stack, so the nesting costs no call frames.

// Free-form nesting the direct paths take on, in containers. The exact path
// counts two levels per container against its bound; deeper values are its
// to decode or refuse.
constexpr int kFreeDepth = 24;

bool IsJSONSpace(char c);

}  // namespace

// The texts of the free-form values of a record, by the (empty) message that
// stands for each, with where each container in them ends.
class FreeSpans {
 public:
  void Clear() {
    at_.clear();
    ends_.Reset(nullptr);
  }
  void Set(const Message* msg, std::string_view text) { at_[msg] = text; }
  const std::string_view* Find(const Message* msg) const {
    auto it = at_.find(msg);
    return it == at_.end() ? nullptr : &it->second;
  }
  // Containers are opened in text order: the first lies lowest.
  size_t Open(const char* begin) {
    if (ends_.Empty()) ends_.Reset(begin);
    return ends_.Open(begin);
  }
  void Close(size_t slot, const char* end) { ends_.Close(slot, end); }
  const json::ContainerEnds& Ends() const { return ends_; }

 private:
  std::unordered_map<const Message*, std::string_view> at_;
  json::ContainerEnds ends_;
};

namespace {

// The end of the JSON number literal at s[pos], or npos when there is none
// there; its value must be a finite double (a literal beyond the double range
// either way is the exact path's to take).
size_t FreeNumber(std::string_view s, size_t pos, double* out) {
  size_t i = pos;
  auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return std::string_view::npos;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return std::string_view::npos;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return std::string_view::npos;
  }
  const auto [ptr, ec] = std::from_chars(s.data() + pos, s.data() + i, *out);
  if (ec != std::errc() || ptr != s.data() + i || !std::isfinite(*out)) return std::string_view::npos;
  return i;
}

// Checks the free-form value that starts at s[*pos] and moves *pos past it:
// true when the exact path decodes it as a value of kind (a Struct only from
// an object, a ListValue only from an array) and prints it. Refused, besides
// what is not JSON: text the reader would repair, numbers beyond the double
// range, a key twice in one object, nesting past kFreeDepth.
class FreeChecker {
 public:
  // The containers' ends go to spans.
  bool Run(std::string_view s, size_t* pos, Known kind, FreeSpans* spans) {
    s_ = s;
    spans_ = spans;
    pos_ = *pos;
    if (kind == Known::kStruct && Peek() != '{') return false;
    if (kind == Known::kListValue && Peek() != '[') return false;
    stack_.clear();
    keys_used_ = 0;
    for (;;) {
      // A value.
      Space();
      const char c = Peek();
      if (c == '{' || c == '[') {
        if (stack_.size() >= kFreeDepth) return false;
        stack_.push_back({c == '{', spans_->Open(s_.data() + pos_), keys_used_});
        ++pos_;
        Space();
        if (Peek() == (c == '{' ? '}' : ']')) {
          Close();
        } else if (c == '[' || Key()) {
          continue;
        } else {
          return false;
        }
      } else if (!Scalar(c)) {
        return false;
      }
      // After a value: close what is complete, up to one that wants more.
      for (;;) {
        if (stack_.empty()) {
          *pos = pos_;
          return true;
        }
        Space();
        const bool object = stack_.back().object;
        if (Peek() == ',') {
          ++pos_;
          if (object && !Key()) return false;
          break;
        }
        if (Peek() != (object ? '}' : ']')) return false;
        if (object && !DistinctKeys()) return false;
        Close();
      }
    }
  }

 private:
  struct Frame {
    bool object;
    size_t slot;
    size_t keys_begin;  // this object's keys in keys_
  };

  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void Space() {
    while (pos_ < s_.size() && IsJSONSpace(s_[pos_])) ++pos_;
  }
  bool Word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool Scalar(char c) {
    switch (c) {
      case '"': text_.clear(); return json::ReadExactString(s_, &pos_, &text_);
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: {
        double d;
        const size_t end = FreeNumber(s_, pos_, &d);
        if (end == std::string_view::npos) return false;
        pos_ = end;
        return true;
      }
    }
  }
  // A member's key and its colon, the key kept for the check of duplicates.
  bool Key() {
    Space();
    if (keys_used_ == keys_.size()) keys_.emplace_back();
    std::string& key = keys_[keys_used_++];
    key.clear();
    if (!json::ReadExactString(s_, &pos_, &key)) return false;
    Space();
    if (Peek() != ':') return false;
    ++pos_;
    return true;
  }
  bool DistinctKeys() {
    const size_t begin = stack_.back().keys_begin;
    const size_t n = keys_used_ - begin;
    if (n < 2) return true;
    if (n <= 8) {
      for (size_t i = begin; i < keys_used_; ++i) {
        for (size_t j = i + 1; j < keys_used_; ++j) {
          if (keys_[i] == keys_[j]) return false;
        }
      }
      return true;
    }
    std::vector<std::string_view> sorted(keys_.begin() + static_cast<std::ptrdiff_t>(begin),
                                         keys_.begin() + static_cast<std::ptrdiff_t>(keys_used_));
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  }
  void Close() {
    ++pos_;
    spans_->Close(stack_.back().slot, s_.data() + pos_);
    keys_used_ = stack_.back().keys_begin;
    stack_.pop_back();
  }

  std::string_view s_;
  FreeSpans* spans_ = nullptr;
  size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::vector<std::string> keys_;
  size_t keys_used_ = 0;
  std::string text_;
};

class DirectDecoder {
 public:
  // With lists, the top level's lists of records are only checked, element
  // by element, to decode and print, and kept there as text.
  // With spans, free-form values are checked and left there as text (the
  // top level's in spans, each element's of a kept list in ItemSpans());
  // without, the decoder refuses them.
  explicit DirectDecoder(std::string_view s, std::vector<RecordReply::List>* lists = nullptr,
                         FreeSpans* spans = nullptr)
      : s_(s), lists_(lists), spans_(spans), target_(spans) {}

  const FreeSpans& ItemSpans() const { return item_spans_; }

  bool Run(Message* msg) {
    if (!Record(msg, 0)) return false;
    Space();
    return pos_ == s_.size();
  }

 private:
  void Space() {
    while (pos_ < s_.size() && IsJSONSpace(s_[pos_])) ++pos_;
  }
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  bool Take(char c) {
    Space();
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  bool Word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool Text(std::string* out) {
    Space();
    out->clear();
    return json::ReadExactString(s_, &pos_, out);
  }

  // The number literal at the current place: the run of the characters one
  // can hold, for IntegerLiteral to judge (a run that is no literal, such as
  // `1-2`, fails there, as the parser fails on it).
  std::string_view Literal() {
    const size_t begin = pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (!IsDigit(c) && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') break;
      ++pos_;
    }
    return s_.substr(begin, pos_ - begin);
  }

  // The text of a number where the mapping reads one for a numeric field:
  // a number literal, or a string's text (decoded, when it has escapes),
  // for the field's reader to judge.
  bool NumberText(std::string_view* lit) {
    if (Peek() != '"') {
      *lit = Literal();
      return true;
    }
    const size_t quote = pos_;
    ++pos_;
    *lit = Literal();
    if (Peek() == '"') {
      ++pos_;
      return true;
    }
    pos_ = quote;
    if (!Text(&text_)) return false;
    *lit = text_;
    return true;
  }

  // An integer as the mapping reads it, in any of its spellings: a number
  // literal or a text that is wholly one ("12", 1e3, "1.0", -0), integral
  // and within the field's range.
  bool Integer(Message* msg, const FieldDescriptor* fd) {
    std::string_view lit;
    bool negative;
    uint64_t magnitude;
    return NumberText(&lit) && IntegerLiteral(lit, &negative, &magnitude) && StoreInteger(msg, fd, negative, magnitude);
  }

  // A double or float from a number literal or a text that is wholly one,
  // rounded to the nearest as the exact path's strtod and strtof round.
  // What the conversion calls out of range (an overflow, which the exact
  // path refuses, or an underflow, which it reads as a zero or a subnormal)
  // and the texts "NaN" and "Infinity" (which no writer prints) are the
  // exact path's.
  bool Floating(Message* msg, const FieldDescriptor* fd) {
    std::string_view lit;
    NumberParts parts;
    if (!NumberText(&lit) || !SplitNumber(lit, &parts)) return false;
    const char* end = lit.data() + lit.size();
    if (fd->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT) {
      float f = 0;
      const auto [ptr, ec] = std::from_chars(lit.data(), end, f);
      if (ec != std::errc() || ptr != end || !std::isfinite(f)) return false;
      SetOrAdd(msg, fd, f, &Reflection::SetFloat, &Reflection::AddFloat);
      return true;
    }
    double d = 0;
    const auto [ptr, ec] = std::from_chars(lit.data(), end, d);
    if (ec != std::errc() || ptr != end || !std::isfinite(d)) return false;
    SetOrAdd(msg, fd, d, &Reflection::SetDouble, &Reflection::AddDouble);
    return true;
  }

  // A Timestamp, only from its RFC 3339 text.
  bool Time(Message* msg) {
    int64_t seconds;
    int32_t nanos;
    if (!Text(&text_) || !ParseRfc3339(text_, &seconds, &nanos)) return false;
    const Descriptor* d = msg->GetDescriptor();
    msg->GetReflection()->SetInt64(msg, d->FindFieldByNumber(1), seconds);
    msg->GetReflection()->SetInt32(msg, d->FindFieldByNumber(2), nanos);
    return true;
  }

  // One value of a field: a singular one or an element of a repeated one.
  bool Element(Message* msg, const FieldDescriptor* fd, int depth) {
    Space();
    switch (fd->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
      case FieldDescriptor::CPPTYPE_INT64:
      case FieldDescriptor::CPPTYPE_UINT32:
      case FieldDescriptor::CPPTYPE_UINT64: return Integer(msg, fd);
      case FieldDescriptor::CPPTYPE_DOUBLE:
      case FieldDescriptor::CPPTYPE_FLOAT: return Floating(msg, fd);
      case FieldDescriptor::CPPTYPE_BOOL: {
        bool b = Peek() == 't';
        if (!Word(b ? "true" : "false")) return false;
        SetOrAdd(msg, fd, b, &Reflection::SetBool, &Reflection::AddBool);
        return true;
      }
      case FieldDescriptor::CPPTYPE_STRING:
        if (fd->type() == FieldDescriptor::TYPE_BYTES || !Text(&text_)) return false;
        SetOrAdd<std::string>(msg, fd, text_, &Reflection::SetString, &Reflection::AddString);
        return true;
      case FieldDescriptor::CPPTYPE_ENUM: {
        // By number, or by name (a text is only ever a name).
        if (Peek() != '"') return Integer(msg, fd);
        if (!Text(&text_)) return false;
        const auto* ev = fd->enum_type()->FindValueByName(text_);
        if (ev == nullptr) return false;
        SetOrAdd(msg, fd, ev->number(), &Reflection::SetEnumValue, &Reflection::AddEnumValue);
        return true;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE: return Sub(MutableElement(msg, fd), depth + 1);
    }
    return false;
  }

  // A record, or a free-form value left as text.
  bool Sub(Message* msg, int depth) {
    const Known k = KnownType(msg->GetDescriptor());
    if (k == Known::kTimestamp || k == Known::kWrapper) {
      // Records of their own, read from a bare value: a wrapper with the
      // rules of the type it wraps.
      if (depth > kDirectDepth) return false;
      return k == Known::kTimestamp ? Time(msg) : Element(msg, msg->GetDescriptor()->FindFieldByNumber(1), depth);
    }
    if (k != Known::kStruct && k != Known::kValue && k != Known::kListValue) return Record(msg, depth);
    if (target_ == nullptr || depth > kDirectDepth) return false;
    Space();
    const size_t begin = pos_;
    if (!free_.Run(s_, &pos_, k, target_)) return false;
    target_->Set(msg, s_.substr(begin, pos_ - begin));
    return true;
  }

  // A map as an object, each key once (counted by its canonical text, so
  // that "1" and "01" are one integer key).
  bool Map(Message* msg, const FieldDescriptor* fd, int depth) {
    const FieldDescriptor* key_fd = fd->message_type()->map_key();
    const FieldDescriptor* value_fd = fd->message_type()->map_value();
    if (!Take('{')) return false;
    if (Take('}')) return true;
    const Reflection* r = msg->GetReflection();
    std::set<std::string> seen;
    do {
      if (!Text(&name_) || !Take(':')) return false;
      Message* entry = r->AddMessage(msg, fd);
      if (!StoreMapKey(name_, entry, key_fd, &text_) || !seen.insert(text_).second) return false;
      if (!Element(entry, value_fd, depth)) return false;
    } while (Take(','));
    return Take('}');
  }

  bool Record(Message* msg, int depth) {
    const Descriptor* d = msg->GetDescriptor();
    if (depth > kDirectDepth || d->well_known_type() != Descriptor::WELLKNOWNTYPE_UNSPECIFIED) return false;
    if (d->field_count() > 256 || !Take('{')) return false;
    std::bitset<256> seen;
    if (Take('}')) return true;
    for (;;) {
      if (!Text(&name_) || !Take(':')) return false;
      const FieldDescriptor* fd = RecordField(d, name_);
      if (fd == nullptr || seen.test(static_cast<size_t>(fd->index()))) return false;
      seen.set(static_cast<size_t>(fd->index()));
      if (fd->real_containing_oneof() != nullptr) return false;
      Space();
      if (Peek() == 'n' && !(IsValueMessage(fd) && !fd->is_repeated())) {
        // Null leaves the field out; a null Value is the value null.
        if (IsValueMessage(fd) || IsNullValueEnum(fd) || !Word("null")) return false;
      } else if (fd->is_map()) {
        if (!Map(msg, fd, depth)) return false;
      } else if (fd->is_repeated()) {
        RecordReply::List* list = depth == 0 && lists_ != nullptr ? Deferred(msg, fd) : nullptr;
        const size_t begin = pos_;
        if (!Take('[')) return false;
        if (!Take(']')) {
          do {
            if (!(list != nullptr ? Item(list, depth) : Element(msg, fd, depth))) return false;
          } while (Take(','));
          if (!Take(']')) return false;
        }
        if (list != nullptr) list->text = s_.substr(begin, pos_ - begin);
      } else if (!Element(msg, fd, depth)) {
        return false;
      }
      if (Take(',')) continue;
      return Take('}');
    }
  }

  // The list kept as text for a top-level list of records, null for others.
  RecordReply::List* Deferred(const Message* msg, const FieldDescriptor* fd) {
    if (fd->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return nullptr;
    const Message* proto = msg->GetReflection()->GetMessageFactory()->GetPrototype(fd->message_type());
    lists_->push_back({fd, {}, 0, std::unique_ptr<Message>(proto->New())});
    return &lists_->back();
  }

  // One element of a kept list: decoded into the list's scratch record, as
  // Element would decode it, to check it, and counted.
  bool Item(RecordReply::List* list, int depth) {
    list->scratch->Clear();
    item_spans_.Clear();
    target_ = spans_ != nullptr ? &item_spans_ : nullptr;
    const bool ok = Sub(list->scratch.get(), depth + 1) && Printable(*list->scratch, depth + 1, &item_spans_);
    target_ = spans_;
    if (!ok) return false;
    ++list->count;
    return true;
  }

 public:
  // The elements of a kept list's text in turn, into msg, as Item decoded
  // them; the free-form values of each in ItemSpans().
  bool NextItem(Message* msg) {
    if (!Take(pos_ == 0 ? '[' : ',')) return false;
    msg->Clear();
    item_spans_.Clear();
    target_ = &item_spans_;
    return Sub(msg, 1);
  }

 private:
  std::string_view s_;
  std::vector<RecordReply::List>* lists_;
  FreeSpans* spans_;
  FreeSpans* target_;  // where the free-form values being read go
  FreeSpans item_spans_;
  FreeChecker free_;
  size_t pos_ = 0;
  std::string name_;
  std::string text_;
};

// Whether the record is one the direct printer writes: free-form values only
// as checked text (in spans), only finite numbers, nesting within bounds.
bool Printable(const Message& msg, int depth, const FreeSpans* spans) {
  if (depth > kDirectDepth) return false;
  const Descriptor* d = msg.GetDescriptor();
  const Known k = KnownType(d);
  if (k == Known::kStruct || k == Known::kValue || k == Known::kListValue) {
    return spans != nullptr && spans->Find(&msg) != nullptr;
  }
  const Reflection* r = msg.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  r->ListFields(msg, &fields);
  for (const FieldDescriptor* fd : fields) {
    const bool rep = fd->is_repeated();
    const int n = rep ? r->FieldSize(msg, fd) : 1;
    for (int i = 0; i < n; ++i) {
      switch (fd->cpp_type()) {
        case FieldDescriptor::CPPTYPE_DOUBLE:
          if (!std::isfinite(rep ? r->GetRepeatedDouble(msg, fd, i) : r->GetDouble(msg, fd))) return false;
          break;
        case FieldDescriptor::CPPTYPE_FLOAT:
          if (!std::isfinite(rep ? r->GetRepeatedFloat(msg, fd, i) : r->GetFloat(msg, fd))) return false;
          break;
        case FieldDescriptor::CPPTYPE_MESSAGE:
          if (!Printable(rep ? r->GetRepeatedMessage(msg, fd, i) : r->GetMessage(msg, fd), depth + 1, spans)) {
            return false;
          }
          break;
        default: break;
      }
    }
  }
  return true;
}

// Writes what MarshalIndent(MessageJSON(msg)) writes into a printer.
class DirectPrinter {
 public:
  // With lists, the top level's lists held as text are decoded and written
  // one element at a time.
  // With spans, the free-form values of the top level are written from
  // their text.
  explicit DirectPrinter(json::Printer* p, std::vector<RecordReply::List>* lists = nullptr,
                         const FreeSpans* spans = nullptr)
      : p_(p), lists_(lists), spans_(spans) {}

  void Run(const Message& msg) { Record(msg, 0); }

 private:
  void Element(const Message& msg, const FieldDescriptor* fd, int index, int depth) {
    const Reflection* r = msg.GetReflection();
    const bool rep = index >= 0;
    switch (fd->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        return p_->Int(rep ? r->GetRepeatedInt32(msg, fd, index) : r->GetInt32(msg, fd));
      case FieldDescriptor::CPPTYPE_INT64:
        return p_->Int(rep ? r->GetRepeatedInt64(msg, fd, index) : r->GetInt64(msg, fd));
      case FieldDescriptor::CPPTYPE_UINT32:
        return p_->Uint(rep ? r->GetRepeatedUInt32(msg, fd, index) : r->GetUInt32(msg, fd));
      case FieldDescriptor::CPPTYPE_UINT64:
        return p_->Uint(rep ? r->GetRepeatedUInt64(msg, fd, index) : r->GetUInt64(msg, fd));
      case FieldDescriptor::CPPTYPE_DOUBLE:
        return p_->Double(rep ? r->GetRepeatedDouble(msg, fd, index) : r->GetDouble(msg, fd));
      case FieldDescriptor::CPPTYPE_FLOAT:
        return p_->Float(rep ? r->GetRepeatedFloat(msg, fd, index) : r->GetFloat(msg, fd));
      case FieldDescriptor::CPPTYPE_BOOL:
        return p_->Bool(rep ? r->GetRepeatedBool(msg, fd, index) : r->GetBool(msg, fd));
      case FieldDescriptor::CPPTYPE_ENUM:
        return p_->Int(rep ? r->GetRepeatedEnumValue(msg, fd, index) : r->GetEnumValue(msg, fd));
      case FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        const std::string& s =
            rep ? r->GetRepeatedStringReference(msg, fd, index, &scratch) : r->GetStringReference(msg, fd, &scratch);
        return p_->String(fd->type() == FieldDescriptor::TYPE_BYTES ? Base64Encode(s) : s);
      }
      case FieldDescriptor::CPPTYPE_MESSAGE:
        return Sub(rep ? r->GetRepeatedMessage(msg, fd, index) : r->GetMessage(msg, fd), depth);
    }
  }

  // A record, or a free-form value from its text.
  void Sub(const Message& msg, int depth) {
    const std::string_view* text = item_spans_ != nullptr ? item_spans_->Find(&msg) : nullptr;
    if (text != nullptr) return json::PrintText(*text, json::kAnyRules, p_, &item_spans_->Ends());
    if (spans_ != nullptr && (text = spans_->Find(&msg)) != nullptr) {
      return json::PrintText(*text, json::kAnyRules, p_, &spans_->Ends());
    }
    Record(msg, depth);
  }

  void Record(const Message& msg, int depth) {
    const Descriptor* d = msg.GetDescriptor();
    const Reflection* r = msg.GetReflection();
    p_->BeginObject();
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* fd = d->field(i);
      RecordReply::List* list = depth == 0 ? Held(fd) : nullptr;
      const int n = list != nullptr ? static_cast<int>(list->count) : fd->is_repeated() ? r->FieldSize(msg, fd) : 0;
      if (fd->is_repeated() ? n == 0 : !(fd->has_presence() ? r->HasField(msg, fd) : !IsZero(msg, fd))) continue;
      p_->Key(fd->name());
      if (!fd->is_repeated()) {
        Element(msg, fd, -1, depth + 1);
        continue;
      }
      if (fd->is_map()) {
        Map(msg, fd, n, depth + 1);
        continue;
      }
      p_->BeginArray();
      DirectDecoder items(list != nullptr ? list->text : std::string_view());
      for (int k = 0; k < n && p_->ok(); ++k) {
        if (list == nullptr) {
          Element(msg, fd, k, depth + 2);
          continue;
        }
        // Checked when the list was kept, so it decodes again the same way.
        items.NextItem(list->scratch.get());
        item_spans_ = &items.ItemSpans();
        Sub(*list->scratch, depth + 2);
        item_spans_ = nullptr;
      }
      p_->EndArray();
    }
    p_->EndObject();
  }

  // A map's entries by key text; of a key held twice (a map filled through
  // reflection may), the later entry, as the exact writer keeps it.
  void Map(const Message& msg, const FieldDescriptor* fd, int n, int depth) {
    const Reflection* r = msg.GetReflection();
    const FieldDescriptor* key_fd = fd->message_type()->map_key();
    const FieldDescriptor* value_fd = fd->message_type()->map_value();
    std::vector<std::pair<std::string, int>> order;
    order.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) order.emplace_back(MapKeyText(r->GetRepeatedMessage(msg, fd, k), key_fd), k);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    p_->BeginObject();
    for (size_t k = 0; k < order.size(); ++k) {
      if (k + 1 < order.size() && order[k + 1].first == order[k].first) continue;
      p_->Key(order[k].first);
      Element(r->GetRepeatedMessage(msg, fd, order[k].second), value_fd, -1, depth + 1);
    }
    p_->EndObject();
  }

  RecordReply::List* Held(const FieldDescriptor* fd) {
    if (lists_ == nullptr) return nullptr;
    for (RecordReply::List& list : *lists_) {
      if (list.field == fd) return &list;
    }
    return nullptr;
  }

  json::Printer* p_;
  std::vector<RecordReply::List>* lists_;
  const FreeSpans* spans_;
  const FreeSpans* item_spans_ = nullptr;  // the element of a kept list being written
};

}  // namespace

bool DecodeRecordDirect(std::string_view json_text, Message* msg) {
  msg->Clear();
  return DirectDecoder(json_text).Run(msg);
}

bool RecordPrintsDirectly(const Message& msg) { return Printable(msg, 0); }

bool WriteRecordIndented(const Message& msg, const std::function<bool(std::string_view)>& sink) {
  json::Printer p(sink);
  DirectPrinter(&p).Run(msg);
  return p.Flush();
}

void PrintRecord(const Message& msg, json::Printer* p) { DirectPrinter(p).Run(msg); }

void RecordReply::Arm(const void* result) {
  Release();
  printed_ = result;
}

RecordReply::RecordReply() : spans_(std::make_unique<FreeSpans>()) {}
RecordReply::~RecordReply() = default;

bool RecordReply::Decode(std::string_view data, Message* msg) {
  lists_.clear();
  spans_->Clear();
  msg->Clear();
  held_ = DirectDecoder(data, &lists_, spans_.get()).Run(msg) && Printable(*msg, 0, spans_.get());
  if (!held_) {
    // The text stays: the exact way reads it next.
    lists_.clear();
    spans_->Clear();
  }
  return held_;
}

bool RecordReply::HoldList(std::string_view list, Message* msg, const FieldDescriptor* field, size_t* refused) {
  lists_.clear();
  spans_->Clear();
  msg->Clear();
  *refused = std::string_view::npos;
  const Message* proto = msg->GetReflection()->GetMessageFactory()->GetPrototype(field->message_type());
  List held{field, list, 0, std::unique_ptr<Message>(proto->New())};
  // Each element as the printer will decode it again, from the same text.
  DirectDecoder items(list);
  json::EachElement(list, [&](std::string_view) {
    if (!items.NextItem(held.scratch.get()) || !Printable(*held.scratch, 1, &items.ItemSpans())) {
      *refused = held.count;
      return false;
    }
    ++held.count;
    return true;
  });
  held_ = *refused == std::string_view::npos;
  if (held_) lists_.push_back(std::move(held));
  return held_;
}

void RecordReply::Release() {
  held_ = false;
  lists_.clear();
  spans_->Clear();
  text_.clear();
}

bool RecordReply::WriteIndented(const Message& record, const std::function<bool(std::string_view)>& sink) {
  json::Printer p(sink);
  if (Holds(record)) {
    DirectPrinter(&p, &lists_, spans_.get()).Run(record);
  } else {
    DirectPrinter(&p).Run(record);
  }
  return p.Flush();
}

// ---------------------------------------------------------------------------
// Records of the plain reader printed from their text.

namespace {

// How the text route takes a field.
enum class PlainKind : uint8_t { kNone, kString, kInt32, kInt64, kUint32, kUint64, kBool, kDouble, kRecord, kStruct };

// A record type's fields as the plain reader finds them, made once a type.
struct PlainType {
  const Descriptor* d;
  std::unordered_map<std::string_view, int> exact;  // by schema name
  std::unordered_map<std::string, int> folded;      // by folded schema name, the first field of each
  std::vector<PlainKind> kinds;
  std::vector<const PlainType*> records;  // kRecord fields: the type of the record
};

PlainKind KindOf(const FieldDescriptor* fd) {
  // Presence, oneofs and maps read by rules of their own: the reader takes them.
  if (fd->is_map() || fd->real_containing_oneof() != nullptr) return PlainKind::kNone;
  if (!fd->is_repeated() && fd->has_presence() && fd->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
    return PlainKind::kNone;
  }
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      return fd->type() == FieldDescriptor::TYPE_BYTES ? PlainKind::kNone : PlainKind::kString;
    case FieldDescriptor::CPPTYPE_INT32: return PlainKind::kInt32;
    case FieldDescriptor::CPPTYPE_INT64: return PlainKind::kInt64;
    case FieldDescriptor::CPPTYPE_UINT32: return PlainKind::kUint32;
    case FieldDescriptor::CPPTYPE_UINT64: return PlainKind::kUint64;
    case FieldDescriptor::CPPTYPE_BOOL: return PlainKind::kBool;
    case FieldDescriptor::CPPTYPE_DOUBLE: return PlainKind::kDouble;
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      const Descriptor* d = fd->message_type();
      if (KnownType(d) == Known::kStruct) return fd->is_repeated() ? PlainKind::kNone : PlainKind::kStruct;
      return d->well_known_type() == Descriptor::WELLKNOWNTYPE_UNSPECIFIED ? PlainKind::kRecord : PlainKind::kNone;
    }
    default: return PlainKind::kNone;
  }
}

}  // namespace

class PlainTextPrinter::Impl {
 public:
  // A well-known type reads by rules of its own (a Struct from any
  // object): the reader takes all of its values.
  explicit Impl(const Descriptor* type)
      : root_(type->well_known_type() == Descriptor::WELLKNOWNTYPE_UNSPECIFIED ? Type(type) : nullptr) {}

  bool Takes(std::string_view s) {
    if (root_ == nullptr) return false;
    plans_.clear();
    const size_t i = json::SkipSpace(s, 0);
    return s.substr(i, 4) == "null" || (s[i] == '{' && Scan(*root_, s, i, 0));
  }

  bool Print(std::string_view s, json::Printer* p) {
    if (root_ == nullptr) return false;
    plans_.clear();
    const size_t i = json::SkipSpace(s, 0);
    if (s.substr(i, 4) == "null") {
      p->Null();
      return true;
    }
    if (s[i] != '{' || !Scan(*root_, s, i, 0)) return false;
    Write(*root_, s, 0, p);
    return true;
  }

 private:
  static constexpr size_t kAbsent = std::string_view::npos;

  const PlainType* Type(const Descriptor* d) {
    auto& slot = types_[d];
    if (slot != nullptr) return slot.get();
    slot = std::make_unique<PlainType>();
    PlainType* t = slot.get();
    t->d = d;
    const int n = d->field_count();
    t->kinds.resize(static_cast<size_t>(n));
    t->records.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const FieldDescriptor* fd = d->field(i);
      t->exact.emplace(fd->name(), i);
      t->folded.emplace(FoldName(fd->name()), i);
      t->kinds[static_cast<size_t>(i)] = KindOf(fd);
    }
    for (int i = 0; i < n; ++i) {
      if (t->kinds[static_cast<size_t>(i)] == PlainKind::kRecord) {
        t->records[static_cast<size_t>(i)] = Type(d->field(i)->message_type());
      }
    }
    return t;
  }

  // The field the reader reads a member name into: the schema name spelled
  // exactly, else the first field whose name folds the same; -1 for none.
  int Field(const PlainType& t, std::string_view name) const {
    if (auto it = t.exact.find(name); it != t.exact.end()) return it->second;
    auto it = t.folded.find(FoldName(name));
    return it == t.folded.end() ? -1 : it->second;
  }

  static bool IsNull(std::string_view s, size_t v) { return s[v] == 'n'; }

  // An integer literal within the field's range; its value in *out.
  static bool Integer(PlainKind kind, std::string_view lit, int64_t* out) {
    if (lit.find_first_of(".eE") != std::string_view::npos) return false;
    const char* end = lit.data() + lit.size();
    if (kind == PlainKind::kUint32 || kind == PlainKind::kUint64) {
      uint64_t u = 0;
      // No sign at all, not even on -0.
      auto r = std::from_chars(lit.data(), end, u);
      if (lit[0] == '-' || r.ec != std::errc() || r.ptr != end) return false;
      if (kind == PlainKind::kUint32 ? u > UINT32_MAX : u > static_cast<uint64_t>(INT64_MAX)) return false;
      *out = static_cast<int64_t>(u);
      return true;
    }
    int64_t i = 0;
    auto r = std::from_chars(lit.data(), end, i);
    if (r.ec != std::errc() || r.ptr != end) return false;
    if (kind == PlainKind::kInt32 && (i < INT32_MIN || i > INT32_MAX)) return false;
    *out = i;
    return true;
  }

  // Whether one value (not null) of a field of the kind reads; a record's
  // is scanned as one (its plan dropped again).
  bool Value(PlainKind kind, const PlainType* record, std::string_view s, size_t v, size_t end, int depth) {
    switch (kind) {
      case PlainKind::kString: return s[v] == '"';
      case PlainKind::kInt32:
      case PlainKind::kInt64:
      case PlainKind::kUint32:
      case PlainKind::kUint64: {
        int64_t unused;
        return (s[v] == '-' || IsDigit(s[v])) && Integer(kind, s.substr(v, end - v), &unused);
      }
      case PlainKind::kBool: return s[v] == 't' || s[v] == 'f';
      case PlainKind::kDouble: {
        double d;
        return (s[v] == '-' || IsDigit(s[v])) && LiteralDouble(s.substr(v, end - v), &d);
      }
      case PlainKind::kRecord: {
        if (s[v] != '{') return false;
        const size_t mark = plans_.size();
        const bool ok = Scan(*record, s, v, depth + 1);
        plans_.resize(mark);
        return ok;
      }
      case PlainKind::kStruct: {
        size_t pos = v;
        spans_.Clear();
        return free_.Run(s, &pos, Known::kStruct, &spans_);
      }
      case PlainKind::kNone: return false;
    }
    return false;
  }

  // Checks the record whose text begins at s[pos] ('{') to read, and leaves
  // its plan (where each field's value begins, or kAbsent) on plans_.
  bool Scan(const PlainType& t, std::string_view s, size_t pos, int depth) {
    if (depth > kDirectDepth) return false;
    const size_t plan = plans_.size();
    plans_.resize(plan + t.kinds.size(), kAbsent);
    size_t i = json::SkipSpace(s, pos + 1);
    while (s[i] == '"') {
      const size_t name_end = json::SkipValue(s, i);
      std::string_view name = s.substr(i + 1, name_end - i - 2);
      if (name.find('\\') != std::string_view::npos) {
        name_.clear();
        size_t at = i;
        if (!json::ReadExactString(s, &at, &name_)) return false;
        name = name_;
      }
      const size_t v = json::SkipSpace(s, json::SkipSpace(s, name_end) + 1);  // past the colon
      const size_t end = json::SkipValue(s, v);
      if (const int f = Field(t, name); f >= 0) {
        const auto k = static_cast<size_t>(f);
        if (plans_[plan + k] != kAbsent) return false;  // given twice: the reader merges
        plans_[plan + k] = v;
        const FieldDescriptor* fd = t.d->field(f);
        if (IsNull(s, v)) {
          if (t.kinds[k] == PlainKind::kNone) return false;
        } else if (!fd->is_repeated()) {
          if (!Value(t.kinds[k], t.records[k], s, v, end, depth)) return false;
        } else {
          if (s[v] != '[' || t.kinds[k] == PlainKind::kNone) return false;
          for (size_t e = json::SkipSpace(s, v + 1); s[e] != ']';) {
            const size_t e_end = json::SkipValue(s, e);
            if (!IsNull(s, e) && !Value(t.kinds[k], t.records[k], s, e, e_end, depth)) return false;
            e = json::SkipSpace(s, e_end);
            if (s[e] == ',') e = json::SkipSpace(s, e + 1);
          }
        }
      }
      i = json::SkipSpace(s, end);
      if (s[i] == ',') i = json::SkipSpace(s, i + 1);
    }
    return true;
  }

  // The value of a number that Scan found to read.
  static int64_t IntegerAt(PlainKind kind, std::string_view s, size_t v) {
    int64_t i = 0;
    Integer(kind, s.substr(v, json::SkipValue(s, v) - v), &i);
    return i;
  }
  static double DoubleAt(std::string_view s, size_t v) {
    double d = 0;
    LiteralDouble(s.substr(v, json::SkipValue(s, v) - v), &d);
    return d;
  }

  // One value (not null) of a field of the kind, scanned to read.
  void WriteValue(PlainKind kind, const PlainType* record, std::string_view s, size_t v, int depth, json::Printer* p) {
    switch (kind) {
      case PlainKind::kInt32:
      case PlainKind::kInt64:
      case PlainKind::kUint32:
      case PlainKind::kUint64: return p->Int(IntegerAt(kind, s, v));
      case PlainKind::kDouble: return p->Double(DoubleAt(s, v));
      case PlainKind::kRecord: {
        const size_t mark = plans_.size();
        Scan(*record, s, v, depth + 1);
        Write(*record, s, mark, p);
        plans_.resize(mark);
        return;
      }
      case PlainKind::kString:
      case PlainKind::kBool:
      case PlainKind::kStruct:
      case PlainKind::kNone: return json::PrintText(s.substr(v), json::kAnyRules, p);
    }
  }

  // The zero value a null element of a list reads as.
  static void WriteZero(PlainKind kind, json::Printer* p) {
    switch (kind) {
      case PlainKind::kString: return p->Literal("\"\"");
      case PlainKind::kBool: return p->Literal("false");
      case PlainKind::kRecord: p->BeginObject(); return p->EndObject();
      default: return p->Literal("0");
    }
  }

  // Whether a singular value leaves the field out: the zero of its type.
  static bool Zero(PlainKind kind, std::string_view s, size_t v) {
    switch (kind) {
      case PlainKind::kString: return s[v + 1] == '"';
      case PlainKind::kBool: return s[v] == 'f';
      case PlainKind::kInt32:
      case PlainKind::kInt64:
      case PlainKind::kUint32:
      case PlainKind::kUint64: return IntegerAt(kind, s, v) == 0;
      case PlainKind::kDouble: return DoubleAt(s, v) == 0;
      default: return false;
    }
  }

  // The record whose plan stands at plans_[plan], its fields in declaration
  // order, those the reading leaves empty left out.
  void Write(const PlainType& t, std::string_view s, size_t plan, json::Printer* p) {
    p->BeginObject();
    for (size_t k = 0; k < t.kinds.size(); ++k) {
      const size_t v = plans_[plan + k];
      if (v == kAbsent || IsNull(s, v)) continue;
      const FieldDescriptor* fd = t.d->field(static_cast<int>(k));
      if (!fd->is_repeated()) {
        if (Zero(t.kinds[k], s, v)) continue;
        p->Key(fd->name());
        WriteValue(t.kinds[k], t.records[k], s, v, 0, p);
        continue;
      }
      size_t e = json::SkipSpace(s, v + 1);
      if (s[e] == ']') continue;
      p->Key(fd->name());
      p->BeginArray();
      while (s[e] != ']') {
        if (IsNull(s, e)) {
          WriteZero(t.kinds[k], p);
        } else {
          WriteValue(t.kinds[k], t.records[k], s, e, 0, p);
        }
        e = json::SkipSpace(s, json::SkipValue(s, e));
        if (s[e] == ',') e = json::SkipSpace(s, e + 1);
      }
      p->EndArray();
    }
    p->EndObject();
  }

  std::unordered_map<const Descriptor*, std::unique_ptr<PlainType>> types_;
  const PlainType* root_;
  std::vector<size_t> plans_;
  std::string name_;
  FreeChecker free_;
  FreeSpans spans_;
};

PlainTextPrinter::PlainTextPrinter(const Descriptor* type) : impl_(std::make_unique<Impl>(type)) {}
PlainTextPrinter::~PlainTextPrinter() = default;
bool PlainTextPrinter::Takes(std::string_view value) { return impl_->Takes(value); }
bool PlainTextPrinter::Print(std::string_view value, json::Printer* p) { return impl_->Print(value, p); }

}  // namespace dux::sdk

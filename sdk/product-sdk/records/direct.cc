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

using Hold = RecordReply::Hold;
using Holds = std::vector<Hold>;

bool Printable(const Message& msg, int depth, const Holds* holds = nullptr);

// What of owner's field fd (fd null: of the free-form value owner is) is
// held as text. The holds of one record are few: everything below a held
// list or map is in its text.
const Hold* FindHold(const Holds* holds, const Message* owner, const FieldDescriptor* fd) {
  if (holds == nullptr) return nullptr;
  for (const Hold& h : *holds) {
    if (h.owner == owner && h.field == fd) return &h;
  }
  return nullptr;
}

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

// Where each container in a free-form value's text ends.
class FreeSpans {
 public:
  void Clear() { ends_.Reset(nullptr); }
  // Containers are opened in text order: the first lies lowest.
  size_t Open(const char* begin) {
    if (ends_.Empty()) ends_.Reset(begin);
    return ends_.Open(begin);
  }
  void Close(size_t slot, const char* end) { ends_.Close(slot, end); }
  const json::ContainerEnds& Ends() const { return ends_; }

 private:
  json::ContainerEnds ends_;
};

namespace {

// The end of the JSON number literal at s[pos], or npos when there is none
// there; its value must be a finite double (a literal beyond the double range
// is the exact path's to refuse). What rounds to zero reads as the exact
// reader reads it.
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
  if (ptr != s.data() + i) return std::string_view::npos;
  if (ec == std::errc::result_out_of_range) {
    json::Value v;
    v.kind = json::Value::Kind::kNumber;
    v.text.assign(s.substr(pos, i - pos));
    if (!json::ToDouble(v, out)) return std::string_view::npos;
  } else if (ec != std::errc() || !std::isfinite(*out)) {
    return std::string_view::npos;
  }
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
  // What becomes of lists, maps and free-form values.
  enum class Mode {
    kWhole,  // lists and maps decoded, free-form values refused
    kCheck,  // checked to decode and print directly, element by element,
             // and held as text (in holds)
    kSkip,   // held as text unread: text that a kCheck walk took
  };

  explicit DirectDecoder(std::string_view s, Mode mode = Mode::kWhole, Holds* holds = nullptr)
      : s_(s), mode_(mode), holds_(holds) {}

  bool Run(Message* msg) {
    root_ = msg;
    if (!Record(msg, 0)) return false;
    Space();
    return pos_ == s_.size();
  }

  // The whole text, a bare list of owner's field fd, checked and held as
  // for a list of the record's top level (kCheck). *refused is the index of
  // the element it did not take, npos when it gave up elsewhere.
  bool HoldBareList(Message* owner, const FieldDescriptor* fd, size_t* refused) {
    *refused = std::string_view::npos;
    root_ = owner;
    if (!HoldContainer(owner, fd, 0, refused)) return false;
    Space();
    return pos_ == s_.size();
  }

  bool Take(char c) {
    Space();
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  // The next element of a held list (kSkip, after its `[` or a `,`) into
  // scratch's field fd, cleared first, as the kCheck walk decoded it.
  bool NextValue(Message* scratch, const FieldDescriptor* fd) {
    scratch->GetReflection()->ClearField(scratch, fd);
    return Element(scratch, fd, 1);
  }

  // A held map's entries in text order (any mode): each key's canonical
  // text, and where its value starts, for each to take; false once it
  // refuses one.
  template <class Each>
  bool EachEntry(const FieldDescriptor* key_fd, Message* entry, const Each& each) {
    pos_ = 0;
    if (!Take('{')) return false;
    if (Take('}')) return true;
    do {
      if (!Text(&name_) || !Take(':') || !StoreMapKey(name_, entry, key_fd, &text_)) return false;
      Space();
      if (!each(std::as_const(text_), pos_)) return false;
      pos_ = json::SkipValue(s_, pos_);
    } while (Take(','));
    return Take('}');
  }

  // The value of a held map's entry that starts at s[at] (kSkip) into
  // entry's field value_fd.
  bool ValueAt(size_t at, Message* entry, const FieldDescriptor* value_fd) {
    pos_ = at;
    entry->GetReflection()->ClearField(entry, value_fd);
    return Element(entry, value_fd, 1);
  }

 private:
  void Space() {
    while (pos_ < s_.size() && IsJSONSpace(s_[pos_])) ++pos_;
  }
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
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
  // What the conversion calls out of range (an overflow, or a value that
  // rounds to zero) is read by the exact path's own conversion, which
  // refuses the one and reads the other as a zero of its sign. The texts
  // "NaN" and "Infinity" (which no writer prints) are the exact path's.
  bool Floating(Message* msg, const FieldDescriptor* fd) {
    std::string_view lit;
    NumberParts parts;
    if (!NumberText(&lit) || !SplitNumber(lit, &parts)) return false;
    const char* end = lit.data() + lit.size();
    if (fd->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT) {
      float f = 0;
      const auto [ptr, ec] = std::from_chars(lit.data(), end, f);
      if (ptr != end) return false;
      if (ec == std::errc::result_out_of_range ? !LiteralFloat(lit, &f) : ec != std::errc() || !std::isfinite(f)) {
        return false;
      }
      SetOrAdd(msg, fd, f, &Reflection::SetFloat, &Reflection::AddFloat);
      return true;
    }
    double d = 0;
    const auto [ptr, ec] = std::from_chars(lit.data(), end, d);
    if (ptr != end) return false;
    if (ec == std::errc::result_out_of_range ? !LiteralDouble(lit, &d) : ec != std::errc() || !std::isfinite(d)) {
      return false;
    }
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
    if (mode_ == Mode::kWhole || depth > kDirectDepth) return false;
    Space();
    const size_t begin = pos_;
    if (mode_ == Mode::kSkip) {
      pos_ = json::SkipValue(s_, pos_);
    } else {
      free_ends_.Clear();
      if (!free_.Run(s_, &pos_, k, &free_ends_)) return false;
    }
    holds_->push_back({Owner(msg), nullptr, s_.substr(begin, pos_ - begin), false});
    return true;
  }

  // The record being read is known by no address: its caller moves it into
  // place once it is read.
  const Message* Owner(const Message* msg) const { return msg == root_ ? nullptr : msg; }

  // A reused record of type d for the values of a list or map at depth.
  Message* Scratch(const Message& from, const Descriptor* d, int depth) {
    std::unique_ptr<Message>& m = scratch_[{depth, d}];
    if (m == nullptr) m.reset(from.GetReflection()->GetMessageFactory()->GetPrototype(d)->New());
    return m.get();
  }

  // A list or map field of msg left as text, in holds (kCheck: every value
  // checked to decode and print directly on its own).
  bool HoldContainer(Message* msg, const FieldDescriptor* fd, int depth, size_t* refused = nullptr) {
    const char open = fd->is_map() ? '{' : '[';
    const char close = fd->is_map() ? '}' : ']';
    Space();
    const size_t begin = pos_;
    if (Peek() != open) return false;
    bool empty;
    if (mode_ == Mode::kSkip) {
      pos_ = json::SkipValue(s_, pos_);
      empty = s_[json::SkipSpace(s_, begin + 1)] == close;
    } else {
      ++pos_;
      empty = Take(close);
      if (!empty && !(fd->is_map() ? CheckMap(msg, fd, depth, begin) : CheckList(msg, fd, depth, refused))) {
        return false;
      }
    }
    holds_->push_back({Owner(msg), fd, s_.substr(begin, pos_ - begin), empty});
    return true;
  }

  // The elements of a list after its `[`, each decoded on its own into a
  // scratch record.
  bool CheckList(const Message* msg, const FieldDescriptor* fd, int depth, size_t* refused) {
    Message* scratch = Scratch(*msg, msg->GetDescriptor(), depth);
    size_t index = 0;
    do {
      if (!CheckValue(scratch, fd, depth)) {
        if (refused != nullptr) *refused = index;
        return false;
      }
      ++index;
    } while (Take(','));
    return Take(']');
  }

  // The entries of a map after its `{`, each key once (counted by its
  // canonical text, so that "1" and "01" are one integer key): while the
  // keys come in order, that is seen on the way; otherwise they are sorted.
  bool CheckMap(const Message* msg, const FieldDescriptor* fd, int depth, size_t begin) {
    const FieldDescriptor* key_fd = fd->message_type()->map_key();
    const FieldDescriptor* value_fd = fd->message_type()->map_value();
    Message* entry = Scratch(*msg, fd->message_type(), depth);
    bool ordered = true;
    bool first = true;
    std::string last;
    do {
      if (!Text(&name_) || !Take(':') || !StoreMapKey(name_, entry, key_fd, &text_)) return false;
      if (ordered && !first && !(last < text_)) ordered = false;
      if (ordered) last = text_;
      first = false;
      if (!CheckValue(entry, value_fd, depth)) return false;
    } while (Take(','));
    if (!Take('}')) return false;
    if (ordered) return true;
    std::vector<std::string> keys;
    DirectDecoder(s_.substr(begin, pos_ - begin)).EachEntry(key_fd, entry, [&](const std::string& key, size_t) {
      keys.push_back(key);
      return true;
    });
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
  }

  // One value of a held list or map into scratch's field fd (cleared
  // first), as the printer will decode it again from the same text: its own
  // lists, maps and free-form values held (and checked) on the way.
  bool CheckValue(Message* scratch, const FieldDescriptor* fd, int depth) {
    const Reflection* r = scratch->GetReflection();
    r->ClearField(scratch, fd);
    Holds* outer = holds_;
    const size_t mark = inner_.size();
    holds_ = &inner_;
    bool ok = Element(scratch, fd, depth);
    if (ok && fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      ok = Printable(fd->is_repeated() ? r->GetRepeatedMessage(*scratch, fd, 0) : r->GetMessage(*scratch, fd),
                     depth + 1, &inner_);
    }
    inner_.erase(inner_.begin() + static_cast<std::ptrdiff_t>(mark), inner_.end());
    holds_ = outer;
    return ok;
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
      } else if (fd->is_repeated() && mode_ != Mode::kWhole) {
        if (!HoldContainer(msg, fd, depth)) return false;
      } else if (fd->is_map()) {
        if (!Map(msg, fd, depth)) return false;
      } else if (fd->is_repeated()) {
        if (!Take('[')) return false;
        if (!Take(']')) {
          do {
            if (!Element(msg, fd, depth)) return false;
          } while (Take(','));
          if (!Take(']')) return false;
        }
      } else if (!Element(msg, fd, depth)) {
        return false;
      }
      if (Take(',')) continue;
      return Take('}');
    }
  }

 private:
  std::string_view s_;
  const Message* root_ = nullptr;
  Mode mode_;
  Holds* holds_;  // where what is held goes: the record's, or inner_
  Holds inner_;   // the holds of the values being checked
  std::map<std::pair<int, const Descriptor*>, std::unique_ptr<Message>> scratch_;
  FreeChecker free_;
  FreeSpans free_ends_;
  size_t pos_ = 0;
  std::string name_;
  std::string text_;
};

// Whether the record is one the direct printer writes: free-form values only
// as checked text (in holds), only finite numbers, nesting within bounds.
bool Printable(const Message& msg, int depth, const Holds* holds) {
  if (depth > kDirectDepth) return false;
  const Descriptor* d = msg.GetDescriptor();
  const Known k = KnownType(d);
  if (k == Known::kStruct || k == Known::kValue || k == Known::kListValue) {
    return FindHold(holds, &msg, nullptr) != nullptr;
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
          if (!Printable(rep ? r->GetRepeatedMessage(msg, fd, i) : r->GetMessage(msg, fd), depth + 1, holds)) {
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
  // With holds, what the record holds as text is written from it: free-form
  // values as they stand, lists and maps a value at a time.
  explicit DirectPrinter(json::Printer* p, const Holds* holds = nullptr) : p_(p), holds_(holds) {}

  void Run(const Message& msg) {
    root_ = &msg;
    Record(msg, 0);
  }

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
    if (const Hold* held = FindHold(holds_, &msg, nullptr)) {
      // Checked when the reply was read; walked again for its containers' ends.
      size_t pos = 0;
      free_ends_.Clear();
      free_check_.Run(held->text, &pos, KnownType(msg.GetDescriptor()), &free_ends_);
      return json::PrintText(held->text, json::kAnyRules, p_, &free_ends_.Ends());
    }
    Record(msg, depth);
  }

  void Record(const Message& msg, int depth) {
    const Descriptor* d = msg.GetDescriptor();
    const Reflection* r = msg.GetReflection();
    p_->BeginObject();
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* fd = d->field(i);
      const Hold* held = fd->is_repeated() ? FindHold(holds_, &msg == root_ ? nullptr : &msg, fd) : nullptr;
      const int n = held != nullptr ? !held->empty : fd->is_repeated() ? r->FieldSize(msg, fd) : 0;
      if (fd->is_repeated() ? n == 0 : !(fd->has_presence() ? r->HasField(msg, fd) : !IsZero(msg, fd))) continue;
      p_->Key(fd->name());
      if (!fd->is_repeated()) {
        Element(msg, fd, -1, depth + 1);
        continue;
      }
      if (held != nullptr) {
        fd->is_map() ? HeldMap(msg, fd, held->text, depth + 1) : HeldList(msg, fd, held->text, depth + 1);
        continue;
      }
      if (fd->is_map()) {
        Map(msg, fd, n, depth + 1);
        continue;
      }
      p_->BeginArray();
      for (int k = 0; k < n && p_->ok(); ++k) Element(msg, fd, k, depth + 2);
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

  // A reused record of type d for the values of a held list or map.
  Message* Scratch(const Message& from, const Descriptor* d) {
    std::unique_ptr<Message>& m = scratch_[{level_, d}];
    if (m == nullptr) m.reset(from.GetReflection()->GetMessageFactory()->GetPrototype(d)->New());
    return m.get();
  }

  // A non-empty list of msg's field fd held as text, its elements decoded
  // one at a time into a scratch record's field. Checked when the reply was
  // read, so it decodes again the same way.
  void HeldList(const Message& msg, const FieldDescriptor* fd, std::string_view text, int depth) {
    Message* scratch = Scratch(msg, msg.GetDescriptor());
    ++level_;
    const Holds* outer = holds_;
    Holds inner;
    DirectDecoder items(text, DirectDecoder::Mode::kSkip, &inner);
    items.Take('[');
    p_->BeginArray();
    do {
      inner.clear();
      items.NextValue(scratch, fd);
      holds_ = &inner;
      Element(*scratch, fd, 0, depth + 1);
      holds_ = outer;
    } while (p_->ok() && items.Take(','));
    p_->EndArray();
    --level_;
  }

  // A non-empty map of msg's field fd held as text, by key text as Map
  // writes it (its keys were found distinct when the reply was read), the
  // values decoded one at a time. Keys that come in order are written in
  // one pass; others are sorted first.
  void HeldMap(const Message& msg, const FieldDescriptor* fd, std::string_view text, int depth) {
    const FieldDescriptor* key_fd = fd->message_type()->map_key();
    const FieldDescriptor* value_fd = fd->message_type()->map_value();
    Message* entry = Scratch(msg, fd->message_type());
    ++level_;
    const Holds* outer = holds_;
    Holds inner;
    DirectDecoder values(text, DirectDecoder::Mode::kSkip, &inner);
    auto write = [&](const std::string& key, size_t at) {
      p_->Key(key);
      inner.clear();
      values.ValueAt(at, entry, value_fd);
      holds_ = &inner;
      Element(*entry, value_fd, -1, depth + 1);
      holds_ = outer;
      return p_->ok();
    };
    bool ordered = true;
    bool first = true;
    std::string last;
    DirectDecoder keys(text);
    keys.EachEntry(key_fd, entry, [&](const std::string& key, size_t) {
      if (!first && !(last < key)) return ordered = false;
      first = false;
      last = key;
      return true;
    });
    p_->BeginObject();
    if (ordered) {
      keys.EachEntry(key_fd, entry, write);
    } else {
      std::vector<std::pair<std::string, size_t>> order;
      keys.EachEntry(key_fd, entry, [&](const std::string& key, size_t at) {
        order.emplace_back(key, at);
        return true;
      });
      std::sort(order.begin(), order.end());
      for (const auto& [key, at] : order) {
        if (!write(key, at)) break;
      }
    }
    p_->EndObject();
    --level_;
  }

  json::Printer* p_;
  const Message* root_ = nullptr;
  const Holds* holds_;  // of the record or value being written
  std::map<std::pair<int, const Descriptor*>, std::unique_ptr<Message>> scratch_;
  int level_ = 0;  // of held lists and maps being written
  FreeChecker free_check_;
  FreeSpans free_ends_;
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

RecordReply::RecordReply() = default;
RecordReply::~RecordReply() = default;

bool RecordReply::Decode(std::string_view data, Message* msg) {
  holds_.clear();
  msg->Clear();
  held_ = DirectDecoder(data, DirectDecoder::Mode::kCheck, &holds_).Run(msg) && Printable(*msg, 0, &holds_);
  // Otherwise the text stays: the exact way reads it next.
  if (!held_) holds_.clear();
  return held_;
}

bool RecordReply::HoldList(std::string_view list, Message* msg, const FieldDescriptor* field, size_t* refused) {
  holds_.clear();
  msg->Clear();
  held_ = DirectDecoder(list, DirectDecoder::Mode::kCheck, &holds_).HoldBareList(msg, field, refused);
  if (!held_) holds_.clear();
  return held_;
}

void RecordReply::Release() {
  held_ = false;
  holds_.clear();
  text_.clear();
}

bool RecordReply::WriteIndented(const Message& record, const std::function<bool(std::string_view)>& sink) {
  json::Printer p(sink);
  DirectPrinter(&p, Holds(record) ? &holds_ : nullptr).Run(record);
  return p.Flush();
}

class FreeObjectCheck::Impl {
 public:
  bool Takes(std::string_view text) {
    size_t pos = 0;
    spans_.Clear();
    return checker_.Run(text, &pos, Known::kStruct, &spans_);
  }
  const json::ContainerEnds& Ends() const { return spans_.Ends(); }

 private:
  FreeChecker checker_;
  FreeSpans spans_;
};

FreeObjectCheck::FreeObjectCheck() : impl_(std::make_unique<Impl>()) {}
FreeObjectCheck::~FreeObjectCheck() = default;
bool FreeObjectCheck::Takes(std::string_view text) { return impl_->Takes(text); }
const json::ContainerEnds& FreeObjectCheck::Ends() const { return impl_->Ends(); }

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
    return json::EachMember(s, pos, &name_, [&](std::string_view name, size_t v, size_t end) {
      const int f = Field(t, name);
      if (f < 0) return true;
      const auto k = static_cast<size_t>(f);
      if (plans_[plan + k] != kAbsent) return false;  // given twice: the reader merges
      plans_[plan + k] = v;
      const FieldDescriptor* fd = t.d->field(f);
      if (IsNull(s, v)) return t.kinds[k] != PlainKind::kNone;
      if (!fd->is_repeated()) return Value(t.kinds[k], t.records[k], s, v, end, depth);
      if (s[v] != '[' || t.kinds[k] == PlainKind::kNone) return false;
      for (size_t e = json::SkipSpace(s, v + 1); s[e] != ']';) {
        const size_t e_end = json::SkipValue(s, e);
        if (!IsNull(s, e) && !Value(t.kinds[k], t.records[k], s, e, e_end, depth)) return false;
        e = json::SkipSpace(s, e_end);
        if (s[e] == ',') e = json::SkipSpace(s, e + 1);
      }
      return true;
    });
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

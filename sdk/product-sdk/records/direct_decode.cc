// The direct decoder: a reply's text straight into the record.
#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/records/direct.h"

namespace dux::sdk {
namespace record_detail {

namespace {

// Under the JSON name or the schema name, each spelled exactly (as
// DecodeFields looks them up).
const FieldDescriptor* RecordField(const Descriptor* d, const std::string& name) {
  // The JSON names are tried before any schema name, so a text that is one field's JSON name and
  // another field's schema name goes to the first; the scan is linear in the field count, which
  // Record caps at 256.
  for (int i = 0; i < d->field_count(); ++i) {
    if (d->field(i)->json_name() == name) return d->field(i);
  }
  // Null when neither spelling matches, and Record then refuses the record.
  return d->FindFieldByName(name);
}

}  // namespace

// root_ lets Owner record holds of the top record with a null owner, since the caller moves that
// record elsewhere once it is read.
bool DirectDecoder::Run(Message* msg) {
  root_ = msg;
  if (!Record(msg, 0)) return false;
  Space();
  // Anything but whitespace after the closing brace fails the whole decode.
  return pos_ == s_.size();
}

bool DirectDecoder::HoldBareList(Message* owner, const FieldDescriptor* fd, size_t* refused) {
  *refused = std::string_view::npos;
  root_ = owner;
  if (!HoldContainer(owner, fd, 0, refused)) return false;
  Space();
  return pos_ == s_.size();
}

bool DirectDecoder::NextValue(Message* scratch, const FieldDescriptor* fd) {
  // Clearing first keeps a repeated fd at one element, at index 0, since Element adds to it rather
  // than replacing.
  scratch->GetReflection()->ClearField(scratch, fd);
  return Element(scratch, fd, 1);
}

bool DirectDecoder::ValueAt(size_t at, Message* entry, const FieldDescriptor* value_fd) {
  // EachEntry hands each entry's value start to its callback, so values can be read here in any
  // order, not only in text order.
  pos_ = at;
  entry->GetReflection()->ClearField(entry, value_fd);
  return Element(entry, value_fd, 1);
}

bool DirectDecoder::Word(std::string_view w) {
  // substr clamps at the end of the text, so a short tail fails the compare rather than reading
  // past it.
  if (s_.substr(pos_, w.size()) != w) return false;
  pos_ += w.size();
  return true;
}

bool DirectDecoder::Text(std::string* out) {
  Space();
  out->clear();
  return json::ReadExactString(s_, &pos_, out);
}

std::string_view DirectDecoder::Literal() {
  const size_t begin = pos_;
  while (pos_ < s_.size() && json::IsNumberByte(s_[pos_])) ++pos_;
  return s_.substr(begin, pos_ - begin);
}

bool DirectDecoder::NumberText(std::string_view* lit) {
  // A bare literal is a view into s_, with no copy.
  if (Peek() != '"') {
    *lit = Literal();
    return true;
  }
  const size_t quote = pos_;
  ++pos_;
  *lit = Literal();
  // A quoted run that ends at a quote needs no decoding, for example `"12"` gives the view 12.
  if (Peek() == '"') {
    ++pos_;
    return true;
  }
  pos_ = quote;
  if (!Text(&text_)) return false;
  *lit = text_;
  return true;
}

bool DirectDecoder::Integer(Message* msg, const FieldDescriptor* fd) {
  std::string_view lit;
  bool negative;
  uint64_t magnitude;
  return NumberText(&lit) && IntegerLiteral(lit, &negative, &magnitude) && StoreInteger(msg, fd, negative, magnitude);
}

bool DirectDecoder::Floating(Message* msg, const FieldDescriptor* fd) {
  std::string_view lit;
  NumberParts parts;
  if (!NumberText(&lit) || !SplitNumber(lit, &parts)) return false;
  const char* end = lit.data() + lit.size();
  if (fd->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT) {
    float f = 0;
    const auto [ptr, ec] = std::from_chars(lit.data(), end, f);
    // The whole text must be the number: a decoded string such as `"1.5 "` leaves ptr at the space
    // and is refused.
    if (ptr != end) return false;
    // On out of range from_chars leaves f unset, so LiteralFloat decides; otherwise the conversion
    // must succeed with a finite result, which keeps inf and nan texts out.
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

bool DirectDecoder::Time(Message* msg) {
  int64_t seconds;
  int32_t nanos;
  if (!Text(&text_) || !ParseRfc3339(text_, &seconds, &nanos)) return false;
  const Descriptor* d = msg->GetDescriptor();
  // A Timestamp's fields 1 and 2 are its seconds and nanos.
  msg->GetReflection()->SetInt64(msg, d->FindFieldByNumber(1), seconds);
  msg->GetReflection()->SetInt32(msg, d->FindFieldByNumber(2), nanos);
  return true;
}

bool DirectDecoder::Element(Message* msg, const FieldDescriptor* fd, int depth) {
  Space();
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64: return Integer(msg, fd);
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: return Floating(msg, fd);
    case FieldDescriptor::CPPTYPE_BOOL: {
      // Any first character other than `t` is tried as false, so `nul` or `1` fails the Word
      // check.
      bool b = Peek() == 't';
      if (!Word(b ? "true" : "false")) return false;
      SetOrAdd(msg, fd, b, &Reflection::SetBool, &Reflection::AddBool);
      return true;
    }
    case FieldDescriptor::CPPTYPE_STRING:
      // Bytes fields are refused here and read by the exact path.
      if (fd->type() == FieldDescriptor::TYPE_BYTES || !Text(&text_)) return false;
      SetOrAdd<std::string>(msg, fd, text_, &Reflection::SetString, &Reflection::AddString);
      return true;
    case FieldDescriptor::CPPTYPE_ENUM: {
      // By number, or by name (a text is only ever a name).
      if (Peek() != '"') return Integer(msg, fd);
      if (!Text(&text_)) return false;
      // Names match exactly; an unknown name refuses the record.
      const auto* ev = fd->enum_type()->FindValueByName(text_);
      if (ev == nullptr) return false;
      SetOrAdd(msg, fd, ev->number(), &Reflection::SetEnumValue, &Reflection::AddEnumValue);
      return true;
    }
    // The depth grows by one for each nested record, which Record and Sub hold to kDirectDepth.
    case FieldDescriptor::CPPTYPE_MESSAGE: return Sub(MutableElement(msg, fd), depth + 1);
  }
  return false;
}

bool DirectDecoder::Sub(Message* msg, int depth) {
  const Known k = KnownType(msg->GetDescriptor());
  // These two are read through Time or Element and never reach Record, so their depth is checked
  // here.
  if (k == Known::kTimestamp || k == Known::kWrapper) {
    // Records of their own, read from a bare value: a wrapper with the
    // rules of the type it wraps.
    if (depth > kDirectDepth) return false;
    // A wrapper's value is its field 1, read with the same depth.
    return k == Known::kTimestamp ? Time(msg) : Element(msg, msg->GetDescriptor()->FindFieldByNumber(1), depth);
  }
  if (k != Known::kStruct && k != Known::kValue && k != Known::kListValue) return Record(msg, depth);
  // With no holds to keep it in, kWhole refuses free-form values outright.
  if (mode_ == Mode::kWhole || depth > kDirectDepth) return false;
  Space();
  const size_t begin = pos_;
  if (mode_ == Mode::kSkip) {
    pos_ = json::SkipValue(s_, pos_);
  } else {
    // The spans are reused, so each checked value starts from empty ones.
    free_ends_.Clear();
    if (!free_.Run(s_, &pos_, k, &free_ends_)) return false;
  }
  // A null field marks the hold as a free-form value; the hold is the exact slice of text from its
  // first character to its end.
  holds_->push_back({Owner(msg), nullptr, s_.substr(begin, pos_ - begin), false});
  return true;
}

Message* DirectDecoder::Scratch(const Message& from, const Descriptor* d, int depth) {
  // Keyed by depth as well as type, so a list nested inside a value being checked gets its own
  // record and does not clobber the outer one still in use.
  std::unique_ptr<Message>& m = scratch_[{depth, d}];
  if (m == nullptr) m.reset(from.GetReflection()->GetMessageFactory()->GetPrototype(d)->New());
  return m.get();
}

bool DirectDecoder::HoldContainer(Message* msg, const FieldDescriptor* fd, int depth, size_t* refused) {
  const char open = fd->is_map() ? '{' : '[';
  const char close = fd->is_map() ? '}' : ']';
  Space();
  const size_t begin = pos_;
  if (Peek() != open) return false;
  bool empty;
  if (mode_ == Mode::kSkip) {
    pos_ = json::SkipValue(s_, pos_);
    // In kSkip mode the container counts as empty when its first non-space character is the close,
    // as in `[ ]`.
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

bool DirectDecoder::CheckList(const Message* msg, const FieldDescriptor* fd, int depth, size_t* refused) {
  Message* scratch = Scratch(*msg, msg->GetDescriptor(), depth);
  size_t index = 0;
  do {
    if (!CheckValue(scratch, fd, depth)) {
      // The index counts elements taken: if the third element is refused, *refused is 2; a missing
      // `]` at the end leaves it untouched.
      if (refused != nullptr) *refused = index;
      return false;
    }
    ++index;
  } while (Take(','));
  return Take(']');
}

bool DirectDecoder::CheckMap(const Message* msg, const FieldDescriptor* fd, int depth, size_t begin) {
  const FieldDescriptor* key_fd = fd->message_type()->map_key();
  const FieldDescriptor* value_fd = fd->message_type()->map_value();
  Message* entry = Scratch(*msg, fd->message_type(), depth);
  bool ordered = true;
  bool first = true;
  std::string last;
  do {
    if (!Text(&name_) || !Take(':') || !StoreMapKey(name_, entry, key_fd, &text_)) return false;
    // Keys compared as canonical text: once a key is not strictly greater than the one before, as
    // "10" after "2", the one-pass proof of distinct keys is dropped.
    if (ordered && !first && !(last < text_)) ordered = false;
    if (ordered) last = text_;
    first = false;
    if (!CheckValue(entry, value_fd, depth)) return false;
  } while (Take(','));
  if (!Take('}')) return false;
  if (ordered) return true;
  std::vector<std::string> keys;
  // A second pass over the same map text with a fresh decoder only collects the keys; the first
  // pass has already read every one of them.
  DirectDecoder(s_.substr(begin, pos_ - begin)).EachEntry(key_fd, entry, [&](const std::string& key, size_t) {
    keys.push_back(key);
    return true;
  });
  std::sort(keys.begin(), keys.end());
  // Once sorted, a key given twice sits next to its copy and refuses the map.
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

bool DirectDecoder::CheckValue(Message* scratch, const FieldDescriptor* fd, int depth) {
  const Reflection* r = scratch->GetReflection();
  r->ClearField(scratch, fd);
  Holds* outer = holds_;
  const size_t mark = inner_.size();
  // Holds found inside this value go to inner_ rather than the record's, so Printable can judge
  // the value with them; mark keeps those of an enclosing CheckValue when the calls nest.
  holds_ = &inner_;
  bool ok = Element(scratch, fd, depth);
  if (ok && fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    // The value was cleared first, so index 0 is the element just read.
    ok = Printable(fd->is_repeated() ? r->GetRepeatedMessage(*scratch, fd, 0) : r->GetMessage(*scratch, fd), depth + 1,
                   &inner_);
  }
  inner_.erase(inner_.begin() + static_cast<std::ptrdiff_t>(mark), inner_.end());
  holds_ = outer;
  return ok;
}

bool DirectDecoder::Map(Message* msg, const FieldDescriptor* fd, int depth) {
  const FieldDescriptor* key_fd = fd->message_type()->map_key();
  const FieldDescriptor* value_fd = fd->message_type()->map_value();
  if (!Take('{')) return false;
  if (Take('}')) return true;
  const Reflection* r = msg->GetReflection();
  std::set<std::string> seen;
  do {
    if (!Text(&name_) || !Take(':')) return false;
    Message* entry = r->AddMessage(msg, fd);
    // Keys are counted by canonical text, so "01" after "1" fails as a repeat.
    if (!StoreMapKey(name_, entry, key_fd, &text_) || !seen.insert(text_).second) return false;
    if (!Element(entry, value_fd, depth)) return false;
  } while (Take(','));
  return Take('}');
}

bool DirectDecoder::Record(Message* msg, int depth) {
  const Descriptor* d = msg->GetDescriptor();
  // Well-known types that are not read in Sub are refused here.
  if (depth > kDirectDepth || d->well_known_type() != Descriptor::WELLKNOWNTYPE_UNSPECIFIED) return false;
  // The bitset of seen fields holds 256 entries, hence the cap.
  if (d->field_count() > 256 || !Take('{')) return false;
  std::bitset<256> seen;
  if (Take('}')) return true;
  for (;;) {
    if (!Text(&name_) || !Take(':')) return false;
    const FieldDescriptor* fd = RecordField(d, name_);
    // A field named twice, even once by each of its names, is refused.
    if (fd == nullptr || seen.test(static_cast<size_t>(fd->index()))) return false;
    seen.set(static_cast<size_t>(fd->index()));
    // Oneof members are refused.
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
    // After a comma the next member must follow, so a trailing comma as in `{"a":1,}` fails at
    // Text.
    if (Take(',')) continue;
    return Take('}');
  }
}

}  // namespace record_detail

bool DecodeRecordDirect(std::string_view json_text, google::protobuf::Message* msg) {
  // Cleared first so that nothing from an earlier use mixes in; the decoder runs in kWhole mode
  // with no holds, so free-form values are refused.
  msg->Clear();
  return record_detail::DirectDecoder(json_text).Run(msg);
}

}  // namespace dux::sdk

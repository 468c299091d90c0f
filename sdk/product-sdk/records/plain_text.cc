// Structures of the plain reader printed from their text: the scan and the
// writer, and the shapes of product records (PlainTextPrinter).
#include "product-sdk/records/plain_text.h"

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "product-sdk/records/direct.h"
#include "product-sdk/strconv.h"

namespace dux::sdk {

using namespace record_detail;

void PlainShape::Read(std::string_view name) {
  const int k = static_cast<int>(members_.size());
  members_.push_back({names_.emplace_back(name)});
  exact_.emplace(members_.back().name, k);
  folded_.emplace(FoldName(name), k);
}

void PlainShape::Print(std::string_view name, PlainKind kind, bool list, PlainShown shown, const PlainShape* inner) {
  int k = Exact(name);
  if (k < 0) {
    // Printed, never read.
    k = static_cast<int>(members_.size());
    members_.push_back({names_.emplace_back(name)});
  }
  Member& m = members_[static_cast<size_t>(k)];
  m.kind = kind;
  m.list = list;
  m.shown = shown;
  m.inner = inner;
  printed_.push_back(static_cast<size_t>(k));
}

int PlainShape::Exact(std::string_view name) const {
  auto it = exact_.find(name);
  return it == exact_.end() ? -1 : it->second;
}

int PlainShape::Find(std::string_view name) const {
  if (int k = Exact(name); k >= 0) return k;
  auto it = folded_.find(FoldName(name));
  return it == folded_.end() ? -1 : it->second;
}

class PlainTextScan::Impl {
 public:
  bool Takes(const PlainShape& t, std::string_view s) {
    plans_.clear();
    shape_ = &t;
    s_ = s;
    return Scan(t, json::SkipSpace(s, 0), 0);
  }

  // The record's plan stands first.
  void Write(json::Printer* p) { WriteRecord(*shape_, 0, p); }

 private:
  using Kind = PlainKind;
  using Member = PlainShape::Member;
  static constexpr size_t kAbsent = std::string_view::npos;
  // The plan of a record the text does not give: every member absent.
  static constexpr size_t kNoPlan = std::string_view::npos;

  bool IsNull(size_t v) const { return s_[v] == 'n'; }
  // Where a piece of s_ begins in it.
  size_t At(std::string_view piece) const { return static_cast<size_t>(piece.data() - s_.data()); }

  // Checks the structure whose text (an object or null) begins at s_[pos],
  // and leaves its plan on plans_: where each member's value begins, or
  // kAbsent.
  bool Scan(const PlainShape& t, size_t pos, int depth) {
    if (depth > kDirectDepth) return false;
    const size_t plan = plans_.size();
    plans_.resize(plan + t.size(), kAbsent);
    if (IsNull(pos)) return true;  // null reads nothing
    if (s_[pos] != '{') return false;
    return json::EachMember(s_, pos, &name_, [&](std::string_view name, size_t v, size_t end) {
      const int f = t.Find(name);
      if (f < 0) return true;
      const auto k = static_cast<size_t>(f);
      if (plans_[plan + k] != kAbsent) return false;  // given twice: the reader merges
      plans_[plan + k] = v;
      const Member& m = t.member(k);
      if (m.kind == Kind::kNone) return false;
      if (IsNull(v)) return true;
      if (!m.list) return Value(m, v, end, depth);
      if (s_[v] != '[') return false;
      return json::EachElement(s_.substr(v, end - v), [&](std::string_view element) {
        const size_t e = At(element);
        return IsNull(e) || Value(m, e, e + element.size(), depth);
      });
    });
  }

  // An integer literal within the kind's range, read as the reader reads
  // it; its value in *out.
  bool Integer(Kind kind, std::string_view literal, int64_t* out) {
    // An unsigned member takes no sign at all, not even on -0.
    if ((kind == Kind::kUint32 || kind == Kind::kUint64) && literal[0] == '-') return false;
    number_.kind = json::Value::Kind::kNumber;
    number_.text.assign(literal);
    int64_t i = 0;
    if (!json::ToInt64(number_, &i)) return false;
    if (kind == Kind::kInt32 && (i < INT32_MIN || i > INT32_MAX)) return false;
    if (kind == Kind::kUint32 && i > static_cast<int64_t>(UINT32_MAX)) return false;
    *out = i;
    return true;
  }

  // Each member's value of the object at s_[v] is a string. A name the
  // reader would repair is the reader's to take.
  bool AllTexts(size_t v) {
    return json::EachMember(s_, v, &name_, [&](std::string_view, size_t value, size_t) { return s_[value] == '"'; });
  }

  // Whether one value (not null) of the member, [v, end), reads cleanly; a
  // record's is scanned as one (its plan dropped again).
  bool Value(const Member& m, size_t v, size_t end, int depth) {
    switch (m.kind) {
      case Kind::kText: return s_[v] == '"';
      case Kind::kInt32:
      case Kind::kInt64:
      case Kind::kUint32:
      case Kind::kUint64: {
        int64_t unused;
        return (s_[v] == '-' || IsDigit(s_[v])) && Integer(m.kind, s_.substr(v, end - v), &unused);
      }
      case Kind::kBool: return s_[v] == 't' || s_[v] == 'f';
      case Kind::kDouble: {
        double d;
        return (s_[v] == '-' || IsDigit(s_[v])) && LiteralDouble(s_.substr(v, end - v), &d);
      }
      case Kind::kRecord: {
        if (s_[v] != '{') return false;
        const size_t mark = plans_.size();
        const bool ok = Scan(*m.inner, v, depth + 1);
        plans_.resize(mark);
        return ok;
      }
      case Kind::kAnyObject: {
        size_t pos = v;
        spans_.Clear();
        return free_.Run(s_, &pos, Known::kStruct, &spans_);
      }
      // A null value would read as "": the reader's to take.
      case Kind::kTextObject: return s_[v] == '{' && AllTexts(v);
      case Kind::kNone: return false;
    }
    return false;
  }

  // The value of a number that Scan found to read.
  int64_t IntegerAt(Kind kind, size_t v) {
    int64_t i = 0;
    Integer(kind, s_.substr(v, json::SkipValue(s_, v) - v), &i);
    return i;
  }
  double DoubleAt(size_t v) const {
    double d = 0;
    LiteralDouble(s_.substr(v, json::SkipValue(s_, v) - v), &d);
    return d;
  }

  // Whether a value (not null) other than a number is its kind's zero, or
  // an empty object.
  bool Zero(Kind kind, size_t v) const {
    switch (kind) {
      case Kind::kText: return s_[v + 1] == '"';
      case Kind::kBool: return s_[v] == 'f';
      case Kind::kAnyObject:
      case Kind::kTextObject: return s_[json::SkipSpace(s_, v + 1)] == '}';
      default: return false;
    }
  }

  // One value (not null) of the member, scanned to read.
  void WriteValue(const Member& m, size_t v, json::Printer* p) {
    switch (m.kind) {
      case Kind::kInt32:
      case Kind::kInt64:
      case Kind::kUint32:
      case Kind::kUint64: return p->Int(IntegerAt(m.kind, v));
      case Kind::kDouble: return p->Double(DoubleAt(v));
      case Kind::kBool: return p->Bool(s_[v] == 't');
      case Kind::kRecord: {
        const size_t mark = plans_.size();
        Scan(*m.inner, v, 0);
        WriteRecord(*m.inner, mark, p);
        plans_.resize(mark);
        return;
      }
      case Kind::kText:
      case Kind::kAnyObject:
      case Kind::kTextObject:
      case Kind::kNone: return json::PrintText(s_.substr(v), json::kAnyRules, p);
    }
  }

  // A singular member given (not null), unless it is left out; a number is
  // read once.
  void WriteMember(const Member& m, size_t v, json::Printer* p) {
    const bool nonEmpty = m.shown == PlainShown::kNonEmpty;
    switch (m.kind) {
      case Kind::kInt32:
      case Kind::kInt64:
      case Kind::kUint32:
      case Kind::kUint64: {
        const int64_t n = IntegerAt(m.kind, v);
        if (nonEmpty && n == 0) return;
        p->Key(m.name);
        return p->Int(n);
      }
      case Kind::kDouble: {
        const double d = DoubleAt(v);
        if (nonEmpty && d == 0) return;
        p->Key(m.name);
        return p->Double(d);
      }
      default:
        if (nonEmpty && Zero(m.kind, v)) return;
        p->Key(m.name);
        return WriteValue(m, v, p);
    }
  }

  // The zero value of the member's kind: what a member left out prints as,
  // and a null element of a list.
  void WriteZero(const Member& m, json::Printer* p) {
    switch (m.kind) {
      case Kind::kText: return p->Literal("\"\"");
      case Kind::kBool: return p->Literal("false");
      case Kind::kRecord: return WriteRecord(*m.inner, kNoPlan, p);
      case Kind::kAnyObject:
      case Kind::kTextObject: p->BeginObject(); return p->EndObject();
      default: return p->Literal("0");
    }
  }

  // The record whose plan stands at plans_[plan], its members in printed
  // order.
  void WriteRecord(const PlainShape& t, size_t plan, json::Printer* p) {
    p->BeginObject();
    for (const size_t k : t.printed()) {
      const Member& m = t.member(k);
      const size_t v = plan == kNoPlan ? kAbsent : plans_[plan + k];
      if (v == kAbsent || IsNull(v)) {
        if (m.shown == PlainShown::kAlways) {
          p->Key(m.name);
          WriteZero(m, p);
        }
        continue;
      }
      if (!m.list) {
        WriteMember(m, v, p);
        continue;
      }
      if (s_[json::SkipSpace(s_, v + 1)] == ']') continue;
      p->Key(m.name);
      p->BeginArray();
      json::EachElement(s_.substr(v), [&](std::string_view element) {
        if (IsNull(At(element))) {
          WriteZero(m, p);
        } else {
          WriteValue(m, At(element), p);
        }
        return true;
      });
      p->EndArray();
    }
    p->EndObject();
  }

  const PlainShape* shape_ = nullptr;
  std::string_view s_;
  std::vector<size_t> plans_;
  std::string name_;
  json::Value number_;
  FreeChecker free_;
  FreeSpans spans_;
};

PlainTextScan::PlainTextScan() : impl_(std::make_unique<Impl>()) {}
PlainTextScan::~PlainTextScan() = default;
bool PlainTextScan::Takes(const PlainShape& shape, std::string_view text) { return impl_->Takes(shape, text); }
void PlainTextScan::Write(json::Printer* p) { impl_->Write(p); }

// ---------------------------------------------------------------------------
// Product records read by the plain reader (ReadRecordPlain).

namespace {

// How the reader takes a field, as far as the text route goes.
PlainKind KindOf(const FieldDescriptor* fd) {
  // Presence, oneofs and maps read by rules of their own: the reader takes them.
  if (fd->is_map() || fd->real_containing_oneof() != nullptr) return PlainKind::kNone;
  if (!fd->is_repeated() && fd->has_presence() && fd->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
    return PlainKind::kNone;
  }
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      return fd->type() == FieldDescriptor::TYPE_BYTES ? PlainKind::kNone : PlainKind::kText;
    case FieldDescriptor::CPPTYPE_INT32: return PlainKind::kInt32;
    case FieldDescriptor::CPPTYPE_INT64: return PlainKind::kInt64;
    case FieldDescriptor::CPPTYPE_UINT32: return PlainKind::kUint32;
    case FieldDescriptor::CPPTYPE_UINT64: return PlainKind::kUint64;
    case FieldDescriptor::CPPTYPE_BOOL: return PlainKind::kBool;
    case FieldDescriptor::CPPTYPE_DOUBLE: return PlainKind::kDouble;
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      const Descriptor* d = fd->message_type();
      if (KnownType(d) == Known::kStruct) return fd->is_repeated() ? PlainKind::kNone : PlainKind::kAnyObject;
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
      : root_(type->well_known_type() == Descriptor::WELLKNOWNTYPE_UNSPECIFIED ? Shape(type) : nullptr) {}

  bool Takes(std::string_view s) { return root_ != nullptr && scan_.Takes(*root_, s); }

  // A null element is an absent record: null.
  bool Print(std::string_view s, json::Printer* p) {
    if (!Takes(s)) return false;
    if (s[json::SkipSpace(s, 0)] == 'n') {
      p->Null();
    } else {
      scan_.Write(p);
    }
    return true;
  }

 private:
  // The record printer's rules: fields in declaration order under their
  // schema names, a scalar or list only when not empty, a record or Struct
  // whenever given.
  const PlainShape* Shape(const Descriptor* d) {
    auto& slot = shapes_[d];
    if (slot != nullptr) return slot.get();
    slot = std::make_unique<PlainShape>();
    PlainShape* t = slot.get();
    const int n = d->field_count();
    for (int i = 0; i < n; ++i) t->Read(d->field(i)->name());
    for (int i = 0; i < n; ++i) {
      const FieldDescriptor* fd = d->field(i);
      const PlainKind kind = KindOf(fd);
      if (kind == PlainKind::kNone) continue;
      const bool whole = kind == PlainKind::kRecord || kind == PlainKind::kAnyObject;
      t->Print(fd->name(), kind, fd->is_repeated(),
               whole && !fd->is_repeated() ? PlainShown::kGiven : PlainShown::kNonEmpty,
               kind == PlainKind::kRecord ? Shape(fd->message_type()) : nullptr);
    }
    return t;
  }

  std::unordered_map<const Descriptor*, std::unique_ptr<PlainShape>> shapes_;
  const PlainShape* root_;
  PlainTextScan scan_;
};

PlainTextPrinter::PlainTextPrinter(const Descriptor* type) : impl_(std::make_unique<Impl>(type)) {}
PlainTextPrinter::~PlainTextPrinter() = default;
bool PlainTextPrinter::Takes(std::string_view value) { return impl_->Takes(value); }
bool PlainTextPrinter::Print(std::string_view value, json::Printer* p) { return impl_->Print(value, p); }

}  // namespace dux::sdk

// Records of the plain reader printed from their text.
#include <google/protobuf/descriptor.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "product-sdk/records/direct.h"
#include "product-sdk/strconv.h"

namespace dux::sdk {

using namespace record_detail;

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

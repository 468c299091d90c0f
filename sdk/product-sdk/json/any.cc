// The `Any` tree of what is to be written: its builders, and ToAny, the
// "any"-typed reading of a `Value` tree.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/json/internal.h"

namespace dux::json {

// Builds a value of the given kind through the private constructor and stores the one payload
// field named by the member pointer; every other field keeps its default, so a Bool still reads 0
// from int_value().
template <class T>
Any Any::Holding(Kind kind, T Any::*member, T value) {
  Any a(kind);
  a.*member = std::move(value);
  return a;
}

Any Any::Bool(bool b) { return Holding(Kind::kBool, &Any::bool_, b); }
Any Any::Int(int64_t i) { return Holding(Kind::kInt, &Any::int_, i); }
Any Any::Uint(uint64_t u) { return Holding(Kind::kUint, &Any::uint_, u); }
Any Any::Double(double d) { return Holding(Kind::kDouble, &Any::double_, d); }
Any Any::Float(float f) { return Holding(Kind::kFloat, &Any::float_, f); }
Any Any::String(std::string s) { return Holding(Kind::kString, &Any::text_, std::move(s)); }
Any Any::Raw(std::string json_text) { return Holding(Kind::kRaw, &Any::text_, std::move(json_text)); }
Any Any::Array() { return Any(Kind::kArray); }
// The only builder that sets sorted_, which makes Set replace a repeated key instead of adding a
// second member.
Any Any::Map() { return Any(Kind::kObject, true); }
Any Any::Struct() { return Any(Kind::kObject); }

Any StringArray(const std::vector<std::string>& items) { return ArrayOf(items, Any::String); }

Any IntArray(const std::vector<int64_t>& items) { return ArrayOf(items, Any::Int); }

Any& Any::Push(Any v) {
  if (kind_ == Kind::kNull) kind_ = Kind::kArray;
  items_.push_back(std::move(v));
  return *this;
}

// A null becomes an object here, so a default Any can be filled member by member.
Any& Any::Set(std::string key, Any v) {
  if (kind_ == Kind::kNull) kind_ = Kind::kObject;
  // Only maps look for an earlier key, a linear scan per call. The replaced value keeps the first
  // position, which is harmless since a map is written in byte order. A struct appends every call,
  // so duplicate keys are all written.
  if (sorted_) {
    for (auto& m : members_) {
      if (m.first == key) {
        m.second = std::move(v);
        return *this;
      }
    }
  }
  members_.emplace_back(std::move(key), std::move(v));
  return *this;
}

// Each Set* helper returns *this untouched when its value is not given, so chained calls skip
// absent options without branching at the call site.
Any& Any::SetText(std::string key, const std::optional<std::string>& v) {
  return v ? Set(std::move(key), String(*v)) : *this;
}

Any& Any::SetInt(std::string key, std::optional<int64_t> v) { return v ? Set(std::move(key), Int(*v)) : *this; }

Any& Any::SetUint(std::string key, std::optional<uint64_t> v) { return v ? Set(std::move(key), Uint(*v)) : *this; }

Any& Any::SetBool(std::string key, std::optional<bool> v) { return v ? Set(std::move(key), Bool(*v)) : *this; }

Any& Any::SetNonEmpty(std::string key, const std::string& v) {
  return v.empty() ? *this : Set(std::move(key), String(v));
}

Any& Any::SetNonEmpty(std::string key, const std::vector<std::string>& v) {
  return v.empty() ? *this : Set(std::move(key), StringArray(v));
}

Any& Any::SetNonEmpty(std::string key, const std::vector<int64_t>& v) {
  return v.empty() ? *this : Set(std::move(key), IntArray(v));
}

// Zero counts as not given: SetNonZero("limit", 0) adds nothing, SetNonZero("limit", 5) adds
// "limit": 5.
Any& Any::SetNonZero(std::string key, int64_t v) { return v == 0 ? *this : Set(std::move(key), Int(v)); }

Any& Any::SetNonNull(std::string key, const Any& v) { return v.kind() == Kind::kNull ? *this : Set(std::move(key), v); }

// The lambda copies a node's scalar fields only; the tree copy reaches the children through the
// items and members accessors, so a deep tree is copied without one call frame per level.
Any::Any(const Any& other) {
  detail::CopyTree(
      other, this,
      [](const Any& from, Any* to) {
        to->kind_ = from.kind_;
        to->sorted_ = from.sorted_;
        to->bool_ = from.bool_;
        to->int_ = from.int_;
        to->uint_ = from.uint_;
        to->double_ = from.double_;
        to->float_ = from.float_;
        to->text_ = from.text_;
      },
      [](auto& v) -> auto& { return v.items(); }, [](auto& v) -> auto& { return v.members(); });
}

// Copies into a temporary and then moves it in, so a copy that throws leaves *this unchanged.
Any& Any::operator=(const Any& other) {
  if (this != &other) *this = Any(other);
  return *this;
}

Any::~Any() {
  // DestroyTree is handed uint_ as its third accessor; the assertion requires that field to be
  // wide enough to hold a uintptr_t.
  static_assert(sizeof(Any::uint_) >= sizeof(uintptr_t));
  detail::DestroyTree(
      this, [](auto& v) -> auto& { return v.items_; }, [](auto& v) -> auto& { return v.members_; },
      [](auto& v) -> auto& { return v.uint_; });
}

// Returns the first member with the key; in a struct built with duplicate keys, later ones are
// never found here.
const Any* Any::Find(std::string_view key) const {
  for (const auto& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

namespace {

// Converts a scalar into *dst, or makes *dst an empty container sized for
// the children and returns true.
bool StartAny(const Value& v, Numbers numbers, Any* dst) {
  // Returns true only for arrays and objects, the kinds whose children the caller still has to
  // fill.
  switch (v.kind) {
    case Value::Kind::kNull: *dst = Any(); return false;
    case Value::Kind::kBool: *dst = Any::Bool(v.boolean); return false;
    case Value::Kind::kNumber: {
      if (numbers == Numbers::kAsWritten) {
        *dst = detail::NumberAsWritten(v);
        return false;
      }
      double d = 0;
      if (!ToDouble(v, &d)) {
        // Only a literal beyond the double range fails here; it saturates
        // like strtod, and writing it later reports the unsupported value.
        d = v.text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      }
      *dst = Any::Double(d);
      return false;
    }
    case Value::Kind::kString: *dst = Any::String(v.text); return false;
    case Value::Kind::kArray:
      *dst = Any::Array();
      // Reserving the full child count keeps the child Any addresses stable while they are
      // appended, which the pointers held in ToAny's frames rely on.
      dst->items().reserve(v.items.size());
      return true;
    case Value::Kind::kObject:
      *dst = Any::Map();
      dst->members().reserve(v.members.size());
      return true;
  }
  return false;
}

}  // namespace

Any ToAny(const Value& v, Numbers numbers) {
  // An explicit stack replaces recursion, so reader-permitted nesting depth cannot exhaust the
  // call stack.
  struct Frame {
    const Value* src;
    Any* dst;  // stays valid: its parent's storage was reserved up front
    size_t next;
    std::vector<size_t> keep;  // objects: the members that survive, last duplicate wins
  };
  Any root;
  std::vector<Frame> stack;
  auto start = [&stack, numbers](const Value& src, Any* dst) {
    if (!StartAny(src, numbers, dst)) return;
    Frame f{&src, dst, 0, {}};
    if (src.is_object()) {
      // The map is written sorted, so only which duplicate wins matters.
      const auto& members = src.members;
      f.keep.reserve(members.size());
      // Small objects use a quadratic scan, larger ones a hash of last indices. For members a, b,
      // a, keep is {1, 2}: b and the second a. The string_view keys point into src.members, which
      // outlives the map.
      if (members.size() <= 16) {
        for (size_t i = 0; i < members.size(); ++i) {
          bool later = false;
          for (size_t j = i + 1; j < members.size() && !later; ++j) later = members[j].first == members[i].first;
          if (!later) f.keep.push_back(i);
        }
      } else {
        std::unordered_map<std::string_view, size_t> last;
        last.reserve(members.size());
        for (size_t i = 0; i < members.size(); ++i) last[members[i].first] = i;
        for (size_t i = 0; i < members.size(); ++i) {
          if (last[members[i].first] == i) f.keep.push_back(i);
        }
      }
    }
    stack.push_back(std::move(f));
  };
  start(v, &root);
  while (!stack.empty()) {
    // This reference may dangle once start pushes a frame; it is not used after the call, and the
    // next pass reads stack.back() again.
    Frame& f = stack.back();
    const bool object = f.src->is_object();
    if (f.next == (object ? f.keep.size() : f.src->items.size())) {
      stack.pop_back();
      continue;
    }
    if (object) {
      const auto& [key, value] = f.src->members[f.keep[f.next++]];
      f.dst->members().emplace_back(key, Any());
      start(value, &f.dst->members().back().second);
    } else {
      const Value& item = f.src->items[f.next++];
      f.dst->items().emplace_back();
      start(item, &f.dst->items().back());
    }
  }
  return root;
}

const Value* NumberBeyondDouble(const Value& root) {
  // Walked without recursion: the nesting is as deep as the reader allows.
  std::vector<const Value*> todo = {&root};
  while (!todo.empty()) {
    const Value* v = todo.back();
    todo.pop_back();
    double d;
    if (v->is_number() && !ToDouble(*v, &d)) return v;
    // Children are pushed in reverse so they pop in document order: for [1e400, 1e500] the first
    // is returned. A Value fills items or members, never both.
    for (auto it = v->items.rbegin(); it != v->items.rend(); ++it) todo.push_back(&*it);
    for (auto it = v->members.rbegin(); it != v->members.rend(); ++it) todo.push_back(&it->second);
  }
  return nullptr;
}

}  // namespace dux::json

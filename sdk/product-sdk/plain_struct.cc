/*
 * A second, simpler plain reader. A PlainStruct collects named fields through Add, which the Text,
 * Int64 and other builders wrap, each field holding a read function. Read walks an object's
 * members in document order, finds each member's field with Find and passes the value together
 * with its "<type>.<name>" place. Nested structures are PlainStruct values kept inside their
 * field's read function and read under their own type name. There are no options: the first
 * failure ends the reading.
 */
#include "product-sdk/plain_struct.h"

#include "product-sdk/strconv.h"

namespace dux::json {
namespace {

// A number is named by its literal ("number 1.5"), any other value by its kind.
Err CannotRead(const Value& v, const std::string& where, std::string_view type) {
  std::string what = KindName(v.kind);
  if (v.is_number()) what = "number " + v.text;
  return UnmarshalTypeError(what, "Go struct field " + where + " of type " + std::string(type));
}

Err ReadText(const Value& v, const std::string& where, std::string* out) {
  if (!v.is_string()) return CannotRead(v, where, "string");
  *out = v.text;
  return nullptr;
}

Err ReadInt64(const Value& v, const std::string& where, int64_t* out) {
  // The kind is not checked separately: whatever ToInt64 does not accept fails here, named by
  // CannotRead.
  if (!ToInt64(v, out)) return CannotRead(v, where, "int64");
  return nullptr;
}

// A free-form value holds its numbers as doubles, so one beyond their range
// does not read (walked without recursion: the nesting is the caller's).
Err CheckDoubles(const Value& root) {
  // An explicit stack. Children are pushed in reverse, so they come off in document order and the
  // first out-of-range number in that order is the one reported.
  std::vector<const Value*> todo = {&root};
  while (!todo.empty()) {
    const Value* v = todo.back();
    todo.pop_back();
    double d;
    if (v->is_number() && !ToDouble(*v, &d)) {
      // The error carries no member path, only "Go value of type float64".
      return UnmarshalTypeError("number " + v->text, "Go value of type float64");
    }
    for (auto it = v->items.rbegin(); it != v->items.rend(); ++it) todo.push_back(&*it);
    for (auto it = v->members.rbegin(); it != v->members.rend(); ++it) todo.push_back(&it->second);
  }
  return nullptr;
}

// A list member: null makes it absent; each null element is a zero item.
template <class T, class ReadItem>
Err ReadList(const Value& v, const std::string& where, std::string_view type,
             std::optional<std::vector<T>>* out, ReadItem read) {
  if (v.is_null()) {
    out->reset();
    return nullptr;
  }
  if (!v.is_array()) return CannotRead(v, where, type);
  // Sized up front, so each null element keeps the value-initialised item (0 or "") at its index;
  // a failure leaves *out unchanged.
  std::vector<T> list(v.items.size());
  for (size_t i = 0; i < v.items.size(); ++i) {
    if (v.items[i].is_null()) continue;
    if (Err e = read(v.items[i], where, &list[i])) return e;
  }
  *out = std::move(list);
  return nullptr;
}

}  // namespace

PlainStruct& PlainStruct::Add(std::string name, Reader read) {
  // Returns *this so builders chain, as in s.Text(...).Int64(...).
  fields_.push_back({std::move(name), std::move(read)});
  return *this;
}

PlainStruct& PlainStruct::Text(std::string name, std::string* field) {
  return Add(std::move(name), [field](const Value& v, const std::string& where) -> Err {
    // Null leaves the member as it was; a wrong kind fails with the member's place.
    return v.is_null() ? nullptr : ReadText(v, where, field);
  });
}

PlainStruct& PlainStruct::OptionalText(std::string name, std::optional<std::string>* field) {
  return Add(std::move(name), [field](const Value& v, const std::string& where) -> Err {
    if (v.is_null()) {
      field->reset();
      return nullptr;
    }
    std::string s;
    // Read into a local, so a failure leaves the optional as it was.
    if (Err e = ReadText(v, where, &s)) return e;
    *field = std::move(s);
    return nullptr;
  });
}

PlainStruct& PlainStruct::Int64(std::string name, int64_t* field) {
  return Add(std::move(name), [field](const Value& v, const std::string& where) -> Err {
    return v.is_null() ? nullptr : ReadInt64(v, where, field);
  });
}

PlainStruct& PlainStruct::Bool(std::string name, bool* field) {
  return Add(std::move(name), [field](const Value& v, const std::string& where) -> Err {
    if (v.is_null()) return nullptr;
    if (!v.is_bool()) return CannotRead(v, where, "bool");
    *field = v.boolean;
    return nullptr;
  });
}

PlainStruct& PlainStruct::Texts(std::string name, std::optional<std::vector<std::string>>* field) {
  return Add(std::move(name), [field](const Value& v, const std::string& where) -> Err {
    return ReadList(v, where, "[]string", field, ReadText);
  });
}

PlainStruct& PlainStruct::Int64s(std::string name, std::optional<std::vector<int64_t>>* field) {
  return Add(std::move(name), [field](const Value& v, const std::string& where) -> Err {
    return ReadList(v, where, "[]int64", field, ReadInt64);
  });
}

PlainStruct& PlainStruct::Free(std::string name, Any* field) {
  return Add(std::move(name), [field](const Value& v, const std::string&) -> Err {
    // The whole value is checked before conversion, so a failure leaves *field unchanged.
    if (Err e = CheckDoubles(v)) return e;
    *field = ToAny(v);
    return nullptr;
  });
}

PlainStruct& PlainStruct::Nested(std::string name, PlainStruct inner) {
  // The read function holds its own PlainStruct, so fields added to inner after this call are
  // never read.
  return Add(std::move(name), [inner = std::move(inner)](const Value& v, const std::string& where) -> Err {
    if (!v.is_null() && !v.is_object()) return CannotRead(v, where, inner.type_);
    // Failures inside are placed by inner's own type, not by where: a failing Name in an inner
    // struct of type "Spec" reads "Spec.Name".
    return inner.Read(v);
  });
}

const PlainStruct::Field* PlainStruct::Find(const std::string& key) const {
  // An exact match anywhere wins over a folded one, and among equal names the field added first is
  // taken.
  for (const Field& f : fields_) {
    if (f.name == key) return &f;
  }
  std::string folded = FoldName(key);
  for (const Field& f : fields_) {
    if (FoldName(f.name) == folded) return &f;
  }
  return nullptr;
}

Err PlainStruct::Read(const Value& v) const {
  if (v.is_null()) return nullptr;
  // At the top the error names only the type, as "Go value of type <type_>".
  if (!v.is_object()) return UnmarshalTypeError(KindName(v.kind), "Go value of type " + type_);
  for (const auto& [key, value] : v.members) {
    const Field* f = Find(key);
    if (f == nullptr) continue;
    // The first failure stops the remaining members. With type_ "Spec" and field "Name", the place
    // passed on is "Spec.Name".
    if (Err e = f->read(value, type_ + "." + f->name)) return e;
  }
  return nullptr;
}

}  // namespace dux::json

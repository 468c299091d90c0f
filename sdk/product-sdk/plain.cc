/*
 * Implements the plain reader. Reader::Object walks an object's members in document order, finds
 * each member's Field with FindField and calls that field's read function. Meanwhile struct_ and
 * path_ track where the reader stands, so TypeError and NumberError can name the place. Each Field
 * maker binds one destination pointer into a read function. List kinds go through Reader::Array by
 * way of ReadList. Free-form values and maps of any values go through ReadFree and ReadAnyMap,
 * which refuse numbers beyond the double range before converting anything.
 */
#include "product-sdk/plain.h"

#include <limits>

#include "product-sdk/strconv.h"

namespace dux::sdk::plain {
namespace {

// MatchName gives an index into the n names. An index at n or beyond means no field takes the key,
// and the caller then skips the member.
const Field* FindField(const Field* begin, const Field* end, const std::string& key) {
  const auto n = static_cast<size_t>(end - begin);
  const size_t i = MatchName(n, key, [begin](size_t k) { return begin[k].name; });
  return i < n ? begin + i : nullptr;
}

// The structure's own name: the last element of its qualified name.
std::string_view ShortName(std::string_view type) {
  // For "product.Spec" this gives "Spec"; a name without a dot is returned whole.
  size_t dot = type.rfind('.');
  return dot == std::string_view::npos ? type : type.substr(dot + 1);
}

// Null leaves *item as it was, so a null list element keeps the empty text that ReadList
// default-constructed for it.
Err TextItem(const json::Value& v, Reader& r, std::string* item) {
  if (v.is_null()) return nullptr;
  if (!v.is_string()) return r.TypeError(v, "string");
  *item = v.text;
  return nullptr;
}

// Null leaves *item as it was. A number that ToInt64 does not accept fails as "number <literal>"
// rather than by its kind.
Err Int64Item(const json::Value& v, Reader& r, int64_t* item) {
  if (v.is_null()) return nullptr;
  if (!v.is_number()) return r.TypeError(v, "int64");
  if (!json::ToInt64(v, item)) return r.NumberError(v, "int64");
  return nullptr;
}

// null leaves the map absent; a null value reads as "".
Err ReadTextMap(const json::Value& v, Reader& r, std::optional<std::map<std::string, std::string>>* out) {
  if (v.is_null()) {
    out->reset();
    return nullptr;
  }
  if (!v.is_object()) return r.TypeError(v, "map[string]string");
  // Built apart from *out, so a failing value leaves the caller's map untouched.
  std::map<std::string, std::string> m;
  for (const auto& [key, value] : v.members) {
    std::string& text = m[key];
    // Clearing matters for a key written twice: with {"a":"x","a":null} the second member must
    // leave "" rather than keep "x".
    text.clear();
    if (Err e = TextItem(value, r, &text)) return e;
  }
  *out = std::move(m);
  return nullptr;
}

json::Numbers NumbersOf(const Reader& r) {
  // kAsWritten unless the options ask for doubles.
  return r.options().numbers_as_doubles ? json::Numbers::kDouble : json::Numbers::kAsWritten;
}

// A free-form value. The decoder this mirrors holds its numbers as float64,
// so one beyond that range fails the reading wherever it stands.
Err ReadFree(const json::Value& v, const Reader& r, json::Any* out) {
  // The whole value is checked before any conversion, so a failure leaves *out unchanged and names
  // the offending number itself, not the member holding it.
  if (const json::Value* n = json::NumberBeyondDouble(v)) return r.NumberError(*n, "float64");
  *out = json::ToAny(v, NumbersOf(r));
  return nullptr;
}

// null leaves the map absent; the last of two equal keys wins.
Err ReadAnyMap(const json::Value& v, const Reader& r, std::optional<AnyMap>* out) {
  if (v.is_null()) {
    out->reset();
    return nullptr;
  }
  if (!v.is_object()) return r.TypeError(v, "map[string]interface {}");
  // The check runs on the parsed object with all its members, duplicates included, before the
  // assignment below drops any of them.
  if (const json::Value* n = json::NumberBeyondDouble(v)) return r.NumberError(*n, "float64");
  AnyMap m;
  // Assignment keeps the last of two equal keys.
  for (const auto& [key, value] : v.members) m[key] = json::ToAny(value, NumbersOf(r));
  *out = std::move(m);
  return nullptr;
}

}  // namespace

json::Any MapJSON(const AnyMap& m) {
  json::Any o = json::Any::Map();
  for (const auto& [k, v] : m) o.Set(k, v);
  return o;
}

// The place is the innermost structure's short name, followed by the whole member path from the
// top. With struct_ "Spec" and path_ {"Config", "Name"}, the target is "Go struct field
// Spec.Config.Name of type string".
Err Reader::TypeErrorOf(std::string what, std::string_view type) const {
  std::string target;
  if (!struct_.empty() || !path_.empty()) {
    target = "Go struct field " + std::string(struct_) + ".";
    for (size_t i = 0; i < path_.size(); ++i) {
      if (i > 0) target += ".";
      target += path_[i];
    }
  } else {
    target = "Go value";
  }
  return json::UnmarshalTypeError(what, target + " of type " + std::string(type));
}

Err Reader::TypeError(const json::Value& v, std::string_view type) const {
  bool member = !struct_.empty() || !path_.empty();
  // Only a number value, and only inside a structure member, turns into "number 7" under
  // number_literals; at the top level the kind is named.
  if (options_.number_literals && member && v.is_number()) return NumberError(v, type);
  return TypeErrorOf(json::KindName(v.kind), type);
}

Err Reader::NumberError(const json::Value& v, std::string_view type) const {
  return TypeErrorOf("number " + v.text, type);
}

// Both overloads reduce the fields to a contiguous range, so ObjectOf serves initializer lists and
// vectors alike.
Err Reader::Object(const json::Value& v, std::string_view type, std::initializer_list<Field> fields) {
  return ObjectOf(v, type, fields.begin(), fields.end());
}

Err Reader::Object(const json::Value& v, std::string_view type, const std::vector<Field>& fields) {
  return ObjectOf(v, type, fields.data(), fields.data() + fields.size());
}

Err Reader::ObjectOf(const json::Value& v, std::string_view type, const Field* begin, const Field* end) {
  // Null reads nothing and leaves every bound member as it was.
  if (v.is_null()) return nullptr;
  // A non-object fails at the caller's place, before struct_ and path_ are set for this type.
  if (!v.is_object()) return TypeError(v, type);
  Err first;
  // Members are read in document order, so of two members naming the same field the later one is
  // what stays.
  for (const auto& [key, value] : v.members) {
    const Field* f = FindField(begin, end, key);
    if (f == nullptr) continue;
    // struct_ and path_ are saved and restored around each member. A nested Object call then sees
    // its own type and the full path, and the next member here is named correctly again. They are
    // restored before the error check, so read_on finds them right for later members.
    std::string_view outer = struct_;
    struct_ = ShortName(type);
    path_.push_back(f->name);
    Err e = f->read(value, *this);
    path_.pop_back();
    struct_ = outer;
    // Without read_on the first failure stops the object. With it the remaining members are still
    // read and only the first failure is returned.
    if (e && !options_.read_on) return e;
    if (e && !first) first = e;
  }
  return first;
}

Err Reader::Array(const json::Value& v, std::string_view type, bool* present,
                  const std::function<Err(const json::Value& item)>& each) {
  *present = false;
  if (v.is_null()) return nullptr;
  if (!v.is_array()) return TypeError(v, type);
  *present = true;
  for (const json::Value& item : v.items) {
    // The first failing element ends the array; read_on does not apply to elements.
    if (Err e = each(item)) return e;
  }
  return nullptr;
}

Field Text(std::string_view name, std::string* out) {
  // Null leaves the string as it was; unlike OptText, nothing is reset.
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) return nullptr;
                 if (!v.is_string()) return r.TypeError(v, "string");
                 *out = v.text;
                 return nullptr;
               }};
}

Field OptText(std::string_view name, std::optional<std::string>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) {
                   out->reset();
                   return nullptr;
                 }
                 if (!v.is_string()) return r.TypeError(v, "string");
                 *out = v.text;
                 return nullptr;
               }};
}

Field Int64(std::string_view name, int64_t* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err { return Int64Item(v, r, out); }};
}

Field OptInt64(std::string_view name, std::optional<int64_t>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) {
                   out->reset();
                   return nullptr;
                 }
                 // Read into a local, so a failing value leaves *out as it was.
                 int64_t n = 0;
                 if (Err e = Int64Item(v, r, &n)) return e;
                 *out = n;
                 return nullptr;
               }};
}

Field OptInt32(std::string_view name, std::optional<int32_t>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) {
                   out->reset();
                   return nullptr;
                 }
                 if (!v.is_number()) return r.TypeError(v, "int32");
                 int64_t n = 0;
                 // For example, 2147483648 converts to int64 but lies above the int32 maximum, so
                 // it fails as "number 2147483648" of type int32.
                 if (!json::ToInt64(v, &n) || n < std::numeric_limits<int32_t>::min() ||
                     n > std::numeric_limits<int32_t>::max()) {
                   return r.NumberError(v, "int32");
                 }
                 *out = static_cast<int32_t>(n);
                 return nullptr;
               }};
}

Field Bool(std::string_view name, bool* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) return nullptr;
                 if (!v.is_bool()) return r.TypeError(v, "bool");
                 *out = v.boolean;
                 return nullptr;
               }};
}

Field OptBool(std::string_view name, std::optional<bool>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) {
                   out->reset();
                   return nullptr;
                 }
                 if (!v.is_bool()) return r.TypeError(v, "bool");
                 *out = v.boolean;
                 return nullptr;
               }};
}

Field Texts(std::string_view name, std::optional<std::vector<std::string>>* out) {
  // A null element stays the empty text that ReadList default-constructed, since TextItem leaves
  // null alone.
  return List<std::string>(name, "[]string", out, TextItem);
}

Field Texts(std::string_view name, std::vector<std::string>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 // Read through the optional form: absent (null) becomes an empty vector, and a
                 // failure leaves *out untouched.
                 std::optional<std::vector<std::string>> items;
                 if (Err e = ReadList<std::string>(v, r, "[]string", &items, TextItem)) return e;
                 *out = items ? std::move(*items) : std::vector<std::string>{};
                 return nullptr;
               }};
}

Field Int64s(std::string_view name, std::optional<std::vector<int64_t>>* out) {
  // A null element reads as 0, the value-initialised item that emplace_back gave it.
  return List<int64_t>(name, "[]int64", out, Int64Item);
}

Field Map(std::string_view name, std::optional<AnyMap>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err { return ReadAnyMap(v, r, out); }};
}

Field Map(std::string_view name, AnyMap* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 std::optional<AnyMap> m;
                 // The local optional keeps *out unchanged when the map fails.
                 if (Err e = ReadAnyMap(v, r, &m)) return e;
                 *out = m ? std::move(*m) : AnyMap{};
                 return nullptr;
               }};
}

Field TextMap(std::string_view name, std::map<std::string, std::string>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 std::optional<std::map<std::string, std::string>> m;
                 if (Err e = ReadTextMap(v, r, &m)) return e;
                 *out = m ? std::move(*m) : std::map<std::string, std::string>{};
                 return nullptr;
               }};
}

Field OptAny(std::string_view name, std::optional<json::Any>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) {
                   out->reset();
                   return nullptr;
                 }
                 json::Any any;
                 if (Err e = ReadFree(v, r, &any)) return e;
                 *out = std::move(any);
                 return nullptr;
               }};
}

Field Free(std::string_view name, json::Any* out) {
  // Null is not treated apart here: ReadFree turns it into the null tree.
  return Field{name, [out](const json::Value& v, Reader& r) -> Err { return ReadFree(v, r, out); }};
}

Field Raw(std::string_view name, std::string* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 *out = std::string(v.Raw(r.source()));
                 return nullptr;
               }};
}

Field Raws(std::string_view name, std::optional<std::vector<std::string>>* out) {
  return List<std::string>(name, "[]json.RawMessage", out,
                           [](const json::Value& v, Reader& r, std::string* item) -> Err {
                             *item = std::string(v.Raw(r.source()));
                             return nullptr;
                           });
}

Field Struct(std::string_view name, const std::function<Err(const json::Value& v, Reader& r)>& read) {
  return Field{name, read};
}

// At the top level the reader has no struct_ or path_, so a failure reads "Go value of type
// float64".
Err ReadAny(const json::Value& v, json::Any* out, ReadOptions options) { return ReadFree(v, Reader("", options), out); }

// Default options, so numbers keep the form they were written in.
Err ReadMap(const json::Value& v, std::optional<AnyMap>* out) { return ReadAnyMap(v, Reader(""), out); }

Err TextMap(const json::Value& v, std::optional<std::map<std::string, std::string>>* out) {
  // A named Reader, because ReadTextMap takes it by non-const reference, which a temporary cannot
  // bind to.
  Reader r("");
  return ReadTextMap(v, r, out);
}

json::Any TextMapJSON(const std::map<std::string, std::string>& m) {
  json::Any o = json::Any::Map();
  for (const auto& [k, v] : m) o.Set(k, json::Any::String(v));
  return o;
}

}  // namespace dux::sdk::plain

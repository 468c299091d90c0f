#include "product-sdk/plain.h"

#include <limits>

#include "product-sdk/strconv.h"

namespace dux::sdk::plain {
namespace {

const Field* FindField(std::initializer_list<Field> fields, const std::string& key) {
  for (const Field& f : fields) {
    if (f.name == key) return &f;
  }
  std::string folded = FoldName(key);
  for (const Field& f : fields) {
    if (FoldName(f.name) == folded) return &f;
  }
  return nullptr;
}

// The structure's own name: the last element of its qualified name.
std::string_view ShortName(std::string_view type) {
  size_t dot = type.rfind('.');
  return dot == std::string_view::npos ? type : type.substr(dot + 1);
}

}  // namespace

json::Any MapJSON(const AnyMap& m) {
  json::Any o = json::Any::Map();
  for (const auto& [k, v] : m) o.Set(k, v);
  return o;
}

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
  return TypeErrorOf(json::KindName(v.kind), type);
}

Err Reader::NumberError(const json::Value& v, std::string_view type) const {
  return TypeErrorOf("number " + v.text, type);
}

Err Reader::Object(const json::Value& v, std::string_view type, std::initializer_list<Field> fields) {
  if (v.is_null()) return nullptr;
  if (!v.is_object()) return TypeError(v, type);
  for (const auto& [key, value] : v.members) {
    const Field* f = FindField(fields, key);
    if (f == nullptr) continue;
    std::string_view outer = struct_;
    struct_ = ShortName(type);
    path_.push_back(f->name);
    Err e = f->read(value, *this);
    path_.pop_back();
    struct_ = outer;
    if (e) return e;
  }
  return nullptr;
}

Err Reader::Array(const json::Value& v, std::string_view type, bool* present,
                  const std::function<Err(const json::Value& item)>& each) {
  *present = false;
  if (v.is_null()) return nullptr;
  if (!v.is_array()) return TypeError(v, type);
  *present = true;
  for (const json::Value& item : v.items) {
    if (Err e = each(item)) return e;
  }
  return nullptr;
}

Field Text(std::string_view name, std::string* out) {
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
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) return nullptr;
                 if (!v.is_number()) return r.TypeError(v, "int64");
                 if (!json::ToInt64(v, out)) return r.NumberError(v, "int64");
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
  return List<std::string>(name, "[]string", out, [](const json::Value& v, Reader& r, std::string* item) -> Err {
    if (v.is_null()) return nullptr;
    if (!v.is_string()) return r.TypeError(v, "string");
    *item = v.text;
    return nullptr;
  });
}

Field Map(std::string_view name, std::optional<AnyMap>* out) {
  return Field{name, [out](const json::Value& v, Reader& r) -> Err {
                 if (v.is_null()) {
                   out->reset();
                   return nullptr;
                 }
                 if (!v.is_object()) return r.TypeError(v, "map[string]interface {}");
                 AnyMap m;
                 // In source order, so the last of two equal keys wins.
                 for (const auto& [key, value] : v.members) m[key] = json::ToAny(value);
                 *out = std::move(m);
                 return nullptr;
               }};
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

Err TextMap(const json::Value& v, std::optional<std::map<std::string, std::string>>* out) {
  Reader r("");
  if (v.is_null()) {
    out->reset();
    return nullptr;
  }
  if (!v.is_object()) return r.TypeError(v, "map[string]string");
  std::map<std::string, std::string> m;
  for (const auto& [key, value] : v.members) {
    if (value.is_null()) {
      m[key] = "";
      continue;
    }
    if (!value.is_string()) return r.TypeError(value, "string");
    m[key] = value.text;
  }
  *out = std::move(m);
  return nullptr;
}

}  // namespace dux::sdk::plain

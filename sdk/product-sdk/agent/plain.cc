/*
 * Implements Fields, which records for each bound JSON key a small reader that type-checks a value
 * and writes it into the caller's member, an optional clear action for null, a nested reader, or a
 * raw-text destination. Read then walks one JSON object, resolves each key to a bound field and
 * dispatches to one of those paths. The lambdas capture the bound pointers, so every bound member
 * must outlive each Read. Two helpers build JSON objects from string-keyed maps.
 */
#include "product-sdk/agent/plain.h"

#include "product-sdk/strconv.h"

namespace dux::sdk::agentplain {

// A plain member has no clear action, so a JSON null leaves whatever it held before the Read.
void Fields::Bind(std::string_view key, std::string* out) {
  fields_.push_back({std::string(key), "string", [out](const json::Value& v) {
                       if (!v.is_string()) return false;
                       *out = v.text;
                       return true;
                     }, nullptr, nullptr, nullptr});
}

// The optional form differs only in its clear action: null resets it to absent.
void Fields::Bind(std::string_view key, std::optional<std::string>* out) {
  fields_.push_back({std::string(key), "string", [out](const json::Value& v) {
                       if (!v.is_string()) return false;
                       *out = v.text;
                       return true;
                     }, [out] { out->reset(); }, nullptr, nullptr});
}

void Fields::Bind(std::string_view key, int64_t* out) {
  fields_.push_back({std::string(key), "int64", [out](const json::Value& v) {
                       // Both checks must pass, so a number that ToInt64 rejects counts as the
                       // wrong type, and Read then names the number in its error.
                       return v.is_number() && json::ToInt64(v, out);
                     }, nullptr, nullptr, nullptr});
}

void Fields::Bind(std::string_view key, std::optional<int64_t>* out) {
  fields_.push_back({std::string(key), "int64", [out](const json::Value& v) {
                       // Converts into a local first so that *out is assigned only when the
                       // conversion succeeds.
                       int64_t n = 0;
                       if (!v.is_number() || !json::ToInt64(v, &n)) return false;
                       *out = n;
                       return true;
                     }, [out] { out->reset(); }, nullptr, nullptr});
}

void Fields::Bind(std::string_view key, bool* out) {
  fields_.push_back({std::string(key), "bool", [out](const json::Value& v) {
                       if (!v.is_bool()) return false;
                       *out = v.boolean;
                       return true;
                     }, nullptr, nullptr, nullptr});
}

void Fields::Bind(std::string_view key, std::optional<bool>* out) {
  fields_.push_back({std::string(key), "bool", [out](const json::Value& v) {
                       if (!v.is_bool()) return false;
                       *out = v.boolean;
                       return true;
                     }, [out] { out->reset(); }, nullptr, nullptr});
}

void Fields::Bind(std::string_view key, std::vector<std::string>* out) {
  fields_.push_back({std::string(key), "[]string", [out](const json::Value& v) {
                       if (!v.is_array()) return false;
                       // Builds a fresh vector and assigns it only at the end, so a bad element
                       // leaves the previous contents in place and the whole member counts as
                       // wrongly typed.
                       std::vector<std::string> items;
                       for (const json::Value& item : v.items) {
                         // A null element is accepted and adds its text as an entry; any other
                         // non-string rejects the whole array.
                         if (!item.is_string() && !item.is_null()) return false;
                         items.push_back(item.text);
                       }
                       *out = std::move(items);
                       return true;
                     }, [out] { out->clear(); }, nullptr, nullptr});
}

void Fields::Bind(std::string_view key, std::map<std::string, std::string>* out) {
  fields_.push_back({std::string(key), "map[string]string", [out](const json::Value& v) {
                       if (!v.is_object()) return false;
                       std::map<std::string, std::string> m;
                       for (const auto& [k, item] : v.members) {
                         // Same rule as the list: null values are kept as entries, and any other
                         // non-string fails the whole object.
                         if (!item.is_string() && !item.is_null()) return false;
                         m[k] = item.text;
                       }
                       *out = std::move(m);
                       return true;
                     }, [out] { out->clear(); }, nullptr, nullptr});
}

void Fields::Bind(std::string_view key, std::map<std::string, json::Any>* out) {
  fields_.push_back({std::string(key), "map[string]interface {}", [out](const json::Value& v) {
                       if (!v.is_object()) return false;
                       std::map<std::string, json::Any> m;
                       // Values of any kind are accepted here, so this reader reports a wrong type
                       // only when the member is not an object.
                       for (const auto& [k, item] : v.members) m[k] = json::ToAny(item);
                       *out = std::move(m);
                       return true;
                     }, [out] { out->clear(); }, nullptr, nullptr});
}

void Fields::Bind(std::string_view key, std::optional<json::Any>* out) {
  fields_.push_back({std::string(key), "interface {}", [out](const json::Value& v) {
                       *out = json::ToAny(v);
                       return true;
                     }, [out] { out->reset(); }, nullptr, nullptr});
}

void Fields::BindRaw(std::string_view key, std::string_view source, std::string* out) {
  // source_ is one slot for the whole Fields, so every raw member is cut from the source given by
  // the latest BindRaw call.
  source_ = source;
  fields_.push_back({std::string(key), "", nullptr, nullptr, nullptr, out});
}

void Fields::Bind(std::string_view key, std::function<Err(const json::Value&)> read) {
  fields_.push_back({std::string(key), "", nullptr, nullptr, std::move(read), nullptr});
}

Err Fields::Read(const json::Value& v) const {
  // A null in place of the object changes nothing, and does not clear the bound members either.
  if (v.is_null()) return nullptr;
  if (!v.is_object()) return json::UnmarshalTypeError(json::KindName(v.kind), "Go value of type product." + type_);
  Err first;
  for (const auto& [key, value] : v.members) {
    const Field* f = nullptr;
    // An exact key wins; if the same key is bound twice, the later binding is taken because the
    // loop keeps overwriting f.
    for (const Field& c : fields_) {
      if (c.key == key) f = &c;
    }
    if (f == nullptr) {
      // The case-insensitive fallback keeps the first match instead. For example, the JSON key
      // "Name" reaches a member bound as "name" when nothing is bound exactly as "Name".
      for (const Field& c : fields_) {
        if (f == nullptr && EqualFold(c.key, key)) f = &c;
      }
    }
    if (f == nullptr) continue;
    // Raw members are served before the null check, so a null value is copied as its text rather
    // than cleared.
    if (f->raw != nullptr) {
      *f->raw = std::string(value.Raw(source_));
      continue;
    }
    // Null clears optional, list and map members. It is skipped for plain members and never
    // reaches nested readers.
    if (value.is_null()) {
      if (f->clear) f->clear();
      continue;
    }
    if (f->nested) {
      // A nested reader's error is kept only if none came earlier, and reading continues with the
      // remaining keys.
      if (Err e = f->nested(value); e && !first) first = e;
      continue;
    }
    if (!f->read(value) && !first) {
      // A number names its literal only where a number was wanted but does
      // not fit (a fraction or an out-of-range integer).
      std::string what = json::KindName(value.kind);
      // For example, 1e30 sent for an int64 member puts "number 1e30" in the message, while a
      // string there gives only the kind name.
      if (value.is_number() && f->typeName == "int64") what = "number " + value.text;
      first = json::UnmarshalTypeError(what, "Go struct field " + type_ + "." + f->key + " of type " + f->typeName);
    }
  }
  // Null when every member read cleanly; otherwise the first failure in the order v.members yields
  // them.
  return first;
}

json::Any AnyMapJSON(const std::map<std::string, json::Any>& m) {
  json::Any o = json::Any::Map();
  // Keys come out in std::map order, which is sorted by key.
  for (const auto& [k, v] : m) o.Set(k, v);
  return o;
}

json::Any TextMapJSON(const std::map<std::string, std::string>& m) {
  json::Any o = json::Any::Map();
  // Each value becomes a JSON string.
  for (const auto& [k, v] : m) o.Set(k, json::Any::String(v));
  return o;
}

}  // namespace dux::sdk::agentplain

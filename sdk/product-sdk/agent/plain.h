// The plain JSON reader for the agent area's SDK structures: each structure
// binds its members to their JSON keys, and one reader walks the object.
// Keys match exactly first, then without regard to case; unknown keys are
// ignored; a member of the wrong type does not stop the others from being
// read, and the first such failure is reported at the end.
#ifndef DUX_SDK_AGENT_PLAIN_H_
#define DUX_SDK_AGENT_PLAIN_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"

namespace dux::sdk::agentplain {

class Fields {
 public:
  explicit Fields(std::string_view type) : type_(type) {}

  void Bind(std::string_view key, std::string* out);
  void Bind(std::string_view key, std::optional<std::string>* out);
  void Bind(std::string_view key, int64_t* out);
  void Bind(std::string_view key, std::optional<int64_t>* out);
  void Bind(std::string_view key, bool* out);
  void Bind(std::string_view key, std::optional<bool>* out);
  void Bind(std::string_view key, std::vector<std::string>* out);
  void Bind(std::string_view key, std::map<std::string, std::string>* out);
  void Bind(std::string_view key, std::map<std::string, json::Any>* out);
  /// Any JSON value, numbers as doubles; null leaves it absent.
  void Bind(std::string_view key, std::optional<json::Any>* out);
  /// The member's JSON text exactly as it stands in source, null included.
  void BindRaw(std::string_view key, std::string_view source, std::string* out);
  /// A member with a reader of its own; it is not called for null.
  void Bind(std::string_view key, std::function<Err(const json::Value&)> read);

  /// Reads an object (null reads nothing) into the bound members.
  Err Read(const json::Value& v) const;

 private:
  struct Field {
    std::string key;
    std::string typeName;
    std::function<bool(const json::Value&)> read;  // false: wrong type
    std::function<void()> clear;                   // for null; may be empty
    std::function<Err(const json::Value&)> nested;
    std::string* raw = nullptr;
  };
  std::string_view source_;
  std::string type_;
  std::vector<Field> fields_;
};

/// A list of structures, each read by read; null gives an absent list.
template <class T>
Err ReadList(const json::Value& v, std::string_view type, std::optional<std::vector<T>>* out,
             Err (*read)(const json::Value&, T*)) {
  if (v.is_null()) {
    out->reset();
    return nullptr;
  }
  if (!v.is_array()) return json::UnmarshalTypeError(json::KindName(v.kind), "Go value of type []" + std::string(type));
  std::vector<T> items(v.items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (Err e = read(v.items[i], &items[i])) return e;
  }
  *out = std::move(items);
  return nullptr;
}

/// A map of any values as a JSON object with sorted keys.
json::Any AnyMapJSON(const std::map<std::string, json::Any>& m);
json::Any TextMapJSON(const std::map<std::string, std::string>& m);

}  // namespace dux::sdk::agentplain

#endif  // DUX_SDK_AGENT_PLAIN_H_

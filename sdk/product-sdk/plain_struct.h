// The plain JSON reader for SDK input structures that carry no JSON member
// names of their own: a member fills the field whose name it equals, the
// exact name first, then without regard to case; members that match no field
// are ignored, and the last of duplicated members wins. A JSON null leaves a
// text, number, switch or nested structure unchanged and makes a list, an
// optional text or a free-form value absent. A member of the wrong JSON kind,
// or a number that is no integer in range for an integer field, fails the
// whole reading.
//
// A structure is read through a binding of its fields, made per value:
//
//   json::PlainStruct Bind(Entry& e) {
//     return json::PlainStruct("Entry").Text("Kind", &e.Kind).Texts("Tables", &e.Tables);
//   }
//   Err e = Bind(entry).Read(tree);
//
// The fields of an embedded base structure are bound at the top level.
#ifndef DUX_SDK_PLAIN_STRUCT_H_
#define DUX_SDK_PLAIN_STRUCT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"

namespace dux::json {

class PlainStruct {
 public:
  /// type names the structure in error texts.
  explicit PlainStruct(std::string type) : type_(std::move(type)) {}

  PlainStruct& Text(std::string name, std::string* field);
  /// Absent (null or missing) versus given, the empty text included.
  PlainStruct& OptionalText(std::string name, std::optional<std::string>* field);
  PlainStruct& Int64(std::string name, int64_t* field);
  PlainStruct& Bool(std::string name, bool* field);
  PlainStruct& Texts(std::string name, std::optional<std::vector<std::string>>* field);
  PlainStruct& Int64s(std::string name, std::optional<std::vector<int64_t>>* field);
  /// Any JSON value, held as a generic tree whose numbers are doubles; a
  /// null is the null tree, which stands for no value.
  PlainStruct& Free(std::string name, Any* field);
  /// A nested structure, read by its own binding.
  PlainStruct& Nested(std::string name, PlainStruct inner);

  /// Reads an object (a null changes nothing) into the bound fields.
  Err Read(const Value& v) const;

 private:
  using Reader = std::function<Err(const Value& v, const std::string& where)>;
  struct Field {
    std::string name;
    Reader read;
  };
  PlainStruct& Add(std::string name, Reader read);
  const Field* Find(const std::string& key) const;

  std::string type_;
  std::vector<Field> fields_;
};

/// Reads an array of objects, each into a fresh T through bind; a null
/// leaves the list absent, a null element is a zero T.
template <class T, class Bind>
Err ReadPlainList(const Value& v, std::string_view type, std::optional<std::vector<T>>* out, Bind bind) {
  if (v.is_null()) {
    out->reset();
    return nullptr;
  }
  if (!v.is_array()) return UnmarshalTypeError(KindName(v.kind), "Go value of type []" + std::string(type));
  std::vector<T> list(v.items.size());
  for (size_t i = 0; i < v.items.size(); ++i) {
    if (Err e = bind(list[i]).Read(v.items[i])) return e;
  }
  *out = std::move(list);
  return nullptr;
}

}  // namespace dux::json

#endif  // DUX_SDK_PLAIN_STRUCT_H_

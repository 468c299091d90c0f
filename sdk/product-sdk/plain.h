// The plain JSON reader for SDK structures: a structure lists its members
// once, each with the name it is read by (its JSON name, or the member's own
// name where it has none) and the kind of value it holds, and the reader
// does the rest as the encoder it mirrors does it:
//  - a member is matched by its exact name first, then without regard to
//    case; members that match nothing are ignored, and the last of two
//    members naming the same one wins;
//  - null leaves a text, number, truth value or structure as it is and makes
//    an optional value, a list or a map absent;
//  - {} , [] , false and "" make an optional value present;
//  - a value of the wrong kind is "json: cannot unmarshal <kind> into Go
//    struct field <Struct>.<path> of type <type>", and the reading stops
//    there (ReadOptions change both);
//  - a free-form value (a map of any values, any value) holds its numbers
//    as ReadOptions say; one beyond the double range anywhere in it, also in
//    a member that a later one of the same name replaces, fails as the
//    float64 it would have been: "json: cannot unmarshal number 1e400 into
//    Go struct field <Struct>.<path> of type float64", or "... into Go value
//    of type float64" at the top of the document.
//
//   Err ReadSpec(const json::Value& v, std::string_view source, Spec* s) {
//     plain::Reader r(source);
//     return r.Object(v, "product.Spec", {
//         plain::Text("Name", &s->Name),
//         plain::Map("Config", &s->Config),
//     });
//   }
#ifndef DUX_SDK_PLAIN_H_
#define DUX_SDK_PLAIN_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"

namespace dux::sdk::plain {

/// A JSON object of any values, as read and as sent unchanged.
using AnyMap = std::map<std::string, json::Any>;

/// The map as a JSON object written with its keys in order.
json::Any MapJSON(const AnyMap& m);

class Reader;

/// How a reading reports members of the wrong kind.
struct ReadOptions {
  /// A member of the wrong kind names a number by its literal ("number 7"),
  /// not only where it is out of range or has a fraction.
  bool number_literals = false;
  /// A member of the wrong kind does not stop the others from being read;
  /// the first such failure is reported when the object is done.
  bool read_on = false;
  /// Numbers in free-form values are held as doubles (a reply's values, as
  /// they print), not at the value written (JSON a user hands over to be
  /// sent on: json::Numbers::kAsWritten).
  bool numbers_as_doubles = false;
};

/// One member of a structure: the name it is read by and how its value is
/// stored.
struct Field {
  std::string_view name;
  std::function<Err(const json::Value& v, Reader& r)> read;
};

/// The state of one reading: the source text (for raw members) and where in
/// the document the reader stands (for error texts).
class Reader {
 public:
  explicit Reader(std::string_view source, ReadOptions options = {}) : source_(source), options_(options) {}

  /// Reads an object into the fields; null reads nothing. type is the
  /// structure's qualified name ("product.ExportTaskConfig"), whose last
  /// element names it in error texts.
  Err Object(const json::Value& v, std::string_view type, std::initializer_list<Field> fields);
  /// As above, for members bound piece by piece.
  Err Object(const json::Value& v, std::string_view type, const std::vector<Field>& fields);
  /// Reads an array element by element; null reads nothing and reports so
  /// through present.
  Err Array(const json::Value& v, std::string_view type, bool* present,
            const std::function<Err(const json::Value& item)>& each);

  /// The type error of a value at the current place.
  Err TypeError(const json::Value& v, std::string_view type) const;
  /// As TypeError, naming a number by its literal (one out of range or with
  /// a fraction).
  Err NumberError(const json::Value& v, std::string_view type) const;

  std::string_view source() const { return source_; }
  ReadOptions options() const { return options_; }

 private:
  Err TypeErrorOf(std::string what, std::string_view type) const;
  Err ObjectOf(const json::Value& v, std::string_view type, const Field* begin, const Field* end);

  std::string_view source_;
  ReadOptions options_;
  std::vector<std::string_view> path_;
  std::string_view struct_;
};

// Member kinds.
Field Text(std::string_view name, std::string* out);
Field OptText(std::string_view name, std::optional<std::string>* out);
Field Int64(std::string_view name, int64_t* out);
Field OptInt64(std::string_view name, std::optional<int64_t>* out);
Field OptInt32(std::string_view name, std::optional<int32_t>* out);
Field Bool(std::string_view name, bool* out);
Field OptBool(std::string_view name, std::optional<bool>* out);
Field Texts(std::string_view name, std::optional<std::vector<std::string>>* out);
/// As above, held without optional: null empties it.
Field Texts(std::string_view name, std::vector<std::string>* out);
Field Int64s(std::string_view name, std::optional<std::vector<int64_t>>* out);
Field Map(std::string_view name, std::optional<AnyMap>* out);
/// As above, held without optional: null empties it.
Field Map(std::string_view name, AnyMap* out);
/// An object of texts ("map[string]string"); null empties it, a null value
/// reads as "".
Field TextMap(std::string_view name, std::map<std::string, std::string>* out);
/// Any JSON value as a generic tree; null makes it absent.
Field OptAny(std::string_view name, std::optional<json::Any>* out);
/// Any JSON value as a generic tree; null is the null tree.
Field Free(std::string_view name, json::Any* out);
/// Any JSON value kept as its source text, null included; "" when absent.
Field Raw(std::string_view name, std::string* out);
Field Raws(std::string_view name, std::optional<std::vector<std::string>>* out);
/// A structure member: read(v, r) reads it with r.Object.
Field Struct(std::string_view name, const std::function<Err(const json::Value& v, Reader& r)>& read);

/// The kind that fits the member's type, for bindings shared by structures
/// that hold a member plainly in one and as optional in another.
inline Field Member(std::string_view name, std::string* out) { return Text(name, out); }
inline Field Member(std::string_view name, std::optional<std::string>* out) { return OptText(name, out); }
inline Field Member(std::string_view name, int64_t* out) { return Int64(name, out); }
inline Field Member(std::string_view name, std::optional<int64_t>* out) { return OptInt64(name, out); }
inline Field Member(std::string_view name, bool* out) { return Bool(name, out); }
inline Field Member(std::string_view name, std::optional<bool>* out) { return OptBool(name, out); }

/// Reads an array into a list, each element by read(item, r, &element);
/// null makes the list absent. type names the list ("[]product.ExportTaskFile").
template <class T>
Err ReadList(const json::Value& v, Reader& r, std::string_view type, std::optional<std::vector<T>>* out,
             const std::function<Err(const json::Value& v, Reader& r, T* element)>& read) {
  std::vector<T> items;
  bool present = false;
  Err e = r.Array(v, type, &present, [&](const json::Value& item) {
    items.emplace_back();
    return read(item, r, &items.back());
  });
  if (e) return e;
  if (present) {
    *out = std::move(items);
  } else {
    out->reset();
  }
  return nullptr;
}

/// A list of structures, each read by read(item, r, &element).
template <class T>
Field List(std::string_view name, std::string_view type, std::optional<std::vector<T>>* out,
           std::function<Err(const json::Value& v, Reader& r, T* element)> read) {
  return Field{
      name, [type, out, read](const json::Value& v, Reader& r) -> Err { return ReadList<T>(v, r, type, out, read); }};
}

/// A whole document read as a free-form value.
Err ReadAny(const json::Value& v, json::Any* out, ReadOptions options = {});
/// A whole document that must be an object of any values
/// ("map[string]interface {}"): null leaves it absent.
Err ReadMap(const json::Value& v, std::optional<AnyMap>* out);

/// A whole document that must be an object of texts ("map[string]string"):
/// null leaves it absent, a null value reads as "".
Err TextMap(const json::Value& v, std::optional<std::map<std::string, std::string>>* out);
/// The map as a JSON object of texts written with its keys in order.
json::Any TextMapJSON(const std::map<std::string, std::string>& m);

}  // namespace dux::sdk::plain

#endif  // DUX_SDK_PLAIN_H_

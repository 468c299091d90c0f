// Pieces shared by the service areas: the multipart body of file uploads and
// the free-form response data of calls whose data shape is the server's.
#ifndef DUX_SDK_SERVICES_H_
#define DUX_SDK_SERVICES_H_

#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/response.h"

namespace dux::sdk {

/// One file part of a multipart body. The caller owns Reader.
struct MultipartFile {
  std::string FieldName;  // "" means "file"
  std::string Filename;   // required
  std::istream* Reader = nullptr;
};

/// Builds a multipart/form-data body in memory: all text fields first, then
/// the files in their order. On success body holds the bytes and contentType
/// the matching "multipart/form-data; boundary=..." value; on failure both
/// are left empty.
Err multipartBody(const std::map<std::string, std::string>& fields, const std::vector<MultipartFile>& files,
                  std::string* body, std::string* contentType);

/// Response data of any JSON shape: objects become maps, arrays lists and
/// every number a double.
struct ProductData {
  json::Any Value;

  /// The JSON reading hook: stores the tree read with the plain reader.
  Err ReadJSON(const json::Value& v, std::string_view source);
  /// Parses text and stores it; a reader failure is returned unchanged.
  Err UnmarshalJSON(std::string_view data);
  /// The members when Value is an object; false (and out untouched) otherwise.
  bool AsMap(std::map<std::string, json::Any>* out) const;
  /// The printed form: an object with the single member "Value".
  json::Any ToJSON() const;
};

/// The decoding target of a ProductData result.
class ProductDataTarget : public ResultTarget {
 public:
  explicit ProductDataTarget(ProductData& data) : data_(data) {}
  Err Decode(std::string_view data, std::string_view label) override;

 private:
  ProductData& data_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_SERVICES_H_

// The multipart/form-data body of file uploads.
#ifndef DUX_SDK_MULTIPART_H_
#define DUX_SDK_MULTIPART_H_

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

/// The same body with one file part last, as the bytes around the file's
/// content: head, then the content, then tail give exactly what multipartBody
/// builds. The file's Reader is not used; the caller sends the content
/// itself, so a large file is never held in memory.
Err multipartFraming(const std::map<std::string, std::string>& fields, const MultipartFile& file,
                     std::string* head, std::string* tail, std::string* contentType);

}  // namespace dux::sdk

#endif  // DUX_SDK_MULTIPART_H_

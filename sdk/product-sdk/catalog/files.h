// Call options of the CatalogService file methods and the catalog upload
// builder, which the knowledge and agent uploads share. The methods
// themselves are members of CatalogService (catalog.h).
#ifndef DUX_SDK_CATALOG_FILES_H_
#define DUX_SDK_CATALOG_FILES_H_

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/multipart.h"
#include "product-sdk/options.h"
#include "product/catalog_file.pb.h"

namespace dux::sdk {

/// One filter of a file listing: "name", "values" (null when never set),
/// then "fuzzy" only when set.
struct FileFilter {
  std::string Name;
  std::optional<std::vector<std::string>> Values;
  std::optional<bool> Fuzzy;
};

struct fileListOptions {
  std::optional<int64_t> page;
  std::optional<int64_t> pageSize;
  std::optional<std::string> order;
  std::optional<std::string> orderBy;
  std::vector<FileFilter> filters;
};
using FileListOption = std::function<void(fileListOptions&)>;
DUX_SDK_OPTION(FileListOption, WithFileListPage, int64_t, page);
DUX_SDK_OPTION(FileListOption, WithFileListPageSize, int64_t, pageSize);
DUX_SDK_OPTION(FileListOption, WithFileListOrder, std::string, order);
DUX_SDK_OPTION(FileListOption, WithFileListOrderBy, std::string, orderBy);
/// Replaces the whole list; an empty list sends nothing.
DUX_SDK_OPTION(FileListOption, WithFileListFilters, std::vector<FileFilter>, filters);

struct downloadFileOptions {
  std::optional<bool> asZip;
};
using DownloadFileOption = std::function<void(downloadFileOptions&)>;
/// Sends "as_zip", false included.
DUX_SDK_OPTION(DownloadFileOption, WithDownloadFileAsZip, bool, asZip);

/// One file as a multipart/form-data body: a single part named "file" under
/// filename holding everything reader yields. An empty filename is
/// ErrFilenameRequired, a null reader ErrFileReaderRequired; the builder's own
/// errors come back unchanged, with body and contentType left empty. The
/// reader is read to its end and never closed.
Err catalogUploadMultipart(const std::string& filename, std::istream* reader, std::string* body,
                           std::string* contentType);

/// One upload of catalogUploadMultipart's body, with its checks in its
/// order. The reader is read as the body is sent: its size costs no memory,
/// and only a stall, not the time-out, bounds the upload. A reader that can
/// seek (a file, a string) gives its length up front; any other (a pipe) is
/// sent chunked. A reader that has failed already is read as the builder
/// reads it.
class CatalogUpload {
 public:
  Err Prepare(const std::string& filename, std::istream* reader);
  /// Sends a body framed by the caller instead, which must outlive Send.
  void From(MultipartSource* source) { source_ = source; }
  /// POSTs the body to path, scoped to the handle's workspace, and reads the
  /// answer into result (may be null).
  Err Send(const workspaceService& ws, const CallContext& ctx, const std::string& path, ResultTarget* result);
  /// The same with the answer read into an upload record (may be null).
  Err Send(const workspaceService& ws, const CallContext& ctx, const std::string& path,
           tidewell::sdk::product::UploadFileResult* out);

 private:
  MultipartSource* source_ = nullptr;
  StreamSource stream_;
  std::string body_;
  std::string contentType_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_CATALOG_FILES_H_

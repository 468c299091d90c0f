// CatalogService: file entries, downloads and the six uploads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>

#include "product-sdk/multipart.h"
#include "product-sdk/catalog/catalog.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

FileListOption WithFileListPage(int64_t page) {
  return [page](fileListOptions& o) { o.page = page; };
}

FileListOption WithFileListPageSize(int64_t pageSize) {
  return [pageSize](fileListOptions& o) { o.pageSize = pageSize; };
}

FileListOption WithFileListOrder(std::string order) {
  return [order = std::move(order)](fileListOptions& o) { o.order = order; };
}

FileListOption WithFileListOrderBy(std::string orderBy) {
  return [orderBy = std::move(orderBy)](fileListOptions& o) { o.orderBy = orderBy; };
}

FileListOption WithFileListFilters(std::vector<FileFilter> filters) {
  return [filters = std::move(filters)](fileListOptions& o) { o.filters = filters; };
}

DownloadFileOption WithDownloadFileAsZip(bool asZip) {
  return [asZip](downloadFileOptions& o) { o.asZip = asZip; };
}

namespace {

json::Any FileFilterJSON(const FileFilter& f) {
  json::Any v = json::Any::Struct();
  v.Set("name", json::Any::String(f.Name));
  v.Set("values", f.Values ? json::StringArray(*f.Values) : json::Any::Null());
  if (f.Fuzzy) v.Set("fuzzy", json::Any::Bool(*f.Fuzzy));
  return v;
}

json::Any VolumeFilesBody(int64_t volumeID, const std::vector<std::string>& fileIDs) {
  json::Any body = json::Any::Map();
  body.Set("volume_id", json::Any::Int(volumeID));
  body.Set("file_ids", json::StringArray(fileIDs));
  return body;
}

Err CheckVolumeFiles(int64_t volumeID, const std::vector<std::string>& fileIDs) {
  if (volumeID == 0) return ErrVolumeIDRequired;
  if (fileIDs.empty()) return ErrFileIDsRequired;
  return nullptr;
}

Err CheckDownload(const std::string& volumeID, const std::string& fileID) {
  if (volumeID.empty()) return ErrVolumeIDRequired;
  if (fileID.empty()) return ErrFileIDRequired;
  return nullptr;
}

json::Any DownloadBody(const std::string& volumeID, const std::string& fileID) {
  json::Any body = json::Any::Map();
  body.Set("volume_id", json::Any::String(volumeID));
  body.Set("file_id", json::Any::String(fileID));
  return body;
}

// Reads an open descriptor for the multipart builder. A read failure must
// not look like the end of the file, or a truncated file would upload as
// complete: it throws, which the builder reports as its copy failure.
class FdBuf : public std::streambuf {
 public:
  FdBuf(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      ssize_t n = ::read(fd_, buf_, sizeof buf_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("read " + path_ + ": " + ErrnoText(errno));
      if (n == 0) return traits_type::eof();
      setg(buf_, buf_, buf_ + n);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  int fd_;
  std::string path_;
  char buf_[64 * 1024];
};

// A file opened for upload; closed when it goes out of scope, a failure to
// close being of no consequence for a file only read.
class UploadSource {
 public:
  ~UploadSource() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Only a regular file is read: a directory has no content to send, and a
  // device or a pipe could block or never end. Opening does not wait for a
  // pipe's writer, so the check itself cannot hang.
  Err Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return PathError("open", path, errno);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return PathError("stat", path, errno);
    if (S_ISDIR(st.st_mode)) return PathError("open", path, EISDIR);
    if (!S_ISREG(st.st_mode)) return Errorf("open " + path + ": not a regular file");
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    buf_ = std::make_unique<FdBuf>(fd_, path);
    stream_ = std::make_unique<std::istream>(buf_.get());
    return nullptr;
  }

  std::istream* stream() { return stream_.get(); }

 private:
  int fd_ = -1;
  std::unique_ptr<FdBuf> buf_;
  std::unique_ptr<std::istream> stream_;
};

// The last element of a path, trailing separators dropped; "/" for a path
// of separators only.
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return path;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

json::Any fileListBody(const std::vector<FileListOption>& opts) {
  fileListOptions o;
  for (const auto& opt : opts) {
    if (opt) opt(o);
  }
  json::Any body = json::Any::Map();
  if (o.page) body.Set("page", json::Any::Int(*o.page));
  if (o.pageSize) body.Set("page_size", json::Any::Int(*o.pageSize));
  if (o.order) body.Set("order", json::Any::String(*o.order));
  if (o.orderBy) body.Set("order_by", json::Any::String(*o.orderBy));
  if (!o.filters.empty()) {
    json::Any filters = json::Any::Array();
    for (const FileFilter& f : o.filters) filters.Push(FileFilterJSON(f));
    body.Set("filters", std::move(filters));
  }
  return body;
}

Err catalogUploadMultipart(const std::string& filename, std::istream* reader, std::string* body,
                           std::string* contentType) {
  body->clear();
  contentType->clear();
  if (filename.empty()) return NewError("ErrFilenameRequired", "filename is required");
  if (reader == nullptr) return NewError("ErrFileReaderRequired", "file reader is required");
  return multipartBody({}, {MultipartFile{"file", filename, reader}}, body, contentType);
}

// Without a record the answer is still checked for failure, as for the JSON
// calls.
Err sendCatalogUpload(const workspaceService& ws, const CallContext& ctx, const std::string& path,
                      const std::string& body, const std::string& contentType, pb::UploadFileResult* out) {
  RawBody raw;
  raw.buffer = &body;
  if (out == nullptr) return ws.DoRaw(ctx, "POST", path, raw, contentType, "application/json", nullptr);
  RecordTarget target(*out);
  return ws.DoRaw(ctx, "POST", path, raw, contentType, "application/json", &target);
}

Err CatalogService::Files(const CallContext& ctx, pb::CatalogFileListResult* out,
                          const std::vector<FileListOption>& opts) const {
  json::Any body = fileListBody(opts);
  return ws_.Call(ctx, "POST", "/catalog/file/list", &body, out);
}

Err CatalogService::CreateFile(const CallContext& ctx, int64_t volumeID,
                               const std::vector<std::string>& fileIDs) const {
  if (Err e = CheckVolumeFiles(volumeID, fileIDs)) return e;
  json::Any body = VolumeFilesBody(volumeID, fileIDs);
  return ws_.Call(ctx, "POST", "/catalog/file/create", &body);
}

Err CatalogService::FileInfo(const CallContext& ctx, const std::string& fileID, pb::FileInfoResult* out) const {
  if (fileID.empty()) return ErrFileIDRequired;
  json::Any body = json::Any::Map();
  body.Set("file_id", json::Any::String(fileID));
  return ws_.Call(ctx, "POST", "/catalog/file/info", &body, out);
}

Err CatalogService::DeleteFile(const CallContext& ctx, const std::string& fileID,
                               const std::string& volumeID) const {
  if (fileID.empty()) return ErrFileIDRequired;
  json::Any body = json::Any::Map();
  body.Set("id", json::Any::String(fileID));
  body.Set("volume_id", json::Any::String(volumeID));
  return ws_.Call(ctx, "POST", "/catalog/file/delete", &body);
}

Err CatalogService::DeleteFileRef(const CallContext& ctx, int64_t volumeID,
                                  const std::vector<std::string>& fileIDs) const {
  if (Err e = CheckVolumeFiles(volumeID, fileIDs)) return e;
  json::Any body = VolumeFilesBody(volumeID, fileIDs);
  return ws_.Call(ctx, "POST", "/catalog/file/delete_ref", &body);
}

Err CatalogService::TriggerFileWorkflow(const CallContext& ctx, int64_t volumeID,
                                        const std::vector<std::string>& fileIDs,
                                        pb::TriggerFileWorkflowResult* out) const {
  if (Err e = CheckVolumeFiles(volumeID, fileIDs)) return e;
  json::Any body = VolumeFilesBody(volumeID, fileIDs);
  return ws_.Call(ctx, "POST", "/catalog/file/trigger_workflow", &body, out);
}

Err CatalogService::DownloadFile(const CallContext& ctx, const std::string& volumeID, const std::string& fileID,
                                 StreamResponse* out, const std::vector<DownloadFileOption>& opts) const {
  if (Err e = CheckDownload(volumeID, fileID)) return e;
  downloadFileOptions o;
  for (const auto& opt : opts) {
    if (opt) opt(o);
  }
  json::Any body = DownloadBody(volumeID, fileID);
  if (o.asZip) body.Set("as_zip", json::Any::Bool(*o.asZip));
  return ws_.DoDownload(ctx, "POST", "/catalog/file/download", &body, out);
}

Err CatalogService::PreviewFile(const CallContext& ctx, const std::string& volumeID, const std::string& fileID,
                                StreamResponse* out) const {
  if (Err e = CheckDownload(volumeID, fileID)) return e;
  json::Any body = DownloadBody(volumeID, fileID);
  return ws_.DoDownload(ctx, "POST", "/catalog/file/preview_stream", &body, out);
}

Err CatalogService::Upload(const CallContext& ctx, const std::string& filename, std::istream* reader,
                           pb::UploadFileResult* out) const {
  std::string body, contentType;
  if (Err e = catalogUploadMultipart(filename, reader, &body, &contentType)) return e;
  return sendCatalogUpload(ws_, ctx, "/catalog/file/upload", body, contentType, out);
}

Err CatalogService::UploadBytes(const CallContext& ctx, const std::string& filename, std::string_view data,
                                pb::UploadFileResult* out) const {
  std::istringstream reader{std::string(data)};
  return Upload(ctx, filename, &reader, out);
}

Err CatalogService::UploadFile(const CallContext& ctx, const std::string& filePath,
                               pb::UploadFileResult* out) const {
  UploadSource src;
  if (Err e = src.Open(filePath)) return Wrap("open upload file: ", e);
  return Upload(ctx, BaseName(filePath), src.stream(), out);
}

Err CatalogService::UploadPrivate(const CallContext& ctx, const std::string& filename, std::istream* reader,
                                  pb::UploadFileResult* out) const {
  // The workspace names the path here, so it is required before the body.
  if (ws_.workspaceID().empty()) return ErrWorkspaceRequired;
  std::string segment;
  if (Err e = pathID(ws_.workspaceID(), &segment)) return e;
  std::string body, contentType;
  if (Err e = catalogUploadMultipart(filename, reader, &body, &contentType)) return e;
  return sendCatalogUpload(ws_, ctx, "/workspaces/" + segment + "/catalog-files/uploads", body, contentType, out);
}

Err CatalogService::UploadPrivateBytes(const CallContext& ctx, const std::string& filename, std::string_view data,
                                       pb::UploadFileResult* out) const {
  std::istringstream reader{std::string(data)};
  return UploadPrivate(ctx, filename, &reader, out);
}

Err CatalogService::UploadPrivateFile(const CallContext& ctx, const std::string& filePath,
                                      pb::UploadFileResult* out) const {
  UploadSource src;
  if (Err e = src.Open(filePath)) return Wrap("open private Catalog upload file: ", e);
  return UploadPrivate(ctx, BaseName(filePath), src.stream(), out);
}

}  // namespace dux::sdk

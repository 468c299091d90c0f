// CatalogService: file entries, downloads and the six uploads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include "product-sdk/catalog/catalog.h"
#include "product-sdk/catalog/internal.h"
#include "product-sdk/multipart.h"
#include "product-sdk/options.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;
using catalog_internal::fileListBody;
using options_internal::applied;

namespace {

// Builds one listing filter. An unset Values is written as JSON null instead of being left out, so
// every filter carries "name" and "values".
json::Any FileFilterJSON(const FileFilter& f) {
  json::Any v = json::Any::Struct();
  v.Set("name", json::Any::String(f.Name));
  v.Set("values", f.Values ? json::StringArray(*f.Values) : json::Any::Null());
  v.SetBool("fuzzy", f.Fuzzy);
  return v;
}

// Shared body of file/create, delete_ref and trigger_workflow. Each caller runs CheckVolumeFiles
// first, so volume_id is never 0 here and file_ids is never empty.
json::Any VolumeFilesBody(int64_t volumeID, const std::vector<std::string>& fileIDs) {
  json::Any body = json::Any::Map();
  body.Set("volume_id", json::Any::Int(volumeID));
  body.Set("file_ids", json::StringArray(fileIDs));
  return body;
}

// The volume is checked before the list, so (0, {}) reports ErrVolumeIDRequired. A null Err means
// the arguments passed.
Err CheckVolumeFiles(int64_t volumeID, const std::vector<std::string>& fileIDs) {
  if (volumeID == 0) return ErrVolumeIDRequired;
  if (fileIDs.empty()) return ErrFileIDsRequired;
  return nullptr;
}

// The text-ID check used by DownloadFile and PreviewFile before any request. An empty volume ID is
// reported ahead of an empty file ID.
Err CheckDownload(const std::string& volumeID, const std::string& fileID) {
  if (volumeID.empty()) return ErrVolumeIDRequired;
  if (fileID.empty()) return ErrFileIDRequired;
  return nullptr;
}

// Both IDs go out as JSON text. DownloadFile adds "as_zip" to this body afterwards.
json::Any DownloadBody(const std::string& volumeID, const std::string& fileID) {
  return textBody({{"volume_id", &volumeID}, {"file_id", &fileID}});
}

// The last element of a path, trailing separators dropped; "/" for a path
// of separators only.
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing slashes are dropped first: "a/b/" becomes "a/b", and "///" stops shrinking at "/" and
  // is returned as is.
  if (path == "/") return path;
  // "a/b" gives slash 1 and so "b". "/x" gives "x". "file.txt" has no slash and comes back whole.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The workspace names the private upload's path, so it is required before
// the body is read.
Err PrivateUploadPath(const workspaceService& ws, std::string* out) {
  // The empty check comes before pathID, which turns the ID into the single escaped path segment.
  // Any pathID error is returned unchanged.
  if (ws.workspaceID().empty()) return ErrWorkspaceRequired;
  std::string segment;
  if (Err e = pathID(ws.workspaceID(), &segment)) return e;
  *out = "/workspaces/" + segment + "/catalog-files/uploads";
  return nullptr;
}

// A file uploaded as the one part of a multipart body, sent as it is read:
// memory stays flat whatever the file's size. The length on the wire is
// fixed from the file's size when it is opened.
class FileUpload : public MultipartSource {
 public:
  // Copying is deleted because the object owns fd_; two copies would close the same descriptor
  // twice.
  FileUpload() = default;
  FileUpload(const FileUpload&) = delete;
  FileUpload& operator=(const FileUpload&) = delete;
  // Also runs when Open fails after ::open succeeded, since fd_ stays set on those paths.
  ~FileUpload() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Only a regular file is read: a directory has no content to send, and a
  // device or a pipe could block or never end. Opening does not wait for a
  // pipe's writer, so the check itself cannot hang.
  Err Open(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from blocking while it waits for a writer. O_CLOEXEC keeps the
    // descriptor out of exec'd children.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return PathError("open", path, errno);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return PathError("stat", path, errno);
    // A directory is reported with EISDIR. Any other non-regular type gets the plain error on the
    // next line.
    if (S_ISDIR(st.st_mode)) return PathError("open", path, EISDIR);
    if (!S_ISREG(st.st_mode)) return Errorf("open " + path + ": not a regular file");
    int flags = ::fcntl(fd_, F_GETFL);
    // Blocking mode is restored so later reads of the regular file wait normally. If F_GETFL
    // fails, the flag is left as it is.
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    path_ = path;
    // The size at open time becomes the part's length in Send.
    file_size_ = static_cast<uint64_t>(st.st_size);
    return nullptr;
  }

  // Posts the file to path; the answer is read into out.
  Err Send(const workspaceService& ws, const CallContext& ctx, const std::string& path, pb::UploadFileResult* out) {
    // The frame has no plain fields and one "file" part named by the path's base name. Its reader
    // is null because the content comes from ReadContent, and its length is file_size_.
    if (Err e = Frame({}, MultipartFile{"file", BaseName(path_), nullptr}, file_size_)) return e;
    CatalogUpload upload;
    // The upload borrows this object as its source. The caller's local FileUpload outlives the
    // call to Send.
    upload.From(this);
    return upload.Send(ws, ctx, path, out);
  }

 protected:
  // An interrupted read is retried. A read of 0 bytes is passed on as got == 0, which marks the
  // end of the file.
  Err ReadContent(char* buf, size_t n, size_t* got) override {
    for (;;) {
      ssize_t r = ::read(fd_, buf, n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return PathError("read", path_, errno);
      *got = static_cast<size_t>(r);
      return nullptr;
    }
  }
  // Allows the body to be sent again. It succeeds only if the offset really returns to 0.
  bool RewindContent() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }
  std::string ContentName() const override { return "read " + path_ + ": file"; }

 private:
  // -1 marks a descriptor that is not open, so the destructor skips it.
  int fd_ = -1;
  std::string path_;
  uint64_t file_size_ = 0;
};

}  // namespace

json::Any catalog_internal::fileListBody(const std::vector<FileListOption>& opts) {
  // The option functions are applied in order, so a later option overrides an earlier one of the
  // same field.
  auto o = applied<fileListOptions>(opts);
  json::Any body = json::Any::Map();
  // Only the options that were given become keys. With no options at all, the body is an empty
  // map.
  body.SetGiven({{"page", &o.page}, {"page_size", &o.pageSize}, {"order", &o.order}, {"order_by", &o.orderBy}});
  if (!o.filters.empty()) body.Set("filters", json::ArrayOf(o.filters, FileFilterJSON));
  return body;
}

Err catalogUploadMultipart(const std::string& filename, std::istream* reader, std::string* body,
                           std::string* contentType) {
  // The outputs are cleared first, so every error path leaves them empty. The filename is checked
  // before the reader.
  body->clear();
  contentType->clear();
  if (filename.empty()) return NewError("ErrFilenameRequired", "filename is required");
  if (reader == nullptr) return NewError("ErrFileReaderRequired", "file reader is required");
  return multipartBody({}, {MultipartFile{"file", filename, reader}}, body, contentType);
}

Err CatalogUpload::Prepare(const std::string& filename, std::istream* reader) {
  // The streaming path is taken only for a non-empty filename and a non-null reader that is still
  // good(). In every other case, catalogUploadMultipart reports the missing argument or buffers
  // the failed stream as its builder reads it.
  if (!filename.empty() && reader != nullptr && reader->good()) {
    source_ = &stream_;
    return stream_.Open({}, MultipartFile{"file", filename, reader});
  }
  return catalogUploadMultipart(filename, reader, &body_, &contentType_);
}

Err CatalogUpload::Send(const workspaceService& ws, const CallContext& ctx, const std::string& path,
                        ResultTarget* result) {
  // A source streams as it is read. Otherwise the body buffered by Prepare is sent, together with
  // the content type the builder produced.
  RawBody raw = source_ != nullptr ? RawBody{.source = source_} : RawBody{.buffer = &body_};
  Err err = ws.DoRaw(ctx, "POST", path, raw, source_ != nullptr ? source_->contentType() : contentType_,
                     "application/json", result);
  // The transport knows only that the body could not be read; the reason is
  // the content's.
  if (err && source_ != nullptr && source_->failure()) return source_->failure();
  // If the source recorded no failure, the transport's own error comes back.
  return err;
}

Err CatalogUpload::Send(const workspaceService& ws, const CallContext& ctx, const std::string& path,
                        pb::UploadFileResult* out) {
  // Without a record the answer is still checked for failure.
  if (out == nullptr) return Send(ws, ctx, path, static_cast<ResultTarget*>(nullptr));
  RecordTarget target(*out);
  return Send(ws, ctx, path, &target);
}

Err CatalogService::Files(const CallContext& ctx, pb::CatalogFileListResult* out,
                          const std::vector<FileListOption>& opts) const {
  json::Any body = fileListBody(opts);
  return ws_.Call(ctx, "POST", "/catalog/file/list", &body, out);
}

Err CatalogService::CreateFile(const CallContext& ctx, int64_t volumeID,
                               const std::vector<std::string>& fileIDs) const {
  // The arguments are checked before any request is built. The same holds for DeleteFileRef and
  // TriggerFileWorkflow.
  if (Err e = CheckVolumeFiles(volumeID, fileIDs)) return e;
  json::Any body = VolumeFilesBody(volumeID, fileIDs);
  return ws_.Call(ctx, "POST", "/catalog/file/create", &body);
}

Err CatalogService::FileInfo(const CallContext& ctx, const std::string& fileID, pb::FileInfoResult* out) const {
  if (fileID.empty()) return ErrFileIDRequired;
  json::Any body = textBody({{"file_id", &fileID}});
  return ws_.Call(ctx, "POST", "/catalog/file/info", &body, out);
}

Err CatalogService::DeleteFile(const CallContext& ctx, const std::string& fileID, const std::string& volumeID) const {
  // Only the file ID is required here; volumeID is not checked.
  if (fileID.empty()) return ErrFileIDRequired;
  json::Any body = textBody({{"id", &fileID}, {"volume_id", &volumeID}});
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
  auto o = applied<downloadFileOptions>(opts);
  json::Any body = DownloadBody(volumeID, fileID);
  // The options are applied only after the ID checks pass.
  body.SetBool("as_zip", o.asZip);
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
  CatalogUpload upload;
  // If Prepare fails, nothing has been sent.
  if (Err e = upload.Prepare(filename, reader)) return e;
  return upload.Send(ws_, ctx, "/catalog/file/upload", out);
}

Err CatalogService::UploadBytes(const CallContext& ctx, const std::string& filename, std::string_view data,
                                pb::UploadFileResult* out) const {
  // The data is copied into a seekable stream, so Upload's rules apply. An empty filename still
  // yields ErrFilenameRequired.
  std::istringstream reader{std::string(data)};
  return Upload(ctx, filename, &reader, out);
}

Err CatalogService::UploadFile(const CallContext& ctx, const std::string& filePath, pb::UploadFileResult* out) const {
  FileUpload src;
  // Only an open failure gets this prefix. Errors from sending come back unwrapped.
  if (Err e = src.Open(filePath)) return Wrap("open upload file: ", e);
  return src.Send(ws_, ctx, "/catalog/file/upload", out);
}

Err CatalogService::UploadPrivate(const CallContext& ctx, const std::string& filename, std::istream* reader,
                                  pb::UploadFileResult* out) const {
  std::string path;
  // The path is built before Prepare, so a missing workspace is reported without the reader being
  // touched.
  if (Err e = PrivateUploadPath(ws_, &path)) return e;
  CatalogUpload upload;
  if (Err e = upload.Prepare(filename, reader)) return e;
  return upload.Send(ws_, ctx, path, out);
}

Err CatalogService::UploadPrivateBytes(const CallContext& ctx, const std::string& filename, std::string_view data,
                                       pb::UploadFileResult* out) const {
  std::istringstream reader{std::string(data)};
  return UploadPrivate(ctx, filename, &reader, out);
}

Err CatalogService::UploadPrivateFile(const CallContext& ctx, const std::string& filePath,
                                      pb::UploadFileResult* out) const {
  FileUpload src;
  // Here the file is opened before the workspace is checked. A bad path is reported even when the
  // workspace is missing, and a workspace error is not wrapped.
  if (Err e = src.Open(filePath)) return Wrap("open private Catalog upload file: ", e);
  std::string path;
  if (Err e = PrivateUploadPath(ws_, &path)) return e;
  return src.Send(ws_, ctx, path, out);
}

}  // namespace dux::sdk

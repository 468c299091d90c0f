// ConnectorService: connectors, connector files and previews.
#include "product-sdk/connector/connector.h"

#include "product-sdk/connector/internal.h"
#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using connector_internal::applied;
using connector_internal::connectorDefinitionBody;
using connector_internal::connectorPreviewBody;
using connector_internal::connectorUpdateBody;

// Builds a service that hands this client and the workspace ID to its workspaceService, so every
// call made through the returned value is scoped to that workspace.
ConnectorService Client::Connectors(std::string workspaceID) const {
  return ConnectorService(this, std::move(workspaceID));
}

ConnectorUploadOption WithConnectorUploadField(std::string name, std::string value) {
  // Fields are keyed by name in a map, so a later option with the same name replaces the value an
  // earlier one set.
  return [name = std::move(name), value = std::move(value)](connectorUploadOptions& o) { o.fields[name] = value; };
}

ConnectorUploadOption WithConnectorUploadFile(MultipartFile file) {
  // File parts are appended, so they keep the order the options were given in, and repeated files
  // are all kept.
  return [file = std::move(file)](connectorUploadOptions& o) { o.files.push_back(file); };
}

namespace {

// The form to an upload path, built whole before anything is sent; a
// builder failure is returned as it is and sends nothing.
Err sendForm(const workspaceService& ws, const CallContext& ctx, const std::string& path,
             const std::map<std::string, std::string>& fields, const std::vector<MultipartFile>& files,
             google::protobuf::Message* out) {
  std::string body, contentType;
  // The whole form is encoded into a local string first, so a builder failure returns before any
  // request is made.
  if (Err e = multipartBody(fields, files, &body, &contentType)) return e;
  RawBody raw;
  // The raw body points at the local string, which stays alive until DoRaw returns.
  raw.buffer = &body;
  // The result is dereferenced here to build the target, so every caller of sendForm must pass a
  // non-null result.
  RecordTarget target(*out);
  // The request body goes out under the multipart content type the builder chose, and JSON is
  // asked for in reply.
  return ws.DoRaw(ctx, "POST", path, raw, contentType, "application/json", &target);
}

}  // namespace

namespace {

// The keys of a connector: a definition gives each of them, an update those
// it changes.
json::Any connectorBody(const connectorUpdateOptions& o) {
  json::Any body = json::Any::Map();
  // Only the options that hold a value become keys, so an update sends just the members it was
  // given.
  body.SetGiven({{"name", &o.name}, {"source_type", &o.sourceType}, {"usage_type", &o.usageType}});
  // Config is added only when present; a present but empty map is still written.
  if (o.config) body.Set("config", plain::MapJSON(*o.config));
  return body;
}

}  // namespace

json::Any connector_internal::connectorDefinitionBody(const std::string& name, int64_t sourceType, int64_t usageType,
                                                      const std::vector<ConnectorDefinitionOption>& opts) {
  // Name, source type and usage type are filled into the update options by position, so they are
  // always present and always sent, even a zero type; only config comes from the options. This
  // relies on the member order name, sourceType, usageType, config.
  return connectorBody({name, sourceType, usageType, applied<connectorDefinitionOptions>(opts).config});
}

json::Any connector_internal::connectorUpdateBody(const std::vector<ConnectorUpdateOption>& opts) {
  // With no options every member is empty, and so is the body.
  return connectorBody(applied<connectorUpdateOptions>(opts));
}

json::Any connector_internal::connectorPreviewBody(const std::string& connectorID, const std::string& uri,
                                                   const std::vector<ConnectorPreviewOption>& opts) {
  auto o = applied<connectorPreviewOptions>(opts);
  // Connector ID and URI are written from the arguments, and the optional preview keys are added
  // after them.
  json::Any body = textBody({{"connector_id", &connectorID}, {"uri", &uri}});
  body.SetGiven({{"conn_file_id", &o.connFileID},
                 {"isColumnName", &o.isColumnName},
                 {"rowStart", &o.rowStart},
                 {"columnNameRow", &o.columnNameRow}});
  // CSV settings are sent only when the option gave them.
  if (o.csv) body.Set("csv", plain::MapJSON(*o.csv));
  body.SetInt("file_type", o.fileType);
  return body;
}

Err ConnectorService::List(const CallContext& ctx, pb::ConnectorListResult* out,
                           const std::vector<QueryOption>& opts) const {
  // Query options are appended to the path, and a GET carries no body.
  return ws_.Call(ctx, "GET", withQuery("/connectors/list", opts), nullptr, out);
}

Err ConnectorService::Get(const CallContext& ctx, const std::string& connectorID, pb::Connector* out) const {
  // An empty ID is rejected before any request is built.
  if (connectorID.empty()) return ErrConnectorIDRequired;
  // Get names the connector in a POST body, not in the path.
  json::Any body = textBody({{"id", &connectorID}});
  return ws_.Call(ctx, "POST", "/connectors/get", &body, out);
}

Err ConnectorService::Create(const CallContext& ctx, const std::string& name, int64_t sourceType, int64_t usageType,
                             pb::Connector* out, const std::vector<ConnectorDefinitionOption>& opts) const {
  if (name.empty()) return ErrNameRequired;
  json::Any body = connectorDefinitionBody(name, sourceType, usageType, opts);
  return ws_.Call(ctx, "POST", "/connectors", &body, out);
}

Err ConnectorService::Update(const CallContext& ctx, const std::string& connectorID,
                             const std::vector<ConnectorUpdateOption>& opts) const {
  if (connectorID.empty()) return ErrConnectorIDRequired;
  std::string segment;
  // The ID is escaped into one path segment; if that fails, nothing is sent.
  if (Err e = pathID(connectorID, &segment)) return e;
  json::Any body = connectorUpdateBody(opts);
  // The PUT keeps no result.
  return ws_.Call(ctx, "PUT", "/connectors/" + segment, &body);
}

Err ConnectorService::Delete(const CallContext& ctx, const std::string& connectorID) const {
  if (connectorID.empty()) return ErrConnectorIDRequired;
  std::string segment;
  if (Err e = pathID(connectorID, &segment)) return e;
  return ws_.Call(ctx, "DELETE", "/connectors/" + segment);
}

Err ConnectorService::Validate(const CallContext& ctx, const std::string& name, int64_t sourceType, int64_t usageType,
                               pb::ConnectorValidateResult* out,
                               const std::vector<ConnectorDefinitionOption>& opts) const {
  if (name.empty()) return ErrNameRequired;
  // Validate builds the same body as Create, so a definition is checked exactly as it would be
  // created.
  json::Any body = connectorDefinitionBody(name, sourceType, usageType, opts);
  return ws_.Call(ctx, "POST", "/connectors/validate", &body, out);
}

Err ConnectorService::Files(const CallContext& ctx, pb::ConnectorFileListResult* out,
                            const std::vector<QueryOption>& opts) const {
  return ws_.Call(ctx, "GET", withQuery("/connectors/files/list", opts), nullptr, out);
}

Err ConnectorService::Upload(const CallContext& ctx, pb::UploadResponse* out,
                             const std::vector<ConnectorUploadOption>& opts) const {
  auto o = applied<connectorUploadOptions>(opts);
  // The options are applied first, then the collected fields and files form the upload.
  return sendForm(ws_, ctx, "/connectors/upload", o.fields, o.files, out);
}

Err ConnectorService::LocalUpload(const CallContext& ctx, const std::vector<MultipartFile>& files,
                                  pb::LocalUploadResult* out) const {
  // This sends only file parts, no text fields.
  return sendForm(ws_, ctx, "/connectors/file/upload", {}, files, out);
}

Err ConnectorService::PreviewFile(const CallContext& ctx, const std::string& connectorID, const std::string& uri,
                                  pb::PreviewFileResult* out, const std::vector<ConnectorPreviewOption>& opts) const {
  // The body is built first because the connector-file ID is known only after the options are
  // applied. For example, connectorID "" with the connector-file ID option set to "f1" passes the
  // check; without that option the call returns ErrConnectorIDRequired and sends nothing.
  json::Any body = connectorPreviewBody(connectorID, uri, opts);
  if (connectorID.empty() && body.Find("conn_file_id") == nullptr) return ErrConnectorIDRequired;
  return ws_.Call(ctx, "POST", "/connectors/file/preview", &body, out);
}

Err ConnectorService::FileDownload(const CallContext& ctx, const std::string& connFileID,
                                   pb::FileDownloadResult* out) const {
  if (connFileID.empty()) return ErrConnectorFileIDRequired;
  json::Any body = textBody({{"conn_file_id", &connFileID}});
  return ws_.Call(ctx, "POST", "/connectors/file/download", &body, out);
}

Err ConnectorService::FileStream(const CallContext& ctx, const std::string& connFileID, StreamResponse* out) const {
  if (connFileID.empty()) return ErrConnectorFileIDRequired;
  // A GET has no body, so the file ID travels as a query parameter.
  std::string path = withQuery("/connectors/file/stream", {WithQueryParam("conn_file_id", connFileID)});
  // The reply is returned as a stream rather than a parsed record.
  return ws_.DoDownload(ctx, "GET", path, nullptr, out);
}

Err ConnectorService::FileDelete(const CallContext& ctx, const std::string& connFileID) const {
  if (connFileID.empty()) return ErrConnectorFileIDRequired;
  // As with download, the file is named in a POST body rather than the path.
  json::Any body = textBody({{"conn_file_id", &connFileID}});
  return ws_.Call(ctx, "POST", "/connectors/file/delete", &body);
}

}  // namespace dux::sdk

// AgentService: agent packages, skills and workspace files.
#include "product-sdk/agent/agent.h"
#include "product-sdk/catalog/files.h"
#include "product-sdk/plain.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace {

// The content type LoadAgentPackage declares for the archive it posts; the reply is asked for as
// "application/json".
constexpr char kAgentPackageType[] = "application/vnd.dux.agent+zip";

}  // namespace

// Resets out before anything else, so a path error or a failed call leaves an empty ProductData
// rather than a previous reply. The archive is posted to /workspaces/{ws}/agent-packages/load.
Err AgentService::LoadAgentPackage(const CallContext& ctx, std::istream* archive, ProductData* out) const {
  *out = ProductData{};
  std::string path;
  if (Err e = agentResourcePath(ws_.workspaceID(), "agent-packages", "/load", &path)) return e;
  ProductDataTarget target(ctx, *out);
  // The stream goes into RawBody as given, so reading it is left to the request.
  return ws_.DoRaw(ctx, "POST", path, RawBody{nullptr, archive}, kAgentPackageType, "application/json", &target);
}

// Shared by the three upload calls. Prepare runs before the path is built, so an error from the
// filename or reader stops the call before any request is sent.
Err AgentService::uploadAgentResource(const CallContext& ctx, const std::string& resource, const std::string& tailPath,
                                      const std::string& filename, std::istream* reader, ProductData* out) const {
  *out = ProductData{};
  CatalogUpload upload;
  if (Err e = upload.Prepare(filename, reader)) return e;
  std::string path;
  if (Err e = agentResourcePath(ws_.workspaceID(), resource, tailPath, &path)) return e;
  ProductDataTarget target(ctx, *out);
  return upload.Send(ws_, ctx, path, &target);
}

Err AgentService::UploadWorkspaceFile(const CallContext& ctx, const std::string& filename, std::istream* reader,
                                      ProductData* out) const {
  // An empty tail passes agentResourcePath's check, so the upload goes to /workspaces/{ws}/files.
  return uploadAgentResource(ctx, "files", "", filename, reader, out);
}

Err AgentService::InspectSkillPackage(const CallContext& ctx, const std::string& filename, std::istream* archive,
                                      ProductData* out) const {
  // Inspect and import differ only in their tail: "/import/inspect" here, "/import" below.
  return uploadAgentResource(ctx, "skills", "/import/inspect", filename, archive, out);
}

Err AgentService::ImportSkillPackage(const CallContext& ctx, const std::string& filename, std::istream* archive,
                                     ProductData* out) const {
  return uploadAgentResource(ctx, "skills", "/import", filename, archive, out);
}

Err AgentService::GetSkillFile(const CallContext& ctx, const std::string& skillID, const std::string& filePath,
                               StreamResponse* out) const {
  // The empty checks come before pathID, so an empty ID always reports ErrIDRequired and an empty
  // path ErrPathRequired.
  if (skillID.empty()) return ErrIDRequired;
  if (filePath.empty()) return ErrPathRequired;
  std::string skill;
  // Only the skill ID becomes a path segment; filePath travels in the "path" query parameter, so
  // the tail rule of agentResourcePath never sees it. For skill "s1" the path is
  // /workspaces/{ws}/skills/s1/files/content.
  if (Err e = pathID(skillID, &skill)) return e;
  std::string path;
  if (Err e = agentResourcePath(ws_.workspaceID(), "skills", "/" + skill + "/files/content", &path)) return e;
  return ws_.DoDownload(ctx, "GET", withQuery(path, {WithQueryParam("path", filePath)}), nullptr, out);
}

Err AgentService::PolishSkillStream(const CallContext& ctx, const std::optional<AnyMap>& draft,
                                    StreamResponse* out) const {
  std::string path;
  if (Err e = agentResourcePath(ws_.workspaceID(), "skills", "/polish/stream", &path)) return e;
  // An absent draft still sends a body, JSON null, rather than no body.
  json::Any body = draft ? plain::MapJSON(*draft) : json::Any::Null();
  return ws_.DoStream(ctx, "POST", path, &body, out);
}

}  // namespace dux::sdk

/*
 * Turns each knowledge call into one request on the workspace-bound ws_. A method first checks its
 * plain arguments (a name or entries), then builds the URL path from escaped IDs through nested
 * path helpers, then builds any JSON body, and only then passes method, path, body and out to
 * ws_.Call. The helpers nest: the segment path runs the source path, which runs the model path.
 * The first ID that pathID rejects ends the call with that error, so no request is made. Uploads
 * use CatalogUpload to prepare the body from the reader before sending it through the same ws_.
 */
#include "product-sdk/knowledge/knowledge.h"

#include "product-sdk/catalog/files.h"
#include "product-sdk/request_url.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

namespace {

// Root of every path here; the collection, tags, create-with-sources, create-empty, local upload
// and preview calls add fixed suffixes to it without any ID.
constexpr char kModels[] = "/semantic-models";

// A checked ID escaped and appended to path as "/<prefix>/<id>".
Err appendID(const std::string& id, const char* prefix, std::string* path) {
  // Built in a local so that path is only appended to after pathID succeeds; on failure the
  // caller's path is left as it was.
  std::string segment;
  // pathID both checks and escapes the ID, and its error is returned unchanged, so callers see
  // pathID's own error rather than a new one.
  if (Err e = pathID(id, &segment)) return e;
  *path += prefix + segment;
  // A null Err means success, which is what every `if (Err e = ...)` test in this file relies on.
  return nullptr;
}

/// "/semantic-models/{model}" with the model ID escaped as one segment.
Err semanticModelPath(const std::string& modelID, std::string* out) {
  // Starts from kModels; for example, model ID m1 gives "/semantic-models/m1", assuming pathID
  // returns m1 as is.
  std::string path = kModels;
  if (Err e = appendID(modelID, "/", &path)) return e;
  *out = std::move(path);
  return nullptr;
}

/// "/semantic-models/{model}/sources/{source}": the model ID checked first.
Err semanticModelSourcePath(const std::string& modelID, const std::string& sourceID, std::string* out) {
  std::string path;
  // Reuses the model path so a source path always carries its model prefix: model m1 and source s2
  // give "/semantic-models/m1/sources/s2".
  if (Err e = semanticModelPath(modelID, &path)) return e;
  if (Err e = appendID(sourceID, "/sources/", &path)) return e;
  *out = std::move(path);
  return nullptr;
}

/// The source path followed by "/segments/{segment}".
Err semanticModelSegmentPath(const std::string& modelID, const std::string& sourceID, const std::string& segmentID,
                             std::string* out) {
  std::string path;
  // Runs three checks in order (model, then source, then segment), and the first failure is the
  // one returned.
  if (Err e = semanticModelSourcePath(modelID, sourceID, &path)) return e;
  // With model m1, source s2 and segment g3 this yields
  // "/semantic-models/m1/sources/s2/segments/g3".
  if (Err e = appendID(segmentID, "/segments/", &path)) return e;
  *out = std::move(path);
  return nullptr;
}

/// "/semantic-models/{model}/entries/{entry}": the model ID checked first.
Err semanticEntryPath(const std::string& modelID, const std::string& entryID, std::string* out) {
  std::string path;
  // Entries hang off the model path; model m1 and entry e4 give "/semantic-models/m1/entries/e4".
  if (Err e = semanticModelPath(modelID, &path)) return e;
  if (Err e = appendID(entryID, "/entries/", &path)) return e;
  *out = std::move(path);
  return nullptr;
}

}  // namespace

// Returns a new service by value, bound to this client and the given workspace; the workspace ID
// is moved into ws_ without any check here.
KnowledgeService Client::Knowledge(std::string workspaceID) const {
  return KnowledgeService(this, std::move(workspaceID));
}

// ---------------------------------------------------------------------------
// Models and tags

Err KnowledgeService::List(const CallContext& ctx, pb::SemanticModelListResult* out,
                           const std::vector<QueryOption>& options) const {
  // withQuery adds the options' query to the fixed path; like every GET here, the call passes
  // nullptr as the body.
  return ws_.Call(ctx, "GET", withQuery(kModels, options), nullptr, out);
}

Err KnowledgeService::ListTags(const CallContext& ctx, pb::SemanticModelTagListResult* out,
                               const std::vector<QueryOption>& options) const {
  // Same query handling as List, on the "/tags" suffix; no ID is involved, so nothing can fail
  // before the request.
  return ws_.Call(ctx, "GET", withQuery(std::string(kModels) + "/tags", options), nullptr, out);
}

Err KnowledgeService::Create(const CallContext& ctx, const std::string& name, pb::SemanticModelInfo* out,
                             const std::vector<SemanticModelOption>& options) const {
  // The only check is for an empty string, and it runs before the body is built; a name made only
  // of blanks passes and is sent.
  if (name.empty()) return ErrNameRequired;
  json::Any body = semanticModelBody(name, options);
  // Posts to the collection path itself, with the body built from the name and options.
  return ws_.Call(ctx, "POST", kModels, &body, out);
}

Err KnowledgeService::Get(const CallContext& ctx, const std::string& modelID, pb::SemanticModelInfo* out) const {
  std::string path;
  // A bad model ID returns pathID's error and no request is sent.
  if (Err e = semanticModelPath(modelID, &path)) return e;
  return ws_.Call(ctx, "GET", path, nullptr, out);
}

Err KnowledgeService::Update(const CallContext& ctx, const std::string& modelID, const std::string& name,
                             pb::SemanticMutationResult* out, const std::vector<SemanticModelOption>& options) const {
  // The name is checked before the model ID, so an empty name returns ErrNameRequired even when
  // the model ID is also invalid.
  if (name.empty()) return ErrNameRequired;
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // Uses the same body builder as Create, so Create and Update send the same keys for the same
  // name and options.
  json::Any body = semanticModelBody(name, options);
  return ws_.Call(ctx, "PUT", path, &body, out);
}

Err KnowledgeService::Delete(const CallContext& ctx, const std::string& modelID,
                             pb::SemanticMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // DELETE sends no body; the model is named only in the path.
  return ws_.Call(ctx, "DELETE", path, nullptr, out);
}

Err KnowledgeService::CreateWithSources(const CallContext& ctx, const std::string& name,
                                        const std::vector<SemanticModelSourceInput>& sources,
                                        pb::SemanticModelWithSourcesResult* out,
                                        const std::vector<SemanticModelWithSourcesOption>& options) const {
  // Only the name is checked here; the sources vector, even if empty, goes to the body builder as
  // given.
  if (name.empty()) return ErrNameRequired;
  json::Any body = semanticModelWithSourcesBody(name, sources, options);
  // Fixed sub-path under the collection; no model ID exists yet, so no path check runs.
  return ws_.Call(ctx, "POST", std::string(kModels) + "/create-with-sources", &body, out);
}

Err KnowledgeService::CreateEmpty(const CallContext& ctx, const std::string& name, pb::SemanticModelEmptyResult* out,
                                  const std::vector<SemanticModelEmptyOption>& options) const {
  // Same name rule as Create; the result type differs, but the flow is the same.
  if (name.empty()) return ErrNameRequired;
  json::Any body = semanticModelEmptyBody(name, options);
  return ws_.Call(ctx, "POST", std::string(kModels) + "/create-empty", &body, out);
}

// ---------------------------------------------------------------------------
// Uploads

Err KnowledgeService::upload(const CallContext& ctx, const std::string& path, const std::string& filename,
                             std::istream* reader, pb::UploadFileResult* out) const {
  // Each call uses a fresh CatalogUpload. Prepare must succeed before Send, and a Prepare error
  // returns without any request.
  CatalogUpload upload;
  if (Err e = upload.Prepare(filename, reader)) return e;
  return upload.Send(ws_, ctx, path, out);
}

Err KnowledgeService::UploadLocalFile(const CallContext& ctx, const std::string& filename, std::istream* reader,
                                      pb::UploadFileResult* out) const {
  // There is no model ID, so the only failures before sending come from Prepare.
  return upload(ctx, std::string(kModels) + "/local-files/upload", filename, reader, out);
}

Err KnowledgeService::UploadModelLocalFile(const CallContext& ctx, const std::string& modelID,
                                           const std::string& filename, std::istream* reader,
                                           pb::UploadFileResult* out) const {
  std::string path;
  // The model path is built first, so a bad model ID fails before the file name or reader is used.
  if (Err e = semanticModelPath(modelID, &path)) return e;
  return upload(ctx, path + "/local-files/upload", filename, reader, out);
}

// ---------------------------------------------------------------------------
// Sources and source jobs

namespace {

// Wraps the selection list under the single key "source_selections"; both preview calls share it,
// so their bodies are identical.
json::Any selectionsRequest(const std::vector<SemanticModelSourceSelectionInput>& selections) {
  json::Any body = json::Any::Map();
  body.Set("source_selections", semanticModelSourceSelectionsBody(selections));
  return body;
}

}  // namespace

Err KnowledgeService::PreviewSourceSelectionCounts(const CallContext& ctx,
                                                   const std::vector<SemanticModelSourceSelectionInput>& selections,
                                                   pb::SemanticModelSourceSelectionPreviewResult* out) const {
  // Selections are not checked here; an empty vector is sent as given.
  json::Any body = selectionsRequest(selections);
  return ws_.Call(ctx, "POST", std::string(kModels) + "/source-selections/preview", &body, out);
}

Err KnowledgeService::PreviewModelSourceSelectionCounts(
    const CallContext& ctx, const std::string& modelID,
    const std::vector<SemanticModelSourceSelectionInput>& selections,
    pb::SemanticModelSourceSelectionPreviewResult* out) const {
  std::string path;
  // The model ID is checked before the body is built, so a bad ID does no body work.
  if (Err e = semanticModelPath(modelID, &path)) return e;
  json::Any body = selectionsRequest(selections);
  return ws_.Call(ctx, "POST", path + "/source-selections/preview", &body, out);
}

Err KnowledgeService::ListSources(const CallContext& ctx, const std::string& modelID,
                                  pb::SemanticModelSourceListResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // Unlike ListSourcesPage, this sends no query.
  return ws_.Call(ctx, "GET", path + "/sources", nullptr, out);
}

Err KnowledgeService::ListSourcesPage(const CallContext& ctx, const std::string& modelID, int64_t page,
                                      int64_t pageSize, pb::SemanticModelSourceListResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // page and pageSize are always added as given; nothing here checks them, so zero or negative
  // values reach the server.
  return ws_.Call(ctx, "GET", withQuery(path + "/sources", {WithPage(page), WithPageSize(pageSize)}), nullptr, out);
}

Err KnowledgeService::CheckSourceExistence(const CallContext& ctx, const std::string& modelID,
                                           const std::optional<std::vector<std::string>>& fileIDs,
                                           const std::optional<std::vector<int64_t>>& tableIDs,
                                           pb::SemanticModelSourceExistenceResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  json::Any body = json::Any::Map();
  // An absent list is sent as JSON null, while a present list, even an empty one, is built by
  // json::StringArray instead.
  body.Set("file_ids", fileIDs ? json::StringArray(*fileIDs) : json::Any::Null());
  // Same rule for table IDs: absent becomes null, and present becomes json::IntArray.
  body.Set("table_ids", tableIDs ? json::IntArray(*tableIDs) : json::Any::Null());
  return ws_.Call(ctx, "POST", path + "/sources/existence", &body, out);
}

Err KnowledgeService::AppendSources(const CallContext& ctx, const std::string& modelID,
                                    const std::vector<SemanticModelSourceInput>& sources,
                                    pb::SemanticModelAppendSourcesResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  json::Any body = json::Any::Map();
  // The sources go under "sources" with no check of their own; the POST is to the same path that
  // ListSources reads with GET.
  body.Set("sources", semanticModelSourcesBody(sources));
  return ws_.Call(ctx, "POST", path + "/sources", &body, out);
}

Err KnowledgeService::BackfillLegacySources(const CallContext& ctx, const std::string& modelID,
                                            pb::SemanticMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // Sends no body; the model in the path is the whole request.
  return ws_.Call(ctx, "POST", path + "/sources/backfill-legacy", nullptr, out);
}

Err KnowledgeService::DeleteSource(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                                   pb::SemanticMutationResult* out) const {
  std::string path;
  // Both the model and source IDs are checked, the model first, before the DELETE.
  if (Err e = semanticModelSourcePath(modelID, sourceID, &path)) return e;
  return ws_.Call(ctx, "DELETE", path, nullptr, out);
}

Err KnowledgeService::GetSourceDocument(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                                        pb::SemanticModelSourceDocument* out,
                                        const std::vector<QueryOption>& options) const {
  std::string path;
  if (Err e = semanticModelSourcePath(modelID, sourceID, &path)) return e;
  // The query from the options is added after the "/document" suffix, so it ends up at the end of
  // the URL.
  return ws_.Call(ctx, "GET", withQuery(path + "/document", options), nullptr, out);
}

Err KnowledgeService::UpdateSourceGovernance(const CallContext& ctx, const std::string& modelID,
                                             const std::string& sourceID, pb::SemanticModelSourceGovernanceResult* out,
                                             const std::vector<SemanticModelSourceGovernanceOption>& options) const {
  std::string path;
  if (Err e = semanticModelSourcePath(modelID, sourceID, &path)) return e;
  // The body depends on the options alone; with no options it is whatever the builder makes of an
  // empty list.
  json::Any body = semanticModelSourceGovernanceBody(options);
  return ws_.Call(ctx, "PATCH", path + "/governance", &body, out);
}

Err KnowledgeService::ListSourceJobs(const CallContext& ctx, const std::string& modelID,
                                     pb::SemanticModelSourceJobListResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // Reads the model's source jobs; no body and no query.
  return ws_.Call(ctx, "GET", path + "/source-jobs", nullptr, out);
}

Err KnowledgeService::ReconcileSourceJobs(const CallContext& ctx, const std::string& modelID,
                                          pb::SemanticMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // A POST with a null body; the model path is the only input.
  return ws_.Call(ctx, "POST", path + "/source-jobs/reconcile", nullptr, out);
}

// ---------------------------------------------------------------------------
// Segments

Err KnowledgeService::ImportInitialSegments(const CallContext& ctx, const std::string& modelID,
                                            const std::string& sourceID, const SemanticModelSegmentBase& base,
                                            pb::SemanticModelSegmentMutationResult* out) const {
  std::string path;
  // The base body carries the versions this mutation starts from, as the header describes.
  if (Err e = semanticModelSourcePath(modelID, sourceID, &path)) return e;
  json::Any body = semanticModelSegmentBaseBody(base);
  return ws_.Call(ctx, "POST", path + "/segments/import-initial", &body, out);
}

Err KnowledgeService::CreateSegment(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                                    const SemanticModelSegmentCreateInput& input,
                                    pb::SemanticModelSegmentMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelSourcePath(modelID, sourceID, &path)) return e;
  // The new segment is posted to the source's "/segments" collection; no segment ID exists yet, so
  // only two IDs are checked.
  json::Any body = semanticModelSegmentCreateBody(input);
  return ws_.Call(ctx, "POST", path + "/segments", &body, out);
}

Err KnowledgeService::UpdateSegment(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                                    const std::string& segmentID, const SemanticModelSegmentUpdateInput& input,
                                    pb::SemanticModelSegmentMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelSegmentPath(modelID, sourceID, segmentID, &path)) return e;
  // This is the only segment call that checks all three IDs before building a body from input
  // rather than base.
  json::Any body = semanticModelSegmentUpdateBody(input);
  return ws_.Call(ctx, "PATCH", path, &body, out);
}

Err KnowledgeService::UpdateSegmentEnabled(const CallContext& ctx, const std::string& modelID,
                                           const std::string& sourceID, const std::string& segmentID,
                                           const SemanticModelSegmentBase& base, bool enabled,
                                           pb::SemanticModelSegmentMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelSegmentPath(modelID, sourceID, segmentID, &path)) return e;
  json::Any body = semanticModelSegmentBaseBody(base);
  // "enabled" is added after the base body is built, and it is sent even when false.
  body.Set("enabled", json::Any::Bool(enabled));
  return ws_.Call(ctx, "PATCH", path + "/enabled", &body, out);
}

Err KnowledgeService::DeleteSegment(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                                    const std::string& segmentID, const SemanticModelSegmentBase& base,
                                    pb::SemanticModelSegmentMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelSegmentPath(modelID, sourceID, segmentID, &path)) return e;
  json::Any body = semanticModelSegmentBaseBody(base);
  // This DELETE carries a body: the base versions travel with the delete request.
  return ws_.Call(ctx, "DELETE", path, &body, out);
}

Err KnowledgeService::ReembedSegments(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                                      const SemanticModelSegmentBase& base,
                                      pb::SemanticModelSegmentMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelSourcePath(modelID, sourceID, &path)) return e;
  json::Any body = semanticModelSegmentBaseBody(base);
  // Re-embedding targets the whole source, so no segment ID is taken.
  return ws_.Call(ctx, "POST", path + "/segments/re-embedding", &body, out);
}

Err KnowledgeService::SetCurrentSegmentVersion(const CallContext& ctx, const std::string& modelID,
                                               const std::string& sourceID, const std::string& versionID,
                                               const SemanticModelSegmentBase& base,
                                               pb::SemanticModelSegmentMutationResult* out) const {
  std::string path;
  if (Err e = semanticModelSourcePath(modelID, sourceID, &path)) return e;
  // The version ID is checked after the model and source; for example,
  // ".../sources/s2/segment-versions/v5" then gets "/current".
  if (Err e = appendID(versionID, "/segment-versions/", &path)) return e;
  json::Any body = semanticModelSegmentBaseBody(base);
  return ws_.Call(ctx, "PATCH", path + "/current", &body, out);
}

// ---------------------------------------------------------------------------
// Entries, import, export and validation

Err KnowledgeService::ListEntries(const CallContext& ctx, const std::string& modelID, pb::SemanticEntryListResult* out,
                                  const std::vector<QueryOption>& options) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // Same query handling as List, on the model's "/entries" path.
  return ws_.Call(ctx, "GET", withQuery(path + "/entries", options), nullptr, out);
}

Err KnowledgeService::CreateEntry(const CallContext& ctx, const std::string& modelID, const SemanticEntryInput& entry,
                                  pb::SemanticEntry* out) const {
  // The entry is validated before the model ID, so an invalid entry is reported even when the
  // model ID is also bad.
  if (Err e = validateSemanticEntry(entry)) return e;
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  json::Any body = semanticEntryBody(entry);
  return ws_.Call(ctx, "POST", path + "/entries", &body, out);
}

Err KnowledgeService::UpdateEntry(const CallContext& ctx, const std::string& modelID, const std::string& entryID,
                                  const SemanticEntryInput& entry, pb::SemanticMutationResult* out) const {
  // Same order as CreateEntry: entry first, then model, then entry ID through semanticEntryPath.
  if (Err e = validateSemanticEntry(entry)) return e;
  std::string path;
  if (Err e = semanticEntryPath(modelID, entryID, &path)) return e;
  json::Any body = semanticEntryBody(entry);
  return ws_.Call(ctx, "PUT", path, &body, out);
}

Err KnowledgeService::DeleteEntry(const CallContext& ctx, const std::string& modelID, const std::string& entryID,
                                  pb::SemanticMutationResult* out) const {
  std::string path;
  if (Err e = semanticEntryPath(modelID, entryID, &path)) return e;
  // No body; the model and entry IDs are both checked before sending.
  return ws_.Call(ctx, "DELETE", path, nullptr, out);
}

Err KnowledgeService::Import(const CallContext& ctx, const std::string& modelID,
                             const std::vector<SemanticEntryInput>& entries, pb::SemanticImportResult* out) const {
  // An empty list fails with ErrEntriesRequired before any entry or ID check.
  if (entries.empty()) return ErrEntriesRequired;
  for (const SemanticEntryInput& entry : entries) {
    // Stops at the first invalid entry and returns its error; later entries are not checked.
    if (Err e = validateSemanticEntry(entry)) return e;
  }
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  json::Any body = semanticImportBody(entries);
  // The body is built only after every entry has passed, so a partial import is never sent.
  return ws_.Call(ctx, "POST", path + "/import", &body, out);
}

Err KnowledgeService::Export(const CallContext& ctx, const std::string& modelID, pb::SemanticExportResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // A GET with no body and no query; a bad model ID returns before the request.
  return ws_.Call(ctx, "GET", path + "/export", nullptr, out);
}

Err KnowledgeService::Validate(const CallContext& ctx, const std::string& modelID,
                               pb::SemanticValidateResult* out) const {
  std::string path;
  if (Err e = semanticModelPath(modelID, &path)) return e;
  // A POST with no body; the server works only from the model named in the path.
  return ws_.Call(ctx, "POST", path + "/validate", nullptr, out);
}

}  // namespace dux::sdk

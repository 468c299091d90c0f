// KnowledgeService: semantic models with their tags, local-file uploads,
// source selections and their counts, sources and their governance, segments
// and their versions, source jobs, entries, import, export and validation.
// Every call is scoped to a workspace; identifiers travel in the path, each
// escaped as one segment, and every argument check comes before the
// workspace check. Only an empty text fails a check: blanks are sent.
#ifndef DUX_SDK_KNOWLEDGE_KNOWLEDGE_H_
#define DUX_SDK_KNOWLEDGE_KNOWLEDGE_H_

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/knowledge/inputs.h"
#include "product/catalog_file.pb.h"
#include "product/semantic.pb.h"

namespace dux::sdk {

class KnowledgeService {
 public:
  KnowledgeService(const Client* client, std::string workspaceID) : ws_(client, std::move(workspaceID)) {}

  // Models and tags.

  /// GET /semantic-models, with the query the options build.
  Err List(const CallContext& ctx, ::tidewell::sdk::product::SemanticModelListResult* out,
           const std::vector<QueryOption>& options = {}) const;
  /// GET /semantic-models/tags, with query.
  Err ListTags(const CallContext& ctx, ::tidewell::sdk::product::SemanticModelTagListResult* out,
               const std::vector<QueryOption>& options = {}) const;
  /// POST /semantic-models (semanticModelBody).
  Err Create(const CallContext& ctx, const std::string& name, ::tidewell::sdk::product::SemanticModelInfo* out,
             const std::vector<SemanticModelOption>& options = {}) const;
  /// GET /semantic-models/{model}
  Err Get(const CallContext& ctx, const std::string& modelID, ::tidewell::sdk::product::SemanticModelInfo* out) const;
  /// PUT /semantic-models/{model} (semanticModelBody). The name is the
  /// model's existing one (renaming is not supported) and is checked first.
  Err Update(const CallContext& ctx, const std::string& modelID, const std::string& name,
             ::tidewell::sdk::product::SemanticMutationResult* out,
             const std::vector<SemanticModelOption>& options = {}) const;
  /// DELETE /semantic-models/{model}
  Err Delete(const CallContext& ctx, const std::string& modelID,
             ::tidewell::sdk::product::SemanticMutationResult* out) const;
  /// POST /semantic-models/create-with-sources (semanticModelWithSourcesBody).
  Err CreateWithSources(const CallContext& ctx, const std::string& name,
                        const std::vector<SemanticModelSourceInput>& sources,
                        ::tidewell::sdk::product::SemanticModelWithSourcesResult* out,
                        const std::vector<SemanticModelWithSourcesOption>& options = {}) const;
  /// POST /semantic-models/create-empty (semanticModelEmptyBody).
  Err CreateEmpty(const CallContext& ctx, const std::string& name,
                  ::tidewell::sdk::product::SemanticModelEmptyResult* out,
                  const std::vector<SemanticModelEmptyOption>& options = {}) const;

  // Uploads: the reader is read whole into a multipart body with one part
  // "file" under filename before the workspace check.

  /// POST /semantic-models/local-files/upload
  Err UploadLocalFile(const CallContext& ctx, const std::string& filename, std::istream* reader,
                      ::tidewell::sdk::product::UploadFileResult* out) const;
  /// POST /semantic-models/{model}/local-files/upload; the model is checked
  /// before the file name.
  Err UploadModelLocalFile(const CallContext& ctx, const std::string& modelID, const std::string& filename,
                           std::istream* reader, ::tidewell::sdk::product::UploadFileResult* out) const;

  // Sources and source jobs.

  /// POST /semantic-models/source-selections/preview {"source_selections": [...]}
  Err PreviewSourceSelectionCounts(const CallContext& ctx,
                                   const std::vector<SemanticModelSourceSelectionInput>& selections,
                                   ::tidewell::sdk::product::SemanticModelSourceSelectionPreviewResult* out) const;
  /// POST /semantic-models/{model}/source-selections/preview
  Err PreviewModelSourceSelectionCounts(const CallContext& ctx, const std::string& modelID,
                                        const std::vector<SemanticModelSourceSelectionInput>& selections,
                                        ::tidewell::sdk::product::SemanticModelSourceSelectionPreviewResult* out) const;
  /// GET /semantic-models/{model}/sources
  Err ListSources(const CallContext& ctx, const std::string& modelID,
                  ::tidewell::sdk::product::SemanticModelSourceListResult* out) const;
  /// GET /semantic-models/{model}/sources?page=&page_size=, both always.
  Err ListSourcesPage(const CallContext& ctx, const std::string& modelID, int64_t page, int64_t pageSize,
                      ::tidewell::sdk::product::SemanticModelSourceListResult* out) const;
  /// POST /semantic-models/{model}/sources/existence with both lists, an
  /// absent one as null.
  Err CheckSourceExistence(const CallContext& ctx, const std::string& modelID,
                           const std::optional<std::vector<std::string>>& fileIDs,
                           const std::optional<std::vector<int64_t>>& tableIDs,
                           ::tidewell::sdk::product::SemanticModelSourceExistenceResult* out) const;
  /// POST /semantic-models/{model}/sources {"sources": [...]}
  Err AppendSources(const CallContext& ctx, const std::string& modelID,
                    const std::vector<SemanticModelSourceInput>& sources,
                    ::tidewell::sdk::product::SemanticModelAppendSourcesResult* out) const;
  /// POST /semantic-models/{model}/sources/backfill-legacy, no body.
  Err BackfillLegacySources(const CallContext& ctx, const std::string& modelID,
                            ::tidewell::sdk::product::SemanticMutationResult* out) const;
  /// DELETE /semantic-models/{model}/sources/{source}
  Err DeleteSource(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                   ::tidewell::sdk::product::SemanticMutationResult* out) const;
  /// GET /semantic-models/{model}/sources/{source}/document, with query.
  Err GetSourceDocument(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                        ::tidewell::sdk::product::SemanticModelSourceDocument* out,
                        const std::vector<QueryOption>& options = {}) const;
  /// PATCH /semantic-models/{model}/sources/{source}/governance with the keys
  /// the options set; {} without options.
  Err UpdateSourceGovernance(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                             ::tidewell::sdk::product::SemanticModelSourceGovernanceResult* out,
                             const std::vector<SemanticModelSourceGovernanceOption>& options = {}) const;
  /// GET /semantic-models/{model}/source-jobs
  Err ListSourceJobs(const CallContext& ctx, const std::string& modelID,
                     ::tidewell::sdk::product::SemanticModelSourceJobListResult* out) const;
  /// POST /semantic-models/{model}/source-jobs/reconcile, no body.
  Err ReconcileSourceJobs(const CallContext& ctx, const std::string& modelID,
                          ::tidewell::sdk::product::SemanticMutationResult* out) const;

  // Segments: each mutation sends the segment version and index version it
  // starts from, unchanged, and returns the whole source document after it.

  /// POST .../sources/{source}/segments/import-initial (base body)
  Err ImportInitialSegments(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                            const SemanticModelSegmentBase& base,
                            ::tidewell::sdk::product::SemanticModelSegmentMutationResult* out) const;
  /// POST .../sources/{source}/segments (semanticModelSegmentCreateBody)
  Err CreateSegment(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                    const SemanticModelSegmentCreateInput& input,
                    ::tidewell::sdk::product::SemanticModelSegmentMutationResult* out) const;
  /// PATCH .../sources/{source}/segments/{segment} (semanticModelSegmentUpdateBody)
  Err UpdateSegment(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                    const std::string& segmentID, const SemanticModelSegmentUpdateInput& input,
                    ::tidewell::sdk::product::SemanticModelSegmentMutationResult* out) const;
  /// PATCH .../sources/{source}/segments/{segment}/enabled (base body and
  /// "enabled", false included)
  Err UpdateSegmentEnabled(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                           const std::string& segmentID, const SemanticModelSegmentBase& base, bool enabled,
                           ::tidewell::sdk::product::SemanticModelSegmentMutationResult* out) const;
  /// DELETE .../sources/{source}/segments/{segment} with the base body.
  Err DeleteSegment(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                    const std::string& segmentID, const SemanticModelSegmentBase& base,
                    ::tidewell::sdk::product::SemanticModelSegmentMutationResult* out) const;
  /// POST .../sources/{source}/segments/re-embedding (base body)
  Err ReembedSegments(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                      const SemanticModelSegmentBase& base,
                      ::tidewell::sdk::product::SemanticModelSegmentMutationResult* out) const;
  /// PATCH .../sources/{source}/segment-versions/{version}/current (base body)
  Err SetCurrentSegmentVersion(const CallContext& ctx, const std::string& modelID, const std::string& sourceID,
                               const std::string& versionID, const SemanticModelSegmentBase& base,
                               ::tidewell::sdk::product::SemanticModelSegmentMutationResult* out) const;

  // Entries, import, export and validation. Entries are checked
  // (validateSemanticEntry) before the IDs.

  /// GET /semantic-models/{model}/entries, with query.
  Err ListEntries(const CallContext& ctx, const std::string& modelID,
                  ::tidewell::sdk::product::SemanticEntryListResult* out,
                  const std::vector<QueryOption>& options = {}) const;
  /// POST /semantic-models/{model}/entries (semanticEntryBody)
  Err CreateEntry(const CallContext& ctx, const std::string& modelID, const SemanticEntryInput& entry,
                  ::tidewell::sdk::product::SemanticEntry* out) const;
  /// PUT /semantic-models/{model}/entries/{entry} (semanticEntryBody)
  Err UpdateEntry(const CallContext& ctx, const std::string& modelID, const std::string& entryID,
                  const SemanticEntryInput& entry, ::tidewell::sdk::product::SemanticMutationResult* out) const;
  /// DELETE /semantic-models/{model}/entries/{entry}
  Err DeleteEntry(const CallContext& ctx, const std::string& modelID, const std::string& entryID,
                  ::tidewell::sdk::product::SemanticMutationResult* out) const;
  /// POST /semantic-models/{model}/import (semanticImportBody): at least one
  /// entry, then each entry in order, then the model ID.
  Err Import(const CallContext& ctx, const std::string& modelID, const std::vector<SemanticEntryInput>& entries,
             ::tidewell::sdk::product::SemanticImportResult* out) const;
  /// GET /semantic-models/{model}/export
  Err Export(const CallContext& ctx, const std::string& modelID,
             ::tidewell::sdk::product::SemanticExportResult* out) const;
  /// POST /semantic-models/{model}/validate, no body.
  Err Validate(const CallContext& ctx, const std::string& modelID,
               ::tidewell::sdk::product::SemanticValidateResult* out) const;

 private:
  Err upload(const CallContext& ctx, const std::string& path, const std::string& filename, std::istream* reader,
             ::tidewell::sdk::product::UploadFileResult* out) const;

  workspaceService ws_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_KNOWLEDGE_KNOWLEDGE_H_

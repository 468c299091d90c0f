// The `semantic-model` group: KnowledgeService on the command line. The
// handlers check nothing of their own: every ID, name, number and decoded
// JSON input goes to the service method as given (an option left out as "",
// 0 or false), whose checks and the server decide.
#include <sstream>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "product-sdk/knowledge/knowledge.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;
using sdk::KnowledgeService;

constexpr char kName[] = "knowledge base name and immutable Catalog database name";

std::string& ModelID(Command& c) { return c.Text("model-id", "modelID"); }
std::string& SourceID(Command& c) { return c.Text("source-id", "sourceID"); }
std::string& SegmentID(Command& c) { return c.Text("segment-id", "segmentID"); }
std::string& EntryID(Command& c) { return c.Text("entry-id", "entryID"); }
bool& ImageIndexEnabled(Command& c) {
  return c.Switch("image-index-enabled", "enable image vector index (image_index_enabled=true)");
}

KnowledgeService Service(const Command& c) { return c.client().Knowledge(c.ws()); }

// The JSON argument read into in by the input's own reader; without one the
// input stays empty.
template <class In>
Err Decode(const Command& c, Err (*read)(const json::Value&, In*), In* in) {
  return c.DecodeJSON([&](const json::Value& v) { return read(v, in); });
}

// --- models and tags ----------------------------------------------------------

Err runKnowledgeServiceList(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::SemanticModelListResult r;
  return c.Result(Service(c).List(c.call(), &r), r);
}

Err runKnowledgeServiceListTags(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::SemanticModelTagListResult r;
  return c.Result(Service(c).ListTags(c.call(), &r), r);
}

Err runKnowledgeServiceCreate(Command& c) {
  auto& name = c.Text("name", kName);
  if (auto e = c.Parse()) return e;
  pb::SemanticModelInfo r;
  return c.Result(Service(c).Create(c.call(), name, &r), r);
}

Err runKnowledgeServiceGet(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticModelInfo r;
  return c.Result(Service(c).Get(c.call(), modelID, &r), r);
}

// The name is sent unchanged; a different one is the server's to refuse.
Err runKnowledgeServiceUpdate(Command& c) {
  auto& modelID = ModelID(c);
  auto& name = c.Text("name", "existing immutable knowledge base and Catalog database name (rename unsupported)");
  if (auto e = c.Parse()) return e;
  pb::SemanticMutationResult r;
  return c.Result(Service(c).Update(c.call(), modelID, name, &r), r);
}

Err runKnowledgeServiceDelete(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticMutationResult r;
  return c.Result(Service(c).Delete(c.call(), modelID, &r), r);
}

Err runKnowledgeServiceCreateWithSources(Command& c) {
  auto& name = c.Text("name", kName);
  auto& imageIndex = ImageIndexEnabled(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::vector<sdk::SemanticModelSourceInput> sources;
  if (auto e = Decode(c, sdk::ReadSemanticModelSourceInputs, &sources)) return e;
  std::vector<sdk::SemanticModelWithSourcesOption> opts;
  if (imageIndex) opts.push_back(sdk::WithSemanticModelWithSourcesImageIndexEnabled(true));
  pb::SemanticModelWithSourcesResult r;
  return c.Result(Service(c).CreateWithSources(c.call(), name, sources, &r, opts), r);
}

Err runKnowledgeServiceCreateEmpty(Command& c) {
  auto& name = c.Text("name", kName);
  auto& description = c.Text("description", "knowledge base description");
  auto& imageIndex = ImageIndexEnabled(c);
  if (auto e = c.Parse()) return e;
  std::vector<sdk::SemanticModelEmptyOption> opts;
  if (!description.empty()) opts.push_back(sdk::WithSemanticModelEmptyDescription(description));
  if (imageIndex) opts.push_back(sdk::WithSemanticModelEmptyImageIndexEnabled(true));
  pb::SemanticModelEmptyResult r;
  return c.Result(Service(c).CreateEmpty(c.call(), name, &r, opts), r);
}

// --- uploads: the JSON argument is the file's content, byte for byte ----------

Err UploadContent(const Command& c, std::istringstream* content) {
  std::optional<std::string> bytes;
  if (auto e = c.JSONBytes(&bytes)) return e;
  content->str(bytes.value_or(""));
  return nullptr;
}

Err runKnowledgeServiceUploadLocalFile(Command& c) {
  auto& filename = c.Text("filename", "filename");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::istringstream content;
  if (auto e = UploadContent(c, &content)) return e;
  pb::UploadFileResult r;
  return c.Result(Service(c).UploadLocalFile(c.call(), filename, &content, &r), r);
}

Err runKnowledgeServiceUploadModelLocalFile(Command& c) {
  auto& modelID = ModelID(c);
  auto& filename = c.Text("filename", "filename");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::istringstream content;
  if (auto e = UploadContent(c, &content)) return e;
  pb::UploadFileResult r;
  return c.Result(Service(c).UploadModelLocalFile(c.call(), modelID, filename, &content, &r), r);
}

// --- sources and source jobs ----------------------------------------------------

Err runKnowledgeServicePreviewSourceSelectionCounts(Command& c) {
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::vector<sdk::SemanticModelSourceSelectionInput> selections;
  if (auto e = Decode(c, sdk::ReadSemanticModelSourceSelectionInputs, &selections)) return e;
  pb::SemanticModelSourceSelectionPreviewResult r;
  return c.Result(Service(c).PreviewSourceSelectionCounts(c.call(), selections, &r), r);
}

Err runKnowledgeServicePreviewModelSourceSelectionCounts(Command& c) {
  auto& modelID = ModelID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::vector<sdk::SemanticModelSourceSelectionInput> selections;
  if (auto e = Decode(c, sdk::ReadSemanticModelSourceSelectionInputs, &selections)) return e;
  pb::SemanticModelSourceSelectionPreviewResult r;
  return c.Result(Service(c).PreviewModelSourceSelectionCounts(c.call(), modelID, selections, &r), r);
}

Err runKnowledgeServiceListSources(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticModelSourceListResult r;
  return c.Result(Service(c).ListSources(c.call(), modelID, &r), r);
}

// Without --page and --page-size the call asks for page 0 of size 0.
Err runKnowledgeServiceListSourcesPage(Command& c) {
  auto& modelID = ModelID(c);
  auto& page = c.Int("page", "page");
  auto& pageSize = c.Int("page-size", "pageSize");
  if (auto e = c.Parse()) return e;
  pb::SemanticModelSourceListResult r;
  return c.Result(Service(c).ListSourcesPage(c.call(), modelID, page, pageSize, &r), r);
}

// A blank --file-i-ds sends "file_ids" as null, while --table-i-ds always
// sends a list: blank gives [], and items that are no integer are dropped.
Err runKnowledgeServiceCheckSourceExistence(Command& c) {
  auto& modelID = ModelID(c);
  auto& fileIDs = c.Text("file-i-ds", "fileIDs (comma-separated)");
  auto& tableIDs = c.Text("table-i-ds", "tableIDs (comma-separated)");
  if (auto e = c.Parse()) return e;
  pb::SemanticModelSourceExistenceResult r;
  return c.Result(
      Service(c).CheckSourceExistence(c.call(), modelID, splitCSV(fileIDs), parseInt64CSV(tableIDs), &r), r);
}

Err runKnowledgeServiceAppendSources(Command& c) {
  auto& modelID = ModelID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::vector<sdk::SemanticModelSourceInput> sources;
  if (auto e = Decode(c, sdk::ReadSemanticModelSourceInputs, &sources)) return e;
  pb::SemanticModelAppendSourcesResult r;
  return c.Result(Service(c).AppendSources(c.call(), modelID, sources, &r), r);
}

Err runKnowledgeServiceBackfillLegacySources(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticMutationResult r;
  return c.Result(Service(c).BackfillLegacySources(c.call(), modelID, &r), r);
}

Err runKnowledgeServiceDeleteSource(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticMutationResult r;
  return c.Result(Service(c).DeleteSource(c.call(), modelID, sourceID, &r), r);
}

Err runKnowledgeServiceGetSourceDocument(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticModelSourceDocument r;
  return c.Result(Service(c).GetSourceDocument(c.call(), modelID, sourceID, &r), r);
}

// No option sets tags, expiry or the enabled state, so the change asked for
// is always empty ({}); those are the SDK's governance options.
Err runKnowledgeServiceUpdateSourceGovernance(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticModelSourceGovernanceResult r;
  return c.Result(Service(c).UpdateSourceGovernance(c.call(), modelID, sourceID, &r), r);
}

Err runKnowledgeServiceListSourceJobs(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticModelSourceJobListResult r;
  return c.Result(Service(c).ListSourceJobs(c.call(), modelID, &r), r);
}

Err runKnowledgeServiceReconcileSourceJobs(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticMutationResult r;
  return c.Result(Service(c).ReconcileSourceJobs(c.call(), modelID, &r), r);
}

// --- segments -------------------------------------------------------------------

Err runKnowledgeServiceImportInitialSegments(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticModelSegmentBase base;
  if (auto e = Decode(c, sdk::ReadSemanticModelSegmentBase, &base)) return e;
  pb::SemanticModelSegmentMutationResult r;
  return c.Result(Service(c).ImportInitialSegments(c.call(), modelID, sourceID, base, &r), r);
}

Err runKnowledgeServiceUpdateSegment(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  auto& segmentID = SegmentID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticModelSegmentUpdateInput input;
  if (auto e = Decode(c, sdk::ReadSemanticModelSegmentUpdateInput, &input)) return e;
  pb::SemanticModelSegmentMutationResult r;
  return c.Result(Service(c).UpdateSegment(c.call(), modelID, sourceID, segmentID, input, &r), r);
}

Err runKnowledgeServiceDeleteSegment(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  auto& segmentID = SegmentID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticModelSegmentBase base;
  if (auto e = Decode(c, sdk::ReadSemanticModelSegmentBase, &base)) return e;
  pb::SemanticModelSegmentMutationResult r;
  return c.Result(Service(c).DeleteSegment(c.call(), modelID, sourceID, segmentID, base, &r), r);
}

Err runKnowledgeServiceCreateSegment(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticModelSegmentCreateInput input;
  if (auto e = Decode(c, sdk::ReadSemanticModelSegmentCreateInput, &input)) return e;
  pb::SemanticModelSegmentMutationResult r;
  return c.Result(Service(c).CreateSegment(c.call(), modelID, sourceID, input, &r), r);
}

// --enabled is always sent: without it the segment is disabled.
Err runKnowledgeServiceUpdateSegmentEnabled(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  auto& segmentID = SegmentID(c);
  auto& enabled = c.Switch("enabled", "enabled");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticModelSegmentBase base;
  if (auto e = Decode(c, sdk::ReadSemanticModelSegmentBase, &base)) return e;
  pb::SemanticModelSegmentMutationResult r;
  return c.Result(Service(c).UpdateSegmentEnabled(c.call(), modelID, sourceID, segmentID, base, enabled, &r), r);
}

Err runKnowledgeServiceReembedSegments(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticModelSegmentBase base;
  if (auto e = Decode(c, sdk::ReadSemanticModelSegmentBase, &base)) return e;
  pb::SemanticModelSegmentMutationResult r;
  return c.Result(Service(c).ReembedSegments(c.call(), modelID, sourceID, base, &r), r);
}

Err runKnowledgeServiceSetCurrentSegmentVersion(Command& c) {
  auto& modelID = ModelID(c);
  auto& sourceID = SourceID(c);
  auto& versionID = c.Text("version-id", "versionID");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticModelSegmentBase base;
  if (auto e = Decode(c, sdk::ReadSemanticModelSegmentBase, &base)) return e;
  pb::SemanticModelSegmentMutationResult r;
  return c.Result(Service(c).SetCurrentSegmentVersion(c.call(), modelID, sourceID, versionID, base, &r), r);
}

// --- entries, import, export and validation ---------------------------------------

Err runKnowledgeServiceListEntries(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticEntryListResult r;
  return c.Result(Service(c).ListEntries(c.call(), modelID, &r), r);
}

Err runKnowledgeServiceCreateEntry(Command& c) {
  auto& modelID = ModelID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticEntryInput entry;
  if (auto e = Decode(c, sdk::ReadSemanticEntryInput, &entry)) return e;
  pb::SemanticEntry r;
  return c.Result(Service(c).CreateEntry(c.call(), modelID, entry, &r), r);
}

Err runKnowledgeServiceUpdateEntry(Command& c) {
  auto& modelID = ModelID(c);
  auto& entryID = EntryID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  sdk::SemanticEntryInput entry;
  if (auto e = Decode(c, sdk::ReadSemanticEntryInput, &entry)) return e;
  pb::SemanticMutationResult r;
  return c.Result(Service(c).UpdateEntry(c.call(), modelID, entryID, entry, &r), r);
}

Err runKnowledgeServiceDeleteEntry(Command& c) {
  auto& modelID = ModelID(c);
  auto& entryID = EntryID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticMutationResult r;
  return c.Result(Service(c).DeleteEntry(c.call(), modelID, entryID, &r), r);
}

Err runKnowledgeServiceImport(Command& c) {
  auto& modelID = ModelID(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::vector<sdk::SemanticEntryInput> entries;
  if (auto e = Decode(c, sdk::ReadSemanticEntryInputs, &entries)) return e;
  pb::SemanticImportResult r;
  return c.Result(Service(c).Import(c.call(), modelID, entries, &r), r);
}

Err runKnowledgeServiceExport(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticExportResult r;
  return c.Result(Service(c).Export(c.call(), modelID, &r), r);
}

Err runKnowledgeServiceValidate(Command& c) {
  auto& modelID = ModelID(c);
  if (auto e = c.Parse()) return e;
  pb::SemanticValidateResult r;
  return c.Result(Service(c).Validate(c.call(), modelID, &r), r);
}

constexpr Row kSemanticModelRows[] = {
    {"list", "List", runKnowledgeServiceList},
    {"list-tags", "ListTags", runKnowledgeServiceListTags},
    {"create", "Create", runKnowledgeServiceCreate},
    {"get", "Get", runKnowledgeServiceGet},
    {"update", "Update", runKnowledgeServiceUpdate},
    {"delete", "Delete", runKnowledgeServiceDelete},
    {"create-with-sources", "CreateWithSources", runKnowledgeServiceCreateWithSources},
    {"create-empty", "CreateEmpty", runKnowledgeServiceCreateEmpty},
    {"upload-local-file", "UploadLocalFile", runKnowledgeServiceUploadLocalFile},
    {"upload-model-local-file", "UploadModelLocalFile", runKnowledgeServiceUploadModelLocalFile},
    {"preview-source-selection-counts", "PreviewSourceSelectionCounts",
     runKnowledgeServicePreviewSourceSelectionCounts},
    {"preview-model-source-selection-counts", "PreviewModelSourceSelectionCounts",
     runKnowledgeServicePreviewModelSourceSelectionCounts},
    {"list-sources", "ListSources", runKnowledgeServiceListSources},
    {"list-sources-page", "ListSourcesPage", runKnowledgeServiceListSourcesPage},
    {"check-source-existence", "CheckSourceExistence", runKnowledgeServiceCheckSourceExistence},
    {"append-sources", "AppendSources", runKnowledgeServiceAppendSources},
    {"backfill-legacy-sources", "BackfillLegacySources", runKnowledgeServiceBackfillLegacySources},
    {"delete-source", "DeleteSource", runKnowledgeServiceDeleteSource},
    {"get-source-document", "GetSourceDocument", runKnowledgeServiceGetSourceDocument},
    {"update-source-governance", "UpdateSourceGovernance", runKnowledgeServiceUpdateSourceGovernance},
    {"import-initial-segments", "ImportInitialSegments", runKnowledgeServiceImportInitialSegments},
    {"update-segment", "UpdateSegment", runKnowledgeServiceUpdateSegment},
    {"delete-segment", "DeleteSegment", runKnowledgeServiceDeleteSegment},
    {"create-segment", "CreateSegment", runKnowledgeServiceCreateSegment},
    {"update-segment-enabled", "UpdateSegmentEnabled", runKnowledgeServiceUpdateSegmentEnabled},
    {"reembed-segments", "ReembedSegments", runKnowledgeServiceReembedSegments},
    {"set-current-segment-version", "SetCurrentSegmentVersion", runKnowledgeServiceSetCurrentSegmentVersion},
    {"list-source-jobs", "ListSourceJobs", runKnowledgeServiceListSourceJobs},
    {"reconcile-source-jobs", "ReconcileSourceJobs", runKnowledgeServiceReconcileSourceJobs},
    {"list-entries", "ListEntries", runKnowledgeServiceListEntries},
    {"create-entry", "CreateEntry", runKnowledgeServiceCreateEntry},
    {"update-entry", "UpdateEntry", runKnowledgeServiceUpdateEntry},
    {"delete-entry", "DeleteEntry", runKnowledgeServiceDeleteEntry},
    {"import", "Import", runKnowledgeServiceImport},
    {"export", "Export", runKnowledgeServiceExport},
    {"validate", "Validate", runKnowledgeServiceValidate},
};

}  // namespace

const Group kSemanticModelGroup{
    .word = "semantic-model",
    .service = "KnowledgeService",
    .summary = "KnowledgeService",
    .rows = kSemanticModelRows,
};

}  // namespace dux::cli

// The `semantic-model` group: KnowledgeService on the command line. The
// words check nothing of their own: every ID, name, number and decoded
// JSON input goes to the service method as given (an option left out as "",
// 0 or false), whose checks and the server decide.
#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/method_word.h"
#include "product-sdk/knowledge/knowledge.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;
using sdk::KnowledgeService;

constexpr Opt kKnowledgeBaseName{"name", "knowledge base name and immutable Catalog database name"};
constexpr Opt kExistingName{"name", "existing immutable knowledge base and Catalog database name (rename unsupported)"};
constexpr Opt kModelID{"model-id", "modelID"};
constexpr Opt kSourceID{"source-id", "sourceID"};
constexpr Opt kSegmentID{"segment-id", "segmentID"};
constexpr Opt kEntryID{"entry-id", "entryID"};
constexpr Opt kPage{"page", "page"};
constexpr Opt kPageSize{"page-size", "pageSize"};
// A blank --file-i-ds sends "file_ids" as null, while --table-i-ds always
// sends a list: blank gives [], and items that are no integer are dropped.
constexpr Opt kFileIDs{"file-i-ds", "fileIDs (comma-separated)"};
constexpr Opt kTableIDs{"table-i-ds", "tableIDs (comma-separated)"};

// The JSON inputs, each read by the input's own reader; without one the
// input stays empty.
constexpr Input kSources{sdk::ReadSemanticModelSourceInputs};
constexpr Input kSelections{sdk::ReadSemanticModelSourceSelectionInputs};
constexpr Input kBase{sdk::ReadSemanticModelSegmentBase};
constexpr Input kSegmentUpdate{sdk::ReadSemanticModelSegmentUpdateInput};
constexpr Input kSegmentCreate{sdk::ReadSemanticModelSegmentCreateInput};
constexpr Input kEntry{sdk::ReadSemanticEntryInput};
constexpr Input kEntries{sdk::ReadSemanticEntryInputs};

KnowledgeService Service(const Command& c) { return c.client().Knowledge(c.ws()); }

bool& ImageIndexEnabled(Command& c) {
  return c.Switch("image-index-enabled", "enable image vector index (image_index_enabled=true)");
}

template <class In>
Err Decode(const Command& c, Err (*read)(const json::Value&, In*), In* in) {
  return c.DecodeJSON([&](const json::Value& v) { return read(v, in); });
}

// --- models -------------------------------------------------------------------

Err runKnowledgeServiceCreateWithSources(Command& c) {
  auto& name = c.Text(kKnowledgeBaseName);
  auto& imageIndex = ImageIndexEnabled(c);
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::vector<sdk::SemanticModelSourceInput> sources;
  if (auto e = Decode(c, sdk::ReadSemanticModelSourceInputs, &sources)) return e;
  std::vector<sdk::SemanticModelWithSourcesOption> opts;
  if (imageIndex) opts.push_back(sdk::WithSemanticModelWithSourcesImageIndexEnabled(true));
  pb::SemanticModelWithSourcesResult r;
  return c.Result(Service(c).CreateWithSources(c.call(r), name, sources, &r, opts), r);
}

Err runKnowledgeServiceCreateEmpty(Command& c) {
  auto& name = c.Text(kKnowledgeBaseName);
  auto& description = c.Text("description", "knowledge base description");
  auto& imageIndex = ImageIndexEnabled(c);
  if (auto e = c.Parse()) return e;
  std::vector<sdk::SemanticModelEmptyOption> opts;
  if (!description.empty()) opts.push_back(sdk::WithSemanticModelEmptyDescription(description));
  if (imageIndex) opts.push_back(sdk::WithSemanticModelEmptyImageIndexEnabled(true));
  pb::SemanticModelEmptyResult r;
  return c.Result(Service(c).CreateEmpty(c.call(r), name, &r, opts), r);
}

using K = KnowledgeService;

constexpr Row kSemanticModelRows[] = {
    {"list", "List", word<&K::List>},
    {"list-tags", "ListTags", word<&K::ListTags>},
    {"create", "Create", word<&K::Create, kKnowledgeBaseName>},
    {"get", "Get", word<&K::Get, kModelID>},
    // The name is sent unchanged; a different one is the server's to refuse.
    {"update", "Update", word<&K::Update, kModelID, kExistingName>},
    {"delete", "Delete", word<&K::Delete, kModelID>},
    {"create-with-sources", "CreateWithSources", runKnowledgeServiceCreateWithSources},
    {"create-empty", "CreateEmpty", runKnowledgeServiceCreateEmpty},
    // The JSON argument is the file's content, byte for byte.
    {"upload-local-file", "UploadLocalFile", word<&K::UploadLocalFile, kFilename, kRawInput>},
    {"upload-model-local-file", "UploadModelLocalFile", word<&K::UploadModelLocalFile, kModelID, kFilename, kRawInput>},
    {"preview-source-selection-counts", "PreviewSourceSelectionCounts",
     word<&K::PreviewSourceSelectionCounts, kSelections>},
    {"preview-model-source-selection-counts", "PreviewModelSourceSelectionCounts",
     word<&K::PreviewModelSourceSelectionCounts, kModelID, kSelections>},
    {"list-sources", "ListSources", word<&K::ListSources, kModelID>},
    // Without --page and --page-size the call asks for page 0 of size 0.
    {"list-sources-page", "ListSourcesPage", word<&K::ListSourcesPage, kModelID, kPage, kPageSize>},
    {"check-source-existence", "CheckSourceExistence", word<&K::CheckSourceExistence, kModelID, kFileIDs, kTableIDs>},
    {"append-sources", "AppendSources", word<&K::AppendSources, kModelID, kSources>},
    {"backfill-legacy-sources", "BackfillLegacySources", word<&K::BackfillLegacySources, kModelID>},
    {"delete-source", "DeleteSource", word<&K::DeleteSource, kModelID, kSourceID>},
    {"get-source-document", "GetSourceDocument", word<&K::GetSourceDocument, kModelID, kSourceID>},
    // No option sets tags, expiry or the enabled state, so the change asked
    // for is always empty ({}); those are the SDK's governance options.
    {"update-source-governance", "UpdateSourceGovernance", word<&K::UpdateSourceGovernance, kModelID, kSourceID>},
    {"import-initial-segments", "ImportInitialSegments", word<&K::ImportInitialSegments, kModelID, kSourceID, kBase>},
    {"update-segment", "UpdateSegment", word<&K::UpdateSegment, kModelID, kSourceID, kSegmentID, kSegmentUpdate>},
    {"delete-segment", "DeleteSegment", word<&K::DeleteSegment, kModelID, kSourceID, kSegmentID, kBase>},
    {"create-segment", "CreateSegment", word<&K::CreateSegment, kModelID, kSourceID, kSegmentCreate>},
    // --enabled is always sent: without it the segment is disabled.
    {"update-segment-enabled", "UpdateSegmentEnabled",
     word<&K::UpdateSegmentEnabled, kModelID, kSourceID, kSegmentID, kBase, kEnabled>},
    {"reembed-segments", "ReembedSegments", word<&K::ReembedSegments, kModelID, kSourceID, kBase>},
    {"set-current-segment-version", "SetCurrentSegmentVersion",
     word<&K::SetCurrentSegmentVersion, kModelID, kSourceID, kVersionID, kBase>},
    {"list-source-jobs", "ListSourceJobs", word<&K::ListSourceJobs, kModelID>},
    {"reconcile-source-jobs", "ReconcileSourceJobs", word<&K::ReconcileSourceJobs, kModelID>},
    {"list-entries", "ListEntries", word<&K::ListEntries, kModelID>},
    {"create-entry", "CreateEntry", word<&K::CreateEntry, kModelID, kEntry>},
    {"update-entry", "UpdateEntry", word<&K::UpdateEntry, kModelID, kEntryID, kEntry>},
    {"delete-entry", "DeleteEntry", word<&K::DeleteEntry, kModelID, kEntryID>},
    {"import", "Import", word<&K::Import, kModelID, kEntries>},
    {"export", "Export", word<&K::Export, kModelID>},
    {"validate", "Validate", word<&K::Validate, kModelID>},
};

}  // namespace

const Group kSemanticModelGroup = ServiceGroup("semantic-model", "KnowledgeService", kSemanticModelRows);

}  // namespace dux::cli

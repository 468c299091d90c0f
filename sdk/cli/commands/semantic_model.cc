// The `semantic-model` group: KnowledgeService on the command line. The
// handlers check nothing of their own: every ID, name, number and decoded
// JSON input goes to the service method as given (an option left out as "",
// 0 or false), whose checks and the server decide.
#include <istream>
#include <memory>
#include <tuple>
#include <type_traits>

#include "cli/commands/group.h"
#include "cli/commands/groups.h"
#include "cli/commands/io.h"
#include "product-sdk/knowledge/knowledge.h"

namespace dux::cli {
namespace {

namespace pb = ::tidewell::sdk::product;
using sdk::KnowledgeService;

constexpr char kName[] = "knowledge base name and immutable Catalog database name";

std::string& Name(Command& c) { return c.Text("name", kName); }
std::string& ExistingName(Command& c) {
  return c.Text("name", "existing immutable knowledge base and Catalog database name (rename unsupported)");
}
std::string& Filename(Command& c) { return c.Text("filename", "filename"); }
std::string& ModelID(Command& c) { return c.Text("model-id", "modelID"); }
std::string& SourceID(Command& c) { return c.Text("source-id", "sourceID"); }
std::string& SegmentID(Command& c) { return c.Text("segment-id", "segmentID"); }
std::string& EntryID(Command& c) { return c.Text("entry-id", "entryID"); }
std::string& VersionID(Command& c) { return c.Text("version-id", "versionID"); }
int64_t& Page(Command& c) { return c.Int("page", "page"); }
int64_t& PageSize(Command& c) { return c.Int("page-size", "pageSize"); }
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

// --- shared shapes: the options in order, the JSON input if any, the call --------

// Calls method with the arguments, and no options where it takes them. The
// record it fills (the last argument) is only printed.
template <auto method, class... A>
Err Call(const Command& c, const sdk::CallContext& ctx, const A&... a) {
  const KnowledgeService s = Service(c);
  if constexpr (std::is_invocable_v<decltype(method), const KnowledgeService&, sdk::CallContext, const A&...>) {
    return (s.*method)(ctx, a...);
  } else {
    return (s.*method)(ctx, a..., {});
  }
}

// A word whose options are each passed to the call in the order defined,
// then the record it fills.
template <class Record, auto method, auto... ids>
Err runOptions(Command& c) {
  std::tuple<decltype(ids(c))...> args{ids(c)...};
  if (auto e = c.Parse()) return e;
  Record r;
  return c.Result(std::apply([&](const auto&... id) { return Call<method>(c, c.call(r), id..., &r); }, args), r);
}

// As runOptions, with the JSON argument read by read and passed after them.
template <class Record, auto method, class In, Err (*read)(const json::Value&, In*), auto... ids>
Err runInput(Command& c) {
  std::tuple<decltype(ids(c))...> args{ids(c)...};
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  In in;
  if (auto e = Decode(c, read, &in)) return e;
  Record r;
  return c.Result(
      std::apply([&](const auto&... id) { return Call<method>(c, c.call(r), id..., in, &r); }, args), r);
}

// --- models -------------------------------------------------------------------

Err runKnowledgeServiceCreateWithSources(Command& c) {
  auto& name = Name(c);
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
  auto& name = Name(c);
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

template <auto method, auto... ids>
Err runUpload(Command& c) {
  std::tuple<decltype(ids(c))...> args{ids(c)...};
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::unique_ptr<std::istream> content;
  if (auto e = c.RawJSON(&content)) return e;
  pb::UploadFileResult r;
  return c.Result(
      std::apply([&](const auto&... id) { return Call<method>(c, c.call(r), id..., content.get(), &r); }, args),
      r);
}

// --- sources --------------------------------------------------------------------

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

// --- segments -------------------------------------------------------------------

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

using K = KnowledgeService;
using Sources = std::vector<sdk::SemanticModelSourceInput>;
using Selections = std::vector<sdk::SemanticModelSourceSelectionInput>;
using Base = sdk::SemanticModelSegmentBase;
using Entry = sdk::SemanticEntryInput;
using Entries = std::vector<sdk::SemanticEntryInput>;
using Mutation = pb::SemanticMutationResult;
using SegmentMutation = pb::SemanticModelSegmentMutationResult;
constexpr auto kReadBase = sdk::ReadSemanticModelSegmentBase;

constexpr Row kSemanticModelRows[] = {
    {"list", "List", runOptions<pb::SemanticModelListResult, &K::List>},
    {"list-tags", "ListTags", runOptions<pb::SemanticModelTagListResult, &K::ListTags>},
    {"create", "Create", runOptions<pb::SemanticModelInfo, &K::Create, Name>},
    {"get", "Get", runOptions<pb::SemanticModelInfo, &K::Get, ModelID>},
    // The name is sent unchanged; a different one is the server's to refuse.
    {"update", "Update", runOptions<Mutation, &K::Update, ModelID, ExistingName>},
    {"delete", "Delete", runOptions<Mutation, &K::Delete, ModelID>},
    {"create-with-sources", "CreateWithSources", runKnowledgeServiceCreateWithSources},
    {"create-empty", "CreateEmpty", runKnowledgeServiceCreateEmpty},
    {"upload-local-file", "UploadLocalFile", runUpload<&K::UploadLocalFile, Filename>},
    {"upload-model-local-file", "UploadModelLocalFile", runUpload<&K::UploadModelLocalFile, ModelID, Filename>},
    {"preview-source-selection-counts", "PreviewSourceSelectionCounts",
     runInput<pb::SemanticModelSourceSelectionPreviewResult, &K::PreviewSourceSelectionCounts, Selections,
              sdk::ReadSemanticModelSourceSelectionInputs>},
    {"preview-model-source-selection-counts", "PreviewModelSourceSelectionCounts",
     runInput<pb::SemanticModelSourceSelectionPreviewResult, &K::PreviewModelSourceSelectionCounts, Selections,
              sdk::ReadSemanticModelSourceSelectionInputs, ModelID>},
    {"list-sources", "ListSources", runOptions<pb::SemanticModelSourceListResult, &K::ListSources, ModelID>},
    // Without --page and --page-size the call asks for page 0 of size 0.
    {"list-sources-page", "ListSourcesPage",
     runOptions<pb::SemanticModelSourceListResult, &K::ListSourcesPage, ModelID, Page, PageSize>},
    {"check-source-existence", "CheckSourceExistence", runKnowledgeServiceCheckSourceExistence},
    {"append-sources", "AppendSources",
     runInput<pb::SemanticModelAppendSourcesResult, &K::AppendSources, Sources, sdk::ReadSemanticModelSourceInputs,
              ModelID>},
    {"backfill-legacy-sources", "BackfillLegacySources", runOptions<Mutation, &K::BackfillLegacySources, ModelID>},
    {"delete-source", "DeleteSource", runOptions<Mutation, &K::DeleteSource, ModelID, SourceID>},
    {"get-source-document", "GetSourceDocument",
     runOptions<pb::SemanticModelSourceDocument, &K::GetSourceDocument, ModelID, SourceID>},
    // No option sets tags, expiry or the enabled state, so the change asked
    // for is always empty ({}); those are the SDK's governance options.
    {"update-source-governance", "UpdateSourceGovernance",
     runOptions<pb::SemanticModelSourceGovernanceResult, &K::UpdateSourceGovernance, ModelID, SourceID>},
    {"import-initial-segments", "ImportInitialSegments",
     runInput<SegmentMutation, &K::ImportInitialSegments, Base, kReadBase, ModelID, SourceID>},
    {"update-segment", "UpdateSegment",
     runInput<SegmentMutation, &K::UpdateSegment, sdk::SemanticModelSegmentUpdateInput,
              sdk::ReadSemanticModelSegmentUpdateInput, ModelID, SourceID, SegmentID>},
    {"delete-segment", "DeleteSegment",
     runInput<SegmentMutation, &K::DeleteSegment, Base, kReadBase, ModelID, SourceID, SegmentID>},
    {"create-segment", "CreateSegment",
     runInput<SegmentMutation, &K::CreateSegment, sdk::SemanticModelSegmentCreateInput,
              sdk::ReadSemanticModelSegmentCreateInput, ModelID, SourceID>},
    {"update-segment-enabled", "UpdateSegmentEnabled", runKnowledgeServiceUpdateSegmentEnabled},
    {"reembed-segments", "ReembedSegments",
     runInput<SegmentMutation, &K::ReembedSegments, Base, kReadBase, ModelID, SourceID>},
    {"set-current-segment-version", "SetCurrentSegmentVersion",
     runInput<SegmentMutation, &K::SetCurrentSegmentVersion, Base, kReadBase, ModelID, SourceID, VersionID>},
    {"list-source-jobs", "ListSourceJobs", runOptions<pb::SemanticModelSourceJobListResult, &K::ListSourceJobs, ModelID>},
    {"reconcile-source-jobs", "ReconcileSourceJobs", runOptions<Mutation, &K::ReconcileSourceJobs, ModelID>},
    {"list-entries", "ListEntries", runOptions<pb::SemanticEntryListResult, &K::ListEntries, ModelID>},
    {"create-entry", "CreateEntry",
     runInput<pb::SemanticEntry, &K::CreateEntry, Entry, sdk::ReadSemanticEntryInput, ModelID>},
    {"update-entry", "UpdateEntry",
     runInput<Mutation, &K::UpdateEntry, Entry, sdk::ReadSemanticEntryInput, ModelID, EntryID>},
    {"delete-entry", "DeleteEntry", runOptions<Mutation, &K::DeleteEntry, ModelID, EntryID>},
    {"import", "Import",
     runInput<pb::SemanticImportResult, &K::Import, Entries, sdk::ReadSemanticEntryInputs, ModelID>},
    {"export", "Export", runOptions<pb::SemanticExportResult, &K::Export, ModelID>},
    {"validate", "Validate", runOptions<pb::SemanticValidateResult, &K::Validate, ModelID>},
};

}  // namespace

const Group kSemanticModelGroup{
    .word = "semantic-model",
    .service = "KnowledgeService",
    .summary = "KnowledgeService",
    .rows = kSemanticModelRows,
};

}  // namespace dux::cli

/*
 * Moves knowledge inputs between two forms. The Read* functions fill input structs from a parsed
 * JSON value by handing a plain::Reader a list of field bindings that point into the target. The
 * *Body functions turn inputs and applied call options into json::Any maps for requests. The bind*
 * helpers serve both the single and the list readers, and bindBase serves the create and update
 * inputs through their common base. Bindings hold pointers into the struct being read, so that
 * struct must stay alive until the Reader has used them.
 */
#include "product-sdk/knowledge/inputs.h"

#include "product-sdk/options.h"
#include "product-sdk/plain.h"
#include "product-sdk/request_body.h"

namespace dux::sdk {
namespace {

using json::Any;

using options_internal::applied;

template <class T, class Encode>
void setNonEmpty(Any& body, const char* key, const std::optional<std::vector<T>>& list, Encode encode) {
  // An absent list and an empty one are both left out; encode builds the JSON array.
  if (list && !list->empty()) body.Set(key, encode(*list));
}

// These inputs name a number by its literal wherever it is of the wrong kind.
constexpr plain::ReadOptions kReadOptions{.number_literals = true};

// Taking the base by reference lets the create and update readers start from these two fields and
// append their own.
std::vector<plain::Field> bindBase(SemanticModelSegmentBase& b) {
  return {plain::Text("BaseSegmentVersionID", &b.BaseSegmentVersionID),
          plain::Int64("BaseIndexVersion", &b.BaseIndexVersion)};
}

// The three texts of a segment, given or absent.
template <class Segment>
void bindSegmentTexts(std::vector<plain::Field>& f, Segment& s) {
  f.push_back(plain::OptText("Content", &s.Content));
  f.push_back(plain::OptText("OCRText", &s.OCRText));
  f.push_back(plain::OptText("ImageDescription", &s.ImageDescription));
}

template <class Segment>
void setSegmentTexts(Any& body, const Segment& s) {
  body.SetGiven({{"content", &s.Content}, {"ocr_text", &s.OCRText}, {"image_description", &s.ImageDescription}});
}

std::vector<plain::Field> bindSource(SemanticModelSourceInput& s) {
  return {plain::Text("SourceType", &s.SourceType), plain::Text("FileName", &s.FileName),
          plain::Text("UploadKind", &s.UploadKind), plain::Text("TableConfig", &s.TableConfig),
          plain::Text("FileID", &s.FileID),         plain::Int64("VolumeID", &s.VolumeID),
          plain::Int64("TableID", &s.TableID)};
}

std::vector<plain::Field> bindSelection(SemanticModelSourceSelectionInput& s) {
  // The Filters reader captures this pointer and runs when the Reader reaches that member, so s
  // must outlive the returned fields.
  SemanticModelSourceSelectionFilters* filters = &s.Filters;
  return {
      plain::Text("Kind", &s.Kind), plain::Int64("DatabaseID", &s.DatabaseID), plain::Int64("VolumeID", &s.VolumeID),
      plain::Bool("AllSelected", &s.AllSelected), plain::Int64s("SelectedTableIDs", &s.SelectedTableIDs),
      plain::Int64s("ExcludedTableIDs", &s.ExcludedTableIDs), plain::Texts("SelectedFileIDs", &s.SelectedFileIDs),
      plain::Texts("ExcludedFileIDs", &s.ExcludedFileIDs),
      // Its members' error texts name the filters alone, not the path to them.
      plain::Struct("Filters", [filters](const json::Value& v, plain::Reader& r) -> Err {
        static constexpr std::string_view kType = "SemanticModelSourceSelectionFilters";
        // Null and objects pass; any other kind is a type error naming the filters type.
        if (!v.is_null() && !v.is_object()) return r.TypeError(v, kType);
        plain::Reader inner(r.source(), r.options());
        return inner.Object(v, kType,
                            {plain::Text("TableName", &filters->TableName), plain::Text("FileName", &filters->FileName),
                             plain::Texts("FileExt", &filters->FileExt)});
      })};
}

std::vector<plain::Field> bindEntry(SemanticEntryInput& e) {
  return {plain::Text("Kind", &e.Kind), plain::Text("Key", &e.Key), plain::Texts("Tables", &e.Tables),
          plain::Free("Spec", &e.Spec)};
}

Err readInput(const json::Value& v, std::string_view type, const std::vector<plain::Field>& fields) {
  // The type name is used in error texts for this object.
  plain::Reader r("", kReadOptions);
  return r.Object(v, type, fields);
}

template <class T>
Err readList(const json::Value& v, std::string_view type, std::vector<T>* out, std::vector<plain::Field> (*bind)(T&)) {
  plain::Reader r("", kReadOptions);
  std::optional<std::vector<T>> list;
  // The list as a whole is named "[]" plus the type, as in []SemanticEntryInput, and each element
  // by the type alone.
  Err e = plain::ReadList<T>(v, r, "[]" + std::string(type), &list,
                             [type, bind](const json::Value& item, plain::Reader& ir, T* element) {
                               return ir.Object(item, type, bind(*element));
                             });
  if (e) return e;
  *out = list.value_or(std::vector<T>{});
  return nullptr;
}

}  // namespace

Err validateSemanticEntry(const SemanticEntryInput& entry) {
  // Checks return at the first failure, so an entry missing both Kind and Key reports only Kind.
  if (entry.Kind.empty()) return ErrKindRequired;
  if (entry.Key.empty()) return ErrKeyRequired;
  // Only a null Spec counts as missing; {}, 0 and "" pass.
  if (entry.Spec.kind() == Any::Kind::kNull) return ErrSpecRequired;
  return nullptr;
}

Err SemanticEntryInput::Validate() const { return validateSemanticEntry(*this); }

Err ReadSemanticModelSourceInputs(const json::Value& v, std::vector<SemanticModelSourceInput>* out) {
  return readList(v, "SemanticModelSourceInput", out, bindSource);
}

Err ReadSemanticModelSourceSelectionInputs(const json::Value& v, std::vector<SemanticModelSourceSelectionInput>* out) {
  return readList(v, "SemanticModelSourceSelectionInput", out, bindSelection);
}

Err ReadSemanticModelSegmentBase(const json::Value& v, SemanticModelSegmentBase* out) {
  return readInput(v, "SemanticModelSegmentBase", bindBase(*out));
}

Err ReadSemanticModelSegmentCreateInput(const json::Value& v, SemanticModelSegmentCreateInput* out) {
  std::vector<plain::Field> f = bindBase(*out);
  f.push_back(plain::Text("Level", &out->Level));
  bindSegmentTexts(f, *out);
  f.push_back(plain::Text("ImageFileID", &out->ImageFileID));
  f.push_back(plain::Text("PageImageFileID", &out->PageImageFileID));
  f.push_back(plain::Free("BBox", &out->BBox));
  f.push_back(plain::Free("Metadata", &out->Metadata));
  return readInput(v, "SemanticModelSegmentCreateInput", f);
}

Err ReadSemanticModelSegmentUpdateInput(const json::Value& v, SemanticModelSegmentUpdateInput* out) {
  std::vector<plain::Field> f = bindBase(*out);
  bindSegmentTexts(f, *out);
  return readInput(v, "SemanticModelSegmentUpdateInput", f);
}

Err ReadSemanticEntryInput(const json::Value& v, SemanticEntryInput* out) {
  return readInput(v, "SemanticEntryInput", bindEntry(*out));
}

Err ReadSemanticEntryInputs(const json::Value& v, std::vector<SemanticEntryInput>* out) {
  return readList(v, "SemanticEntryInput", out, bindEntry);
}

// ---------------------------------------------------------------------------
// Options

SemanticModelSourceGovernanceOption WithSemanticModelSourceGovernanceClearExpiresAt() {
  // A flag rather than a value, so it takes effect wherever it stands among the options.
  return [](semanticModelSourceGovernanceOptions& o) { o.clearExpiresAt = true; };
}

// ---------------------------------------------------------------------------
// Bodies

Any semanticModelBody(const std::string& name, const std::vector<SemanticModelOption>& opts) {
  auto o = applied<semanticModelOptions>(opts);
  Any body = textBody({{"name", &name}});
  body.SetGiven({{"description", &o.description}, {"tables", &o.tables}, {"files", &o.files}});
  return body;
}

Any semanticModelWithSourcesBody(const std::string& name, const std::vector<SemanticModelSourceInput>& sources,
                                 const std::vector<SemanticModelWithSourcesOption>& opts) {
  auto o = applied<semanticModelWithSourcesOptions>(opts);
  Any body = textBody({{"name", &name}});
  // sources is set even when the list is empty.
  body.Set("sources", semanticModelSourcesBody(sources));
  body.SetGiven({{"description", &o.description}, {"files", &o.files}, {"image_index_enabled", &o.imageIndexEnabled}});
  return body;
}

Any semanticModelEmptyBody(const std::string& name, const std::vector<SemanticModelEmptyOption>& opts) {
  auto o = applied<semanticModelEmptyOptions>(opts);
  Any body = textBody({{"name", &name}});
  body.SetText("description", o.description);
  body.SetBool("image_index_enabled", o.imageIndexEnabled);
  return body;
}

Any semanticModelSourcesBody(const std::vector<SemanticModelSourceInput>& sources) {
  return json::ArrayOf(sources, [](const SemanticModelSourceInput& s) {
    Any item = textBody({{"source_type", &s.SourceType}});
    item.SetGiven({{"file_name", &s.FileName},
                   {"upload_kind", &s.UploadKind},
                   {"table_config", &s.TableConfig},
                   {"file_id", &s.FileID},
                   {"volume_id", &s.VolumeID},
                   {"table_id", &s.TableID}});
    return item;
  });
}

Any semanticModelSourceSelectionsBody(const std::vector<SemanticModelSourceSelectionInput>& selections) {
  return json::ArrayOf(selections, [](const SemanticModelSourceSelectionInput& s) {
    Any item = textBody({{"kind", &s.Kind}});
    item.Set("all_selected", Any::Bool(s.AllSelected));
    item.SetNonZero("database_id", s.DatabaseID);
    item.SetNonZero("volume_id", s.VolumeID);
    setNonEmpty(item, "selected_table_ids", s.SelectedTableIDs, json::IntArray);
    setNonEmpty(item, "excluded_table_ids", s.ExcludedTableIDs, json::IntArray);
    setNonEmpty(item, "selected_file_ids", s.SelectedFileIDs, json::StringArray);
    setNonEmpty(item, "excluded_file_ids", s.ExcludedFileIDs, json::StringArray);
    // Filters are built apart and attached only when at least one key went in, so all-empty
    // filters leave the key out.
    Any filters = Any::Map();
    filters.SetNonEmpty("table_name", s.Filters.TableName);
    filters.SetNonEmpty("file_name", s.Filters.FileName);
    setNonEmpty(filters, "file_ext", s.Filters.FileExt, json::StringArray);
    if (!filters.members().empty()) item.Set("filters", std::move(filters));
    return item;
  });
}

Any semanticModelSourceGovernanceBody(const std::vector<SemanticModelSourceGovernanceOption>& opts) {
  auto o = applied<semanticModelSourceGovernanceOptions>(opts);
  Any body = Any::Map();
  // Two levels: unset leaves the key out, set with no list sends null, set with a list sends its
  // strings.
  if (o.tags) body.Set("tags", *o.tags ? json::StringArray(**o.tags) : Any::Null());
  // The clear flag is tested first, so it overrides any expiry set by another option.
  if (o.clearExpiresAt) {
    body.Set("expires_at", Any::Null());
  } else if (o.expiresAt) {
    body.Set("expires_at", Any::Int(*o.expiresAt));
  }
  body.SetBool("enabled", o.enabled);
  body.SetBool("force_enabled_after_expiry", o.forceEnabledAfterExpiry);
  return body;
}

Any semanticModelSegmentBaseBody(const SemanticModelSegmentBase& base) {
  Any body = textBody({{"base_segment_version_id", &base.BaseSegmentVersionID}});
  // base_index_version is set even when it is 0.
  body.Set("base_index_version", Any::Int(base.BaseIndexVersion));
  return body;
}

Any semanticModelSegmentCreateBody(const SemanticModelSegmentCreateInput& input) {
  // Create and update bodies both start from the base body, so both base keys are always present.
  Any body = semanticModelSegmentBaseBody(input);
  body.SetNonEmpty("level", input.Level);
  setSegmentTexts(body, input);
  body.SetGiven({{"image_file_id", &input.ImageFileID},
                 {"page_image_file_id", &input.PageImageFileID},
                 {"bbox", &input.BBox},
                 {"metadata", &input.Metadata}});
  return body;
}

Any semanticModelSegmentUpdateBody(const SemanticModelSegmentUpdateInput& input) {
  Any body = semanticModelSegmentBaseBody(input);
  setSegmentTexts(body, input);
  return body;
}

Any semanticEntryBody(const SemanticEntryInput& entry) {
  Any body = textBody({{"kind", &entry.Kind}, {"key", &entry.Key}});
  // spec is set whatever its value, unlike tables.
  body.Set("spec", entry.Spec);
  setNonEmpty(body, "tables", entry.Tables, json::StringArray);
  return body;
}

Any semanticImportBody(const std::vector<SemanticEntryInput>& entries) {
  Any body = Any::Map();
  // entries is always present, [] for an empty list.
  body.Set("entries", json::ArrayOf(entries, semanticEntryBody));
  return body;
}

}  // namespace dux::sdk

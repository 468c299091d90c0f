#include "product-sdk/knowledge/inputs.h"

#include "product-sdk/plain_struct.h"

namespace dux::sdk {
namespace {

using json::Any;
using json::PlainStruct;

template <class Options, class Option>
Options apply(const std::vector<Option>& opts) {
  Options o;
  for (const auto& f : opts) {
    if (f) f(o);
  }
  return o;
}

// An option that sets one field of its options record to value.
template <auto field, class T>
auto setField(T value) {
  return [value = std::move(value)](auto& o) { o.*field = value; };
}

template <class T, class Encode>
void setNonEmpty(Any& body, const char* key, const std::optional<std::vector<T>>& list, Encode encode) {
  if (list && !list->empty()) body.Set(key, encode(*list));
}

PlainStruct bindBase(std::string type, SemanticModelSegmentBase& b) {
  return PlainStruct(std::move(type))
      .Text("BaseSegmentVersionID", &b.BaseSegmentVersionID)
      .Int64("BaseIndexVersion", &b.BaseIndexVersion);
}

// The three texts of a segment, given or absent.
template <class Segment>
PlainStruct& bindSegmentTexts(PlainStruct& p, Segment& s) {
  return p.OptionalText("Content", &s.Content)
      .OptionalText("OCRText", &s.OCRText)
      .OptionalText("ImageDescription", &s.ImageDescription);
}

template <class Segment>
void setSegmentTexts(Any& body, const Segment& s) {
  body.SetText("content", s.Content);
  body.SetText("ocr_text", s.OCRText);
  body.SetText("image_description", s.ImageDescription);
}

PlainStruct bindSource(SemanticModelSourceInput& s) {
  return PlainStruct("SemanticModelSourceInput")
      .Text("SourceType", &s.SourceType)
      .Text("FileName", &s.FileName)
      .Text("UploadKind", &s.UploadKind)
      .Text("TableConfig", &s.TableConfig)
      .Text("FileID", &s.FileID)
      .Int64("VolumeID", &s.VolumeID)
      .Int64("TableID", &s.TableID);
}

PlainStruct bindSelection(SemanticModelSourceSelectionInput& s) {
  return PlainStruct("SemanticModelSourceSelectionInput")
      .Text("Kind", &s.Kind)
      .Int64("DatabaseID", &s.DatabaseID)
      .Int64("VolumeID", &s.VolumeID)
      .Bool("AllSelected", &s.AllSelected)
      .Int64s("SelectedTableIDs", &s.SelectedTableIDs)
      .Int64s("ExcludedTableIDs", &s.ExcludedTableIDs)
      .Texts("SelectedFileIDs", &s.SelectedFileIDs)
      .Texts("ExcludedFileIDs", &s.ExcludedFileIDs)
      .Nested("Filters", PlainStruct("SemanticModelSourceSelectionFilters")
                             .Text("TableName", &s.Filters.TableName)
                             .Text("FileName", &s.Filters.FileName)
                             .Texts("FileExt", &s.Filters.FileExt));
}

PlainStruct bindEntry(SemanticEntryInput& e) {
  return PlainStruct("SemanticEntryInput")
      .Text("Kind", &e.Kind)
      .Text("Key", &e.Key)
      .Texts("Tables", &e.Tables)
      .Free("Spec", &e.Spec);
}

template <class T, class Bind>
Err readList(const json::Value& v, std::string_view type, std::vector<T>* out, Bind bind) {
  std::optional<std::vector<T>> list;
  if (Err e = json::ReadPlainList(v, type, &list, bind)) return e;
  *out = list.value_or(std::vector<T>{});
  return nullptr;
}

}  // namespace

Err validateSemanticEntry(const SemanticEntryInput& entry) {
  if (entry.Kind.empty()) return ErrKindRequired;
  if (entry.Key.empty()) return ErrKeyRequired;
  if (entry.Spec.kind() == Any::Kind::kNull) return ErrSpecRequired;
  return nullptr;
}

Err SemanticEntryInput::Validate() const { return validateSemanticEntry(*this); }

Err ReadSemanticModelSourceInputs(const json::Value& v, std::vector<SemanticModelSourceInput>* out) {
  return readList(v, "SemanticModelSourceInput", out, bindSource);
}

Err ReadSemanticModelSourceSelectionInputs(const json::Value& v,
                                           std::vector<SemanticModelSourceSelectionInput>* out) {
  return readList(v, "SemanticModelSourceSelectionInput", out, bindSelection);
}

Err ReadSemanticModelSegmentBase(const json::Value& v, SemanticModelSegmentBase* out) {
  return bindBase("SemanticModelSegmentBase", *out).Read(v);
}

Err ReadSemanticModelSegmentCreateInput(const json::Value& v, SemanticModelSegmentCreateInput* out) {
  PlainStruct p = bindBase("SemanticModelSegmentCreateInput", *out);
  return bindSegmentTexts(p.Text("Level", &out->Level), *out)
      .Text("ImageFileID", &out->ImageFileID)
      .Text("PageImageFileID", &out->PageImageFileID)
      .Free("BBox", &out->BBox)
      .Free("Metadata", &out->Metadata)
      .Read(v);
}

Err ReadSemanticModelSegmentUpdateInput(const json::Value& v, SemanticModelSegmentUpdateInput* out) {
  PlainStruct p = bindBase("SemanticModelSegmentUpdateInput", *out);
  return bindSegmentTexts(p, *out).Read(v);
}

Err ReadSemanticEntryInput(const json::Value& v, SemanticEntryInput* out) { return bindEntry(*out).Read(v); }

Err ReadSemanticEntryInputs(const json::Value& v, std::vector<SemanticEntryInput>* out) {
  return readList(v, "SemanticEntryInput", out, bindEntry);
}

// ---------------------------------------------------------------------------
// Options

SemanticModelOption WithSemanticModelDescription(std::string description) {
  return setField<&semanticModelOptions::description>(std::move(description));
}
SemanticModelOption WithSemanticModelTables(Any tables) {
  return setField<&semanticModelOptions::tables>(std::move(tables));
}
SemanticModelOption WithSemanticModelFiles(Any files) {
  return setField<&semanticModelOptions::files>(std::move(files));
}

SemanticModelWithSourcesOption WithSemanticModelWithSourcesDescription(std::string description) {
  return setField<&semanticModelWithSourcesOptions::description>(std::move(description));
}
SemanticModelWithSourcesOption WithSemanticModelWithSourcesFiles(Any files) {
  return setField<&semanticModelWithSourcesOptions::files>(std::move(files));
}
SemanticModelWithSourcesOption WithSemanticModelWithSourcesImageIndexEnabled(bool enabled) {
  return setField<&semanticModelWithSourcesOptions::imageIndexEnabled>(enabled);
}

SemanticModelEmptyOption WithSemanticModelEmptyDescription(std::string description) {
  return setField<&semanticModelEmptyOptions::description>(std::move(description));
}
SemanticModelEmptyOption WithSemanticModelEmptyImageIndexEnabled(bool enabled) {
  return setField<&semanticModelEmptyOptions::imageIndexEnabled>(enabled);
}

SemanticModelSourceGovernanceOption WithSemanticModelSourceGovernanceTags(
    std::optional<std::vector<std::string>> tags) {
  return setField<&semanticModelSourceGovernanceOptions::tags>(std::move(tags));
}
SemanticModelSourceGovernanceOption WithSemanticModelSourceGovernanceExpiresAt(int64_t expiresAt) {
  return setField<&semanticModelSourceGovernanceOptions::expiresAt>(expiresAt);
}
SemanticModelSourceGovernanceOption WithSemanticModelSourceGovernanceClearExpiresAt() {
  return setField<&semanticModelSourceGovernanceOptions::clearExpiresAt>(true);
}
SemanticModelSourceGovernanceOption WithSemanticModelSourceGovernanceEnabled(bool enabled) {
  return setField<&semanticModelSourceGovernanceOptions::enabled>(enabled);
}
SemanticModelSourceGovernanceOption WithSemanticModelSourceGovernanceForceEnabledAfterExpiry(bool force) {
  return setField<&semanticModelSourceGovernanceOptions::forceEnabledAfterExpiry>(force);
}

// ---------------------------------------------------------------------------
// Bodies

Any semanticModelBody(const std::string& name, const std::vector<SemanticModelOption>& opts) {
  auto o = apply<semanticModelOptions>(opts);
  Any body = Any::Map();
  body.Set("name", Any::String(name));
  body.SetText("description", o.description);
  body.SetNonNull("tables", o.tables);
  body.SetNonNull("files", o.files);
  return body;
}

Any semanticModelWithSourcesBody(const std::string& name, const std::vector<SemanticModelSourceInput>& sources,
                                 const std::vector<SemanticModelWithSourcesOption>& opts) {
  auto o = apply<semanticModelWithSourcesOptions>(opts);
  Any body = Any::Map();
  body.Set("name", Any::String(name));
  body.Set("sources", semanticModelSourcesBody(sources));
  body.SetText("description", o.description);
  body.SetNonNull("files", o.files);
  if (o.imageIndexEnabled) body.Set("image_index_enabled", Any::Bool(*o.imageIndexEnabled));
  return body;
}

Any semanticModelEmptyBody(const std::string& name, const std::vector<SemanticModelEmptyOption>& opts) {
  auto o = apply<semanticModelEmptyOptions>(opts);
  Any body = Any::Map();
  body.Set("name", Any::String(name));
  body.SetText("description", o.description);
  if (o.imageIndexEnabled) body.Set("image_index_enabled", Any::Bool(*o.imageIndexEnabled));
  return body;
}

Any semanticModelSourcesBody(const std::vector<SemanticModelSourceInput>& sources) {
  Any list = Any::Array();
  for (const auto& s : sources) {
    Any item = Any::Map();
    item.Set("source_type", Any::String(s.SourceType));
    item.SetNonEmpty("file_name", s.FileName);
    item.SetNonEmpty("upload_kind", s.UploadKind);
    item.SetNonEmpty("table_config", s.TableConfig);
    item.SetNonEmpty("file_id", s.FileID);
    item.SetNonZero("volume_id", s.VolumeID);
    item.SetNonZero("table_id", s.TableID);
    list.Push(std::move(item));
  }
  return list;
}

Any semanticModelSourceSelectionsBody(const std::vector<SemanticModelSourceSelectionInput>& selections) {
  Any list = Any::Array();
  for (const auto& s : selections) {
    Any item = Any::Map();
    item.Set("kind", Any::String(s.Kind));
    item.Set("all_selected", Any::Bool(s.AllSelected));
    item.SetNonZero("database_id", s.DatabaseID);
    item.SetNonZero("volume_id", s.VolumeID);
    setNonEmpty(item, "selected_table_ids", s.SelectedTableIDs, json::IntArray);
    setNonEmpty(item, "excluded_table_ids", s.ExcludedTableIDs, json::IntArray);
    setNonEmpty(item, "selected_file_ids", s.SelectedFileIDs, json::StringArray);
    setNonEmpty(item, "excluded_file_ids", s.ExcludedFileIDs, json::StringArray);
    Any filters = Any::Map();
    filters.SetNonEmpty("table_name", s.Filters.TableName);
    filters.SetNonEmpty("file_name", s.Filters.FileName);
    setNonEmpty(filters, "file_ext", s.Filters.FileExt, json::StringArray);
    if (!filters.members().empty()) item.Set("filters", std::move(filters));
    list.Push(std::move(item));
  }
  return list;
}

Any semanticModelSourceGovernanceBody(const std::vector<SemanticModelSourceGovernanceOption>& opts) {
  auto o = apply<semanticModelSourceGovernanceOptions>(opts);
  Any body = Any::Map();
  if (o.tags) body.Set("tags", *o.tags ? json::StringArray(**o.tags) : Any::Null());
  if (o.clearExpiresAt) {
    body.Set("expires_at", Any::Null());
  } else if (o.expiresAt) {
    body.Set("expires_at", Any::Int(*o.expiresAt));
  }
  if (o.enabled) body.Set("enabled", Any::Bool(*o.enabled));
  if (o.forceEnabledAfterExpiry) body.Set("force_enabled_after_expiry", Any::Bool(*o.forceEnabledAfterExpiry));
  return body;
}

Any semanticModelSegmentBaseBody(const SemanticModelSegmentBase& base) {
  Any body = Any::Map();
  body.Set("base_segment_version_id", Any::String(base.BaseSegmentVersionID));
  body.Set("base_index_version", Any::Int(base.BaseIndexVersion));
  return body;
}

Any semanticModelSegmentCreateBody(const SemanticModelSegmentCreateInput& input) {
  Any body = semanticModelSegmentBaseBody(input);
  body.SetNonEmpty("level", input.Level);
  setSegmentTexts(body, input);
  body.SetNonEmpty("image_file_id", input.ImageFileID);
  body.SetNonEmpty("page_image_file_id", input.PageImageFileID);
  body.SetNonNull("bbox", input.BBox);
  body.SetNonNull("metadata", input.Metadata);
  return body;
}

Any semanticModelSegmentUpdateBody(const SemanticModelSegmentUpdateInput& input) {
  Any body = semanticModelSegmentBaseBody(input);
  setSegmentTexts(body, input);
  return body;
}

Any semanticEntryBody(const SemanticEntryInput& entry) {
  Any body = Any::Map();
  body.Set("kind", Any::String(entry.Kind));
  body.Set("key", Any::String(entry.Key));
  body.Set("spec", entry.Spec);
  setNonEmpty(body, "tables", entry.Tables, json::StringArray);
  return body;
}

Any semanticImportBody(const std::vector<SemanticEntryInput>& entries) {
  Any list = Any::Array();
  for (const auto& e : entries) list.Push(semanticEntryBody(e));
  Any body = Any::Map();
  body.Set("entries", std::move(list));
  return body;
}

}  // namespace dux::sdk

// Inputs, call options and request bodies of the KnowledgeService methods.
// The inputs carry no JSON member names of their own: read from JSON, a
// member fills the field whose name it equals without regard to case
// (BaseSegmentVersionID, OCRText), and the snake_case keys of the request
// bodies fill nothing.
#ifndef DUX_SDK_KNOWLEDGE_INPUTS_H_
#define DUX_SDK_KNOWLEDGE_INPUTS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/options.h"

namespace dux::sdk {

/// One source to add to a model.
struct SemanticModelSourceInput {
  std::string SourceType;   // "source_type", always sent
  std::string FileName;     // "file_name", when not empty
  std::string UploadKind;   // "upload_kind", when not empty
  std::string TableConfig;  // "table_config", when not empty
  std::string FileID;       // "file_id", when not empty
  int64_t VolumeID = 0;     // "volume_id", when not 0
  int64_t TableID = 0;      // "table_id", when not 0
};

struct SemanticModelSourceSelectionFilters {
  std::string TableName;                            // "table_name", when not empty
  std::string FileName;                             // "file_name", when not empty
  std::optional<std::vector<std::string>> FileExt;  // "file_ext", when not empty
};

/// One selection of catalog objects whose counts are previewed.
struct SemanticModelSourceSelectionInput {
  std::string Kind;          // "kind", always
  int64_t DatabaseID = 0;    // "database_id", when not 0
  int64_t VolumeID = 0;      // "volume_id", when not 0
  bool AllSelected = false;  // "all_selected", always
  // The four lists are sent when they hold at least one item.
  std::optional<std::vector<int64_t>> SelectedTableIDs;
  std::optional<std::vector<int64_t>> ExcludedTableIDs;
  std::optional<std::vector<std::string>> SelectedFileIDs;
  std::optional<std::vector<std::string>> ExcludedFileIDs;
  /// "filters", only when it holds at least one key.
  SemanticModelSourceSelectionFilters Filters;
};

/// The segment version and index version a segment mutation starts from;
/// both are always sent, "" and 0 included.
struct SemanticModelSegmentBase {
  std::string BaseSegmentVersionID;
  int64_t BaseIndexVersion = 0;
};

/// A segment to create: the base, then the segment's own fields. A given
/// text is sent even when empty; an absent one is left out.
struct SemanticModelSegmentCreateInput : SemanticModelSegmentBase {
  std::string Level;  // when not empty
  std::optional<std::string> Content;
  std::optional<std::string> OCRText;
  std::optional<std::string> ImageDescription;
  std::string ImageFileID;      // when not empty
  std::string PageImageFileID;  // when not empty
  /// Free-form values: a null is no value and is left out.
  json::Any BBox;
  json::Any Metadata;
};

/// The texts of a segment to change: the base, then each given text.
struct SemanticModelSegmentUpdateInput : SemanticModelSegmentBase {
  std::optional<std::string> Content;
  std::optional<std::string> OCRText;
  std::optional<std::string> ImageDescription;
};

/// One entry of a model.
struct SemanticEntryInput {
  std::string Kind;
  std::string Key;
  std::optional<std::vector<std::string>> Tables;  // sent when not empty
  /// Missing only when it is null; {}, [], false, 0 and "" count as a spec.
  json::Any Spec;

  /// The first failing check of validateSemanticEntry, or null.
  Err Validate() const;
};

/// Empty Kind, then empty Key, then absent Spec.
Err validateSemanticEntry(const SemanticEntryInput& entry);

// Readers of the inputs from a parsed --json document; a null document leaves
// the input empty.
Err ReadSemanticModelSourceInputs(const json::Value& v, std::vector<SemanticModelSourceInput>* out);
Err ReadSemanticModelSourceSelectionInputs(const json::Value& v, std::vector<SemanticModelSourceSelectionInput>* out);
Err ReadSemanticModelSegmentBase(const json::Value& v, SemanticModelSegmentBase* out);
Err ReadSemanticModelSegmentCreateInput(const json::Value& v, SemanticModelSegmentCreateInput* out);
Err ReadSemanticModelSegmentUpdateInput(const json::Value& v, SemanticModelSegmentUpdateInput* out);
Err ReadSemanticEntryInput(const json::Value& v, SemanticEntryInput* out);
Err ReadSemanticEntryInputs(const json::Value& v, std::vector<SemanticEntryInput>* out);

// ---------------------------------------------------------------------------
// Call options: each sets one field of its method's options record; a later
// option replaces an earlier value, and a field no option set leaves its key
// out of the body.

struct semanticModelOptions {
  std::optional<std::string> description;
  json::Any tables;  // a null value is left out
  json::Any files;   // a null value is left out
};
using SemanticModelOption = std::function<void(semanticModelOptions&)>;
DUX_SDK_OPTION(SemanticModelOption, WithSemanticModelDescription, std::string, description);
/// A null value leaves its key out, as if the option had not been given.
DUX_SDK_OPTION(SemanticModelOption, WithSemanticModelTables, json::Any, tables);
DUX_SDK_OPTION(SemanticModelOption, WithSemanticModelFiles, json::Any, files);

struct semanticModelWithSourcesOptions {
  std::optional<std::string> description;
  json::Any files;  // a null value is left out
  std::optional<bool> imageIndexEnabled;
};
using SemanticModelWithSourcesOption = std::function<void(semanticModelWithSourcesOptions&)>;
DUX_SDK_OPTION(SemanticModelWithSourcesOption, WithSemanticModelWithSourcesDescription, std::string, description);
DUX_SDK_OPTION(SemanticModelWithSourcesOption, WithSemanticModelWithSourcesFiles, json::Any, files);
DUX_SDK_OPTION(SemanticModelWithSourcesOption, WithSemanticModelWithSourcesImageIndexEnabled, bool, imageIndexEnabled);

struct semanticModelEmptyOptions {
  std::optional<std::string> description;
  std::optional<bool> imageIndexEnabled;
};
using SemanticModelEmptyOption = std::function<void(semanticModelEmptyOptions&)>;
DUX_SDK_OPTION(SemanticModelEmptyOption, WithSemanticModelEmptyDescription, std::string, description);
DUX_SDK_OPTION(SemanticModelEmptyOption, WithSemanticModelEmptyImageIndexEnabled, bool, imageIndexEnabled);

struct semanticModelSourceGovernanceOptions {
  /// Given: sent as the list, an absent list as null.
  std::optional<std::optional<std::vector<std::string>>> tags;
  std::optional<int64_t> expiresAt;
  bool clearExpiresAt = false;
  std::optional<bool> enabled;
  std::optional<bool> forceEnabledAfterExpiry;
};
using SemanticModelSourceGovernanceOption = std::function<void(semanticModelSourceGovernanceOptions&)>;
DUX_SDK_OPTION(SemanticModelSourceGovernanceOption, WithSemanticModelSourceGovernanceTags,
               std::optional<std::vector<std::string>>, tags);
DUX_SDK_OPTION(SemanticModelSourceGovernanceOption, WithSemanticModelSourceGovernanceExpiresAt, int64_t, expiresAt);
/// Sends "expires_at" as null, whatever expiry another option set.
SemanticModelSourceGovernanceOption WithSemanticModelSourceGovernanceClearExpiresAt();
DUX_SDK_OPTION(SemanticModelSourceGovernanceOption, WithSemanticModelSourceGovernanceEnabled, bool, enabled);
DUX_SDK_OPTION(SemanticModelSourceGovernanceOption, WithSemanticModelSourceGovernanceForceEnabledAfterExpiry, bool,
               forceEnabledAfterExpiry);

// ---------------------------------------------------------------------------
// Request bodies (string-keyed maps).

json::Any semanticModelBody(const std::string& name, const std::vector<SemanticModelOption>& opts);
json::Any semanticModelWithSourcesBody(const std::string& name, const std::vector<SemanticModelSourceInput>& sources,
                                       const std::vector<SemanticModelWithSourcesOption>& opts);
json::Any semanticModelEmptyBody(const std::string& name, const std::vector<SemanticModelEmptyOption>& opts);
/// One object per source, in order; [] when there are none.
json::Any semanticModelSourcesBody(const std::vector<SemanticModelSourceInput>& sources);
/// One object per selection, in order; [] when there are none.
json::Any semanticModelSourceSelectionsBody(const std::vector<SemanticModelSourceSelectionInput>& selections);
json::Any semanticModelSourceGovernanceBody(const std::vector<SemanticModelSourceGovernanceOption>& opts);
json::Any semanticModelSegmentBaseBody(const SemanticModelSegmentBase& base);
json::Any semanticModelSegmentCreateBody(const SemanticModelSegmentCreateInput& input);
json::Any semanticModelSegmentUpdateBody(const SemanticModelSegmentUpdateInput& input);
json::Any semanticEntryBody(const SemanticEntryInput& entry);
json::Any semanticImportBody(const std::vector<SemanticEntryInput>& entries);

}  // namespace dux::sdk

#endif  // DUX_SDK_KNOWLEDGE_INPUTS_H_

// The lineage calls of WorkflowService: their option records and setters, the
// path and body builders, and the reader of a switch list given as JSON.
//
// The calls pass every option value through unchecked; what the server
// accepts as modes, contents, patches and selections is its own to judge.
#ifndef DUX_SDK_WORKFLOW_LINEAGE_H_
#define DUX_SDK_WORKFLOW_LINEAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/options.h"
#include "product-sdk/workflow/workflow.h"

namespace dux::sdk {

using LineageRevisionSwitch = WorkflowService::LineageRevisionSwitch;
using LineageRevisionSwitches = WorkflowService::LineageRevisionSwitches;
using LineageRevisionOption = WorkflowService::LineageRevisionOption;
using LineageSwitchOption = WorkflowService::LineageSwitchOption;
using LineageRerunOption = WorkflowService::LineageRerunOption;
using LineageRevisionRerunOption = WorkflowService::LineageRevisionRerunOption;

// Each member is sent only when set; raw JSON members (text holding one JSON
// value) only when not empty, embedded as the value they hold.
struct WorkflowService::lineageRevisionOptions {
  std::optional<std::string> baseRevisionID;
  std::optional<bool> useOriginal;
  std::optional<bool> useCurrentEffective;
  std::optional<int64_t> expectedEffectiveSetVersion;
  std::optional<std::string> expectedBaseContentHash;
  std::optional<std::string> revisionContentRef;
  std::optional<std::string> revisionContentHash;
  std::optional<std::string> revisionContentPayload;
  std::optional<std::string> patchJSON;  // sent as text, not embedded
};

struct WorkflowService::lineageSwitchOptions {
  std::optional<int64_t> expectedEffectiveSetVersion;
};

struct WorkflowService::lineageRerunOptions {
  std::optional<std::string> mode;
  std::string configOverride;            // raw JSON
  std::string inputPayloadOverrideJSON;  // raw JSON
  std::string varsPayloadOverrideJSON;   // raw JSON
};

struct WorkflowService::lineageRevisionRerunOptions {
  std::optional<std::string> mode;
  std::optional<int64_t> sourceEffectiveSetVersion;
  std::string selectedRevisionsJSON;  // raw JSON
};

DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionBaseRevisionID, std::string, baseRevisionID);
/// Sent whatever its value: an explicit false goes out as false.
DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionUseOriginal, bool, useOriginal);
DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionUseCurrentEffective, bool, useCurrentEffective);
DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionExpectedEffectiveSetVersion, int64_t,
               expectedEffectiveSetVersion);
DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionExpectedBaseContentHash, std::string, expectedBaseContentHash);
DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionContentRef, std::string, revisionContentRef);
DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionContentHash, std::string, revisionContentHash);
DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionContentPayload, std::string, revisionContentPayload);
/// The patch as JSON text; sent as a JSON string holding that text.
DUX_SDK_OPTION(LineageRevisionOption, WithLineageRevisionPatchJSON, std::string, patchJSON);

DUX_SDK_OPTION(LineageSwitchOption, WithLineageSwitchExpectedEffectiveSetVersion, int64_t, expectedEffectiveSetVersion);

DUX_SDK_OPTION(LineageRerunOption, WithLineageRerunMode, std::string, mode);
/// One JSON value as text, embedded as it is.
DUX_SDK_OPTION(LineageRerunOption, WithLineageRerunConfigOverride, std::string, configOverride);
/// One JSON value as text, embedded as it is.
DUX_SDK_OPTION(LineageRerunOption, WithLineageRerunInputPayloadOverride, std::string, inputPayloadOverrideJSON);
/// One JSON value as text, embedded as it is.
DUX_SDK_OPTION(LineageRerunOption, WithLineageRerunVarsPayloadOverride, std::string, varsPayloadOverrideJSON);

DUX_SDK_OPTION(LineageRevisionRerunOption, WithLineageRevisionRerunMode, std::string, mode);
DUX_SDK_OPTION(LineageRevisionRerunOption, WithLineageRevisionRerunSourceEffectiveSetVersion, int64_t,
               sourceEffectiveSetVersion);
/// One JSON value as text (the selected revisions), embedded as it is.
DUX_SDK_OPTION(LineageRevisionRerunOption, WithLineageRevisionRerunSelectedRevisions, std::string,
               selectedRevisionsJSON);

/// A switch list given as JSON: an array of objects, or null (absent).
/// Members are matched to "block_id", "effective_revision_id" and
/// "use_original" without regard to case; others are ignored.
Err ReadLineageRevisionSwitches(const json::Value& v, LineageRevisionSwitches* out);

}  // namespace dux::sdk

#endif  // DUX_SDK_WORKFLOW_LINEAGE_H_

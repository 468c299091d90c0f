/*
 * Builds the lineage requests of WorkflowService. Each call first turns its IDs into path segments
 * through pathID and returns the first ID error before any body is built or request sent. It then
 * assembles a JSON body from its option list and hands method, path and body to ws_.Call, which
 * fills the reply message. Option lists are folded into the private option records by applied, and
 * the body builders and path helpers in workflow_internal are shared by the artifact and
 * artifact-node variants of each call. ReadLineageRevisionSwitches works the other way, reading a
 * switch list given as JSON into the list the switch calls send.
 */
#include "product-sdk/workflow/lineage.h"

#include "product-sdk/plain.h"
#include "product-sdk/request_url.h"
#include "product-sdk/workflow/internal.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using workflow_internal::applied;
using workflow_internal::artifactBlockPath;
using workflow_internal::artifactNodeBlockPath;
using workflow_internal::artifactNodePath;
using workflow_internal::lineageRerunBody;
using workflow_internal::lineageRevisionBody;
using workflow_internal::lineageRevisionRerunBody;
using workflow_internal::lineageSwitchBody;

namespace {

// Prefix of every artifact route; it ends in a slash so the artifact ID is appended directly, as
// in "/lineage/artifacts/" + "a1" + "/overview".
constexpr char kArtifacts[] = "/lineage/artifacts/";

// Text that is not one JSON value fails the encoding before anything is sent.
void setRaw(json::Any& body, const char* key, const std::string& raw) {
  // Empty text means the option was never set, so the key is left out instead of being embedded as
  // an empty raw value.
  if (!raw.empty()) body.Set(key, json::Any::Raw(raw));
}

// Builds one element of the "switches" array: block_id is always written, even when empty,
// effective_revision_id only when not empty, and use_original only when true. Example: {BlockID
// "b1", EffectiveRevisionID "", UseOriginal true} becomes {"block_id":"b1","use_original":true};
// with UseOriginal false the same switch is just {"block_id":"b1"}.
json::Any switchJSON(const LineageRevisionSwitch& s) {
  json::Any v = json::Any::Struct();
  v.Set("block_id", json::Any::String(s.BlockID));
  v.SetNonEmpty("effective_revision_id", s.EffectiveRevisionID);
  if (s.UseOriginal) v.Set("use_original", json::Any::Bool(true));
  return v;
}

// Expects IDs that already passed pathID; "a1" and "n2" give "/lineage/artifacts/a1/nodes/n2", to
// which callers append the node sub-route.
std::string nodePath(const std::string& artifact, const std::string& node) {
  return kArtifacts + artifact + "/nodes/" + node;
}

}  // namespace

using RevisionOptions = WorkflowService::lineageRevisionOptions;
using SwitchOptions = WorkflowService::lineageSwitchOptions;
using RerunOptions = WorkflowService::lineageRerunOptions;
using RevisionRerunOptions = WorkflowService::lineageRevisionRerunOptions;

// --- bodies ----------------------------------------------------------------------

json::Any workflow_internal::lineageRevisionBody(const std::vector<LineageRevisionOption>& opts) {
  // With no options the body is an empty object; a member added to RevisionOptions is not sent
  // until it is also paired with its key in this list.
  auto o = applied<RevisionOptions>(opts);
  json::Any body = json::Any::Map();
  body.SetGiven({{"base_revision_id", &o.baseRevisionID},
                 {"use_original", &o.useOriginal},
                 {"use_current_effective", &o.useCurrentEffective},
                 {"expected_effective_set_version", &o.expectedEffectiveSetVersion},
                 {"expected_base_content_hash", &o.expectedBaseContentHash},
                 {"revision_content_ref", &o.revisionContentRef},
                 {"revision_content_hash", &o.revisionContentHash},
                 {"revision_content_payload", &o.revisionContentPayload},
                 {"patch_json", &o.patchJSON}});
  return body;
}

json::Any workflow_internal::lineageSwitchBody(const LineageRevisionSwitches& switches,
                                               const std::vector<LineageSwitchOption>& opts) {
  auto o = applied<SwitchOptions>(opts);
  json::Any body = json::Any::Map();
  // A missing switch list is sent as an explicit null rather than omitted, while a present but
  // empty list goes out as an empty array; only the expected version depends on the options.
  body.Set("switches", switches ? json::ArrayOf(*switches, switchJSON) : json::Any::Null());
  body.SetInt("expected_effective_set_version", o.expectedEffectiveSetVersion);
  return body;
}

json::Any workflow_internal::lineageRerunBody(const std::vector<LineageRerunOption>& opts) {
  auto o = applied<RerunOptions>(opts);
  json::Any body = json::Any::Map();
  // mode goes out only when set; the three overrides are raw JSON text, skipped while empty.
  body.SetText("mode", o.mode);
  setRaw(body, "config_override", o.configOverride);
  setRaw(body, "input_payload_override", o.inputPayloadOverrideJSON);
  setRaw(body, "vars_payload_override", o.varsPayloadOverrideJSON);
  return body;
}

json::Any workflow_internal::lineageRevisionRerunBody(const std::vector<LineageRevisionRerunOption>& opts) {
  auto o = applied<RevisionRerunOptions>(opts);
  json::Any body = json::Any::Map();
  body.SetText("mode", o.mode);
  // mode and source_effective_set_version are sent only when given; selected_revisions_json is
  // embedded as JSON, not as a string, when not empty.
  body.SetInt("source_effective_set_version", o.sourceEffectiveSetVersion);
  setRaw(body, "selected_revisions_json", o.selectedRevisionsJSON);
  return body;
}

// --- paths -----------------------------------------------------------------------

Err workflow_internal::artifactBlockPath(const std::string& artifactID, const std::string& blockID,
                                         std::string* artifact, std::string* block) {
  // The artifact ID is checked first, so when both are bad the artifact error is the one returned
  // and block is left unwritten.
  if (Err e = pathID(artifactID, artifact)) return e;
  return pathID(blockID, block);
}

Err workflow_internal::artifactNodePath(const std::string& artifactID, const std::string& nodeID, std::string* artifact,
                                        std::string* node) {
  if (Err e = pathID(artifactID, artifact)) return e;
  return pathID(nodeID, node);
}

Err workflow_internal::artifactNodeBlockPath(const std::string& artifactID, const std::string& nodeID,
                                             const std::string& blockID, std::string* artifact, std::string* node,
                                             std::string* block) {
  // Reuses artifactNodePath so the check order stays artifact, node, block, and each output is
  // written only after the IDs before it passed.
  if (Err e = artifactNodePath(artifactID, nodeID, artifact, node)) return e;
  return pathID(blockID, block);
}

// --- JSON input ------------------------------------------------------------------

Err ReadLineageRevisionSwitches(const json::Value& v, LineageRevisionSwitches* out) {
  // Elements are collected into a local vector and *out is written only after the whole array was
  // read, so a failing element returns its error and leaves *out as it was.
  plain::Reader r("");
  std::vector<LineageRevisionSwitch> items;
  bool present = false;
  Err e = r.Array(v, "[]product.LineageRevisionSwitch", &present, [&](const json::Value& item) {
    // The element is appended before its members are read; the reference is used only inside this
    // call, before the next emplace_back can move the vector's storage.
    LineageRevisionSwitch& s = items.emplace_back();
    return r.Object(item, "product.LineageRevisionSwitch",
                    {
                        plain::Text("block_id", &s.BlockID),
                        plain::Text("effective_revision_id", &s.EffectiveRevisionID),
                        plain::Bool("use_original", &s.UseOriginal),
                    });
  });
  if (e) return e;
  // present separates a JSON array from a null or absent value: [] yields a present, empty list,
  // while null resets *out to no list, which lineageSwitchBody then sends as null.
  if (present) {
    *out = std::move(items);
  } else {
    out->reset();
  }
  return nullptr;
}

// --- calls -----------------------------------------------------------------------

Err WorkflowService::CatalogFileLineageOverview(const CallContext& ctx, const std::string& fileID,
                                                pb::LineageOverview* out, const std::vector<QueryOption>& opts) const {
  // The only lineage call that takes query options, and the only one outside the artifact routes.
  std::string f;
  if (Err e = pathID(fileID, &f)) return e;
  return ws_.Call(ctx, "GET", withQuery("/lineage/catalog-files/" + f + "/overview", opts), nullptr, out);
}

Err WorkflowService::ArtifactLineageOverview(const CallContext& ctx, const std::string& artifactID,
                                             pb::LineageOverview* out) const {
  std::string a;
  if (Err e = pathID(artifactID, &a)) return e;
  return ws_.Call(ctx, "GET", kArtifacts + a + "/overview", nullptr, out);
}

Err WorkflowService::ArtifactOutputBlocks(const CallContext& ctx, const std::string& artifactID,
                                          pb::LineageOutputBlocks* out) const {
  std::string a;
  if (Err e = pathID(artifactID, &a)) return e;
  return ws_.Call(ctx, "GET", kArtifacts + a + "/output-blocks", nullptr, out);
}

// Same path as CreateArtifactBlockRevision; GET here lists the revisions, POST there adds one.
Err WorkflowService::ArtifactBlockRevisions(const CallContext& ctx, const std::string& artifactID,
                                            const std::string& blockID, pb::LineageBlockRevisions* out) const {
  std::string a, b;
  if (Err e = artifactBlockPath(artifactID, blockID, &a, &b)) return e;
  return ws_.Call(ctx, "GET", kArtifacts + a + "/blocks/" + b + "/revisions", nullptr, out);
}

Err WorkflowService::CreateArtifactBlockRevision(const CallContext& ctx, const std::string& artifactID,
                                                 const std::string& blockID, pb::LineageBlockRevision* out,
                                                 const std::vector<LineageRevisionOption>& opts) const {
  std::string a, b;
  if (Err e = artifactBlockPath(artifactID, blockID, &a, &b)) return e;
  json::Any body = lineageRevisionBody(opts);
  return ws_.Call(ctx, "POST", kArtifacts + a + "/blocks/" + b + "/revisions", &body, out);
}

// switches is passed on as given; an absent list is sent as null, not rejected here.
Err WorkflowService::SwitchArtifactEffectiveRevisions(const CallContext& ctx, const std::string& artifactID,
                                                      const LineageRevisionSwitches& switches,
                                                      pb::LineageEffectiveRevisions* out,
                                                      const std::vector<LineageSwitchOption>& opts) const {
  std::string a;
  if (Err e = pathID(artifactID, &a)) return e;
  json::Any body = lineageSwitchBody(switches, opts);
  return ws_.Call(ctx, "POST", kArtifacts + a + "/effective-revisions", &body, out);
}

Err WorkflowService::ArtifactNode(const CallContext& ctx, const std::string& artifactID, const std::string& nodeID,
                                  pb::LineageArtifactNode* out) const {
  std::string a, n;
  if (Err e = artifactNodePath(artifactID, nodeID, &a, &n)) return e;
  return ws_.Call(ctx, "GET", nodePath(a, n), nullptr, out);
}

Err WorkflowService::ArtifactNodeOutputBlocks(const CallContext& ctx, const std::string& artifactID,
                                              const std::string& nodeID, pb::LineageOutputBlocks* out) const {
  std::string a, n;
  if (Err e = artifactNodePath(artifactID, nodeID, &a, &n)) return e;
  return ws_.Call(ctx, "GET", nodePath(a, n) + "/output-blocks", nullptr, out);
}

// Artifact, node and block IDs are checked in that order before the route is built.
Err WorkflowService::ArtifactNodeBlockRevisions(const CallContext& ctx, const std::string& artifactID,
                                                const std::string& nodeID, const std::string& blockID,
                                                pb::LineageBlockRevisions* out) const {
  std::string a, n, b;
  if (Err e = artifactNodeBlockPath(artifactID, nodeID, blockID, &a, &n, &b)) return e;
  return ws_.Call(ctx, "GET", nodePath(a, n) + "/blocks/" + b + "/revisions", nullptr, out);
}

Err WorkflowService::CreateArtifactNodeBlockRevision(const CallContext& ctx, const std::string& artifactID,
                                                     const std::string& nodeID, const std::string& blockID,
                                                     pb::LineageBlockRevision* out,
                                                     const std::vector<LineageRevisionOption>& opts) const {
  std::string a, n, b;
  if (Err e = artifactNodeBlockPath(artifactID, nodeID, blockID, &a, &n, &b)) return e;
  json::Any body = lineageRevisionBody(opts);
  return ws_.Call(ctx, "POST", nodePath(a, n) + "/blocks/" + b + "/revisions", &body, out);
}

Err WorkflowService::SwitchArtifactNodeEffectiveRevisions(const CallContext& ctx, const std::string& artifactID,
                                                          const std::string& nodeID,
                                                          const LineageRevisionSwitches& switches,
                                                          pb::LineageEffectiveRevisions* out,
                                                          const std::vector<LineageSwitchOption>& opts) const {
  std::string a, n;
  if (Err e = artifactNodePath(artifactID, nodeID, &a, &n)) return e;
  json::Any body = lineageSwitchBody(switches, opts);
  return ws_.Call(ctx, "POST", nodePath(a, n) + "/effective-revisions", &body, out);
}

Err WorkflowService::CreateArtifactNodeRerun(const CallContext& ctx, const std::string& artifactID,
                                             const std::string& nodeID, pb::LineageRerun* out,
                                             const std::vector<LineageRerunOption>& opts) const {
  std::string a, n;
  if (Err e = artifactNodePath(artifactID, nodeID, &a, &n)) return e;
  json::Any body = lineageRerunBody(opts);
  return ws_.Call(ctx, "POST", nodePath(a, n) + "/rerun", &body, out);
}

// The target emission ID is checked after the artifact and node IDs, so with several bad IDs the
// artifact error is returned.
Err WorkflowService::CreateTargetArtifactNodeRevisionRerun(const CallContext& ctx, const std::string& artifactID,
                                                           const std::string& nodeID,
                                                           const std::string& targetOutputEmissionID,
                                                           pb::LineageRerun* out,
                                                           const std::vector<LineageRevisionRerunOption>& opts) const {
  std::string a, n, t;
  if (Err e = artifactNodePath(artifactID, nodeID, &a, &n)) return e;
  if (Err e = pathID(targetOutputEmissionID, &t)) return e;
  json::Any body = lineageRevisionRerunBody(opts);
  // The body carries only mode, source version and selected revisions; the target emission is
  // named by the path alone.
  return ws_.Call(ctx, "POST", nodePath(a, n) + "/output-emissions/" + t + "/rerun-with-revisions", &body, out);
}

}  // namespace dux::sdk

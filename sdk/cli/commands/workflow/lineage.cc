// The lineage words that read a switch list from --json or --json-file: no
// input leaves the list absent, which goes out as null.
#include "cli/commands/workflow/words.h"
#include "product-sdk/workflow/lineage.h"

namespace dux::cli {

namespace {

namespace pb = ::tidewell::sdk::product;

Err parseSwitches(Command& c, sdk::LineageRevisionSwitches* switches) {
  return c.ParseJSON([switches](const json::Value& v) { return sdk::ReadLineageRevisionSwitches(v, switches); });
}

}  // namespace

Err runWorkflowServiceSwitchArtifactEffectiveRevisions(Command& c) {
  auto& artifactID = c.Text("artifact-id", "artifactID");
  sdk::LineageRevisionSwitches switches;
  if (auto e = parseSwitches(c, &switches)) return e;
  pb::LineageEffectiveRevisions r;
  return c.Result(c.client().Workflows(c.ws()).SwitchArtifactEffectiveRevisions(c.call(), artifactID, switches, &r),
                  r);
}

Err runWorkflowServiceSwitchArtifactNodeEffectiveRevisions(Command& c) {
  auto& artifactID = c.Text("artifact-id", "artifactID");
  auto& nodeID = c.Text("node-id", "nodeID");
  sdk::LineageRevisionSwitches switches;
  if (auto e = parseSwitches(c, &switches)) return e;
  pb::LineageEffectiveRevisions r;
  return c.Result(
      c.client().Workflows(c.ws()).SwitchArtifactNodeEffectiveRevisions(c.call(), artifactID, nodeID, switches, &r),
      r);
}

}  // namespace dux::cli

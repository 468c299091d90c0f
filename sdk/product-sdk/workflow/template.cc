// The workflow templates of WorkflowService. Unlike the other workflow calls
// they live outside /workflow/v2.
#include "product-sdk/workflow/template.h"

#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"
#include "product-sdk/workflow/internal.h"
#include "product-sdk/workflow/workflow.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using workflow_internal::applied;
using workflow_internal::workflowTemplateBody;

namespace {

// The list and create calls use this bare collection path; single-template calls extend it through
// templatePath.
constexpr char kTemplates[] = "/workflow-templates";

// Writes *out only when the ID passes pathID; "t1" becomes "/workflow-templates/t1".
Err templatePath(const std::string& templateID, std::string* out) {
  std::string t;
  if (Err e = pathID(templateID, &t)) return e;
  *out = std::string(kTemplates) + "/" + t;
  return nullptr;
}

}  // namespace

json::Any workflow_internal::workflowTemplateBody(const std::string& name, const std::string& dslYAML,
                                                  const std::vector<WorkflowTemplateOption>& opts) {
  auto o = applied<workflowTemplateOptions>(opts);
  // name and dsl_yaml are written first and always; the options only add their own keys to that
  // object.
  json::Any body = textBody({{"name", &name}, {"dsl_yaml", &dslYAML}});
  body.SetGiven({{"template_key", &o.templateKey},
                 {"description", &o.description},
                 {"runtime_fields", &o.inputForm},
                 {"is_builtin", &o.isBuiltin}});
  return body;
}

Err WorkflowService::WorkflowTemplates(const CallContext& ctx, pb::WorkflowTemplateList* out) const {
  // The list arrives as a bare array of templates.
  RecordListTarget target(*out, "templates", ctx.Reply());
  // The call decodes into target, which fills *out, rather than into out directly.
  return ws_.Call(ctx, "GET", kTemplates, nullptr, &target);
}

Err WorkflowService::GetWorkflowTemplate(const CallContext& ctx, const std::string& templateID,
                                         pb::WorkflowTemplate* out) const {
  std::string path;
  if (Err e = templatePath(templateID, &path)) return e;
  return ws_.Call(ctx, "GET", path, nullptr, out);
}

Err WorkflowService::CreateWorkflowTemplate(const CallContext& ctx, const std::string& name, const std::string& dslYAML,
                                            pb::WorkflowTemplate* out,
                                            const std::vector<WorkflowTemplateOption>& opts) const {
  // Checked in this order before anything is built: with both empty, ErrNameRequired is returned.
  // No ID is involved, so pathID is never called.
  if (name.empty()) return ErrNameRequired;
  if (dslYAML.empty()) return ErrDSLYAMLRequired;
  json::Any body = workflowTemplateBody(name, dslYAML, opts);
  return ws_.Call(ctx, "POST", kTemplates, &body, out);
}

Err WorkflowService::UpdateWorkflowTemplate(const CallContext& ctx, const std::string& templateID,
                                            const std::string& name, const std::string& dslYAML,
                                            pb::WorkflowTemplate* out,
                                            const std::vector<WorkflowTemplateOption>& opts) const {
  // The whole template is sent again, so its name and definition are checked
  // before the ID.
  if (name.empty()) return ErrNameRequired;
  if (dslYAML.empty()) return ErrDSLYAMLRequired;
  std::string path;
  // With an empty name and a bad ID, ErrNameRequired is what the caller sees.
  if (Err e = templatePath(templateID, &path)) return e;
  json::Any body = workflowTemplateBody(name, dslYAML, opts);
  // Same body shape as create, sent with PUT; unset options are absent from it.
  return ws_.Call(ctx, "PUT", path, &body, out);
}

Err WorkflowService::DeleteWorkflowTemplate(const CallContext& ctx, const std::string& templateID,
                                            pb::WorkflowTemplateDeleteEnvelope* out) const {
  std::string path;
  if (Err e = templatePath(templateID, &path)) return e;
  // No body is sent; the reply is decoded as a delete envelope.
  return ws_.Call(ctx, "DELETE", path, nullptr, out);
}

}  // namespace dux::sdk

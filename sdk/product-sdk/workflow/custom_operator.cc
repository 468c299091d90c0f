#include "product-sdk/workflow/custom_operator.h"

#include "product-sdk/request_body.h"
#include "product-sdk/request_url.h"
#include "product-sdk/workflow/internal.h"
#include "product-sdk/workflow/workflow.h"

namespace dux::sdk {

namespace pb = ::tidewell::sdk::product;

using workflow_internal::applied;
using workflow_internal::customOperatorBody;

namespace {

constexpr char kOperators[] = "/workflow/v2/custom-operators";

json::Any objectOf(const std::optional<plain::AnyMap>& m) { return m ? plain::MapJSON(*m) : json::Any::Null(); }

// The members the create and update bodies share.
void setFields(json::Any& body, const customOperatorFields& o) {
  body.SetGiven({{"kind", &o.kind},
                 {"language", &o.language},
                 {"handler", &o.handler},
                 {"version", &o.version},
                 {"isolation_level", &o.isolationLevel},
                 {"code", &o.code},
                 {"source_file_id", &o.sourceFileID},
                 {"base_node_id", &o.baseNodeID},
                 {"base_node_version", &o.baseNodeVersion},
                 {"binding_config", &o.bindingConfig},
                 {"catalog_id", &o.catalogID},
                 {"database_id", &o.databaseID}});
}

}  // namespace

// --- options ---------------------------------------------------------------------

// --- inputs and bodies ---------------------------------------------------------------

Err CustomOperatorSpec::Validate() const {
  if (Name.empty()) return ErrNameRequired;
  if (Identifier.empty()) return ErrIdentifierRequired;
  if (Description.empty()) return ErrDescriptionRequired;
  if (!InputSchema) return ErrInputSchemaRequired;
  if (!OutputSchema) return ErrOutputSchemaRequired;
  return nullptr;
}

Err CustomOperatorSpec::Body(json::Any* out, const std::vector<CustomOperatorOption>& opts) const {
  if (Err e = Validate()) return e;
  *out = customOperatorBody(Name, Identifier, Description, objectOf(InputSchema), objectOf(OutputSchema), opts);
  return nullptr;
}

Err ReadCustomOperatorSpec(const json::Value& v, CustomOperatorSpec* out) {
  plain::Reader r("");
  return r.Object(v, "product.CustomOperatorSpec",
                  {
                      plain::Text("Name", &out->Name),
                      plain::Text("Identifier", &out->Identifier),
                      plain::Text("Description", &out->Description),
                      plain::Map("InputSchema", &out->InputSchema),
                      plain::Map("OutputSchema", &out->OutputSchema),
                  });
}

json::Any workflow_internal::customOperatorBody(const std::string& name, const std::string& identifier,
                                                const std::string& description, const json::Any& inputSchema,
                                                const json::Any& outputSchema,
                                                const std::vector<CustomOperatorOption>& opts) {
  auto o = applied<customOperatorOptions>(opts);
  json::Any body = textBody({{"name", &name}, {"identifier", &identifier}, {"description", &description}});
  body.Set("input_schema", inputSchema);
  body.Set("output_schema", outputSchema);
  body.SetText("node_id", o.nodeID);
  body.SetBool("enabled", o.enabled);
  setFields(body, o);
  return body;
}

Err CustomOperatorTestInput::Validate() const { return Input ? nullptr : ErrInputSchemaRequired; }

Err CustomOperatorTestInput::Body(json::Any* out) const {
  if (Err e = Validate()) return e;
  json::Any body = json::Any::Map();
  body.Set("input", objectOf(Input));
  body.SetInt("wait_timeout_seconds", WaitTimeoutSeconds);
  *out = std::move(body);
  return nullptr;
}

Err ReadCustomOperatorTestInput(const json::Value& v, CustomOperatorTestInput* out) {
  plain::Reader r("");
  return r.Object(v, "product.CustomOperatorTestInput",
                  {
                      plain::Map("Input", &out->Input),
                      plain::OptInt64("WaitTimeoutSeconds", &out->WaitTimeoutSeconds),
                  });
}

json::Any customOperatorUpdateBody(const std::vector<CustomOperatorUpdateOption>& opts) {
  auto o = applied<customOperatorUpdateOptions>(opts);
  json::Any body = json::Any::Map();
  body.SetGiven({{"name", &o.name},
                 {"description", &o.description},
                 {"input_schema", &o.inputSchema},
                 {"output_schema", &o.outputSchema}});
  setFields(body, o);
  return body;
}

// --- calls -------------------------------------------------------------------------

namespace {

// The path of one operator, with an optional trailing part ("/code").
Err operatorPath(const std::string& operatorID, std::string_view rest, std::string* path) {
  std::string id;
  if (Err e = pathID(operatorID, &id)) return e;
  *path = std::string(kOperators) + "/" + id + std::string(rest);
  return nullptr;
}

}  // namespace

Err WorkflowService::CustomOperators(const CallContext& ctx, pb::CustomOperatorListEnvelope* out,
                                     const std::vector<QueryOption>& opts) const {
  return ws_.Call(ctx, "GET", withQuery(kOperators, opts), nullptr, out);
}

Err WorkflowService::CreateCustomOperator(const CallContext& ctx, const CustomOperatorSpec& spec,
                                          pb::CustomOperator* out,
                                          const std::vector<CustomOperatorOption>& opts) const {
  json::Any body;
  if (Err e = spec.Body(&body, opts)) return e;
  return ws_.Call(ctx, "POST", kOperators, &body, out);
}

Err WorkflowService::GetCustomOperator(const CallContext& ctx, const std::string& operatorID,
                                       pb::CustomOperator* out) const {
  std::string path;
  if (Err e = operatorPath(operatorID, "", &path)) return e;
  return ws_.Call(ctx, "GET", path, nullptr, out);
}

Err WorkflowService::GetCustomOperatorCode(const CallContext& ctx, const std::string& operatorID,
                                           pb::CustomOperatorCodeEnvelope* out) const {
  std::string path;
  if (Err e = operatorPath(operatorID, "/code", &path)) return e;
  return ws_.Call(ctx, "GET", path, nullptr, out);
}

Err WorkflowService::TestCustomOperator(const CallContext& ctx, const std::string& operatorID,
                                        const CustomOperatorTestInput& input,
                                        pb::CustomOperatorTestEnvelope* out) const {
  std::string path;
  if (Err e = operatorPath(operatorID, "/test-run", &path)) return e;
  json::Any body;
  if (Err e = input.Body(&body)) return e;
  return ws_.Call(ctx, "POST", path, &body, out);
}

Err WorkflowService::UpdateCustomOperator(const CallContext& ctx, const std::string& operatorID,
                                          pb::CustomOperator* out,
                                          const std::vector<CustomOperatorUpdateOption>& opts) const {
  std::string path;
  if (Err e = operatorPath(operatorID, "", &path)) return e;
  json::Any body = customOperatorUpdateBody(opts);
  return ws_.Call(ctx, "PUT", path, &body, out);
}

Err WorkflowService::customOperatorAction(const CallContext& ctx, const std::string& operatorID,
                                          std::string_view action, pb::CustomOperator* out) const {
  std::string path;
  if (Err e = operatorPath(operatorID, "/" + std::string(action), &path)) return e;
  return ws_.Call(ctx, "POST", path, nullptr, out);
}

Err WorkflowService::EnableCustomOperator(const CallContext& ctx, const std::string& operatorID,
                                          pb::CustomOperator* out) const {
  return customOperatorAction(ctx, operatorID, "enable", out);
}

Err WorkflowService::DisableCustomOperator(const CallContext& ctx, const std::string& operatorID,
                                           pb::CustomOperator* out) const {
  return customOperatorAction(ctx, operatorID, "disable", out);
}

Err WorkflowService::DeleteCustomOperator(const CallContext& ctx, const std::string& operatorID,
                                          pb::WorkflowDeleteEnvelope* out) const {
  std::string path;
  if (Err e = operatorPath(operatorID, "", &path)) return e;
  return ws_.Call(ctx, "DELETE", path, nullptr, out);
}

}  // namespace dux::sdk

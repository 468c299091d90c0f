#include "product-sdk/workflow/custom_operator.h"

#include "product-sdk/workflow/workflow.h"

namespace dux::sdk {

namespace {

constexpr char kOperators[] = "/workflow/v2/custom-operators";

template <class Options, class Option>
Options apply(const std::vector<Option>& opts) {
  Options o;
  for (const auto& opt : opts) {
    if (opt) opt(o);
  }
  return o;
}

// One option: sets one member of its record, a later one replacing it.
template <class Record, class Field, class Value>
std::function<void(Record&)> set(Field Record::*member, Value value) {
  return [member, value = std::move(value)](Record& o) { o.*member = value; };
}

void setText(json::Any& body, const char* key, const std::optional<std::string>& s) {
  if (s) body.Set(key, json::Any::String(*s));
}

void setInt(json::Any& body, const char* key, const std::optional<int64_t>& n) {
  if (n) body.Set(key, json::Any::Int(*n));
}

void setAny(json::Any& body, const char* key, const json::Any& v) {
  if (v.kind() != json::Any::Kind::kNull) body.Set(key, v);
}

json::Any objectOf(const std::optional<plain::AnyMap>& m) { return m ? plain::MapJSON(*m) : json::Any::Null(); }

// An optional whole number: null makes it absent, a fraction or a value out
// of range is refused.
plain::Field optInt64(std::string_view name, std::optional<int64_t>* out) {
  return plain::Field{name, [out](const json::Value& v, plain::Reader& r) -> Err {
                        if (v.is_null()) {
                          out->reset();
                          return nullptr;
                        }
                        if (!v.is_number()) return r.TypeError(v, "int64");
                        int64_t n = 0;
                        if (!json::ToInt64(v, &n)) return r.NumberError(v, "int64");
                        *out = n;
                        return nullptr;
                      }};
}

}  // namespace

// --- options ---------------------------------------------------------------------

CustomOperatorOption WithCustomOperatorNodeID(std::string v) {
  return set(&customOperatorOptions::nodeID, std::move(v));
}
CustomOperatorOption WithCustomOperatorKind(std::string v) { return set(&customOperatorOptions::kind, std::move(v)); }
CustomOperatorOption WithCustomOperatorLanguage(std::string v) {
  return set(&customOperatorOptions::language, std::move(v));
}
CustomOperatorOption WithCustomOperatorHandler(std::string v) {
  return set(&customOperatorOptions::handler, std::move(v));
}
CustomOperatorOption WithCustomOperatorVersion(std::string v) {
  return set(&customOperatorOptions::version, std::move(v));
}
CustomOperatorOption WithCustomOperatorIsolationLevel(std::string v) {
  return set(&customOperatorOptions::isolationLevel, std::move(v));
}
CustomOperatorOption WithCustomOperatorEnabled(bool v) { return set(&customOperatorOptions::enabled, v); }
CustomOperatorOption WithCustomOperatorCode(std::string v) { return set(&customOperatorOptions::code, std::move(v)); }
CustomOperatorOption WithCustomOperatorSourceFileID(std::string v) {
  return set(&customOperatorOptions::sourceFileID, std::move(v));
}
CustomOperatorOption WithCustomOperatorBaseNodeID(std::string v) {
  return set(&customOperatorOptions::baseNodeID, std::move(v));
}
CustomOperatorOption WithCustomOperatorBaseNodeVersion(std::string v) {
  return set(&customOperatorOptions::baseNodeVersion, std::move(v));
}
CustomOperatorOption WithCustomOperatorBindingConfig(json::Any v) {
  return set(&customOperatorOptions::bindingConfig, std::move(v));
}
CustomOperatorOption WithCustomOperatorCatalogID(int64_t v) { return set(&customOperatorOptions::catalogID, v); }
CustomOperatorOption WithCustomOperatorDatabaseID(int64_t v) { return set(&customOperatorOptions::databaseID, v); }

CustomOperatorUpdateOption WithCustomOperatorUpdateName(std::string v) {
  return set(&customOperatorUpdateOptions::name, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateDescription(std::string v) {
  return set(&customOperatorUpdateOptions::description, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateKind(std::string v) {
  return set(&customOperatorUpdateOptions::kind, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateLanguage(std::string v) {
  return set(&customOperatorUpdateOptions::language, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateHandler(std::string v) {
  return set(&customOperatorUpdateOptions::handler, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateVersion(std::string v) {
  return set(&customOperatorUpdateOptions::version, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateIsolationLevel(std::string v) {
  return set(&customOperatorUpdateOptions::isolationLevel, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateInputSchema(json::Any v) {
  return set(&customOperatorUpdateOptions::inputSchema, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateOutputSchema(json::Any v) {
  return set(&customOperatorUpdateOptions::outputSchema, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateCode(std::string v) {
  return set(&customOperatorUpdateOptions::code, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateSourceFileID(std::string v) {
  return set(&customOperatorUpdateOptions::sourceFileID, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateBaseNodeID(std::string v) {
  return set(&customOperatorUpdateOptions::baseNodeID, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateBaseNodeVersion(std::string v) {
  return set(&customOperatorUpdateOptions::baseNodeVersion, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateBindingConfig(json::Any v) {
  return set(&customOperatorUpdateOptions::bindingConfig, std::move(v));
}
CustomOperatorUpdateOption WithCustomOperatorUpdateCatalogID(int64_t v) {
  return set(&customOperatorUpdateOptions::catalogID, v);
}
CustomOperatorUpdateOption WithCustomOperatorUpdateDatabaseID(int64_t v) {
  return set(&customOperatorUpdateOptions::databaseID, v);
}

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

json::Any customOperatorBody(const std::string& name, const std::string& identifier, const std::string& description,
                             const json::Any& inputSchema, const json::Any& outputSchema,
                             const std::vector<CustomOperatorOption>& opts) {
  auto o = apply<customOperatorOptions>(opts);
  json::Any body = json::Any::Map();
  body.Set("name", json::Any::String(name));
  body.Set("identifier", json::Any::String(identifier));
  body.Set("description", json::Any::String(description));
  body.Set("input_schema", inputSchema);
  body.Set("output_schema", outputSchema);
  setText(body, "node_id", o.nodeID);
  setText(body, "kind", o.kind);
  setText(body, "language", o.language);
  setText(body, "handler", o.handler);
  setText(body, "version", o.version);
  setText(body, "isolation_level", o.isolationLevel);
  if (o.enabled) body.Set("enabled", json::Any::Bool(*o.enabled));
  setText(body, "code", o.code);
  setText(body, "source_file_id", o.sourceFileID);
  setText(body, "base_node_id", o.baseNodeID);
  setText(body, "base_node_version", o.baseNodeVersion);
  setAny(body, "binding_config", o.bindingConfig);
  setInt(body, "catalog_id", o.catalogID);
  setInt(body, "database_id", o.databaseID);
  return body;
}

Err CustomOperatorTestInput::Validate() const { return Input ? nullptr : ErrInputSchemaRequired; }

Err CustomOperatorTestInput::Body(json::Any* out) const {
  if (Err e = Validate()) return e;
  json::Any body = json::Any::Map();
  body.Set("input", objectOf(Input));
  setInt(body, "wait_timeout_seconds", WaitTimeoutSeconds);
  *out = std::move(body);
  return nullptr;
}

Err ReadCustomOperatorTestInput(const json::Value& v, CustomOperatorTestInput* out) {
  plain::Reader r("");
  return r.Object(v, "product.CustomOperatorTestInput",
                  {
                      plain::Map("Input", &out->Input),
                      optInt64("WaitTimeoutSeconds", &out->WaitTimeoutSeconds),
                  });
}

json::Any customOperatorUpdateBody(const std::vector<CustomOperatorUpdateOption>& opts) {
  auto o = apply<customOperatorUpdateOptions>(opts);
  json::Any body = json::Any::Map();
  setText(body, "name", o.name);
  setText(body, "description", o.description);
  setText(body, "kind", o.kind);
  setText(body, "language", o.language);
  setText(body, "handler", o.handler);
  setText(body, "version", o.version);
  setText(body, "isolation_level", o.isolationLevel);
  setAny(body, "input_schema", o.inputSchema);
  setAny(body, "output_schema", o.outputSchema);
  setText(body, "code", o.code);
  setText(body, "source_file_id", o.sourceFileID);
  setText(body, "base_node_id", o.baseNodeID);
  setText(body, "base_node_version", o.baseNodeVersion);
  setAny(body, "binding_config", o.bindingConfig);
  setInt(body, "catalog_id", o.catalogID);
  setInt(body, "database_id", o.databaseID);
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

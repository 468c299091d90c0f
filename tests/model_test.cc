// The model records.
#include <gtest/gtest.h>

#include "product/model.pb.h"
#include "support/schema_lines.h"

namespace dux::testing {
namespace {

namespace pb = ::tidewell::sdk::product;

TEST(ModelRecords, Schema) {
  const char want[] =
      "ProviderEndpoint: id=1 int64 json=id; backend_id=2 int64 json=backend_id; address=3 string json=address; "
      "status=4 string json=status; created_at=5 int64 json=created_at; updated_at=6 int64 json=updated_at\n"
      "ProviderBackend: id=1 int64 json=id; name=2 string json=name; type=3 string json=type; "
      "reasoning_control_protocol=4 string json=reasoning_control_protocol; timeout_seconds=5 int32 "
      "json=timeout_seconds; models=6 repeated string json=models; supported_mime_types=7 repeated string "
      "json=supported_mime_types; endpoints=8 repeated ProviderEndpoint json=endpoints; created_at=9 int64 "
      "json=created_at; updated_at=10 int64 json=updated_at\n"
      "ProviderBackendListResult: backends=1 repeated ProviderBackend json=backends\n"
      "ProviderEndpointListResult: endpoints=1 repeated ProviderEndpoint json=endpoints\n"
      "ProviderRouterConfig: strategy=1 string json=strategy; health_check_interval=2 int32 "
      "json=health_check_interval; max_retries=3 int32 json=max_retries; session_affinity=4 bool "
      "json=session_affinity\n"
      "ProviderModel: model=1 string json=model; backend_id=2 int64 json=backend_id; backend_name=3 string "
      "json=backend_name; model_type=4 string json=model_type; source=5 string json=source; system_default=6 bool "
      "json=system_default; dim=7 int32 json=dim; type=8 string json=type\n"
      "ProviderModelListResult: models=1 repeated ProviderModel json=models\n"
      "ProviderProbeModelsResult: models=1 repeated string json=models\n"
      "ProviderSetupBackendResult: backend=1 ProviderBackend json=backend; endpoint=2 ProviderEndpoint "
      "json=endpoint\n"
      "ProviderMutationResult: success=1 bool json=success\n";
  const auto* file = pb::ProviderEndpoint::descriptor()->file();
  EXPECT_EQ(file->name(), "product/model.proto");
  EXPECT_EQ(file->dependency_count(), 0);
  EXPECT_EQ(file->message_type_count(), 10);
  EXPECT_EQ(pb::ProviderMutationResult::descriptor()->index(), 9);
  EXPECT_EQ(SchemaLines(file), want);
}

}  // namespace
}  // namespace dux::testing

// Record decoding over several record types, nested and well-known ones
// included, then the printer and the plain reader over the same input.
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/wrappers.pb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "product-sdk/json.h"
#include "product-sdk/records.h"
#include "product/catalog_common.pb.h"
#include "product/catalog_file.pb.h"
#include "product/iam.pb.h"

namespace {

// Picks the record type from pick % 7, so the same first byte always yields the same type; for
// example, pick 12 gives 12 % 7 = 5, a Timestamp, and remainder 6 falls to the Int64Value default.
std::unique_ptr<google::protobuf::Message> NewRecord(uint8_t pick) {
  namespace product = tidewell::sdk::product;
  switch (pick % 7) {
    case 0: return std::make_unique<product::CatalogTreeResult>();
    case 1: return std::make_unique<product::CatalogFileArtifactResult>();
    case 2: return std::make_unique<product::CatalogDataAssetResolveResult>();
    case 3: return std::make_unique<product::IAMPermissionSchemaResult>();
    case 4: return std::make_unique<google::protobuf::Value>();
    case 5: return std::make_unique<google::protobuf::Timestamp>();
    default: return std::make_unique<google::protobuf::Int64Value>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses the type, so an empty input has nothing to decode.
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::unique_ptr<google::protobuf::Message> record = NewRecord(data[0]);
  // Only a record that decoded is printed; the printer's error is ignored, since reaching it is
  // the point.
  if (dux::sdk::DecodeRecord(text, record.get()) == nullptr) {
    std::string out;
    (void)dux::json::MarshalIndent(dux::sdk::RecordJSON(*record), &out);
  }
  dux::json::Value v;
  if (dux::json::Parse(text, &v) == nullptr) {
    // A fresh record of the same type, so the plain reader starts empty whatever DecodeRecord left
    // behind.
    std::unique_ptr<google::protobuf::Message> plain = NewRecord(data[0]);
    if (dux::sdk::ReadRecordPlain(v, plain.get()) == nullptr) {
      std::string out;
      (void)dux::json::Marshal(dux::sdk::RecordJSON(*plain), &out);
    }
  }
  return 0;
}

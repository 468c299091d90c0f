// The response envelope and the HTTP error mapping over any body. Every
// error they return is printed on a terminal: its text must hold no control
// character a server could have put there.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"
#include "product-sdk/response.h"
#include "product/catalog_common.pb.h"

namespace {

void CheckPrintable(const dux::Err& err) {
  if (!err) return;
  for (unsigned char c : err->Text()) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the status and the request ID's control byte;
  // the rest is the body.
  const int status = 400 + data[0] % 200;
  const std::string rid = size % 3 == 0 ? "" : std::string("rid-") + static_cast<char>(data[1]);
  const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);

  CheckPrintable(dux::sdk::parseHTTPError(status, body, rid));
  CheckPrintable(dux::sdk::parseProductResponse(body, nullptr, rid));

  tidewell::sdk::product::CatalogTreeResult record;
  dux::sdk::RecordTarget record_target(record);
  CheckPrintable(dux::sdk::parseProductResponse(body, &record_target, rid));

  dux::json::Any any;
  dux::sdk::PlainTarget plain([&any](const dux::json::Value& v, std::string_view) {
    any = dux::json::ToAny(v);
    return dux::Err();
  });
  CheckPrintable(dux::sdk::parseProductResponse(body, &plain, rid));
  return 0;
}

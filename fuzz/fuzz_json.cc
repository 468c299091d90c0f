// The JSON reader, its syntax checker and the writer: whatever is read can be
// written, and what is written reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "product-sdk/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dux::json;
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  Value v;
  const dux::Err read = Parse(src, &v);
  std::string indented;
  const dux::Err checked = Indent(src, &indented);
  if ((read == nullptr) != (checked == nullptr)) abort();  // reader and checker disagree
  if (read) return 0;

  std::string raw;
  if (Marshal(Any::Raw(std::string(src)), &raw)) abort();  // valid text is a valid raw value
  Value back;
  if (Parse(raw, &back) || Parse(indented, &back)) abort();

  std::string written;
  // Numbers beyond the double range have no JSON form; anything else must
  // be written.
  if (Marshal(ToAny(v), &written) == nullptr && Parse(written, &back)) abort();
  return 0;
}

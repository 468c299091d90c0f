// The JSON reader, its syntax checker and the writer: whatever is read can be
// written, what is written reads back, and the compact and the indented
// layouts of a tree hold the same tokens or fail the same way.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "product-sdk/json.h"

namespace {

// Marshal and MarshalIndent of the tree agree: the same error, or the
// indented text is the compact one re-indented. Whether it was written.
bool LayoutsAgree(const dux::json::Any& tree, std::string* compact) {
  using namespace dux::json;
  std::string pretty, reindented;
  const dux::Err c = Marshal(tree, compact);
  const dux::Err p = MarshalIndent(tree, &pretty);
  if ((c == nullptr) != (p == nullptr)) abort();
  if (c) {
    if (c->Text() != p->Text()) abort();
    return false;
  }
  if (Indent(*compact, &reindented) || reindented != pretty) abort();
  return true;
}

}  // namespace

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
  if (!LayoutsAgree(Any::Raw(std::string(src)), &raw)) abort();  // valid text is a valid raw value
  Value back;
  if (Parse(raw, &back) || Parse(indented, &back)) abort();

  std::string written;
  // Numbers beyond the double range have no JSON form; anything else must
  // be written.
  if (LayoutsAgree(ToAny(v), &written) && Parse(written, &back)) abort();
  return 0;
}

// ProductData read only to be printed: the data stays the reply's text,
// checked to read as ProductData::UnmarshalJSON reads it, and is written
// from the text as the tree that reading makes would be written. The tree of
// a large reply takes tens of times the text; the text and a table of where
// its containers end do not.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/response.h"

namespace dux::sdk {
namespace {

// Whether the number literal lies within the double range (json::ToDouble
// rounds what underflows to a zero of its sign).
bool WithinDouble(std::string_view lit) {
  json::Value v;
  v.kind = json::Value::Kind::kNumber;
  v.text.assign(lit);
  double d;
  return json::ToDouble(v, &d);
}

}  // namespace

// Where each container of the held data ends.
class DataEnds : public json::ContainerEnds {
 public:
  // Walks checked text once: records every container and checks every
  // number to lie within the double range.
  bool Scan(std::string_view s) {
    Reset(s.data());
    std::vector<size_t> open;
    for (size_t i = 0; i < s.size();) {
      const char c = s[i];
      if (c == '"') {
        i = json::StringEnd(s, i);
      } else if (c == '{' || c == '[') {
        open.push_back(Open(s.data() + i));
        ++i;
      } else if (c == '}' || c == ']') {
        Close(open.back(), s.data() + ++i);
        open.pop_back();
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        const size_t begin = i;
        bool exponent = false;
        for (; i < s.size() && json::IsNumberByte(s[i]); ++i) exponent = exponent || s[i] == 'e' || s[i] == 'E';
        // Without an exponent, fewer than 309 digits stay below the largest double.
        if ((exponent || i - begin > 308) && !WithinDouble(s.substr(begin, i - begin))) return false;
      } else {
        ++i;  // white space, a separator or a letter of true, false, null
      }
    }
    return true;
  }
};

bool HoldData(std::shared_ptr<const ReplyText> text, std::string_view data, ProductData* out) {
  // Offsets into the data are kept in 32 bits.
  if (data.size() >= std::numeric_limits<uint32_t>::max() || json::CheckSyntax(data)) return false;
  auto ends = std::make_shared<DataEnds>();
  if (!ends->Scan(data)) return false;
  out->Value = json::Any();
  out->HeldText = std::move(text);
  out->Held = data;
  out->HeldEnds = std::move(ends);
  return true;
}

// {"Value": <data>}, the data as MarshalIndent writes the tree the reading
// makes.
Err WriteIndented(const ProductData& data, const std::function<bool(std::string_view)>& sink) {
  if (data.HeldText == nullptr || data.HeldEnds == nullptr) return json::WriteIndented(data.ToJSON(), sink);
  json::Printer p(sink);
  p.BeginObject();
  p.Key("Value");
  json::PrintText(data.Held, json::kAnyRules, &p, data.HeldEnds.get());
  p.EndObject();
  p.Flush();
  return nullptr;
}

}  // namespace dux::sdk

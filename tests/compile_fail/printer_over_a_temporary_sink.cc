// A printer over a sink made for the call: the printer holds its sink by
// reference, so the lambda's function object would be gone before the
// first piece reached it.
#include <string>
#include <string_view>

#include "product-sdk/json.h"

namespace dux {

std::string printed;

void PrintNull() {
  json::Printer p([](std::string_view piece) {
    printed.append(piece);
    return true;
  });
  p.Null();
  p.Flush();
}

}  // namespace dux

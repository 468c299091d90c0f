/*
 * Builds the expected usage text of a dux-cli command from the UsageText's group, service and
 * tail, plus the command's option lines.
 */
#include "support/usage_text.h"

namespace dux::testing {

// Opt("o", "path", "where") gives "  -o path\n    \twhere\n".
std::string Opt(const std::string& name, const std::string& type, const std::string& help) {
  return "  -" + name + " " + type + "\n    \t" + help + "\n";
}

std::string Opt(const std::string& name, const std::string& help) { return Opt(name, "string", help); }

std::string UsageText::operator()(const std::string& word, const std::string& method,
                                  const std::string& options) const {
  return "Usage: dux-cli " + group_ + " " + word + " [options]\n\nProduct SDK: " + service_ + "." + method +
         "\n\nOptions:\n" + options + tail_;
}

std::string UsageText::operator()(const std::string& word, const std::string& method,
                                  std::initializer_list<std::string> options) const {
  // Joins the option lines in the order given, with no separator between them.
  std::string all;
  for (const std::string& o : options) all += o;
  return (*this)(word, method, all);
}

}  // namespace dux::testing

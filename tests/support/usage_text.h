// The pieces a word's help text is made of, so a test spells out only the
// options that make its word different.
#ifndef DUX_TESTS_SUPPORT_USAGE_TEXT_H_
#define DUX_TESTS_SUPPORT_USAGE_TEXT_H_

#include <initializer_list>
#include <string>
#include <utility>

namespace dux::testing {

/// One option as the parser lists it: "  -<name> <type>\n    \t<help>\n".
std::string Opt(const std::string& name, const std::string& type, const std::string& help);
/// A text option.
std::string Opt(const std::string& name, const std::string& help);

/// The option every workspace-scoped word lists last.
inline const std::string kWorkspaceOpt = Opt("workspace-id", "Workspace ID (default: from config)");
/// The pair of options a word that takes a JSON document lists.
inline const std::string kJSONOpts =
    Opt("json", "JSON for complex arguments") + Opt("json-file", "JSON file for complex arguments");
/// The option of a word that writes a stream.
inline const std::string kOutputOpt = Opt("output", "Write stream to file (default stdout)");

/// The help texts of one group's words in the common form:
///   Usage: dux-cli <group> <word> [options]
///
///   Product SDK: <service>.<method>
///
///   Options:
///   <options><tail>
/// where the tail is what every word of the group lists last ("" or
/// kWorkspaceOpt).
class UsageText {
 public:
  UsageText(std::string group, std::string service, std::string tail = "")
      : group_(std::move(group)), service_(std::move(service)), tail_(std::move(tail)) {}

  std::string operator()(const std::string& word, const std::string& method, const std::string& options) const;
  /// The options given one by one.
  std::string operator()(const std::string& word, const std::string& method,
                         std::initializer_list<std::string> options) const;

 private:
  std::string group_;
  std::string service_;
  std::string tail_;
};

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_USAGE_TEXT_H_

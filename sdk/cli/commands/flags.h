// The option parser: one or two leading dashes, "=value" or the next
// argument as the value, parsing stops at the first non-option or after "--".
// It never ends the process itself: a help request or a parse failure comes
// back as an ExitRequest error (status 0 or 2) after the messages and the
// usage text have been written.
#ifndef DUX_CLI_FLAGS_H_
#define DUX_CLI_FLAGS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/errors.h"
#include "product-sdk/strconv.h"

namespace dux::cli {

class FlagSet {
 public:
  /// Messages and the default usage go to err.
  FlagSet(std::string name, std::ostream& err);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Definitions. The returned references stay valid for the set's lifetime.
  std::string& String(const std::string& name, const std::string& def, const std::string& usage);
  bool& Bool(const std::string& name, bool def, const std::string& usage);
  int64_t& Int64(const std::string& name, int64_t def, const std::string& usage);

  /// Called for a help request and after a parse failure's message.
  void SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }

  /// Parses args (without the program or command words). Returns null, or an
  /// ExitRequest with status 0 (help) or 2 (failure).
  Err Parse(const std::vector<std::string>& args);

  /// The arguments left after the options.
  const std::vector<std::string>& Args() const { return rest_; }
  const std::string& name() const { return name_; }
  /// Whether the option was given on the command line (after Parse).
  bool IsSet(std::string_view name) const;

  /// The standard option listing, options in ascending byte order of name.
  std::string Defaults() const;

 private:
  enum class Kind { kString, kBool, kInt64 };
  struct Flag {
    std::string name;
    std::string usage;
    Kind kind;
    std::string def_text;  // the default as written in the listing
    std::string str_value;
    bool bool_value = false;
    int64_t int_value = 0;
    bool set = false;  // given on the command line and parsed
  };
  Flag* Lookup(std::string_view name);
  Flag& Define(const std::string& name, const std::string& usage, Kind kind);
  Err Fail(const std::string& message);
  /// Parses the options from args[*i] on, leaving *i at the first argument
  /// not consumed.
  Err ParseOptions(const std::vector<std::string>& args, size_t* i);

  std::string name_;
  std::ostream& err_;
  std::function<void()> usage_;
  std::vector<std::unique_ptr<Flag>> flags_;
  std::vector<std::string> rest_;
};

/// Base-0 signed 64-bit parsing as the option parser does it ("0x1F", "010"
/// octal, "1_000"). Returns "" on success, else "parse error" or
/// "value out of range".
std::string ParseInt64Base0(std::string_view s, int64_t* out);

}  // namespace dux::cli

#endif  // DUX_CLI_FLAGS_H_

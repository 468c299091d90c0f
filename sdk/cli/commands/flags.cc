/*
 * Parses command-line options into values that handlers read through references. String, Bool and
 * Int64 each define one option as a heap Flag and return a reference to its value field. Parse
 * then walks the arguments through ParseOptions, overwriting those fields, marking them set and
 * keeping the unconsumed rest for Args(), so every option must be defined before Parse. Integer
 * values go through ParseInt64Base0, which takes off the sign and leaves the digits to
 * ParseUint64Base0; underscores are checked by UnderscoreOK only once the number is known to fit.
 */
#include "cli/commands/flags.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace dux::cli {
namespace {

char Lower(char c) { return static_cast<char>(c | 0x20); }

// Underscores may only separate digits (a base prefix counts as a digit).
bool UnderscoreOK(std::string_view s) {
  // saw is the class of the last character looked at: '^' for none yet, '0' for a digit, '_' for
  // an underscore, '!' for anything else. So "1__0" fails at the second underscore, "1_" fails at
  // the end, and "0x_1F" passes because the prefix counts as a digit.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if ((s[i] >= '0' && s[i] <= '9') || (hex && Lower(s[i]) >= 'a' && Lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

constexpr char kParseError[] = "parse error";
constexpr char kRangeError[] = "value out of range";

// Unsigned base-0 parsing of the digits after the sign. The range check runs
// digit by digit before the underscore check, so an overlong number is out of
// range even when its underscores are misplaced.
std::string ParseUint64Base0(std::string_view s, uint64_t* out) {
  if (s.empty()) return kParseError;
  const std::string_view whole = s;
  unsigned base = 10;
  // A leading 0 picks the base: 0b, 0o and 0x count as a prefix only with at least one character
  // after them, and any other leading 0 means octal and is dropped. So "010" gives 8, "0" gives 0
  // with no digits left, and "0x" alone is a parse error at the x.
  if (s[0] == '0') {
    if (s.size() >= 3 && Lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // n >= cutoff means n * base would pass 2^64 - 1. In base 10 the cutoff is 1844674407370955162;
  // n = 1844674407370955161 still multiplies to 18446744073709551610, and adding a digit above 5
  // then wraps, which the next < n check catches.
  const uint64_t cutoff = kMax / base + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<unsigned>(Lower(c) - 'a') + 10;
    } else {
      return kParseError;
    }
    if (d >= base) return kParseError;
    if (n >= cutoff) {
      *out = kMax;
      return kRangeError;
    }
    n *= base;
    const uint64_t next = n + d;
    if (next < n) {
      *out = kMax;
      return kRangeError;
    }
    n = next;
  }
  if (underscores && !UnderscoreOK(whole)) return kParseError;
  *out = n;
  return "";
}

bool ParseBool(std::string_view s, bool* out) {
  // Only these six spellings of each value are accepted; forms such as "yes", "on" or "tRUE" fail.
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    *out = true;
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    *out = false;
    return true;
  }
  return false;
}

}  // namespace

std::string ParseInt64Base0(std::string_view s, int64_t* out) {
  if (s.empty()) return kParseError;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  uint64_t un = 0;
  std::string err = ParseUint64Base0(s, &un);
  // A range error need not be returned here: the unsigned parser then leaves un at 2^64 - 1, which
  // both checks below turn into the same range error.
  if (err == kParseError) return err;
  constexpr uint64_t kCutoff = uint64_t{1} << 63;
  if (!neg && un >= kCutoff) return kRangeError;
  // Negative values may reach 2^63, the magnitude of the smallest int64, while positive ones stop
  // at 2^63 - 1.
  if (neg && un > kCutoff) return kRangeError;
  // Two's complement negation keeps -2^63 exact.
  *out = static_cast<int64_t>(neg ? ~un + 1 : un);
  return "";
}

namespace {

// Without a usage function of its own a set lists its options under its name.
void CallUsage(const FlagSet& set, const std::function<void()>& usage, std::ostream& err) {
  if (usage) {
    usage();
    return;
  }
  err << (set.name().empty() ? std::string("Usage:\n") : "Usage of " + set.name() + ":\n") << set.Defaults();
}

}  // namespace

FlagSet::FlagSet(std::string name, std::ostream& err) : name_(std::move(name)), err_(err) {}

FlagSet::Flag& FlagSet::Define(const std::string& name, const std::string& usage, Kind kind) {
  // A clash here is a programming error in a handler, never user input.
  if (!name.empty() && name[0] == '-') throw std::logic_error("flag " + Quote(name) + " begins with -");
  if (name.find('=') != std::string::npos) throw std::logic_error("flag " + Quote(name) + " contains =");
  if (Lookup(name) != nullptr) {
    throw std::logic_error(name_.empty() ? "flag redefined: " + name : name_ + " flag redefined: " + name);
  }
  // Each Flag lives on the heap, so the references String, Bool and Int64 hand out stay valid as
  // flags_ grows.
  auto flag = std::make_unique<Flag>();
  flag->name = name;
  flag->usage = usage;
  flag->kind = kind;
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

std::string& FlagSet::String(const std::string& name, const std::string& def, const std::string& usage) {
  Flag& f = Define(name, usage, Kind::kString);
  f.def_text = def;
  f.str_value = def;
  return f.str_value;
}

bool& FlagSet::Bool(const std::string& name, bool def, const std::string& usage) {
  Flag& f = Define(name, usage, Kind::kBool);
  f.def_text = def ? "true" : "false";
  f.bool_value = def;
  return f.bool_value;
}

int64_t& FlagSet::Int64(const std::string& name, int64_t def, const std::string& usage) {
  Flag& f = Define(name, usage, Kind::kInt64);
  f.def_text = std::to_string(def);
  f.int_value = def;
  return f.int_value;
}

FlagSet::Flag* FlagSet::Lookup(std::string_view name) {
  for (auto& f : flags_) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

Err FlagSet::Fail(const std::string& message) {
  // The message comes first, then the usage text, and the returned status-2 exit request is all
  // the caller has left to pass on.
  err_ << message << "\n";
  CallUsage(*this, usage_, err_);
  return ExitWith(2);
}

Err FlagSet::Parse(const std::vector<std::string>& args) {
  size_t i = 0;
  Err err = ParseOptions(args, &i);
  // Whatever the outcome, the unconsumed arguments are what Args() reports.
  // Not from a destructor: copying them takes memory, and running out of it
  // must reach the caller as an exception.
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return err;
}

Err FlagSet::ParseOptions(const std::vector<std::string>& args, size_t* at) {
  size_t& i = *at;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // An empty argument, a lone "-", or one not starting with a dash ends the options and stays in
    // Args().
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {
        ++i;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + arg);
    ++i;

    bool has_value = false;
    std::string_view value;
    // Only the first = splits, so "-k=a=b" gives k the value "a=b"; "-k=" gives an empty value
    // that still counts as given.
    if (size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }

    Flag* flag = Lookup(name);
    if (flag == nullptr) {
      // help and h ask for usage only when no option of that name was defined; a defined one is
      // parsed like any other.
      if (name == "help" || name == "h") {
        CallUsage(*this, usage_, err_);
        return ExitWith(0);
      }
      return Fail("flag provided but not defined: -" + std::string(name));
    }

    if (flag->kind == Kind::kBool) {
      // A boolean never takes the next argument: "-v false" sets v true and stops parsing at
      // "false"; only "-v=false" turns it off.
      if (!has_value) {
        flag->bool_value = true;
      } else if (!ParseBool(value, &flag->bool_value)) {
        return Fail("invalid boolean value " + Quote(value) + " for -" + std::string(name) + ": parse error");
      }
      flag->set = true;
      continue;
    }

    if (!has_value) {
      if (i == args.size()) return Fail("flag needs an argument: -" + std::string(name));
      // The next argument is the value even when it begins with a dash, so "-n -5" sets n to -5.
      value = args[i++];
    }
    if (flag->kind == Kind::kString) {
      flag->str_value = std::string(value);
      flag->set = true;
      continue;
    }
    int64_t n = 0;
    if (std::string err = ParseInt64Base0(value, &n); !err.empty()) {
      return Fail("invalid value " + Quote(value) + " for flag -" + std::string(name) + ": " + err);
    }
    flag->int_value = n;
    flag->set = true;
  }
  return nullptr;
}

bool FlagSet::IsSet(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name == name) return f->set;
  }
  return false;
}

// Help texts are written as given: a back-quoted word in them is not taken
// as the kind word, as the usual option parsers would take it.
std::string FlagSet::Defaults() const {
  std::vector<const Flag*> sorted;
  for (const auto& f : flags_) sorted.push_back(f.get());
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string out;
  for (const Flag* f : sorted) {
    std::string line = "  -" + f->name;
    if (f->kind == Kind::kString) line += " string";
    if (f->kind == Kind::kInt64) line += " int";
    // A one-letter switch keeps its help on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    for (char c : f->usage) {
      if (c == '\n') {
        line += "\n    \t";
      } else {
        line.push_back(c);
      }
    }
    switch (f->kind) {
      case Kind::kString:
        // A string default is shown, quoted, only when non-empty; a boolean or integer one only
        // when it is not false or 0.
        if (!f->def_text.empty()) line += " (default " + Quote(f->def_text) + ")";
        break;
      case Kind::kBool:
      case Kind::kInt64:
        if (f->def_text != "false" && f->def_text != "0") line += " (default " + f->def_text + ")";
        break;
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace dux::cli

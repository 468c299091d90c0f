// How the services' functional options are made and applied. The public
// headers define their plain options with DUX_SDK_OPTION; the rest is shared
// by the services' files and not part of the SDK's surface.
#ifndef DUX_SDK_OPTIONS_H_
#define DUX_SDK_OPTIONS_H_

#include <functional>
#include <utility>
#include <vector>

namespace dux::sdk::options_internal {

/// A fresh option record with the options applied in order.
template <class Options, class Option>
Options applied(const std::vector<Option>& opts) {
  Options o;
  for (const auto& opt : opts) {
    if (opt) opt(o);
  }
  return o;
}

/// The record an option kind is applied to.
template <class Option>
struct recordOf;
template <class Record>
struct recordOf<std::function<void(Record&)>> {
  using type = Record;
};

/// One option: sets one member of its record (or of a base the record
/// inherits it from), a later one replacing it.
template <class Option, class Owner, class Field, class Value>
Option set(Field Owner::*member, Value value) {
  using Record = typename recordOf<Option>::type;
  return [member, value = std::move(value)](Record& o) { o.*member = value; };
}

}  // namespace dux::sdk::options_internal

/// Defines `Option Name(Type value)`, the option that sets `member` of the
/// record an `Option` is applied to; a later one replaces it. Used where the
/// option is declared, followed by a semicolon like a declaration.
#define DUX_SDK_OPTION(Option, Name, Type, member)                                                                  \
  inline Option Name(Type value) {                                                                                  \
    return ::dux::sdk::options_internal::set<Option>(&::dux::sdk::options_internal::recordOf<Option>::type::member, \
                                                     std::move(value));                                             \
  }                                                                                                                 \
  Option Name(Type value)

#endif  // DUX_SDK_OPTIONS_H_

// How the services' functional options are made and applied; shared by their
// files, not part of the SDK's surface.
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

/// One option: sets one member of its record, a later one replacing it.
template <class Record, class Field, class Value>
std::function<void(Record&)> set(Field Record::*member, Value value) {
  return [member, value = std::move(value)](Record& o) { o.*member = value; };
}

}  // namespace dux::sdk::options_internal

#endif  // DUX_SDK_OPTIONS_H_

// Words that are one SDK call: text options handed to the method in order,
// the record it fills printed as the result.
#ifndef DUX_CLI_METHOD_WORD_H_
#define DUX_CLI_METHOD_WORD_H_

#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "cli/commands/group.h"

namespace dux::cli {

/// A text option that is one of a method's arguments.
struct TextArg {
  const char* name;
  const char* help;
};

template <class M>
struct MethodOf;
template <class S, class... A>
struct MethodOf<Err (S::*)(A...) const> {
  static constexpr size_t kArity = sizeof...(A);
  template <size_t I>
  using Arg = std::tuple_element_t<I, std::tuple<A...>>;
};

/// Defines the options F in order, parses, and calls the method M of the
/// service `service()` returns with them and a record, which it prints. A
/// method's trailing options, if it takes any, stay empty.
template <auto M, const TextArg&... F, class Service>
Err RunMethod(Command& c, Service service) {
  using Method = MethodOf<decltype(M)>;
  constexpr size_t n = sizeof...(F);
  std::array<std::string*, n> args{&c.Text(F.name, F.help)...};
  if (auto e = c.Parse()) return e;
  std::remove_pointer_t<typename Method::template Arg<n + 1>> r;
  const auto svc = service();
  // Every such method hands the record to its one call and leaves it as the
  // reply filled it, so a long list in it can stay as reply text.
  const sdk::CallContext ctx = c.call(r);
  Err err = std::apply(
      [&](auto*... arg) {
        if constexpr (Method::kArity == n + 2) {
          return (svc.*M)(ctx, *arg..., &r);
        } else {
          return (svc.*M)(ctx, *arg..., &r, {});
        }
      },
      args);
  return c.Result(std::move(err), r);
}

}  // namespace dux::cli

#endif  // DUX_CLI_METHOD_WORD_H_

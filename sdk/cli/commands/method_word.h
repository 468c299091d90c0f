// Plain words: one SDK call, each of the method's arguments given by one
// option or by the JSON input, the result printed. Such a word is a row
//
//   {"info", "Info", word<&sdk::CatalogService::Info, kCatalogID>}
//
// with one descriptor per argument after the CallContext, in the method's
// order:
//   Opt{name, help}  an option; its kind comes from the parameter: text
//                    (std::string), integer (int64_t), switch (bool), or a
//                    comma-separated text for a list of texts or integers:
//                    blank items are dropped, and so are items of an integer
//                    list that are no integer; an optional list of texts is
//                    absent when the text is blank, one of integers never
//   Input<T>{read}   the JSON input (--json, --json-file) read into a T, or
//                    into the parameter's own type when read takes a base of
//                    it; a `const X*` parameter with an optional<X> input gets
//                    null when there is none
//   kRawInput        the JSON input's bytes unparsed, as a stream read as it
//                    is sent
//   kUnset           an argument nothing sets, passed empty ({})
// The arguments after the descriptors: a record pointer the call fills, whose
// JSON is the output (a StreamResponse* adds --output and copies the body),
// then the method's options, left empty. A row that leaves any other argument
// without a descriptor does not compile; the error names the row's method. A
// method without a record prints "<group> <word>: ok". The options are defined
// in the descriptors' order, then --json and --json-file, then --output.
#ifndef DUX_CLI_METHOD_WORD_H_
#define DUX_CLI_METHOD_WORD_H_

#include <google/protobuf/message.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/commands/group.h"
#include "cli/commands/io.h"

namespace dux::cli {

/// The JSON input as one of a method's arguments, read by read.
template <class T>
struct Input {
  constexpr Input(Err (*r)(const json::Value& v, T* out)) : read(r) {}
  /// A reader that keeps parts of the input as their own text.
  constexpr Input(Err (*r)(const json::Value& v, std::string_view source, T* out)) : readSource(r) {}
  Err (*read)(const json::Value& v, T* out) = nullptr;
  Err (*readSource)(const json::Value& v, std::string_view source, T* out) = nullptr;
};

struct RawInput {};
/// The JSON input's bytes as they are: an upload's content.
inline constexpr RawInput kRawInput;

struct Unset {};
/// An argument no option sets.
inline constexpr Unset kUnset;

/// The JSON a result of type R prints as, where it is no record: its own
/// ToJSON(), else the ToJSON(r) of its namespace. A group specializes it for
/// a result printed otherwise.
template <class R>
struct ResultJSON {
  static json::Any Of(const R& r) {
    if constexpr (requires { r.ToJSON(); }) {
      return r.ToJSON();
    } else {
      return ToJSON(r);
    }
  }
};

/// A ResultJSON that is the function F.
template <class R, json::Any (*F)(const R&)>
struct PrintedBy {
  static json::Any Of(const R& r) { return F(r); }
};

namespace word_internal {

template <class M>
struct Method;
template <class S, class... A>
struct Method<Err (S::*)(const sdk::CallContext&, A...) const> {
  using Service = S;
  using Params = std::tuple<A...>;
  static constexpr size_t kArity = sizeof...(A);
};

template <class P, class D>
struct Slot;

// An option: the flag's storage, and the argument made from it after Parse.
template <class P>
struct Slot<P, Opt> {
  using T = std::remove_cvref_t<P>;
  using Flag = std::conditional_t<std::is_same_v<T, int64_t>, int64_t,
                                  std::conditional_t<std::is_same_v<T, bool>, bool, std::string>>;
  Flag* flag = nullptr;

  void Define(Command& c, const Opt& o) {
    if constexpr (std::is_same_v<T, int64_t>) {
      flag = &c.Int(o);
    } else if constexpr (std::is_same_v<T, bool>) {
      flag = &c.Switch(o);
    } else {
      flag = &c.Text(o);
    }
  }
  Err Read(const Command&, const Opt&) { return nullptr; }
  decltype(auto) Arg() const {
    if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      return splitCSV(*flag).value_or(T{});
    } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::string>>>) {
      return splitCSV(*flag);
    } else if constexpr (std::is_same_v<T, std::vector<int64_t>> ||
                         std::is_same_v<T, std::optional<std::vector<int64_t>>>) {
      return T(parseInt64CSV(*flag));
    } else {
      static_assert(std::is_same_v<T, Flag>, "no option kind for this parameter type");
      return static_cast<const T&>(*flag);
    }
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The JSON input read into the parameter's own type where the reader takes a
// base of it (a request record), else into the reader's type.
template <class P, class T>
struct Slot<P, Input<T>> {
  using D = std::remove_cvref_t<std::remove_pointer_t<P>>;
  using Local = std::conditional_t<std::is_convertible_v<D*, T*>, D, T>;
  Local value{};

  void Define(Command&, const Input<T>&) {}
  Err Read(const Command& c, const Input<T>& in) {
    if (in.readSource != nullptr) return c.DecodeJSON(&value, in.readSource);
    return c.DecodeJSON([&](const json::Value& v) { return in.read(v, &value); });
  }
  decltype(auto) Arg() const {
    if constexpr (!std::is_pointer_v<P>) {
      return (value);
    } else if constexpr (IsOptional<Local>::value && !std::is_same_v<D, Local>) {
      return value ? &*value : nullptr;
    } else {
      return &value;
    }
  }
};

template <class P>
struct Slot<P, RawInput> {
  static_assert(std::is_same_v<P, std::istream*>, "a raw input is sent as it is read: a std::istream* parameter");
  // A --json-file is read as the upload goes, never held whole.
  std::unique_ptr<std::istream> stream;

  void Define(Command&, const RawInput&) {}
  Err Read(const Command& c, const RawInput&) { return c.RawJSON(&stream); }
  std::istream* Arg() const { return stream.get(); }
};

template <class P>
struct Slot<P, Unset> {
  void Define(Command&, const Unset&) {}
  Err Read(const Command&, const Unset&) { return nullptr; }
  std::remove_cvref_t<P> Arg() const { return {}; }
};

template <class D>
constexpr bool kReadsJSON = !std::is_same_v<D, Opt> && !std::is_same_v<D, Unset>;

template <class T>
struct IsOptionList : std::false_type {};
template <class R>
struct IsOptionList<std::vector<std::function<void(R&)>>> : std::true_type {};

// Where a method's arguments after the descriptors' N go: a non-const pointer
// right after them is the result the call fills; the rest, option lists, are
// left empty.
template <class Params, size_t N>
struct Shape {
  static constexpr size_t kArity = std::tuple_size_v<Params>;
  static constexpr bool HasOut() {
    if constexpr (kArity > N) {
      using Next = std::tuple_element_t<N, Params>;
      return std::is_pointer_v<Next> && !std::is_const_v<std::remove_pointer_t<Next>>;
    } else {
      return false;
    }
  }
  static constexpr bool kHasOut = HasOut();
  static constexpr size_t kTailFrom = N + (kHasOut ? 1 : 0);

  template <size_t... I>
  static constexpr bool OptionListsOnly(std::index_sequence<I...>) {
    return (IsOptionList<std::remove_cvref_t<std::tuple_element_t<kTailFrom + I, Params>>>::value && ...);
  }
  /// Whether every argument left empty is a list of functional options: a
  /// row one descriptor short would otherwise send an empty value for the
  /// argument it forgot.
  static constexpr bool TailIsOptions() {
    if constexpr (kArity >= kTailFrom) {
      return OptionListsOnly(std::make_index_sequence<kArity - kTailFrom>{});
    } else {
      return true;  // more descriptors than arguments: refused on its own
    }
  }
  static constexpr bool kTailIsOptions = TailIsOptions();

  template <size_t... I>
  static auto EmptyTail(std::index_sequence<I...>) {
    return std::tuple<std::remove_cvref_t<std::tuple_element_t<kTailFrom + I, Params>>...>{};
  }
  static auto EmptyTail() { return EmptyTail(std::make_index_sequence<kArity - kTailFrom>{}); }
};

/// A result that writes its own indented JSON piece by piece (a page whose
/// records the reply still holds as text), found by its namespace.
template <class R>
concept WritesItself = requires(const R& r, const std::function<bool(std::string_view)>& sink) {
  { WriteIndented(r, sink) } -> std::same_as<Err>;
};

template <class R>
Err PrintResult(Command& c, Err err, R& r, const std::string* output) {
  if constexpr (std::is_base_of_v<google::protobuf::Message, R>) {
    return c.Result(std::move(err), r);
  } else if constexpr (std::is_same_v<R, sdk::StreamResponse>) {
    return c.Stream(std::move(err), r, *output);
  } else if constexpr (WritesItself<R>) {
    if (err) return err;
    return printJSON(c.out(), [&r](const auto& sink) { return WriteIndented(r, sink); });
  } else {
    if (err) return err;
    return c.Result(nullptr, ResultJSON<R>::Of(r));
  }
}

/// Whether a row of the method M with N descriptors leaves only its option
/// lists (after the result it fills) empty. Named for the method, so that a
/// compiler refusing a row shows which one.
template <auto M, size_t N>
inline constexpr bool kRowCoversArgs = Shape<typename Method<decltype(M)>::Params, N>::kTailIsOptions;

template <auto M, const auto&... F, class MakeService, size_t... I>
Err Run(Command& c, const MakeService& service, std::index_sequence<I...>) {
  using Params = typename Method<decltype(M)>::Params;
  using Args = Shape<Params, sizeof...(F)>;
  std::tuple<Slot<std::tuple_element_t<I, Params>, std::remove_cvref_t<decltype(F)>>...> slots;
  (std::get<I>(slots).Define(c, F), ...);
  if constexpr ((kReadsJSON<std::remove_cvref_t<decltype(F)>> || ...)) c.JSONInput();
  auto rest = Args::EmptyTail();
  if constexpr (Args::kHasOut) {
    using R = std::remove_pointer_t<std::tuple_element_t<sizeof...(F), Params>>;
    std::string* output = nullptr;
    if constexpr (std::is_same_v<R, sdk::StreamResponse>)
      output = &c.Text("output", "Write stream to file (default stdout)");
    if (auto e = c.Parse()) return e;
    if (Err e; ((e = std::get<I>(slots).Read(c, F)) || ...)) return e;
    const auto svc = service();
    R r;
    Err err = std::apply([&](auto&... t) { return (svc.*M)(c.call(r), std::get<I>(slots).Arg()..., &r, t...); }, rest);
    return PrintResult(c, std::move(err), r, output);
  } else {
    if (auto e = c.Parse()) return e;
    if (Err e; ((e = std::get<I>(slots).Read(c, F)) || ...)) return e;
    const auto svc = service();
    return c.Done(std::apply([&](auto&... t) { return (svc.*M)(c.call(), std::get<I>(slots).Arg()..., t...); }, rest));
  }
}

}  // namespace word_internal

/// Runs a plain word on the service service() makes after Parse: the
/// options and input of the descriptors F, the call of the method M, its
/// result printed.
template <auto M, const auto&... F, class MakeService>
Err RunWord(Command& c, const MakeService& service) {
  static_assert(word_internal::Method<decltype(M)>::kArity >= sizeof...(F), "more descriptors than arguments");
  static_assert(word_internal::kRowCoversArgs<M, sizeof...(F)>,
                "a row gives every argument of its method a descriptor, up to the result it fills: only option "
                "lists are left empty (kUnset sends one empty on purpose)");
  return word_internal::Run<M, F...>(c, service, std::make_index_sequence<sizeof...(F)>{});
}

/// The same on the service of the word's workspace: a plain word's handler.
template <auto M, const auto&... F>
Err word(Command& c) {
  using S = typename word_internal::Method<decltype(M)>::Service;
  return RunWord<M, F...>(c, [&c] {
    if constexpr (std::is_constructible_v<S, const sdk::Client*, std::string>) {
      return S(&c.client(), c.ws());
    } else {
      return S(&c.client());
    }
  });
}

}  // namespace dux::cli

#endif  // DUX_CLI_METHOD_WORD_H_

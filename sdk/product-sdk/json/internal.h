// What the JSON files (json/*.cc) share: byte classes, the decoding of a
// string literal of checked text, number literals as the reader holds them,
// and the copying and tearing down of a tree without one call frame per
// level. Internal to the SDK; json.h is the public header.
#ifndef DUX_SDK_JSON_INTERNAL_H_
#define DUX_SDK_JSON_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/strconv.h"

namespace dux::json::detail {

// The length of the well-formed UTF-8 sequence at p, or 0 when the byte at p
// does not start one, so each bad byte can be replaced on its own.
inline size_t Utf8Len(const unsigned char* p, size_t n) {
  if (p[0] < 0x80) return 1;
  char32_t rune;
  size_t width;
  return DecodeRune(std::string_view(reinterpret_cast<const char*>(p), n), &rune, &width) ? width : 0;
}

// Just past the scalar (a number or a word) that starts at s[i] in checked
// text: at the first byte that ends a value.
inline size_t ScalarEnd(std::string_view s, size_t i) {
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !IsSpace(s[i])) ++i;
  return i;
}

// The decoded text of the string literal s[i, end) of checked text, as the
// reader decodes it (repairing).
void DecodeLiteral(std::string_view s, size_t i, size_t end, std::string* out);

// The value of a number literal of checked text as the reader holds it:
// what underflows is a zero of its sign.
double LiteralDouble(std::string_view lit);

// A number of a tree read at the value written (Numbers::kAsWritten).
Any NumberAsWritten(const Value& v);

// Copies a tree without one call frame per level: each node takes the
// source's own fields (shallow, which leaves the children alone), then its
// children are sized and copied from a work list. A vector is sized once,
// so the places handed out stay put.
template <class T, class Shallow, class Items, class Members>
void CopyTree(const T& src, T* dst, Shallow shallow, Items items, Members members) {
  std::vector<std::pair<const T*, T*>> pending = {{&src, dst}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    shallow(*from, to);
    const auto& from_items = items(*from);
    auto& to_items = items(*to);
    to_items.clear();
    to_items.resize(from_items.size());
    for (size_t i = 0; i < from_items.size(); ++i) pending.emplace_back(&from_items[i], &to_items[i]);
    const auto& from_members = members(*from);
    auto& to_members = members(*to);
    to_members.clear();
    to_members.resize(from_members.size());
    for (size_t i = 0; i < from_members.size(); ++i) {
      to_members[i].first = from_members[i].first;
      pending.emplace_back(&from_members[i].second, &to_members[i].second);
    }
  }
}

// Tears a tree down without one call frame per level and without taking
// memory: a destructor may run because memory has run out. The walk keeps
// its place in the dying nodes themselves: it goes down through each node's
// last child, leaving the parent in the child's `up` field (one the dying
// node no longer needs), drops a last child once it is childless, and climbs
// back once a node has none left.
template <class T, class Items, class Members, class Up>
void DestroyTree(T* root, Items items, Members members, Up up) {
  T* node = root;
  for (;;) {
    auto& node_items = items(*node);
    auto& node_members = members(*node);
    T* child = nullptr;
    if (!node_items.empty()) {
      child = &node_items.back();
    } else if (!node_members.empty()) {
      child = &node_members.back().second;
    }
    if (child == nullptr) {
      if (node == root) return;
      node = reinterpret_cast<T*>(static_cast<uintptr_t>(up(*node)));
    } else if (items(*child).empty() && members(*child).empty()) {
      if (!node_items.empty()) {
        node_items.pop_back();
      } else {
        node_members.pop_back();
      }
    } else {
      up(*child) = reinterpret_cast<uintptr_t>(node);
      node = child;
    }
  }
}

}  // namespace dux::json::detail

#endif  // DUX_SDK_JSON_INTERNAL_H_

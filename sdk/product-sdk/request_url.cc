/*
 * Builds request paths. withQuery applies each option to a QueryOptions and appends its values as
 * escaped key=value pairs, and pathID checks one identifier and escapes it as a single path
 * segment.
 */
#include "product-sdk/request_url.h"

#include "product-sdk/url.h"

namespace dux::sdk {

std::string withQuery(const std::string& path, const std::vector<QueryOption>& options) {
  QueryOptions q;
  for (const auto& opt : options) opt(q);
  // With no options present, or with no values, the path comes back unchanged and no bare "?" is
  // added.
  if (!q.present) return path;
  std::string enc;
  for (const auto& [k, v] : q.values) {  // std::map: ascending byte order
    if (!enc.empty()) enc.push_back('&');
    enc += url::QueryEscape(k) + "=" + url::QueryEscape(v);
  }
  if (enc.empty()) return path;
  return path + "?" + enc;
}

Err pathID(std::string_view id, std::string* out) {
  if (id.empty()) return ErrIDRequired;
  // "." and ".." would make the path name another resource.
  if (id == "." || id == "..") return ErrPathIDInvalid;
  *out = url::PathEscape(id);
  // A null Err means success, and out holds the escaped segment.
  return nullptr;
}

}  // namespace dux::sdk

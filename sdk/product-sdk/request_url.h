// The path and query of a request URL as the service methods build them:
// identifiers escaped as single path segments, query options appended.
#ifndef DUX_SDK_REQUEST_URL_H_
#define DUX_SDK_REQUEST_URL_H_

#include <string>
#include <string_view>
#include <vector>

#include "product-sdk/client.h"
#include "product-sdk/errors.h"

namespace dux::sdk {

/// The path with the options' query appended, keys in ascending byte order.
std::string withQuery(const std::string& path, const std::vector<QueryOption>& options);

/// One identifier as one escaped path segment; "" is ErrIDRequired, and "."
/// or ".." (which would change the resource the path names) ErrPathIDInvalid.
Err pathID(std::string_view id, std::string* out);

}  // namespace dux::sdk

#endif  // DUX_SDK_REQUEST_URL_H_

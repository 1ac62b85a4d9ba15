#pragma once

// The parts of a multipart/form-data body (RFC 7578), read once the whole
// body is in.

#include <optional>
#include <string_view>
#include <vector>

#include "core/http.hpp"

namespace orvanta {

// Whether a Content-Type names a multipart form.
bool isMultipartForm(std::string_view contentType);

// Every part of the form, in order, whether or not it carried a file; nothing
// when the body is not such a form (no boundary, a part without its header
// block, no closing delimiter).
std::optional<std::vector<FormFile>> parseMultipartForm(std::string_view contentType,
                                                        std::string_view body);

}  // namespace orvanta

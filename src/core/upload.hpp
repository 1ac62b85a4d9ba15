#pragma once

// The checks every workbook upload makes before reading the file: the body's
// size, a multipart form, a part named "file" and the ".xlsx" extension.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/http.hpp"

namespace orvanta {

// The last element of a browser's file name, which may carry a client path
// with either separator.
std::string lastPathElement(std::string_view name);

// Whether the file name's extension (from the last "." of its last element)
// is ".xlsx" in any case.
bool hasXLSXExtension(std::string_view name);

// The part "file" of a multipart upload whose body is at most maxBody bytes
// and whose name ends in ".xlsx". Otherwise answers 400 ("Could not read
// upload: ..." for the body, missingFileText without the part, "Only .xlsx
// Excel files are supported" for another extension) and returns null.
const FormFile* uploadedWorkbook(const Request& req, Reply& reply, std::size_t maxBody,
                                 std::string_view missingFileText);

}  // namespace orvanta

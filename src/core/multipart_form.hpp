#pragma once

// The parts of a multipart/form-data body (RFC 7578), read once the whole
// body is in.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "core/http.hpp"

namespace orvanta {

// One part of a form as it lies in the body it was read from.
struct FormPart {
  std::string_view field;
  std::string_view filename;
  std::string_view contentType;
  std::string_view content;
};

enum class FormFault {
  NotAForm,      // no boundary, a part without its header block, no closing delimiter
  TooManyParts,  // more parts than the reader was to take
  LongPartHead,  // a part's header lines longer than kMaxFormPartHead
};

// The most bytes of header lines a part may have, not counting the blank
// line after them: no browser sends longer ones.
inline constexpr std::size_t kMaxFormPartHead = 8192;

// Whether a Content-Type names a multipart form.
bool isMultipartForm(std::string_view contentType);

// Every part of the form, in order, whether or not it carried a file. The
// parts are looked for no further than maxParts of them.
Expected<std::vector<FormPart>, FormFault> readMultipartForm(std::string_view contentType,
                                                             std::string_view body,
                                                             std::size_t maxParts);

// The parts as the handlers get them, owning their bytes. The largest
// content (the uploaded file) takes the body's own memory over instead of a
// copy of it, so that an upload is held once; the body is left empty.
std::vector<FormFile> takeFormFiles(std::string& body, const std::vector<FormPart>& parts);

// The memory takeFormFiles takes beside the body's.
std::size_t copiedFormBytes(const std::vector<FormPart>& parts);

}  // namespace orvanta

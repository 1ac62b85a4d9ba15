/*
 * Screens a workbook upload by size, form type, part and file name, in that order; the first check
 * that fails writes its own 400 reply and returns null, so on null the reply is already filled in.
 */
#include "core/upload.hpp"

#include "core/text.hpp"

namespace orvanta {
namespace {

// The transport hands over the parts without their framing, so the body is
// counted as what it carried.
std::size_t uploadSize(const Request& req) {
  std::size_t size = req.body.size();
  for (const FormFile& f : req.files) size += f.content.size();
  return size;
}

}  // namespace

std::string lastPathElement(std::string_view name) {
  std::size_t slash = name.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Reducing the name to its last element first keeps a dot in a folder name from counting:
// "v1.xlsx/readme" becomes "readme", which has no dot and is refused.
bool hasXLSXExtension(std::string_view name) {
  std::string base = lastPathElement(name);
  std::size_t dot = base.rfind('.');
  return dot != std::string::npos && asciiLower(base.substr(dot)) == ".xlsx";
}

const FormFile* uploadedWorkbook(const Request& req, Reply& reply, std::size_t maxBody,
                                 std::string_view missingFileText) {
  // A total equal to maxBody still passes.
  if (uploadSize(req) > maxBody) {
    replyText(reply, 400, "Could not read upload: http: request body too large");
    return nullptr;
  }
  if (!req.multipart) {
    replyText(reply, 400, "Could not read upload: request Content-Type isn't multipart/form-data");
    return nullptr;
  }
  const FormFile* file = req.file("file");
  if (!file) {
    replyText(reply, 400, missingFileText);
    return nullptr;
  }
  if (!hasXLSXExtension(file->filename)) {
    replyText(reply, 400, "Only .xlsx Excel files are supported");
    return nullptr;
  }
  return file;
}

}  // namespace orvanta

#include "core/multipart_form.hpp"

#include <algorithm>
#include <string>

#include "core/text.hpp"

namespace orvanta {
namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of a `name=value` or `name="value"` parameter of a header value
// such as `form-data; name="file"; filename="a.xlsx"`; nothing when absent.
// A quoted value is taken as written between its quotes: browsers send a
// quote inside a file name as %22 and a backslash as it is.
std::optional<std::string_view> parameter(std::string_view value, std::string_view name) {
  std::size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = trimBlanks(value.substr(pos + 1));
    std::size_t eq = rest.find('=');
    std::string_view key = trimBlanks(rest.substr(0, eq));
    if (eq != std::string_view::npos && asciiLower(key) == name) {
      std::string_view v = trimBlanks(rest.substr(eq + 1));
      if (v.starts_with('"')) {
        std::size_t close = v.find('"', 1);
        return v.substr(1, close == std::string_view::npos ? close : close - 1);
      }
      return trimBlanks(v.substr(0, v.find(';')));
    }
    std::size_t quote = rest.find('"');
    std::size_t next = rest.find(';');
    // Skip a quoted value, which may hold a ";" of its own.
    if (quote != std::string_view::npos && quote < next) {
      std::size_t close = rest.find('"', quote + 1);
      next = close == std::string_view::npos ? close : rest.find(';', close);
    }
    pos = next == std::string_view::npos ? next : value.size() - rest.size() + next;
  }
  return std::nullopt;
}

// Reads a part's header block into the part; false when it is malformed.
bool readPartHeaders(std::string_view block, FormPart& part) {
  while (!block.empty()) {
    std::size_t end = block.find("\r\n");
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string name = asciiLower(trimBlanks(line.substr(0, colon)));
    std::string_view value = trimBlanks(line.substr(colon + 1));
    if (name == "content-disposition") {
      part.field = parameter(value, "name").value_or("");
      part.filename = parameter(value, "filename").value_or("");
    } else if (name == "content-type") {
      part.contentType = value;
    }
  }
  return true;
}

// The bytes a handler's copy of the part holds beside its content.
std::size_t namesBytes(const FormPart& part) {
  return sizeof(FormFile) + part.field.size() + part.filename.size() + part.contentType.size();
}

// The part whose content (the uploaded file) keeps the body's own memory.
std::vector<FormPart>::const_iterator largestPart(const std::vector<FormPart>& parts) {
  return std::ranges::max_element(parts, {}, [](const FormPart& p) { return p.content.size(); });
}

FormFile copyNames(const FormPart& part) {
  return {std::string(part.field), std::string(part.filename), std::string(part.contentType), {}};
}

}  // namespace

bool isMultipartForm(std::string_view contentType) {
  return asciiLower(trimBlanks(contentType.substr(0, contentType.find(';')))) ==
         "multipart/form-data";
}

Expected<std::vector<FormPart>, FormFault> readMultipartForm(std::string_view contentType,
                                                             std::string_view body,
                                                             std::size_t maxParts) {
  const auto notAForm = Unexpected(FormFault::NotAForm);
  auto boundary = parameter(contentType, "boundary");
  if (!boundary || boundary->empty()) return notAForm;
  const std::string delimiter = "--" + std::string(*boundary);
  const std::string between = "\r\n" + delimiter;
  std::size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return notAForm;
  std::vector<FormPart> parts;
  while (true) {
    std::string_view rest = body.substr(at + delimiter.size());
    if (rest.starts_with("--")) return parts;  // the closing delimiter; the epilogue is ignored
    if (parts.size() == maxParts) return Unexpected(FormFault::TooManyParts);
    std::size_t lineEnd = rest.find("\r\n");
    if (lineEnd == std::string_view::npos || !trimBlanks(rest.substr(0, lineEnd)).empty()) {
      return notAForm;
    }
    rest.remove_prefix(lineEnd + 2);
    // The header lines end with their own line break, then the blank line.
    std::size_t headersEnd =
        rest.starts_with("\r\n") ? 0 : rest.substr(0, kMaxFormPartHead + 2).find("\r\n\r\n");
    if (headersEnd == std::string_view::npos) {
      return Unexpected(rest.size() > kMaxFormPartHead + 2 ? FormFault::LongPartHead
                                                           : FormFault::NotAForm);
    }
    FormPart part;
    if (!readPartHeaders(rest.substr(0, headersEnd), part)) return notAForm;
    std::size_t contentStart = headersEnd + (headersEnd == 0 ? 2 : 4);
    std::size_t contentEnd = rest.find(between, contentStart);
    if (contentEnd == std::string_view::npos) return notAForm;
    part.content = rest.substr(contentStart, contentEnd - contentStart);
    parts.push_back(part);
    at = static_cast<std::size_t>(rest.data() - body.data()) + contentEnd + 2;
  }
}

std::size_t copiedFormBytes(const std::vector<FormPart>& parts) {
  std::size_t bytes = 0;
  for (const FormPart& part : parts) bytes += namesBytes(part) + part.content.size();
  auto largest = largestPart(parts);
  return largest == parts.end() ? 0 : bytes - largest->content.size();
}

std::vector<FormFile> takeFormFiles(std::string& body, const std::vector<FormPart>& parts) {
  std::vector<FormFile> files;
  files.reserve(parts.size());
  auto largest = largestPart(parts);
  for (const FormPart& part : parts) {
    files.push_back(copyNames(part));
    if (&part != &*largest) files.back().content = part.content;
  }
  if (largest == parts.end()) {
    std::string().swap(body);
    return files;
  }
  // The parts point into the body: it is cut down to the largest content
  // only once every other part is copied.
  const std::size_t start = static_cast<std::size_t>(largest->content.data() - body.data());
  body.erase(start + largest->content.size());
  body.erase(0, start);
  files[static_cast<std::size_t>(largest - parts.begin())].content = std::move(body);
  body = std::string();
  return files;
}

}  // namespace orvanta

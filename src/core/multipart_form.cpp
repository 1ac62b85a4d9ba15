#include "core/multipart_form.hpp"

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
std::optional<std::string> parameter(std::string_view value, std::string_view name) {
  std::size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = trimBlanks(value.substr(pos + 1));
    std::size_t eq = rest.find('=');
    std::string_view key = trimBlanks(rest.substr(0, eq));
    if (eq != std::string_view::npos && asciiLower(key) == name) {
      std::string_view v = trimBlanks(rest.substr(eq + 1));
      if (v.starts_with('"')) {
        std::size_t close = v.find('"', 1);
        return std::string(v.substr(1, close == std::string_view::npos ? close : close - 1));
      }
      return std::string(trimBlanks(v.substr(0, v.find(';'))));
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
bool readPartHeaders(std::string_view block, FormFile& part) {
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

}  // namespace

bool isMultipartForm(std::string_view contentType) {
  return asciiLower(trimBlanks(contentType.substr(0, contentType.find(';')))) ==
         "multipart/form-data";
}

std::optional<std::vector<FormFile>> parseMultipartForm(std::string_view contentType,
                                                        std::string_view body) {
  auto boundary = parameter(contentType, "boundary");
  if (!boundary || boundary->empty()) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  const std::string between = "\r\n" + delimiter;
  std::size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  std::vector<FormFile> parts;
  while (true) {
    std::string_view rest = body.substr(at + delimiter.size());
    if (rest.starts_with("--")) return parts;  // the closing delimiter; the epilogue is ignored
    std::size_t lineEnd = rest.find("\r\n");
    if (lineEnd == std::string_view::npos || !trimBlanks(rest.substr(0, lineEnd)).empty()) {
      return std::nullopt;
    }
    rest.remove_prefix(lineEnd + 2);
    std::size_t headersEnd = rest.starts_with("\r\n") ? 0 : rest.find("\r\n\r\n");
    if (headersEnd == std::string_view::npos) return std::nullopt;
    FormFile part;
    if (!readPartHeaders(rest.substr(0, headersEnd), part)) return std::nullopt;
    std::size_t contentStart = headersEnd + (headersEnd == 0 ? 2 : 4);
    std::size_t contentEnd = rest.find(between, contentStart);
    if (contentEnd == std::string_view::npos) return std::nullopt;
    part.content = rest.substr(contentStart, contentEnd - contentStart);
    parts.push_back(std::move(part));
    at = static_cast<std::size_t>(rest.data() - body.data()) + contentEnd + 2;
  }
}

}  // namespace orvanta

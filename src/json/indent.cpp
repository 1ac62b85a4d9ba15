/*
 * Lays out JSON in one pass, copying bytes and adding whitespace around structural ones; it tracks
 * just depth and whether it is inside a string, so the input must already be well-formed.
 */
#include "json/indent.hpp"

namespace orvanta::json {
namespace {

void newline(std::string& out, std::string_view indent, int depth) {
  out += '\n';
  for (int i = 0; i < depth; ++i) out += indent;
}

}  // namespace

std::string indentJSON(std::string_view compact, std::string_view indent) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 4);
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    out += c;
    if (inString) {
      // Taking the escaped byte along keeps the quote in \" from ending the string.
      if (c == '\\' && i + 1 < compact.size()) {
        out += compact[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '{':
      case '[':
        // Consumes the closer too, so an empty pair leaves depth unchanged.
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          out += compact[++i];
        } else {
          newline(out, indent, ++depth);
        }
        break;
      case '}':
      case ']':
        // The closer was already appended; remove it so the line break comes first.
        out.pop_back();
        newline(out, indent, --depth);
        out += c;
        break;
      case ',':
        newline(out, indent, depth);
        break;
      case ':':
        out += ' ';
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace orvanta::json

#include "matching/text_lower.hpp"

#include <utf8proc.h>

namespace orvanta::matching_detail {

namespace {

// Appends the lower case of the multi-byte sequence at the start of `rest` and
// returns how many input bytes it used.
size_t appendLoweredSequence(std::string_view rest, std::string& out) {
  utf8proc_int32_t cp = 0;
  auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(rest.data()),
                               static_cast<utf8proc_ssize_t>(rest.size()), &cp);
  if (used <= 0) {
    out.push_back(rest[0]);
    return 1;
  }
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(utf8proc_tolower(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  return static_cast<size_t>(used);
}

// The common case, kept apart from the decoder so that it stays a tight loop.
void appendLoweredAscii(std::string_view run, std::string& out) {
  const size_t at = out.size();
  out.resize(at + run.size());
  for (size_t k = 0; k < run.size(); ++k) {
    const char c = run[k];
    out[at + k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
}

}  // namespace

std::string lowerCaseText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t asciiStart = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    appendLoweredAscii(text.substr(asciiStart, i - asciiStart), out);
    if (i < text.size()) i += appendLoweredSequence(text.substr(i), out);
  }
  return out;
}

}  // namespace orvanta::matching_detail

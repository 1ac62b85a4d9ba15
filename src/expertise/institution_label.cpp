#include "expertise/institution_label.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/text.hpp"

namespace orvanta {

namespace {

// Every dash and hyphen of Unicode (the dash punctuation category, and the
// minus sign some publishers set between words): "Wisconsin–Madison" with an
// en dash is "Wisconsin-Madison".
bool isDash(char32_t cp) {
  return cp == U'\u2212' ||
         utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == UTF8PROC_CATEGORY_PD;
}

}  // namespace

bool isNamePartSeparator(char32_t cp) {
  switch (cp) {
    case U',':
    case U';':
    case U'|':
    case U'\u060C':  // Arabic comma
    case U'\u061B':  // Arabic semicolon
    case U'\u2E41':  // reversed comma
    case U'\u3001':  // ideographic comma
    case U'\uFE50':  // small comma
    case U'\uFE51':  // small ideographic comma
    case U'\uFE54':  // small semicolon
    case U'\uFF0C':  // fullwidth comma
    case U'\uFF1B':  // fullwidth semicolon
    case U'\uFF5C':  // fullwidth vertical line
      return true;
    default:
      return false;
  }
}

namespace {

bool isAsciiLabelSeparator(char c) {
  switch (c) {
    case '-':
    case '.':
    case ',':
    case '_':
    case '\'':
    case '(':
    case ')':
    case ' ':
      return true;
    default:
      return c >= 0x09 && c <= 0x0D;
  }
}

// Beyond ASCII: spaces, dashes, the right single quotation mark, and the
// Unicode forms of the name-part separators (their ASCII ";" and "|" stay
// inside words).
bool isLabelSeparator(char32_t cp) {
  if (cp < 0x80) return isAsciiLabelSeparator(static_cast<char>(cp));
  return cp == U'\u2019' || isUnicodeSpace(cp) || isDash(cp) || isNamePartSeparator(cp);
}

// One pass over the text, each word cut out whole, ASCII without a table
// lookup.
std::vector<std::string> labelWords(const std::string& lowered) {
  std::vector<std::string> words;
  // A word and its separator take two bytes at least: one allocation holds
  // every word, however long the text.
  words.reserve(lowered.size() / 2 + 1);
  std::size_t start = 0;
  auto endWord = [&](std::size_t end) {
    if (end > start) words.emplace_back(lowered, start, end - start);
  };
  for (std::size_t pos = 0; pos < lowered.size();) {
    const char c = lowered[pos];
    std::size_t length = 1;
    bool separator = false;
    if (static_cast<unsigned char>(c) < 0x80) {
      separator = c == '&' || isAsciiLabelSeparator(c);
    } else {
      const Utf8Step step = decodeUTF8(lowered, pos);
      length = step.length;
      separator = step.valid && isLabelSeparator(step.cp);
    }
    // Publishers' feeds leave the ampersand HTML-escaped: "Texas A&amp;M".
    if (c == '&' && lowered.compare(pos + 1, 4, "amp;") == 0) length += 4;
    if (separator) {
      endWord(pos);
      if (c == '&') words.emplace_back("and");
      start = pos + length;
    }
    pos += length;
  }
  endWord(lowered.size());
  return words;
}

}  // namespace

std::vector<std::string> institutionLabelWords(std::string_view name) {
  std::vector<std::string> words = labelWords(toLowerUnicode(trimSpaceView(name)));
  if (!words.empty() && words.front() == "the") words.erase(words.begin());
  return words;
}

void foldNameWord(std::string& word) {
  if (std::ranges::all_of(word, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return;
  }
  utf8proc_uint8_t* folded = nullptr;
  const auto options =
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_STRIPMARK);
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(word.data()),
                   static_cast<utf8proc_ssize_t>(word.size()), &folded, options);
  if (length < 0) return;  // not valid UTF-8: compared as it stands
  std::string out;
  const std::string_view text(reinterpret_cast<const char*>(folded),
                              static_cast<std::size_t>(length));
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decodeUTF8(text, pos);
    // The ʻokina and the modifier apostrophe stand inside a word.
    if (!step.valid || (step.cp != U'\u02BB' && step.cp != U'\u02BC')) {
      out.append(text, pos, step.length);
    }
    pos += step.length;
  }
  std::free(folded);
  word = std::move(out);
}

std::string normalizeInstitutionLabel(std::string_view name) {
  std::string out;
  for (const std::string& word : institutionLabelWords(name)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace orvanta

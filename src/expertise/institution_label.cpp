#include "expertise/institution_label.hpp"

#include <utf8proc.h>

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

bool isLabelSeparator(char32_t cp) {
  if (isDash(cp)) return true;
  switch (cp) {
    case U'.':
    case U',':
    case U'_':
    case U'\u2019':
    case U'\'':
    case U'(':
    case U')':
      return true;
    default:
      return isUnicodeSpace(cp);
  }
}

std::vector<std::string> labelWords(const std::string& lowered) {
  std::vector<std::string> words(1);
  for (std::size_t pos = 0; pos < lowered.size();) {
    Utf8Step step = decodeUTF8(lowered, pos);
    char32_t cp = step.valid ? step.cp : 0;
    if (cp == U'&') {
      words.push_back("and");
      words.emplace_back();
    } else if (isLabelSeparator(cp)) {
      words.emplace_back();
    } else {
      words.back().append(lowered, pos, step.length);
    }
    pos += step.length;
  }
  std::erase_if(words, [](const std::string& w) { return w.empty(); });
  return words;
}

}  // namespace

std::vector<std::string> institutionLabelWords(std::string_view name) {
  std::vector<std::string> words = labelWords(toLowerUnicode(trimSpace(name)));
  if (!words.empty() && words.front() == "the") words.erase(words.begin());
  return words;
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

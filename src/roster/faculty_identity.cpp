#include "roster/faculty_identity.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "core/text.hpp"

namespace orvanta {

namespace {

// Bytes (Latin-1 mode), so that "(?i)" folds ASCII letters only and "." spans
// any byte of the rest of the line.
const RE2& credentialRE() {
  static const RE2 re = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return RE2(R"re((?i),?\s+(Ph\.?D\.?|P\.?E\.?|F\.?ASCE|LEED\s+AP|FMP|COSS)(?:,|\s|$).*)re",
               options);
  }();
  return re;
}

std::string_view trimChars(std::string_view s, std::string_view chars) {
  auto first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether the credential pattern could match: it needs white space (RE2's
// \s) followed by the first two characters of a credential. Most names have
// none, and the check spares them the pattern, which roster-wide identity
// checks run for every person.
bool mayHoldCredential(std::string_view name) {
  constexpr std::string_view kStarts[] = {"ph", "p.", "pe", "f.", "fa", "fm", "le", "co"};
  for (std::size_t i = 0; i + 2 < name.size(); ++i) {
    if (std::string_view(" \t\n\f\r").find(name[i]) == std::string_view::npos) continue;
    const char pair[] = {lowerASCII(name[i + 1]), lowerASCII(name[i + 2])};
    const std::string_view start(pair, 2);
    if (std::ranges::find(kStarts, start) != std::end(kStarts)) return true;
  }
  return false;
}

bool blankInName(char32_t cp) {
  return cp == U'.' || cp == U',' || cp == U'-' || cp == U'\'' || cp == U'\u2019' || cp == U'_';
}

}  // namespace

std::string stripCredentials(std::string_view name) {
  std::string out = trimSpace(name);
  if (mayHoldCredential(out)) RE2::GlobalReplace(&out, credentialRE(), "");
  return trimSpace(trimChars(out, ",|-"));
}

std::string normPersonName(std::string_view name) {
  std::string lowered = toLowerUnicode(stripCredentials(name));
  std::string spaced;
  spaced.reserve(lowered.size());
  for (std::size_t pos = 0; pos < lowered.size();) {
    Utf8Step step = decodeUTF8(lowered, pos);
    if (step.valid && blankInName(step.cp)) {
      spaced += ' ';
    } else {
      spaced.append(lowered, pos, step.length);
    }
    pos += step.length;
  }
  return collapseSpace(spaced);
}

std::string facultyIdentityKey(const Faculty& person) {
  return facultyIdentityKey(person, normPersonName(person.Name));
}

std::string facultyIdentityKey(const Faculty& person, std::string_view personName) {
  if (!personName.empty()) return person.DepartmentID + "|" + std::string(personName);
  std::string email = toLowerUnicode(trimSpace(person.Email));
  if (!email.empty()) return person.DepartmentID + "|" + email;
  return person.DepartmentID + "|" + person.ID;
}

std::string facultyDeleteKey(const Faculty& person) {
  return person.OverrideKey.empty() ? facultyIdentityKey(person) : person.OverrideKey;
}

}  // namespace orvanta

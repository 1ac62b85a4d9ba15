/*
 * Checks the contact fields of roster edits, compares hierarchy names and words the refusal for a
 * person the roster lacks. The validators return nothing for a value that passes and otherwise the
 * bare reason, so the caller puts the field's name in front. They trim a copy for the test and
 * don't hand it back; a caller that stores the value trims it again.
 */
#include "roster/roster_checks.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/input_limits.hpp"
#include "core/text.hpp"
#include "core/url.hpp"

namespace orvanta {
namespace {

// RFC 5322 atext, with every byte of a UTF-8 sequence allowed (RFC 6532).
bool isAtext(unsigned char c) {
  if (c >= 0x80) return true;
  // Bytes from 0x80 up have already returned, so isalnum judges ASCII here.
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// One or more runs of atext joined by single dots.
bool isDotAtom(std::string_view s) {
  // With dots at the ends ruled out, the loop has just doubled dots left to find: "a.b" passes,
  // "a..b" fails.
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  char previous = 0;
  for (char c : s) {
    if (c == '.') {
      if (previous == '.') return false;
    } else if (!isAtext(static_cast<unsigned char>(c))) {
      return false;
    }
    previous = c;
  }
  return true;
}

}  // namespace

std::optional<std::string> validateOptionalHTTPURL(std::string_view value) {
  std::string text = trimSpace(value);
  if (text.empty()) return std::nullopt;
  auto url = parseURL(text);
  if (!url || url->host.empty() || url->scheme.empty()) {
    return "must be an absolute http(s) URL";
  }
  if (url->scheme != "http" && url->scheme != "https") return "must use http or https";
  return std::nullopt;
}

std::optional<std::string> validateOptionalEmail(std::string_view value) {
  std::string text = trimSpace(value);
  if (text.empty()) return std::nullopt;
  // Splitting at the last "@" leaves an earlier one in the local part, where isAtext rejects it,
  // so "a@b@c" fails.
  std::size_t at = text.rfind('@');
  if (at == std::string::npos || !isDotAtom(std::string_view(text).substr(0, at)) ||
      !isDotAtom(std::string_view(text).substr(at + 1))) {
    return "must be a valid email address";
  }
  return std::nullopt;
}

bool sameHierarchyName(std::string_view a, std::string_view b) {
  return toLowerUnicode(trimSpaceView(a)) == toLowerUnicode(trimSpaceView(b));
}

bool hierarchyNameExistsInstitution(const std::vector<Institution>& institutions,
                                    std::string_view name, std::string_view exceptID) {
  return std::ranges::any_of(institutions, [&](const Institution& i) {
    return i.ID != exceptID && sameHierarchyName(i.Name, name);
  });
}

std::string missingPersonProblem(std::string_view field, std::string_view id,
                                 std::string_view name) {
  // A sent name is shown at most this long.
  constexpr std::size_t kShownNameBytes = 200;
  // Collapsing comes before cutting, so runs of blanks don't use up the 200 bytes.
  const std::string shown = cutToBytes(collapseSpace(name), kShownNameBytes);
  return missingRecordProblem(field, fmt::format("person {}{} on the roster", quoteText(id),
                                                 shown.empty() ? "" : " (" + shown + ")"));
}

}  // namespace orvanta

/*
 * Pulls solicitation numbers out of free text with one regular expression, as a sorted set or as
 * one joined string, and separately decides from an award's status, identifiers and amounts
 * whether it may serve as funded evidence.
 */
#include "matching/award_identity.hpp"

#include <re2/re2.h>

#include "core/text.hpp"
#include "matching/pattern_matches.hpp"

namespace orvanta {

namespace {

const RE2& solicitationNumberRx() {
  // Captures the digits alone. The optional prefix is what lets "NSF24-567" match, as no word
  // boundary lies between the F and the 2; the outer boundaries refuse "124-567" and "24-5678".
  static const RE2 re(R"((?i)\b(?:NSF\s*)?(\d{2}-\d{3})\b)");
  return re;
}

bool blank(std::string_view s) { return trimSpaceView(s).empty(); }

}  // namespace

std::set<std::string> solicitationNumbers(std::string_view text) {
  // The group is two digits, a dash and three digits: already trimmed and
  // lower-case.
  std::set<std::string> numbers;
  for (std::string_view number : patternMatches(solicitationNumberRx(), text, 1)) {
    numbers.emplace(number);
  }
  return numbers;
}

std::string solicitationNumberFingerprint(std::string_view text) {
  std::string joined;
  for (const std::string& number : solicitationNumbers(text)) {
    if (!joined.empty()) joined += ',';
    joined += number;
  }
  return joined;
}

bool fundedProjectEligibleForAwardEvidence(const FundedProject& project) {
  // The status is tested before any identifier, so a declined award is refused even when it has an
  // award number. A blank status is not refused here.
  std::string status = toLowerUnicode(trimSpaceView(project.Status));
  if (containsAny(status, {"proposal", "pending", "submitted", "declined", "rejected", "not funded",
                           "not awarded", "withdrawn"})) {
    return false;
  }
  if (!blank(project.SourceExternalID) || !blank(project.AwardNumber)) return true;
  return !blank(project.ProjectNumber) || project.AwardAmount > 0 || project.AttributedAmount > 0 ||
         project.LatestFYAmount > 0;
}

}  // namespace orvanta

#include "matching/award_identity.hpp"

#include <re2/re2.h>

#include "core/text.hpp"

namespace orvanta {

namespace {

const RE2& solicitationNumberRx() {
  static const RE2 re(R"((?i)\b(?:NSF\s*)?(\d{2}-\d{3})\b)");
  return re;
}

bool blank(std::string_view s) { return trimSpaceView(s).empty(); }

}  // namespace

std::set<std::string> solicitationNumbers(std::string_view text) {
  std::set<std::string> numbers;
  const RE2& re = solicitationNumberRx();
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[2];
  // Matching from an offset of the whole text keeps \b aware of the
  // character before the offset.
  std::size_t pos = 0;
  while (pos <= text.size() && re.Match(input, pos, input.size(), RE2::UNANCHORED, groups, 2)) {
    // The group is two digits, a dash and three digits: already trimmed and
    // lower-case.
    numbers.emplace(groups[1].data(), groups[1].size());
    pos = static_cast<std::size_t>(groups[0].data() - input.data()) + groups[0].size();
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

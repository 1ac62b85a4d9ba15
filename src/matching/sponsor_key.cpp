#include "matching/sponsor_key.hpp"

#include <re2/re2.h>

#include <array>
#include <initializer_list>

#include "core/text.hpp"
#include "matching/program_tokens.hpp"

namespace orvanta {

namespace {

// The whole words of the sponsor table, between ASCII word boundaries.
const RE2& nsfSponsorRx() {
  static const RE2 re(R"(\bnsf\b)");
  return re;
}
const RE2& nihSponsorRx() {
  static const RE2 re(R"(\bnih\b)");
  return re;
}
const RE2& doeSponsorRx() {
  static const RE2 re(R"(\bdoe\b)");
  return re;
}
const RE2& onrSponsorRx() {
  static const RE2 re(R"(\bonr\b)");
  return re;
}
const RE2& nsaSponsorRx() {
  static const RE2 re(R"(\bnsa\b)");
  return re;
}

// One row of the sponsor table: the key, the phrases that name it and the
// whole word that names it (none when null).
struct SponsorRule {
  std::string_view key;
  std::initializer_list<std::string_view> phrases;
  const RE2& (*word)();
};

// Tested in this order: the first row that holds names the sponsor.
const std::array<SponsorRule, 11>& sponsorRules() {
  static const std::array<SponsorRule, 11> rules = {{
      {"nsf", {"national science foundation"}, nsfSponsorRx},
      {"nih", {"national institutes of health", "nih-"}, nihSponsorRx},
      {"doe", {"department of energy"}, doeSponsorRx},
      {"nasa", {"nasa", "national aeronautics"}, nullptr},
      {"darpa", {"darpa"}, nullptr},
      {"onr", {"office of naval research"}, onrSponsorRx},
      {"air force", {"air force"}, nullptr},
      {"army", {"us army", "u.s. army"}, nullptr},
      {"navy", {"us navy", "u.s. navy"}, nullptr},
      {"belvarnia board of regents", {"board of regents"}, nullptr},
      {"nsa", {"national security agency"}, nsaSponsorRx},
  }};
  return rules;
}

bool ruleHolds(const SponsorRule& rule, std::string_view lower) {
  if (containsAny(lower, rule.phrases)) return true;
  return rule.word != nullptr && RE2::PartialMatch(lower, rule.word());
}

}  // namespace

std::string canonicalSponsor(std::string_view text) {
  std::string lower = toLowerUnicode(text);
  for (const SponsorRule& rule : sponsorRules()) {
    if (ruleHolds(rule, lower)) return std::string(rule.key);
  }
  std::vector<std::string_view> runs = asciiAlnumRuns(lower);
  if (runs.size() > 6) runs.resize(6);
  return joinWords(runs);
}

std::string opportunitySponsorKey(const Opportunity& opportunity) {
  return canonicalSponsor(opportunity.Sponsor + " " + opportunity.Agency);
}

std::string projectSponsorKey(const FundedProject& project) {
  return canonicalSponsor(project.Sponsor + " " + project.Agency);
}

}  // namespace orvanta

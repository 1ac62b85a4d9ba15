/*
 * Reads a short lower-case programme label out of a title or programme field, or gives an empty
 * string. Text goes through a table of official names first, then a regular expression of label
 * words, and the result must fit the sponsor key. Titles are read with strict rules about position
 * and neighbouring words, so "rapid" in running text is not taken for a programme. The opportunity
 * and project functions at the end obtain the sponsor key and pass it on to these readers.
 */
#include "matching/program_label.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <set>

#include "core/text.hpp"
#include "matching/program_tokens.hpp"
#include "matching/sponsor_key.hpp"

namespace orvanta {

namespace {

struct OfficialName {
  // Compared with lower-cased ASCII words joined by single blanks, so a phrase holding a capital,
  // hyphen or comma would never match.
  std::string_view phrase;
  std::string_view label;
};

// Official programme names in normalised form, tested in this order.
constexpr std::array<OfficialName, 19> kOfficialProgramNames = {{
    {"faculty early career development program", "career"},
    {"early concept grants for exploratory research", "eager"},
    {"grants for rapid response research", "rapid"},
    {"rapid response research", "rapid"},
    {"expeditions in computing", "expeditions"},
    {"security privacy and trust in cyberspace", "satc"},
    {"security privacy trust in cyberspace", "satc"},
    {"secure and trustworthy cyberspace", "satc"},
    {"cyber physical systems", "cps"},
    {"major research instrumentation", "mri"},
    {"engineering research center", "erc"},
    {"designing materials to revolutionize and engineer our future", "dmref"},
    {"predictive intelligence for pandemic prevention", "pipp"},
    {"experimental program to stimulate competitive research", "epscor"},
    {"established program to stimulate competitive research", "epscor"},
    {"scholarship for service", "sfs"},
    {"software and hardware foundation", "shf"},
    {"cyberlearning and future learning technolog", "cyberlearning"},
    {"cyberlearn and future learn tech", "cyberlearning"},
}};

// RE2 reports the leftmost match, so "SBIR/STTR" yields "SBIR". The word boundaries keep "ERC"
// from matching inside "commercial".
const RE2& programLabelRx() {
  static const RE2 re(
      R"((?i)\b(CAREER|EAGER|RAPID|Expeditions?|SaTC|Secure and Trustworthy Cyberspace|SHF|)"
      R"(Software and Hardware Foundations?|Cyberlearning|CPS|Cyber-Physical Systems|MRI|)"
      R"(Major Research Instrumentation|ERC|Engineering Research Center|SBIR|STTR|DMREF|PIPP|)"
      R"(EPSCoR|SFS|Scholarship for Service)\b)");
  return re;
}

const TextReplacer& officialProgramAliasReplacer() {
  // "&" must become a word here: asciiAlnumRuns would drop it, and "Software & Hardware
  // Foundations" could not meet its phrase.
  static const TextReplacer replacer{{"&", " and "}, {"\u2013", "-"}, {"\u2014", "-"}, {"_", " "}};
  return replacer;
}

const TextReplacer& explicitProgramFieldReplacer() {
  static const TextReplacer replacer{{"_", " "}, {"-", " "}};
  return replacer;
}

// The label a matched programme word or name stands for.
std::string labelOfMatch(const std::string& m) {
  // m is one lower-cased match of programLabelRx, not free text, so substring tests are enough.
  // Matches that already are labels, such as "sbir", fall through to the last return.
  auto has = [&](std::string_view part) { return m.find(part) != std::string::npos; };
  if (has("career")) return "career";
  if (has("eager")) return "eager";
  if (has("rapid")) return "rapid";
  if (has("expedition")) return "expeditions";
  if (m == "satc" || has("trustworthy")) return "satc";
  if (m == "cps" || has("cyber-physical")) return "cps";
  if (m == "mri" || has("instrumentation")) return "mri";
  if (m == "erc" || has("engineering research center")) return "erc";
  if (has("dmref")) return "dmref";
  if (has("epscor")) return "epscor";
  if (m == "sfs" || has("scholarship for service")) return "sfs";
  return m;
}

// Whether every word after the first, trimmed of the given characters, is
// "program", "award" or "grant".
bool onlyProgramWordsFollow(const std::vector<std::string_view>& words, std::string_view trimmed) {
  // words must not be empty, since begin() + 1 would pass the end; callers check this first. For a
  // single word the range is empty and all_of is true, so "CAREER" alone is accepted.
  return std::all_of(words.begin() + 1, words.end(), [&](std::string_view word) {
    std::string_view w = trimChars(word, trimmed);
    return w == "program" || w == "award" || w == "grant";
  });
}

// A recognised label that may stand under the sponsor key; else empty.
std::string usableLabel(std::string label, std::string_view sponsorKey) {
  bool usable = recognisedProgramLabel(label) && programLabelSponsorCompatible(label, sponsorKey);
  return usable ? label : std::string();
}

std::string compatibleAliasLabel(std::string_view text, std::string_view sponsorKey) {
  std::string label = officialProgramAliasLabel(text);
  return programLabelSponsorCompatible(label, sponsorKey) ? label : std::string();
}

// A short segment before a colon: an official name, or a label word followed
// only by programme words ("CAREER", "MRI Program").
std::string segmentLabel(std::string_view segment, std::string_view sponsorKey) {
  if (std::string alias = compatibleAliasLabel(segment, sponsorKey); !alias.empty()) return alias;
  std::string lower = toLowerUnicode(segment);
  std::vector<std::string_view> words = blankWords(lower);
  if (words.empty() || words.size() > 3) return {};
  std::string label = usableLabel(programLabel(words[0]), sponsorKey);
  return onlyProgramWordsFollow(words, "()[]{}.,;-") ? label : std::string();
}

// A title that opens with a capitalised label word that stands alone or is
// followed by "Award", "Program", "Grant" or "Solicitation".
std::string leadingWordLabel(std::string_view title, std::string_view sponsorKey) {
  std::vector<std::string_view> words = blankWords(title);
  if (words.empty()) return {};
  std::string_view first = trimChars(words[0], "()[]{}.,;:-");
  auto capitals = std::ranges::count_if(first, [](char c) { return c >= 'A' && c <= 'Z'; });
  // Two capitals separate an acronym from an ordinary word: "SaTC" has three and passes, "Rapid"
  // has one and is refused.
  if (capitals < 2) return {};
  if (words.size() > 1) {
    // Only the second word is checked, so "SBIR Program for Small Farms" still gives "sbir".
    // Normalising lets "Award:" pass, but the plural "Awards" is refused.
    std::string second = normalizeProgramToken(words[1]);
    if (second != "award" && second != "program" && second != "grant" && second != "solicitation") {
      return {};
    }
  }
  return usableLabel(programLabel(first), sponsorKey);
}

}  // namespace

// Membership is what ties a label to the NSF. A label that the name table can produce but that is
// absent here would be accepted under any sponsor key.
const std::set<std::string_view>& nsfProgramLabels() {
  static const std::set<std::string_view> labels = {
      "career", "eager", "rapid", "expeditions", "satc", "cps", "mri",
      "erc",    "dmref", "pipp",  "epscor",      "sfs",  "shf", "cyberlearning"};
  return labels;
}

bool recognisedProgramLabel(std::string_view label) {
  // "sbir" and "sttr" stay outside the set because membership would restrict them to the sponsor
  // key "nsf".
  return nsfProgramLabels().contains(label) || label == "sbir" || label == "sttr";
}

std::string officialProgramAliasLabel(std::string_view text) {
  std::string lower = toLowerUnicode(trimSpaceView(text));
  std::string normalised = joinWords(asciiAlnumRuns(officialProgramAliasReplacer().apply(lower)));
  for (const OfficialName& name : kOfficialProgramNames) {
    // A plain substring test, so a phrase may stop inside a word: "technolog" meets "technology"
    // and "technologies". If a text holds several names, the earlier table row wins, not the
    // earlier position.
    if (normalised.find(name.phrase) != std::string::npos) return std::string(name.label);
  }
  return {};
}

std::string programLabel(std::string_view text) {
  // Names go before acronyms: "CAREER in Cyber-Physical Systems" gives "cps", although "CAREER"
  // comes first.
  if (std::string alias = officialProgramAliasLabel(text); !alias.empty()) return alias;
  re2::StringPiece match;
  if (!RE2::PartialMatch(text, programLabelRx(), &match)) return {};
  return labelOfMatch(toLowerUnicode(std::string_view(match.data(), match.size())));
}

bool programLabelSponsorCompatible(std::string_view label, std::string_view sponsorKey) {
  return !nsfProgramLabels().contains(label) || sponsorKey == "nsf";
}

std::string strictTitleProgramLabel(std::string_view title, std::string_view sponsorKey) {
  title = trimSpaceView(title);
  if (title.empty()) return {};
  // Prefixes go before the whole title: "CAREER: Cyber-Physical Systems for Farms" gives "career"
  // under "nsf", whereas the name search below would give "cps". A segment without a usable label
  // does not stop the loop.
  for (std::string_view segment : programPrefixSegments(title)) {
    if (std::string label = segmentLabel(segment, sponsorKey); !label.empty()) return label;
  }
  if (std::string alias = compatibleAliasLabel(title, sponsorKey); !alias.empty()) return alias;
  return leadingWordLabel(title, sponsorKey);
}

std::string explicitProgramFieldLabel(std::string_view field, std::string_view sponsorKey) {
  field = trimSpaceView(field);
  if (field.empty()) return {};
  if (std::string alias = compatibleAliasLabel(field, sponsorKey); !alias.empty()) return alias;
  // "SBIR-Award" becomes "sbir award", whose first word gives "sbir" and whose second is a
  // programme word. Unlike in a title's first word, capitals are not required.
  std::string lower = toLowerUnicode(explicitProgramFieldReplacer().apply(field));
  std::vector<std::string_view> words = blankWords(lower);
  if (words.empty() || words.size() > 3) return {};
  constexpr std::string_view kTrimmed = "()[]{}.,;:";
  std::string label = usableLabel(programLabel(trimChars(words[0], kTrimmed)), sponsorKey);
  return onlyProgramWordsFollow(words, kTrimmed) ? label : std::string();
}

std::string opportunityProgramLabel(const Opportunity& opportunity) {
  return strictTitleProgramLabel(opportunity.Title, opportunitySponsorKey(opportunity));
}

std::string projectTitleProgramLabel(const FundedProject& project) {
  return strictTitleProgramLabel(project.Title, projectSponsorKey(project));
}

std::string projectProgramLabel(const FundedProject& project) {
  std::string sponsorKey = projectSponsorKey(project);
  std::string label = strictTitleProgramLabel(project.Title, sponsorKey);
  // A field that disagrees with the title is ignored: under "nsf" a title "MRI: ..." gives "mri"
  // even when the field says "CAREER".
  return label.empty() ? explicitProgramFieldLabel(project.Program, sponsorKey) : label;
}

}  // namespace orvanta

/*
 * Derives funding-mechanism, investigator and precedent judgments from phrase searches in
 * lower-cased text and from scores already in the result. The idea is read once into
 * localIdeaFacts, which localMechanismJudge then combines with the person and the caller's career
 * flag. The precedent check reads the result's AIMechanismMismatch, so that flag must be set
 * before ideaMatchAIHistoricalValidation runs.
 */
#include "ideamatch/neural_judge.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"

namespace orvanta {
namespace {

// Plain substring search without word boundaries: phrases must be in lower case, and a stem such
// as "investigat" also finds "investigation".
bool containsAnyOf(std::string_view text, std::span<const std::string_view> phrases) {
  return std::ranges::any_of(
      phrases, [text](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

// The leading space of the last phrase keeps it from matching "mid-career development program".
constexpr std::array<std::string_view, 3> kCareerPhrases = {
    "faculty early career", "nsf career", " career development program"};

const std::array<std::array<std::string_view, 5>, 6> kEducationGroups = {{
    {"education", "educational"},
    {"curriculum", "course development", "develop a course", "classroom", "pedagogy"},
    {"student research", "undergraduate research", "graduate research", "research experience"},
    {"mentor students", "student mentoring", "research mentoring"},
    {"workshop", "workshops"},
    {"outreach", "public awareness", "community"},
}};

constexpr std::array<std::string_view, 11> kAnyEducation = {
    "education", "educational", "curriculum", "course",   "student",        "teaching",
    "mentor",    "training",    "workshop",   "outreach", "public awareness"};

constexpr std::array<std::string_view, 4> kResearchWords = {"research", "develop", "investigat",
                                                            "study"};

constexpr std::array<std::string_view, 19> kIntegrationPhrases = {
    "integrat research and education", "integrating research and education",
    "integration of research and education", "education and research", "research and education",
    "student research", "undergraduate research", "graduate research", "research experience",
    "curriculum", "course development", "develop a course", "classroom", "pedagogy",
    "mentor students", "student mentoring", "research mentoring", "teaching module",
    "educational module"};

bool selected(const Faculty& person) { return !person.ID.empty(); }

}  // namespace

bool looksLikeCAREER(const Opportunity& o) {
  return containsAnyOf(toLowerUnicode(o.Title + " " + o.Number + " " + o.Synopsis),
                       kCareerPhrases);
}

// An empty title matches neither phrase, so a person without one is not eligible.
bool facultyEarlyCareerEligible(const Faculty& person) {
  const std::string title = trimSpace(toLowerUnicode(person.Title));
  return title.find("assistant professor") != std::string::npos ||
         title.find("early career") != std::string::npos;
}

ConceptProfile localCoreConcepts(ConceptProfile p) {
  const auto& table = semanticConcepts();
  for (std::size_t i = 0; i < kConceptCount; ++i) {
    // Zeroed in place, not removed, so that indexes still line up with the concept table. The
    // profile is passed by value, and the caller's own stays whole.
    if (table[i].ID == "education" || table[i].Group == "education") p[i] = 0;
  }
  return p;
}

localIdeaFacts localIdeaFactsOf(std::string_view idea) {
  const std::string lower = toLowerUnicode(idea);
  localIdeaFacts facts;
  facts.EducationGroups =
      static_cast<int>(std::ranges::count_if(kEducationGroups, [&](const auto& group) {
        return std::ranges::any_of(group, [&](std::string_view p) {
          // Groups shorter than five are padded with empty views, which find would report in any
          // text, so they are skipped. Groups are counted, not phrases: "curriculum", "classroom"
          // and "workshop" together make 2.
          return !p.empty() && lower.find(p) != std::string::npos;
        });
      }));
  facts.AnyEducation = containsAnyOf(lower, kAnyEducation);
  // Both lists must be hit, though one phrase can do it: "undergraduate research" also contains
  // "research".
  facts.Integrates =
      containsAnyOf(lower, kResearchWords) && containsAnyOf(lower, kIntegrationPhrases);
  facts.CoreConcepts = localCoreConcepts(semanticProfile(idea));
  return facts;
}

std::int64_t localMechanismJudge(const localIdeaFacts& idea, const Faculty& person, bool career,
                                 const ideaMatchResult& r) {
  std::int64_t m = r.Dimensions.Mechanism;
  if (!career) return m;
  if (selected(person)) {
    // For a selected person the answer replaces the deterministic mechanism score. 28 falls within
    // the range up to 34 that localJudgeFit treats as a mismatch, which caps the fit.
    if (!facultyEarlyCareerEligible(person)) return 28;
    if (idea.Integrates) return 96;
    return idea.AnyEducation ? 90 : 84;
  }
  // With nobody selected, integration only sets a floor: 55 becomes 72, while 80 stays.
  if (idea.Integrates && m < 72) m = 72;
  return m;
}

std::int64_t localInvestigatorAI(const Faculty& person, const ideaMatchResult& r) {
  if (!selected(person)) return 0;
  return ideaMatchClampScore(0.62 * static_cast<double>(r.ResearcherFit) +
                             0.38 * static_cast<double>(r.IdeaProfileFit));
}

ideaMatchHistoricalValidation ideaMatchAIHistoricalValidation(const ideaMatchResult& r,
                                                              std::int64_t base) {
  // Stays 0 when there is no evidence, which then fails the link gate below.
  std::int64_t bestLink = 0;
  for (const ideaMatchProgramMemoryEvidence& e : r.ProgramMemoryEvidence) {
    bestLink = std::max(bestLink, e.LinkScore);
  }
  const bool gatesPass = base > 0 && !r.AIMechanismMismatch && r.ProgramMemoryFit >= 80 &&
                         r.CurrentSolicitationFit >= 40 && r.Dimensions.Mechanism >= 70 &&
                         r.Dimensions.ProgramIntent >= 40 && bestLink >= 90;
  if (!gatesPass) return {base, false};
  const std::int64_t blended = ideaMatchClampScore(0.48 * static_cast<double>(base) +
                                                   0.52 * static_cast<double>(r.ProgramMemoryFit));
  // A base of 40 with a memory fit of 90 blends to 66, but the limit of 18 stops it at 58.
  const std::int64_t target = std::min(base + 18, blended);
  // Precedent never lowers a fit: a base of 95 with a memory fit of 80 blends to about 87, so 95
  // is kept and not marked as validated.
  if (target <= base) return {base, false};
  return {std::min<std::int64_t>(target, 100), true};
}

}  // namespace orvanta

#pragma once

// The local judge's gates shared by the AI engines: the funding-mechanism
// (CAREER) phrases, the education signals of an idea, the mechanism judge,
// the investigator fit and the validation by historical programme precedent.

#include <cstdint>
#include <string_view>

#include "ideamatch/idea_match_records.hpp"
#include "matching/concepts.hpp"
#include "refresh/opportunity_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// Title, number or synopsis name the faculty early-career programme.
bool looksLikeCAREER(const Opportunity& o);
// The person's job title marks an assistant professor or early-career role.
bool facultyEarlyCareerEligible(const Faculty& person);

// Table concepts other than education, which any proposal may mention.
ConceptProfile localCoreConcepts(ConceptProfile p);

// What the judge reads of the idea. Every candidate of a run asks the same
// questions of the same text, so they are answered once per run.
struct localIdeaFacts {
  // How many of the six education signal groups the idea touches.
  int EducationGroups = 0;
  bool AnyEducation = false;
  // The idea is research and names a way it integrates education.
  bool Integrates = false;
  ConceptProfile CoreConcepts{};
};
localIdeaFacts localIdeaFactsOf(std::string_view idea);

// The mechanism fit, 0..100, of the idea and selected person (an empty ID
// means nobody is selected) for an opportunity; career says whether the call
// looks like CAREER.
std::int64_t localMechanismJudge(const localIdeaFacts& idea, const Faculty& person, bool career,
                                 const ideaMatchResult& r);

// 0 without a selected person; else 0.62 researcher fit + 0.38 idea-profile fit.
std::int64_t localInvestigatorAI(const Faculty& person, const ideaMatchResult& r);

struct ideaMatchHistoricalValidation {
  std::int64_t Fit = 0;
  bool Validated = false;
};

// Raises a base fit toward the programme-memory fit, by at most 18, only when
// the current solicitation and mechanism gates passed and a same-programme
// precedent links with confidence 90 or more.
ideaMatchHistoricalValidation ideaMatchAIHistoricalValidation(const ideaMatchResult& r,
                                                              std::int64_t base);

}  // namespace orvanta

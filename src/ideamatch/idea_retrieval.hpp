#pragma once

// The catalogue, grounding and retrieval measures of an idea match: which
// opportunities take part, whether a researcher can ground the match, and the
// IDF, concept and keyword measures that rank the catalogue before the
// deep analysis. Every function is pure.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/state.hpp"
#include "matching/concepts.hpp"
#include "matching/text_model.hpp"

namespace orvanta {

// Round half away from zero, then limit to 0..100.
std::int64_t ideaMatchClampScore(double x);

// Number of white-space separated words.
std::int64_t ideaMatchWordCount(std::string_view text);

// The title three times, the synopsis and the directorate, joined by blanks.
std::string opportunityText(const Opportunity& o);

bool ideaMatchOpportunityReady(const State& s);
std::vector<Opportunity> ideaMatchOpenOpportunities(const State& s);

// The enabled person with exactly this (trimmed) id.
std::pair<Faculty, bool> ideaMatchFindFaculty(const State& s, std::string_view id);
bool ideaMatchFacultyValidated(const Faculty& p);
bool ideaMatchFacultyHasUsableEvidence(const Faculty& p);
// The person's department name and the name of the institution reached
// through the department's college (or the person's own college).
std::pair<std::string, std::string> ideaMatchDepartmentInstitution(const State& s,
                                                                   const Faculty& p);

struct ideaWeightedToken {
  std::string Token;
  double Weight = 0;
};

TermMap ideaMatchIDF(const std::vector<Opportunity>& opps, std::string_view abstract);
// The same from each opportunity's term counts (tokenize of opportunityText),
// for a caller that holds them already.
TermMap ideaMatchIDFOfCounts(const std::vector<TermMap>& oppCounts, std::string_view abstract);
// The same from the number of opportunities holding each term, which
// ideaMatchCountDocument adds one opportunity's term counts to.
using ideaMatchDocumentFrequencies = std::unordered_map<std::string, double>;
void ideaMatchCountDocument(ideaMatchDocumentFrequencies& df, const TermMap& counts);
TermMap ideaMatchIDFOfDF(const ideaMatchDocumentFrequencies& df, std::size_t opportunities,
                         std::string_view abstract);
std::int64_t ideaMatchSymmetricSemantic(const ConceptProfile& a, const ConceptProfile& b);
std::vector<ideaWeightedToken> ideaMatchTopTokens(const TermMap& tf, const TermMap& idf,
                                                  std::size_t limit);
std::int64_t ideaMatchKeywordCoverage(const std::vector<ideaWeightedToken>& top,
                                      const TermMap& oppTF);
// The idea's own spelling of each scoring token of its text: a word as first
// written, a neighbour pair as its two words where the text has them side by
// side (not across a dropped stop word or a mark). Tokens are stems
// ("comput"), so an explanation shows these instead. Variants in case and
// number ("Soil", "soils") all take the spelling the text uses first.
using ideaMatchSpellings = std::unordered_map<std::string, std::string>;
ideaMatchSpellings ideaMatchTokenSpellings(std::string_view text);

// Words lower-cased and made singular, one blank between: the same key for
// the variants of a word or pair.
std::string ideaMatchVariantKey(std::string_view words);

// The top tokens found in the opportunity, pairs first, in the idea's own
// spelling, each spelling once; a token the idea's text does not spell is
// never named, nor a word that a named pair holds.
std::vector<std::string> ideaMatchSharedTerms(const std::vector<ideaWeightedToken>& top,
                                              const TermMap& oppTF,
                                              const ideaMatchSpellings& spellings,
                                              std::size_t limit);
std::vector<std::string> ideaMatchConcepts(const ConceptProfile& idea, const ConceptProfile& opp,
                                           std::size_t limit);
std::string ideaMatchDeadline(const Opportunity& o);

// The retrieval score from the whole-text and title similarities. Measured on
// real awards against the programmes that funded them, the whole-text cosine
// ranks best on its own and the title adds to it; keyword coverage and the
// BM25 score ranked worse than either and pulled the blend below them.
std::int64_t ideaMatchRetrieval(std::int64_t lexical, std::int64_t titleDirectorate);
// The same before rounding.
double ideaMatchRetrievalBlend(std::int64_t lexical, std::int64_t titleDirectorate);

// The lowest fits of the bands. The strategic assessment's lead sentence
// and the count of strong matches read the same thresholds, so that a card's
// text never promises more or less than its label.
inline constexpr std::int64_t kIdeaMatchExcellentFit = 82;
inline constexpr std::int64_t kIdeaMatchStrongFit = 68;
inline constexpr std::int64_t kIdeaMatchPossibleFit = 52;

// "Excellent fit", "Strong fit", "Possible fit" or "Exploratory".
std::string ideaMatchDeepFitBand(std::int64_t score);

}  // namespace orvanta

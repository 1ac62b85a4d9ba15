#pragma once

// Program memory: whether a sponsor programme has funded something like the
// idea before. Past awards (the ledger, and optionally a live NSF award
// search) are ranked against the idea and mapped onto the open opportunities
// through the programme link.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "funding/funding_records.hpp"
#include "ideamatch/idea_match_records.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The program-memory fit of one opportunity and the past awards behind it.
struct ideaMatchProgramMemoryScore {
  std::int64_t Fit = 0;
  std::vector<ideaMatchProgramMemoryEvidence> Evidence;
};

// What the live NSF award search found; it never fails the match.
struct ideaMatchAwardMemoryFetchResult {
  std::vector<FundedProject> Projects;
  std::int64_t Searched = 0;
  std::vector<std::string> Queries;
  std::string Status;
  std::string Warning;
};

// True for the 20 research stems too common to say what an idea is about.
bool ideaMatchMemoryGeneric(std::string_view token);

// Idea-to-award similarity, 0..100.
std::int64_t ideaMatchMemorySimilarity(std::string_view idea, const FundedProject& project);
// Its lexical part, 0..1: the cosine of the two texts' TF-IDF vectors, where a
// token found in both weighs 1 and one of a single text 1 + ln 1.5.
double ideaMatchMemoryLexicalCosine(std::string_view idea, std::string_view text);

// Whether a matched programme link makes a similar award evidence: a
// confidence of at least 85 and a strength (similarity × confidence / 100,
// rounded) of at least 34.
bool ideaMatchMemoryLinkQualifies(std::int64_t similarity, std::int64_t confidence);

// The weighted mean (0.64 / 0.22 / 0.10 / 0.04) of up to four evidence
// similarities, best first; 0 without evidence.
std::int64_t ideaMatchProgramMemoryFit(const std::vector<ideaMatchProgramMemoryEvidence>& items);

// Per open opportunity id, its program-memory score; an opportunity missing
// from the map has fit 0 and no evidence.
std::map<std::string, ideaMatchProgramMemoryScore> ideaMatchProgramMemoryForOpportunities(
    std::string_view abstract, const std::vector<Opportunity>& opps,
    const std::vector<FundedProject>& projects);

// The first text that is not blank, trimmed; empty when there is none.
std::string firstNonEmptyIdea(const std::vector<std::string>& texts);

// The keyword searches (quoted phrases, term pairs, a single term) that stand
// for the idea at the NSF awards service; at most five. The abstract itself
// is never sent.
std::vector<std::string> ideaMatchNSFMemoryQueries(std::string_view idea);

// Searches the NSF awards service with the idea's query routes, all at once,
// under a time budget; failed routes are reported in Warning.
ideaMatchAwardMemoryFetchResult fetchIdeaMatchNSFAwardMemory(const Context& ctx,
                                                             std::string_view idea);

// The whole NSF search's budget (14 s); tests shorten it. A zero or negative
// value restores the default.
void setIdeaMatchNSFMemoryBudgetForTesting(std::chrono::milliseconds budget);

// The live search, replaceable so that another source can take its place.
using ideaMatchAwardMemoryFetcher =
    std::function<ideaMatchAwardMemoryFetchResult(const Context&, std::string_view abstract)>;
extern ideaMatchAwardMemoryFetcher ideaMatchFetchNSFAwardMemory;

}  // namespace orvanta

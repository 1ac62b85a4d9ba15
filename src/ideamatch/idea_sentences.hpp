#pragma once

// The sentence level of an idea match: splitting texts into sentences,
// sorting them into research dimensions by fixed cue lists, and scoring
// sentence pairs. A sentence's features (vector, concept profile, term
// weights) are computed once per request and reused for every pair.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ideamatch/idea_match_records.hpp"
#include "matching/concepts.hpp"
#include "matching/text_model.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

struct ideaMatchTextDimensions {
  std::vector<std::string> All, Problem, Objectives, Methods, Outcomes, Intent;
};

extern const std::vector<std::string_view> ideaProblemCues;
extern const std::vector<std::string_view> ideaObjectiveCues;
extern const std::vector<std::string_view> ideaMethodCues;
extern const std::vector<std::string_view> ideaOutcomeCues;
extern const std::vector<std::string_view> opportunityIntentCues;

std::vector<std::string> ideaMatchSentenceSplit(std::string_view text);
std::int64_t ideaMatchCueScore(std::string_view text, std::span<const std::string_view> cues);
std::vector<std::string> ideaMatchUniqueSentences(const std::vector<std::string>& xs,
                                                  std::size_t limit);
ideaMatchTextDimensions ideaMatchIdeaDimensions(std::string_view abstract);
bool ideaMatchAdministrativeSentence(std::string_view s);
ideaMatchTextDimensions ideaMatchOpportunityDimensions(const Opportunity& o);
// Shortened at a word boundary to at most max bytes, with an ellipsis.
std::string ideaMatchExcerpt(std::string_view s, std::int64_t max);

// What pair scoring reads of one sentence.
struct ideaMatchSentenceFeatures {
  struct Term {
    std::string Token;
    double Weight = 0;  // (1 + ln count) × idf, × 1.25 for a pair
    double Direct = 1;  // 1.7 for a pair
  };
  bool Blank = true;
  TermMap Vec;
  ConceptProfile Sem;
  std::vector<Term> Terms;  // by token, byte order
  double TotalWeight = 0;
  double TotalDirect = 0;

  bool has(const std::string& token) const;
};

ideaMatchSentenceFeatures ideaMatchSentenceFeaturesOf(std::string_view sentence,
                                                      const TermMap& idf);

// Features of each sentence seen, computed at its first use and numbered in
// the order first seen. Not thread-safe.
class ideaMatchSentenceCache {
 public:
  explicit ideaMatchSentenceCache(const TermMap& idf) : idf_(idf) {}
  const ideaMatchSentenceFeatures& of(const std::string& sentence) {
    return features(indexOf(sentence));
  }
  std::size_t indexOf(const std::string& sentence);
  const ideaMatchSentenceFeatures& features(std::size_t index) const { return features_[index]; }
  void clear() {
    index_.clear();
    features_.clear();
  }

 private:
  const TermMap& idf_;
  std::unordered_map<std::string, std::size_t> index_;
  std::deque<ideaMatchSentenceFeatures> features_;  // by number; references stay valid
};

// The sentence pairs of one request. The idea's sentences keep their features
// for the whole request, an opportunity's while it is analysed; and as its
// dimensions share many sentences (the intent sentences join the problem and
// objective lists, the idea's intent is its problem and objective sentences),
// each pair is scored once per opportunity.
class ideaMatchPairScorer {
 public:
  explicit ideaMatchPairScorer(const TermMap& idf) : idea_(idf), opportunity_(idf) {}
  // Forgets the last opportunity's sentences and the pairs scored with them.
  void nextOpportunity();
  // ideaMatchBestEvidencePair of the two lists.
  ideaMatchEvidencePair best(std::string_view label, const std::vector<std::string>& idea,
                             const std::vector<std::string>& opp);

 private:
  std::int64_t score(std::size_t ideaSentence, std::size_t oppSentence);

  ideaMatchSentenceCache idea_, opportunity_;
  std::unordered_map<std::uint64_t, std::int64_t> scored_;  // by idea and opportunity number
};

// The saturating curve from a pair's raw blend to its score.
std::int64_t ideaMatchPairScoreCurve(std::int64_t raw);

std::int64_t ideaMatchSentencePairScore(std::string_view a, std::string_view b, const TermMap& idf);
std::int64_t ideaMatchSentencePairScore(const ideaMatchSentenceFeatures& a,
                                        const ideaMatchSentenceFeatures& b);

ideaMatchEvidencePair ideaMatchBestEvidencePair(std::string_view label,
                                                const std::vector<std::string>& idea,
                                                const std::vector<std::string>& opp,
                                                const TermMap& idf);

}  // namespace orvanta

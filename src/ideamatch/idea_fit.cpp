/*
 * Computes the opportunity-level numbers that the explanations and the ranking evidence rest on.
 * Most scores are weighted blends that pass through ideaMatchClampScore. Publications go through
 * two stages: they are vectorised and scored against the idea first, and that prepared list can
 * then be ranked against one opportunity after another without repeating the text work. The ranked
 * list, strongest first, is what the strength average expects as input.
 */
#include "ideamatch/idea_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"

namespace orvanta {
namespace {

// The best partial credit of an idea concept missing from the opportunity.
double relatedCredit(std::size_t c, double w, const ConceptProfile& opp) {
  double best = 0;
  const std::string_view id = semanticConcepts()[c].ID;
  for (std::size_t j = 0; j < kConceptCount; ++j) {
    // Only concepts the opportunity really has and that are related to the missing one can give
    // credit.
    if (j == c || opp[j] <= 0 || !semanticConceptRelated(id, semanticConcepts()[j].ID)) continue;
    // Takes the best relative rather than a sum, so many loose relatives never outweigh a direct
    // match. With w = 1.0 and a relative at 0.5 the credit is 0.62 * 0.5 = 0.31.
    best = std::max(best, 0.62 * std::min(w, opp[j]));
  }
  return best;
}

// Blends shared wording (62%) with shared concepts (38%). Both term maps should come from the same
// idf weights, or their cosine compares different scales.
std::int64_t fitOf(const TermMap& vecA, const TermMap& vecB, const ConceptProfile& semA,
                   const ConceptProfile& semB) {
  return ideaMatchClampScore(0.62 * similarityScore(cosine(vecA, vecB)) +
                             0.38 * static_cast<double>(ideaMatchSymmetricSemantic(semA, semB)));
}

}  // namespace

std::int64_t ideaMatchConceptDomainScore(const ConceptProfile& idea, const ConceptProfile& opp,
                                         std::int64_t coverage) {
  if (idea.empty()) return std::clamp<std::int64_t>(coverage, 0, 100);
  double matched = 0, total = 0;
  for (std::size_t c = 0; c < kConceptCount; ++c) {
    const double w = idea[c];
    if (w <= 0) continue;
    total += w;
    // The minimum means that extra emphasis in the opportunity earns nothing beyond the idea's own
    // weight.
    matched += opp[c] > 0 ? std::min(w, opp[c]) : relatedCredit(c, w, opp);
  }
  const double semantic =
      total > 0 ? static_cast<double>(ideaMatchClampScore(100 * matched / total)) : 0;
  return ideaMatchClampScore(0.88 * semantic + 0.12 * static_cast<double>(coverage));
}

// Steps by synopsis length, plus small additions for a directorate and a title. The range is 30 to
// 99. A synopsis under 30 words reaches at most 48 + 7 = 55, below the 60 at which
// ideaMatchDeepConcerns stops calling a record sparse.
std::int64_t ideaMatchEvidenceQuality(const Opportunity& o) {
  const std::int64_t words = ideaMatchWordCount(o.Synopsis);
  std::int64_t q = words >= 180   ? 92
                   : words >= 100 ? 82
                   : words >= 60  ? 72
                   : words >= 30  ? 60
                   : words >= 12  ? 48
                                  : 30;
  if (!trimSpaceView(o.Directorate).empty()) q += 4;
  if (!trimSpaceView(o.Title).empty()) q += 3;
  return std::clamp<std::int64_t>(q, 0, 100);
}

std::vector<ideaMatchPreparedPublication> ideaMatchPrepareProfileEvidence(const Faculty& p,
                                                                          std::string_view abstract,
                                                                          const TermMap& idf) {
  const TermMap ideaVec = vectorize(abstract, idf);
  const ConceptProfile ideaSem = semanticProfile(abstract);
  std::vector<ideaMatchPreparedPublication> out;
  for (const PublicationEvidence& pub : p.Expertise.Publications) {
    std::string text = pub.Title + " " + pub.Abstract + " ";
    for (std::size_t i = 0; i < pub.TopicNames.size(); ++i) {
      if (i > 0) text += " ";
      text += pub.TopicNames[i];
    }
    ideaMatchPreparedPublication prepared{.Title = pub.Title,
                                          .Year = pub.Year,
                                          .Vec = vectorize(text, idf),
                                          .Sem = semanticProfile(text)};
    // The idea's fit does not depend on the opportunity, so it is computed once here and reused
    // for each ranking.
    prepared.IdeaFit = fitOf(ideaVec, prepared.Vec, ideaSem, prepared.Sem);
    out.push_back(std::move(prepared));
  }
  return out;
}

std::vector<ideaMatchProfileEvidence> ideaMatchProfileEvidencePrepared(
    const std::vector<ideaMatchPreparedPublication>& prepared, const TermMap& oppVec,
    const ConceptProfile& oppSem, std::int64_t limit) {
  std::vector<ideaMatchProfileEvidence> out;
  for (const ideaMatchPreparedPublication& pub : prepared) {
    const std::int64_t oppFit = fitOf(oppVec, pub.Vec, oppSem, pub.Sem);
    const std::int64_t combined = ideaMatchClampScore(0.44 * static_cast<double>(oppFit) +
                                                      0.56 * static_cast<double>(pub.IdeaFit));
    // Drops weak publications before ranking, so the result can be empty. Fits of 20 to the
    // opportunity and 30 to the idea combine to 8.8 + 16.8 = 25.6 and are dropped.
    if (combined <= 27) continue;
    out.push_back({pub.Title, pub.Year, pub.IdeaFit, oppFit, combined});
  }
  // On equal fit the newer publication comes first; equal years keep the prepared order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.CombinedFit != b.CombinedFit) return a.CombinedFit > b.CombinedFit;
    return a.Year > b.Year;
  });
  // A limit of zero or less means the default of 4, not an empty list.
  const std::size_t keep = limit <= 0 ? 4 : static_cast<std::size_t>(limit);
  if (out.size() > keep) out.resize(keep);
  return out;
}

// Weights go by position, so the input must be sorted strongest first; entries from the fourth on
// weigh 0.08 each. Dividing by the weights used keeps short lists comparable: 80 and 60 give (40 +
// 16.8) / 0.78 = 72.8.
std::int64_t ideaMatchProfileEvidenceStrength(const std::vector<ideaMatchProfileEvidence>& xs) {
  if (xs.empty()) return 0;
  static constexpr std::array<double, 4> kWeights = {0.50, 0.28, 0.14, 0.08};
  double sum = 0, weights = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double w = kWeights[std::min<std::size_t>(i, 3)];
    sum += w * static_cast<double>(xs[i].CombinedFit);
    weights += w;
  }
  return ideaMatchClampScore(sum / weights);
}

std::string ideaMatchEvidencePairKey(const ideaMatchEvidencePair& p) {
  return toLowerUnicode(trimSpace(p.IdeaExcerpt) + "||" + trimSpace(p.OpportunityText));
}

std::vector<ideaMatchEvidencePair> ideaMatchConsolidateEvidencePairs(
    const std::vector<ideaMatchEvidencePair>& xs) {
  std::vector<ideaMatchEvidencePair> out;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const ideaMatchEvidencePair& p : xs) {
    if (trimSpaceView(p.IdeaExcerpt).empty() || trimSpaceView(p.OpportunityText).empty() ||
        p.Alignment <= 0)
      continue;
    // The map stores an index, not a pointer, because the vector may move its elements as it
    // grows.
    auto [it, fresh] = byKey.try_emplace(ideaMatchEvidencePairKey(p), out.size());
    if (fresh) {
      out.push_back(p);
      continue;
    }
    ideaMatchEvidencePair& earlier = out[it->second];
    // Merged labels are joined, such as "A / B". The substring test keeps a repeated name from
    // being added twice.
    if (earlier.Dimension.find(p.Dimension) == std::string::npos)
      earlier.Dimension += " / " + p.Dimension;
    earlier.Alignment = std::max(earlier.Alignment, p.Alignment);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.Alignment > b.Alignment; });
  if (out.size() > 5) out.resize(5);
  return out;
}

// Example: a memory fit of 84 gives 12, a mechanism score of 50 halves it to 6, and a current fit
// of 85 leaves 3, because the bonus may not lift the fit past 88.
std::int64_t ideaMatchProgramMemoryBonus(std::int64_t current, const ideaMatchDimensionScores& d,
                                         const ideaMatchProgramMemoryScore& memory) {
  // The mechanism floor keeps past awards from lifting a call that funds in the wrong way.
  if (memory.Fit < 65 || memory.Evidence.empty() || d.Mechanism < 45) return 0;
  std::int64_t bestLink = 0;
  for (const auto& e : memory.Evidence) bestLink = std::max(bestLink, e.LinkScore);
  if (bestLink < 90) return 0;
  std::int64_t bonus = memory.Fit >= 90 ? 16 : memory.Fit >= 82 ? 12 : memory.Fit >= 74 ? 8 : 4;
  if (d.Mechanism < 60) bonus = (bonus + 1) / 2;
  if (d.Objectives < 35 && d.ProgramIntent < 40 && bonus > 4) bonus = 4;
  // A fit already at or above 88 gets 0, never a negative bonus.
  if (current + bonus > 88) bonus = std::max<std::int64_t>(0, 88 - current);
  return bonus;
}

}  // namespace orvanta

/*
 * Builds a hashed feature vector from a text and rates an opportunity by how close its vector lies
 * to the idea's. Four passes add signed weights into one shared array, and scaling to unit length
 * comes last, so a plain dot product can serve as the cosine. localSemanticFit blends that cosine
 * with concept affinity and two dimensions read from the result, which must be filled in before
 * the call.
 */
#include "ideamatch/neural_dense.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/text.hpp"
#include "ideamatch/idea_mechanism.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "matching/text_model.hpp"

namespace orvanta {
namespace {

const RE2& nihActivityRE() {
  static const RE2 re("(?i)\\b([RUPKTF][0-9]{2})\\b");
  return re;
}

// Distinct tokens with their counts, in first-seen order so that sums repeat.
std::vector<std::pair<std::string, int>> countedTokens(std::string_view text) {
  std::vector<std::pair<std::string, int>> out;
  std::map<std::string, std::size_t, std::less<>> at;
  for (std::string& token : tokenSequence(text)) {
    auto [it, added] = at.try_emplace(token, out.size());
    // The map has already copied the token as its key, so moving it out here is fine. A new entry
    // starts at 0 because the next line counts the first sighting too.
    if (added) out.emplace_back(std::move(token), 0);
    ++out[it->second].second;
  }
  return out;
}

void addTokenFeatures(localDenseVec& v, std::string_view text) {
  for (const auto& [token, count] : countedTokens(text)) {
    // Repeats are damped: a token seen once weighs 1, one seen three times about 2.10.
    double w = 1 + std::log(static_cast<double>(count));
    if (token.find('_') != std::string::npos) w *= 1.28;
    localHashFeature(v, "tok:" + token, w);
    std::string joined = token;
    std::erase(joined, '_');
    // Lengths are in bytes. A five-byte token gives three 3-grams and two 4-grams, together 0.375
    // of its own weight in magnitude, so spelling variants overlap without outweighing whole
    // tokens.
    if (joined.size() < 5) continue;
    for (std::size_t n : {3u, 4u}) {
      for (std::size_t i = 0; i + n <= joined.size(); ++i) {
        localHashFeature(v, "ch:" + joined.substr(i, n), 0.075 * w);
      }
    }
  }
}

void addConceptFeatures(localDenseVec& v, std::string_view text) {
  const ConceptProfile profile = semanticProfile(text);
  const auto& table = semanticConcepts();
  for (std::size_t i = 0; i < kConceptCount; ++i) {
    const double c = profile[i];
    if (c <= 0) continue;
    const SemanticConcept& entry = table[i];
    localHashFeature(v, "concept:" + std::string(entry.ID), 3.2 * c);
    localHashFeature(v, "group:" + std::string(entry.Group), 1.25 * c);
    // Related concepts share the "concept:" prefix, so two texts that name different but related
    // concepts still meet in the same component.
    for (std::string_view related : entry.Related) {
      localHashFeature(v, "concept:" + std::string(related), 0.72 * c);
    }
  }
}

void addMechanismFeatures(localDenseVec& v, std::string_view text) {
  const ideaMatchMechanismProfile m = ideaMatchMechanismFeatures(text);
  const std::pair<const char*, double> weights[] = {
      {"research", m.Research},     {"education", m.Education}, {"infrastructure", m.Infrastructure},
      {"commercial", m.Commercial}, {"career", m.Career},       {"center", m.Center}};
  for (const auto& [name, weight] : weights) {
    if (weight > 0) localHashFeature(v, std::string("mechanism:") + name, 2.2 * std::min(1.0, weight));
  }
}

void addActivityCodes(localDenseVec& v, std::string_view text) {
  re2::StringPiece input(text.data(), text.size());
  std::string code;
  // Each match moves the input forward, which ends the loop; a code found twice adds its weight
  // twice.
  while (RE2::FindAndConsume(&input, nihActivityRE(), &code)) {
    localHashFeature(v, "nih-activity:" + asciiLower(code), 4);
  }
}

void localNormalizeVec(localDenseVec& v) {
  double norm = 0;
  for (double x : v) norm += x * x;
  norm = std::sqrt(norm);
  // Dividing by a zero norm would fill the vector with NaN and spoil the scores built on it.
  if (norm == 0) return;
  for (double& x : v) x /= norm;
}

double localDenseCosine(const localDenseVec& a, const localDenseVec& b) {
  double dot = 0;
  for (std::size_t i = 0; i < kLocalDenseSize; ++i) dot += a[i] * b[i];
  // Signed features can make the dot product negative, which counts as no similarity; rounding can
  // push it just past 1.
  return std::clamp(dot, 0.0, 1.0);
}

}  // namespace

void localHashFeature(localDenseVec& v, std::string_view name, double weight) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  const double sign = (h & 0x2000) != 0 ? -1.0 : 1.0;
  v[h % kLocalDenseSize] += sign * weight;
}

localDenseVec localAIDenseText(std::string_view text) {
  localDenseVec v{};
  addTokenFeatures(v, text);
  addConceptFeatures(v, text);
  addMechanismFeatures(v, text);
  addActivityCodes(v, text);
  localNormalizeVec(v);
  return v;
}

std::string localOpportunityAIText(const Opportunity& o) {
  return o.Title + "\n" + o.Title + "\n" + o.Number + "\n" + o.Sponsor + "\n" + o.Agency + "\n" +
         o.OpportunityType + "\n" + o.Directorate + "\n" + o.Synopsis + "\n" + o.Eligibility;
}

std::int64_t localSemanticFit(const ConceptProfile& idea, const localDenseVec& ideaVec,
                              const Opportunity& o, const ideaMatchResult& r) {
  const double s = localDenseCosine(ideaVec, localAIDenseText(localOpportunityAIText(o)));
  // The curve lifts small cosines: 0.2 gives about 45 instead of 20, while a perfect 1 gives about
  // 95.
  const std::int64_t dense = ideaMatchClampScore(100 * (1 - std::exp(-3 * s)));
  const std::int64_t concepts = semanticAffinityScore(idea, opportunitySemanticProfile(o));
  // The four weights sum to 1, so inputs within 0..100 keep the blend there.
  return ideaMatchClampScore(0.44 * static_cast<double>(dense) + 0.32 * static_cast<double>(concepts) +
                             0.14 * static_cast<double>(r.Dimensions.Retrieval) +
                             0.10 * static_cast<double>(r.Dimensions.Domain));
}

}  // namespace orvanta

#include "ideamatch/idea_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/idea_sentences.hpp"

namespace orvanta {
namespace {

struct MechanismFamily {
  std::string_view Name;
  double ideaMatchMechanismProfile::*Count;
  std::vector<std::string_view> Phrases;
};

// In tie order: research first.
const std::array<MechanismFamily, 6>& mechanismFamilies() {
  using P = ideaMatchMechanismProfile;
  static const std::array<MechanismFamily, 6> families = {{
      {"research",
       &P::Research,
       {"research", "investigat", "hypothesis", "fundamental", "scientific", "develop method",
        "new method", "algorithm", "experiment", "theory", "discovery", "knowledge"}},
      {"education/workforce",
       &P::Education,
       {"education",
        "training",
        "curriculum",
        "workforce",
        "student",
        "teacher",
        "learning",
        "fellowship",
        "scholarship",
        "broadening participation",
        "outreach",
        "undergraduate",
        "research experience",
        "mentor",
        "learner",
        "informal",
        "museum",
        "k-12",
        "classroom",
        "pedagog"}},
      {"infrastructure/equipment",
       &P::Infrastructure,
       {"infrastructure", "instrumentation", "equipment", "facility", "acquisition", "renovation",
        "cyberinfrastructure", "shared resource", "core facility"}},
      {"commercialization",
       &P::Commercial,
       {"commercial", "small business", "sbir", "sttr", "startup", "market", "customer",
        "technology transfer", "product", "phase i", "phase ii"}},
      {"career/fellowship",
       &P::Career,
       {"career development", "early career", "young investigator", "fellowship", "postdoctoral",
        "doctoral student", "trainee"}},
      {"center/consortium",
       &P::Center,
       {"center", "institute", "consortium", "hub", "network of", "multi-institution",
        "coordination", "cooperative agreement"}},
  }};
  return families;
}

// The family with the most phrases; ties go to the earlier family.
const MechanismFamily& dominantFamily(const ideaMatchMechanismProfile& p) {
  const MechanismFamily* best = &mechanismFamilies()[0];
  for (const MechanismFamily& f : mechanismFamilies())
    if (p.*f.Count > p.*best->Count) best = &f;
  return *best;
}

// The family a sentence speaks for. Education wins a tie with research
// there: nearly every sentence of a call or an idea names research, and one
// that names students or training as often is about research training
// ("research experiences for undergraduates", "research training groups").
const MechanismFamily& sentenceFamily(const ideaMatchMechanismProfile& p) {
  const MechanismFamily& best = dominantFamily(p);
  if (&best == &mechanismFamilies()[0] && p.Education > 0 && p.Education == p.Research)
    return mechanismFamilies()[1];
  return best;
}

// Each sentence votes for the family it speaks for, when it names one.
ideaMatchMechanismProfile aimVotes(const std::vector<std::string>& aims) {
  ideaMatchMechanismProfile votes;
  for (const std::string& sentence : aims) {
    const ideaMatchMechanismProfile p = ideaMatchMechanismFeatures(sentence);
    const MechanismFamily& family = sentenceFamily(p);
    if (p.*family.Count > 0) votes.*family.Count += 1;
  }
  return votes;
}

// Phrases in which "learning" or "training" names a computing technique.
constexpr std::array<std::string_view, 12> kTechniquePhrases = {
    "machine learning",   "deep learning",       "reinforcement learning",  "federated learning",
    "transfer learning",  "supervised learning", "representation learning", "learning model",
    "learning algorithm", "learning method",     "training data",           "training set"};

std::string withoutTechniquePhrases(std::string lower) {
  for (std::string_view phrase : kTechniquePhrases) {
    for (std::size_t at = lower.find(phrase); at != std::string::npos; at = lower.find(phrase, at))
      lower.replace(at, phrase.size(), " ");
  }
  return lower;
}

// The score of a mechanism mismatch, by the opportunity's family and what the
// idea's own phrases still share with it.
std::int64_t mismatchScore(std::string_view oppFamily, const ideaMatchMechanismProfile& idea) {
  if (oppFamily == "center/consortium" && idea.Research > 0 && idea.Center > 0) return 70;
  if (oppFamily == "career/fellowship" && idea.Research > 0 && idea.Career > 0) return 70;
  if (oppFamily == "education/workforce" && idea.Education >= 2 &&
      idea.Education >= 0.65 * idea.Research)
    return 72;
  if (oppFamily == "infrastructure/equipment" && idea.Infrastructure > 0) return 72;
  if (oppFamily == "commercialization" && idea.Commercial > 0) return 72;
  return 30;
}

bool startsWithVowel(std::string_view word) {
  return !word.empty() && std::string_view("aeiou").find(word.front()) != std::string_view::npos;
}

// The best partial credit of an idea concept missing from the opportunity.
double relatedCredit(std::size_t c, double w, const ConceptProfile& opp) {
  double best = 0;
  const std::string_view id = semanticConcepts()[c].ID;
  for (std::size_t j = 0; j < kConceptCount; ++j) {
    if (j == c || opp[j] <= 0 || !semanticConceptRelated(id, semanticConcepts()[j].ID)) continue;
    best = std::max(best, 0.62 * std::min(w, opp[j]));
  }
  return best;
}

// Where a call states its aim: its title and the synopsis sentences with an
// intent cue ("supports", "seeks", "program aims", ...), or the first
// synopsis sentence when none has one; administrative sentences aside.
std::vector<std::string> aimSentences(const Opportunity& o) {
  std::vector<std::string> out;
  if (!trimSpaceView(o.Title).empty()) out.push_back(o.Title);
  std::vector<std::string> sentences = ideaMatchSentenceSplit(o.Synopsis);
  std::erase_if(sentences, [](const std::string& s) { return ideaMatchAdministrativeSentence(s); });
  bool stated = false;
  for (const std::string& s : sentences) {
    if (ideaMatchCueScore(s, opportunityIntentCues) == 0) continue;
    out.push_back(s);
    stated = true;
  }
  if (!stated && !sentences.empty()) out.push_back(sentences.front());
  return out;
}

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
    matched += opp[c] > 0 ? std::min(w, opp[c]) : relatedCredit(c, w, opp);
  }
  const double semantic =
      total > 0 ? static_cast<double>(ideaMatchClampScore(100 * matched / total)) : 0;
  return ideaMatchClampScore(0.88 * semantic + 0.12 * static_cast<double>(coverage));
}

ideaMatchMechanismProfile ideaMatchMechanismFeatures(std::string_view text) {
  const std::string lower = withoutTechniquePhrases(toLowerUnicode(text));
  ideaMatchMechanismProfile p;
  for (const MechanismFamily& f : mechanismFamilies()) {
    for (std::string_view phrase : f.Phrases)
      if (lower.find(phrase) != std::string::npos) p.*f.Count += 1;
  }
  return p;
}

std::pair<std::string, double> ideaMatchMechanismDominant(const ideaMatchMechanismProfile& p) {
  const MechanismFamily& best = dominantFamily(p);
  return {std::string(best.Name), p.*best.Count};
}

std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(std::string_view abstract,
                                                                     const Opportunity& o) {
  return ideaMatchMechanismCompatibility(ideaMatchIdeaMechanismFeatures(abstract), o);
}

ideaMatchMechanismProfile ideaMatchIdeaMechanismFeatures(std::string_view abstract) {
  return aimVotes(ideaMatchSentenceSplit(abstract));
}

ideaMatchMechanismProfile ideaMatchOpportunityMechanismFeatures(const Opportunity& o) {
  return aimVotes(aimSentences(o));
}

std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(
    const ideaMatchMechanismProfile& idea, const Opportunity& o) {
  return ideaMatchMechanismCompatibility(idea, ideaMatchOpportunityMechanismFeatures(o));
}

std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(
    const ideaMatchMechanismProfile& idea, const ideaMatchMechanismProfile& opp) {
  const auto [oppFamily, oppCount] = ideaMatchMechanismDominant(opp);
  if (oppCount == 0) {
    return {72,
            "The source record does not impose a strongly identifiable funding mechanism "
            "beyond the technical scope."};
  }
  if (oppFamily == "research") {
    return {90,
            "The opportunity is structured primarily around research rather than a "
            "training, infrastructure, or commercialization mechanism."};
  }
  auto [ideaFamily, ideaCount] = ideaMatchMechanismDominant(idea);
  if (ideaCount == 0) ideaFamily = "research";
  if (ideaFamily == oppFamily) {
    return {88, "The proposed activity and the opportunity use the same primary mechanism: " +
                    oppFamily + "."};
  }
  return {mismatchScore(oppFamily, idea),
          "The opportunity is primarily " + std::string(startsWithVowel(oppFamily) ? "an " : "a ") +
              oppFamily + " mechanism, while the pasted idea reads primarily as " + ideaFamily +
              ". This is a program-purpose issue, not merely a keyword issue."};
}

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
    if (combined <= 27) continue;
    out.push_back({pub.Title, pub.Year, pub.IdeaFit, oppFit, combined});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.CombinedFit != b.CombinedFit) return a.CombinedFit > b.CombinedFit;
    return a.Year > b.Year;
  });
  const std::size_t keep = limit <= 0 ? 4 : static_cast<std::size_t>(limit);
  if (out.size() > keep) out.resize(keep);
  return out;
}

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
    auto [it, fresh] = byKey.try_emplace(ideaMatchEvidencePairKey(p), out.size());
    if (fresh) {
      out.push_back(p);
      continue;
    }
    ideaMatchEvidencePair& earlier = out[it->second];
    if (earlier.Dimension.find(p.Dimension) == std::string::npos)
      earlier.Dimension += " / " + p.Dimension;
    earlier.Alignment = std::max(earlier.Alignment, p.Alignment);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.Alignment > b.Alignment; });
  if (out.size() > 5) out.resize(5);
  return out;
}

std::int64_t ideaMatchProgramMemoryBonus(std::int64_t current, const ideaMatchDimensionScores& d,
                                         const ideaMatchProgramMemoryScore& memory) {
  if (memory.Fit < 65 || memory.Evidence.empty() || d.Mechanism < 45) return 0;
  std::int64_t bestLink = 0;
  for (const auto& e : memory.Evidence) bestLink = std::max(bestLink, e.LinkScore);
  if (bestLink < 90) return 0;
  std::int64_t bonus = memory.Fit >= 90 ? 16 : memory.Fit >= 82 ? 12 : memory.Fit >= 74 ? 8 : 4;
  if (d.Mechanism < 60) bonus = (bonus + 1) / 2;
  if (d.Objectives < 35 && d.ProgramIntent < 40 && bonus > 4) bonus = 4;
  if (current + bonus > 88) bonus = std::max<std::int64_t>(0, 88 - current);
  return bonus;
}

}  // namespace orvanta

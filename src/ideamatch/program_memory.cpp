/*
 * Ranks past awards by their similarity to an idea, ties them to open opportunities through
 * programme identities, and turns an idea into keyword searches. The idea is tokenized and weighed
 * once into a PreparedIdea, against which the awards are scored; those under the floor are
 * dropped, the rest sorted and cut, and only the survivors get an identity. Every opportunity
 * walks that one sorted list, so the first awards that qualify are its best, and their weighted
 * mean is its fit. The scored entries point into the caller's award vector, which must stay
 * unchanged while they are in use.
 */
#include "ideamatch/program_memory.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "matching/award_link.hpp"
#include "matching/concepts.hpp"
#include "matching/text_model.hpp"

namespace orvanta {
namespace {

// Compared with lower-cased text, so it must itself be written in lower case.
constexpr std::string_view kWorkbookSource = "qru spa workbook";
// The same value as kLinkStrengthFloor: with a confidence of at most 100, an award below 34 cannot
// reach a strength of 34, so dropping it early loses no evidence.
constexpr std::int64_t kSimilarityFloor = 34;
constexpr std::size_t kKeptProjects = 350;
constexpr std::int64_t kLinkConfidenceFloor = 85;
constexpr std::int64_t kLinkStrengthFloor = 34;
constexpr std::int64_t kWorkbookTitleOnlyCap = 78;
// The length of this array is also the most evidence items an opportunity gets; the weights sum to
// 1.
constexpr std::array<double, 4> kEvidenceWeights = {0.64, 0.22, 0.10, 0.04};

bool isWorkbookSource(std::string_view source) {
  return asciiLower(trimSpaceView(source)) == kWorkbookSource;
}

bool blank(std::string_view s) { return trimSpaceView(s).empty(); }

// A workbook row often has only a title; it still counts as precedent, with
// a lower word minimum and a capped similarity.
bool titleOnlyWorkbookRecord(const FundedProject& p) {
  return blank(p.Abstract) && isWorkbookSource(p.Source);
}

// With an abstract, the abstract alone must hold 8 words; the title does not help. Without one,
// only a workbook row passes, on a title of 4 words, and any other source is refused however long
// its title is.
bool eligibleForMemory(const FundedProject& p) {
  if (!blank(p.Abstract)) return ideaMatchWordCount(p.Abstract) >= 8;
  return isWorkbookSource(p.Source) && ideaMatchWordCount(trimSpaceView(p.Title)) >= 4;
}

struct CoverageTerm {
  std::string Token;
  double Weight = 0;
};

// What the similarity reads of the idea, computed once per request.
struct PreparedIdea {
  bool Blank = true;
  TermMap Counts;
  // The idea's tokens and counts in the order a vectorizeTF of Counts
  // iterates: that order depends on the terms alone, not on their weights.
  std::vector<std::pair<std::string, double>> VectorOrder;
  ConceptProfile Profile;
  std::vector<CoverageTerm> Coverage;  // in token order, for repeatable sums
  double CoverageTotal = 0;
};

PreparedIdea prepareIdea(std::string_view idea) {
  PreparedIdea p;
  p.Blank = blank(idea);
  if (p.Blank) return p;
  p.Counts = tokenize(idea);
  // The constant weight is a placeholder: only the iteration order of this map is used, and the
  // counts come from Counts.
  const TermMap shape = vectorizeTFBy(p.Counts, [](const std::string&) { return 1.0; });
  for (const auto& [token, weight] : shape) p.VectorOrder.emplace_back(token, p.Counts.at(token));
  p.Profile = semanticProfile(idea);
  for (const auto& [token, count] : p.Counts) {
    // Repeats add only logarithmically: a token seen once weighs 1, one seen three times about
    // 2.1.
    double weight = 1 + std::log(std::max(1.0, count));
    if (token.find('_') != std::string::npos) weight *= 1.45;
    // The whole token without its underscores is looked up, so a phrase of generic words keeps its
    // bonus: \"data_model\" seen once weighs 1.45, since \"datamodel\" is not in the list, while
    // \"privacy\" drops to 0.45.
    std::string joined = token;
    std::erase(joined, '_');
    if (ideaMatchMemoryGeneric(joined)) weight *= 0.45;
    p.Coverage.push_back({token, weight});
  }
  std::ranges::sort(p.Coverage, {}, &CoverageTerm::Token);
  for (const CoverageTerm& term : p.Coverage) p.CoverageTotal += term.Weight;
  return p;
}

// ideaMatchMemoryLexicalCosine. Neither the idf map nor the idea's vector is
// built: the weights are worked out where they are read, with the same
// operations in the same order as cosine over two built vectors.
double lexicalCosine(const PreparedIdea& idea, const TermMap& award) {
  // The smoothed idf over two texts: 1 + ln(3/2), about 1.405, for a token found in one of them,
  // and 1 + ln(3/3) = 1 for a token found in both.
  const double once = 1 + std::log(1.5);
  if (idea.Counts.empty() || award.empty()) return 0;
  auto ideaIdf = [&](const std::string& token) { return award.contains(token) ? 1.0 : once; };
  double ideaSquares = 0;
  for (const auto& [token, count] : idea.Counts) {
    const double w = tfWeight(token, count, ideaIdf(token));
    ideaSquares += w * w;
  }
  const double ideaNorm = std::sqrt(ideaSquares);
  auto ideaWeight = [&](const std::string& token, double count) {
    const double w = tfWeight(token, count, ideaIdf(token));
    // Guards the division when every weight is zero.
    return ideaSquares > 0 ? w / ideaNorm : w;
  };
  const TermMap awardVec = vectorizeTFBy(
      award, [&](const std::string& token) { return idea.Counts.contains(token) ? 1.0 : once; });
  // As cosine does: walk the smaller vector, the idea's when sizes tie.
  double dot = 0;
  if (awardVec.size() < idea.Counts.size()) {
    for (const auto& [token, w] : awardVec) {
      auto other = idea.Counts.find(token);
      if (other != idea.Counts.end()) dot += w * ideaWeight(token, other->second);
    }
  } else {
    for (const auto& [token, count] : idea.VectorOrder) {
      auto other = awardVec.find(token);
      if (other != awardVec.end()) dot += ideaWeight(token, count) * other->second;
    }
  }
  // Rounding can carry the sum slightly past 1.
  return std::clamp(dot, 0.0, 1.0);
}

// The weighted share of the idea's terms that the award also has, 0..100. It looks one way only:
// further terms in the award cost nothing. With idea weights 1.45, 1 and 0.45 and the first two
// found, 245 / 2.9 gives 84.
std::int64_t coverage(const PreparedIdea& idea, const TermMap& award) {
  if (idea.CoverageTotal <= 0) return 0;
  double found = 0;
  for (const CoverageTerm& term : idea.Coverage) {
    if (award.contains(term.Token)) found += term.Weight;
  }
  return ideaMatchClampScore(100 * found / idea.CoverageTotal);
}

std::string similarityText(const FundedProject& project) {
  return trimSpace(project.Title + ". " + project.Abstract);
}

// The similarity of a text with enough words to be compared.
std::int64_t similarityOfText(const PreparedIdea& idea, const FundedProject& project,
                              const std::string& text) {
  const bool titleOnly = titleOnlyWorkbookRecord(project);
  const TermMap award = tokenize(text);
  const std::int64_t lexical = similarityScore(lexicalCosine(idea, award));
  const std::int64_t semantic = ideaMatchSymmetricSemantic(idea.Profile, semanticProfile(text));
  // The three weights sum to 1, so raw stays on the 0..100 scale: lexical 40, semantic 50 and
  // coverage 60 give 46.6, rounded to 47.
  const std::int64_t raw =
      ideaMatchClampScore(0.52 * lexical + 0.30 * semantic + 0.18 * coverage(idea, award));
  // A saturating curve that lifts low and middling scores: raw 16 becomes 34, just reaching
  // kSimilarityFloor, 47 becomes 70, and even 100 only reaches 92.
  std::int64_t similarity = ideaMatchClampScore(100 * (1 - std::exp(-raw / 39.0)));
  // The cap takes effect from raw 60, which the curve would turn into 79.
  if (titleOnly) similarity = std::min(similarity, kWorkbookTitleOnlyCap);
  return similarity;
}

// Counts the words of title and abstract together, unlike eligibleForMemory. An award with a short
// abstract can therefore get a similarity here and still be left out of the ranking.
std::int64_t preparedSimilarity(const PreparedIdea& idea, const FundedProject& project) {
  const std::string text = similarityText(project);
  const std::int64_t minWords = titleOnlyWorkbookRecord(project) ? 4 : 8;
  if (idea.Blank || ideaMatchWordCount(text) < minWords) return 0;
  return similarityOfText(idea, project, text);
}

struct ScoredProject {
  // Not owned: points into the projects vector given to keptProjects.
  const FundedProject* p = nullptr;
  std::int64_t sim = 0;
  // Empty until keptProjects has made its cut.
  AwardProgramIdentity identity{};
};

// The most similar usable projects, best first, ties in input order.
std::vector<ScoredProject> keptProjects(std::string_view idea,
                                        const std::vector<FundedProject>& projects) {
  const PreparedIdea prepared = prepareIdea(idea);
  std::vector<ScoredProject> kept;
  if (prepared.Blank) return kept;
  for (const FundedProject& p : projects) {
    if (!eligibleForMemory(p)) continue;
    // Eligibility already counted enough words: the title only adds words.
    const std::int64_t sim = similarityOfText(prepared, p, similarityText(p));
    if (sim >= kSimilarityFloor) kept.push_back({&p, sim, {}});
  }
  // The sort must come before the cut, or the awards dropped would be the last in input order
  // instead of the least similar.
  std::ranges::stable_sort(kept, std::greater<>{}, &ScoredProject::sim);
  if (kept.size() > kKeptProjects) kept.resize(kKeptProjects);
  // Each award's programme identity once, not once per opportunity.
  for (ScoredProject& s : kept) s.identity = awardProgramIdentity(*s.p);
  return kept;
}

ideaMatchProgramMemoryEvidence evidenceItem(const ScoredProject& s, std::int64_t confidence) {
  const FundedProject& p = *s.p;
  ideaMatchProgramMemoryEvidence e;
  // The award number is preferred, then the source's own id, then the record id; blank ones are
  // passed over.
  e.AwardID = firstNonEmptyIdea({p.AwardNumber, p.SourceExternalID, p.ID});
  e.Title = p.Title;
  e.Program = p.Program;
  e.Similarity = s.sim;
  e.LinkScore = confidence;
  e.Source = trimSpace(p.Source);
  if (e.Source.empty()) e.Source = "Historical funded project";
  e.URL = p.SourceURL;
  return e;
}

// Up to four awards whose programme link qualifies, in the order of kept.
// ideaMatchProgramMemoryFit relies on that order, since it weighs items by position.
std::vector<ideaMatchProgramMemoryEvidence> opportunityEvidence(
    const std::vector<ScoredProject>& kept, const Opportunity& opp) {
  const OpportunityProgramIdentity identity = opportunityProgramIdentity(opp);
  std::vector<ideaMatchProgramMemoryEvidence> items;
  for (const ScoredProject& s : kept) {
    const awardOpportunityProgramLink link = linkProgramIdentities(s.identity, identity);
    if (!link.Matched || !ideaMatchMemoryLinkQualifies(s.sim, link.Confidence)) continue;
    items.push_back(evidenceItem(s, link.Confidence));
    if (items.size() == kEvidenceWeights.size()) break;
  }
  return items;
}

// ---- query extraction ----

struct ScoredQuery {
  std::string Clean;
  double Score = 0;
};

// Keeps empty parts: \"a__b\" gives \"a\", \"\" and \"b\", and an empty text gives one empty part.
// The loop runs one step past the end to emit the last part.
std::vector<std::string> splitAt(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      parts.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Ties in score are settled by the text, so the result does not depend on the order in which the
// token map was walked.
std::vector<std::string> bestDistinct(std::vector<ScoredQuery> list, std::size_t limit) {
  std::ranges::sort(list, [](const ScoredQuery& a, const ScoredQuery& b) {
    if (a.Score != b.Score) return a.Score > b.Score;
    return a.Clean < b.Clean;
  });
  std::vector<std::string> out;
  for (const ScoredQuery& q : list) {
    if (out.size() == limit) break;
    if (std::ranges::find(out, q.Clean) == out.end()) out.push_back(q.Clean);
  }
  return out;
}

}  // namespace

// An exact lookup of tokens as tokenize yields them: \"comput\" is found, \"computing\" is not.
bool ideaMatchMemoryGeneric(std::string_view token) {
  static const std::unordered_set<std::string_view> generic = {
      "security", "privacy", "comput",     "system",    "data",
      "digital",  "analysis", "method",    "model",     "technology",
      "trust",    "trustworthy", "cyber",  "network",   "information",
      "human",    "design",   "develop",   "evaluate",  "framework"};
  return generic.contains(token);
}

std::int64_t ideaMatchMemorySimilarity(std::string_view idea, const FundedProject& project) {
  return preparedSimilarity(prepareIdea(idea), project);
}

double ideaMatchMemoryLexicalCosine(std::string_view idea, std::string_view text) {
  return lexicalCosine(prepareIdea(idea), tokenize(text));
}

// At the lowest confidence, 85, a similarity of 40 gives exactly 34 and passes, while 39 gives
// 33.15, rounded to 33, and fails.
bool ideaMatchMemoryLinkQualifies(std::int64_t similarity, std::int64_t confidence) {
  if (confidence < kLinkConfidenceFloor) return false;
  return ideaMatchClampScore(static_cast<double>(similarity * confidence) / 100.0) >=
         kLinkStrengthFloor;
}

std::int64_t ideaMatchProgramMemoryFit(const std::vector<ideaMatchProgramMemoryEvidence>& items) {
  double sum = 0;
  double weights = 0;
  for (std::size_t i = 0; i < items.size() && i < kEvidenceWeights.size(); ++i) {
    sum += kEvidenceWeights[i] * static_cast<double>(items[i].Similarity);
    weights += kEvidenceWeights[i];
  }
  // Dividing by the weights actually used keeps a short list on the full scale: similarities 80
  // and 60 give (51.2 + 13.2) / 0.86, rounded to 75.
  return weights > 0 ? ideaMatchClampScore(sum / weights) : 0;
}

std::map<std::string, ideaMatchProgramMemoryScore> ideaMatchProgramMemoryForOpportunities(
    std::string_view abstract, const std::vector<Opportunity>& opps,
    const std::vector<FundedProject>& projects) {
  std::map<std::string, ideaMatchProgramMemoryScore> out;
  const std::vector<ScoredProject> kept = keptProjects(abstract, projects);
  // Reached for a blank idea as well as when no award is similar enough.
  if (kept.empty()) return out;
  for (const Opportunity& opp : opps) {
    std::vector<ideaMatchProgramMemoryEvidence> items = opportunityEvidence(kept, opp);
    if (items.empty()) continue;
    const std::int64_t fit = ideaMatchProgramMemoryFit(items);
    // When two opportunities share an id, the later one that has evidence replaces the earlier.
    out[opp.ID] = ideaMatchProgramMemoryScore{fit, std::move(items)};
  }
  return out;
}

std::string firstNonEmptyIdea(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    std::string trimmed = trimSpace(t);
    if (!trimmed.empty()) return trimmed;
  }
  return {};
}

// Scores single tokens and phrases apart, then combines the best of each into routes, from the
// narrowest (a quoted phrase) to the broadest (one term).
std::vector<std::string> ideaMatchNSFMemoryQueries(std::string_view idea) {
  std::vector<ScoredQuery> terms;
  std::vector<ScoredQuery> phrases;
  for (const auto& [token, count] : tokenize(idea)) {
    std::string clean = token;
    std::ranges::replace(clean, '_', ' ');
    clean = trimSpace(clean);
    if (clean.size() < 5) continue;
    // Length counts up to 18 bytes, adding at most 1: a token of 9 bytes seen once scores 1.5.
    double score = 1 + std::log(std::max(1.0, count)) +
                   static_cast<double>(std::min<std::size_t>(clean.size(), 18)) / 18.0;
    if (token.find('_') == std::string::npos) {
      if (ideaMatchMemoryGeneric(clean)) score *= 0.38;
      terms.push_back({std::move(clean), score});
    } else {
      // Here each part is looked up, unlike in prepareIdea: \"data_model\" is generic throughout
      // and falls from about 1.56 to 0.54, while \"graph_model\" rises from about 1.61 to 2.82.
      const bool allGeneric = std::ranges::all_of(
          splitAt(token, '_'), [](const std::string& part) { return ideaMatchMemoryGeneric(part); });
      score *= allGeneric ? 0.35 : 1.75;
      phrases.push_back({std::move(clean), score});
    }
  }
  const std::vector<std::string> topTerms = bestDistinct(std::move(terms), 8);
  const std::vector<std::string> topPhrases = bestDistinct(std::move(phrases), 2);

  std::vector<std::string> routes;
  auto add = [&routes](const std::string& route) {
    std::string r = trimSpace(route);
    if (!r.empty() && std::ranges::find(routes, r) == routes.end()) routes.push_back(std::move(r));
  };
  for (const std::string& phrase : topPhrases) add("\"" + phrase + "\"");
  // Pairs join the strongest terms first; with two or three terms there is just this one pair.
  if (topTerms.size() >= 2) add(topTerms[0] + " AND " + topTerms[1]);
  if (topTerms.size() >= 4) {
    add(topTerms[0] + " AND " + topTerms[2]);
    add(topTerms[1] + " AND " + topTerms[3]);
  }
  // The single term only fills a free place: two phrases and three pairs already make five.
  if (routes.size() < 5 && !topTerms.empty()) add(topTerms[0]);
  if (routes.size() > 5) routes.resize(5);
  return routes;
}

}  // namespace orvanta

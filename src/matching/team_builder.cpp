/*
 * Proposes small teams for an opportunity from its ten best matches. Themes are derived first,
 * from the pool members' topics that resemble the call. A TeamTable then looks up once what
 * scoring needs, so that the search can handle teams as bit masks of pool positions. A beam search
 * runs for each of two modes, which differ only in how the component scores are weighted, and the
 * best distinct sets become full recommendations. Pair metrics are shared through a cache in the
 * scoring context. Tables and topic layouts point into the caller's data and must not outlive it.
 */
#include "matching/team_builder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"

namespace orvanta {

namespace {

// Must not exceed 16, the width of Mask and of MemberSet. It also has to equal kTeamPoolSize in
// targeted_scoring.cpp, which decides from the top ten whether teams need rebuilding.
constexpr std::size_t kPoolSize = 10;
constexpr std::size_t kBeamWidth = 12;
// Applies only to people added to an existing set; the starting pairs are not held to it.
constexpr int kExtensionMinScore = 24;
constexpr std::size_t kTeamsPerMode = 4;
// The mode strings do more than label: comparing with kNovelBridge selects the score formula, so a
// mode with any other text is scored as best fit.
const std::string kBestFit = "Best fit";
const std::string kNovelBridge = "Novel bridge";

using Mask = std::uint16_t;

// Halves round away from zero and the result stays within 0 to 100: 72.5 gives 73 and 104.2 gives
// 100.
int clampRound(double x) { return static_cast<int>(std::clamp(std::round(x), 0.0, 100.0)); }

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// 0.72 × the mean score + 0.28 × the lowest; 0 for none.
int fitOfScores(std::span<const std::int64_t> scores) {
  // Scores 80 and 60 give 0.72 × 70 + 0.28 × 60 = 67.2, so 67. The empty case must leave first,
  // because there is no lowest score to take.
  if (scores.empty()) return 0;
  double sum = 0;
  for (std::int64_t s : scores) sum += static_cast<double>(s);
  double lowest = static_cast<double>(std::ranges::min(scores));
  return clampRound(0.72 * sum / static_cast<double>(scores.size()) + 0.28 * lowest);
}

// The theme key of a topic: its id, else its lower-cased name (kept in
// `lowered`).
std::string_view themeKey(const ExpertiseTopic& topic, std::string& lowered) {
  // The view points into the topic or into `lowered`, so it is valid only until `lowered` is next
  // written. An id is used as stored, without lower-casing.
  if (!topic.ID.empty()) return topic.ID;
  lowered = toLowerUnicode(topic.Name);
  return lowered;
}

// Positions of a team in its table, at most one per bit of a set.
struct MemberSet {
  std::array<std::size_t, 16> At{};
  std::size_t N = 0;
  // The span points into this object. Passing a temporary MemberSet to a function is fine, since
  // it lives until the call ends, but a span kept longer would dangle.
  operator std::span<const std::size_t>() const { return {At.data(), N}; }
};
using MemberList = std::span<const std::size_t>;

// A topic weight map laid out for many cosines: its entries in the map's own
// order with their key hashes, a filter of those hashes and the sum of
// squares. A pair's cosine then hashes no text, and sums its products in the
// order a walk of the maps would.
class TopicWeights {
 public:
  // Entries keep pointers to the map's keys, so the map must outlive this object and stay
  // unmodified.
  explicit TopicWeights(const std::unordered_map<std::string, double>& map) {
    entries_.reserve(map.size());
    for (const auto& [key, weight] : map) {
      const std::size_t hash = map.hash_function()(key);
      entries_.push_back({hash, &key, weight});
      filter_ |= filterBit(hash);
      sumSquares_ += weight * weight;
    }
  }

  // 0 when either map is empty or has a zero sum of squares.
  double cosine(const TopicWeights& other) const {
    if (entries_.empty() || other.entries_.empty()) return 0;
    // Entries whose weights are all zero would otherwise lead to a division by zero.
    if (sumSquares_ == 0 || other.sumSquares_ == 0) return 0;
    // Walks the smaller side and searches the larger one, so the filter can turn away most misses
    // cheaply when few keys are shared.
    const bool thisSmaller = entries_.size() <= other.entries_.size();
    const TopicWeights& small = thisSmaller ? *this : other;
    const TopicWeights& large = thisSmaller ? other : *this;
    double dot = 0;
    for (const Entry& e : small.entries_) {
      if (const double* w = large.find(e.Hash, *e.Key)) dot += e.Weight * *w;
    }
    return dot / std::sqrt(sumSquares_ * other.sumSquares_);
  }

 private:
  struct Entry {
    std::size_t Hash;
    const std::string* Key;
    double Weight;
  };

  // The low six bits of the hash pick one of 64 bits. Different keys can share a bit, so a clear
  // bit proves absence while a set bit only means that the entries must be searched.
  static std::uint64_t filterBit(std::size_t hash) { return std::uint64_t{1} << (hash & 63); }

  const double* find(std::size_t hash, const std::string& key) const {
    if ((filter_ & filterBit(hash)) == 0) return nullptr;
    for (const Entry& e : entries_) {
      // The hash is compared first to avoid most text comparisons; the text still decides, as two
      // keys may have the same hash.
      if (e.Hash == hash && *e.Key == key) return &e.Weight;
    }
    return nullptr;
  }

  std::vector<Entry> entries_;
  std::uint64_t filter_ = 0;
  double sumSquares_ = 0;
};

// The empty map is static because TopicWeights keeps pointers into the map it is given. A missing
// person thus has cosine 0 with everyone.
const std::unordered_map<std::string, double>& topicMapOf(const PersonVectors* person) {
  static const std::unordered_map<std::string, double> kNone;
  return person != nullptr ? person->TopicVec : kNone;
}

// The metric of two people (either may be missing from the context), with
// their topic weights laid out.
FacultyPairMetric pairMetric(const PersonVectors* a, const PersonVectors* b,
                             const TopicWeights& topicsA, const TopicWeights& topicsB) {
  const double c = topicsA.cosine(topicsB);
  // Peaks at 1 for a cosine of 0.45, so partly overlapping people score best. No overlap gives
  // exp(-1.125), about 0.32, and identical topics about 0.19.
  FacultyPairMetric metric{.ComplementarityBell = std::exp(-(c - 0.45) * (c - 0.45) / 0.18)};
  if (a == nullptr || b == nullptr) return metric;
  const ExpertiseProfile& ea = a->Person.Expertise;
  const ExpertiseProfile& eb = b->Person.Expertise;
  // Without both author ids coauthorship cannot be judged, so the pair is not marked as known and
  // later counts neither for nor against cohesion.
  if (ea.OpenAlexAuthorID.empty() || eb.OpenAlexAuthorID.empty()) return metric;
  metric.KnownCoauthorPair = true;
  // Being listed on one side is enough, as the two coauthor lists need not agree.
  metric.Coauthored = std::ranges::find(ea.CoauthorOpenAlexIDs, eb.OpenAlexAuthorID) !=
                          ea.CoauthorOpenAlexIDs.end() ||
                      std::ranges::find(eb.CoauthorOpenAlexIDs, ea.OpenAlexAuthorID) !=
                          eb.CoauthorOpenAlexIDs.end();
  return metric;
}

// Puts the smaller id first, so that both argument orders reach the same cache entry.
std::string pairKey(const std::string& a, const std::string& b) {
  return a < b ? a + "|" + b : b + "|" + a;
}

// The metric cached in the context under the pair's key, else the computed
// one stored there unless another worker stored one first.
template <class Compute>
FacultyPairMetric cachedPairMetric(const std::string& a, const std::string& b,
                                   const ScoringContext& ctx, Compute compute) {
  const std::string key = pairKey(a, b);
  // On a hit compute is not called at all, which is why the callers put the costly topic layout
  // inside it.
  if (auto stored = ctx.PairMetrics.find(key)) return *stored;
  return *ctx.PairMetrics.storeFirst(key, std::make_shared<const FacultyPairMetric>(compute()));
}

// The people of a team or pool with what the component scores read of them,
// looked up once: each member's cover of each theme, every pair metric and
// which members share a department id.
struct TeamTable {
  // Points at the caller's matches; the index in this vector is the position that masks, pairs and
  // department slots refer to.
  std::vector<const FacultyMatch*> Members;
  std::size_t ThemeCount = 0;
  std::vector<double> ThemeWeights;  // by theme
  // [member × ThemeCount + theme]: the cover of the member's largest weight
  // for the theme, as coverage counts it.
  std::vector<double> ThemeCover;
  double ThemeWeightSum = 0;
  std::vector<FacultyPairMetric> Pair;  // [i × members + j], i < j filled
  // The first member with the same department id as stored.
  std::vector<std::size_t> DepartmentSlot;

  TeamTable(std::span<const FacultyMatch> members, const std::vector<opportunityTheme>& themes,
            const ScoringContext& ctx)
      : ThemeCount(themes.size()) {
    std::vector<const PersonVectors*> people;
    for (const FacultyMatch& m : members) {
      Members.push_back(&m);
      people.push_back(ctx.person(m.FacultyID));
    }
    // Members is complete by now, as the two later steps read it.
    fillThemeCovers(people, themes);
    fillPairs(people, ctx);
    fillDepartmentSlots();
  }

  const FacultyPairMetric& pair(std::size_t i, std::size_t j) const {
    // In a pool of 10, pair(4, 1) and pair(1, 4) both read slot 1 × 10 + 4 = 14.
    return Pair[std::min(i, j) * Members.size() + std::max(i, j)];
  }

  // Positions come out in ascending order, so a team lists its members in pool order: mask 0b10010
  // gives 1 and 4.
  MemberSet positions(std::uint32_t mask) const {
    MemberSet out;
    for (std::size_t i = 0; i < Members.size(); ++i) {
      if (mask & (1u << i)) out.At[out.N++] = i;
    }
    return out;
  }

 private:
  void fillThemeCovers(const std::vector<const PersonVectors*>& people,
                       const std::vector<opportunityTheme>& themes) {
    std::vector<std::size_t> themeHashes;
    for (const opportunityTheme& theme : themes) {
      themeHashes.push_back(std::hash<std::string_view>{}(theme.ID));
      ThemeWeights.push_back(theme.Weight);
      ThemeWeightSum += theme.Weight;
    }
    // Starts at zero, so a person missing from the context covers no theme.
    ThemeCover.assign(people.size() * ThemeCount, 0);
    for (std::size_t i = 0; i < people.size(); ++i) {
      // The test for no themes also protects the next line, which would otherwise index an empty
      // vector.
      if (people[i] == nullptr || ThemeCount == 0) continue;
      std::span<double> covers(&ThemeCover[i * ThemeCount], ThemeCount);
      std::string lowered;
      for (const CachedTopicVector& t : people[i]->TopicEvidenceVec) {
        const std::string_view key = themeKey(*t.Topic, lowered);
        const std::size_t hash = std::hash<std::string_view>{}(key);
        for (std::size_t k = 0; k < ThemeCount; ++k) {
          if (themeHashes[k] == hash && themes[k].ID == key) {
            // Several topics of one person may share a theme key; the strongest counts, they are
            // not added up.
            covers[k] = std::max(covers[k], t.Topic->Weight);
          }
        }
      }
      // The square root lifts middling weights, and the cap stops one strong topic from counting
      // more than full cover: 0.25 becomes 0.5, and 1.44 becomes 1.
      for (double& weight : covers) weight = weight > 0 ? std::min(1.0, std::sqrt(weight)) : 0;
    }
  }

  void fillPairs(const std::vector<const PersonVectors*>& people, const ScoringContext& ctx) {
    const std::size_t n = people.size();
    Pair.assign(n * n, FacultyPairMetric{});
    // Sized up front so that references handed out by topicsOf stay valid while other slots are
    // filled. A slot is filled on first use, so a pool whose pairs are all cached lays out
    // nothing.
    std::vector<std::optional<TopicWeights>> topics(n);
    auto topicsOf = [&](std::size_t i) -> const TopicWeights& {
      if (!topics[i]) topics[i].emplace(topicMapOf(people[i]));
      return *topics[i];
    };
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        Pair[i * n + j] = cachedPairMetric(Members[i]->FacultyID, Members[j]->FacultyID, ctx, [&] {
          return pairMetric(people[i], people[j], topicsOf(i), topicsOf(j));
        });
      }
    }
  }

  void fillDepartmentSlots() {
    for (std::size_t i = 0; i < Members.size(); ++i) {
      // The search needs no bound, since it stops at the member itself at the latest. Departments
      // A, B, A give slots 0, 1, 0.
      std::size_t first = 0;
      while (Members[first]->DepartmentID != Members[i]->DepartmentID) ++first;
      DepartmentSlot.push_back(first);
    }
  }
};

struct Components {
  int Coverage = 0;
  int MemberFit = 0;
  int Complementarity = 0;
  CohesionNovelty CN;
};

int coverageOf(const TeamTable& t, MemberList members) {
  // With no themes to cover, the members' mean score stands in, cut to a whole number: 70 and 65
  // give 67.
  if (t.ThemeCount == 0) {
    if (members.empty()) return 0;
    std::int64_t sum = 0;
    for (std::size_t i : members) sum += t.Members[i]->Score;
    return static_cast<int>(sum / static_cast<std::int64_t>(members.size()));
  }
  double covered = 0;
  for (std::size_t k = 0; k < t.ThemeCount; ++k) {
    double cover = 0;
    // A theme counts with its best member only, so a second person with the same strength adds
    // nothing. Weights 0.5 and 0.25 with covers 1 and 0.5 give 0.625 / 0.75, so 83.
    for (std::size_t i : members) cover = std::max(cover, t.ThemeCover[i * t.ThemeCount + k]);
    covered += t.ThemeWeights[k] * cover;
  }
  return t.ThemeWeightSum == 0 ? 0 : clampRound(100 * covered / t.ThemeWeightSum);
}

int memberFitOf(const TeamTable& t, MemberList members) {
  std::array<std::int64_t, 16> scores{};
  for (std::size_t a = 0; a < members.size(); ++a) scores[a] = t.Members[members[a]]->Score;
  return fitOfScores(std::span(scores).first(members.size()));
}

// Complementarity, cohesion and novelty from one walk over the member pairs.
void addPairComponents(const TeamTable& t, MemberList members, Components& c) {
  // A team of fewer than two has no pairs, so its pair components keep their defaults and the
  // division below is not reached.
  if (members.size() < 2) return;
  double bell = 0;
  int pairs = 0, known = 0, linked = 0;
  for (std::size_t a = 0; a < members.size(); ++a) {
    for (std::size_t b = a + 1; b < members.size(); ++b) {
      const FacultyPairMetric& m = t.pair(members[a], members[b]);
      bell += m.ComplementarityBell;
      ++pairs;
      known += m.KnownCoauthorPair;
      // Coauthored counts only for known pairs, so linked never exceeds known and the share stays
      // within 0 to 1.
      linked += m.KnownCoauthorPair && m.Coauthored;
    }
  }
  c.Complementarity = clampRound(100 * bell / pairs);
  // With no known pair, cohesion and novelty both keep their defaults; complementarity has already
  // been set from all pairs.
  if (known == 0) return;
  double share = static_cast<double>(linked) / known;
  // One coauthored pair among three known ones gives cohesion 59 and novelty 67. With none it is
  // 38 and 100, with all of them 100 and 0.
  c.CN = {clampRound(38 + 62 * share), clampRound(100 * (1 - share))};
}

Components componentsOf(const TeamTable& t, MemberList members) {
  Components c;
  c.Coverage = coverageOf(t, members);
  c.MemberFit = memberFitOf(t, members);
  addPairComponents(t, members, c);
  return c;
}

// In both formulas the weights add up to 1. A novel bridge with coverage 80, fit 70,
// complementarity 60, novelty 100 and 3 departments gets 36 + 14 + 12 + 10 + 4 = 76.
int teamScoreOf(bool novelBridge, const Components& c, std::size_t departments, std::size_t size) {
  if (novelBridge) {
    // Two departments give 65, three 80, and from five on the cap of 100 holds.
    double cross = departments < 2 ? 25 : std::min<double>(100, 15.0 * departments + 35);
    return clampRound(0.45 * c.Coverage + 0.20 * c.MemberFit + 0.20 * c.Complementarity +
                      0.10 * c.CN.Novelty + 0.05 * cross);
  }
  // A fifth member costs 0.6 points before rounding, so among otherwise equal teams the smaller
  // one tends to win.
  double sizeScore = size == 5 ? 88 : 100;
  return clampRound(0.45 * c.Coverage + 0.25 * c.MemberFit + 0.15 * c.Complementarity +
                    0.10 * c.CN.Cohesion + 0.05 * sizeScore);
}

// The search score: departments are the distinct ids as stored, an empty id
// counting as one.
int searchScore(const TeamTable& t, Mask mask, bool novelBridge) {
  const MemberSet members = t.positions(mask);
  if (members.N == 0) return 0;
  // A member's slot is at most its position, so it fits the set's width.
  Mask departments = 0;
  for (std::size_t a = 0; a < members.N; ++a) {
    // Members of one department set the same bit, so the bit count is the number of distinct
    // departments without comparing ids again.
    departments |= static_cast<Mask>(1u << t.DepartmentSlot[members.At[a]]);
  }
  return teamScoreOf(novelBridge, componentsOf(t, members),
                     static_cast<std::size_t>(std::popcount(departments)), members.N);
}

struct Candidate {
  Mask Set = 0;
  int Score = 0;
};

// Higher score first; equal scores in pool order of their members. A total
// order on distinct sets, so the first n of a partial sort are those of a
// full sort.
bool better(const Candidate& a, const Candidate& b) {
  if (a.Score != b.Score) return a.Score > b.Score;
  // Needed for a strict order, and it keeps the next line from looking for the lowest set bit of
  // zero.
  if (a.Set == b.Set) return false;
  // The set holding the lowest position on which the two differ wins: {0, 3} goes before {1, 2},
  // because position 0 is only in the first.
  return (a.Set >> std::countr_zero(static_cast<unsigned>(a.Set ^ b.Set))) & 1u;
}

// The n best of the list, best first, the rest dropped.
void keepBest(std::vector<Candidate>& list, std::size_t n) {
  const auto end = list.begin() + static_cast<std::ptrdiff_t>(std::min(n, list.size()));
  std::ranges::partial_sort(list.begin(), end, list.end(), better);
  list.erase(end, list.end());
}

// The sorted person ids of a set joined with "|": sets of other positions
// with the same people are the same team.
std::string memberKey(const TeamTable& t, Mask set) {
  const MemberSet members = t.positions(set);
  std::vector<std::string> ids;
  for (std::size_t i : MemberList(members)) ids.push_back(t.Members[i]->FacultyID);
  std::ranges::sort(ids);
  return joined(ids, "|");
}

std::string rationaleOf(const std::string& mode, const Components& c,
                        const std::vector<std::string>& themeNames, std::size_t departments) {
  // The fixed text with four numbers fits the buffer. Names, whose length has no bound here, are
  // appended to the string instead.
  char buf[256];
  std::snprintf(buf, sizeof buf,
                " team \xC2\xB7 call coverage %d \xC2\xB7 member fit %d \xC2\xB7 complementarity "
                "%d \xC2\xB7 prior-collaboration cohesion %d",
                c.Coverage, c.MemberFit, c.Complementarity, c.CN.Cohesion);
  std::string rationale = mode + buf;
  if (!themeNames.empty()) {
    rationale += " \xC2\xB7 strongest covered themes: " + joined(themeNames, ", ");
  }
  if (departments > 1) {
    rationale += " \xC2\xB7 spans " + std::to_string(departments) + " departments";
  }
  return rationale;
}

// The recommendation of the members at the given positions of a table, in
// table order.
TeamRecommendation teamFromTable(const TeamTable& t, MemberList members,
                                 const std::vector<opportunityTheme>& themes,
                                 const std::string& mode, const Opportunity& opportunity) {
  const Components c = componentsOf(t, members);
  TeamRecommendation team{.Mode = mode,
                          .CoverageScore = c.Coverage,
                          .MemberFitScore = c.MemberFit,
                          .Complementarity = c.Complementarity,
                          .CohesionScore = c.CN.Cohesion,
                          .NoveltyScore = c.CN.Novelty};
  std::vector<std::string> ids, names, departments;
  for (std::size_t i : members) {
    const FacultyMatch& m = *t.Members[i];
    ids.push_back(m.FacultyID);
    names.push_back(m.Name);
    std::string d = trimSpace(m.DepartmentID);
    // Departments are listed in order of first appearance, and a blank id is left out.
    if (!d.empty() && std::ranges::find(departments, d) == departments.end()) {
      departments.push_back(std::move(d));
    }
  }
  // The count here leaves out blank ids and ignores surrounding spaces, unlike the search, so a
  // novel bridge can end with a different score from the one it was picked by.
  team.Score = teamScoreOf(mode == kNovelBridge, c, departments.size(), members.size());
  std::vector<std::string> themeNames;
  // Takes the first four in the order given, which for deriveOpportunityThemes is by falling
  // weight.
  for (std::size_t k = 0; k < std::min<std::size_t>(4, themes.size()); ++k) {
    themeNames.push_back(themes[k].Name);
  }
  team.Rationale = rationaleOf(mode, c, themeNames, departments.size());
  team.Ideas = teamIdeas(names, themeNames, opportunity);
  // The moves come after teamIdeas, which still reads the names.
  team.FacultyIDs = std::move(ids);
  team.FacultyNames = std::move(names);
  team.Departments = std::move(departments);
  return team;
}

std::vector<std::size_t> allOf(std::size_t n) {
  std::vector<std::size_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

}  // namespace

double topicVectorCosine(const std::unordered_map<std::string, double>& a,
                         const std::unordered_map<std::string, double>& b) {
  return TopicWeights(a).cosine(TopicWeights(b));
}

// Uses the same cache key as the team tables, so a metric computed by one is reused by the other.
FacultyPairMetric getFacultyPairMetric(const std::string& a, const std::string& b,
                                       const ScoringContext& ctx) {
  return cachedPairMetric(a, b, ctx, [&] {
    const PersonVectors* pa = ctx.person(a);
    const PersonVectors* pb = ctx.person(b);
    return pairMetric(pa, pb, TopicWeights(topicMapOf(pa)), TopicWeights(topicMapOf(pb)));
  });
}

// Turns the pool's topics into at most ten weighted themes of the call. People missing from the
// context contribute nothing, and an empty result makes coverage fall back to member scores.
std::vector<opportunityTheme> deriveOpportunityThemes(std::span<const FacultyMatch> pool,
                                                      const ScoringContext& ctx,
                                                      const Opportunity& opportunity) {
  auto prepared = prepareOpportunity(ctx, opportunity);
  IndexedTermVector call;
  call.load(prepared->Call);
  std::vector<opportunityTheme> themes;
  std::unordered_map<std::string, std::size_t> themeAt;  // key -> position in themes
  std::string lowered;
  for (const FacultyMatch& m : pool) {
    const PersonVectors* v = ctx.person(m.FacultyID);
    if (v == nullptr) continue;
    for (const CachedTopicVector& t : v->TopicEvidenceVec) {
      double c = call.cosine(t.Vec);
      if (c < 0.035) continue;
      // Similarity to the call dominates; the topic's own weight only scales it, from 0.45 at
      // weight 0 to 1 at weight 1. Weight 0.6 with cosine 0.5 gives 0.78 × 0.5 = 0.39.
      double weight = (t.Topic->Weight * 0.55 + 0.45) * c;
      // themes.size() is the position the theme will have if it is new, so the push below has to
      // follow at once. A known key leaves the map as it is.
      auto [at, added] =
          themeAt.try_emplace(std::string(themeKey(*t.Topic, lowered)), themes.size());
      if (added) {
        themes.push_back({at->first, t.Topic->Name, weight});
      } else if (opportunityTheme& theme = themes[at->second]; theme.Weight < weight) {
        // The name moves along with the larger weight, so a theme carries the name of its
        // strongest topic.
        theme.Name = t.Topic->Name;
        theme.Weight = weight;
      }
    }
  }
  // Stable, so themes of equal weight stay in the order the pool brought them in. The positions in
  // themeAt are no longer valid from here on.
  std::ranges::stable_sort(themes,
                           [](const auto& a, const auto& b) { return a.Weight > b.Weight; });
  if (themes.size() > 10) themes.resize(10);
  return themes;
}

namespace {

// The beam search of one mode over a pool table of two or more people: the
// sets of up to four teams, best first.
std::vector<Mask> bestSetsOfMode(const TeamTable& table, const std::string& mode) {
  const bool novelBridge = mode == kNovelBridge;
  const std::size_t n = table.Members.size();
  std::vector<Candidate> all;
  // An upper bound: all pairs, plus three rounds in which at most 12 sets each try n people. For a
  // pool of 10 that is 45 + 360 = 405.
  all.reserve(n * (n - 1) / 2 + 3 * kBeamWidth * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      Mask set = static_cast<Mask>((1u << i) | (1u << j));
      all.push_back({set, searchScore(table, set, novelBridge)});
    }
  }
  // A copy, because `all` keeps every scored set for the final choice while the beam only decides
  // which sets are extended.
  std::vector<Candidate> beam = all;
  keepBest(beam, kBeamWidth);
  // Sets of one size are never produced at another, so one filter serves
  // every size.
  std::bitset<std::size_t{1} << 16> seen;
  // Teams grow to five people at most. With a pool of two the loop does not run and the single
  // pair is the result.
  for (std::size_t size = 3; size <= std::min<std::size_t>(n, 5); ++size) {
    const std::size_t firstFresh = all.size();
    for (const Candidate& c : beam) {
      for (std::size_t i = 0; i < n; ++i) {
        Mask set = static_cast<Mask>(c.Set | (1u << i));
        // An unchanged set means that the person is already in it.
        if (set == c.Set || table.Members[i]->Score < kExtensionMinScore) continue;
        // The same team can be reached from several smaller ones, such as {0, 1} plus 2 and {0, 2}
        // plus 1, and is scored only once.
        if (seen.test(set)) continue;
        seen.set(set);
        all.push_back({set, searchScore(table, set, novelBridge)});
      }
    }
    // Nobody could be added, so larger sizes would have nothing to start from.
    if (all.size() == firstFresh) break;
    // Only the sets of this size go on; smaller ones are already in `all`.
    beam.assign(all.begin() + static_cast<std::ptrdiff_t>(firstFresh), all.end());
    keepBest(beam, kBeamWidth);
  }
  // Chooses across all sizes, so a strong pair can beat each larger team.
  keepBest(all, kTeamsPerMode);
  std::vector<Mask> sets;
  for (const Candidate& c : all) sets.push_back(c.Set);
  return sets;
}

}  // namespace

// Gives the teams of one mode on its own: unlike buildTeams it sets no ranks and does not compare
// with the other mode's teams.
std::vector<TeamRecommendation> boundedTeamMode(std::span<const FacultyMatch> pool,
                                                const std::vector<opportunityTheme>& themes,
                                                const ScoringContext& ctx, const std::string& mode,
                                                const Opportunity& opportunity) {
  if (pool.size() < 2) return {};
  const TeamTable table(pool.first(std::min(pool.size(), kPoolSize)), themes, ctx);
  std::vector<TeamRecommendation> teams;
  for (Mask set : bestSetsOfMode(table, mode)) {
    teams.push_back(teamFromTable(table, table.positions(set), themes, mode, opportunity));
  }
  return teams;
}

TeamRecommendation makeEvidenceTeam(const std::vector<FacultyMatch>& members,
                                    const std::vector<opportunityTheme>& themes,
                                    const ScoringContext& ctx, const std::string& mode,
                                    const Opportunity& opportunity) {
  // The temporary table lives until the call returns, and the recommendation holds copies of the
  // ids and names, not pointers into it.
  return teamFromTable(TeamTable(members, themes, ctx), allOf(members.size()), themes, mode,
                       opportunity);
}

std::vector<TeamRecommendation> buildTeams(const std::vector<FacultyMatch>& matches,
                                           const ScoringContext& ctx,
                                           const Opportunity& opportunity) {
  if (matches.size() < 2) return {};
  // A view of the first ten matches, so the list must already be sorted best first.
  const auto pool = std::span(matches).first(std::min(matches.size(), kPoolSize));
  const std::vector<opportunityTheme> themes = deriveOpportunityThemes(pool, ctx, opportunity);
  // Both modes read one table of the pool; only the teams taken are built.
  const TeamTable table(pool, themes, ctx);
  std::vector<TeamRecommendation> taken;
  std::unordered_set<std::string> keys;
  // upTo limits the total taken so far, not the share of one mode. If best fit gives only one
  // team, novel bridge may add four.
  auto take = [&](const std::string& mode, std::size_t upTo) {
    for (Mask set : bestSetsOfMode(table, mode)) {
      if (taken.size() >= upTo) return;
      // A set that was already taken is skipped and the mode's next best is tried, so a mode may
      // end up with fewer teams than it has room for.
      if (!keys.insert(memberKey(table, set)).second) continue;
      taken.push_back(teamFromTable(table, table.positions(set), themes, mode, opportunity));
      taken.back().Rank = static_cast<std::int64_t>(taken.size());
    }
  };
  // Runs first, so a team that both modes find is kept as a best fit and ranks ahead of the novel
  // bridges.
  take(kBestFit, 3);
  take(kNovelBridge, 5);
  return taken;
}

int teamCoverage(const std::vector<FacultyMatch>& members,
                 const std::vector<opportunityTheme>& themes, const ScoringContext& ctx) {
  return coverageOf(TeamTable(members, themes, ctx), allOf(members.size()));
}

// Needs no table or context, as fit depends on the scores alone.
int teamMemberFit(const std::vector<FacultyMatch>& members) {
  std::vector<std::int64_t> scores;
  for (const FacultyMatch& m : members) scores.push_back(m.Score);
  return fitOfScores(scores);
}

int teamComplementarity(const std::vector<FacultyMatch>& members, const ScoringContext& ctx) {
  // The empty theme list skips the theme work; coverage and fit are still computed but not used.
  return componentsOf(TeamTable(members, {}, ctx), allOf(members.size())).Complementarity;
}

CohesionNovelty teamCohesionNovelty(const std::vector<FacultyMatch>& members,
                                    const ScoringContext& ctx) {
  return componentsOf(TeamTable(members, {}, ctx), allOf(members.size())).CN;
}

std::vector<std::string> teamIdeas(const std::vector<std::string>& memberNames,
                                   const std::vector<std::string>& themeNames,
                                   const Opportunity& opportunity) {
  std::string theme = "interdisciplinary engineering";
  if (!themeNames.empty()) {
    std::vector<std::string> first(
        themeNames.begin(), themeNames.begin() + std::min<std::size_t>(3, themeNames.size()));
    theme = joined(first, " + ");
  }
  std::string title = opportunity.Title;
  // Lengths are in bytes, not characters. A title of 96 bytes or more is cut and gets an ellipsis,
  // while one of 95 stays whole.
  if (title.size() >= 96) title = cutToBytes(title, 95) + "\xE2\x80\xA6";
  return {
      "Build the proposal around " + theme + " as the scientific integration layer for " + title +
          ", assigning each faculty lead a distinct evidence-backed thrust.",
      "Create a measurable testbed/pilot coupling " + theme +
          " with shared data, common evaluation metrics, and a transition plan tied to the "
          "sponsor's objectives.",
      "Frame a cross-disciplinary center or convergence concept in which " +
          joined(memberNames, ", ") +
          " provide complementary expertise rather than redundant work packages.",
  };
}

}  // namespace orvanta

#include "matching/team_builder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"

namespace orvanta {

namespace {

constexpr std::size_t kPoolSize = 10;
constexpr std::size_t kBeamWidth = 12;
constexpr int kExtensionMinScore = 24;
constexpr std::size_t kTeamsPerMode = 4;
const std::string kBestFit = "Best fit";
const std::string kNovelBridge = "Novel bridge";

using Mask = std::uint16_t;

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
  if (scores.empty()) return 0;
  double sum = 0;
  for (std::int64_t s : scores) sum += static_cast<double>(s);
  double lowest = static_cast<double>(std::ranges::min(scores));
  return clampRound(0.72 * sum / static_cast<double>(scores.size()) + 0.28 * lowest);
}

std::string themeKey(const ExpertiseTopic& topic) {
  return topic.ID.empty() ? toLowerUnicode(topic.Name) : topic.ID;
}

// Positions of a team in its table, at most one per bit of a set.
struct MemberSet {
  std::array<std::size_t, 16> At{};
  std::size_t N = 0;
  operator std::span<const std::size_t>() const { return {At.data(), N}; }
};
using MemberList = std::span<const std::size_t>;

// The people of a team or pool with what the component scores read of them,
// looked up once: each member's weight for each theme and every pair metric.
struct TeamTable {
  std::vector<const FacultyMatch*> Members;
  std::vector<std::vector<double>> ThemeWeight;    // [member][theme]
  std::vector<std::vector<FacultyPairMetric>> Pair;  // [member][member], i < j filled

  TeamTable(std::span<const FacultyMatch> members, const std::vector<opportunityTheme>& themes,
            const ScoringContext& ctx) {
    const std::size_t n = members.size();
    Members.reserve(n);
    for (const FacultyMatch& m : members) Members.push_back(&m);
    ThemeWeight.assign(n, std::vector<double>(themes.size(), 0));
    for (std::size_t i = 0; i < n; ++i) {
      const PersonVectors* v = ctx.person(members[i].FacultyID);
      if (v == nullptr) continue;
      for (const CachedTopicVector& t : v->TopicEvidenceVec) {
        const std::string key = themeKey(*t.Topic);
        for (std::size_t k = 0; k < themes.size(); ++k) {
          if (themes[k].ID == key) ThemeWeight[i][k] = std::max(ThemeWeight[i][k], t.Topic->Weight);
        }
      }
    }
    Pair.assign(n, std::vector<FacultyPairMetric>(n));
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        Pair[i][j] = getFacultyPairMetric(members[i].FacultyID, members[j].FacultyID, ctx);
      }
    }
  }

  // The members of a set of the pool's positions, in pool order, with the
  // figures already looked up.
  TeamTable(const TeamTable& pool, Mask mask) {
    const MemberSet set = pool.positions(mask);
    for (std::size_t a = 0; a < set.N; ++a) {
      Members.push_back(pool.Members[set.At[a]]);
      ThemeWeight.push_back(pool.ThemeWeight[set.At[a]]);
    }
    Pair.assign(set.N, std::vector<FacultyPairMetric>(set.N));
    for (std::size_t a = 0; a < set.N; ++a) {
      for (std::size_t b = a + 1; b < set.N; ++b) Pair[a][b] = pool.Pair[set.At[a]][set.At[b]];
    }
  }

  MemberSet positions(std::uint32_t mask) const {
    MemberSet out;
    for (std::size_t i = 0; i < Members.size(); ++i) {
      if (mask & (1u << i)) out.At[out.N++] = i;
    }
    return out;
  }
};

struct Components {
  int Coverage = 0;
  int MemberFit = 0;
  int Complementarity = 0;
  CohesionNovelty CN;
};

int coverageOf(const TeamTable& t, MemberList members,
               const std::vector<opportunityTheme>& themes) {
  if (themes.empty()) {
    if (members.empty()) return 0;
    std::int64_t sum = 0;
    for (std::size_t i : members) sum += t.Members[i]->Score;
    return static_cast<int>(sum / static_cast<std::int64_t>(members.size()));
  }
  double covered = 0, total = 0;
  for (std::size_t k = 0; k < themes.size(); ++k) {
    double best = 0;
    for (std::size_t i : members) best = std::max(best, t.ThemeWeight[i][k]);
    double cover = best > 0 ? std::min(1.0, std::sqrt(best)) : 0;
    covered += themes[k].Weight * cover;
    total += themes[k].Weight;
  }
  return total == 0 ? 0 : clampRound(100 * covered / total);
}

int memberFitOf(const TeamTable& t, MemberList members) {
  std::array<std::int64_t, 16> scores{};
  for (std::size_t a = 0; a < members.size(); ++a) scores[a] = t.Members[members[a]]->Score;
  return fitOfScores(std::span(scores).first(members.size()));
}

template <class F>
void eachPair(MemberList members, F f) {
  for (std::size_t a = 0; a < members.size(); ++a) {
    for (std::size_t b = a + 1; b < members.size(); ++b) f(members[a], members[b]);
  }
}

int complementarityOf(const TeamTable& t, MemberList members) {
  if (members.size() < 2) return 0;
  double sum = 0;
  int pairs = 0;
  eachPair(members, [&](std::size_t i, std::size_t j) {
    sum += t.Pair[std::min(i, j)][std::max(i, j)].ComplementarityBell;
    ++pairs;
  });
  return clampRound(100 * sum / pairs);
}

CohesionNovelty cohesionNoveltyOf(const TeamTable& t, MemberList members) {
  int known = 0, linked = 0;
  eachPair(members, [&](std::size_t i, std::size_t j) {
    const FacultyPairMetric& m = t.Pair[std::min(i, j)][std::max(i, j)];
    if (!m.KnownCoauthorPair) return;
    ++known;
    if (m.Coauthored) ++linked;
  });
  if (members.size() < 2 || known == 0) return {};
  double share = static_cast<double>(linked) / known;
  return {clampRound(38 + 62 * share), clampRound(100 * (1 - share))};
}

Components componentsOf(const TeamTable& t, MemberList members,
                        const std::vector<opportunityTheme>& themes) {
  return {coverageOf(t, members, themes), memberFitOf(t, members), complementarityOf(t, members),
          cohesionNoveltyOf(t, members)};
}

int teamScoreOf(const std::string& mode, const Components& c, std::size_t departments,
                std::size_t size) {
  if (mode == kNovelBridge) {
    double cross = departments < 2 ? 25 : std::min<double>(100, 15.0 * departments + 35);
    return clampRound(0.45 * c.Coverage + 0.20 * c.MemberFit + 0.20 * c.Complementarity +
                      0.10 * c.CN.Novelty + 0.05 * cross);
  }
  double sizeScore = size == 5 ? 88 : 100;
  return clampRound(0.45 * c.Coverage + 0.25 * c.MemberFit + 0.15 * c.Complementarity +
                    0.10 * c.CN.Cohesion + 0.05 * sizeScore);
}

// The search score: departments are the distinct ids as stored, an empty id
// counting as one.
int searchScore(const TeamTable& t, Mask mask, const std::vector<opportunityTheme>& themes,
                const std::string& mode) {
  const MemberSet members = t.positions(mask);
  if (members.N == 0) return 0;
  std::array<const std::string*, 16> departments{};
  std::size_t distinct = 0;
  for (std::size_t a = 0; a < members.N; ++a) {
    const std::string& d = t.Members[members.At[a]]->DepartmentID;
    const auto seen = std::span(departments).first(distinct);
    if (std::ranges::none_of(seen, [&](const std::string* s) { return *s == d; })) {
      departments[distinct++] = &d;
    }
  }
  return teamScoreOf(mode, componentsOf(t, members, themes), distinct, members.N);
}

struct Candidate {
  Mask Set = 0;
  int Score = 0;
};

// Higher score first; equal scores in pool order of their members.
bool better(const Candidate& a, const Candidate& b) {
  if (a.Score != b.Score) return a.Score > b.Score;
  if (a.Set == b.Set) return false;
  return (a.Set >> std::countr_zero(static_cast<unsigned>(a.Set ^ b.Set))) & 1u;
}

std::vector<Candidate> bestOf(std::vector<Candidate> list, std::size_t n) {
  std::ranges::sort(list, better);
  if (list.size() > n) list.resize(n);
  return list;
}

std::string memberKey(const TeamRecommendation& team) {
  std::vector<std::string> ids(team.FacultyIDs.begin(), team.FacultyIDs.end());
  std::ranges::sort(ids);
  return joined(ids, "|");
}

TeamRecommendation teamFromTable(const TeamTable& t, const std::vector<opportunityTheme>& themes,
                                 const std::string& mode, const Opportunity& opportunity) {
  std::vector<std::size_t> members;
  for (std::size_t i = 0; i < t.Members.size(); ++i) members.push_back(i);
  Components c = componentsOf(t, members, themes);
  TeamRecommendation team{.Mode = mode,
                          .CoverageScore = c.Coverage,
                          .MemberFitScore = c.MemberFit,
                          .Complementarity = c.Complementarity,
                          .CohesionScore = c.CN.Cohesion,
                          .NoveltyScore = c.CN.Novelty};
  std::vector<std::string> ids, names, departments;
  for (const FacultyMatch* m : t.Members) {
    ids.push_back(m->FacultyID);
    names.push_back(m->Name);
    std::string d = trimSpace(m->DepartmentID);
    if (!d.empty() && std::ranges::find(departments, d) == departments.end()) {
      departments.push_back(std::move(d));
    }
  }
  team.Score = teamScoreOf(mode, c, departments.size(), members.size());
  std::vector<std::string> themeNames;
  for (std::size_t k = 0; k < std::min<std::size_t>(4, themes.size()); ++k) {
    themeNames.push_back(themes[k].Name);
  }
  char buf[256];
  std::snprintf(buf, sizeof buf,
                " team \xC2\xB7 call coverage %d \xC2\xB7 member fit %d \xC2\xB7 complementarity "
                "%d \xC2\xB7 prior-collaboration cohesion %d",
                c.Coverage, c.MemberFit, c.Complementarity, c.CN.Cohesion);
  team.Rationale = mode + buf;
  if (!themeNames.empty()) {
    team.Rationale += " \xC2\xB7 strongest covered themes: " + joined(themeNames, ", ");
  }
  if (departments.size() > 1) {
    team.Rationale += " \xC2\xB7 spans " + std::to_string(departments.size()) + " departments";
  }
  team.Ideas = teamIdeas(names, themeNames, opportunity);
  team.FacultyIDs = std::move(ids);
  team.FacultyNames = std::move(names);
  team.Departments = std::move(departments);
  return team;
}

}  // namespace

double topicVectorCosine(const std::unordered_map<std::string, double>& a,
                         const std::unordered_map<std::string, double>& b) {
  if (a.empty() || b.empty()) return 0;
  double aa = 0, bb = 0, ab = 0;
  for (const auto& [k, w] : a) aa += w * w;
  for (const auto& [k, w] : b) bb += w * w;
  if (aa == 0 || bb == 0) return 0;
  const auto& small = a.size() <= b.size() ? a : b;
  const auto& large = a.size() <= b.size() ? b : a;
  for (const auto& [k, w] : small) {
    if (auto it = large.find(k); it != large.end()) ab += w * it->second;
  }
  return ab / std::sqrt(aa * bb);
}

FacultyPairMetric getFacultyPairMetric(const std::string& a, const std::string& b,
                                       const ScoringContext& ctx) {
  const std::string key = a < b ? a + "|" + b : b + "|" + a;
  if (auto stored = ctx.PairMetrics.find(key)) return *stored;
  const PersonVectors* pa = ctx.person(a);
  const PersonVectors* pb = ctx.person(b);
  static const std::unordered_map<std::string, double> kNone;
  double c = topicVectorCosine(pa ? pa->TopicVec : kNone, pb ? pb->TopicVec : kNone);
  FacultyPairMetric metric{.ComplementarityBell = std::exp(-(c - 0.45) * (c - 0.45) / 0.18)};
  if (pa && pb) {
    const ExpertiseProfile& ea = pa->Person.Expertise;
    const ExpertiseProfile& eb = pb->Person.Expertise;
    if (!ea.OpenAlexAuthorID.empty() && !eb.OpenAlexAuthorID.empty()) {
      metric.KnownCoauthorPair = true;
      metric.Coauthored =
          std::ranges::find(ea.CoauthorOpenAlexIDs, eb.OpenAlexAuthorID) !=
              ea.CoauthorOpenAlexIDs.end() ||
          std::ranges::find(eb.CoauthorOpenAlexIDs, ea.OpenAlexAuthorID) !=
              eb.CoauthorOpenAlexIDs.end();
    }
  }
  return *ctx.PairMetrics.storeFirst(key, std::make_shared<const FacultyPairMetric>(metric));
}

std::vector<opportunityTheme> deriveOpportunityThemes(std::span<const FacultyMatch> pool,
                                                      const ScoringContext& ctx,
                                                      const Opportunity& opportunity) {
  auto prepared = prepareOpportunity(ctx, opportunity);
  IndexedTermVector call;
  call.load(prepared->Call);
  std::vector<opportunityTheme> themes;
  std::unordered_map<std::string, std::size_t> themeAt;  // key -> position in themes
  for (const FacultyMatch& m : pool) {
    const PersonVectors* v = ctx.person(m.FacultyID);
    if (v == nullptr) continue;
    for (const CachedTopicVector& t : v->TopicEvidenceVec) {
      double c = call.cosine(t.Vec);
      if (c < 0.035) continue;
      double weight = (t.Topic->Weight * 0.55 + 0.45) * c;
      auto [at, added] = themeAt.try_emplace(themeKey(*t.Topic), themes.size());
      if (added) {
        themes.push_back({at->first, t.Topic->Name, weight});
      } else if (opportunityTheme& theme = themes[at->second]; theme.Weight < weight) {
        theme.Name = t.Topic->Name;
        theme.Weight = weight;
      }
    }
  }
  std::ranges::stable_sort(themes, [](const auto& a, const auto& b) { return a.Weight > b.Weight; });
  if (themes.size() > 10) themes.resize(10);
  return themes;
}

namespace {

// The beam search of one mode over a pool table of two or more people.
std::vector<TeamRecommendation> teamsOfMode(const TeamTable& table,
                                            const std::vector<opportunityTheme>& themes,
                                            const std::string& mode,
                                            const Opportunity& opportunity) {
  const std::size_t n = table.Members.size();
  std::vector<Candidate> all;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      Mask set = static_cast<Mask>((1u << i) | (1u << j));
      all.push_back({set, searchScore(table, set, themes, mode)});
    }
  }
  std::vector<Candidate> beam = bestOf(all, kBeamWidth);
  for (std::size_t size = 3; size <= std::min<std::size_t>(n, 5); ++size) {
    std::vector<Candidate> fresh;
    std::bitset<std::size_t{1} << 16> seen;
    for (const Candidate& c : beam) {
      for (std::size_t i = 0; i < n; ++i) {
        Mask set = static_cast<Mask>(c.Set | (1u << i));
        if (set == c.Set || table.Members[i]->Score < kExtensionMinScore) continue;
        if (seen.test(set)) continue;
        seen.set(set);
        fresh.push_back({set, searchScore(table, set, themes, mode)});
      }
    }
    if (fresh.empty()) break;
    all.insert(all.end(), fresh.begin(), fresh.end());
    beam = bestOf(std::move(fresh), kBeamWidth);
  }
  std::ranges::sort(all, better);
  std::vector<TeamRecommendation> teams;
  for (const Candidate& c : all) {
    if (teams.size() == kTeamsPerMode) break;
    teams.push_back(teamFromTable(TeamTable(table, c.Set), themes, mode, opportunity));
  }
  return teams;
}

}  // namespace

std::vector<TeamRecommendation> boundedTeamMode(std::span<const FacultyMatch> pool,
                                                const std::vector<opportunityTheme>& themes,
                                                const ScoringContext& ctx, const std::string& mode,
                                                const Opportunity& opportunity) {
  if (pool.size() < 2) return {};
  const TeamTable table(pool.first(std::min(pool.size(), kPoolSize)), themes, ctx);
  return teamsOfMode(table, themes, mode, opportunity);
}

TeamRecommendation makeEvidenceTeam(const std::vector<FacultyMatch>& members,
                                    const std::vector<opportunityTheme>& themes,
                                    const ScoringContext& ctx, const std::string& mode,
                                    const Opportunity& opportunity) {
  return teamFromTable(TeamTable(members, themes, ctx), themes, mode, opportunity);
}

std::vector<TeamRecommendation> buildTeams(const std::vector<FacultyMatch>& matches,
                                           const ScoringContext& ctx,
                                           const Opportunity& opportunity) {
  if (matches.size() < 2) return {};
  const auto pool = std::span(matches).first(std::min(matches.size(), kPoolSize));
  const std::vector<opportunityTheme> themes = deriveOpportunityThemes(pool, ctx, opportunity);
  std::vector<TeamRecommendation> taken;
  std::unordered_set<std::string> keys;
  auto take = [&](std::vector<TeamRecommendation> teams, std::size_t upTo) {
    for (auto& team : teams) {
      if (taken.size() >= upTo) return;
      if (keys.insert(memberKey(team)).second) taken.push_back(std::move(team));
    }
  };
  // Both modes read one table of the pool.
  const TeamTable table(pool, themes, ctx);
  take(teamsOfMode(table, themes, kBestFit, opportunity), 3);
  take(teamsOfMode(table, themes, kNovelBridge, opportunity), 5);
  for (std::size_t i = 0; i < taken.size(); ++i) taken[i].Rank = static_cast<std::int64_t>(i + 1);
  return taken;
}

namespace {
std::vector<std::size_t> allOf(const std::vector<FacultyMatch>& members) {
  std::vector<std::size_t> out(members.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}
}  // namespace

int teamCoverage(const std::vector<FacultyMatch>& members,
                 const std::vector<opportunityTheme>& themes, const ScoringContext& ctx) {
  return coverageOf(TeamTable(members, themes, ctx), allOf(members), themes);
}

int teamMemberFit(const std::vector<FacultyMatch>& members) {
  std::vector<std::int64_t> scores;
  for (const FacultyMatch& m : members) scores.push_back(m.Score);
  return fitOfScores(scores);
}

int teamComplementarity(const std::vector<FacultyMatch>& members, const ScoringContext& ctx) {
  return complementarityOf(TeamTable(members, {}, ctx), allOf(members));
}

CohesionNovelty teamCohesionNovelty(const std::vector<FacultyMatch>& members,
                                    const ScoringContext& ctx) {
  return cohesionNoveltyOf(TeamTable(members, {}, ctx), allOf(members));
}

std::vector<std::string> teamIdeas(const std::vector<std::string>& memberNames,
                                   const std::vector<std::string>& themeNames,
                                   const Opportunity& opportunity) {
  std::string theme = "interdisciplinary engineering";
  if (!themeNames.empty()) {
    std::vector<std::string> first(themeNames.begin(),
                                   themeNames.begin() + std::min<std::size_t>(3, themeNames.size()));
    theme = joined(first, " + ");
  }
  std::string title = opportunity.Title;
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

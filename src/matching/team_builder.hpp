#pragma once

// Teams of two to five people for an opportunity, drawn from its ten best
// matches by a bounded beam search in two modes: "Best fit" (coverage, fit
// and a record of working together) and "Novel bridge" (complementary people
// across departments who have not published together).

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "matching/matching_records.hpp"
#include "matching/scoring_context.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

struct opportunityTheme {
  std::string ID;  // the topic's id, else its lower-cased name
  std::string Name;
  double Weight = 0;
};

// Up to five teams, ranked; none with fewer than two matches.
std::vector<TeamRecommendation> buildTeams(const std::vector<FacultyMatch>& matches,
                                           const ScoringContext& ctx,
                                           const Opportunity& opportunity);

// Up to ten themes of the pool's topics, heaviest first; equal weights keep
// their first appearance.
std::vector<opportunityTheme> deriveOpportunityThemes(std::span<const FacultyMatch> pool,
                                                      const ScoringContext& ctx,
                                                      const Opportunity& opportunity);

// Up to four teams of one mode, best first.
std::vector<TeamRecommendation> boundedTeamMode(std::span<const FacultyMatch> pool,
                                                const std::vector<opportunityTheme>& themes,
                                                const ScoringContext& ctx, const std::string& mode,
                                                const Opportunity& opportunity);

TeamRecommendation makeEvidenceTeam(const std::vector<FacultyMatch>& members,
                                    const std::vector<opportunityTheme>& themes,
                                    const ScoringContext& ctx, const std::string& mode,
                                    const Opportunity& opportunity);

int teamCoverage(const std::vector<FacultyMatch>& members,
                 const std::vector<opportunityTheme>& themes, const ScoringContext& ctx);
int teamMemberFit(const std::vector<FacultyMatch>& members);
int teamComplementarity(const std::vector<FacultyMatch>& members, const ScoringContext& ctx);
struct CohesionNovelty {
  int Cohesion = 50;
  int Novelty = 50;
};
CohesionNovelty teamCohesionNovelty(const std::vector<FacultyMatch>& members,
                                    const ScoringContext& ctx);

// The metric of two people, computed once per context (the first store wins).
FacultyPairMetric getFacultyPairMetric(const std::string& a, const std::string& b,
                                       const ScoringContext& ctx);

double topicVectorCosine(const std::unordered_map<std::string, double>& a,
                         const std::unordered_map<std::string, double>& b);

std::vector<std::string> teamIdeas(const std::vector<std::string>& memberNames,
                                   const std::vector<std::string>& themeNames,
                                   const Opportunity& opportunity);

}  // namespace orvanta

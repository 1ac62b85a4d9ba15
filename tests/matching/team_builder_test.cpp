/*
 * Checks how ranked matches become proposed teams: themes are derived from the pool's topics,
 * member sets are searched, and each team is scored and given a rationale and ideas. The helpers
 * build people whose topics and author IDs differ unless a test sets them, so overlap and
 * co-authorship appear only where a test asks for them. Most tests call one stage directly to fix
 * its arithmetic, and others run the search to check which members it lets in. Matches refer to
 * people by ID, so a context holding those people has to be built first.
 */
#include "matching/team_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "json/utf8.hpp"

namespace orvanta {
namespace {

FacultyMatch match(std::string id, std::int64_t score, std::string department = "dept-1") {
  return {.FacultyID = id, .Name = "Name " + id, .DepartmentID = std::move(department),
          .Score = score};
}

// The topic is named after the ID, so two members share none by default. An empty author ID means
// that co-authorship with this person cannot be known.
Faculty member(std::string id, std::string author = "", std::vector<std::string> coauthors = {}) {
  Faculty p{.ID = id, .Name = "Name " + id, .Research = "soil microbes", .Enabled = true};
  p.Expertise.OpenAlexAuthorID = std::move(author);
  p.Expertise.CoauthorOpenAlexIDs = std::move(coauthors);
  p.Expertise.Topics = {{.ID = "T-" + id, .Name = "Topic " + id, .Field = "Biology",
                         .Weight = 0.8, .Source = "openalex"}};
  return p;
}

Opportunity call(std::string title = "Soil microbes") {
  return Opportunity{.ID = "opp", .Title = std::move(title), .Synopsis = "soil microbes"};
}

TEST(Teams, OneMatchGivesNoneAndTwoGiveOneBestFitTeam) {
  auto ctx = buildScoringContext({member("a"), member("b")});
  // A team needs at least two people, so a single match gives an empty list, not a team of one.
  EXPECT_TRUE(buildTeams({match("a", 60)}, *ctx, call()).empty());
  auto teams = buildTeams({match("a", 60), match("b", 50)}, *ctx, call());
  ASSERT_EQ(teams.size(), 1u);
  EXPECT_EQ(teams[0].Rank, 1);
  EXPECT_EQ(teams[0].Mode, "Best fit");
  EXPECT_EQ(teams[0].FacultyIDs, (List<std::string>{"a", "b"}));
  // 55 is the mean of 60 and 50, and the second 50 is the lower score, so one weak member pulls
  // the fit below the mean.
  EXPECT_EQ(teams[0].MemberFitScore, 54);  // 0.72 × 55 + 0.28 × 50 = 53.6
  EXPECT_EQ(teams[0].Ideas.size(), 3u);
}

TEST(Teams, FiveGetSizeEightyEightAndNoThemesMeanIntegerCoverage) {
  auto ctx = buildScoringContext({member("a"), member("b"), member("c"), member("d"), member("e")});
  std::vector<FacultyMatch> matches = {match("a", 80), match("b", 78), match("c", 76),
                                       match("d", 74), match("e", 72)};
  const std::vector<FacultyMatch>& five = matches;
  // Called directly with a fixed member list, so the search cannot choose a different size.
  TeamRecommendation t5 = makeEvidenceTeam(five, {}, *ctx, "Best fit", call());
  TeamRecommendation t4 = makeEvidenceTeam(
      std::vector<FacultyMatch>(five.begin(), five.begin() + 4), {}, *ctx, "Best fit", call());
  // (80 + 78 + 76 + 74 + 72) / 5 = 76: with no themes to cover, the mean match score stands in for
  // coverage.
  EXPECT_EQ(t5.CoverageScore, 76);  // integer mean without themes
  EXPECT_NE(t5.Rationale.find("Best fit team \xC2\xB7 call coverage 76"), std::string::npos);
  // The rationale leaves out the themes clause instead of printing an empty one, and the first
  // idea falls back to a general phrase.
  EXPECT_EQ(t5.Rationale.find("strongest covered themes"), std::string::npos);
  EXPECT_EQ(t5.Ideas[0].rfind("Build the proposal around interdisciplinary engineering", 0), 0u);
  // The five weights add up to 1. The last part is for team size: 88 for five people against 100
  // for four, which costs the larger team 0.05 × 12 = 0.6 points before rounding.
  double expected5 = 0.45 * t5.CoverageScore + 0.25 * t5.MemberFitScore +
                     0.15 * t5.Complementarity + 0.10 * t5.CohesionScore + 0.05 * 88;
  EXPECT_EQ(t5.Score, static_cast<std::int64_t>(std::round(expected5)));
  double expected4 = 0.45 * t4.CoverageScore + 0.25 * t4.MemberFitScore +
                     0.15 * t4.Complementarity + 0.10 * t4.CohesionScore + 0.05 * 100;
  EXPECT_EQ(t4.Score, static_cast<std::int64_t>(std::round(expected4)));
}

TEST(Teams, CohesionAndNoveltyFollowKnownCoauthorPairs) {
  // Only a lists a co-author, and that one-sided entry is enough to link a with b. c has no author
  // ID, while d has one but is linked to nobody.
  auto ctx = buildScoringContext({member("a", "A1", {"A2"}), member("b", "A2"), member("c"),
                                  member("d", "A4")});
  // c has no author ID, so no pair can be judged and both values stay at a neutral 50 instead of
  // counting the pair as strangers.
  EXPECT_EQ(teamCohesionNovelty({match("a", 1), match("c", 1)}, *ctx).Cohesion, 50);
  EXPECT_EQ(teamCohesionNovelty({match("a", 1), match("c", 1)}, *ctx).Novelty, 50);
  // Only the pair a and b can be judged, and it is known: 38 + 62 × 1 = 100 for cohesion and
  // nothing left for novelty. The pairs with c are not counted.
  CohesionNovelty linked = teamCohesionNovelty({match("a", 1), match("b", 1), match("c", 1)}, *ctx);
  EXPECT_EQ(linked.Cohesion, 100);
  EXPECT_EQ(linked.Novelty, 0);
  // All three pairs can be judged and one is known. Novelty is the unknown share, 2 / 3, rounded
  // to 67.
  CohesionNovelty half = teamCohesionNovelty({match("a", 1), match("b", 1), match("d", 1)}, *ctx);
  EXPECT_EQ(half.Cohesion, 59);  // 38 + 62 / 3 = 58.67
  EXPECT_EQ(half.Novelty, 67);
}

TEST(Teams, LongTitleIsCutToWholeCharactersInTheFirstIdea) {
  std::string title(94, 'x');
  title += "\xC3\xA9";  // bytes 95 and 96
  // size() counts bytes: 96 so far, so 24 more bring the title to 120.
  title += std::string(120 - title.size(), 'y');
  auto ideas = teamIdeas({"A", "B"}, {"one", "two", "three", "four"}, call(title));
  // A cut between bytes 95 and 96 would leave half a character, so the two-byte letter is dropped
  // whole and the ellipsis follows the 94 x's. Only the first three of the four themes are named.
  EXPECT_EQ(ideas[0], "Build the proposal around one + two + three as the scientific integration "
                      "layer for " + std::string(94, 'x') + "\xE2\x80\xA6" +
                      ", assigning each faculty lead a distinct evidence-backed thrust.");
  EXPECT_EQ(ideas[2], "Frame a cross-disciplinary center or convergence concept in which A, B "
                      "provide complementary expertise rather than redundant work packages.");
}

TEST(Teams, TopicCosineAndPairMetricBell) {
  EXPECT_DOUBLE_EQ(topicVectorCosine({{"x", 1}}, {}), 0);
  // The dot product is 2 and the lengths are √2 and 2, so 2 / (2√2) = 1/√2. An empty vector gives
  // 0, not a division by zero.
  EXPECT_DOUBLE_EQ(topicVectorCosine({{"x", 1}, {"y", 1}}, {{"x", 2}}), 1 / std::sqrt(2.0));
  auto ctx = buildScoringContext({member("a"), member("b")});
  FacultyPairMetric m = getFacultyPairMetric("b", "a", *ctx);
  // The bell peaks at a topic similarity of 0.45, so some overlap is valued above none. At
  // similarity 0 it is exp(-1.125), about 0.32.
  EXPECT_NEAR(m.ComplementarityBell, std::exp(-0.45 * 0.45 / 0.18), 1e-12);  // no shared topic
  EXPECT_FALSE(m.KnownCoauthorPair);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

TEST(Teams, ThemesComeFromPoolTopicsAndCoverageWeighsThem) {
  // Neither soil topic has an ID, so they can only be merged by name, and the names differ in
  // case. Poetry has full weight but does not become a theme of this soil call.
  Faculty a = member("a");
  a.Expertise.Topics = {{.ID = "", .Name = "Soil Microbes", .Field = "Biology", .Weight = 0.25,
                         .Source = "openalex"},
                        {.ID = "T-poetry", .Name = "Poetry", .Field = "Arts", .Weight = 1,
                         .Source = "openalex"}};
  Faculty b = member("b");
  b.Expertise.Topics = {{.ID = "", .Name = "soil microbes", .Field = "Biology", .Weight = 1,
                         .Source = "openalex"}};
  auto ctx = buildScoringContext({a, b, member("c")});
  std::vector<FacultyMatch> pool = {match("a", 60), match("b", 50, "dept-2"), match("c", 40)};
  auto themes = deriveOpportunityThemes(pool, *ctx, call());
  ASSERT_FALSE(themes.empty());
  EXPECT_EQ(themes[0].ID, "soil microbes");  // one theme under the lower-cased name
  EXPECT_EQ(themes[0].Name, "soil microbes");  // the heavier topic names it
  EXPECT_EQ(std::ranges::count(themes, std::string("soil microbes"), &opportunityTheme::ID), 1);
  EXPECT_EQ(std::ranges::count(themes, std::string("T-poetry"), &opportunityTheme::ID), 0);
  // Covering only the first theme with weight 0.25 gives sqrt(0.25) of its share.
  std::vector<opportunityTheme> one = {{"soil microbes", "soil microbes", 1.0}};
  // 100 × sqrt(0.25) = 50 for a alone. Adding b, who holds the theme with weight 1, brings it to
  // 100, and c holds only a topic of their own, so 0.
  EXPECT_EQ(teamCoverage({match("a", 60)}, one, *ctx), 50);
  EXPECT_EQ(teamCoverage({match("a", 60), match("b", 50)}, one, *ctx), 100);
  EXPECT_EQ(teamCoverage({match("c", 60)}, one, *ctx), 0);

  auto teams = buildTeams(pool, *ctx, call());
  ASSERT_GE(teams.size(), 3u);
  std::set<std::string> keys;
  for (std::size_t i = 0; i < teams.size(); ++i) {
    EXPECT_EQ(teams[i].Rank, static_cast<std::int64_t>(i + 1));
    std::vector<std::string> ids(teams[i].FacultyIDs.begin(), teams[i].FacultyIDs.end());
    // Sorting makes the key independent of member order, so the same people proposed twice would
    // collide. Three parts are enough because the pool has three people.
    std::ranges::sort(ids);
    EXPECT_TRUE(keys.insert(ids[0] + "|" + ids[1] + (ids.size() > 2 ? "|" + ids[2] : "")).second);
  }
  EXPECT_NE(teams[0].Rationale.find(" \xC2\xB7 strongest covered themes: soil microbes"),
            std::string::npos)
      << teams[0].Rationale;
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

// Six strong co-authors who share one theme, and a seventh person who alone
// holds the second theme. The seventh's pairs score 72, below the 74 of the
// fifteen strong pairs, so none of them enters the beam of twelve; a
// three-person team with the seventh would score 78. At 24 the seventh joins
// the beam pairs by extension and leads the teams; at 22 or 23 no team holds
// the seventh.
TEST(Teams, ExtensionTakesOnlyMembersScoringTwentyFourOrMore) {
  std::vector<Faculty> people;
  std::vector<std::string> authors = {"A1", "A2", "A3", "A4", "A5", "A6"};
  for (int i = 0; i < 6; ++i) {
    // Each of the six lists all six author IDs, so every pair among them is a known co-author
    // pair. The seventh person has no author ID.
    Faculty p = member(std::string(1, static_cast<char>('a' + i)), authors[i], authors);
    p.Expertise.Topics = {{.ID = "T1",
                           .Name = "Theme One",
                           .Field = "Engineering",
                           .Weight = 1,
                           .Source = "openalex"}};
    people.push_back(p);
  }
  Faculty low = member("low");
  low.Expertise.Topics = {
      {.ID = "T2", .Name = "Theme Two", .Field = "Engineering", .Weight = 1, .Source = "openalex"}};
  people.push_back(low);
  auto ctx = buildScoringContext(people);
  // Given directly, not derived from the topics, to fix the shares: a team without the seventh
  // person covers 0.74 of the total, and only that person can add the other 0.26.
  const std::vector<opportunityTheme> themes = {{"T1", "Theme One", 0.74},
                                                {"T2", "Theme Two", 0.26}};
  auto holdsLow = [](const TeamRecommendation& t) {
    return std::ranges::find(t.FacultyIDs, std::string("low")) != t.FacultyIDs.end();
  };
  // The values lie on both sides of the limit: 23 is the highest score refused and 24 the lowest
  // accepted.
  for (std::int64_t lowScore : {22, 23, 24}) {
    std::vector<FacultyMatch> pool;
    for (char id = 'a'; id <= 'f'; ++id) pool.push_back(match(std::string(1, id), 90));
    pool.push_back(match("low", lowScore));
    auto teams = boundedTeamMode(pool, themes, *ctx, "Best fit", call());
    ASSERT_EQ(teams.size(), 4u) << lowScore;
    if (lowScore < 24) {
      EXPECT_TRUE(std::ranges::none_of(teams, holdsLow)) << lowScore;
      EXPECT_EQ(teams[0].Score, 74) << lowScore;  // strong members only
    } else {
      EXPECT_TRUE(holdsLow(teams[0]));
      // The seventh person can only enter by joining an existing pair, so the leading team has at
      // least three members.
      EXPECT_GE(teams[0].FacultyIDs.size(), 3u);
      EXPECT_GE(teams[0].Score, 78);
    }
  }
}

}  // namespace
}  // namespace orvanta

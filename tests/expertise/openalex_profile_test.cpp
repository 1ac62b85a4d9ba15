// Abstracts, recency and the fresh OpenAlex profile of an author. The clock
// is pinned to 15 June 2026.

#include "expertise/openalex_profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expertise/clock_fixture.hpp"

namespace orvanta {
namespace {

// The fixture adds nothing to the pinned clock; tests that depend on the current year use it, the
// others are plain tests.
class OpenAlexProfile : public test_support::PinnedClock {};

// The index maps a word to its positions in the text, and the limit counts bytes, with 0 for no
// limit.
struct AbstractCase {
  const char* what;
  oaInvertedIndex index;
  std::size_t limit;
  std::string text;
};

TEST(ReconstructAbstract, Table) {
  // Words are placed by position and joined with one blank, so "a" at 0 and "b" at 2 leave an
  // empty slot and two blanks between them. In the far-position row the cut falls long before "b":
  // one letter and 1599 blanks make exactly 1600 bytes. In the cut row each character takes two
  // bytes, so a limit of 5 keeps two of them, 4 bytes, rather than splitting the third.
  const AbstractCase cases[] = {
      {"empty index", {}, 1600, ""},
      {"a gap gives two blanks", {{{"a", {0}}, {"b", {2}}}}, 1600, "a  b"},
      {"leading empty positions trimmed", {{{"late", {3, 5}}, {"x", {4}}}}, 1600, "late x late"},
      {"negative positions ignored", {{{"a", {-1, 1}}, {"b", {0}}}}, 1600, "b a"},
      {"the later word on a position wins", {{{"a", {0}}, {"b", {0}}, {"c", {1}}}}, 1600, "b c"},
      {"a far position never allocates past the cut",
       {{{"a", {0}}, {"b", {2'000'000'000}}}},
       1600,
       "a" + std::string(1599, ' ')},
      {"trailing blank words trimmed", {{{"a", {0}}, {" ", {3}}}}, 1600, "a"},
      {"the cut keeps whole characters",
       {{{"\xC3\xA9\xC3\xA9\xC3\xA9", {0}}}},
       5,
       "\xC3\xA9\xC3\xA9"},
      {"no limit", {{{"a", {0}}, {"b", {1}}}}, 0, "a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reconstructAbstract(c.index, c.limit), c.text) << c.what;
  }
}

// The weight is 0.5 to the power of age / 6: 2020 is 6 years back and gives 0.5, 2014 is 12 years
// back and gives 0.25. A future year is held at 1, and year 0, meaning no known year, gets the
// fixed 0.45.
TEST_F(OpenAlexProfile, RecencyWeightHalvesEverySixYears) {
  EXPECT_DOUBLE_EQ(recencyWeight(2026), 1);
  EXPECT_DOUBLE_EQ(recencyWeight(2020), 0.5);
  EXPECT_DOUBLE_EQ(recencyWeight(2014), 0.25);
  EXPECT_DOUBLE_EQ(recencyWeight(2031), 1);
  EXPECT_DOUBLE_EQ(recencyWeight(0), 0.45);
}

// The ID is a full URI, while the profile is expected to hold the short form, such as "T1".
// Subfield, field and domain are the same for all topics built here.
oaTopic topic(std::string id, std::string name, double score = 0, std::int64_t count = 0) {
  return oaTopic{.ID = "https://openalex.org/" + id,
                 .DisplayName = std::move(name),
                 .Score = score,
                 .Count = count,
                 .Subfield = {"Control and Systems Engineering"},
                 .Field = {"Engineering"},
                 .Domain = {"Physical Sciences"}};
}

// The title is padded with blanks so that trimming shows. The second author cycles with n % 3
// through A100, A101 and A102, and the first is the profile's own author, who must not become a
// coauthor.
oaWork work(int n, std::int64_t year, std::int64_t cited = 0) {
  oaWork w{.ID = "https://openalex.org/W" + std::to_string(n),
           .Title = " Work " + std::to_string(n) + " ",
           .PublicationYear = year,
           .DOI = "https://doi.org/10.1/" + std::to_string(n),
           .CitedByCount = cited};
  w.Topics = {topic("T1", "Robot Control", 0.9)};
  w.Authorships = {
      oaAuthorship{.Author = {.ID = "https://openalex.org/A1"}},
      oaAuthorship{.Author = {.ID = "https://openalex.org/A" + std::to_string(100 + n % 3)}}};
  return w;
}

// n works, the first `recent` of them from 2025, the others from 2015.
std::vector<oaWork> works(int n, int recent) {
  std::vector<oaWork> out;
  for (int i = 0; i < n; ++i) out.push_back(work(i, i < recent ? 2025 : 2015));
  return out;
}

// The total of 120 is larger than any list of works used here, which shows whether a count came
// from the author record or from the works passed in.
const oaAuthor kAuthor{
    .ID = "https://openalex.org/A1", .ORCID = "https://orcid.org/0000-0001", .WorksCount = 120};

TEST_F(OpenAlexProfile, TierStatusAndConfidences) {
  // Six works from 2025 fall in the recent span and the 19 from 2015 do not. The publication count
  // is still the author's total of 120, not 25.
  auto verified = buildExpertiseProfile(kAuthor, 90, {"why"}, works(25, 6));
  EXPECT_EQ(verified.Status, "VERIFIED");
  EXPECT_EQ(verified.EvidenceConfidence, 90);
  EXPECT_EQ(verified.OpenAlexEvidenceConfidence, 90);
  EXPECT_EQ(verified.OpenAlexIdentityConfidence, 90);
  EXPECT_EQ(verified.RecentPublicationCount, 6);
  EXPECT_EQ(verified.PublicationCount, 120);
  EXPECT_EQ(verified.LatestPublicationYear, 2025);
  EXPECT_EQ(verified.OpenAlexAuthorID, "A1");
  EXPECT_EQ(verified.ORCID, "0000-0001");
  EXPECT_EQ(verified.IdentityReasons, (List<std::string>{"why"}));

  // A lower identity confidence and three old works give weaker evidence, and the status drops a
  // tier.
  auto partial = buildExpertiseProfile(kAuthor, 72, {}, works(3, 0));
  EXPECT_EQ(partial.Status, "PARTIAL");
  EXPECT_EQ(partial.EvidenceConfidence, 66);

  // The works are the same as for the verified profile, so the identity confidence of 60 alone
  // sends this one to review.
  EXPECT_EQ(buildExpertiseProfile(kAuthor, 60, {}, works(25, 6)).Status, "IDENTITY REVIEW");
  // Untitled works count for nothing: one titled work and no author topics.
  std::vector<oaWork> untitled = works(4, 0);
  // Blank titles remove works 1 to 3 altogether: their coauthors A101 and A102 go too, and A100
  // from work 0 remains.
  for (int i = 1; i < 4; ++i) untitled[i].Title = "  ";
  auto thin = buildExpertiseProfile(kAuthor, 90, {}, untitled);
  EXPECT_EQ(thin.EvidenceConfidence, 35);
  EXPECT_EQ(thin.Publications.size(), 1u);
  EXPECT_EQ(thin.CoauthorOpenAlexIDs, (List<std::string>{"A100"}));
}

TEST_F(OpenAlexProfile, TopicsFromWorksAndFromTheAuthorAlone) {
  oaAuthor author = kAuthor;
  // This topic comes from the author record alone, with score and count zero. It must still be
  // listed with a positive weight and a work count of 0.
  author.Topics = {topic("T2", "Swarm Robotics", 0, 0)};
  std::vector<oaWork> ws = works(3, 1);
  // T1 occurs in all three works and T3 in the first one only, so T1 is the strongest and has
  // weight 1. The summary then runs from strongest to weakest: T1, T3, T2.
  ws[0].Topics.push_back(topic("T3", "Control Theory", 0.5));
  auto p = buildExpertiseProfile(author, 90, {}, ws);
  ASSERT_EQ(p.Topics.size(), 3u);
  EXPECT_EQ(p.Topics[0].ID, "T1");
  EXPECT_DOUBLE_EQ(p.Topics[0].Weight, 1.0);
  EXPECT_EQ(p.Topics[0].WorkCount, 3);
  EXPECT_EQ(p.Topics[0].RecentWorkCount, 1);
  EXPECT_EQ(p.Topics[0].SourceKey, "openalex:T1");
  EXPECT_EQ(p.Topics[0].Source, "OpenAlex");
  auto swarm = std::find_if(p.Topics.begin(), p.Topics.end(),
                            [](const ExpertiseTopic& t) { return t.ID == "T2"; });
  ASSERT_NE(swarm, p.Topics.end());
  EXPECT_EQ(swarm->WorkCount, 0);
  EXPECT_GT(swarm->Weight, 0);
  EXPECT_EQ(p.Summary,
            "Robot Control · Control and Systems Engineering; Control Theory · Control and "
            "Systems Engineering; Swarm Robotics · Control and Systems Engineering");
}

TEST_F(OpenAlexProfile, PublicationsNewestThenMostCitedAtMostForty) {
  // 50 works, newest first; the oldest twenty are the most cited.
  std::vector<oaWork> ws;
  // Five works share each year: W0 to W4 are from 2026, W45 to W49 from 2017. The first 30 places
  // go to the newest, W0 to W29, and the last ten to the most cited of the rest, from W49 down.
  // Works of equal year and citations keep their input order.
  for (int i = 0; i < 50; ++i) ws.push_back(work(i, 2026 - i / 5, i >= 30 ? i : 0));
  auto p = buildExpertiseProfile(kAuthor, 90, {}, ws);
  ASSERT_EQ(p.Publications.size(), 40u);
  EXPECT_EQ(p.Publications[0].ID, "W0");
  EXPECT_EQ(p.Publications[29].ID, "W29");
  EXPECT_EQ(p.Publications[30].ID, "W49");  // then the most cited
  EXPECT_EQ(p.Publications[0].Title, "Work 0");
  EXPECT_EQ(p.Publications[0].Source, "OpenAlex");

  // Works that are both newest and most cited are kept once.
  std::vector<oaWork> cited;
  // Each of these 20 works qualifies both as new and as cited; without removing duplicates the
  // list would grow past 20.
  for (int i = 0; i < 20; ++i) cited.push_back(work(i, 2026, 100 - i));
  EXPECT_EQ(buildExpertiseProfile(kAuthor, 90, {}, cited).Publications.size(), 20u);
}

TEST_F(OpenAlexProfile, CoauthorsSortedWithoutTheAuthor) {
  auto p = buildExpertiseProfile(kAuthor, 90, {}, works(3, 0));
  EXPECT_EQ(p.CoauthorOpenAlexIDs, (List<std::string>{"A100", "A101", "A102"}));
}

TEST(PublicationEvidence, FromAWork) {
  oaWork w = work(7, 2024, 12);
  w.PrimaryLocation.Source = oaSource{.DisplayName = "Journal of Robots"};
  // The work already has T1, so this repeat checks that an ID and its name are listed once.
  w.Topics.push_back(topic("T1", "Robot Control"));
  w.AbstractInvertedIndex = {{{"robots", {1}}, {"Small", {0}}}};
  PublicationEvidence p = publicationEvidenceFromWork(w);
  EXPECT_EQ(p.ID, "W7");
  EXPECT_EQ(p.DOI, "https://doi.org/10.1/7");
  EXPECT_EQ(p.Venue, "Journal of Robots");
  EXPECT_EQ(p.Abstract, "Small robots");
  EXPECT_EQ(p.TopicIDs, (List<std::string>{"T1"}));
  EXPECT_EQ(p.TopicNames, (List<std::string>{"Robot Control"}));
  // A single work is converted without a provider label; buildExpertiseProfile is where "OpenAlex"
  // appears on publications.
  EXPECT_EQ(p.Source, "");
}

}  // namespace
}  // namespace orvanta

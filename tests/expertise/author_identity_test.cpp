// Scoring OpenAlex author candidates against a person at an institution.

#include "expertise/author_identity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expertise/openalex_evidence.hpp"

namespace orvanta {
namespace {

// These tests pin how an OpenAlex author is weighed against a faculty member at one institution,
// from single scores up to the choice from a pool. Points for name, affiliation, ORCID, topics and
// number of works are added into one score, so the expected values are written as sums, one term
// per signal. The pool tests then build candidates with known sums and check who leads and whether
// that lead is accepted. The last test covers the search URLs, which depend on whether the
// institution has an OpenAlex record.
const scholarlyInstitutionContext kGulf{
    .OrvantaInstitutionID = "gulf", .Name = "Gulf Tech", .RootURL = "https://www.gulf.edu/"};
const oaInstitution kGulfInstitution{.ID = "https://openalex.org/I7", .DisplayName = "Gulf Tech"};

// The ID is the same for each person built here, so tests tell people apart by name and ORCID
// only. An empty ORCID leaves that signal out of the score.
Faculty person(std::string name, std::string orcid = "") {
  Faculty f{.ID = "p1", .Name = std::move(name)};
  f.Expertise.ORCID = std::move(orcid);
  return f;
}

// The short id gets the OpenAlex URL prefix, 21 characters long, which the pool test cuts off
// again with substr(21). Without atGulf the candidate has no affiliation at all, rather than one
// at another institution.
oaAuthor candidate(std::string id, std::string name, std::int64_t works, bool atGulf,
                   std::string orcid = "") {
  oaAuthor a{.ID = "https://openalex.org/" + id,
             .DisplayName = std::move(name),
             .ORCID = std::move(orcid),
             .WorksCount = works};
  if (atGulf) a.LastKnownInstitutions = {kGulfInstitution};
  return a;
}

TEST(AuthorIdentity, PerfectNameAffiliationAndOtherORCID) {
  Faculty ana = person("Ana Diaz", "0000-0001");
  ana.Research = "robotics";
  oaAuthor a = candidate("A1", "Ana Diaz", 20, true, "https://orcid.org/0000-0002");
  a.Topics = {oaTopic{.DisplayName = "Robotics"}};
  // The topic points are read from the function itself, so the sum below holds if their weight
  // changes, as long as they stay above zero.
  int fit = authorResearchCompatibility(a, ana, kGulf);
  EXPECT_GT(fit, 0);
  auto scored = scoreAuthorIdentityForInstitution(ana, a, kGulf);
  // Name 50, affiliation 40, conflicting ORCID minus 35, the topic points, and 3 for 20 works. The
  // conflict lowers the score but adds no entry to the reasons, which are compared as a complete,
  // ordered list.
  EXPECT_EQ(scored.score, 50 + 40 - 35 + fit + 3);
  EXPECT_EQ(
      scored.reasons,
      (std::vector<std::string>{
          "exact/near-exact scholarly author name", "OpenAlex affiliation resolves to Gulf Tech",
          "publication topics are compatible with department/imported research evidence"}));

  // The same ORCID now adds 35 instead of taking it away: 50 + 40 + 35 + fit + 3 is at least 129,
  // and the score is capped at 100. The bare form is used here, the URL form above.
  a.ORCID = "0000-0001";
  EXPECT_EQ(scoreAuthorIdentityForInstitution(ana, a, kGulf).score, 100);
}

TEST(AuthorIdentity, RosterAnchorOnlyForNearExactNameWithoutAffiliation) {
  Faculty ana = person("Ana Diaz");
  ana.ProfileURL = "https://eng.gulf.edu/people/ana";
  auto anchored =
      scoreAuthorIdentityForInstitution(ana, candidate("A1", "Ana Diaz", 0, false), kGulf);
  EXPECT_EQ(anchored.score, 50 + 22);
  EXPECT_EQ(anchored.reasons.back(),
            "ORVANTA profile URL is hosted by Gulf Tech; current OpenAlex affiliation may lag the "
            "roster");
  // A weaker name gets no anchor; a matching affiliation takes its place.
  EXPECT_EQ(
      scoreAuthorIdentityForInstitution(ana, candidate("A1", "Ana X Diaz", 0, false), kGulf).score,
      42);
  EXPECT_EQ(
      scoreAuthorIdentityForInstitution(ana, candidate("A1", "Ana Diaz", 0, true), kGulf).score,
      90);

  Faculty mailed = person("Ana Diaz");
  // The blanks around the address and the capitals in its domain must not prevent the match, and
  // cs.gulf.edu counts as part of gulf.edu.
  mailed.Email = " ana@CS.gulf.edu ";
  EXPECT_EQ(facultyInstitutionAnchor(mailed, kGulf).points, 20);
  EXPECT_EQ(facultyInstitutionAnchor(mailed, kGulf).reason,
            "ORVANTA faculty email domain matches Gulf Tech");
  // With no root URL there is no domain to compare, so the same address earns nothing although the
  // institution's name is unchanged.
  EXPECT_EQ(facultyInstitutionAnchor(mailed, {.Name = "Gulf Tech"}).points, 0);
}

TEST(AuthorIdentity, HomeFamilyCountsOnlyForTheHomeContext) {
  scholarlyInstitutionContext home{.OrvantaInstitutionID = "qru", .Name = "QRU"};
  oaAuthor a = candidate("A1", "Ana Diaz", 0, false);
  // This institution has a display name but no ID, so the 34 points can come only from its name.
  // They are fewer than the 40 for a direct affiliation match.
  a.LastKnownInstitutions = {oaInstitution{.DisplayName = "QRU AgCenter"}};
  auto scored = scoreAuthorIdentityForInstitution(person("Ana Diaz"), a, home);
  EXPECT_EQ(scored.score, 50 + 34);
  EXPECT_EQ(scored.reasons.back(),
            "OpenAlex affiliation resolves to the QRU institutional family (including QRU "
            "Agricultural Center)");
  EXPECT_EQ(scoreAuthorIdentityForInstitution(person("Ana Diaz"), a, kGulf).score, 50);
}

// A row's best is the ID without its URL prefix, and an empty string with score -1 means that no
// candidate was chosen.
struct PoolCase {
  const char* what;
  std::vector<oaAuthor> pool;
  std::string best;
  int score;
  bool accepted;
};

TEST(AuthorPool, AcceptanceNeedsScoreAndLead) {
  Faculty ana = person("Ana Diaz", "0000-0001");
  oaAuthor c78 = candidate("A78", "Ama Diaz", 54, true);                  // 34 + 40 + 4
  oaAuthor c85 = candidate("A85", "Ana X Diaz", 20, true);                // 42 + 40 + 3
  oaAuthor c80 = candidate("A80", "Ana Y Diaz", 20, false, "0000-0001");  // 42 + 35 + 3
  oaAuthor c80b = candidate("A80b", "Ana Z Diaz", 20, false, "0000-0001");
  oaAuthor c95 = candidate("A95", "Ana Diaz", 148, true);  // 50 + 40 + 5
  oaAuthor c90 = candidate("A90", "Ana Diaz", 0, true);    // 50 + 40
  // 0 + 40 + 35 + 5 would lead, but another surname keeps it out entirely.
  oaAuthor otherSurname = candidate("AX", "Ana Lopez", 148, true, "0000-0001");
  // The lead needed depends on the score: 5 points are too few at 85 but enough at 95. A sole
  // candidate at 78 has no rival to beat. Equal scores leave the earlier entry as best without
  // accepting it, so pool order matters there, while 95 wins although it comes second.
  const PoolCase cases[] = {
      {"78 alone", {c78}, "A78", 78, true},
      {"85 over 80: lead 5", {c85, c80}, "A85", 85, false},
      {"80 and 80: the first stays best", {c80, c80b}, "A80", 80, false},
      {"95 over 90", {c90, c95}, "A95", 95, true},
      {"surname gate", {otherSurname, c78}, "A78", 78, true},
      {"nobody passes the gate", {otherSurname}, "", -1, false},
  };
  for (const auto& c : cases) {
    auto choice = bestAuthorFromPoolForInstitution(ana, c.pool, kGulf);
    // The check for an empty ID is needed because substr(21) on an empty string throws
    // std::out_of_range.
    EXPECT_EQ(choice.author.ID.empty() ? "" : choice.author.ID.substr(21), c.best) << c.what;
    EXPECT_EQ(choice.score, c.score) << c.what;
    EXPECT_EQ(choice.accepted, c.accepted) << c.what;
  }
}

TEST(AuthorSearchURLs, FilteredFirstOnlyForAResolvedInstitution) {
  // Only the part after "/authors?" is compared, 9 characters past the match, so the server
  // address is not pinned.
  auto queries = [](const std::vector<std::string>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(url.substr(url.find("/authors?") + 9));
    return out;
  };
  EXPECT_EQ(queries(openAlexAuthorSearchURLsForInstitution("Katherine (Kate) Miller", kGulf)),
            (std::vector<std::string>{"per_page=50&search=Katherine+%28Kate%29+Miller",
                                      "per_page=50&search=Katherine+Miller",
                                      "per_page=50&search=Kate+Miller"}));
  // Setting the OpenAlex record is what adds the filtered query, which uses just the last part of
  // the ID, "I7". The unfiltered query still follows it, so an author whose affiliation is out of
  // date can be found.
  scholarlyInstitutionContext resolved = kGulf;
  resolved.OpenAlex = kGulfInstitution;
  EXPECT_EQ(queries(openAlexAuthorSearchURLsForInstitution("Jo Smith", resolved)),
            (std::vector<std::string>{
                "filter=last_known_institutions.id%3AI7&per_page=50&search=Jo+Smith",
                "per_page=50&search=Jo+Smith"}));
}

}  // namespace
}  // namespace orvanta

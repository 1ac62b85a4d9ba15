/*
 * Makes benchmark states from small builders that each turn an index into one record, so the same
 * index gives the same record on every run. Records refer to each other only by ID strings
 * computed from those indexes, which is why the population sizes and the modulo values have to
 * agree. syntheticState simply strings the builders together. matchedState starts from the default
 * state, settles its people first, and then overwrites the matches, teams and award holders so
 * that they refer to those people.
 */
#pragma once

// The synthetic states the benchmarks share.
// syntheticState: 2,000 people with 30 publications and 20 topics each, 6,000
// opportunities with 20 matches each, 1,000 signals and 5,000 awards (about
// 110 MB of JSON). Its people sit in departments the state does not hold, so
// the state reply shows none of their matches.
// matchedState: a college after one matching run, the program's own
// hierarchy with its packaged people and 30 added (209 people, each with the
// profile above), 2,100 opportunities matched to 70 people each with three
// teams, 500 signals and 1,000 awards (about 80 MB of JSON, all of it in the
// state reply).

#include <string>
#include <string_view>

#include "core/defaults.hpp"
#include "core/state.hpp"

namespace orvanta::bench {

// Appends the number without padding or separator, so a stem that ends in a digit runs into it:
// text("T1", 0) is "T10".
inline std::string text(std::string_view stem, int i) {
  return std::string(stem) + std::to_string(i);
}

// Holds &, <, > and non-ASCII letters so that encoding a state meets more than plain ASCII text.
inline const std::string kAbstract =
    "We study scalable methods for resilient infrastructure & sensing, combining field "
    "measurements with data-driven models <under uncertainty> \u2014 see the r\u00e9sum\u00e9 of "
    "results for details. ";

// Apart from the ID, name, e-mail, department, author ID and publication IDs, every person is the
// same, whatever the index.
inline Faculty syntheticPerson(int i) {
  Faculty f;
  f.ID = text("fac-", i);
  f.CollegeID = "qru-eng";
  f.DepartmentID = text("qru-eng-d", i % 9);
  f.Name = text("Person Number ", i);
  f.Title = "Associate Professor";
  f.Email = text("person", i) + "@example.edu";
  f.Research = "Robotics | Machine learning | Control of distributed energy systems";
  f.RoleClass = "faculty";
  f.Enabled = true;
  f.UpdatedAt = "2026-03-04T09:05:00-06:00";
  ExpertiseProfile& p = f.Expertise;
  p.Status = "VERIFIED";
  p.OpenAlexAuthorID = text("A5", 100000 + i);
  p.IdentityConfidence = 92;
  p.EvidenceConfidence = 88;
  p.IdentityReasons = {"ORCID match", "institution affiliation"};
  for (int t = 0; t < 20; ++t) {
    // IDs run from T10 to T119 and are shared by all people. Weights fall from 1/3 to 1/22, while
    // work counts rise from 1 to 20.
    p.Topics.push_back(ExpertiseTopic{.ID = text("T1", t),
                                      .Name = text("Topic name ", t),
                                      .Subfield = "Control and Systems Engineering",
                                      .Field = "Engineering",
                                      .Domain = "Physical Sciences",
                                      .Weight = 1.0 / (t + 3),
                                      .WorkCount = t + 1,
                                      .RecentWorkCount = t / 2,
                                      .Source = "OpenAlex",
                                      .SourceKey = text("openalex:T1", t),
                                      .OriginalName = text("Topic name ", t)});
  }
  for (int n = 0; n < 30; ++n) {
    // Each person owns a block of 100 numbers, so 30 publications cannot collide with the next
    // person's: person 2, publication 5 ends in W205. The DOI depends on n alone and recurs for
    // every person. The topic IDs are those of the first two topics above.
    p.Publications.push_back(
        PublicationEvidence{.ID = text("https://openalex.org/W", i * 100 + n),
                            .Title = text("A study of resilient systems, part ", n),
                            .Year = 2010 + n % 15,
                            .DOI = text("https://doi.org/10.1000/xyz", n),
                            .Venue = "Journal of Engineering Research",
                            .CitedByCount = n * 3,
                            .Abstract = kAbstract,
                            .TopicIDs = {"T10", "T11"},
                            .TopicNames = {"Topic name 0", "Topic name 1"},
                            .Source = "OpenAlex"});
  }
  // Has to equal the number of publications added by the loop above.
  p.PublicationCount = 30;
  p.Source = "OpenAlex scholarly evidence + faculty-declared research";
  return f;
}

// Fills in a match whose identity, score and percentile come from the caller; the component scores
// are constants and do not add up to or explain the score.
inline FacultyMatch matchOf(std::string id, std::string name, std::string departmentID,
                            int score, int percentile) {
  return FacultyMatch{.FacultyID = std::move(id),
                      .Name = std::move(name),
                      .CollegeID = "qru-eng",
                      .DepartmentID = std::move(departmentID),
                      .Score = score,
                      .RankPercentile = percentile,
                      .Confidence = 80,
                      .PublicationMax = 70,
                      .PublicationBreadth = 55,
                      .TopicAlignment = 61,
                      .RecentEvidence = 40,
                      .DeclaredAlignment = 35,
                      .SemanticAlignment = 20,
                      .Reasons = {"Strong publication evidence", "Topic alignment with the call"},
                      .Themes = {"Robotics", "Control"},
                      .EvidencePublications = {"A study of resilient systems (2024)"}};
}

// Scores span 40 to 99 and follow the person number, not the position in a list: person 59 scores
// 99 and person 60 scores 40. A list of these is therefore not sorted by score.
inline FacultyMatch syntheticMatch(int person) {
  return matchOf(text("fac-", person), text("Person Number ", person),
                 text("qru-eng-d", person % 9), 40 + person % 60, person % 100);
}

inline Opportunity syntheticOpportunity(int i) {
  Opportunity o;
  o.ID = text("gg-", 300000 + i);
  o.Title = text("Research Program on Resilient Infrastructure ", i);
  o.Sponsor = "U.S. National Science Foundation";
  o.Agency = "NSF";
  o.SourceClass = "Federal";
  o.OpportunityType = "Program Solicitation";
  o.Number = text("NSF 24-", i);
  o.Status = "Open";
  o.URL = text("https://www.example.gov/funding/opportunities/", i);
  o.Synopsis = kAbstract + kAbstract;
  o.FullDeadline = "2027-02-01";
  o.NextActionDate = "2027-02-01";
  o.NextActionLabel = "Full proposal";
  o.AwardCeiling = 750000;
  // Copies the URL, so it must come after the URL is set. The external number matches the ID:
  // index 5 gives gg-300005 and 300005.
  o.SourceRefs = {
      SourceRef{"Grants.gov", "Federal", o.URL, text("", 300000 + i), "2026-03-04T09:05:00-06:00"}};
  o.DuplicateCount = 1;
  // Twenty consecutive people, wrapping at the 2,000 that syntheticState creates: opportunity 300
  // starts at 2100 and so gets fac-100 to fac-119. Neighbouring opportunities start seven apart
  // and share 13 people.
  for (int m = 0; m < 20; ++m) o.Matches.push_back(syntheticMatch((i * 7 + m) % 2000));
  // A fixed value, not taken from the matches; matchedState replaces it with the first match's
  // score.
  o.MatchScore = 90;
  o.LastSeen = o.FirstSeen = "2026-03-04T09:05:00-06:00";
  o.MatchFingerprint = "0123456789abcdef";
  return o;
}

inline NewsItem syntheticSignal(int i) {
  NewsItem n;
  n.ID = text("news-", i);
  n.Title = text("New funding signal ", i);
  n.Source = "NSF News";
  n.Category = "Agency news";
  n.URL = text("https://www.example.gov/news/", i);
  n.PublishedDate = "2026-03-01";
  n.Summary = kAbstract;
  n.SignalStrength = 55;
  // Wraps at 2,000 like the opportunities, so each ID names a person in syntheticState.
  for (int m = 0; m < 5; ++m) n.FacultyMatches.push_back(syntheticMatch((i + m) % 2000));
  n.DepartmentIDs = {"qru-eng-d1", "qru-eng-d2"};
  return n;
}

inline FundedProject syntheticAward(int i) {
  FundedProject p;
  p.ID = text("award-nsf-", i);
  p.Title = text("Collaborative Research: Resilient Systems ", i);
  p.Sponsor = "National Science Foundation";
  p.AwardNumber = text("2", 100000 + i);
  p.AwardAmount = 450000 + i;
  // The two years add up to the award amount: 150000 + 300000 + i = 450000 + i. Change them
  // together.
  p.FiscalAmounts = {FiscalAmount{2025, 150000}, FiscalAmount{2026, 300000 + i}};
  p.StartDate = "2025-07-01";
  p.EndDate = "2028-06-30";
  p.Status = "Active";
  p.AtQRU = true;
  p.Abstract = kAbstract;
  p.Source = "NSF Award Search";
  // Read back from the award number, which has to be set first.
  p.SourceExternalID = p.AwardNumber;
  // Exactly one person per award; matchedState relies on this when it rewrites element 0.
  p.Faculty = {FundedProjectFacultyRole{text("fac-", i % 2000), text("Person Number ", i % 2000),
                                        "PI", 100, "NSF PI email + exact roster name", "", ""}};
  return p;
}

inline State syntheticState() {
  State s;
  s.Version = "2.2.86";
  // This count is the modulo used by the match and award builders; with fewer people, some of
  // their IDs would name nobody.
  for (int i = 0; i < 2000; ++i) s.Faculty.push_back(syntheticPerson(i));
  for (int i = 0; i < 6000; ++i) s.Opportunities.push_back(syntheticOpportunity(i));
  for (int i = 0; i < 1000; ++i) s.News.push_back(syntheticSignal(i));
  for (int i = 0; i < 5000; ++i) s.FundedProjects.push_back(syntheticAward(i));
  s.StrongMatchThreshold = 60;
  return s;
}

// The sizes depend on each other. Matches per opportunity must not exceed the people, or a list
// would name someone twice, and three teams of three need at least nine matches.
inline constexpr int kMatchedPeople = 209;
inline constexpr int kMatchedOpportunities = 2100;
inline constexpr int kMatchesPerOpportunity = 70;
inline constexpr int kTeamsPerOpportunity = 3;
inline constexpr int kMatchedSignals = 500;
inline constexpr int kSignalMatches = 8;
inline constexpr int kMatchedAwards = 1000;

// The packaged people and added ones up to kMatchedPeople, in the built-in
// departments, each with a synthetic scholarly profile.
inline List<Faculty> matchedPeople(const List<Faculty>& packaged,
                                   const List<Department>& departments) {
  List<Faculty> people;
  for (int i = 0; i < kMatchedPeople; ++i) {
    Faculty f = syntheticPerson(i);
    if (i < static_cast<int>(packaged.size())) {
      // The synthetic profile is set aside before the packaged person overwrites the whole record,
      // then put back. The packaged ID, name and department survive.
      ExpertiseProfile profile = std::move(f.Expertise);
      f = packaged[i];
      f.Expertise = std::move(profile);
    } else {
      // Gives added people a department the state really holds in place of the synthetic ID. The
      // list must not be empty when people are added, as its size is the divisor.
      f.DepartmentID = departments[i % departments.size()].ID;
    }
    people.push_back(std::move(f));
  }
  return people;
}

// The n matches of an opportunity or signal, best first, from consecutive
// people starting at the first.
inline List<FacultyMatch> matchesFrom(const List<Faculty>& people, int first, int n) {
  List<FacultyMatch> out;
  for (int m = 0; m < n; ++m) {
    // Wraps past the last person, so people must not be empty.
    const Faculty& f = people[(first + m) % people.size()];
    // Runs evenly from 100 for the first to 0 for the last; with n = 70 the second gets 6800 / 69
    // = 98. A single match gets 100, which avoids dividing by zero.
    int percentile = n > 1 ? 100 * (n - m - 1) / (n - 1) : 100;
    // Multiplying before dividing keeps the steps in integer arithmetic: 95 down to 26 for 70
    // matches, 95 down to 34 for 8.
    out.push_back(matchOf(f.ID, f.Name, f.DepartmentID, 95 - m * 70 / n, percentile));
  }
  return out;
}

// The rank passed in counts from zero and is stored from one; scores go 80, 75, 70 for the first
// three.
inline TeamRecommendation teamOf(const List<FacultyMatch>& matches, int rank) {
  TeamRecommendation t{.Rank = rank + 1,
                       .Score = 80 - rank * 5,
                       .Mode = "complementary",
                       .CoverageScore = 70,
                       .MemberFitScore = 75,
                       .Complementarity = 60,
                       .CohesionScore = 55,
                       .NoveltyScore = 40,
                       .Rationale = "Covers sensing, control and field validation of the call"};
  for (int k = 0; k < 3; ++k) {
    // Teams take consecutive, separate threes: rank 1 uses matches 3, 4 and 5. The list must hold
    // at least 3 * (rank + 1) entries.
    const FacultyMatch& m = matches[rank * 3 + k];
    t.FacultyIDs.push_back(m.FacultyID);
    t.FacultyNames.push_back(m.Name);
    t.Departments.push_back(m.DepartmentID);
  }
  t.Ideas = {"A shared testbed for resilient sensing", "Joint field campaign"};
  return t;
}

inline State matchedState() {
  State s = defaultState();
  // The new list is complete before it replaces the packaged one it was built from. Everything
  // below takes its IDs from this list.
  s.Faculty = matchedPeople(s.Faculty, s.Departments);
  for (int i = 0; i < kMatchedOpportunities; ++i) {
    Opportunity o = syntheticOpportunity(i);
    // Replaces the matches made by syntheticOpportunity, whose IDs are computed without looking at
    // this state's people. Teams are drawn from these matches, so they come after.
    o.Matches = matchesFrom(s.Faculty, i * 7, kMatchesPerOpportunity);
    for (int t = 0; t < kTeamsPerOpportunity; ++t) o.Teams.push_back(teamOf(o.Matches, t));
    // The first match and first team are the best ones, so each opportunity ends up with 95 and
    // 80.
    o.MatchScore = o.Matches[0].Score;
    o.TeamScore = o.Teams[0].Score;
    s.Opportunities.push_back(std::move(o));
  }
  for (int i = 0; i < kMatchedSignals; ++i) {
    NewsItem n = syntheticSignal(i);
    // Starts three people further on for each signal, so neighbouring signals share five of their
    // eight people.
    n.FacultyMatches = matchesFrom(s.Faculty, i * 3, kSignalMatches);
    s.News.push_back(std::move(n));
  }
  for (int i = 0; i < kMatchedAwards; ++i) {
    FundedProject p = syntheticAward(i);
    const Faculty& f = s.Faculty[i % s.Faculty.size()];
    // ID and name change together so that the award names one person of this state; awards go
    // round all 209 in turn.
    p.Faculty[0].FacultyID = f.ID;
    p.Faculty[0].FacultyName = f.Name;
    s.FundedProjects.push_back(std::move(p));
  }
  s.MatchingStatus = "Matching complete";
  return s;
}

}  // namespace orvanta::bench

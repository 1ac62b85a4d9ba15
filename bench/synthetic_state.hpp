#pragma once

// The synthetic state the benchmarks share: 2,000 people with 30
// publications and 20 topics each, 6,000 opportunities with 20 matches each,
// 1,000 signals and 5,000 awards (about 209 MB of JSON).

#include <string>
#include <string_view>

#include "core/state.hpp"

namespace orvanta::bench {

inline std::string text(std::string_view stem, int i) {
  return std::string(stem) + std::to_string(i);
}

inline const std::string kAbstract =
    "We study scalable methods for resilient infrastructure & sensing, combining field "
    "measurements with data-driven models <under uncertainty> \u2014 see the r\u00e9sum\u00e9 of "
    "results for details. ";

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
  p.PublicationCount = 30;
  p.Source = "OpenAlex scholarly evidence + faculty-declared research";
  return f;
}

inline FacultyMatch syntheticMatch(int person) {
  return FacultyMatch{.FacultyID = text("fac-", person),
                      .Name = text("Person Number ", person),
                      .CollegeID = "qru-eng",
                      .DepartmentID = text("qru-eng-d", person % 9),
                      .Score = 40 + person % 60,
                      .RankPercentile = person % 100,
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
  o.SourceRefs = {
      SourceRef{"Grants.gov", "Federal", o.URL, text("", 300000 + i), "2026-03-04T09:05:00-06:00"}};
  o.DuplicateCount = 1;
  for (int m = 0; m < 20; ++m) o.Matches.push_back(syntheticMatch((i * 7 + m) % 2000));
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
  p.FiscalAmounts = {FiscalAmount{2025, 150000}, FiscalAmount{2026, 300000 + i}};
  p.StartDate = "2025-07-01";
  p.EndDate = "2028-06-30";
  p.Status = "Active";
  p.AtQRU = true;
  p.Abstract = kAbstract;
  p.Source = "NSF Award Search";
  p.SourceExternalID = p.AwardNumber;
  p.Faculty = {FundedProjectFacultyRole{text("fac-", i % 2000), text("Person Number ", i % 2000),
                                        "PI", 100, "NSF PI email + exact roster name", "", ""}};
  return p;
}

inline State syntheticState() {
  State s;
  s.Version = "2.2.86";
  for (int i = 0; i < 2000; ++i) s.Faculty.push_back(syntheticPerson(i));
  for (int i = 0; i < 6000; ++i) s.Opportunities.push_back(syntheticOpportunity(i));
  for (int i = 0; i < 1000; ++i) s.News.push_back(syntheticSignal(i));
  for (int i = 0; i < 5000; ++i) s.FundedProjects.push_back(syntheticAward(i));
  s.StrongMatchThreshold = 60;
  return s;
}

}  // namespace orvanta::bench

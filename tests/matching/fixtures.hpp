#pragma once

// Small states for the fingerprint, baseline and pending tests: one enabled
// department with a profiled person, and awards attributed to that person.

#include "core/state.hpp"

namespace orvanta::test_fixtures {

inline Faculty profiledPerson() {
  Faculty p{.ID = "fac-a",
            .CollegeID = "qru-eng",
            .DepartmentID = "dept-1",
            .Name = "Ada Lovelace",
            .Research = "control systems",
            .Enabled = true};
  ExpertiseProfile& e = p.Expertise;
  e.Status = "VERIFIED";
  e.OpenAlexAuthorID = "A1";
  e.ORCID = "0000-0001";
  e.EvidenceConfidence = 87;
  e.Topics = {
      {.ID = "t2",
       .Name = "Deleted Topic",
       .Weight = 1e-05,
       .Source = "user",
       .UserEdited = true,
       .Deleted = true},
      {.ID = "t1",
       .Name = "Robotics",
       .Subfield = "Control",
       .Field = "Engineering",
       .Domain = "Physical Sciences",
       .Weight = 0.75,
       .WorkCount = 12,
       .RecentWorkCount = 3,
       .Source = "openalex",
       .SourceKey = "T1",
       .OriginalName = "Robot Control"},
  };
  e.Publications = {{.ID = "W1",
                     .Title = "Paper",
                     .Year = 2023,
                     .DOI = "10.1/x",
                     .Venue = "Venue",
                     .CitedByCount = 5,
                     .TopicIDs = {"t1"},
                     .TopicNames = {"Beta", "Alpha"},
                     .Source = "openalex"}};
  e.CoauthorOpenAlexIDs = {"A3", "A2"};
  return p;
}

// An NSF award with two attributed people and two solicitation numbers.
inline FundedProject careerAward() {
  return FundedProject{
      .Title = "CAREER: Adaptive Control",
      .Sponsor = "National Science Foundation",
      .Program = "CAREER",
      .AwardNumber = "2412345",
      .AwardAmount = 500000,
      .Status = "Active",
      .Abstract = "Abstract text",
      .Source = "NSF Award Search",
      .SourceExternalID = "2412345",
      .Faculty = {{.FacultyID = "fac-b", .Role = "Co-PI"}, {.FacultyID = "fac-a", .Role = "PI"}},
      .Notes = "NSF 24-567 and NSF 23-501",
  };
}

// A manual record without ids or amounts: not evidence.
inline FundedProject seedGrant() {
  return FundedProject{.Title = "Seed Grant",
                       .StartDate = "2024-01-01",
                       .Organization = "QRU",
                       .Source = "Manual",
                       .Faculty = {{.FacultyID = "fac-a", .Role = "PI"}}};
}

inline Opportunity openOpportunity(std::string id, std::string title) {
  return Opportunity{.ID = std::move(id), .Title = std::move(title), .Rolling = true};
}

// One enabled institution, college and department holding the profiled
// person and a disabled one; one award, one open opportunity, one signal.
inline State smallState() {
  State s;
  s.Institutions = {{.ID = "qru", .Enabled = true}};
  s.Colleges = {{.ID = "qru-eng", .InstitutionID = "qru", .Enabled = true}};
  s.Departments = {{.ID = "dept-1", .CollegeID = "qru-eng", .Enabled = true}};
  s.Faculty = {profiledPerson(), Faculty{.ID = "fac-x",
                                         .CollegeID = "qru-eng",
                                         .DepartmentID = "dept-1",
                                         .Name = "Off Person",
                                         .Enabled = false}};
  s.FundedProjects = {careerAward()};
  s.Opportunities = {openOpportunity("opp-1", "Robotics Program")};
  s.News = {NewsItem{.ID = "news-1", .Title = "Forecast", .Source = "NSF"}};
  return s;
}

}  // namespace orvanta::test_fixtures

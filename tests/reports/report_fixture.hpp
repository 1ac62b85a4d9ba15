/*
 * Builds the shared sample state for the report tests: an institution with its departments and
 * people, plus opportunities and news chosen to sit on either side of the reports' limits. The
 * helpers fill one match or team, and reportState assembles them around the dates relative to
 * kNow. The state is returned by value, so a test may edit its own copy before rendering or
 * serving it. Tests reach into it by position, so the stored order matters as well as the
 * contents.
 */
#pragma once

// A small state the report tests share, dated against a fixed clock.

#include <chrono>
#include <string>

#include "core/clock.hpp"
#include "core/state.hpp"

namespace orvanta::report_fixture {

using namespace std::chrono_literals;

// 2026-03-04 15:05:09 UTC, 09:05 in Chicago.
inline const TimePoint kNow =
    std::chrono::sys_days{std::chrono::March / 4 / 2026} + 15h + 5min + 9s;

inline FacultyMatch match(const char* id, const char* name, const char* dept, std::int64_t score) {
  return FacultyMatch{.FacultyID = id, .Name = name, .DepartmentID = dept, .Score = score};
}

// FacultyIDs, the rationale and the idea are the same for each team, whatever names are passed.
// Tests can therefore tell teams apart by score, names and departments only.
inline TeamRecommendation team(std::int64_t score, std::vector<std::string> names,
                               std::vector<std::string> departments) {
  return TeamRecommendation{
      .Score = score,
      .FacultyIDs = {{"f1"}},
      .FacultyNames = List<std::string>(names.begin(), names.end()),
      .Departments = List<std::string>(departments.begin(), departments.end()),
      .Rationale = "Optics meets chemistry",
      .Ideas = {{std::string("Shared lab")}}};
}

// Physics and Chemistry are on, History is off. Ada and Ben are enabled; Cy
// is enabled but his best match scores 29; Dee sits in History.
// Opportunities: "Light & Matter" due in 16 days with a one-department team;
// "Ocean Floor", rolling, with a two-department team; "Undated"; a closed
// one; "Slash Date" due on 04/15/2026.
inline State reportState() {
  State s;
  s.Version = "2.2.86";
  s.ScoringModel = "evidence-fit v3";
  s.Institutions = {Institution{.ID = "i1", .Name = "North U", .Enabled = true}};
  s.Colleges = {College{.ID = "c1", .InstitutionID = "i1", .Name = "Engineering", .Enabled = true}};
  s.Departments = {Department{.ID = "d1", .CollegeID = "c1", .Name = "Physics", .Enabled = true},
                   Department{.ID = "d2", .CollegeID = "c1", .Name = "Chemistry", .Enabled = true},
                   Department{.ID = "d3", .CollegeID = "c1", .Name = "History", .Enabled = false}};
  // Evidence above 50 makes a person VERIFIED, the rest need identity review. That gives Ada (90)
  // and Dee (70) as verified, Ben and Cy (40 each) as not.
  auto person = [](const char* id, const char* dept, const char* name, std::int64_t evidence) {
    Faculty f{.ID = id, .CollegeID = "c1", .DepartmentID = dept, .Name = name, .Enabled = true};
    f.Research = "Research of " + std::string(name);
    f.Expertise.Status = evidence > 50 ? "VERIFIED" : "IDENTITY REVIEW";
    f.Expertise.EvidenceConfidence = evidence;
    return f;
  };
  s.Faculty = {person("f1", "d1", "Ada Byron", 90), person("f2", "d2", "Ben Cole", 40),
               person("f3", "d1", "Cy Dorn", 40), person("f4", "d3", "Dee Eng", 70)};

  Opportunity light{.ID = "o1",
                    .Title = "Light & Matter",
                    .Sponsor = "NSF",
                    .Status = "Open",
                    .URL = "https://nsf.example/light",
                    .NextActionDate = "2026-03-20",
                    .NextActionLabel = "Full proposal",
                    .AwardCeiling = 2'000'000,
                    .MatchScore = 80,
                    .TeamScore = 60};
  light.Matches = {match("f1", "Ada Byron", "d1", 80), match("f3", "Cy Dorn", "d1", 29)};
  // Three spellings of one department: they count as one only after trimming, which keeps this
  // team out of the cross-department report.
  light.Teams = {team(60, {"Ada Byron", "Cy Dorn"}, {"Physics", " Physics", "Physics "})};
  Opportunity ocean{.ID = "o2",
                    .Title = "Ocean Floor",
                    .Status = "Posted",
                    .Rolling = true,
                    .MatchScore = 45,
                    .TeamScore = 70};
  // Dee has the higher score, 90, but her department is off, so this match must not bring her or
  // History into a report.
  ocean.Matches = {match("f2", "Ben Cole", "d2", 45), match("f4", "Dee Eng", "d3", 90)};
  ocean.Teams = {team(70, {"Ada Byron", "Ben Cole"}, {"Physics", "Chemistry"})};
  Opportunity undated{.ID = "o3", .Title = "Undated", .Status = "Open"};
  // The date lies ahead of kNow, so it is the status alone that keeps this one out of the
  // calendar.
  Opportunity closed{
      .ID = "o4", .Title = "Long Gone", .Status = "Closed", .NextActionDate = "2026-05-01"};
  // The second date format. April 15 is 42 days after kNow, outside the 30-day count of the
  // executive brief.
  Opportunity slash{.ID = "o5",
                    .Title = "Slash Date",
                    .Status = "Posted",
                    .NextActionDate = "04/15/2026",
                    .NextActionLabel = "Letter of intent"};
  // Tests change entries by index, such as the first opportunity and the second person, so new
  // records belong at the end.
  s.Opportunities = {light, ocean, undated, closed, slash};
  s.News = {NewsItem{.ID = "n1",
                     .Title = "Forecast: optics",
                     .Source = "NSF",
                     .Category = "Forecasted opportunity",
                     .Summary = "Optics call coming",
                     .SignalStrength = 77}};
  return s;
}

}  // namespace orvanta::report_fixture

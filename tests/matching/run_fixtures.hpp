/*
 * Supplies builders that tests combine: people, calls and signals whose texts either share the
 * same quantum wording or have no subject in common with it, and a state to hold them. Only people
 * and the hierarchy go in through worldWith; a test adds its calls and signals to the returned
 * state itself.
 */
#pragma once

// A small world for the scoring-pass and matching-run tests: researchers of
// quantum sensing (who match the quantum calls) and of medieval poetry (who
// match nothing), in enabled departments, with open and closed calls and
// signals.

#include <string>
#include <vector>

#include "core/state.hpp"

namespace orvanta::test_fixtures {

// The ID depends on the number alone, so two researchers with papers hold the same W0, W1 and so
// on. Years cycle through 2020 to 2024; paper 7 is from 2022.
inline PublicationEvidence quantumPaper(int i) {
  return {.ID = "W" + std::to_string(i),
          .Title = "Quantum sensing study " + std::to_string(i),
          .Year = 2020 + i % 5,
          .Abstract = "quantum sensing networks with entangled photons for precise navigation"};
}

// Identical researchers score alike; more papers score higher.
inline Faculty quantumResearcher(std::string id, int papers, std::string department = "dept-1") {
  // The id is copied, not moved, because the name below still needs it.
  Faculty p{.ID = id,
            .CollegeID = "qru-eng",
            .DepartmentID = std::move(department),
            .Name = "Name " + id,
            .Research = "quantum sensing networks for navigation",
            .Enabled = true};
  p.Expertise.EvidenceConfidence = 70;
  p.Expertise.Status = "VERIFIED";
  for (int i = 0; i < papers; ++i) p.Expertise.Publications.push_back(quantumPaper(i));
  return p;
}

inline Faculty poet(std::string id) {
  Faculty p{.ID = id,
            .CollegeID = "qru-eng",
            .DepartmentID = "dept-1",
            .Name = "Poet " + id,
            .Research = "medieval poetry",
            .Enabled = true};
  for (int i = 0; i < 3; ++i) {
    // Here the person's id is part of the paper ID, so poets with different ids do not share
    // papers.
    p.Expertise.Publications.push_back({.ID = id + "-P" + std::to_string(i),
                                        .Title = "Sonnets " + std::to_string(i),
                                        .Year = 2001,
                                        .Abstract = "medieval sonnets and ballads"});
  }
  return p;
}

inline Opportunity quantumCall(std::string id) {
  return Opportunity{.ID = std::move(id),
                     .Title = "Quantum sensing networks",
                     .Sponsor = "National Science Foundation",
                     .Synopsis =
                         "Research on quantum sensing networks and entangled photons "
                         "for navigation.",
                     .Rolling = true};
}

inline Opportunity closedCall(std::string id) {
  // Only Historical differs from an open call. Rolling stays true and the text is the same, so a
  // different outcome comes from that flag.
  Opportunity o = quantumCall(std::move(id));
  o.Historical = true;
  return o;
}

inline NewsItem quantumSignal(std::string id) {
  return NewsItem{.ID = std::move(id),
                  .Title = "Quantum sensing networks forecast",
                  .Source = "NSF",
                  .Summary = "Quantum sensing networks with entangled photons for navigation."};
}

// The hierarchy with departments dept-1..dept-<departments>, all enabled.
inline State worldWith(std::vector<Faculty> people, int departments = 1) {
  State s;
  s.Institutions = {{.ID = "qru", .Enabled = true}};
  s.Colleges = {{.ID = "qru-eng", .InstitutionID = "qru", .Enabled = true}};
  // Numbering starts at 1 to fit the default "dept-1" of the people above. Someone placed in a
  // higher number than the count given here belongs to a department the state does not list.
  for (int d = 1; d <= departments; ++d) {
    s.Departments.push_back(
        {.ID = "dept-" + std::to_string(d), .CollegeID = "qru-eng", .Enabled = true});
  }
  s.Faculty = std::move(people);
  return s;
}

}  // namespace orvanta::test_fixtures

/*
 * Supplies the data the idea match tests run on: one readable idea, a catalogue with a known best
 * match, a set of calls by kind, and a researcher to ground a match on. The calls are built by one
 * helper and differ in id, title, synopsis and directorate, so differences in rank come from their
 * words. A test takes a fresh state by value, may change it freely, and adds the researcher only
 * when it needs grounding.
 */
#pragma once

// A small open catalogue and an idea for the idea match tests.

#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/state.hpp"

namespace orvanta::test_support {

// 65 words on machine learning for network intrusion detection.
inline const std::string kIdeaAbstract =
    "Network intrusion attacks remain a growing threat to critical infrastructure and small "
    "utilities lack the staff to respond. We propose to develop a machine learning framework "
    "that detects anomalous traffic in industrial control networks using federated models. "
    "The project will evaluate the approach on benchmark datasets and a testbed. The results "
    "will improve the resilience of regional utilities and enable faster response to cyber "
    "attacks.";

// Builds a posted call with no deadline set, so nothing in it grows stale as the calendar moves
// on. A call that needs another status has to change it afterwards, as the closed one in the
// catalogue does.
inline Opportunity ideaOpportunity(std::string id, std::string title, std::string synopsis,
                                   std::string directorate = "") {
  Opportunity o;
  o.ID = std::move(id);
  o.Title = std::move(title);
  o.Synopsis = std::move(synopsis);
  o.Directorate = std::move(directorate);
  o.Sponsor = "National Science Foundation";
  o.Status = "Posted";
  o.Rolling = true;
  return o;
}

// Calls of every kind but research, as their titles and synopses read.
inline std::vector<Opportunity> callsOfEveryKind() {
  // Order and ids are both relied on: the kind reading tests take element 0 as the education call
  // and look up "mri" and "sbir" by id.
  return {
      ideaOpportunity("nrt", "NSF Research Traineeship (NRT) Program",
                      "The program supports the education and training of graduate students "
                      "through traineeships, with curriculum, mentoring and workforce "
                      "preparation."),
      ideaOpportunity("k99", "Pathway to Independence Award (K99/R00 Clinical Trial Optional)",
                      "The award supports postdoctoral researchers in a mentored career "
                      "development phase and their transition to independent positions."),
      ideaOpportunity("mri", "Major Research Instrumentation Program (MRI)",
                      "The program supports the acquisition or development of shared "
                      "instrumentation and equipment for research and research training."),
      ideaOpportunity("p30", "Diabetes Research Centers (P30 Clinical Trial Optional)",
                      "The program supports research centers that provide shared core "
                      "facilities and a hub for a multi-institution consortium."),
      ideaOpportunity("sbir", "Small Business Innovation Research Phase I (SBIR)",
                      "The program supports small businesses that bring new technologies to "
                      "market through commercialization of innovative products."),
  };
}

// Six open opportunities of different fit, plus one closed.
inline std::vector<Opportunity> ideaCatalogue() {
  // The wording is part of the test data. The route tests write readable ideas from ocean, grid,
  // market, energy and cyber, which the ocean, small business and grid calls supply, and count
  // words such as "ant" or "newt" as unknown. Rewording a synopsis, or adding an open call, can
  // change those counts and the "1 of 6" coverage message.
  return {
      ideaOpportunity("opp-cyber", "Secure and Trustworthy Cyberspace",
                      "The program supports research that addresses cybersecurity threats to "
                      "networks and critical infrastructure. Proposals that develop machine "
                      "learning methods for intrusion detection are encouraged. Projects will "
                      "evaluate new approaches using realistic datasets and testbeds.",
                      "CISE"),
      ideaOpportunity("opp-ai", "Artificial Intelligence Research Institutes",
                      "This solicitation seeks proposals that advance artificial intelligence "
                      "and machine learning for societal challenges. The institute will build a "
                      "multi-institution consortium and network of partners.",
                      "CISE"),
      ideaOpportunity("opp-edu", "Cybersecurity Education and Workforce",
                      "The program funds education and training projects that strengthen the "
                      "cybersecurity workforce. Projects that develop curriculum for students "
                      "and teachers are encouraged.",
                      "EDU"),
      ideaOpportunity("opp-ocean", "Ocean Biology and Chemistry",
                      "The program supports fundamental research on marine ecosystems, ocean "
                      "chemistry and biological oceanography. Projects should address the "
                      "processes that shape coastal habitats.",
                      "GEO"),
      ideaOpportunity("opp-sbir", "Small Business Innovation Research Phase I",
                      "Small businesses with a commercial product may apply for Phase I "
                      "support. The program seeks startups that bring a technology to market "
                      "and reach customers.",
                      "TIP"),
      ideaOpportunity("opp-grid", "Energy Grid Resilience",
                      "The program aims to advance research on resilient electric grids and "
                      "utilities. Proposals that address cyber attacks on control systems and "
                      "develop detection methods are welcome."),
      [] {
        // A lambda called on the spot, because the list takes expressions and this call needs its
        // status changed after the helper has set it to Posted.
        Opportunity closed = ideaOpportunity("opp-closed", "Closed Network Program",
                                             "A closed program about network intrusion.");
        closed.Status = "Closed";
        return closed;
      }(),
  };
}

inline State ideaState() {
  State s;
  // Must not be blank: a match is refused until a refresh of the opportunities has been recorded.
  s.LastOpportunityRefresh = "2026-03-01T08:00:00-06:00";
  s.Opportunities = ideaCatalogue();
  return s;
}

// An enabled institution, college and department with one researcher
// validated with OpenAlex today and holding two publications.
inline void addGroundingResearcher(State& s) {
  // The records are linked by id, from researcher to department, college and institution.
  // Grounding needs each link enabled; switching off any one of them makes the researcher
  // impossible to select. The assignments replace whatever lists the state held.
  s.Institutions = {{.ID = "qru", .Name = "Quarry University", .Enabled = true}};
  s.Colleges = {{.ID = "eng", .InstitutionID = "qru", .Name = "Engineering", .Enabled = true}};
  s.Departments = {{.ID = "cs", .CollegeID = "eng", .Name = "Computer Science", .Enabled = true}};
  Faculty p{.ID = "fac-1",
            .CollegeID = "eng",
            .DepartmentID = "cs",
            .Name = "Dana Reyes",
            .Research = "network security and machine learning for intrusion detection",
            .Enabled = true};
  // Grounding is refused when this reads "NO MATCH" instead.
  p.Expertise.OpenAlexValidationStatus = "MATCHED";
  // Taken from the clock so that the validation is as recent as the test run; a fixed date would
  // age.
  p.Expertise.OpenAlexValidatedAt = nowISO();
  p.Expertise.EvidenceConfidence = 77;
  // The first paper shares its subject with the idea and the second does not, so a test can tell
  // whether evidence is ranked for the idea: w1 has to come first, while the publication count is
  // still 2.
  p.Expertise.Publications = {
      {.ID = "w1",
       .Title = "Federated intrusion detection for industrial control networks",
       .Year = 2024,
       .Abstract = "Machine learning detects anomalous traffic in control networks."},
      {.ID = "w2", .Title = "Coral reef acoustics", .Year = 2019}};
  s.Faculty = {p};
}

}  // namespace orvanta::test_support

/*
 * Builds one large in-memory data set the first time it is asked for and hands every later caller
 * the same read-only object. People come first, then awards that point back at them by ID, then
 * one list holding both opportunities and signals. A single text generator feeds all of the loops.
 * A benchmark that wants to change a person has to copy the people first.
 */
#pragma once

// The population the matching benchmarks share: 2,000 enabled people with 30
// publications and 20 topics each, 5,000 ledger awards, 6,000 opportunities
// and 1,000 signals, their words drawn from a Zipf-distributed vocabulary of
// research words and made-up terms (plus concept phrases now and then).

#include <string>
#include <vector>

#include "core/state.hpp"
#include "zipf_text.hpp"

namespace bench_support {

using orvanta::ExpertiseTopic;
using orvanta::Faculty;
using orvanta::FundedProject;
using orvanta::FundedProjectFacultyRole;
using orvanta::List;
using orvanta::Opportunity;
using orvanta::PublicationEvidence;

inline constexpr int kPeople = 2000;
inline constexpr int kPublications = 30;
inline constexpr int kTopics = 20;
inline constexpr int kOpportunities = 6000;
inline constexpr int kSignals = 1000;
inline constexpr int kAwards = 5000;
inline constexpr int kMadeUpWords = 30000;

struct Population {
  std::vector<Faculty> people;
  std::vector<FundedProject> awards;
  std::vector<Opportunity> items;  // opportunities, then signals as opportunities
};

// The static local is initialised by the first call, which therefore pays for generating
// everything; call it before timing starts. Being inside an inline function, it is one object for
// the whole program.
inline const Population& population() {
  static const Population p = [] {
    Population pop;
    TextGenerator gen(kMadeUpWords);
    // People cycle through the five entries, so each department gets 400 of the 2,000.
    const std::vector<std::string> departments = {"qru-eng-cse", "qru-eng-ece", "qru-eng-cee",
                                                  "qru-eng-mie", "dept-other"};
    for (int i = 0; i < kPeople; ++i) {
      Faculty f{.ID = "fac-" + std::to_string(i),
                .DepartmentID = departments[i % departments.size()],
                .Name = "Person " + std::to_string(i),
                .Research = gen.text(40),
                .Enabled = true};
      f.Expertise.Status = "VERIFIED";
      f.Expertise.OpenAlexAuthorID = "A" + std::to_string(i);
      f.Expertise.Topics = List<ExpertiseTopic>{};
      for (int t = 0; t < kTopics; ++t) {
        // IDs are numbered across all people so that none repeat: person 3, topic 5 is T65.
        // Dividing by 10.0 keeps the weight fractional, giving 0.0 to 0.9 twice per person.
        f.Expertise.Topics.push_back({.ID = "T" + std::to_string(i * kTopics + t),
                                      .Name = gen.text(3),
                                      .Subfield = gen.text(2),
                                      .Field = gen.text(1),
                                      .Domain = gen.text(2),
                                      .Weight = (t % 10) / 10.0,
                                      .Source = "openalex"});
      }
      f.Expertise.Publications = List<PublicationEvidence>{};
      for (int k = 0; k < kPublications; ++k) {
        // Person 2, publication 4 is W64. Years run from 2015 to 2024, three publications in each.
        f.Expertise.Publications.push_back({.ID = "W" + std::to_string(i * kPublications + k),
                                            .Title = gen.text(10),
                                            .Year = 2015 + k % 10,
                                            .Abstract = gen.text(150),
                                            .TopicNames = {gen.text(3), gen.text(3)},
                                            .Source = "openalex"});
      }
      pop.people.push_back(std::move(f));
    }
    for (int a = 0; a < kAwards; ++a) {
      FundedProject award{.ID = "award-" + std::to_string(a),
                          .Title = gen.text(10),
                          .Sponsor = a % 3 == 0 ? "National Science Foundation" : "DOE",
                          .Program = gen.text(2),
                          .AwardNumber = std::to_string(2400000 + a),
                          .AwardAmount = 100000 + a,
                          .Status = "Active",
                          .Source = "NSF Award Search"};
      award.Faculty = List<FundedProjectFacultyRole>{};
      // Awards carry one, two or three people in turn, 9,999 roles in all. Each is picked
      // independently, so one award can name the same person twice.
      for (int k = 0; k < 1 + a % 3; ++k)
        award.Faculty.push_back({.FacultyID = "fac-" + std::to_string(gen.pick(kPeople))});
      pop.awards.push_back(std::move(award));
    }
    for (int o = 0; o < kOpportunities; ++o) {
      // The number repeats every 1,200 opportunities, while the ID stays unique: opp-401 is "NSF
      // 25-501", and so is opp-1601. Even ones have an empty directorate.
      pop.items.push_back(
          {.ID = "opp-" + std::to_string(o),
           .Title = gen.text(10),
           .Sponsor = "NSF",
           .Number = "NSF " + std::to_string(20 + o % 6) + "-" + std::to_string(500 + o % 400),
           .Synopsis = gen.text(300),
           .Directorate = o % 2 ? "Engineering" : ""});
    }
    // Signals take indexes 6000 to 6999 and are given only a title and synopsis, with no ID.
    for (int s = 0; s < kSignals; ++s)
      pop.items.push_back({.Title = gen.text(12), .Synopsis = gen.text(60)});
    return pop;
  }();
  return p;
}

}  // namespace bench_support

#pragma once

// The small scholarly world the verification tests share: Gulf Tech in the
// hierarchy and at OpenAlex, Ana Diaz known to OpenAlex (two works, one with
// a topic) and to Crossref (three works at Gulf Tech), nobody else known.

#include <string>
#include <utility>

#include "core/state.hpp"
#include "support/fake_crossref.hpp"
#include "support/fake_openalex.hpp"

namespace orvanta::test_support {

inline const oaInstitution kGulfTech{.ID = fake::FakeOpenAlex::uri("I7"),
                                     .DisplayName = "Gulf Tech",
                                     .CountryCode = "US",
                                     .Type = "education",
                                     .HomepageURL = "https://www.gulf.edu/"};

inline oaTopic lasersTopic() {
  return {.ID = fake::FakeOpenAlex::uri("T9"),
          .DisplayName = "Lasers",
          .Score = 0.9,
          .Subfield = {.DisplayName = "Optics"},
          .Field = {.DisplayName = "Physics"},
          .Domain = {.DisplayName = "Physical Sciences"}};
}

// A titled 2025 work by the person at Gulf Tech's physics department.
inline crWork crossrefWorkBy(std::string given, std::string family, int i) {
  crWork w{.DOI = "10.5/" + family + std::to_string(i), .Published = {2025}};
  w.Title.push_back("Beam study " + std::to_string(i));
  crAuthor a{.Given = std::move(given), .Family = std::move(family)};
  a.Affiliation.push_back(crAffiliation{.Name = "Department of Physics, Gulf Tech"});
  w.Author.push_back(std::move(a));
  return w;
}

inline void fillGulfTechWorld(fake::FakeOpenAlex& openalex, fake::FakeCrossref& crossref) {
  openalex.addInstitution(kGulfTech);
  openalex.addAuthor(
      oaAuthor{.ID = fake::FakeOpenAlex::uri("A1"),
               .DisplayName = "Ana Diaz",
               .WorksCount = 30,
               .LastKnownInstitutions = {kGulfTech}},
      {oaWork{.ID = fake::FakeOpenAlex::uri("W1"),
              .Title = "Lasers",
              .PublicationYear = 2025,
              .Topics = {lasersTopic()}},
       oaWork{.ID = fake::FakeOpenAlex::uri("W2"), .Title = "Optics", .PublicationYear = 2024}});
  for (int i = 0; i < 3; ++i) crossref.addWork(crossrefWorkBy("Ana", "Diaz", i));
}

// Gulf Tech, its college of science and department of physics.
inline void addGulfTechHierarchy(State& s) {
  s.Institutions.push_back(Institution{
      .ID = "gulf", .Name = "Gulf Tech", .RootURL = "https://gulf.edu/", .Enabled = true});
  s.Colleges.push_back(
      College{.ID = "sci", .InstitutionID = "gulf", .Name = "Science", .Enabled = true});
  s.Departments.push_back(
      Department{.ID = "phys", .CollegeID = "sci", .Name = "Physics", .Enabled = true});
}

// A person of Gulf Tech's physics department, enabled.
inline Faculty gulfPerson(std::string id, std::string name) {
  return Faculty{.ID = std::move(id),
                 .CollegeID = "sci",
                 .DepartmentID = "phys",
                 .Name = std::move(name),
                 .Enabled = true};
}

}  // namespace orvanta::test_support

#pragma once

// An App with a small roster at Gulf Tech, OpenAlex and Crossref faked on
// local servers, and the clock pinned: Ana Diaz is known to both providers,
// nobody else is.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/api_keys.hpp"
#include "core/app.hpp"
#include "core/jobs.hpp"
#include "core/services.hpp"
#include "expertise/clock_fixture.hpp"
#include "expertise/crossref_client.hpp"
#include "expertise/openalex_client.hpp"
#include "support/fake_crossref.hpp"
#include "support/fake_openalex.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace orvanta::test_support {

using namespace std::chrono_literals;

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

inline crWork crossrefWorkBy(std::string given, std::string family, int i) {
  crWork w{.DOI = "10.5/" + family + std::to_string(i), .Published = {2025}};
  w.Title.push_back("Beam study " + std::to_string(i));
  crAuthor a{.Given = std::move(given), .Family = std::move(family)};
  a.Affiliation.push_back(crAffiliation{.Name = "Department of Physics, Gulf Tech"});
  w.Author.push_back(std::move(a));
  return w;
}

class ScholarlyWorld : public PinnedClock {
 protected:
  void SetUp() override {
    PinnedClock::SetUp();
    ASSERT_TRUE(setServiceOriginForTesting(Service::OpenAlex, oaServer.origin()));
    ASSERT_TRUE(setServiceOriginForTesting(Service::Crossref, crServer.origin()));
    setConfiguredKey(ApiKey::OpenAlex, "k-runs");
    setOpenAlexWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    resetCrossrefPacingForTesting();
    setCrossrefPacingIntervalForTesting(1ms);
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
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    app.state.Institutions = {
        Institution{.ID = "gulf", .Name = "Gulf Tech", .RootURL = "https://gulf.edu/"}};
    app.state.Colleges = {College{.ID = "sci", .InstitutionID = "gulf", .Name = "Science"}};
    app.state.Departments = {Department{.ID = "phys", .CollegeID = "sci", .Name = "Physics"}};
  }
  void TearDown() override {
    EXPECT_TRUE(waitForJobThreads(10s));
    setOpenAlexWaitForTesting({});
    setConfiguredKey(ApiKey::OpenAlex, "");
    resetCrossrefPacingForTesting();
    resetServiceSettingsForTesting();
    PinnedClock::TearDown();
  }

  static Faculty person(std::string id, std::string name) {
    return Faculty{.ID = std::move(id),
                   .CollegeID = "sci",
                   .DepartmentID = "phys",
                   .Name = std::move(name),
                   .Enabled = true};
  }
  void setPeople(std::vector<Faculty> people) {
    std::unique_lock lock(app.mu);
    app.state.Faculty = std::move(people);
  }
  void edit(const std::function<void(State&)>& change) {
    std::unique_lock lock(app.mu);
    change(app.state);
  }
  State state() {
    std::shared_lock lock(app.mu);
    return app.state;
  }
  Progress progress() {
    std::shared_lock lock(app.mu);
    return app.progress;
  }
  const Faculty& personIn(const State& s, std::string_view id) {
    for (const Faculty& f : s.Faculty) {
      if (f.ID == id) return f;
    }
    ADD_FAILURE() << "no person " << id;
    static const Faculty none;
    return none;
  }
  // Waits until the job slot is free again, end and save included.
  void waitForJobEnd() {
    ASSERT_TRUE(waitForJobThreads(10s));
    EXPECT_FALSE(progress().Running);
  }
  // Holds the institution lookups for a moment, so a test can act while a
  // job is between its snapshot and its provider steps.
  void holdInstitutionLookups() {
    fake::FakeReply held = fake::FakeReply::text("held", 404);
    held.delay = 400ms;
    oaServer.get("/institutions", held);
    oaServer.clearRequests();
  }
  // Waits until a request whose path begins with prefix has arrived.
  void waitForRequestTo(const fake::FakeServer& server, std::string_view prefix) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (requestsTo(server, prefix) == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "no request to " << prefix;
      std::this_thread::sleep_for(1ms);
    }
  }
  // Requests whose path begins with prefix.
  static int requestsTo(const fake::FakeServer& server, std::string_view prefix) {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path.starts_with(prefix) ? 1 : 0;
    return n;
  }

  TempDir dir;
  fake::FakeServer oaServer;
  fake::FakeOpenAlex openalex{oaServer};
  fake::FakeServer crServer;
  fake::FakeCrossref crossref{crServer};
  App app;
};

}  // namespace orvanta::test_support

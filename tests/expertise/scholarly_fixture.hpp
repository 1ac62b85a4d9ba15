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
#include "support/scholarly_world.hpp"
#include "support/temp_dir.hpp"

namespace orvanta::test_support {

using namespace std::chrono_literals;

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
    fillGulfTechWorld(openalex, crossref);
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    addGulfTechHierarchy(app.state);
  }
  void TearDown() override {
    EXPECT_TRUE(waitForJobThreads(60s));
    setOpenAlexWaitForTesting({});
    setConfiguredKey(ApiKey::OpenAlex, "");
    resetCrossrefPacingForTesting();
    resetServiceSettingsForTesting();
    PinnedClock::TearDown();
  }

  static Faculty person(std::string id, std::string name) {
    return gulfPerson(std::move(id), std::move(name));
  }
  // A cancel as the page sends it.
  void cancelLikeThePage() {
    Request req;
    req.method = "POST";
    Reply reply;
    handleCancelWork(app, req, reply);
    ASSERT_EQ(reply.status, 200);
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
    ASSERT_TRUE(waitForJobThreads(60s));
    EXPECT_FALSE(progress().Running);
  }
  // Holds the institution lookups until oaServer.release(), so a test can
  // act while a job is between its snapshot and its provider steps.
  void holdInstitutionLookups() {
    fake::FakeReply held = fake::FakeReply::text("held", 404);
    held.held = true;
    oaServer.get("/institutions", held);
    oaServer.clearRequests();
  }
  // Waits until a request whose path begins with prefix has arrived.
  void waitForRequestTo(const fake::FakeServer& server, std::string_view prefix) {
    const auto end = std::chrono::steady_clock::now() + 60s;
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

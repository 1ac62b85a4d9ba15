/*
 * Loads an app from a temporary directory, registers its routes and lets a test drive them in
 * process. A typical test builds records with the free functions, installs them with setLedger,
 * sends requests through call or deleteProject, then inspects the outcome with read, card or
 * progress. The helpers that touch the app's state or progress take app->mu themselves, except
 * find, which relies on its caller's lock.
 */
#pragma once

// An App for the funded refresh and ledger editing tests: three people of
// the home university's engineering college, ledger records of each source
// scoped to the home university, and the route table.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "app/load_app.hpp"
#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/router.hpp"
#include "funding/spa_summary.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta::test_support {

inline FundedProjectFacultyRole fundedLink(std::string id, std::string name) {
  return {.FacultyID = std::move(id),
          .FacultyName = std::move(name),
          .Role = "PI",
          .Confidence = 99,
          .MatchBasis = "name at recipient"};
}

// A record without durable identity: its link has no source person id.
inline FundedProject fundedRecord(std::string source, std::string externalID,
                                  std::vector<FundedProjectFacultyRole> links,
                                  std::int64_t amount = 100000) {
  FundedProject p;
  // Copies of externalID, and the comparison with source below, must come before both strings are
  // moved into the record.
  p.ID = externalID;
  p.Title = "Award " + externalID;
  p.Sponsor = source == "NIH RePORTER" ? "NIH" : "NSF";
  p.AwardNumber = externalID;
  p.AwardAmount = amount;
  p.Organization = "QRU";
  p.Source = std::move(source);
  p.SourceExternalID = std::move(externalID);
  p.Faculty = std::move(links);
  return p;
}

// nsfRecord(3) has ID "N3" and links to Ada; a person other than "ada" gets the name Alan Turing
// whatever the id.
inline FundedProject nsfRecord(int i, std::string person = "ada") {
  return fundedRecord("NSF Award Search", "N" + std::to_string(i),
                      {fundedLink(person, person == "ada" ? "Ada Lovelace" : "Alan Turing")});
}
inline FundedProject nihRecord(int i) {
  return fundedRecord("NIH RePORTER", "H" + std::to_string(i), {fundedLink("alan", "Alan Turing")});
}
inline FundedProject workbookRecord(std::string id) {
  FundedProject p = fundedRecord(kSPAWorkbookSource, id, {fundedLink("grace", "Grace Hopper")});
  // Only ID gets the prefix: for "7" it is "spa_7" while SourceExternalID stays "7", so find needs
  // the prefixed form.
  p.ID = "spa_" + id;
  return p;
}

class FundedWorld {
 public:
  FundedWorld() {
    app = loadAppFrom({dir.str(), "", ""});
    // Reads online on each probe, so a test can cut the connection after construction. Capturing
    // this means the world must stay at its address.
    app->internetProbe = [this](const Context&) { return ProbeVerdict{online, "cable out"}; };
    registerRoutes(*app, router, [] {});
    std::unique_lock lock(app->mu);
    app->state.Faculty = {
        Faculty{.ID = "ada", .CollegeID = "qru-eng", .Name = "Ada Lovelace", .Enabled = true},
        Faculty{.ID = "alan", .CollegeID = "qru-eng", .Name = "Alan Turing", .Enabled = true},
        Faculty{.ID = "grace", .CollegeID = "qru-eng", .Name = "Grace Hopper", .Enabled = true}};
    app->state.FundedProjects = List<FundedProject>::emptyValue();
  }

  Reply call(std::string method, std::string path, std::string body = "") {
    return callRoute(router, std::move(method), std::move(path), std::move(body));
  }
  Reply deleteProject(std::string id) {
    Request req;
    req.method = "DELETE";
    req.path = "/api/funded-project";
    req.query.emplace("id", std::move(id));
    Reply reply;
    router.dispatch(req, reply);
    return reply;
  }
  void setLedger(std::vector<FundedProject> ledger) {
    std::unique_lock lock(app->mu);
    app->state.FundedProjects = std::move(ledger);
  }
  // Holds the shared lock while f runs, so f must not call setLedger, which wants the same mutex
  // exclusively. The plain auto return copies a returned reference, but a returned pointer would
  // outlive the lock.
  template <class F>
  auto read(F&& f) {
    std::shared_lock lock(app->mu);
    return f(std::as_const(app->state));
  }
  // Takes no lock: call it inside read with the state given there. The pointer refers into that
  // ledger and dangles once setLedger replaces it.
  const FundedProject* find(const State& s, std::string_view id) {
    for (const FundedProject& p : s.FundedProjects) {
      if (p.ID == id) return &p;
    }
    return nullptr;
  }
  // An unknown id yields a default-constructed card, not a failure.
  FundedProjectSourceHealth card(std::string_view id) {
    return read([&](const State& s) {
      for (const auto& c : s.FundedProjectSources) {
        if (c.ID == id) return c;
      }
      return FundedProjectSourceHealth{};
    });
  }
  Progress progress() {
    std::shared_lock lock(app->mu);
    return app->progress;
  }

  // Destruction runs in reverse order, so the router goes first, then the app, and the directory
  // outlives both.
  TempDir dir;
  std::unique_ptr<App> app;
  Router router;
  bool online = true;
};

}  // namespace orvanta::test_support

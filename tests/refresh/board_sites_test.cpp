// The Board of Regents row through a whole refresh pass and the retry that
// follows, with each of the Board's three sites answering alone in every way
// a site may while the other two list their calls. A site decides only for
// its own calls: pages that hold none and do not say that nothing is open
// keep that site's calls current with the user's marks, the row a warning
// offered for a retry and the refresh partial; calls read with their dates
// all gone by, or a site saying that nothing is open, close them.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canned_refresh.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "refresh/retry.hpp"
#include "refresh/source_health.hpp"
#include "sources/bor_sources.hpp"
#include "support/fake_server.hpp"

namespace orvanta::board_sites_test {
namespace {

using fake::FakeReply;
using fake::FakeServer;
using refresh_test::findRow;
using refresh_test::markByUser;
using refresh_test::recordFaults;
using refresh_test::RefreshWorld;
using refresh_test::rowRetryFaults;

// How one site answers in a cell of the test. Only the last two values close the site's calls;
// after the others they must stay current.
enum class SiteAnswer {
  Empty,
  NoCalls,
  CutInTransfer,
  ServerError,
  TooManyThen200,
  Closed,
  NoneOpen
};

// The test walks this list, so a new answer must be added here as well as to the enum, answerName
// and seedReply. closesItsCalls treats a value it does not name as one that keeps the calls.
constexpr SiteAnswer kSiteAnswers[] = {SiteAnswer::Empty,          SiteAnswer::NoCalls,
                                       SiteAnswer::CutInTransfer,  SiteAnswer::ServerError,
                                       SiteAnswer::TooManyThen200, SiteAnswer::Closed,
                                       SiteAnswer::NoneOpen};

const char* answerName(SiteAnswer a) {
  switch (a) {
    case SiteAnswer::Empty:
      return "200 empty";
    case SiteAnswer::NoCalls:
      return "200 without calls";
    case SiteAnswer::CutInTransfer:
      return "cut in transfer";
    case SiteAnswer::ServerError:
      return "500";
    case SiteAnswer::TooManyThen200:
      return "429 then 200";
    case SiteAnswer::Closed:
      return "calls closed, read with their dates";
    case SiteAnswer::NoneOpen:
      return "saying nothing is open";
  }
  return "";
}

bool closesItsCalls(SiteAnswer a) { return a == SiteAnswer::Closed || a == SiteAnswer::NoneOpen; }

std::string html(std::string_view body) {
  return "<html><body>" + std::string(body) + "</body></html>";
}

// One of the Board's sites: its seed pages, and the page that lists its call.
struct Site {
  Service service;
  const char* name;
  // Paths without the origin, in the order of borDiscoverySeeds. The first carries the call, and
  // the list must not be empty, as priorCalls takes its front.
  std::vector<std::string> seeds;
  std::string callTitle;
};

std::vector<Site> boardSites() {
  std::vector<Site> sites = {
      {Service::BorBoard, "research-programs site", {}, "Coastal Resilience Seed Grants"},
      {Service::BorAlliance, "BVMDA site", {}, "Materials Discovery Pilot Grants"},
      {Service::BorNasaEpscor, "NASA EPSCoR site", {}, "Lunar Dust Instrument Grants"},
  };
  for (const std::string& url : borDiscoverySeeds()) {
    for (Site& site : sites) {
      // The slash added in the comparison keeps an origin from matching a longer host name that
      // begins alike; substr then leaves that slash at the start of the path.
      const std::string origin = serviceOrigin(site.service);
      if (url.starts_with(origin + "/")) site.seeds.push_back(url.substr(origin.size()));
    }
  }
  return sites;
}

// Open and expired pages share this heading and text and differ only in the dates, so it is the
// date alone that closes a call.
std::string callSection(const Site& site, std::string_view dates) {
  return fmt::format("<h3>{}</h3><p>Funding for new research. {}</p>", site.callTitle, dates);
}

std::string listingPage(const Site& site) {
  return html(callSection(site, "Proposals due October 15, 2026."));
}

// The answer of every seed page of a site; the first seed lists its call.
FakeReply seedReply(const Site& site, std::size_t seed, SiteAnswer a) {
  switch (a) {
    case SiteAnswer::Empty:
      return FakeReply::text("");
    case SiteAnswer::NoCalls:
      return FakeReply::text(
          html("<h1>Welcome</h1><p>We support research across the state.</p>"
               "<a href=\"/about/\">About us</a>"));
    case SiteAnswer::CutInTransfer: {
      FakeReply cut = FakeReply::text(listingPage(site));
      // The transfer breaks halfway through a page that does list the call, so what arrived must
      // not be taken as the site's full answer.
      cut.cutAfter = cut.body.size() / 2;
      return cut;
    }
    case SiteAnswer::ServerError:
      return FakeReply::text(html("<p>Service unavailable</p>"), 500);
    case SiteAnswer::TooManyThen200:
      return FakeReply::text(html("<p>Slow down</p>"), 429);
    case SiteAnswer::Closed:
      // Only the first seed shows the expired call. The other pages hold neither a call nor a
      // statement that nothing is open, and must not stop the site from closing it.
      return FakeReply::text(seed == 0
                                 ? html(callSection(site, "Proposals were due January 5, 2026."))
                                 : html("<p>Programme overview.</p>"));
    case SiteAnswer::NoneOpen:
      return FakeReply::text(html("<p>There are no open funding opportunities at this time.</p>"));
  }
  return FakeReply::text("");
}

FakeReply healthyReply(const Site& site, std::size_t seed) {
  return FakeReply::text(seed == 0 ? listingPage(site) : html("<p>Programme overview.</p>"));
}

class BoardSites : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock stands between the expired and the coming due dates of the pages, so the outcome
    // does not depend on the day of the run. The origins point to the fake servers before the
    // world is built.
    clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
    sites_ = boardSites();
    for (const Site& site : sites_) {
      servers_[site.service] = std::make_unique<FakeServer>();
      setServiceOriginForTesting(site.service, servers_[site.service]->origin());
    }
    world_ = std::make_unique<RefreshWorld>();
  }
  // The world goes before the servers its fetches reach, and then the origins and the clock are
  // put back for later tests.
  void TearDown() override {
    world_.reset();
    servers_.clear();
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  static RefreshCollectors boardLive() {
    RefreshCollectors c = refresh_test::cannedCollectors();
    // The capture copies the canned collector before the assignment replaces it; calling through
    // c.directSource instead would make the lambda call itself. Only the Board's row takes the
    // real collector, which reaches the fake servers.
    c.directSource = [canned = c.directSource](Fetcher& f, const SourceHealth& r) {
      return r.ID == "belvarnia-bor" ? collectDirectSource(f, r) : canned(f, r);
    };
    return c;
  }

  void serveHealthy(const Site& site) {
    for (std::size_t i = 0; i < site.seeds.size(); ++i)
      servers_.at(site.service)->get(site.seeds[i], healthyReply(site, i));
  }

  void serve(const Site& site, SiteAnswer a) {
    for (std::size_t i = 0; i < site.seeds.size(); ++i) {
      FakeServer& server = *servers_.at(site.service);
      if (a == SiteAnswer::TooManyThen200) {
        // The first request to a seed gets 429 and the next one the healthy page, so the refresh
        // meets the refusal and the retry finds the listing.
        server.onSequence("GET", site.seeds[i], {seedReply(site, i, a), healthyReply(site, i)});
      } else {
        server.get(site.seeds[i], seedReply(site, i, a));
      }
    }
  }

  // Each site's call as the user held it: current and marked.
  std::vector<Opportunity> priorCalls(const SourceHealth& row) const {
    std::vector<Opportunity> calls;
    for (const Site& site : sites_) {
      const std::string url = serviceURL(site.service, site.seeds.front());
      // The real parser builds these from the healthy page under the site's redirected address, so
      // they are the records a healthy pass would read there.
      for (Opportunity& o : parseBORFundingPage(url, listingPage(site), clock::now(), row)) {
        markByUser(o, "board");
        calls.push_back(std::move(o));
      }
    }
    return calls;
  }

  std::vector<Site> sites_;
  std::map<Service, std::unique_ptr<FakeServer>> servers_;
  std::unique_ptr<RefreshWorld> world_;
};

// What went wrong with the row and the prior calls after a step.
std::vector<std::string> faults(const State& s, const std::vector<Opportunity>& prior,
                                std::string_view closedTitle, bool offered) {
  // An empty closedTitle expects every prior call to be current; otherwise the call of that title
  // must be closed. The calls of all the sites are checked, so a site that affects another's call
  // is caught.
  std::vector<std::string> found = rowRetryFaults(s, "belvarnia-bor", offered);
  for (const Opportunity& before : prior) {
    for (std::string& f : recordFaults(s, before, before.Title != closedTitle))
      found.push_back(std::move(f));
  }
  return found;
}

// Runs 3 sites by 7 answers, 21 cells, on one world. Faults are gathered rather than ending the
// run, so the report shows which sites and answers fail together.
TEST_F(BoardSites, EachSiteDecidesOnlyForItsOwnCalls) {
  const RefreshCollectors collectors = boardLive();
  std::vector<std::string> all;
  std::map<std::string, int> faultyCells;  // by site
  int cells = 0;
  for (const Site& alone : sites_) {
    for (SiteAnswer a : kSiteAnswers) {
      ++cells;
      // Servers and world live on between cells, so the answers of the cell before are replaced
      // first; the site under test then gets its own answer on top.
      for (const Site& site : sites_) serveHealthy(site);
      serve(alone, a);
      const std::vector<Opportunity> prior = priorCalls(*findRow(world_->state(), "belvarnia-bor"));
      world_->setOpportunities(prior);
      world_->refresh(collectors);

      std::vector<std::string> cell;
      // A closing answer must close just this site's call and offer no retry. Any other answer
      // must close nothing and leave the row offered.
      const bool closes = closesItsCalls(a);
      for (const std::string& f :
           faults(world_->state(), prior, closes ? alone.callTitle : "", !closes))
        cell.push_back("refresh: " + f);
      if (!closes) {
        // The site recovers before the retry. After a 429 the healthy page is already next in the
        // sequence, so nothing has to be served anew.
        if (a != SiteAnswer::TooManyThen200) serveHealthy(alone);
        (void)retryFailedDirectOpportunitySources(world_->app(), Context::background(),
                                                  opportunityFailedSourceIDs(world_->state()),
                                                  collectors);
        // After the retry all prior calls must be current and the row no longer offered.
        for (const std::string& f : faults(world_->state(), prior, "", false))
          cell.push_back("retry: " + f);
      }
      if (cell.empty()) continue;
      ++faultyCells[alone.name];
      all.push_back(fmt::format("{} | {}: {}", alone.name, answerName(a), fmt::join(cell, "; ")));
    }
  }
  EXPECT_TRUE(all.empty()) << all.size() << " faulty cells of " << cells << " ("
                           << fmt::format("{}", fmt::join(faultyCells, ", ")) << "):\n"
                           << fmt::format("{}", fmt::join(all, "\n"));
}

}  // namespace
}  // namespace orvanta::board_sites_test

// Every built-in funder row through a whole refresh pass, against every kind
// of page its site may answer. Only the sponsor's word confirms that nothing
// is open: a page that says so, or calls that were read and had closed. A
// page that says nothing (no body, or no call at all) keeps the row's prior
// records current with their marks and leaves the row to "Retry failed
// sources", as an error does; and the refresh is never "COMPLETE" while such
// a row is in it.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canned_refresh.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "sources/bor_sources.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using fake::FakeReply;
using fake::FakeServer;
using refresh_test::findRecord;
using refresh_test::findRow;
using refresh_test::RefreshWorld;

enum class PageKind { Empty, NoCall, AllClosed, NoOpenCycle, ServerError, CutBody };

constexpr PageKind kPageKinds[] = {PageKind::Empty,       PageKind::NoCall,
                                   PageKind::AllClosed,   PageKind::NoOpenCycle,
                                   PageKind::ServerError, PageKind::CutBody};

const char* kindName(PageKind k) {
  switch (k) {
    case PageKind::Empty:
      return "200 empty";
    case PageKind::NoCall:
      return "200 without any call";
    case PageKind::AllClosed:
      return "200 with every call closed";
    case PageKind::NoOpenCycle:
      return "200 saying nothing is open";
    case PageKind::ServerError:
      return "500";
    case PageKind::CutBody:
      return "cut mid-body";
  }
  return "";
}

// How a row's collector reads its site.
enum class Shape {
  Crawl,          // the landing page's call links
  ExplicitZero,   // a closed-cycle sentence, else the crawl
  Catalog,        // dated call cards, else a closed sentence, else the crawl
  StatusCatalog,  // cards marked open or rolling
  Amazon,
  Knight,
  Schmidt,
  Meta,
  Microsoft,
  Sloan,
  Board,
};

struct FunderRow {
  const char* id;
  Service service;
  Shape shape;
  const char* noOpenCycle;  // how its first page says that nothing is open
};

const FunderRow kFunderRows[] = {
    {"darpa", Service::Darpa, Shape::Crawl,
     "<p>There are no open funding opportunities at this time.</p>"},
    {"onr", Service::Onr, Shape::Crawl, "<p>ONR is not accepting proposals at this time.</p>"},
    {"rwfj", Service::Rwjf, Shape::Crawl, "<p>All calls for proposals are currently closed.</p>"},
    {"google", Service::GoogleResearch, Shape::Crawl,
     "<p>There are no open programs right now.</p>"},
    {"moore", Service::Moore, Shape::ExplicitZero,
     "<p>The foundation does not accept unsolicited proposals.</p>"},
    {"iarpa", Service::Iarpa, Shape::ExplicitZero,
     "<p>There are no open R&amp;D opportunities at this time.</p>"},
    {"nvidia", Service::Nvidia, Shape::ExplicitZero,
     "<p>The program is not currently accepting new applications.</p>"},
    {"nasa", Service::NasaNspires, Shape::Catalog,
     "<p>We are not accepting proposals at this time.</p>"},
    {"arpae", Service::ArpaE, Shape::Catalog, "<p>There are no open funding opportunities.</p>"},
    {"doe-science", Service::DoeScience, Shape::Catalog,
     "<p>All funding opportunities are currently closed.</p>"},
    {"simons", Service::Simons, Shape::StatusCatalog,
     "<h2>Funding Opportunities</h2><p>There are currently no open calls for applications.</p>"},
    {"amazon", Service::AmazonScience, Shape::Amazon, "<p>Spring 2026: Closed</p>"},
    {"knight", Service::Knight, Shape::Knight, ""},
    {"schmidt", Service::Schmidt, Shape::Schmidt,
     "<p>There are no current open calls at this time.</p>"},
    {"meta", Service::MetaAI, Shape::Meta,
     "<h2>Open Proposals</h2><p>There are no open proposals at this time.</p>"},
    {"microsoft", Service::Microsoft, Shape::Microsoft,
     "<p>Our academic programs are not accepting applications at this time.</p>"},
    {"sloan", Service::Sloan, Shape::Sloan,
     "<p>The Foundation does not currently have any open calls.</p>"},
    {"belvarnia-bor", Service::BorBoard, Shape::Board,
     "<p>There are no open funding opportunities at this time.</p>"},
};

constexpr Service kSiteServices[] = {
    Service::Darpa,         Service::Onr,       Service::ArpaE,          Service::DoeScience,
    Service::NasaNspires,   Service::Iarpa,     Service::Simons,         Service::Sloan,
    Service::Schmidt,       Service::Moore,     Service::Rwjf,           Service::Knight,
    Service::AmazonScience, Service::Microsoft, Service::GoogleResearch, Service::MetaAI,
    Service::Nvidia,        Service::BorBoard,  Service::BorAlliance,    Service::BorNasaEpscor,
};

// What the pass makes of a row's answer. Rows whose collectors name no
// closed cycle in words the refresh recognises (Schmidt, Meta, Microsoft,
// Sloan) keep their prior records whatever their pages say. The Board's
// collector never fails outright: it falls back on its built-in schedule.
struct Expected {
  const char* status;
  bool kept;  // the prior records stay current and the row awaits a retry
};

bool confirmsClosure(Shape s) {
  return s != Shape::Schmidt && s != Shape::Meta && s != Shape::Microsoft && s != Shape::Sloan;
}

// A confirmed answer that does not say why the inventory shrank ("the calls
// read had closed", "the challenge is closed") still meets the guard against
// a suspicious drop once three or more current calls were stored.
bool unexplainedReduction(Shape s, PageKind k) {
  if (k == PageKind::NoOpenCycle) return s == Shape::Knight;
  return s == Shape::Crawl || s == Shape::ExplicitZero || s == Shape::Catalog || s == Shape::Amazon;
}

Expected expected(const FunderRow& r, PageKind k, int n) {
  switch (k) {
    case PageKind::ServerError:
    case PageKind::CutBody:
      return {r.shape == Shape::Board ? "WARNING" : "ERROR", true};
    case PageKind::AllClosed:
    case PageKind::NoOpenCycle:
      if (!confirmsClosure(r.shape) || (n > 2 && unexplainedReduction(r.shape, k)))
        return {"WARNING", true};
      return {"OK", false};
    case PageKind::Empty:
    case PageKind::NoCall:
      break;
  }
  return {"WARNING", true};
}

// ---- the pages

constexpr const char* kPastDue = "Proposals were due January 5, 2026.";
constexpr const char* kKnightPolicy =
    "<p>Rather than maintaining an always-open application process, from time to time, we issue "
    "open calls.</p>";

std::string page(std::string_view body) {
  return "<html><body>" + std::string(body) + "</body></html>";
}

// A page with no call on it: a funder's site between redesigns.
std::string navigationPage() {
  return page(
      "<h1>Welcome</h1><p>We support research and education across many fields.</p>"
      "<a href=\"/about\">About us</a> <a href=\"/contact\">Contact</a>");
}

std::string closedCallPage(std::string_view title) {
  return page(fmt::format("<h1>{}</h1><p>{}</p>", title, kPastDue));
}

constexpr const char* kClosedCallLink =
    "<h1>Opportunities</h1><a href=\"/calls/closed\">Funding opportunity: Coastal Sensing</a>";

struct PageAt {
  Service service;
  std::string path;
};

class FunderSites {
 public:
  FunderSites() {
    for (Service s : kSiteServices) {
      servers_[s] = std::make_unique<FakeServer>();
      setServiceOriginForTesting(s, servers_[s]->origin());
    }
  }

  void serve(const PageAt& at, FakeReply reply) { servers_.at(at.service)->get(at.path, reply); }
  void serve(const PageAt& at, std::string_view html) { serve(at, FakeReply::text(page(html))); }

  // The pages a row's collector reads before following any link.
  static std::vector<PageAt> fixedPages(const FunderRow& r, const SourceHealth& row) {
    if (r.shape == Shape::Board) return boardSeeds();
    std::vector<PageAt> pages{{r.service, row.URL.substr(serviceOrigin(r.service).size())}};
    if (r.shape == Shape::Knight) pages.push_back({r.service, "/knight-cities-challenge/"});
    if (r.shape == Shape::Sloan) {
      pages.push_back({r.service, "/grants/apply"});
      pages.push_back({r.service, "/fellowships/apply-2"});
    }
    return pages;
  }

  void serveKind(const FunderRow& r, const SourceHealth& row, PageKind kind) {
    const std::vector<PageAt> pages = fixedPages(r, row);
    for (const PageAt& at : pages) serve(at, replyOfKind(kind));
    if (kind == PageKind::AllClosed) serveClosedCalls(r, pages);
    if (kind == PageKind::NoOpenCycle) serveNoOpenCycle(r, pages);
  }

 private:
  static std::vector<PageAt> boardSeeds() {
    std::vector<PageAt> pages;
    for (const std::string& url : borDiscoverySeeds()) {
      for (Service s : {Service::BorBoard, Service::BorAlliance, Service::BorNasaEpscor}) {
        const std::string origin = serviceOrigin(s);
        if (url.starts_with(origin + "/")) pages.push_back({s, url.substr(origin.size())});
      }
    }
    return pages;
  }

  static FakeReply replyOfKind(PageKind kind) {
    switch (kind) {
      case PageKind::Empty:
        return FakeReply::text("");
      case PageKind::ServerError:
        return FakeReply::text(page("<p>Service unavailable</p>"), 500);
      case PageKind::CutBody: {
        FakeReply cut = FakeReply::text(navigationPage());
        cut.cutAfter = cut.body.size() / 2;
        return cut;
      }
      default:
        return FakeReply::text(navigationPage());
    }
  }

  // Calls that the site still shows, each past its deadline.
  void serveClosedCalls(const FunderRow& r, const std::vector<PageAt>& pages) {
    const PageAt& first = pages.front();
    const PageAt closedCall{r.service, "/calls/closed"};
    switch (r.shape) {
      case Shape::Crawl:
      case Shape::ExplicitZero:
        serve(first, kClosedCallLink);
        serve(closedCall, FakeReply::text(closedCallPage("Coastal Sensing")));
        break;
      case Shape::Catalog:
        serve(first,
              fmt::format("<h2>Funding Opportunity: Coastal Sensing</h2><p>{}</p>", kPastDue));
        break;
      case Shape::StatusCatalog:
        serve(first, fmt::format("<h3>Coastal Sensing Investigators</h3><p>Status: Closed. {}</p>",
                                 kPastDue));
        break;
      case Shape::Amazon:
        serve(first,
              "<a href=\"/research-awards/call-for-proposals/spring-2026\">Spring 2026 call for "
              "proposals</a>");
        serve({r.service, "/research-awards/call-for-proposals/spring-2026"},
              FakeReply::text(closedCallPage("Amazon Research Awards Spring 2026")));
        break;
      case Shape::Knight:
        serve(first, std::string(kKnightPolicy) + kClosedCallLink);
        serve(closedCall, FakeReply::text(closedCallPage("Coastal Sensing")));
        serve(pages[1], "<h1>Knight Cities Challenge</h1><p>The 2026 winners were announced.</p>");
        break;
      case Shape::Schmidt:
        serve(first, fmt::format("<h2>Current open calls</h2><h3>Coastal Sensing Fellows</h3>"
                                 "<p>{}</p>",
                                 kPastDue));
        break;
      case Shape::Meta:
        serve(first, fmt::format("<h2>Open Proposals</h2><h2>Closed Proposals</h2><h3>Coastal "
                                 "Sensing RFP</h3><p>{}</p>",
                                 kPastDue));
        break;
      case Shape::Microsoft:
        serve(first,
              "<a href=\"/en-us/research/academic-program/coastal-sensing/\">Coastal Sensing</a>");
        serve(
            {r.service, "/en-us/research/academic-program/coastal-sensing/"},
            fmt::format("<h1>Coastal Sensing</h1><p>Submissions are now closed. {}</p>", kPastDue));
        break;
      case Shape::Sloan:
        serve(first, r.noOpenCycle);
        serve(pages[2],
              "<h1>2027 Sloan Research Fellowships</h1><p>Nominations were due January "
              "5, 2026.</p>");
        break;
      case Shape::Board:
        // Each site decides for its own calls, so each shows its closed one.
        for (const PageAt& at : {PageAt{Service::BorBoard, "/programs/"},
                                 PageAt{Service::BorAlliance, "/research/funding-opportunities/"},
                                 PageAt{Service::BorNasaEpscor, "/"}}) {
          serve(at, fmt::format("<h3>Coastal Sensing Seed Grants</h3><p>{}</p>", kPastDue));
        }
        break;
    }
  }

  void serveNoOpenCycle(const FunderRow& r, const std::vector<PageAt>& pages) {
    if (r.shape == Shape::Knight) {
      serve(pages[0], kKnightPolicy);
      serve(pages[1], "<h1>Knight Cities Challenge</h1><p>The application period is closed.</p>");
      return;
    }
    if (r.shape == Shape::Board) {
      for (const PageAt& at : pages) serve(at, r.noOpenCycle);
      return;
    }
    serve(pages.front(), r.noOpenCycle);
  }

  std::map<Service, std::unique_ptr<FakeServer>> servers_;
};

// ---- the prior records and the verdict on them

// n current calls of the row, each starred and tagged by the user.
std::vector<Opportunity> priorCalls(const SourceHealth& row, int n) {
  std::vector<Opportunity> calls;
  for (int i = 0; i < n; ++i) {
    Opportunity o;
    o.ID = fmt::format("prior-{}-{}", row.ID, i);
    o.Title = fmt::format("{} programme {} on topic {}", row.ID, i, i * 7 + 3);
    o.Number = fmt::format("{}-{}", row.ID, i);
    o.URL = fmt::format("https://calls.example/{}/{}", row.ID, i);
    o.Sponsor = row.Name;
    o.SourceClass = row.Class;
    o.OpportunityType = "Direct funding call";
    o.Status = "Open";
    o.FullDeadline = "2026-09-01";
    o.Priority = true;
    o.PriorityAt = "2026-03-01T09:00:00-06:00";
    o.Tags = List<std::string>{{"watch", row.ID}};
    o.SourceRefs = List<SourceRef>{{SourceRef{.Source = row.Name, .URL = o.URL}}};
    calls.push_back(std::move(o));
  }
  return calls;
}

// The calls the Board's built-in schedule lists today, with or without its
// pages.
std::int64_t boardScheduleCalls(const SourceHealth& row) {
  return std::ssize(borFY27StructuredCalls(clock::now(), row)) +
         std::ssize(borKnownCurrentSupplementalCalls(clock::now(), row));
}

// What went wrong for one row after the pass; empty when nothing did.
std::vector<std::string> rowFaults(const State& s, const FunderRow& r, PageKind kind, int n) {
  const Expected want = expected(r, kind, n);
  const SourceHealth& row = *findRow(s, r.id);
  std::vector<std::string> faults;
  if (row.Status != want.status)
    faults.push_back(fmt::format("status {} ({})", row.Status, row.Message));
  const std::int64_t fresh = r.shape == Shape::Board ? boardScheduleCalls(row) : 0;
  if (row.Count != fresh + (want.kept ? n : 0))
    faults.push_back(fmt::format("count {}", row.Count));
  const bool listedForRetry = std::ranges::find(s.OpportunityRefreshFailedSources, row.ID) !=
                              s.OpportunityRefreshFailedSources.end();
  if (row.NeedsRetry != want.kept || listedForRetry != want.kept)
    faults.push_back(want.kept ? "not offered for a retry" : "offered for a retry");
  for (const Opportunity& before : priorCalls(row, n)) {
    const Opportunity* now = findRecord(s, before.ID);
    if (now == nullptr) {
      faults.push_back(before.ID + " lost");
    } else if (now->Historical == want.kept) {
      faults.push_back(before.ID + (want.kept ? " moved to history" : " still current"));
    } else if (!now->Priority || now->Tags != before.Tags) {
      faults.push_back(before.ID + " lost its marks");
    }
  }
  return faults;
}

class UnconfirmedPages : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
    sites = std::make_unique<FunderSites>();
    world = std::make_unique<RefreshWorld>();  // its rows point at the sites
  }
  void TearDown() override {
    world.reset();
    sites.reset();
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // Every row's site answers the kind; each row held n prior calls.
  State refreshWith(PageKind kind, int n) {
    const State before = world->state();
    std::vector<Opportunity> prior;
    for (const FunderRow& r : kFunderRows) {
      const SourceHealth& row = *findRow(before, r.id);
      sites->serveKind(r, row, kind);
      std::ranges::move(priorCalls(row, n), std::back_inserter(prior));
    }
    world->setOpportunities(std::move(prior));
    RefreshCollectors collectors = refresh_test::cannedCollectors();
    collectors.directSource = liveRefreshCollectors().directSource;
    world->refresh(collectors);
    return world->state();
  }

  std::unique_ptr<FunderSites> sites;
  std::unique_ptr<RefreshWorld> world;
};

TEST_F(UnconfirmedPages, OnlyTheSponsorsWordMovesPriorRecordsToHistory) {
  std::vector<std::string> faults;
  int cells = 0;
  for (PageKind kind : kPageKinds) {
    for (int n : {1, 2, 5}) {
      const State s = refreshWith(kind, n);
      bool unconfirmed = false;
      for (const FunderRow& r : kFunderRows) {
        ++cells;
        unconfirmed |= expected(r, kind, n).kept;
        const std::vector<std::string> found = rowFaults(s, r, kind, n);
        if (!found.empty()) {
          faults.push_back(fmt::format("{} | {} | {} prior: {}", r.id, kindName(kind), n,
                                       fmt::join(found, "; ")));
        }
      }
      if (unconfirmed && s.OpportunityRefreshStatus != "PARTIAL") {
        faults.push_back(fmt::format("refresh {} with unconfirmed rows | {} | {} prior",
                                     s.OpportunityRefreshStatus, kindName(kind), n));
      }
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults over " << cells << " cells:\n"
                              << fmt::format("{}", fmt::join(faults, "\n"));
}

// Every other source healthy: the one row whose page held no call is what
// stands between the refresh and "COMPLETE".
TEST_F(UnconfirmedPages, OneUnconfirmedRowAmongHealthyOnesLeavesTheRefreshPartial) {
  const State before = world->state();
  const SourceHealth& darpa = *findRow(before, "darpa");
  sites->serveKind(kFunderRows[0], darpa, PageKind::NoCall);
  world->setOpportunities(priorCalls(darpa, 2));
  RefreshCollectors collectors = refresh_test::cannedCollectors();
  collectors.directSource = [canned = collectors.directSource](Fetcher& f, const SourceHealth& r) {
    return r.ID == "darpa" ? liveRefreshCollectors().directSource(f, r) : canned(f, r);
  };
  world->refresh(collectors);

  const State s = world->state();
  EXPECT_EQ(s.OpportunityRefreshStatus, "PARTIAL");
  EXPECT_EQ(s.OpportunityRefreshFailedSources, List<std::string>{"darpa"});
  EXPECT_EQ(s.LastOpportunityCompleteRefresh, before.LastOpportunityCompleteRefresh);
}

}  // namespace
}  // namespace orvanta

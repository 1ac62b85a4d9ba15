// The pages of single calls that a funder's first page leads to, through a
// whole refresh pass and the retry that follows. Each call page decides only
// for its own call, and only by the funder's word: a call read with dates all
// gone by has closed; a page that answers with nothing, with no call on it,
// cut short or without any date says nothing of the call, which then stays
// current with the user's marks, the row a warning offered for a retry, and
// the refresh partial. Once the page answers properly the retry brings the
// call back once, marks kept. A page read without any date that carries no
// prior call (an "About" or "How to apply" page) decides nothing either: the
// row answers as if it were no call page, while a page that failed is a
// failure whether or not a prior call sits on it.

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
#include "refresh/retry.hpp"
#include "refresh/source_health.hpp"
#include "sources/direct_sources.hpp"
#include "support/fake_server.hpp"

namespace orvanta::call_pages_test {
namespace {

using fake::FakeReply;
using fake::FakeServer;
using refresh_test::findRow;
using refresh_test::markByUser;
using refresh_test::recordFaults;
using refresh_test::RefreshWorld;
using refresh_test::rowRetryFaults;

// How the page of the one call under test answers.
enum class CallPage {
  Empty,           // 200 without a body
  Maintenance,     // 200 with a page that holds no call
  CutInTransfer,   // the announced length never arrives
  CutBeforeDate,   // 200 with the call page whole up to its title only
  WithoutDate,     // 200 with the call described but no date anywhere
  ServerError,     // 500
  TooManyThen200,  // 429, and the call as it should be on the next request
  Closed,          // 200 with the call and only dates gone by
};

constexpr CallPage kCallPages[] = {
    CallPage::Empty,       CallPage::Maintenance, CallPage::CutInTransfer,  CallPage::CutBeforeDate,
    CallPage::WithoutDate, CallPage::ServerError, CallPage::TooManyThen200, CallPage::Closed};

// A page read whole that shows no date at all: no call on it, so it holds
// only the prior call that sits on it.
bool readWithoutDate(CallPage k) {
  return k == CallPage::Maintenance || k == CallPage::CutBeforeDate || k == CallPage::WithoutDate;
}

const char* pageName(CallPage k) {
  switch (k) {
    case CallPage::Empty:
      return "200 empty";
    case CallPage::Maintenance:
      return "200 maintenance page";
    case CallPage::CutInTransfer:
      return "cut in transfer";
    case CallPage::CutBeforeDate:
      return "cut before its date";
    case CallPage::WithoutDate:
      return "read without a date";
    case CallPage::ServerError:
      return "500";
    case CallPage::TooManyThen200:
      return "429 then 200";
    case CallPage::Closed:
      return "closed, read with its date";
  }
  return "";
}

std::string html(std::string_view body) {
  return "<html><body>" + std::string(body) + "</body></html>";
}

// One call of a funder: where its page is, the title its record carries and
// the page's body as it should be, as cut before its date, as closed and as
// read without any date.
struct Call {
  std::string path;
  std::string title;
  std::string open;
  std::string cut;
  std::string closed;
  std::string undated;
};

Call datedCall(std::string path, std::string name) {
  return Call{
      .path = std::move(path),
      .title = name,
      .open = html(fmt::format("<h1>{}</h1><p>Call for proposals. Proposals are due September 1, "
                               "2026.</p>",
                               name)),
      .cut = fmt::format("<html><body><h1>{}</h1><p>Call for pro", name),
      .closed = html(fmt::format("<h1>{}</h1><p>Submissions are now closed. Proposals were due "
                                 "January 5, 2026.</p>",
                                 name)),
      .undated = html(fmt::format(
          "<h1>{}</h1><p>The programme supports sensing research. Details will follow.</p>", name)),
  };
}

// A funder row whose collector follows its first page to call pages: the
// first pages it reads, and two calls, the first always as it should be and
// the second answering as each case says.
struct FunderCalls {
  const char* id;
  Service service;
  std::vector<std::pair<std::string, std::string>> fixedPages;  // path, body
  Call steady;
  Call varied;
  bool closedConfirms = true;  // a closed second call is the funder's word
};

constexpr const char* kTwoCallLinks =
    "<h1>Opportunities</h1><a href=\"/calls/alpha\">Funding opportunity: Alpha Sensing</a> "
    "<a href=\"/calls/beta\">Funding opportunity: Beta Sensing</a>";

FunderCalls crawled(const char* id, Service service, std::string firstPath) {
  return FunderCalls{.id = id,
                     .service = service,
                     .fixedPages = {{std::move(firstPath), html(kTwoCallLinks)}},
                     .steady = datedCall("/calls/alpha", "Alpha Sensing"),
                     .varied = datedCall("/calls/beta", "Beta Sensing")};
}

FunderCalls amazon() {
  const std::string links =
      "<h1>Amazon Research Awards</h1>"
      "<a href=\"/research-awards/call-for-proposals/alpha\">Alpha call for proposals</a> "
      "<a href=\"/research-awards/call-for-proposals/beta\">Beta call for proposals</a>";
  return FunderCalls{
      .id = "amazon",
      .service = Service::AmazonScience,
      .fixedPages = {{"/research-awards/call-for-proposals", html(links)}},
      .steady = datedCall("/research-awards/call-for-proposals/alpha", "Alpha Sensing"),
      .varied = datedCall("/research-awards/call-for-proposals/beta", "Beta Sensing")};
}

FunderCalls knight(std::string firstPath) {
  FunderCalls f = crawled("knight", Service::Knight, firstPath);
  f.fixedPages = {
      {firstPath,
       html(std::string("<p>Rather than maintaining an always-open application process, from time "
                        "to time, we issue open calls.</p>") +
            kTwoCallLinks)},
      {"/knight-cities-challenge/",
       html("<h1>Knight Cities Challenge</h1><p>The 2026 winners were announced.</p>")}};
  return f;
}

FunderCalls microsoft() {
  const std::string links =
      "<h1>Academic programs</h1>"
      "<a href=\"/en-us/research/academic-program/alpha/\">Alpha Sensing</a> "
      "<a href=\"/en-us/research/academic-program/beta/\">Beta Sensing</a>";
  return FunderCalls{
      .id = "microsoft",
      .service = Service::Microsoft,
      .fixedPages = {{"/en-us/research/academic-programs/", html(links)}},
      .steady = datedCall("/en-us/research/academic-program/alpha/", "Alpha Sensing"),
      .varied = datedCall("/en-us/research/academic-program/beta/", "Beta Sensing")};
}

constexpr const char* kSloanGrantTitle =
    "Alfred P. Sloan Foundation Program Grants — year-round grant process";
constexpr const char* kSloanFellowshipTitle = "2027 Sloan Research Fellowships — nominations";

Call sloanGrantProcess() {
  return Call{
      .path = "/grants/apply",
      .title = kSloanGrantTitle,
      .open = html("<h1>Grants</h1><p>We accept letters of inquiry throughout the year.</p>"),
      .cut = "<html><body><h1>Grants</h1><p>We acc",
      .closed = "",
      .undated = html("<h1>Grants</h1><p>Our grant making supports research in science.</p>"),
  };
}

Call sloanFellowship() {
  return Call{
      .path = "/fellowships/apply-2",
      .title = kSloanFellowshipTitle,
      .open = html("<h1>2027 Sloan Research Fellowships</h1><p>Nominations are due September 15, "
                   "2026.</p>"),
      .cut = "<html><body><h1>2027 Sloan Research Fellowships</h1><p>Nominations are",
      .closed = html("<h1>2027 Sloan Research Fellowships</h1><p>Nominations were due January 5, "
                     "2026.</p>"),
      .undated = html("<h1>2027 Sloan Research Fellowships</h1><p>Nominations are made by "
                      "department heads.</p>"),
  };
}

FunderCalls sloan(std::string firstPath, bool fellowshipVaries) {
  FunderCalls f{.id = "sloan",
                .service = Service::Sloan,
                .fixedPages = {{std::move(firstPath),
                                html("<p>The Foundation does not currently have any open "
                                     "calls.</p>")}},
                .steady = fellowshipVaries ? sloanGrantProcess() : sloanFellowship(),
                .varied = fellowshipVaries ? sloanFellowship() : sloanGrantProcess()};
  return f;
}

// A row's own page, relative to its site.
std::string firstPath(const SourceHealth& row, Service service) {
  return row.URL.substr(serviceOrigin(service).size());
}

std::vector<FunderCalls> funderCalls(const State& s) {
  auto path = [&](const char* id, Service service) { return firstPath(*findRow(s, id), service); };
  return {
      crawled("darpa", Service::Darpa, path("darpa", Service::Darpa)),
      crawled("onr", Service::Onr, path("onr", Service::Onr)),
      crawled("rwfj", Service::Rwjf, path("rwfj", Service::Rwjf)),
      crawled("google", Service::GoogleResearch, path("google", Service::GoogleResearch)),
      crawled("moore", Service::Moore, path("moore", Service::Moore)),
      crawled("iarpa", Service::Iarpa, path("iarpa", Service::Iarpa)),
      crawled("nvidia", Service::Nvidia, path("nvidia", Service::Nvidia)),
      crawled("nasa", Service::NasaNspires, path("nasa", Service::NasaNspires)),
      crawled("arpae", Service::ArpaE, path("arpae", Service::ArpaE)),
      crawled("doe-science", Service::DoeScience, path("doe-science", Service::DoeScience)),
      amazon(),
      knight(path("knight", Service::Knight)),
      microsoft(),
      sloan(path("sloan", Service::Sloan), true),
      sloan(path("sloan", Service::Sloan), false),
  };
}

FakeReply replyOf(const Call& call, CallPage kind) {
  switch (kind) {
    case CallPage::Empty:
      return FakeReply::text("");
    case CallPage::Maintenance:
      return FakeReply::text(html("<h1>Down for maintenance</h1><p>We will be back soon.</p>"));
    case CallPage::CutInTransfer: {
      FakeReply cut = FakeReply::text(call.open);
      cut.cutAfter = call.open.size() / 2;
      return cut;
    }
    case CallPage::CutBeforeDate:
      return FakeReply::text(call.cut);
    case CallPage::WithoutDate:
      return FakeReply::text(call.undated);
    case CallPage::ServerError:
      return FakeReply::text(html("<p>Service unavailable</p>"), 500);
    case CallPage::TooManyThen200:
      return FakeReply::text(html("<p>Slow down</p>"), 429);
    case CallPage::Closed:
      return FakeReply::text(call.closed);
  }
  return FakeReply::text("");
}

// The call as the user held it: current and marked.
Opportunity priorCall(const SourceHealth& row, const Call& call, std::string_view origin) {
  Opportunity o =
      makeDirectOpportunity(row, call.title, std::string(origin) + call.path, "", "2026-09-01");
  o.FirstSeen = "2026-02-01T09:00:00-06:00";
  o.LastSeen = o.FirstSeen;
  markByUser(o, row.ID);
  return o;
}

class CallPages : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
    for (Service s : {Service::Darpa, Service::Onr, Service::Rwjf, Service::GoogleResearch,
                      Service::Moore, Service::Iarpa, Service::Nvidia, Service::NasaNspires,
                      Service::ArpaE, Service::DoeScience, Service::AmazonScience, Service::Knight,
                      Service::Microsoft, Service::Sloan}) {
      sites_[s] = std::make_unique<FakeServer>();
      setServiceOriginForTesting(s, sites_[s]->origin());
    }
    world_ = std::make_unique<RefreshWorld>();  // its rows point at the sites
  }
  void TearDown() override {
    world_.reset();
    sites_.clear();
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // Every other direct row answers as a healthy source would.
  static RefreshCollectors liveFor(std::string id) {
    RefreshCollectors c = refresh_test::cannedCollectors();
    c.directSource = [id, canned = c.directSource](Fetcher& f, const SourceHealth& r) {
      return r.ID == id ? collectDirectSource(f, r) : canned(f, r);
    };
    return c;
  }

  // One refresh with the varied call answering as kind, the user holding
  // that call or not, then, when the row was left for a retry, the retry
  // with the call answering properly. The faults found, each prefixed with
  // the step.
  std::vector<std::string> run(const FunderCalls& f, CallPage kind, bool held) {
    FakeServer& site = *sites_.at(f.service);
    for (const auto& [path, body] : f.fixedPages) site.get(path, FakeReply::text(body));
    site.get(f.steady.path, FakeReply::text(f.steady.open));
    if (kind == CallPage::TooManyThen200) {
      site.onSequence("GET", f.varied.path,
                      {replyOf(f.varied, kind), FakeReply::text(f.varied.open)});
    } else {
      site.get(f.varied.path, replyOf(f.varied, kind));
    }
    const SourceHealth row = *findRow(world_->state(), f.id);
    const std::string origin = serviceOrigin(f.service);
    const Opportunity steady = priorCall(row, f.steady, origin);
    const Opportunity varied = priorCall(row, f.varied, origin);
    world_->setOpportunities(held ? std::vector{steady, varied} : std::vector{steady});
    const RefreshCollectors collectors = liveFor(f.id);
    world_->refresh(collectors);

    const bool closes = kind == CallPage::Closed && f.closedConfirms;
    const bool decidesNothing = closes || (readWithoutDate(kind) && !held);
    std::vector<std::string> faults;
    auto note = [&](std::string_view step, const std::vector<std::string>& found) {
      for (const std::string& fault : found) faults.push_back(fmt::format("{}: {}", step, fault));
    };
    // A call the user did not hold is held once it is read, marks aside.
    auto unheldFaults = [&](const State& now, bool read) -> std::vector<std::string> {
      const auto copies = std::ranges::count(now.Opportunities, varied.Title, &Opportunity::Title);
      if (copies == (read ? 1 : 0)) return {};
      return {fmt::format("{} held {} times", varied.Title, copies)};
    };
    State s = world_->state();
    note("refresh", rowRetryFaults(s, f.id, !decidesNothing));
    note("refresh", recordFaults(s, steady, true));
    note("refresh", held ? recordFaults(s, varied, !closes) : unheldFaults(s, false));
    const bool named = findRow(s, f.id)->Message.contains(varied.URL);
    if (decidesNothing) {
      if (named && !closes) faults.push_back("refresh: page named");
      return faults;
    }
    // The warning says which page was not read.
    if (!named) faults.push_back("refresh: page not named");

    if (kind != CallPage::TooManyThen200) site.get(f.varied.path, FakeReply::text(f.varied.open));
    (void)retryFailedDirectOpportunitySources(world_->app(), Context::background(),
                                              opportunityFailedSourceIDs(s), collectors);
    s = world_->state();
    note("retry", rowRetryFaults(s, f.id, false));
    note("retry", recordFaults(s, steady, true));
    note("retry", held ? recordFaults(s, varied, true) : unheldFaults(s, true));
    return faults;
  }

  std::map<Service, std::unique_ptr<FakeServer>> sites_;
  std::unique_ptr<RefreshWorld> world_;
};

TEST_F(CallPages, EachCallPageDecidesForItsCallOnlyByTheFundersWord) {
  std::vector<std::string> faults;
  std::map<std::string, int> faultyCells;  // by row
  int cells = 0;
  for (const FunderCalls& f : funderCalls(world_->state())) {
    for (CallPage kind : kCallPages) {
      if (kind == CallPage::Closed && f.varied.closed.empty()) continue;
      for (bool held : {true, false}) {
        ++cells;
        const std::vector<std::string> found = run(f, kind, held);
        if (found.empty()) continue;
        ++faultyCells[fmt::format("{} {}", f.id, f.varied.path)];
        faults.push_back(fmt::format("{} {} | {}{}: {}", f.id, f.varied.path, pageName(kind),
                                     held ? "" : ", call not held", fmt::join(found, "; ")));
      }
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faulty cells of " << cells << " ("
                              << fmt::format("{}", fmt::join(faultyCells, ", ")) << "):\n"
                              << fmt::format("{}", fmt::join(faults, "\n"));
}

}  // namespace
}  // namespace orvanta::call_pages_test

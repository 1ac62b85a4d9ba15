// The NSF web catalogue through a whole refresh pass, with the sitemaps and
// feeds healthy and one solicitation page answering every way a page may.
// The page decides only for its own call: a page that answers with nothing,
// holds no call, is cut short or shows neither its status nor a date keeps
// that call current with the user's marks, the NSF row a warning offered for
// a retry and the refresh partial; a page read as archived, or with its call's
// dates all gone by, closes it. The retry (a whole pass again) brings the
// call back once, marks kept.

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
#include "core/text.hpp"
#include "refresh/source_health.hpp"
#include "sources/nsf_catalog.hpp"
#include "sources/nsf_page.hpp"
#include "support/fake_server.hpp"

namespace orvanta::nsf_pages_test {
namespace {

using fake::FakeReply;
using fake::FakeServer;
using refresh_test::findRow;
using refresh_test::markByUser;
using refresh_test::recordFaults;
using refresh_test::RefreshWorld;
using refresh_test::rowRetryFaults;

constexpr int kPages = 30;  // enough current pages for the row's coverage to count as whole

enum class PageAnswer {
  Empty,
  Maintenance,
  CutInTransfer,
  CutBeforeStatus,
  WithoutStatusOrDate,
  ServerError,
  TooManyThen200,
  Archived,
  ClosedWithItsDate,
};

constexpr PageAnswer kAnswers[] = {PageAnswer::Empty,
                                   PageAnswer::Maintenance,
                                   PageAnswer::CutInTransfer,
                                   PageAnswer::CutBeforeStatus,
                                   PageAnswer::WithoutStatusOrDate,
                                   PageAnswer::ServerError,
                                   PageAnswer::TooManyThen200,
                                   PageAnswer::Archived,
                                   PageAnswer::ClosedWithItsDate};

const char* answerName(PageAnswer a) {
  switch (a) {
    case PageAnswer::Empty:
      return "200 empty";
    case PageAnswer::Maintenance:
      return "200 maintenance page";
    case PageAnswer::CutInTransfer:
      return "cut in transfer";
    case PageAnswer::CutBeforeStatus:
      return "cut before its status";
    case PageAnswer::WithoutStatusOrDate:
      return "read without status or date";
    case PageAnswer::ServerError:
      return "500";
    case PageAnswer::TooManyThen200:
      return "429 then 200";
    case PageAnswer::Archived:
      return "archived";
    case PageAnswer::ClosedWithItsDate:
      return "closed, read with its date";
  }
  return "";
}

bool closes(PageAnswer a) {
  return a == PageAnswer::Archived || a == PageAnswer::ClosedWithItsDate;
}

std::string path(int i) { return fmt::format("/funding/opportunities/programme-{}", i); }

std::string title(int i) { return fmt::format("Coastal Sensing Programme {} (CSP{})", i, i); }

std::string currentPage(int i) {
  return fmt::format(
      "<html><body><h1>{}</h1><p>NSF 26-{}</p><p>Active funding opportunity</p>"
      "<p>Full Proposal Deadline(s): September 1, 2026</p></body></html>",
      title(i), 500 + i);
}

FakeReply answer(int i, PageAnswer a) {
  switch (a) {
    case PageAnswer::Empty:
      return FakeReply::text("");
    case PageAnswer::Maintenance:
      return FakeReply::text(
          "<html><body><h1>Site maintenance</h1><p>We will be back soon.</p></body></html>");
    case PageAnswer::CutInTransfer: {
      FakeReply cut = FakeReply::text(currentPage(i));
      cut.cutAfter = cut.body.size() / 2;
      return cut;
    }
    case PageAnswer::CutBeforeStatus:
      return FakeReply::text(fmt::format("<html><body><h1>{}</h1><p>NSF 26-", title(i)));
    case PageAnswer::WithoutStatusOrDate:
      return FakeReply::text(fmt::format(
          "<html><body><h1>{}</h1><p>NSF 26-{}</p><p>Synopsis of Program: sensing.</p></body>"
          "</html>",
          title(i), 500 + i));
    case PageAnswer::ServerError:
      return FakeReply::text("down", 500);
    case PageAnswer::TooManyThen200:
      return FakeReply::text("slow down", 429);
    case PageAnswer::Archived:
      return FakeReply::text(fmt::format(
          "<html><body><h1>{}</h1><p>NSF 26-{}</p><p>Status: Archived</p></body></html>", title(i),
          500 + i));
    case PageAnswer::ClosedWithItsDate:
      return FakeReply::text(fmt::format(
          "<html><body><h1>{}</h1><p>NSF 26-{}</p><p>Upcoming due date: January 5, 2026</p>"
          "</body></html>",
          title(i), 500 + i));
  }
  return FakeReply::text("");
}

class NsfPages : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
    setServiceOriginForTesting(Service::NsfWeb, nsf_.origin());
    world_ = std::make_unique<RefreshWorld>();
  }
  void TearDown() override {
    world_.reset();
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // The canned pass, with the sitemaps naming the pages and the pages read
  // from the site.
  RefreshCollectors collectors() const {
    RefreshCollectors c = refresh_test::cannedCollectors();
    std::vector<std::string> urls;
    for (int i = 0; i < kPages; ++i) urls.push_back(nsf_.url(path(i)));
    c.sitemapURLs = [urls](Fetcher&, const Context&) {
      return NsfSitemapCrawl{
          .urls = urls, .stats = {.RobotsSitemaps = 1, .SitemapFiles = 1}, .error = std::nullopt};
    };
    c.sitemapCatalog = [](Fetcher& f, const std::vector<std::string>& u,
                          const NsfCatalogProgress& p) { return nsfCatalogFromSitemap(f, u, p); };
    return c;
  }

  // Every page's call as the user held it: current and marked.
  std::vector<Opportunity> priorCalls() const {
    std::vector<Opportunity> calls;
    for (int i = 0; i < kPages; ++i) {
      const std::string html = currentPage(i);
      Opportunity o = *parseNSFPage(nsf_.url(path(i)), html, stripHTML(html));
      markByUser(o, "nsf");
      calls.push_back(std::move(o));
    }
    return calls;
  }

  void serveAll() {
    for (int i = 0; i < kPages; ++i) nsf_.get(path(i), FakeReply::text(currentPage(i)));
  }

  FakeServer nsf_;
  std::unique_ptr<RefreshWorld> world_;
};

// What went wrong with the row and the prior calls after a step; the first
// page's call is the one that may close.
std::vector<std::string> faults(const State& s, const std::vector<Opportunity>& prior, bool offered,
                                bool firstCloses) {
  std::vector<std::string> found = rowRetryFaults(s, "nsf-full", offered);
  for (std::size_t i = 0; i < prior.size(); ++i) {
    for (std::string& f : recordFaults(s, prior[i], i != 0 || !firstCloses))
      found.push_back(std::move(f));
  }
  return found;
}

TEST_F(NsfPages, EachSolicitationPageDecidesOnlyForItsCall) {
  const RefreshCollectors c = collectors();
  std::vector<std::string> all;
  for (PageAnswer a : kAnswers) {
    serveAll();
    if (a == PageAnswer::TooManyThen200) {
      nsf_.onSequence("GET", path(0), {answer(0, a), FakeReply::text(currentPage(0))});
    } else {
      nsf_.get(path(0), answer(0, a));
    }
    const std::vector<Opportunity> prior = priorCalls();
    world_->setOpportunities(prior);
    world_->refresh(c);
    std::vector<std::string> cell;
    for (const std::string& f : faults(world_->state(), prior, !closes(a), closes(a)))
      cell.push_back("refresh: " + f);
    if (!closes(a)) {
      // The warning says which page was not read.
      if (!findRow(world_->state(), "nsf-full")->Message.contains(nsf_.url(path(0))))
        cell.push_back("refresh: page not named");
      // The NSF row is coupled to the whole pass: its retry runs the pass again.
      if (a != PageAnswer::TooManyThen200) serveAll();
      world_->refresh(c);
      for (const std::string& f : faults(world_->state(), prior, false, false))
        cell.push_back("retry: " + f);
    }
    if (!cell.empty()) all.push_back(fmt::format("{}: {}", answerName(a), fmt::join(cell, "; ")));
  }
  EXPECT_TRUE(all.empty()) << all.size() << " faulty cells of " << std::size(kAnswers) << ":\n"
                           << fmt::format("{}", fmt::join(all, "\n"));
}

}  // namespace
}  // namespace orvanta::nsf_pages_test

#pragma once

// A whole refresh pass in a test: an app in a fresh folder, and canned,
// healthy reads of everything a test does not look at (the NSF catalogue and
// feeds, the Grants.gov inventories and details, the signal feed), so that a
// test swaps in the live reads it is about and sees every other row succeed.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/load_app.hpp"
#include "core/app.hpp"
#include "refresh/refresh_collectors.hpp"
#include "refresh/refresh_job.hpp"
#include "refresh/signals.hpp"
#include "refresh/source_health.hpp"
#include "support/temp_dir.hpp"

namespace orvanta::refresh_test {

// The NSF web catalogue's current pages: 25 of them, so that the NSF row
// counts its coverage as whole.
inline std::vector<Opportunity> nsfPages() {
  std::vector<Opportunity> pages;
  for (int i = 0; i < 25; ++i) {
    Opportunity o;
    o.ID = fmt::format("nsf-{}", i);
    o.Title = fmt::format("NSF programme {} on topic {}", i, i * 7);
    o.Number = fmt::format("NSF 26-{}", 100 + i);
    o.URL = fmt::format("https://nsf.example/funding/{}", i);
    o.Status = "Open";
    o.FullDeadline = "2026-09-01";
    o.SourceRefs = List<SourceRef>{{SourceRef{.Source = "NSF", .URL = o.URL}}};
    pages.push_back(std::move(o));
  }
  return pages;
}

// Every read succeeds: the NSF pages, no Grants.gov listing, no direct
// source record, and a live university news row.
inline RefreshCollectors cannedCollectors() {
  RefreshCollectors c;
  c.sitemapURLs = [](Fetcher&, const Context&) {
    return NsfSitemapCrawl{.urls = {"https://nsf.example/funding/x"},
                           .stats = {.RobotsSitemaps = 1, .SitemapFiles = 1},
                           .error = std::nullopt};
  };
  c.sitemapCatalog = [](Fetcher&, const std::vector<std::string>&, const NsfCatalogProgress&) {
    return NsfCatalog{.current = nsfPages(), .archived = {}, .fetchErrors = 0};
  };
  c.feeds = [](Fetcher&) { return NsfFeeds{}; };
  c.feedPage = [](Fetcher&, const std::string& url) { return rssDetailResult{.URL = url}; };
  c.postedInventory = [](Fetcher&) { return GgHits{}; };
  c.closedInventory = [](Fetcher&) { return GgHits{}; };
  c.nsfArchivedInventory = [](Fetcher&) { return GgHits{}; };
  c.postedSearch = [](Fetcher&, std::string_view) { return GgHits{}; };
  // Each listing as its search hit describes it, as the extract would.
  c.fullPostedCatalog = [](App&, Fetcher&, std::span<const GgHit> hits, std::string_view,
                           const CatalogProgress&) {
    GrantsGovCatalog catalog;
    for (const GgHit& h : hits) {
      catalog.records.push_back(ggHitToOpportunity(h));
      catalog.stats.Detailed++;
    }
    return catalog;
  };
  c.directSource = [](Fetcher&, const SourceHealth&) {
    return CollectResult{.records = {}, .status = "OK", .message = "no current open cycle"};
  };
  c.news = [](App& a, Fetcher&, const NsfFeeds&) {
    setSource(a, kQRUNewsSourceID, "LIVE", "1 item", 1);
    return SignalFeed{};
  };
  return c;
}

// An app over a fresh data folder with the built-in source rows, made from
// the service settings in force when it is built.
class RefreshWorld {
 public:
  RefreshWorld() {
    std::filesystem::create_directories(dir_.path() / "data");
    app_ = loadAppFrom({dir_ / "data", "", ""});
    EXPECT_TRUE(app_);
  }

  App& app() { return *app_; }

  void setOpportunities(std::vector<Opportunity> records) {
    std::unique_lock lock(app_->mu);
    app_->state.Opportunities = std::move(records);
  }
  // One deep refresh pass (the NSF catalogue is read every time), run on
  // this thread.
  void refresh(const RefreshCollectors& collectors) {
    ASSERT_TRUE(refreshAllWithContext(*app_, true, Context::background(), collectors));
  }
  State state() {
    std::shared_lock lock(app_->mu);
    return app_->state;
  }

 private:
  test_support::TempDir dir_;
  std::unique_ptr<App> app_;
};

inline const Opportunity* findRecord(const State& s, std::string_view id) {
  for (const Opportunity& o : s.Opportunities)
    if (o.ID == id) return &o;
  return nullptr;
}

inline const SourceHealth* findRow(const State& s, std::string_view id) {
  for (const SourceHealth& r : s.Sources)
    if (r.ID == id) return &r;
  return nullptr;
}

// The user's marks on a record: a star, a pinned countdown and tags.
inline void markByUser(Opportunity& o, std::string_view tag) {
  o.Priority = true;
  o.PriorityAt = "2026-03-01T09:00:00-06:00";
  o.CountdownPinned = true;
  o.CountdownPinnedAt = o.PriorityAt;
  o.Tags = List<std::string>{{"watch", std::string(tag)}};
}

// What went wrong with a row after a pass or a retry: whether it reads as a
// warning offered for a retry (or as healthy), and whether the refresh is
// partial accordingly.
inline std::vector<std::string> rowRetryFaults(const State& s, std::string_view id, bool offered) {
  std::vector<std::string> faults;
  const SourceHealth& row = *findRow(s, id);
  if (offered == (row.Status == "OK")) {
    faults.push_back(fmt::format("row {} ({})", row.Status, row.Message));
  }
  const bool listed = std::ranges::find(s.OpportunityRefreshFailedSources, row.ID) !=
                      s.OpportunityRefreshFailedSources.end();
  if (row.NeedsRetry != offered || listed != offered) {
    faults.push_back(offered ? "not offered for a retry" : "offered for a retry");
  }
  if ((s.OpportunityRefreshStatus == "PARTIAL") != offered) {
    faults.push_back("refresh " + s.OpportunityRefreshStatus);
  }
  return faults;
}

// What went wrong with a prior record marked by the user: held once (by its
// title), current or historical as expected, and with its marks.
inline std::vector<std::string> recordFaults(const State& s, const Opportunity& before,
                                             bool current) {
  const auto copies = std::ranges::count(s.Opportunities, before.Title, &Opportunity::Title);
  if (copies != 1) return {fmt::format("{} held {} times", before.Title, copies)};
  const Opportunity* now = findRecord(s, before.ID);
  if (now == nullptr) return {before.Title + " lost"};
  if (now->Historical == current) {
    return {before.Title + (current ? " moved to history" : " still current")};
  }
  if (!now->Priority || !now->CountdownPinned || now->Tags != before.Tags) {
    return {before.Title + " lost its marks"};
  }
  return {};
}

}  // namespace orvanta::refresh_test

#pragma once

// Shared set-up of the direct collector tests: a fake funder site, a pinned
// clock (2026-03-10 at noon, local time) and source rows pointing at the site.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "refresh/preservation.hpp"
#include "sources/direct_sources.hpp"
#include "support/fake_server.hpp"

namespace orvanta::direct_test {

using fake::FakeReply;
using fake::FakeServer;

inline std::string html(std::string_view body) {
  return "<html><body>" + std::string(body) + "</body></html>";
}

// Whether the refresh reads the result as confirmed empty, which lets the
// source's prior records go.
inline bool confirmsEmpty(const CollectResult& r) {
  return confirmedEmptySourceResult(
      directSourceResult{.Ops = r.records, .Status = r.status, .Message = r.message});
}

inline std::vector<std::string> titles(const CollectResult& r) {
  std::vector<std::string> out;
  for (const Opportunity& o : r.records) out.push_back(o.Title);
  std::sort(out.begin(), out.end());
  return out;
}

class DirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
  }
  void TearDown() override {
    clock::clearFixed();
    resetServiceSettingsForTesting();
  }

  SourceHealth row(std::string id, std::string_view path = "/funding") const {
    SourceHealth r;
    r.ID = std::move(id);
    r.Name = "Test Funder";
    r.Class = "Foundation";
    r.URL = server.url(path);
    return r;
  }
  void page(std::string_view path, std::string_view body, int status = 200) {
    server.get(path, FakeReply::text(html(body), status));
  }
  CollectResult collect(const SourceHealth& r) {
    Fetcher fetcher;
    return collectDirectSource(fetcher, r);
  }

  FakeServer server;
};

}  // namespace orvanta::direct_test

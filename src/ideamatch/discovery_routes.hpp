#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/http.hpp"
#include "ideamatch/discovery_records.hpp"
#include "ideamatch/discovery_status.hpp"
#include "json/field_table.hpp"

namespace orvanta {

struct App;

struct discoverySearchResponse {
  std::string Query{};
  std::uint64_t ProjectCount = 0;
  std::int64_t SearchMs = 0;
  std::vector<discoverySearchResult> Results{};
  std::vector<discoveryProgramSignal> ProgramSignals{};
  discoveryIndexStatus Status{};
};

inline constexpr auto jsonFields(json::Tag<discoverySearchResponse>) {
  using R = discoverySearchResponse;
  using json::field;
  return std::tuple{
      field("query", &R::Query),
      field("projectCount", &R::ProjectCount),
      field("searchMs", &R::SearchMs),
      field("results", &R::Results),
      field("programSignals", &R::ProgramSignals),
      field("status", &R::Status),
  };
}

// GET: the discovery index's status.
void handleDiscoveryIndexStatus(App& app, const Request& req, Reply& reply);
// POST {query, top}: the past funded projects most like a research idea,
// with the programmes that funded them.
void handleFundedProjectDiscovery(App& app, const Request& req, Reply& reply);

}  // namespace orvanta

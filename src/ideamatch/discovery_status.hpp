#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

struct App;

// Whether the prebuilt funded-project discovery index can be searched.
struct discoveryIndexStatus {
  bool Ready = false;
  std::string Status{};
  std::string Message{};
  std::string DataDir{};
  std::string IndexDir{};
  std::string BuilderVersion{};
  std::string BuiltAt{};
  std::string ModelVersion{};
  std::int64_t ProjectCount = 0;
  std::int64_t PostingCount = 0;
  std::int64_t EarliestYear = 0;
  std::int64_t LatestYear = 0;
  List<std::string> Sources{};
};

inline constexpr auto jsonFields(json::Tag<discoveryIndexStatus>) {
  using R = discoveryIndexStatus;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("ready", &R::Ready),
      field("status", &R::Status),
      field("message", &R::Message),
      field("dataDir", &R::DataDir),
      field("indexDir", &R::IndexDir),
      field("builderVersion", &R::BuilderVersion, kOmitEmpty),
      field("builtAt", &R::BuiltAt, kOmitEmpty),
      field("modelVersion", &R::ModelVersion, kOmitEmpty),
      field("projectCount", &R::ProjectCount, kOmitEmpty),
      field("postingCount", &R::PostingCount, kOmitEmpty),
      field("earliestYear", &R::EarliestYear, kOmitEmpty),
      field("latestYear", &R::LatestYear, kOmitEmpty),
      field("sources", &R::Sources, kOmitEmpty),
  };
}

// The funding-intelligence folder that holds the discovery index.
std::string fundingIntelligenceDir(const App& app);

// The index's status. The index reader is not part of this version yet, so
// the index is reported as not available.
discoveryIndexStatus getDiscoveryIndexStatus(const App& app);

}  // namespace orvanta

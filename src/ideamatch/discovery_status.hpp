#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "core/error.hpp"
#include "ideamatch/discovery_records.hpp"
#include "json/field_table.hpp"

namespace orvanta {

struct App;

// More projects than 32-bit ordinals can name cannot come from a sound index.
inline constexpr std::uint64_t kDiscoveryMaxProjects = std::uint64_t{1} << 32;
// A metadata block counts its projects in 16 bits, so no sound block size is larger.
inline constexpr std::int64_t kDiscoveryMaxBlockSize = 65535;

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
  std::uint64_t ProjectCount = 0;
  std::uint64_t PostingCount = 0;
  std::int64_t EarliestYear = 0;
  std::int64_t LatestYear = 0;
  discoverySources Sources{};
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
// The index folder inside it.
std::string discoveryIndexDir(const App& app);

// The index's status, from its manifest and the files it names, with the
// project counts checked as the reader checks them. Takes none of the app's
// locks and only reads files, so the state reply may call it under mu.
discoveryIndexStatus getDiscoveryIndexStatus(const App& app);

// The manifest of an index folder: a read error, or a decode error.
Result<discoveryManifest> readDiscoveryManifest(const std::filesystem::path& indexDir);

// The manifest's schema and status words say the index may be read.
bool discoveryManifestIsReady(const discoveryManifest& m);
// A metadata block size a sound index can have: 1 to 65,535 projects.
bool discoveryBlockSizeFits(std::int64_t blockSize);

// The file a manifest entry names, inside the index folder; none when the
// path is blank, absolute or climbs out with "..".
std::optional<std::filesystem::path> discoveryFilePath(const std::filesystem::path& indexDir,
                                                       const std::string& manifestPath);

// Decimal text with "," between groups of three digits: 1234567 -> 1,234,567.
std::string formatDiscoveryCount(std::uint64_t n);

}  // namespace orvanta

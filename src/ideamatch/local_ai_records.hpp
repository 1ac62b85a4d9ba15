/*
 * Holds the plain records that describe a local AI installation: its running progress, the
 * installed.json record and the status reply. The jsonFields overloads, chosen by their Tag type,
 * tie members of the latter two to JSON keys. The progress record has no such table here;
 * localAIStatus repeats its members under the same names instead.
 */
#pragma once

// The local AI installation's progress and status records.

#include <cstdint>
#include <string>
#include <tuple>

#include "json/field_table.hpp"

namespace orvanta {

// Progress of a local AI installation, held by App under localAIMu.
struct localAIInstallProgress {
  // The progress functions in local_ai_download.cpp fill these members by position. Swapping two
  // of the integers would still compile and silently mix up their values, so keep the order. Phase
  // is starting, downloading, verifying or ready there.
  std::string Phase{};
  std::string CurrentAsset{};
  // Counts from 1 while files are handled; 0 while starting.
  std::int64_t AssetIndex = 0;
  std::int64_t AssetCount = 0;
  std::int64_t BytesDone = 0;
  // The size the server stated, or the row's minimum when it stated none, so BytesDone can exceed
  // it.
  std::int64_t BytesTotal = 0;
  // Held at 99 while the file is written and set to 100 once it is being verified.
  std::int64_t AssetPercent = 0;
  // Reaches 100 only in the ready phase.
  std::int64_t OverallPercent = 0;
};

// installed.json: what was installed, written when an installation ends.
struct localAIInstallRecord {
  std::string ModelID{};
  std::string Model{};
  std::string Version{};
  std::string Runtime{};
  std::string ModelSHA256{};
  std::string InstalledAt{};
};

// These keys are the format on disk: renaming one separates the code from records already written.
inline constexpr auto jsonFields(json::Tag<localAIInstallRecord>) {
  using R = localAIInstallRecord;
  using json::field;
  return std::tuple{
      field("modelId", &R::ModelID),         field("model", &R::Model),
      field("version", &R::Version),         field("runtime", &R::Runtime),
      field("modelSha256", &R::ModelSHA256), field("installedAt", &R::InstalledAt),
  };
}

// The status the page shows for the local AI files (never stored).
struct localAIStatus {
  bool Ready = false;
  bool Installing = false;
  std::string ModelID{};
  std::string Model{};
  std::string Version{};
  std::string Runtime{};
  std::int64_t DownloadMB = 0;
  std::string InstalledAt{};
  std::string Error{};
  std::string DataDir{};
  // The installation's progress, flattened into the reply.
  std::string Phase{};
  std::string CurrentAsset{};
  std::int64_t AssetIndex = 0;
  std::int64_t AssetCount = 0;
  std::int64_t BytesDone = 0;
  std::int64_t BytesTotal = 0;
  std::int64_t AssetPercent = 0;
  std::int64_t OverallPercent = 0;
};

// The fields without kOmitEmpty describe the model and its state in every reply; those with it may
// be missing, so a reader must treat an absent number as zero.
inline constexpr auto jsonFields(json::Tag<localAIStatus>) {
  using R = localAIStatus;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("ready", &R::Ready),
      field("installing", &R::Installing),
      field("modelId", &R::ModelID),
      field("model", &R::Model),
      field("version", &R::Version),
      field("runtime", &R::Runtime),
      field("downloadMB", &R::DownloadMB),
      field("installedAt", &R::InstalledAt, kOmitEmpty),
      field("error", &R::Error, kOmitEmpty),
      field("dataDir", &R::DataDir, kOmitEmpty),
      field("phase", &R::Phase, kOmitEmpty),
      field("currentAsset", &R::CurrentAsset, kOmitEmpty),
      field("assetIndex", &R::AssetIndex, kOmitEmpty),
      field("assetCount", &R::AssetCount, kOmitEmpty),
      field("bytesDone", &R::BytesDone, kOmitEmpty),
      field("bytesTotal", &R::BytesTotal, kOmitEmpty),
      field("assetPercent", &R::AssetPercent, kOmitEmpty),
      field("overallPercent", &R::OverallPercent, kOmitEmpty),
  };
}

}  // namespace orvanta

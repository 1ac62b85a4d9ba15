#pragma once

// The local AI model and runtime files: one table, the built-in names of the
// installation and where its files live.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// One file of the installation.
struct localAIAsset {
  std::string Name;       // file name inside the model folder
  std::string URL;        // where it is downloaded from
  std::string SHA256;     // expected digest (hex, any case); empty: checked by size only
  std::int64_t MinBytes;  // the smallest acceptable size
  bool ModelData;         // model and vocabulary, as opposed to runtime files
};

inline constexpr std::string_view kLocalAIModelID = "orvanta-minilm-l6-v2-int8-1";
inline constexpr std::string_view kLocalAIModelName = "ORVANTA MiniLM-L6-v2 INT8";
inline constexpr std::string_view kLocalAIVersion = "1.0";
inline constexpr std::string_view kLocalAIRecordRuntime = "onnxruntime-web@1.27.0";
inline constexpr std::string_view kLocalAIStatusRuntime = "ONNX Runtime Web 1.27.0";
inline constexpr std::int64_t kLocalAIDownloadMB = 37;
inline constexpr std::string_view kLocalAIModelFile = "model_quantized.onnx";

// The five files in download order, their URLs composed from the configured
// model hub and package CDN origins.
std::vector<localAIAsset> localAIAssets();

// The expected digest of the model file: that of its row in the table.
std::string localAIModelSHA256();

// The model folder inside a data folder, and its install record.
std::string localAIDir(const std::string& dataDir);
std::string localAIRecordPath(const std::string& dataDir);

// Tests only: replaces the table until reset.
void setLocalAIAssetsForTesting(std::vector<localAIAsset> rows);
void resetLocalAIAssetsForTesting();

}  // namespace orvanta

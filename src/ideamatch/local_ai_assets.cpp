#include "ideamatch/local_ai_assets.hpp"

#include <filesystem>
#include <mutex>
#include <optional>

#include "core/services.hpp"

namespace orvanta {
namespace {

// The public quantised ONNX export of all-MiniLM-L6-v2, pinned to one commit
// of its hub repository. The digests are the ones the hub's file metadata
// gives at that commit: onnx/model_quantized.onnx (22,972,370 bytes) and
// vocab.txt, the 30,522-entry BERT uncased WordPiece vocabulary (231,508
// bytes). The tokeniser reads its ids from the vocabulary's line numbers, so
// another file of the same size would give the model wrong tokens.
constexpr std::string_view kModelRepository = "/Xenova/all-MiniLM-L6-v2/resolve/";
constexpr std::string_view kModelRevision = "751bff37182d3f1213fa05d7196b954e230abad9";
constexpr std::string_view kModelSHA256 =
    "afdb6f1a0e45b715d0bb9b11772f032c399babd23bfc31fed1c170afc848bdb1";
constexpr std::string_view kVocabularySHA256 =
    "07eced375cec144d27c900241f3e339478dec958f92fddbc551f295c992038a3";

constexpr std::string_view kRuntimePath = "/npm/onnxruntime-web@1.27.0/dist/";

std::string hubURL(std::string_view file) {
  return serviceURL(Service::ModelHub, std::string(kModelRepository) + std::string(kModelRevision) +
                                           std::string(file));
}

std::string cdnURL(std::string_view file) {
  return serviceURL(Service::PackageCdn, std::string(kRuntimePath) + std::string(file));
}

// The runtime files are code the page runs, so each is pinned by its digest
// in the onnxruntime-web 1.27.0 package, like the model.
std::vector<localAIAsset> builtInAssets() {
  return {
      {"model_quantized.onnx", hubURL("/onnx/model_quantized.onnx?download=true"),
       std::string(kModelSHA256), 22'000'000, true},
      {"vocab.txt", hubURL("/vocab.txt?download=true"), std::string(kVocabularySHA256), 200'000,
       true},
      {"ort.wasm.min.js", cdnURL("ort.wasm.min.js"),
       "ea3a767b15df7dbe3d695ec9c182ca0f15b2ce7750156c6b70276e11c28997f0", 40'000, false},
      {"ort-wasm-simd-threaded.mjs", cdnURL("ort-wasm-simd-threaded.mjs"),
       "0a1e718d99c41b22c21f2520ff4f9e883a6b5533856e398d21816ee8eb8185d3", 20'000, false},
      {"ort-wasm-simd-threaded.wasm", cdnURL("ort-wasm-simd-threaded.wasm"),
       "d1ab1b94b16a65b29d710d0b587b29e7bed336827577623913479b8afe8113e6", 12'000'000, false},
  };
}

struct TestTable {
  std::mutex mu;
  std::optional<std::vector<localAIAsset>> rows;
};

TestTable& testTable() {
  static TestTable t;
  return t;
}

}  // namespace

std::vector<localAIAsset> localAIAssets() {
  TestTable& t = testTable();
  std::lock_guard lock(t.mu);
  return t.rows ? *t.rows : builtInAssets();
}

std::string localAIModelSHA256() {
  for (const localAIAsset& row : localAIAssets()) {
    if (row.Name == kLocalAIModelFile) return row.SHA256;
  }
  return {};
}

std::string localAIDir(const std::string& dataDir) {
  return (std::filesystem::path(dataDir) / "ai" / std::string(kLocalAIModelID)).string();
}

std::string localAIRecordPath(const std::string& dataDir) {
  return (std::filesystem::path(localAIDir(dataDir)) / "installed.json").string();
}

void setLocalAIAssetsForTesting(std::vector<localAIAsset> rows) {
  TestTable& t = testTable();
  std::lock_guard lock(t.mu);
  t.rows = std::move(rows);
}

void resetLocalAIAssetsForTesting() {
  TestTable& t = testTable();
  std::lock_guard lock(t.mu);
  t.rows.reset();
}

}  // namespace orvanta

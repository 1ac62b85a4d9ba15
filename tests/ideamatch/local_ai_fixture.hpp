#pragma once

// A small stand-in for the local AI files: five short bodies served by a fake
// hub and CDN, and a test table that names them with their sizes and digests.

#include <filesystem>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/ids.hpp"
#include "ideamatch/local_ai.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace orvanta::test_support {

struct LocalAIFile {
  std::string name;
  std::string path;  // on the fake server
  std::string body;
  std::int64_t minBytes;
};

// Bodies of the five files, each pinned by its digest as the built-in table
// pins them; the vocabulary is exactly its minimum size.
inline std::vector<LocalAIFile> localAIFiles() {
  return {
      {"model_quantized.onnx", "/hub/model_quantized.onnx", std::string(3000, 'm'), 1000},
      {"vocab.txt", "/hub/vocab.txt", std::string(200, 'v'), 200},
      {"ort.wasm.min.js", "/cdn/ort.wasm.min.js", std::string(400, 'j'), 100},
      {"ort-wasm-simd-threaded.mjs", "/cdn/ort-wasm-simd-threaded.mjs", std::string(300, 'e'), 100},
      {"ort-wasm-simd-threaded.wasm", "/cdn/ort-wasm-simd-threaded.wasm", std::string(5000, 'w'),
       1000},
  };
}

// An App over a fresh data folder whose installer downloads the files above
// from a fake server.
class LocalAIWorld {
 public:
  LocalAIWorld() {
    app.dataDir = dir.str();
    std::vector<localAIAsset> rows;
    for (const LocalAIFile& f : files) {
      server.get(f.path, fake::FakeReply::text(f.body));
      rows.push_back({f.name, server.url(f.path + "?download=true"), sha256Hex(f.body), f.minBytes,
                      f.path.starts_with("/hub")});
    }
    setLocalAIAssetsForTesting(std::move(rows));
  }
  ~LocalAIWorld() {
    resetLocalAIAssetsForTesting();
    clearLocalAIDigestCache();
  }

  std::filesystem::path modelDir() const { return localAIDir(app.dataDir); }
  std::filesystem::path file(const std::string& name) const { return modelDir() / name; }
  size_t fetched(size_t i) const { return server.count("GET", files[i].path); }

  TempDir dir;
  std::vector<LocalAIFile> files = localAIFiles();
  fake::FakeServer server;
  App app;
};

}  // namespace orvanta::test_support

// The program's routes for the browser tests of the embedding worker: an App
// over a given data folder whose local AI installer downloads from a fake
// model hub and package CDN on 127.0.0.1. The hub serves the given model and
// vocabulary (their rows of the table replaced, with their own digests);
// the CDN serves the runtime files of the onnxruntime-web package, checked
// against the program's own pinned digests.
//
// Usage: local_ai_web_host DATA_DIR MODEL VOCAB RUNTIME_DIST_DIR [hold|go [STATE_FILE]]
// (with "hold" the CDN answers for the runtime's .wasm file, the last one
// installed, only once a line "release" arrives on standard input: a slow
// download that lasts as long as the test needs; the state file, when given,
// is the state the page and the idea match see).
// Prints the base URL on one line, then serves until it is ended.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/http_server.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "core/state_store.hpp"
#include "ideamatch/local_ai.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace orvanta;

namespace {

// The table with its model and vocabulary rows served from the fake hub.
std::vector<localAIAsset> testTable(fake::FakeServer& hub, const std::string& model,
                                    const std::string& vocab) {
  std::vector<localAIAsset> rows = localAIAssets();
  hub.get("/hub/model_quantized.onnx", fake::FakeReply::text(model));
  hub.get("/hub/vocab.txt", fake::FakeReply::text(vocab));
  rows[0].URL = hub.url("/hub/model_quantized.onnx?download=true");
  rows[0].SHA256 = sha256Hex(model);
  rows[0].MinBytes = static_cast<std::int64_t>(model.size());
  rows[1].URL = hub.url("/hub/vocab.txt?download=true");
  rows[1].SHA256 = sha256Hex(vocab);
  rows[1].MinBytes = static_cast<std::int64_t>(vocab.size());
  return rows;
}

void serveRuntime(fake::FakeServer& cdn, const fs::path& dist, bool holdWasm) {
  for (const std::string name :
       {"ort.wasm.min.js", "ort-wasm-simd-threaded.mjs", "ort-wasm-simd-threaded.wasm"}) {
    fake::FakeReply reply = fake::FakeReply::text(test_support::readFile(dist / name));
    reply.held = holdWasm && name.ends_with(".wasm");
    cdn.get("/npm/onnxruntime-web@1.27.0/dist/" + name, reply);
  }
}

// Releases the held download when standard input says so.
void releaseOnRequest(fake::FakeServer& cdn) {
  std::thread([&cdn] {
    for (std::string line; std::getline(std::cin, line);) {
      if (line == "release") cdn.release();
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    std::cerr << "usage: local_ai_web_host DATA_DIR MODEL VOCAB RUNTIME_DIST_DIR [hold|go "
                 "[STATE_FILE]]\n";
    return 2;
  }
  // Nothing reaches the Internet: every other service, the connectivity
  // probes' among them, is a closed local port, so the page counts as offline.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(fake::closedPort());
  for (const ServiceInfo& info : serviceTable()) setServiceOriginForTesting(info.service, nowhere);
  fake::FakeServer outside;
  setServiceOriginForTesting(Service::PackageCdn, outside.origin());
  serveRuntime(outside, argv[4], argc >= 6 && std::string(argv[5]) == "hold");
  setLocalAIAssetsForTesting(
      testTable(outside, test_support::readFile(argv[2]), test_support::readFile(argv[3])));

  App app;
  app.dataDir = argv[1];
  fs::create_directories(app.dataDir);
  if (argc == 7) {
    StateFileRead read = readStateFile(argv[6]);
    if (read.outcome != StateFileRead::Outcome::Usable) {
      std::cerr << "unusable state file: " << read.problem << "\n";
      return 2;
    }
    app.state = std::move(read.state);
  }
  Router router;
  registerRoutes(app, router, [] {});
  HttpServer server(router);
  auto port = server.bind(0);
  if (!port) {
    std::cerr << port.error().text() << "\n";
    return 1;
  }
  std::cout << "http://127.0.0.1:" << *port << std::endl;
  releaseOnRequest(outside);
  return server.serve() ? 0 : 1;
}

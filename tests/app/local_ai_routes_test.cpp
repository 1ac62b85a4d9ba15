/*
 * Drives the local AI endpoints over real HTTP, from a client on the loopback address through the
 * server to files on disk. Each test gets its own world, router, server thread and client, so
 * files written into the model folder by one test don't reach the next. The file tests write into
 * that folder and then compare status, headers and body. The installation test instead controls a
 * fake download server and watches the app's status, because the work goes on after the reply has
 * been sent.
 */
#include "app/local_ai_routes.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../ideamatch/local_ai_fixture.hpp"
#include "app/routes.hpp"
#include "app/web_assets.hpp"
#include "core/http_server.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::LocalAIWorld;
using test_support::writeFile;

// The route table over a LocalAIWorld, served on a free port.
class LocalAIRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    registerRoutes(w_.app, router_, [] {});
    server_ = std::make_unique<HttpServer>(router_);
    // Binding comes before the thread starts, since the client needs the port number that was
    // picked.
    auto port = server_->bind(0);
    ASSERT_TRUE(port.has_value());
    thread_ = std::thread([this] { (void)server_->serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
    client_->set_read_timeout(60, 0);  // a busy machine answers late
  }
  void TearDown() override {
    // serve() runs on thread_, so it has to be told to stop before join() can return. The join
    // must happen here, because destroying a std::thread that is still joinable ends the process.
    server_->stop();
    thread_.join();
  }

  // Waits until an installation has fetched n files and ended.
  bool waitForInstallation(size_t n) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    // Both conditions are needed: the request count alone could be reached while the last file is
    // still being processed, and the flag alone says nothing about how many files were fetched. An
    // installation that ends early with fewer than n requests runs into the deadline and gives
    // false.
    while (w_.server.requests().size() < n || getLocalAIStatus(w_.app).Installing) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  LocalAIWorld w_;
  Router router_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(LocalAIRoutes, ServesOnlyTheTablesFilesFromTheModelFolder) {
  fs::create_directories(w_.modelDir());
  writeFile(w_.file("vocab.txt"), "[PAD]\n");
  writeFile(w_.file("installed.json"), "{}");
  writeFile(fs::path(w_.app.dataDir) / "ai" / "vocab.txt", "outside");
  struct Case {
    const char* path;
    int status;
  };
  // installed.json exists on disk and still gives 404, so being in the folder is not enough. %2F
  // decodes to a slash, %5C to a backslash and %2E%2E%2F to "../". The client doesn't follow
  // redirects by default, so the 301 itself is what gets compared.
  const std::vector<Case> cases = {
      {"/local-ai/vocab.txt", 200},
      {"/local-ai/", 404},
      {"/local-ai/installed.json", 404},
      {"/local-ai/ort.wasm.min.js", 404},  // in the table, not on disk
      {"/local-ai/..vocab.txt", 404},
      {"/local-ai/x%2Fvocab.txt", 404},
      {"/local-ai/x%5Cvocab.txt", 404},
      {"/local-ai/%2E%2E%2Fvocab.txt", 301},  // the router sends it to the clean path
  };
  for (const auto& c : cases) {
    auto res = client_->Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    if (c.status == 404) {
      EXPECT_EQ(res->body, "404 page not found\n") << c.path;
    }
  }
  // The same path answered 200 to GET above, so the 405 is due to the method alone.
  auto post = client_->Post("/local-ai/vocab.txt", "", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  EXPECT_EQ(post->body, "GET required\n");
}

TEST_F(LocalAIRoutes, AssetRepliesCarryTheirTypeCachingAndFileHeadersOnce) {
  fs::create_directories(w_.modelDir());
  const std::vector<std::pair<std::string, std::string>> types = {
      {"model_quantized.onnx", "application/octet-stream"},
      {"vocab.txt", "text/plain; charset=utf-8"},
      {"ort.wasm.min.js", "application/javascript"},
      {"ort-wasm-simd-threaded.mjs", "application/javascript"},
      {"ort-wasm-simd-threaded.wasm", "application/wasm"},
  };
  for (const auto& [name, type] : types) {
    writeFile(w_.file(name), "0123456789");
    auto res = client_->Get("/local-ai/" + name);
    ASSERT_TRUE(res) << name;
    EXPECT_EQ(res->status, 200) << name;
    EXPECT_EQ(res->body, "0123456789");
    // get_header_value returns just one value, so a header sent twice would go unnoticed without
    // this count.
    for (const char* header : {"Content-Type", "Cache-Control", "Last-Modified"}) {
      EXPECT_EQ(res->headers.count(header), 1u) << name << " " << header;
    }
    EXPECT_EQ(res->get_header_value("Content-Type"), type) << name;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  }

  auto first = client_->Get("/local-ai/vocab.txt");
  std::string modified = first->get_header_value("Last-Modified");
  EXPECT_TRUE(modified.ends_with(" GMT")) << modified;
  // Sending back the server's own timestamp means the file is unchanged since then, hence 304 and
  // no body. The 2001 date below is older than the file just written, so the full reply comes
  // back.
  auto again = client_->Get("/local-ai/vocab.txt", {{"If-Modified-Since", modified}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_EQ(again->body, "");
  auto older =
      client_->Get("/local-ai/vocab.txt", {{"If-Modified-Since", "Mon, 01 Jan 2001 00:00:00 GMT"}});
  EXPECT_EQ(older->status, 200);

  // Range ends are inclusive: in "0123456789" each digit equals its offset, so bytes 2-5 are the
  // four characters "2345".
  auto part = client_->Get("/local-ai/vocab.txt", {{"Range", "bytes=2-5"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "2345");
}

TEST_F(LocalAIRoutes, TheWorkerPathWinsOverTheFilePrefix) {
  fs::create_directories(w_.modelDir());
  // A decoy in the model folder: its text would show up in the body if the file route answered.
  writeFile(w_.file("worker.js"), "not the worker");
  auto res = client_->Get("/local-ai/worker.js");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, web_assets::localAIWorkerJS);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/javascript; charset=utf-8");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(res->headers.count("Cache-Control"), 1u);
  auto post = client_->Post("/local-ai/worker.js", "", "text/plain");
  EXPECT_EQ(post->status, 405);
}

TEST_F(LocalAIRoutes, TwoPreparesInQuickSuccessionDownloadOnce) {
  // The model's download waits for both prepares.
  fake::FakeReply held = fake::FakeReply::text(w_.files[0].body);
  // Holding this reply keeps the first installation running until release(), so the second prepare
  // is sure to arrive in the middle of it.
  held.held = true;
  w_.server.get(w_.files[0].path, held);
  for (int i = 0; i < 2; ++i) {
    auto res = client_->Post("/api/local-ai/prepare", "", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("\"installing\":true"), std::string::npos) << res->body;
    // Every status asked for after the reply reads installing too, also
    // before the installing thread has run.
    EXPECT_TRUE(getLocalAIStatus(w_.app).Installing);
  }
  w_.server.release();
  ASSERT_TRUE(waitForInstallation(5));
  // A second installation would have fetched the first file again, making this 2.
  EXPECT_EQ(w_.fetched(0), 1u);
  auto status = client_->Get("/api/local-ai/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->body.find("\"ready\":true"), std::string::npos) << status->body;

  // Once ready, prepare starts nothing; update downloads everything again.
  w_.server.clearRequests();
  auto ready = client_->Post("/api/local-ai/prepare", "", "application/json");
  EXPECT_NE(ready->body.find("\"installing\":false"), std::string::npos) << ready->body;
  auto update = client_->Post("/api/local-ai/update", "", "application/json");
  EXPECT_NE(update->body.find("\"installing\":true"), std::string::npos) << update->body;
  // The requests were cleared above, so the five counted here exclude the first installation. The
  // wait also accepts more than five, which is why the exact number is checked afterwards.
  ASSERT_TRUE(waitForInstallation(5));
  EXPECT_EQ(w_.server.requests().size(), 5u);
}

}  // namespace
}  // namespace orvanta

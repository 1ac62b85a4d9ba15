/*
 * Runs the local AI installer against a fake server and checks the model folder, the returned
 * error and the status from getLocalAIStatus. An install walks the asset table in order, checks
 * each file's size and SHA-256 digest, stops at the first failure and records success in
 * installed.json. Many tests use LocalAIWorld, whose table of small files replaces the built-in
 * one until its destructor runs; the last three start from the built-in rows. The table is shared
 * by the whole process, so a test that replaces it must also put it back.
 */
#include "ideamatch/local_ai.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "core/services.hpp"
#include "ideamatch/local_ai_download.hpp"
#include "local_ai_fixture.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake::FakeReply;
using test_support::LocalAIWorld;
using test_support::readFile;
using test_support::writeFile;

// Looks for files ending in ".download", the installer's partial files. The error code keeps a
// missing folder from throwing: the loop then has nothing to visit and the answer is false.
bool anyTemporaryLeft(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".download") return true;
  }
  return false;
}

TEST(LocalAIInstall, DownloadsVerifiesAndRecordsAllFiles) {
  LocalAIWorld w;
  ASSERT_TRUE(ensureLocalAIAssets(w.app, Context::background(), false));

  for (const auto& f : w.files) EXPECT_EQ(readFile(w.file(f.name)), f.body) << f.name;
  EXPECT_FALSE(anyTemporaryLeft(w.modelDir()));
  for (const auto& r : w.server.requests()) EXPECT_EQ(r.header("User-Agent"), "Orvanta/2.2.86");

  std::string record = readFile(w.file("installed.json"));
  // Only the start and the end of the record are compared, because the installedAt time between
  // them differs on each run. The digest is that of the fixture's model, so it has to come from
  // the table in force. Field order and indentation count too, as this is a plain text comparison.
  EXPECT_TRUE(
      record.starts_with("{\n  \"modelId\": \"orvanta-minilm-l6-v2-int8-1\",\n"
                         "  \"model\": \"ORVANTA MiniLM-L6-v2 INT8\",\n"
                         "  \"version\": \"1.0\",\n"
                         "  \"runtime\": \"onnxruntime-web@1.27.0\",\n"
                         "  \"modelSha256\": \"" +
                         sha256Hex(w.files[0].body) + "\",\n  \"installedAt\": \""))
      << record;
  EXPECT_TRUE(record.ends_with("\"\n}")) << record;
  struct stat st {};
  ASSERT_EQ(::stat(w.file("installed.json").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: the owner may write,
  // others may only read.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  localAIStatus s = getLocalAIStatus(w.app);
  EXPECT_TRUE(s.Ready);
  EXPECT_FALSE(s.Installing);
  EXPECT_EQ(s.Error, "");
  EXPECT_FALSE(s.InstalledAt.empty());
  EXPECT_EQ(s.Phase, "ready");
  // AssetIndex counts from 1 while files are being fetched, so on a finished install it equals the
  // number of files.
  EXPECT_EQ(s.AssetIndex, 5);
  EXPECT_EQ(s.OverallPercent, 100);
  EXPECT_EQ(s.DataDir, w.modelDir().string());

  // Ready files are not fetched again.
  w.server.clearRequests();
  ASSERT_TRUE(ensureLocalAIAssets(w.app, Context::background(), false));
  EXPECT_TRUE(w.server.requests().empty());
}

// One broken reply and its two error texts. The row is an index into LocalAIWorld's files: 0 and 1
// come from the model host, 2 to 4 from the runtime host, and the shown text names the host
// accordingly.
struct FailureCase {
  const char* name;
  size_t row;
  FakeReply reply;
  std::string error;  // the returned error, which the log keeps
  std::string shown;  // the status's error, which the page shows
};

TEST(LocalAIInstall, AFailedDownloadStopsWithItsErrorAndLeavesNoPartialFile) {
  const std::string damaged =
      "The built-in AI files could not be downloaded: a file arrived incomplete or damaged. "
      "Repair AI tries again.";
  // The cases also fix the order of the checks. "gone" is far below the minimum size, yet the HTTP
  // status is what gets reported. Ten bytes against a minimum of 100 fail on size before any
  // digest counts. The 'x' bodies have the right length, so only the digest can refuse them; the
  // vocabulary's 200 bytes equal its minimum, which still passes.
  const std::vector<FailureCase> cases = {
      {"not found", 1, FakeReply::text("gone", 404), "vocab.txt returned HTTP 404",
       "The built-in AI files could not be downloaded: the model host refused the download (HTTP "
       "404). Repair AI tries again."},
      {"runtime file not found", 2, FakeReply::text("gone", 503),
       "ort.wasm.min.js returned HTTP 503",
       "The built-in AI files could not be downloaded: the AI runtime host refused the download "
       "(HTTP 503). Repair AI tries again."},
      {"short body", 2, FakeReply::text(std::string(10, 'j')),
       "ort.wasm.min.js download is unexpectedly small (10 bytes)", damaged},
      {"wrong model", 0, FakeReply::text(std::string(3000, 'x')),
       "model_quantized.onnx failed SHA-256 verification", damaged},
      {"wrong vocabulary", 1, FakeReply::text(std::string(200, 'x')),
       "vocab.txt failed SHA-256 verification", damaged},
      {"wrong runtime file", 3, FakeReply::text(std::string(300, 'x')),
       "ort-wasm-simd-threaded.mjs failed SHA-256 verification", damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalAIWorld w;
    // This replaces the good reply that the LocalAIWorld constructor registered for the same path.
    w.server.get(w.files[c.row].path, c.reply);
    auto done = ensureLocalAIAssets(w.app, Context::background(), false);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), c.error);

    localAIStatus s = getLocalAIStatus(w.app);
    EXPECT_EQ(s.Error, c.shown);
    EXPECT_FALSE(s.Installing);
    EXPECT_FALSE(s.Ready);
    EXPECT_FALSE(fs::exists(w.file(w.files[c.row].name)));
    EXPECT_FALSE(anyTemporaryLeft(w.modelDir()));
    EXPECT_FALSE(fs::exists(w.file("installed.json")));
    // Files after the failed one are never requested, since the install ends at the first failure.
    for (size_t later = c.row + 1; later < w.files.size(); ++later) EXPECT_EQ(w.fetched(later), 0u);
  }
}

// A host that cannot be reached: the page reads what failed and what to do,
// the returned error (logged) keeps the transfer's own words.
TEST(LocalAIInstall, AnUnreachableHostIsSaidInPlainWords) {
  LocalAIWorld w;
  std::vector<localAIAsset> rows = localAIAssets();
  // Only the model's row changes, and being first it fails before any other file is tried. The
  // destructor of LocalAIWorld puts the built-in table back.
  rows[0].URL = "http://127.0.0.1:9/hub/model_quantized.onnx?download=true";
  setLocalAIAssetsForTesting(rows);
  auto done = ensureLocalAIAssets(w.app, Context::background(), false);
  ASSERT_FALSE(done);
  // The error names the address without its query: the "?download=true" part is gone.
  EXPECT_TRUE(done.error().text().starts_with("GET http://127.0.0.1:9/hub/model_quantized.onnx: "))
      << done.error().text();
  EXPECT_EQ(getLocalAIStatus(w.app).Error,
            "The built-in AI files could not be downloaded: no connection to the model host. "
            "Repair AI tries again.");
}

TEST(LocalAIInstall, EveryFailureKindHasItsSentence) {
  using Kind = LocalAIFailureKind;
  const std::string prefix = "The built-in AI files could not be downloaded: ";
  const std::string suffix = ". Repair AI tries again.";
  struct Row {
    LocalAIDownloadFailure failure;
    std::string shown;
  };
  // The flag after the kind picks the host named in the sentence: true for the model host, false
  // for the runtime host. Running out of time and being stopped name no host, and a failed save
  // swaps the whole sentence, since trying again would not help until the folder can be written.
  // Refused and damaged downloads are covered by the failed-download cases above.
  const std::vector<Row> rows = {
      {{Error("x"), Kind::NoConnection, false, 0},
       prefix + "no connection to the AI runtime host" + suffix},
      {{Error("x"), Kind::NoAnswer, true, 0},
       prefix + "the model host did not answer in time" + suffix},
      {{Error("x"), Kind::Broken, true, 0},
       prefix + "the connection to the model host broke off" + suffix},
      {{Error("x"), Kind::TooSlow, true, 0},
       prefix + "the download did not finish within 12 minutes" + suffix},
      {{Error("x"), Kind::Stopped, true, 0}, prefix + "the download was stopped" + suffix},
      {{Error("x"), Kind::NotSaved, true, 0},
       "The built-in AI files could not be saved in the data folder. Check its free space and "
       "permissions, then use Repair AI."},
  };
  for (const auto& r : rows) EXPECT_EQ(localAIFailureMessage(r.failure), r.shown);
}

TEST(LocalAIInstall, ABodyWithoutLengthCountsAgainstTheMinimumSize) {
  LocalAIWorld w;
  FakeReply chunked = FakeReply::text(w.files[0].body);
  // A chunked reply announces no length, so the installer has no true total to report.
  chunked.chunked = true;
  w.server.get(w.files[0].path, chunked);
  w.server.get(w.files[1].path, FakeReply::text("", 503));  // stops right after the model
  ASSERT_FALSE(ensureLocalAIAssets(w.app, Context::background(), false));

  localAIStatus s = getLocalAIStatus(w.app);
  // The second file fails before it gets a progress record of its own, so the status still shows
  // the model's last one. Its total is the table's minimum of 1000 standing in for the unknown
  // length, which is why 3000 bytes done can exceed it.
  EXPECT_EQ(s.Phase, "verifying");
  EXPECT_EQ(s.CurrentAsset, "model_quantized.onnx");
  EXPECT_EQ(s.BytesTotal, 1000);
  EXPECT_EQ(s.BytesDone, 3000);
  EXPECT_EQ(readFile(w.file("model_quantized.onnx")), w.files[0].body);
}

TEST(LocalAIInstall, ProgressRecordsFollowTheTable) {
  struct Row {
    const char* name;
    localAIInstallProgress got;
    localAIInstallProgress want;
  };
  // The overall percentage counts finished files plus the share of the current one. Arriving at
  // file 3 of 5 gives 2/5, or 40; half of that file written gives 2.5/5, or 50. Without a total
  // the file's share is 0, so file 2 stays at 20. While writing, 3000 of 1000 bytes is held at 99,
  // and verifying the last file also stays at 99 overall: only the ready record reaches 100.
  const std::vector<Row> rows = {
      {"starting", localAIProgressStarting(5), {"starting", "", 0, 5, 0, 0, 0, 0}},
      {"arrived",
       localAIProgressArrived("b", 3, 5, 900),
       {"downloading", "b", 3, 5, 0, 900, 0, 40}},
      {"writing",
       localAIProgressWriting("b", 3, 5, 450, 900),
       {"downloading", "b", 3, 5, 450, 900, 50, 50}},
      {"writing past an unknown length",
       localAIProgressWriting("b", 5, 5, 3000, 1000),
       {"downloading", "b", 5, 5, 3000, 1000, 99, 99}},
      {"writing, no total",
       localAIProgressWriting("b", 2, 5, 10, 0),
       {"downloading", "b", 2, 5, 10, 0, 0, 20}},
      {"verifying the last",
       localAIProgressVerifying("b", 5, 5, 7, 7),
       {"verifying", "b", 5, 5, 7, 7, 100, 99}},
      {"ready", localAIProgressReady(5), {"ready", "", 5, 5, 0, 0, 100, 100}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.got.Phase, r.want.Phase);
    EXPECT_EQ(r.got.CurrentAsset, r.want.CurrentAsset);
    EXPECT_EQ(r.got.AssetIndex, r.want.AssetIndex);
    EXPECT_EQ(r.got.AssetCount, r.want.AssetCount);
    EXPECT_EQ(r.got.BytesDone, r.want.BytesDone);
    EXPECT_EQ(r.got.BytesTotal, r.want.BytesTotal);
    EXPECT_EQ(r.got.AssetPercent, r.want.AssetPercent);
    EXPECT_EQ(r.got.OverallPercent, r.want.OverallPercent);
  }
}

TEST(LocalAIInstall, TheDeadlineEndsTheFileInFlightAndKeepsEarlierOnes) {
  LocalAIWorld w;
  FakeReply stalled = FakeReply::text(w.files[3].body);
  // The server sends 50 of the 300 bytes and then goes quiet, so the deadline strikes while this
  // file is partly written.
  stalled.stallAfter = 50;
  w.server.get(w.files[3].path, stalled);
  // Long enough for the three small files before it on a busy machine.
  auto done = ensureLocalAIAssets(w.app, Context::background().withTimeout(10s), false);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().isDeadline()) << done.error().text();

  // Files verified before the deadline stay on disk; only the one in flight is removed.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(w.file(w.files[i].name))) << i;
  EXPECT_FALSE(fs::exists(w.file(w.files[3].name)));
  EXPECT_FALSE(anyTemporaryLeft(w.modelDir()));
  EXPECT_EQ(w.fetched(4), 0u);
  localAIStatus s = getLocalAIStatus(w.app);
  EXPECT_FALSE(s.Installing);
  // The sentence is fixed text: it names 12 minutes although this context allowed ten seconds.
  EXPECT_EQ(s.Error,
            "The built-in AI files could not be downloaded: the download did not finish within 12 "
            "minutes. Repair AI tries again.");
}

TEST(LocalAIInstall, ARecordOfOtherFilesForcesEveryDownload) {
  LocalAIWorld w;
  ASSERT_TRUE(ensureLocalAIAssets(w.app, Context::background(), false));
  std::string record = readFile(w.file("installed.json"));
  // The replaced runtime name is 22 characters long, as is the new one. Were the text missing from
  // the record, replace would throw and the test would fail at this point.
  record.replace(record.find("onnxruntime-web@1.27.0"), 22, "onnxruntime-web@1.26.0");
  writeFile(w.file("installed.json"), record);
  EXPECT_FALSE(getLocalAIStatus(w.app).Ready);

  w.server.clearRequests();
  ASSERT_TRUE(ensureLocalAIAssets(w.app, Context::background(), false));
  // The files on disk are intact, but a record that names another runtime makes them count as
  // another set, so each is fetched once more.
  for (size_t i = 0; i < w.files.size(); ++i) EXPECT_EQ(w.fetched(i), 1u) << i;
  EXPECT_TRUE(getLocalAIStatus(w.app).Ready);
}

TEST(LocalAIInstall, WithoutARecordOnlyAWrongFileIsFetchedAgain) {
  LocalAIWorld w;
  ASSERT_TRUE(ensureLocalAIAssets(w.app, Context::background(), false));
  fs::remove(w.file("installed.json"));
  EXPECT_EQ(getLocalAIStatus(w.app).Error, "AI files exist but need one verification/repair pass");

  // The new bytes keep the model's size of 3000, so only hashing can reveal the change. The status
  // then reports the checksum, which ranks above the missing record reported just before.
  writeFile(w.file("model_quantized.onnx"), std::string(3000, 'x'));
  localAIStatus s = getLocalAIStatus(w.app);
  EXPECT_FALSE(s.Ready);
  EXPECT_EQ(s.Error, "model checksum verification failed");

  w.server.clearRequests();
  ASSERT_TRUE(ensureLocalAIAssets(w.app, Context::background(), false));
  EXPECT_EQ(w.fetched(0), 1u);
  // A single request in total means the four good files were kept on the strength of their
  // digests. The install also writes the record anew, without which the status would not turn
  // ready.
  EXPECT_EQ(w.server.requests().size(), 1u);
  EXPECT_TRUE(getLocalAIStatus(w.app).Ready);
}

TEST(LocalAIInstall, AChangedPinnedFileIsNotReady) {
  const struct {
    std::size_t row;
    std::string error;
  } cases[] = {
      {1, "model checksum verification failed"},  // the vocabulary belongs to the model
      {2, "runtime checksum verification failed"},
  };
  for (const auto& c : cases) {
    LocalAIWorld w;
    SCOPED_TRACE(w.files[c.row].name);
    ASSERT_TRUE(ensureLocalAIAssets(w.app, Context::background(), false));
    fs::remove(w.file("installed.json"));
    // The body keeps its length, so the size check passes and the digest decides.
    writeFile(w.file(w.files[c.row].name), std::string(w.files[c.row].body.size(), 'x'));
    EXPECT_EQ(getLocalAIStatus(w.app).Error, c.error);
  }
}

TEST(LocalAIDigestCache, AChangedFileIsHashedAgain) {
  test_support::TempDir dir;
  std::string path = dir / "f";
  writeFile(path, "one");
  EXPECT_EQ(cachedSha256File(path).value(), sha256Hex("one"));
  writeFile(path, "two");  // same size; a new modification time
  // The first entry leaves the access time alone and the second sets the modification time to a
  // fixed early moment. Two quick writes can otherwise carry the same time stamp, and with equal
  // sizes the cache could not tell them apart.
  timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(cachedSha256File(path).value(), sha256Hex("two"));
  // A file that cannot be read gives an error result, not an empty digest.
  EXPECT_FALSE(cachedSha256File(dir / "missing"));
}

// The built-in table names the published export at one commit, so a real
// "Prepare and test" fetches exactly those files and checks the digests of
// the model and its vocabulary.
constexpr std::string_view kPinnedModelPath =
    "/Xenova/all-MiniLM-L6-v2/resolve/751bff37182d3f1213fa05d7196b954e230abad9";
// Both digests are lower-case hex text and belong to the commit in kPinnedModelPath. Moving to
// another commit means changing the path, these two values and the built-in table together.
constexpr std::string_view kPinnedModelDigest =
    "afdb6f1a0e45b715d0bb9b11772f032c399babd23bfc31fed1c170afc848bdb1";
constexpr std::string_view kPinnedVocabularyDigest =
    "07eced375cec144d27c900241f3e339478dec958f92fddbc551f295c992038a3";

TEST(LocalAIBuiltInTable, PinsTheModelFilesToOneRevisionAndDigest) {
  fake::FakeServer hub;
  // The origin must be set before localAIAssets is called, because the rows take their addresses
  // from it at that moment. It is reset as soon as the rows are copied, ahead of the assertions,
  // so a failed one cannot leave later tests pointed at this server.
  ASSERT_TRUE(setServiceOriginForTesting(Service::ModelHub, hub.url("")));
  std::vector<localAIAsset> rows = localAIAssets();
  resetServiceSettingsForTesting();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].URL,
            hub.url(std::string(kPinnedModelPath) + "/onnx/model_quantized.onnx?download=true"));
  EXPECT_EQ(rows[0].SHA256, kPinnedModelDigest);
  // The minimum is a lower bound, not the exact size: the next test serves 22,972,370 bytes and
  // gets past it.
  EXPECT_EQ(rows[0].MinBytes, 22'000'000);
  EXPECT_EQ(rows[1].URL, hub.url(std::string(kPinnedModelPath) + "/vocab.txt?download=true"));
  EXPECT_EQ(rows[1].SHA256, kPinnedVocabularyDigest);
  EXPECT_EQ(rows[1].MinBytes, 200'000);
  EXPECT_EQ(localAIModelSHA256(), kPinnedModelDigest);
}

TEST(LocalAIBuiltInTable, AModelOfTheRightSizeButAnotherDigestIsRefused) {
  test_support::TempDir dir;
  App app;
  app.dataDir = dir.str();
  fake::FakeServer hub;
  // No other path needs a reply, since the model is the first row and its failure ends the
  // install.
  hub.get(std::string(kPinnedModelPath) + "/onnx/model_quantized.onnx",
          FakeReply::text(std::string(22'972'370, 'x')));
  ASSERT_TRUE(setServiceOriginForTesting(Service::ModelHub, hub.url("")));
  auto done = ensureLocalAIAssets(app, Context::background(), false);
  resetServiceSettingsForTesting();

  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "model_quantized.onnx failed SHA-256 verification");
  // One request shows that a digest mismatch is not retried within the same install.
  EXPECT_EQ(hub.count("GET", std::string(kPinnedModelPath) + "/onnx/model_quantized.onnx"), 1u);
  EXPECT_FALSE(fs::exists(fs::path(localAIDir(app.dataDir)) / "model_quantized.onnx"));
  EXPECT_FALSE(anyTemporaryLeft(localAIDir(app.dataDir)));
  EXPECT_FALSE(fs::exists(localAIRecordPath(app.dataDir)));
}

// A vocabulary of the pinned size whose bytes differ (another tokeniser's
// word list) would give the model wrong token ids: the built-in row refuses it
// and leaves no file under its name.
TEST(LocalAIBuiltInTable, AVocabularyOfTheRightSizeButAnotherDigestIsRefused) {
  test_support::TempDir dir;
  App app;
  app.dataDir = dir.str();
  fake::FakeServer hub;
  const std::string vocabPath = std::string(kPinnedModelPath) + "/vocab.txt";
  hub.get(vocabPath, FakeReply::text(std::string(231'508, 'v')));
  ASSERT_TRUE(setServiceOriginForTesting(Service::ModelHub, hub.url("")));
  // The rows keep the addresses they were built with, so they still lead to this server after the
  // reset on the next line.
  std::vector<localAIAsset> rows = localAIAssets();
  resetServiceSettingsForTesting();
  // The model row stands in for the real model, which is not at hand here.
  const std::string model(1000, 'm');
  hub.get("/model.onnx", FakeReply::text(model));
  // Name, address, digest, minimum size and the model host flag, in that order. Only this row is
  // replaced; the vocabulary row keeps its built-in digest and minimum of 200,000, which the
  // 231,508 served bytes satisfy.
  rows[0] = {rows[0].Name, hub.url("/model.onnx"), sha256Hex(model), 1000, true};
  setLocalAIAssetsForTesting(rows);
  auto done = ensureLocalAIAssets(app, Context::background(), false);
  // The table goes back before the first assertion, because no LocalAIWorld is here to restore it
  // if the test returns early.
  resetLocalAIAssetsForTesting();

  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "vocab.txt failed SHA-256 verification");
  EXPECT_EQ(hub.count("GET", vocabPath), 1u);
  const fs::path modelDir = localAIDir(app.dataDir);
  // The model was already verified and stays, so a repair need not fetch it again, but without
  // every file in place no record is written.
  EXPECT_TRUE(fs::exists(modelDir / "model_quantized.onnx"));
  EXPECT_FALSE(fs::exists(modelDir / "vocab.txt"));
  EXPECT_FALSE(anyTemporaryLeft(modelDir));
  EXPECT_FALSE(fs::exists(localAIRecordPath(app.dataDir)));
}

}  // namespace
}  // namespace orvanta

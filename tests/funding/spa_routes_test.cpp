#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "core/app.hpp"
#include "core/ids.hpp"
#include "core/state_store.hpp"
#include "core/version.hpp"
#include "funding/spa_dataset.hpp"
#include "funding/spa_fixture.hpp"
#include "funding/spa_import.hpp"
#include "funding/spa_search.hpp"
#include "json/decode.hpp"
#include "json/record_equal.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using spa_test::buildWorkbook;
using spa_test::dataRow;
using spa_test::standardHeader;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

std::string workbook(int rows2026 = 300) {
  std::vector<std::vector<std::string>> y2025 = {standardHeader()}, y2026 = {standardHeader()};
  for (int i = 0; i < rows2026; ++i) {
    y2026.push_back(dataRow({{"awardid", "A-" + std::to_string(i % 30)},
                             {"new", "10"},
                             {"continuing", "0"},
                             {"cumulative", "10"}}));
  }
  y2025.push_back(dataRow({{"awardid", "B-1"},
                           {"ccid", "CC00999"},
                           {"sponsor", "Energy Dept"},
                           {"investigator", "Lee, Bob"},
                           {"email", ""}}));
  return buildWorkbook({{"2025", y2025}, {"2026", y2026}, {"Pivot", {{"x"}}}});
}

Request upload(std::string bytes, std::string name = "C:\\Users\\me\\Award data.xlsx") {
  Request req;
  req.method = "POST";
  req.multipart = true;
  req.files.push_back({"file", std::move(name), "application/octet-stream", std::move(bytes)});
  return req;
}

Request search(std::multimap<std::string, std::string> query) {
  Request req;
  req.method = "GET";
  req.query = std::move(query);
  return req;
}

class SPARoutes : public ::testing::Test {
 protected:
  SPARoutes() { reset(app); }
  void reset(App& a) {
    a.dataDir = dir.str();
    a.statePath = dir / "state.json";
  }
  Reply call(void (*handler)(App&, const Request&, Reply&), const Request& req, App* on = nullptr) {
    Reply reply;
    handler(on ? *on : app, req, reply);
    return reply;
  }
  spaSearchResponse find(std::multimap<std::string, std::string> query, App* on = nullptr) {
    Reply reply = call(handleQRUSPASearch, search(std::move(query)), on);
    EXPECT_EQ(reply.status, 200);
    auto decoded = json::decodeJSON<spaSearchResponse>(reply.body);
    EXPECT_TRUE(decoded) << reply.body;
    return decoded ? *decoded : spaSearchResponse{};
  }

  TempDir dir;
  App app;
};

TEST_F(SPARoutes, ImportRetainsReplacesAndSearches) {
  EXPECT_EQ(find({}).Total, 0);
  EXPECT_EQ(call(handleQRUSPASearch, search({})).body.find("\"rows\":[]") != std::string::npos,
            true);
  FundedProject manual, oldWorkbook;
  manual.ID = "m1";
  manual.Source = "Manual";
  oldWorkbook.ID = "old";
  oldWorkbook.Source = " qru spa WORKBOOK ";
  app.state.FundedProjects = List<FundedProject>{manual, oldWorkbook};

  const std::string bytes = workbook();
  Reply reply = call(handleQRUSPAWorkbookImport, upload(bytes));
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find("Validated and retained 301 SPA credit rows across 31 award IDs."),
            std::string::npos);
  EXPECT_EQ(readFile(dir.path() / "qru_spa/QRU_SPA_Award_Data.xlsx"), bytes);
  auto dataset =
      json::decodeJSON<spaWorkbookDataset>(readFile(dir.path() / "qru_spa/spa_dataset.json"));
  ASSERT_TRUE(dataset);
  EXPECT_EQ(dataset->SHA256, sha256Hex(bytes));
  EXPECT_EQ(dataset->Rows.size(), 301u);
  const auto& summary = app.state.SPAWorkbook;
  EXPECT_EQ(summary.FileName, "Award data.xlsx");
  EXPECT_EQ(summary.StoredFile, "qru_spa/QRU_SPA_Award_Data.xlsx");
  EXPECT_EQ(summary.DatasetFile, "qru_spa/spa_dataset.json");
  ASSERT_EQ(app.state.FundedProjects.size(), 32u);
  EXPECT_EQ(app.state.FundedProjects[0].ID, "m1");
  EXPECT_TRUE(fs::exists(app.statePath));
  std::vector<std::string> ids;
  for (const auto& p : app.state.FundedProjects) ids.push_back(p.ID);

  // Limits, paging and sums over every match.
  auto all = find({{"limit", "0"}});
  EXPECT_EQ(all.Total, 301);
  EXPECT_EQ(all.Rows.size(), 100u);
  EXPECT_EQ(find({{"limit", "1000"}}).Rows.size(), 250u);
  auto page = find({{"q", "  NATIONAL   smith "}, {"offset", "295"}, {"fy", " 2026 "}});
  EXPECT_EQ(page.Total, 300);
  EXPECT_EQ(page.Rows.size(), 5u);
  EXPECT_DOUBLE_EQ(page.MatchedTotal, 3000);
  EXPECT_EQ(find({{"department", "qru-eng-cse"}}).Total, 300);
  EXPECT_EQ(find({{"department", "QRU-ENG-CSE"}}).Total, 0);
  EXPECT_EQ(find({{"sponsor", " energy DEPT"}}).Total, 1);
  auto lee = find({{"q", "bob lee"}});
  ASSERT_EQ(lee.Total, 1);
  EXPECT_EQ(find({{"department", lee.Rows[0].SPAUnitID}}).Total, 1);

  // Re-import gives the same records.
  ASSERT_EQ(call(handleQRUSPAWorkbookImport, upload(bytes)).status, 200);
  std::vector<std::string> again;
  for (const auto& p : app.state.FundedProjects) again.push_back(p.ID);
  EXPECT_EQ(again, ids);

  // Download the same bytes under the uploaded name.
  Request get;
  get.method = "GET";
  Reply file = call(handleQRUSPAWorkbookDownload, get);
  ASSERT_EQ(file.status, 200);
  ASSERT_TRUE(file.filePath);
  EXPECT_EQ(readFile(*file.filePath), bytes);
  EXPECT_EQ(file.header("Content-Disposition"),
            "attachment; filename=\"Award data.xlsx\"; filename*=UTF-8''Award%20data.xlsx");
}

TEST_F(SPARoutes, RestartReloadsRowsOnlyWhenTheDigestMatches) {
  ASSERT_EQ(call(handleQRUSPAWorkbookImport, upload(workbook())).status, 200);
  App restarted;
  reset(restarted);
  restarted.state = app.state;
  restarted.state.SPAWorkbook.CostCenters[0].SPAUnitID.clear();
  loadRetainedSPADataset(restarted);
  EXPECT_EQ(find({}, &restarted).Total, 301);
  EXPECT_FALSE(restarted.state.SPAWorkbook.CostCenters[0].SPAUnitID.empty());

  // A search that finds no index reads the dataset itself.
  restarted.spaRows.reset();
  restarted.spaSearchIndex.reset();
  EXPECT_EQ(find({{"q", "bob"}}, &restarted).Total, 1);

  App mismatched;
  reset(mismatched);
  mismatched.state = app.state;
  mismatched.state.SPAWorkbook.SHA256 = std::string(64, '0');
  loadRetainedSPADataset(mismatched);
  EXPECT_FALSE(mismatched.spaSearchIndex);
  EXPECT_EQ(find({}, &mismatched).Total, 0);
  EXPECT_EQ(mismatched.spaLoadFailedFor, std::string(64, '0'));
  EXPECT_EQ(mismatched.state.SPAWorkbook.Rows, 301);
}

TEST_F(SPARoutes, RefusalsChangeNothing) {
  Request get;
  get.method = "GET";
  Request post;
  post.method = "POST";
  Request noFile = upload("x");
  noFile.files[0].field = "other";
  Request bigBody = upload(std::string(kSPAMaxWorkbookBytes, 'x'));
  bigBody.body.assign(kSPAMaxUploadBytes - kSPAMaxWorkbookBytes + 1, 'x');
  struct Case {
    const char* what;
    void (*handler)(App&, const Request&, Reply&);
    Request req;
    int status;
    std::string body;
  };
  std::vector<Case> cases = {
      {"import by GET", handleQRUSPAWorkbookImport, get, 405, "POST required\n"},
      {"download by POST", handleQRUSPAWorkbookDownload, post, 405, "GET required\n"},
      {"search by POST", handleQRUSPASearch, post, 405, "GET required\n"},
      {"no file", handleQRUSPAWorkbookImport, noFile, 400,
       "Choose the QRU SPA .xlsx workbook to import\n"},
      {"csv", handleQRUSPAWorkbookImport, upload("x", "a.xlsx/b.csv"), 400,
       "Only .xlsx Excel files are supported\n"},
      {"empty", handleQRUSPAWorkbookImport, upload("", "a.XLSX"), 400,
       "SPA workbook must be between 1 byte and 25 MB\n"},
      {"25 MiB + 1", handleQRUSPAWorkbookImport, upload(std::string(kSPAMaxWorkbookBytes + 1, 'x')),
       400, "SPA workbook must be between 1 byte and 25 MB\n"},
      {"26 MiB + 1 body", handleQRUSPAWorkbookImport, bigBody, 400,
       "Could not read upload: http: request body too large\n"},
      {"nothing to download", handleQRUSPAWorkbookDownload, get, 404,
       "No QRU SPA workbook has been imported\n"},
      {"sheets sharing one part", handleQRUSPAWorkbookImport,
       upload(buildWorkbook(
           {{"2026", {standardHeader(), dataRow({})}}, {"2025", {}, 1}, {"2024", {}, 1}})),
       400,
       "{\"ok\":false,\"validationErrors\":[\"The workbook's sheets \\\"2026\\\" and "
       "\\\"2025\\\" share the part xl/worksheets/sheet1.xml\"]}\n"},
      {"validation", handleQRUSPAWorkbookImport,
       upload(buildWorkbook({{"2026", {standardHeader(), dataRow({{"new", "x"}})}}})), 400,
       "{\"ok\":false,\"validationErrors\":[\"Sheet 2026 row 2 has an invalid amount or credit "
       "value: New is not a number\",\"Sheet 2026 contains no award rows\"]}\n"},
  };
  for (const Case& c : cases) {
    Reply reply = call(c.handler, c.req);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.body, c.body) << c.what;
  }
  EXPECT_FALSE(app.state.SPAWorkbook.Imported);
  EXPECT_FALSE(fs::exists(dir.path() / "qru_spa"));

  app.progress.Running = true;
  EXPECT_EQ(call(handleQRUSPAWorkbookImport, upload(workbook())).status, 409);
  app.progress.Running = false;

  app.state.SPAWorkbook.StoredFile = "../elsewhere.xlsx";
  EXPECT_EQ(call(handleQRUSPAWorkbookDownload, get).status, 500);
  app.state.SPAWorkbook.StoredFile = "qru_spa/gone.xlsx";
  Reply gone = call(handleQRUSPAWorkbookDownload, get);
  EXPECT_EQ(gone.status, 404);
  EXPECT_TRUE(gone.body.starts_with("Retained SPA workbook is not available: "));
}

// A 500 means nothing changed: the ledger, the summary, the rows searched and
// the retained files are those of the earlier import, and no temporary file
// is left beside them.
TEST_F(SPARoutes, AFailedSaveKeepsTheEarlierImportWhole) {
  const std::string first = workbook();
  ASSERT_EQ(call(handleQRUSPAWorkbookImport, upload(first, "first.xlsx")).status, 200);
  const std::string dataset = readFile(dir.path() / "qru_spa/spa_dataset.json");
  const State before = app.state;
  app.saveRefusal = "state.json is kept read-only";

  Reply reply = call(handleQRUSPAWorkbookImport, upload(workbook(40), "second.xlsx"));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "SPA data was not imported: state.json is kept read-only\n");
  EXPECT_TRUE(json::sameValue(app.state.FundedProjects, before.FundedProjects));
  EXPECT_EQ(app.state.SPAWorkbook.SHA256, sha256Hex(first));
  EXPECT_EQ(app.state.SPAWorkbook.FileName, "first.xlsx");
  EXPECT_EQ(app.state.MatchingPendingReason, before.MatchingPendingReason);
  EXPECT_EQ(find({}).Total, 301);
  EXPECT_EQ(readFile(dir.path() / "qru_spa/QRU_SPA_Award_Data.xlsx"), first);
  EXPECT_EQ(readFile(dir.path() / "qru_spa/spa_dataset.json"), dataset);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "qru_spa"), {}), 2);
}

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The data folder as a crash at each step of an import's commit leaves it.
class CrashSnapshots {
 public:
  explicit CrashSnapshots(const TempDir& dir) {
    setSPAImportStepHookForTesting([this, &dir](std::string_view step) {
      auto copy = std::make_unique<TempDir>();
      fs::copy(dir.path(), copy->path(), fs::copy_options::recursive);
      taken.push_back({std::string(step), std::move(copy)});
    });
  }
  ~CrashSnapshots() { setSPAImportStepHookForTesting({}); }

  struct Snapshot {
    std::string step;
    std::unique_ptr<TempDir> folder;
  };
  std::vector<Snapshot> taken;
};

// Whatever step of an import a crash cuts short, the next start searches and
// serves the workbook that the saved state names (the earlier one until the
// state is saved, the new one from then on), and no staged copy is left.
TEST_F(SPARoutes, AStartAfterACrashServesTheWorkbookTheStateNames) {
  const std::string first = workbook(), second = workbook(40);
  app.state.Version = kVersion;  // a state file without one is not read back
  std::vector<CrashSnapshots::Snapshot> crashes;
  for (const std::string* bytes : {&first, &second}) {
    CrashSnapshots snapshots(dir);
    ASSERT_EQ(call(handleQRUSPAWorkbookImport, upload(*bytes)).status, 200);
    for (auto& snapshot : snapshots.taken) crashes.push_back(std::move(snapshot));
  }
  struct Expected {
    std::string step;
    const std::string* book;  // nothing imported yet when null
    std::int64_t rows;
    std::size_t filesBefore;  // kept and staged files the crash left
  } expected[] = {
      {"staged", nullptr, 0, 2},          {"state saved", &first, 301, 2},
      {"dataset placed", &first, 301, 2}, {"staged", &first, 301, 4},
      {"state saved", &second, 41, 4},    {"dataset placed", &second, 41, 3},
  };
  ASSERT_EQ(crashes.size(), std::size(expected));
  const std::set<std::string> kept = {"QRU_SPA_Award_Data.xlsx", "spa_dataset.json"};
  Request get;
  get.method = "GET";
  for (std::size_t i = 0; i < crashes.size(); ++i) {
    const Expected& want = expected[i];
    const TempDir& folder = *crashes[i].folder;
    SCOPED_TRACE(std::to_string(i) + ": crash after " + want.step);
    ASSERT_EQ(crashes[i].step, want.step);
    EXPECT_EQ(filesIn(folder.path() / "qru_spa").size(), want.filesBefore);

    App restarted;
    restarted.dataDir = folder.str();
    restarted.statePath = folder / "state.json";
    StateFileRead read = readStateFile(restarted.statePath);
    if (want.book) {
      ASSERT_EQ(read.outcome, StateFileRead::Outcome::Usable) << read.problem;
    }
    restarted.state = std::move(read.state);
    loadRetainedSPADataset(restarted);

    EXPECT_EQ(find({}, &restarted).Total, want.rows);
    Reply file = call(handleQRUSPAWorkbookDownload, get, &restarted);
    if (want.book) {
      EXPECT_EQ(restarted.state.SPAWorkbook.SHA256, sha256Hex(*want.book));
      ASSERT_TRUE(file.filePath);
      EXPECT_EQ(readFile(*file.filePath), *want.book);
      EXPECT_EQ(filesIn(folder.path() / "qru_spa"), kept);
    } else {
      EXPECT_EQ(file.status, 404);
      EXPECT_TRUE(filesIn(folder.path() / "qru_spa").empty());
    }
  }
}

TEST(SPADownloadName, HeaderBytesAreNeverPassedThrough) {
  EXPECT_EQ(spaAttachmentDisposition(""),
            "attachment; filename=\"QRU_SPA_Award_Data.xlsx\"; "
            "filename*=UTF-8''QRU_SPA_Award_Data.xlsx");
  EXPECT_EQ(spaAttachmentDisposition("dir\\a\"b\r\nX-Evil: 1c\xC3\xA9.xlsx"),
            "attachment; filename=\"abX-Evil: 1c.xlsx\"; "
            "filename*=UTF-8''a%22b%0D%0AX-Evil%3A%201c%C3%A9.xlsx");
}

}  // namespace
}  // namespace orvanta

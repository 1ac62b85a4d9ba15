/*
 * Calls the workbook's import, search and download handlers directly on an App over a temporary
 * folder, without a server. An import stages its two retained files, saves the state that names
 * them, then moves them into place; the tests fail, hold or snapshot it at those steps through a
 * step hook and the App's save settings. After each they check that state, search and download
 * agree on one workbook, often after a restart from the same folder. The step hook is global, so a
 * test that sets it must clear it before the variables it refers to are gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <set>

#include "core/app.hpp"
#include "core/ids.hpp"
#include "core/state_store.hpp"
#include "core/version.hpp"
#include "funding/funded_project_edit.hpp"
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

// The 2025 tab adds one row, so the default gives 301 rows, and workbook(40) gives 41. The 2026
// rows share at most 30 award IDs, which with B-1 makes 31. The Pivot tab is not named for a year
// and adds no rows.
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

// The default name is a full Windows path, so that tests also see that only its last part is kept.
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
  // Any App reset here shares the fixture's folder, which is how a second App stands for the
  // program started again.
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

  // The state, the search, the download and (through a restart) the retained
  // dataset all name the same one of books.
  struct Book {
    std::string bytes, name;
    std::int64_t rows = 0;
  };
  // The digest in the state picks the book, and everything else is compared with that book. It
  // reads the App's state without a lock, so the threads that import must have been joined before.
  void expectOneWorkbook(const std::vector<Book>& books, App* on = nullptr) {
    const App& a = on ? *on : app;
    const std::string sha = a.state.SPAWorkbook.SHA256;
    auto book =
        std::ranges::find_if(books, [&](const Book& b) { return sha256Hex(b.bytes) == sha; });
    ASSERT_NE(book, books.end()) << "the state names none of the workbooks";
    EXPECT_EQ(a.state.SPAWorkbook.FileName, book->name);
    EXPECT_EQ(a.state.SPAWorkbook.Rows, book->rows);
    EXPECT_EQ(find({}, on).Total, book->rows);
    Request get;
    get.method = "GET";
    Reply file = call(handleQRUSPAWorkbookDownload, get, on);
    ASSERT_TRUE(file.filePath) << file.status << " " << file.body;
    EXPECT_EQ(sha256Hex(readFile(*file.filePath)), sha);
    EXPECT_NE(file.header("Content-Disposition").find("\"" + book->name + "\""), std::string::npos);
  }
  // A start of the program on a data folder: the saved state and its
  // retained files, settled as the load settles them.
  std::unique_ptr<App> restart(const TempDir& folder) {
    auto restarted = std::make_unique<App>();
    restarted->dataDir = folder.str();
    restarted->statePath = folder / "state.json";
    StateFileRead read = readStateFile(restarted->statePath);
    EXPECT_EQ(read.outcome, StateFileRead::Outcome::Usable) << read.problem;
    // The state goes in before the load, which compares the retained files with the digest the
    // state names.
    restarted->state = std::move(read.state);
    loadRetainedSPADataset(*restarted);
    return restarted;
  }

  TempDir dir;
  App app;
};

TEST_F(SPARoutes, ImportRetainsReplacesAndSearches) {
  EXPECT_EQ(find({}).Total, 0);
  // With no rows the reply must hold an empty array, not null.
  EXPECT_EQ(call(handleQRUSPASearch, search({})).body.find("\"rows\":[]") != std::string::npos,
            true);
  FundedProject manual, oldWorkbook;
  manual.ID = "m1";
  manual.Source = "Manual";
  oldWorkbook.ID = "old";
  // Odd case and spaces on purpose: the source is still taken as the workbook's, so the import
  // replaces this record and keeps the manual one.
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
  // The manual record and one for each of the 31 award IDs; the old workbook record is gone.
  ASSERT_EQ(app.state.FundedProjects.size(), 32u);
  EXPECT_EQ(app.state.FundedProjects[0].ID, "m1");
  EXPECT_TRUE(fs::exists(app.statePath));
  std::vector<std::string> ids;
  for (const auto& p : app.state.FundedProjects) ids.push_back(p.ID);

  // Limits, paging and sums over every match.
  auto all = find({{"limit", "0"}});
  // A limit of 0 falls back to 100 rows and one of 1000 is cut to 250, while the total still
  // counts every match.
  EXPECT_EQ(all.Total, 301);
  EXPECT_EQ(all.Rows.size(), 100u);
  EXPECT_EQ(find({{"limit", "1000"}}).Rows.size(), 250u);
  // The 300 rows of 2026 match, so offset 295 leaves 5 on the page. The sum is 300 times 10, over
  // all matches and not just those 5.
  auto page = find({{"q", "  NATIONAL   smith "}, {"offset", "295"}, {"fy", " 2026 "}});
  EXPECT_EQ(page.Total, 300);
  EXPECT_EQ(page.Rows.size(), 5u);
  EXPECT_DOUBLE_EQ(page.MatchedTotal, 3000);
  // A department is matched by its exact ID, case included; a sponsor is trimmed and matched
  // without regard to case.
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
  // Record IDs must come out the same from the same workbook, or whatever refers to a project by
  // ID would lose it at each import.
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
  // Blanked to show that the load fills in the unit of a cost center again from the retained
  // dataset.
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
  // The files in the folder now belong to another digest than the state names. The load then
  // leaves no index, notes the digest it failed for and keeps the summary, and a search finds
  // nothing rather than rows of the wrong workbook.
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
  // The file alone is exactly at its own limit. The body adds the rest of the upload limit plus
  // one byte, so it is the limit on the whole upload that refuses it.
  Request bigBody = upload(std::string(kSPAMaxWorkbookBytes, 'x'));
  bigBody.body.assign(kSPAMaxUploadBytes - kSPAMaxWorkbookBytes + 1, 'x');
  struct Case {
    const char* what;
    void (*handler)(App&, const Request&, Reply&);
    Request req;
    int status;
    std::string body;
  };
  // Bodies are compared whole, line end included. In "a.xlsx/b.csv" the extension is that of the
  // last path part, while "a.XLSX" passes the name check and is refused for its size. The last
  // case expects both problems in one reply: the bad row is reported, and so is the sheet that has
  // no row left.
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
  // A refused upload must not even create the folder for retained files.
  EXPECT_FALSE(fs::exists(dir.path() / "qru_spa"));

  // An import is also refused while the App's other work is marked as running.
  app.progress.Running = true;
  EXPECT_EQ(call(handleQRUSPAWorkbookImport, upload(workbook())).status, 409);
  app.progress.Running = false;

  // A stored path outside the retained folder is an error of the state and answers 500; one inside
  // it whose file is gone answers 404.
  app.state.SPAWorkbook.StoredFile = "../elsewhere.xlsx";
  EXPECT_EQ(call(handleQRUSPAWorkbookDownload, get).status, 500);
  app.state.SPAWorkbook.StoredFile = "qru_spa/gone.xlsx";
  Reply gone = call(handleQRUSPAWorkbookDownload, get);
  EXPECT_EQ(gone.status, 404);
  // Only the start is compared, since what follows depends on the missing file.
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
  // Makes the state save of the next import fail with this reason, which the reply must pass on.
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
  // The two retained files and nothing else, so the staged copies of the second import were
  // removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "qru_spa"), {}), 2);
}

// The error code keeps a missing folder from throwing; it simply gives an empty set.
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
  // The hook copies the whole folder at each step the import reports, before the import goes on.
  // It holds pointers to this object and to the folder, so both must outlive it; the destructor
  // clears it.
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
    // Moved out because the recorder ends with this pass. Two imports of three steps each leave
    // six snapshots, in order.
    for (auto& snapshot : snapshots.taken) crashes.push_back(std::move(snapshot));
  }
  // The file counts follow the renames. The first import has 2 staged files, and placing one only
  // changes its name. The second adds 2 staged files to the 2 kept, making 4, and placing the
  // dataset over the old one leaves 3.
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
    // At the first step nothing has been saved yet, so there is no state file to be usable and the
    // start goes on with an empty state.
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
      // No state names the staged files, so the start removes them.
      EXPECT_TRUE(filesIn(folder.path() / "qru_spa").empty());
    }
  }
}

// A refresh that stores its ledger while a failing import save is under way
// keeps its record and its order: the import takes back only its own
// records and puts the earlier workbook records back.
TEST_F(SPARoutes, AFailedSaveTakesBackOnlyTheImport) {
  FundedProject manual, nsf;
  manual.ID = "m1";
  manual.Source = "Manual";
  nsf.ID = "nsf-1";
  nsf.Source = "NSF Award Search";
  app.state.FundedProjects = List<FundedProject>{manual};
  ASSERT_EQ(call(handleQRUSPAWorkbookImport, upload(workbook(5), "first.xlsx")).status, 200);
  std::vector<std::string> workbookIDs;
  for (const auto& p : app.state.FundedProjects) {
    if (p.ID != "m1") workbookIDs.push_back(p.ID);
  }
  ASSERT_FALSE(workbookIDs.empty());
  // Runs inside the import's save, before the write. It takes the state lock itself, so the import
  // must not hold that lock at this point. It reorders the ledger and adds a record as a refresh
  // would, then makes the save fail.
  app.beforeStateWrite = [&]() -> Status {
    StateWriteLock lock(app);
    auto& ledger = app.state.FundedProjects;
    std::reverse(ledger.begin(), ledger.end());
    ledger.push_back(nsf);
    return fail("disk full");
  };
  Reply reply = call(handleQRUSPAWorkbookImport, upload(workbook(40), "second.xlsx"));
  EXPECT_EQ(reply.status, 500);
  std::vector<std::string> ids;
  for (const auto& p : app.state.FundedProjects) ids.push_back(p.ID);
  std::vector<std::string> want = {"m1"};
  want.insert(want.end(), workbookIDs.begin(), workbookIDs.end());
  want.push_back("nsf-1");
  // Both lists are sorted, so this compares which records are there; a record lost or put back
  // twice would still show.
  std::ranges::sort(ids);
  std::ranges::sort(want);
  EXPECT_EQ(ids, want);
  EXPECT_EQ(app.state.SPAWorkbook.FileName, "first.xlsx");
  // Five rows of 2026 and the one of 2025, as in the first workbook.
  EXPECT_EQ(find({}).Total, 6);
}

// At most one import runs from its checks to its files' placement: held at
// each step of its commit, the first makes a second one answer 409, and
// afterwards the state, the search and the download name the first.
TEST_F(SPARoutes, ASecondImportWhileOneRunsIsRefused) {
  app.state.Version = kVersion;
  const Book first{workbook(20), "first.xlsx", 21}, second{workbook(30), "second.xlsx", 31};
  for (std::string_view holdAt : {"staged", "state saved", "dataset placed"}) {
    SCOPED_TRACE(std::string(holdAt));
    // The import's thread sets the first promise when it is at the step, and the test sets the
    // second to let it go on.
    std::promise<void> reached, released;
    std::shared_future<void> go = released.get_future().share();
    // The flag lets the hook stop only once, because setting the promise a second time would
    // throw.
    setSPAImportStepHookForTesting([&, once = true](std::string_view step) mutable {
      if (step != holdAt || !std::exchange(once, false)) return;
      reached.set_value();
      go.wait();
    });
    std::future<Reply> running = std::async(std::launch::async, [&] {
      return call(handleQRUSPAWorkbookImport, upload(first.bytes, first.name));
    });
    reached.get_future().wait();
    // Sent while the first import is held. It has to be refused at once: if it waited for its
    // turn, the release below would never be reached.
    Reply refused = call(handleQRUSPAWorkbookImport, upload(second.bytes, second.name));
    released.set_value();
    EXPECT_EQ(running.get().status, 200);
    // Cleared only after the first import has returned, since the hook refers to the promises of
    // this pass.
    setSPAImportStepHookForTesting({});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body,
              "Wait for the SPA workbook import under way to finish before importing another\n");
    expectOneWorkbook({first, second});
    expectOneWorkbook({first, second}, restart(dir).get());
  }
}

// Imports started together, round after round: each is done or refused
// whole, and the state, the search and the download name one workbook, also
// after a restart.
TEST_F(SPARoutes, ImportsStartedTogetherLeaveOneWorkbook) {
  app.state.Version = kVersion;
  constexpr int kRounds = 25, kTogether = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Book> books;
    for (int i = 0; i < kTogether; ++i) {
      // Round 0 has 2, 3 and 4 rows and round 24 has 74 to 76, so no two books of the test are
      // alike. The expected count is one higher for the 2025 row.
      const int rows = 2 + round * kTogether + i;
      books.push_back({workbook(rows), "book-" + std::to_string(rows) + ".xlsx", rows + 1});
    }
    // Each thread waits until all three have arrived, which makes their imports overlap as far as
    // possible. A latch works once, so each round has its own.
    std::latch start(kTogether);
    std::vector<std::future<Reply>> replies;
    for (const Book& book : books) {
      // The book is taken by reference, which holds because the list is complete before the first
      // thread starts and every reply is collected within the round.
      replies.push_back(std::async(std::launch::async, [this, &start, &book] {
        start.arrive_and_wait();
        return call(handleQRUSPAWorkbookImport, upload(book.bytes, book.name));
      }));
    }
    int done = 0;
    for (auto& reply : replies) {
      Reply r = reply.get();
      if (r.status == 200) {
        ++done;
        continue;
      }
      EXPECT_EQ(r.status, 409) << r.body;
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(done) + " imported");
    EXPECT_GE(done, 1);
    // Only this round's books are given, so a workbook left from an earlier round would fail here.
    expectOneWorkbook(books);
    // No staged copy outlives the round, done or refused.
    EXPECT_EQ(filesIn(dir.path() / "qru_spa"),
              (std::set<std::string>{"QRU_SPA_Award_Data.xlsx", "spa_dataset.json"}));
    expectOneWorkbook(books, restart(dir).get());
  }
}

// A retained file whose rename is refused after the state is saved: the
// import stands and is never taken back, every award edit acknowledged
// meanwhile stays, the copy serves from where it was staged, and the next
// start places it (or keeps serving it while its place is still refused).
TEST_F(SPARoutes, AFileRefusedItsPlaceAfterTheSaveRollsForward) {
  for (const char* refused : {"QRU_SPA_Award_Data.xlsx", "spa_dataset.json"}) {
    SCOPED_TRACE(refused);
    // A folder and App of its own for each file, so that the directory blocking the first cannot
    // affect the second.
    TempDir folder;
    App a;
    a.dataDir = folder.str();
    a.statePath = folder / "state.json";
    a.state.Version = kVersion;
    const Book first{workbook(10), "first.xlsx", 11}, second{workbook(25), "second.xlsx", 26};
    ASSERT_EQ(call(handleQRUSPAWorkbookImport, upload(first.bytes, first.name), &a).status, 200);

    constexpr int kEdits = 24;
    std::vector<std::string> acknowledged;
    const fs::path blocked = folder.path() / "qru_spa" / refused;
    setSPAImportStepHookForTesting([&](std::string_view step) {
      if (step != "state saved") return;
      // A directory in the file's place refuses the rename.
      fs::remove(blocked);
      // The inner directory keeps the blocking one from being empty, so it cannot be replaced by a
      // file or removed as an empty directory.
      fs::create_directories(blocked / "held");
      // The edits are sent from within the hook, while the import is between its save and its
      // renames. They can finish only if the import holds no lock they need there.
      std::vector<std::future<Reply>> edits;
      for (int i = 0; i < kEdits; ++i) {
        Request add;
        add.method = "POST";
        add.body = R"({"title":"Award acknowledged )" + std::to_string(i) + R"("})";
        edits.push_back(std::async(std::launch::async, [&a, add] {
          Reply reply;
          handleFundedProject(a, add, reply);
          return reply;
        }));
      }
      for (int i = 0; i < kEdits; ++i) {
        if (edits[i].get().status == 200)
          acknowledged.push_back("Award acknowledged " + std::to_string(i));
      }
    });
    // The refused rename must not turn the reply into a failure, because the saved state already
    // names the second workbook.
    Reply reply = call(handleQRUSPAWorkbookImport, upload(second.bytes, second.name), &a);
    setSPAImportStepHookForTesting({});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(acknowledged.size(), static_cast<std::size_t>(kEdits));

    auto titles = [](const App& on) {
      std::set<std::string> found;
      for (const auto& p : on.state.FundedProjects) found.insert(p.Title);
      return found;
    };
    auto expectEdits = [&](const App& on) {
      std::set<std::string> found = titles(on);
      for (const std::string& title : acknowledged) EXPECT_TRUE(found.contains(title)) << title;
    };
    expectEdits(a);
    expectOneWorkbook({first, second}, &a);

    // The blocking directory is still there, so this start cannot place the file either and has to
    // serve the staged copy.
    auto stillRefused = restart(folder);
    expectEdits(*stillRefused);
    expectOneWorkbook({first, second}, stillRefused.get());
    // The blocking directory, the other file in its place and the staged copy that is still in
    // use.
    EXPECT_EQ(filesIn(folder.path() / "qru_spa").size(), 3u);

    fs::remove_all(blocked);
    // With the way free, this start moves the staged copy into place, which leaves just the two
    // usual names.
    auto placed = restart(folder);
    expectEdits(*placed);
    expectOneWorkbook({first, second}, placed.get());
    EXPECT_EQ(filesIn(folder.path() / "qru_spa"),
              (std::set<std::string>{"QRU_SPA_Award_Data.xlsx", "spa_dataset.json"}));
  }
}

TEST(SPADownloadName, HeaderBytesAreNeverPassedThrough) {
  EXPECT_EQ(spaAttachmentDisposition(""),
            "attachment; filename=\"QRU_SPA_Award_Data.xlsx\"; "
            "filename*=UTF-8''QRU_SPA_Award_Data.xlsx");
  // Everything up to the last backslash is dropped. The plain name then loses the quote, the line
  // break and the two bytes of the accented letter, while the UTF-8 name keeps them
  // percent-encoded, so neither form can end the quoted text or the header line.
  EXPECT_EQ(spaAttachmentDisposition("dir\\a\"b\r\nX-Evil: 1c\xC3\xA9.xlsx"),
            "attachment; filename=\"abX-Evil: 1c.xlsx\"; "
            "filename*=UTF-8''a%22b%0D%0AX-Evil%3A%201c%C3%A9.xlsx");
}

}  // namespace
}  // namespace orvanta

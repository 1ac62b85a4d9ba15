/*
 * Starts the App on data folders prepared in many conditions and checks what the load repairs,
 * removes, warns about and writes back. The LoadApp fixture pins the clock, writes a state.json if
 * given text and calls loadAppFrom; tests then compare the App in memory with savedState, which
 * decodes the file on disk again. Calling load with nullptr leaves an existing file alone, so a
 * second load in the same test acts as the next start on that folder. Some tests also set service
 * origins outside the App and must reset them when they end.
 */
#include "app/load_app.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/routes.hpp"
#include "core/clock.hpp"
#include "core/defaults.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/router.hpp"
#include "core/services.hpp"
#include "core/state_json.hpp"
#include "core/state_store.hpp"
#include "support/refused_writes.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// Serves both as stored input and as expected output, so it has to match the program's text
// exactly, dash included.
constexpr const char* kPendingStatus =
    "Pending — changes detected; click Perform Matching when ready";
// The baseline version that the load writes for current matches. Tests of other repairs store it,
// so that an outdated baseline cannot be the cause of the pending mark they look at.
constexpr const char* kCurrentBaseline =
    "entity-delta-v6/evidence-fit-v7.4-structural-program-identity";

// Loads from a data folder of the test's own, with the given state file
// text (nullptr: no file), at a pinned time.
class LoadApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2025-03-04 15:05:00 UTC, 09:05 in the tests' zone.
    clock::setFixed(TimePoint(std::chrono::seconds(1741100700)));
  }
  // The pinned time is not part of the App, so it would carry over into later tests.
  void TearDown() override { clock::clearFixed(); }

  std::string dataDir() const { return dir / "radar_data"; }
  std::string statePath() const { return dir / "radar_data/state.json"; }

  // The folder is created first because writeFile needs it; on a second call it already exists and
  // nothing changes. The executable path dir/radar is passed along since the instance id is
  // derived from it.
  std::unique_ptr<App> load(const char* stateFile) {
    fs::create_directories(dataDir());
    if (stateFile) writeFile(statePath(), stateFile);
    return loadAppFrom({dataDir(), dir / "radar", ""});
  }

  // Reads from disk, not from the App, so it shows what the next start would find. A file that
  // does not decode is recorded as a failure and yields an empty State, which lets the caller go
  // on to its own comparisons without touching a missing value.
  State savedState() const {
    auto back = decodeState(readFile(statePath()));
    EXPECT_TRUE(back.has_value()) << back.error().text();
    return back ? *back : State{};
  }

  TempDir dir;
};

TEST_F(LoadApp, EmptyFolderStartsFromTheDefaultsAndSavesThem) {
  auto app = load(nullptr);
  EXPECT_EQ(app->dataWarning, "");
  EXPECT_EQ(app->statePath, statePath());
  // The id comes from the executable path alone, not from the data folder or its contents.
  EXPECT_EQ(app->instanceID, stableID({std::string_view(dir / "radar")}));
  EXPECT_TRUE(fs::is_directory(dataDir() + "/reports"));
  // The test never calls save itself, so a state found here was written by the load.
  State saved = savedState();
  EXPECT_EQ(saved.Version, "2.2.86");
  EXPECT_EQ(saved.Institutions.size(), 1u);
  EXPECT_EQ(saved.Colleges.size(), 1u);
  EXPECT_EQ(saved.Departments.size(), 9u);
  EXPECT_EQ(saved.FundedProjectSources.size(), 2u);
  EXPECT_EQ(saved.Sources.size(), 21u);
  EXPECT_EQ(saved.MatchingStatus, "Waiting for opportunities");
  EXPECT_FALSE(saved.MatchingPending);
  EXPECT_TRUE(saved.StopWithBrowser);
}

TEST_F(LoadApp, UnreadableFileIsKeptAsideAndNamedInTheWarning) {
  // The JSON breaks off in the middle of a literal, as a file cut short would.
  auto app = load("{\"version\":\"2.2.80\",\"institutions\":[tru");
  // The end of the new name is not fixed, so the file is searched for by its prefix.
  std::string aside;
  for (const auto& entry : fs::directory_iterator(dataDir())) {
    std::string name = entry.path().filename();
    if (name.starts_with("state.json.unreadable-")) aside = entry.path().string();
  }
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(readFile(aside), "{\"version\":\"2.2.80\",\"institutions\":[tru");
  EXPECT_TRUE(app->dataWarning.starts_with("Saved state could not be used (")) << app->dataWarning;
  EXPECT_NE(app->dataWarning.find(aside), std::string::npos) << app->dataWarning;
  // With the broken file out of the way, defaults are saved under the usual name; the 21 sources
  // are the same number as on a first start.
  EXPECT_EQ(savedState().Sources.size(), 21u);
}

// A file that must not be replaced (unreadable, or written by a newer
// version) and that cannot be kept aside is never saved over, also after the
// folder takes writes again; once the user moves it, saves resume.
TEST_F(LoadApp, AFileThatCannotBeKeptAsideIsNeverOverwritten) {
  // The two cases take different paths, as their warnings show: an unreadable file is to be moved
  // aside, a newer one copied. Both end in the same rule, that the original is not replaced while
  // it has no second copy.
  struct Case {
    const char* name;
    std::string content;
    const char* warning;
  } cases[] = {
      {"unreadable", "{\"version\":\"2.2.80\",\"institutions\":[tru", "could not be kept aside"},
      {"newer", R"({"version":"3.0.0","futureMember":1})", "could not be copied aside"},
  };
  for (const auto& c : cases) {
    fs::create_directories(dataDir());
    writeFile(statePath(), c.content);
    std::unique_ptr<App> app;
    {
      // The folder refuses writes only during the load. By the time save is called below it
      // accepts them again, so that refusal comes from what the App remembers about the file and
      // not from the file system.
      test_support::RefusedWrites refused(dataDir());
      if (!refused.refusing()) GTEST_SKIP() << "this system lets every write through";
      app = loadAppFrom({dataDir(), dir / "radar", ""});
    }
    EXPECT_NE(app->dataWarning.find(c.warning), std::string::npos) << app->dataWarning;
    EXPECT_EQ(app->state.Version, "2.2.86") << c.name;
    auto refused = save(*app);
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_NE(refused.error().text().find(statePath()), std::string::npos)
        << refused.error().text();
    // Comparing the whole content shows that the refused save did not even shorten the file.
    EXPECT_EQ(readFile(statePath()), c.content) << c.name;

    // Moves the file out of the data folder the way a user would. With nothing left at statePath
    // there is nothing to protect, and the same App may save without a restart.
    fs::rename(statePath(), dir / "kept-by-the-user.json");
    EXPECT_TRUE(save(*app).has_value()) << c.name;
    EXPECT_EQ(savedState().Version, "2.2.86") << c.name;
  }
}

// Saving drops what this version does not know, so a newer file is copied
// first, byte for byte.
TEST_F(LoadApp, NewerVersionIsCopiedAsideBeforeTheFirstSave) {
  // Versions compare number by number: 2.10.0 is newer than 2.2.86 because 10 is greater than 2,
  // although it sorts lower as text. The threshold of 70 lies within the accepted range, so
  // finding it later proves that the file was read and not replaced by defaults. The three leading
  // bytes are the UTF-8 byte-order mark.
  const std::string newer =
      "\xEF\xBB\xBF{\"version\":\"2.10.0\",\"strongMatchThreshold\":70,"
      "\"futureMember\":{\"kept\":true}}";
  auto app = load(newer.c_str());
  std::string copy = dataDir() + "/state.json.from-2.10.0";
  EXPECT_EQ(readFile(copy), newer);
  EXPECT_NE(app->dataWarning.find("written by ORVANTA 2.10.0"), std::string::npos)
      << app->dataWarning;
  EXPECT_NE(app->dataWarning.find(copy), std::string::npos) << app->dataWarning;
  EXPECT_EQ(savedState().StrongMatchThreshold, 70) << "the byte-order mark is skipped";
  EXPECT_EQ(savedState().Version, "2.2.86");
}

TEST_F(LoadApp, SameOrOlderVersionsAreNotCopied) {
  // 2.2.9 is older than 2.2.86 because 9 is less than 86, although it sorts higher as text. Blanks
  // around a version, a suffix such as -beta and text that is no version do not make a file newer.
  // The cases share one folder, so a copy made by an earlier one would show up too.
  for (const char* version : {"2.2.86", "2.2.9", "1.99.99", " 2.2.86 ", "2.2.86-beta", "abc"}) {
    load((std::string(R"({"version":")") + version + "\"}").c_str());
    for (const auto& entry : fs::directory_iterator(dataDir())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("state.json.from-")) << version;
    }
  }
}

TEST_F(LoadApp, EmptyVersionIsTreatedLikeAMissingFile) {
  // Both stored values would be valid in a real state: 45 is within range and false is a legal
  // choice. Getting 60 and true back therefore means that the file's content was set aside as a
  // whole.
  auto app = load(R"({"version":"","strongMatchThreshold":45,"stopWithBrowser":false})");
  EXPECT_EQ(app->state.StrongMatchThreshold, 60);
  EXPECT_TRUE(app->state.StopWithBrowser);
  EXPECT_EQ(app->state.Departments.size(), 9u);
}

// The members of an automatic NIH record that passes the load's
// faculty-institution check, and the person it links.
const std::string kScopedNIH =
    R"("organization":"QRU","institutionId":"qru","institutionName":"QRU","atQru":true,)"
    R"("faculty":[{"facultyId":"f1","facultyName":"A","role":"PI","confidence":98,)"
    R"("matchBasis":"NIH exact roster name + official recipient matches faculty institution )"
    R"(+ contact PI"}])";
// The link in kScopedNIH finds this person by the id f1. The names differ, A against Ada Byron,
// and the record still passes. The college qru-eng ties the person to the institution qru named in
// the record.
const std::string kLinkedPerson =
    R"("faculty":[{"id":"f1","collegeId":"qru-eng","name":"Ada Byron"}])";

// A ledger with one record of each kind the load treats apart, and saved
// matches from before Evidence Fit v7.
std::string ledgerState(const char* version, const char* scoringModel) {
  // Records p5 and p6 share a source and differ only in the manual flag, which decides whether the
  // workbook rule removes them. p2 and p4 show the two ways a record is protected, manual and
  // userEdited. p1, p3 and p7 are automatic federal records. Both arguments go into the JSON
  // unescaped, so they must hold no quotes.
  return std::string(R"({"version":")") + version + R"(","scoringModel":")" + scoringModel +
         R"(","opportunities":[{"id":"o1","title":"T"}],"fundedProjects":[)"
         R"({"id":"p1","source":"NSF Award Search","organization":"QRU","institutionId":"qru","institutionName":"QRU","atQru":true},)"
         R"({"id":"p2","source":"NIH RePORTER","manual":true},)"
         R"({"id":"p3","source":"NIH RePORTER / ExPORTER"},)"
         R"({"id":"p4","source":"QRU / Partner Verified Award Evidence","userEdited":true},)"
         R"({"id":"p5","source":"QRU Sponsored Program Accounting"},)"
         R"({"id":"p6","source":"QRU Sponsored Program Accounting","manual":true},)"
         R"({"id":"p7","source":"NIH RePORTER",)" + kScopedNIH + "}]," + kLinkedPerson + "}";
}

// Keeps the order of the list and puts a blank after each id, so three records give "p2 p4 p6 "
// and an empty list gives an empty string.
std::string idsOf(const List<FundedProject>& list) {
  std::string ids;
  for (const auto& p : list) ids += p.ID + " ";
  return ids;
}

TEST_F(LoadApp, VersionOneLedgerLosesAutomaticFederalRecords) {
  auto app = load(ledgerState("1.4.0", "Evidence Fit v6").c_str());
  // Of seven records four go: p5 under the workbook rule, then p1, p3 and p7 because the file is
  // from version 1. The warning counts them as 1 and 3, so a record is counted by the rule that
  // removed it first. The two sentences are joined with "; ", which explains the full stop before
  // the semicolon.
  EXPECT_EQ(idsOf(app->state.FundedProjects), "p2 p4 p6 ");
  EXPECT_EQ(app->dataWarning,
            "Removed 1 legacy web-scraped SPA award record(s). QRU SPA data is now accepted only "
            "from an explicitly uploaded retained workbook.; Removed 3 experimental automatic "
            "federal/institutional funded-project records so v2.x can rebuild verified SPA, NSF "
            "and NIH award history under the new identity rules; manual/user-edited records were "
            "preserved");
  EXPECT_EQ(app->state.Version, "2.2.86");
  EXPECT_TRUE(app->state.MajorUpdate);
  EXPECT_TRUE(app->state.UpdateNotice.starts_with(
      "The saved matching model predates ORVANTA Evidence Fit v7."));
  EXPECT_TRUE(app->state.MatchingPending);
  EXPECT_EQ(app->state.MatchingPendingReason, "major matching model update");
  EXPECT_EQ(app->state.MatchingStatus, kPendingStatus);
}

TEST_F(LoadApp, VersionTwoLedgerKeepsItsFederalRecords) {
  auto app = load(ledgerState("2.1.0", "ORVANTA Evidence Fit v7.2 · authorship topics").c_str());
  // The same ledger at version 2.1.0 loses only p5. The rule about workbook records does not
  // depend on the version, the one about federal records does.
  EXPECT_EQ(idsOf(app->state.FundedProjects), "p1 p2 p3 p4 p6 p7 ");
  EXPECT_EQ(app->dataWarning,
            "Removed 1 legacy web-scraped SPA award record(s). QRU SPA data is now accepted only "
            "from an explicitly uploaded retained workbook.");
  // The stored model text has words before and after v7.2, and no major update is announced for
  // it, unlike for v6 above.
  EXPECT_FALSE(app->state.MajorUpdate);
  EXPECT_EQ(app->state.UpdateNotice, "");
}

// Matched state whose ledger holds one legacy name-only record beside records
// the current award writers make.
std::string nameOnlyLedgerState(const char* legacyBasis) {
  return std::string(R"({"version":"2.2.86","opportunities":[{"id":"o1"}],)") +
         R"("scoringModel":"Evidence Fit v7.4","lastScoringRun":"2025-01-01T00:00:00Z",)" +
         R"("matchingBaseline":{"version":")" + kCurrentBaseline + R"("},"fundedProjects":[)" +
         R"({"id":"legacy","source":"NSF Award Search","organization":"QRU","institutionId":"qru","institutionName":"QRU","atQru":true,"faculty":[{"facultyId":"f1",)" +
         R"("facultyName":"A","role":"PI","confidence":90,"matchBasis":")" + legacyBasis +
         R"("}]},)" + R"({"id":"query","source":"NSF Award Search","organization":"QRU","institutionId":"qru","institutionName":"QRU","atQru":true,"faculty":[{"facultyId":"f1",)" +
         R"("facultyName":"A","role":"PI","confidence":100,"matchBasis":"NSF exact PI-name )" +
         R"(query + official recipient matches loaded institution"}]},)" +
         R"({"id":"nih","source":"NIH RePORTER",)" + kScopedNIH + "}," +
         R"({"id":"bare","source":"NSF Award Search","organization":"QRU","institutionId":"qru",)" +
         R"("institutionName":"QRU","atQru":true}],)" + kLinkedPerson + "}";
}

TEST_F(LoadApp, NameOnlyPurgeRemovesLegacyLinksAndKeepsCurrentWriters) {
  auto app = load(nameOnlyLedgerState("NSF PI name match").c_str());
  EXPECT_EQ(idsOf(app->state.FundedProjects), "query nih bare ");
  EXPECT_EQ(app->dataWarning,
            "Removed 1 legacy name-only funded-project matches; refresh Funded Projects to "
            "rebuild verified NSF and NIH award history");
  EXPECT_TRUE(app->state.MatchingPending);
  EXPECT_EQ(app->state.MatchingPendingReason, "legacy name-only funded-project purge");

  // The next start finds nothing more to remove.
  app.reset();
  auto again = load(nullptr);
  EXPECT_EQ(idsOf(again->state.FundedProjects), "query nih bare ");
  EXPECT_EQ(again->dataWarning, "");
}

TEST_F(LoadApp, LedgerOfCurrentWritersSurvivesAStartUnchanged) {
  // The same record with the same confidence of 90 stays once its basis reads "User verified": the
  // basis decides, not the confidence.
  auto app = load(nameOnlyLedgerState("User verified").c_str());
  EXPECT_EQ(idsOf(app->state.FundedProjects), "legacy query nih bare ");
  EXPECT_EQ(app->dataWarning, "");
  EXPECT_FALSE(app->state.MatchingPending);
}

TEST_F(LoadApp, StoredNSFRecordsAreRescopedToLoadedInstitutions) {
  // The three records differ in recipient and protection. home gains the institution fields it
  // lacked, gone names a recipient that is not loaded and is removed, and kept names the same
  // recipient but survives because the user edited it. The file lists no institutions, so the QRU
  // that home is matched to is supplied by the load.
  auto app = load(
      R"({"version":"2.2.86","fundedProjects":[)"
      R"({"id":"home","source":"NSF Award Search","organization":"QRU"},)"
      R"({"id":"gone","source":"NSF Award Search","organization":"Vanished College"},)"
      R"({"id":"kept","source":"NSF Award Search","organization":"Vanished College",)"
      R"("userEdited":true}]})");
  EXPECT_EQ(idsOf(app->state.FundedProjects), "home kept ");
  EXPECT_EQ(app->state.FundedProjects[0].InstitutionID, "qru");
  EXPECT_TRUE(app->state.FundedProjects[0].AtQRU);
  EXPECT_EQ(app->dataWarning,
            "re-attributed 1 saved NSF award(s) from the official NSF recipient; removed 1 saved "
            "NSF award(s) whose official recipient is not a currently loaded ORVANTA institution; "
            "refresh NSF funding to rebuild the strict institution-scoped ledger");
}

TEST_F(LoadApp, StoredNIHRecordsKeepOnlyLinksOfTheRecipientsPeople) {
  // Bo moved to a department of Tech Institute.
  auto link = [](const char* id) {
    return std::string(R"({"facultyId":")") + id +
           R"(","matchBasis":"NIH exact roster name + official recipient matches faculty )"
           R"(institution"})";
  };
  const std::string bo = link("f2");
  // Ada belongs to qru through qru-eng, Bo to tech through tc, and the records name QRU as
  // recipient except for manual. The record moved has only Bo's link and is left with none, so it
  // is dropped. narrowed has both links and keeps Ada's. manual and edited link to Bo as well, but
  // are protected and stay whole.
  const std::string file =
      std::string(R"({"version":"2.2.86","opportunities":[{"id":"o1"}],)") +
      R"("scoringModel":"Evidence Fit v7.4","lastScoringRun":"2025-01-01T00:00:00Z",)" +
      R"("matchingBaseline":{"version":")" + kCurrentBaseline + R"("},)" +
      R"("institutions":[{"id":"tech","name":"Tech Institute","manual":true}],)" +
      R"("colleges":[{"id":"tc","institutionId":"tech","name":"Tech Engineering"}],)" +
      R"("faculty":[{"id":"f1","collegeId":"qru-eng","name":"Ada Byron"},)" +
      R"({"id":"f2","collegeId":"tc","name":"Bo Chen"}],"fundedProjects":[)" +
      R"({"id":"moved","source":"NIH RePORTER","organization":"QRU","institutionId":"qru",)" +
      R"("institutionName":"QRU","atQru":true,"faculty":[)" + bo + "]}," +
      R"({"id":"narrowed","source":"NIH RePORTER","organization":"QRU","institutionId":"qru",)" +
      R"("institutionName":"QRU","atQru":true,"faculty":[)" + link("f1") + "," + bo + "]}," +
      R"({"id":"manual","source":"NIH RePORTER","organization":"Elsewhere","manual":true,)" +
      R"("faculty":[{"facultyId":"f2"}]},)" +
      R"({"id":"edited","source":"NIH RePORTER","organization":"QRU","userEdited":true,)" +
      R"("faculty":[{"facultyId":"f2"}]}]})";
  auto app = load(file.c_str());
  EXPECT_EQ(idsOf(app->state.FundedProjects), "narrowed manual edited ");
  EXPECT_EQ(app->state.FundedProjects[0].Faculty.size(), 1u);
  EXPECT_EQ(app->state.FundedProjects[2].Faculty.size(), 1u);
  // The one counted as re-attributed is narrowed, which lost a link but stays; the removed one is
  // moved.
  EXPECT_EQ(app->dataWarning,
            "re-attributed 1 saved NIH project(s) to the faculty member's current loaded "
            "institution; removed 1 saved NIH project(s) that failed faculty + "
            "recipient-institution validation; refresh NIH funding to rebuild the "
            "faculty/institution-scoped ledger");
  EXPECT_TRUE(app->state.MatchingPending);
  EXPECT_EQ(app->state.MatchingPendingReason, "NIH faculty/institution scope integrity migration");

  // The saved ledger passes the check at the next start.
  app.reset();
  // A repair that did not settle would warn and mark matching as pending again at each start.
  auto again = load(nullptr);
  EXPECT_EQ(idsOf(again->state.FundedProjects), "narrowed manual edited ");
  EXPECT_EQ(again->dataWarning, "");
}

// Both limits belong to the range: 40 and 80 are kept, while 39 and 81 become 60. A value outside
// is not moved to the nearest limit, so 81 does not become 80.
TEST_F(LoadApp, StrongMatchThresholdOutside40To80Becomes60) {
  struct Case {
    const char* name;
    const char* member;
    std::int64_t want;
  } cases[] = {
      {"39", R"(,"strongMatchThreshold":39)", 60},
      {"40", R"(,"strongMatchThreshold":40)", 40},
      {"80", R"(,"strongMatchThreshold":80)", 80},
      {"81", R"(,"strongMatchThreshold":81)", 60},
      {"missing", "", 60},
  };
  for (const auto& c : cases) {
    std::string file = std::string(R"({"version":"2.2.86")") + c.member + "}";
    EXPECT_EQ(load(file.c_str())->state.StrongMatchThreshold, c.want) << c.name;
  }
}

TEST_F(LoadApp, NullListsStayNullExceptTheLedger) {
  // The stored row nvidia is one of the 21 built-in sources. It stays first with its own health,
  // and the other 20 are added behind it without a second nvidia row.
  auto app = load(R"({"version":"2.2.86","opportunities":null,"news":null,"reports":null,)"
                  R"("fundedProjects":null,"sources":[{"id":"nvidia","status":"OK","count":3}]})");
  EXPECT_FALSE(app->state.StopWithBrowser) << "no default is merged into a stored state";
  // The raw text is searched because the point is the difference between null and an empty list in
  // the file itself.
  std::string saved = readFile(statePath());
  for (const char* member : {R"("opportunities":null)", R"("news":null)", R"("reports":null)",
                             R"("fundedProjects":[])"}) {
    EXPECT_NE(saved.find(member), std::string::npos) << member;
  }
  const auto& sources = app->state.Sources;
  ASSERT_EQ(sources.size(), 21u);
  EXPECT_EQ(sources[0].ID, "nvidia");
  EXPECT_EQ(sources[0].Status, "OK");
  EXPECT_EQ(sources[1].ID, "nsf-full");
  EXPECT_EQ(sources[20].ID, "belvarnia-bor");
}

// An older file's null elements and blank tags are read clean: no person
// without an id, no empty award link or topic, no blank tag for the tag
// editor to stumble on; the log names each list and how many it lost, and
// the next tag edit of that opportunity is stored.
TEST_F(LoadApp, NullElementsAndBlankTagsAreDroppedAndLogged) {
  const std::string log = dir / "orvanta.log";
  // The log is opened before the load to catch its lines and closed before it is read, so that
  // nothing is still waiting in a buffer.
  ASSERT_TRUE(logging::openFile(log));
  auto app = load(
      R"({"version":"2.2.86",)"
      R"("opportunities":[{"id":"o1","tags":[null,"Kept tag",null," "]},{"id":"o2","tags":["x"]}],)"
      R"("news":[{"id":"n1","tags":[""]}],)"
      R"("faculty":[null,{"id":"p1","name":"Ada Stone","collegeId":"qru-eng",)"
      R"("departmentId":"qru-eng-dmae","expertise":{"topics":[null,{"name":"Maps"}]}}],)"
      R"("fundedProjects":[{"id":"m1","title":"Kept","manual":true,)"
      R"("faculty":[{"facultyId":"p1","role":"PI"},null]}]})");
  logging::closeFile();
  const State& s = app->state;
  EXPECT_EQ(s.Opportunities[0].Tags, (std::vector<std::string>{"Kept tag"}));
  EXPECT_EQ(s.Opportunities[1].Tags, (std::vector<std::string>{"x"}));
  EXPECT_TRUE(s.News[0].Tags.empty());
  EXPECT_TRUE(std::ranges::none_of(s.Faculty, [](const Faculty& f) { return f.ID.empty(); }));
  // The packaged roster can be loaded beside the person in the file, so p1 is looked up by id and
  // not by position.
  auto p1 = std::ranges::find(s.Faculty, "p1", &Faculty::ID);
  ASSERT_NE(p1, s.Faculty.end());
  ASSERT_EQ(p1->Expertise.Topics.size(), 1u);
  EXPECT_EQ(p1->Expertise.Topics[0].Name, "Maps");
  ASSERT_EQ(s.FundedProjects.size(), 1u);
  ASSERT_EQ(s.FundedProjects[0].Faculty.size(), 1u);
  EXPECT_EQ(savedState().Opportunities[0].Tags, (std::vector<std::string>{"Kept tag"}));

  const std::string lines = readFile(log);
  // Positions are those in the file, so p1 is faculty[1] although the null before it is dropped.
  // The line about faculty ends in a line break to keep it apart from the one about faculty[1].
  // The three elements lost by o1 are two nulls and one blank tag, which also brings in the plural
  // wording.
  for (const char* line : {
           R"(state.json: dropped 1 null or empty element of faculty[1] "p1".expertise.topics)",
           "state.json: dropped 1 null or empty element of faculty\n",
           R"(state.json: dropped 1 null or empty element of fundedProjects[0] "m1".faculty)",
           R"(state.json: dropped 3 null or empty elements of opportunities[0] "o1".tags)",
           R"(state.json: dropped 1 null or empty element of news[0] "n1".tags)"}) {
    EXPECT_NE(lines.find(line), std::string::npos) << line << "\nin:\n" << lines;
  }
  // All tags of o2 were good; a list that loses nothing must not appear in the log.
  EXPECT_EQ(lines.find("o2"), std::string::npos) << lines;

  // The tag editor sends the stored tags and the new one.
  Router router;
  registerRoutes(*app, router, [] {});
  Reply r = test_support::callRoute(router, "POST", "/api/opportunity-meta",
                                    R"({"id":"o1","tags":["Kept tag","Added"]})");
  EXPECT_EQ(r.status, 200) << r.body;
  // The tags were sent as "Kept tag", "Added" and are stored in alphabetical order.
  EXPECT_EQ(savedState().Opportunities[0].Tags, (std::vector<std::string>{"Added", "Kept tag"}));
}

TEST_F(LoadApp, PendingStatusWithoutTheFlagBecomesPendingAgain) {
  // Everything else in the file says that matching is complete, so the status text is the only
  // sign of unfinished work. The load trusts that text over the missing flag and stamps the pinned
  // time, 15:05 UTC written as 09:05 at -06:00.
  std::string file = std::string(R"({"version":"2.2.86","opportunities":[{"id":"o1"}],)") +
                     R"("scoringModel":"Evidence Fit v7.4",)" +
                     R"("lastScoringRun":"2025-01-01T00:00:00Z","matchingStatus":")" +
                     kPendingStatus + R"(","matchingBaseline":{"version":")" + kCurrentBaseline +
                     R"("}})";
  auto app = load(file.c_str());
  EXPECT_TRUE(app->state.MatchingPending);
  EXPECT_EQ(app->state.MatchingPendingReason, "saved data changes require user-initiated matching");
  EXPECT_EQ(app->state.MatchingPendingAt, "2025-03-04T09:05:00-06:00");
  EXPECT_EQ(app->state.MatchingStatus, kPendingStatus);
}

TEST_F(LoadApp, EmptyMatchingStatusIsDerivedFromWhatIsLoaded) {
  // The packaged roster's college is switched off, so the one person of a
  // hand-added department decides.
  const std::string person =
      R"("faculty":[{"id":"f1","collegeId":"c1","departmentId":"d1",)"
      R"("name":"Jo Doe","enabled":true}],)"
      R"("colleges":[{"id":"qru-eng","institutionId":"qru","enabled":false},)"
      R"({"id":"c1","institutionId":"qru","enabled":true}],)";
  // Kept apart from the person so that a case can leave the department out or replace it. Each
  // fragment ends in a comma because the baseline member follows them in the file.
  const std::string department = R"("departments":[{"id":"d1","collegeId":"c1","enabled":true}],)";
  const std::string opportunity = R"("opportunities":[{"id":"o1"}],)";
  const std::string scored = R"("lastScoringRun":"2025-01-01T00:00:00Z",)";
  // The cases show an order of precedence: missing opportunities first, then missing faculty, then
  // whether a run was saved. A person counts only if the department, college and institution above
  // are present and enabled, so one switched off higher up is enough to exclude f1. The last two
  // cases differ only in lastScoringRun, which separates saved matches from matches never made.
  struct Case {
    const char* name;
    std::string members;
    const char* status;
    const char* pendingReason;
  } cases[] = {
      {"no opportunities", person + department, "Waiting for opportunities", ""},
      {"no faculty", person + opportunity, "Waiting for enabled faculty", ""},
      {"department switched off",
       person + opportunity + R"("departments":[{"id":"d1","collegeId":"c1","enabled":false}],)",
       "Waiting for enabled faculty", ""},
      {"institution switched off",
       person + department + opportunity +
           R"("institutions":[{"id":"qru","name":"QRU","enabled":false}],)",
       "Waiting for enabled faculty", ""},
      {"saved matches", person + department + opportunity + scored,
       "Current — loaded saved matches", ""},
      {"never matched", person + department + opportunity, kPendingStatus,
       "faculty and opportunities are available but have not been matched"},
  };
  for (const auto& c : cases) {
    std::string file = R"({"version":"2.2.86","scoringModel":"Evidence Fit v7.4",)" + c.members +
                       R"("matchingBaseline":{"version":")" + kCurrentBaseline + R"("}})";
    auto app = load(file.c_str());
    EXPECT_EQ(app->state.MatchingStatus, c.status) << c.name;
    EXPECT_EQ(app->state.MatchingPendingReason, c.pendingReason) << c.name;
  }
}

TEST_F(LoadApp, CurrentSavedMatchesTakeTheNewBaseline) {
  // The old baseline and model text are replaced without asking for a new run. The update is still
  // announced, since the stored model is v7.1.
  auto app = load(
      // A closed opportunity: nothing open whose stored matches could be stale.
      R"({"version":"2.2.80","opportunities":[{"id":"o1","historical":true}],)"
      R"("scoringModel":"Evidence Fit v7.1",)"
      R"("lastScoringRun":"2025-01-01T00:00:00Z","matchingStatus":"Current",)"
      R"("matchingBaseline":{"version":"entity-delta-v5"}})");
  EXPECT_EQ(app->state.MatchingBaseline.Version, kCurrentBaseline);
  EXPECT_EQ(app->state.ScoringModel,
            "ORVANTA Evidence Fit v7.4 · comprehensive authorship topics + verified "
            "award-to-program linkage");
  EXPECT_TRUE(app->state.MajorUpdate);
  EXPECT_TRUE(app->state.UpdateNotice.starts_with("Past Recipient now comes from verified"));
  EXPECT_FALSE(app->state.MatchingPending);
}

TEST_F(LoadApp, Version2251ReadinessRepairIsReported) {
  // The stored message is reworded and its count kept: "completed with provider issues: 1" becomes
  // "complete with warnings: 1". The check on savedState makes sure that the repair reached the
  // disk.
  auto app = load(
      R"({"version":"2.2.51","facultyVerificationNeedsScholarlyRefresh":true,)"
      R"("lastFacultyRefresh":"x","lastExpertiseRefresh":"y","expertiseRefreshStatus":"PARTIAL",)"
      R"("expertiseRefreshFailedTasks":["t"],)"
      R"("expertiseRefreshMessage":"Scholarly verification completed with provider issues: 1"})");
  EXPECT_EQ(app->dataWarning,
            "Repaired v2.2.51 Faculty readiness: completed scholarly provider failures are "
            "warnings and no longer keep Faculty Red");
  EXPECT_EQ(savedState().ExpertiseRefreshMessage,
            "Scholarly verification complete with warnings: 1");
}

TEST_F(LoadApp, AwardSourceCardsKeepTheirHealthUnderBuiltInNames) {
  // Stored cards are matched to the built-in ones by id. The id retired has no built-in card and
  // disappears; nsf-awards was not stored and appears with an empty status. For nih-reporter the
  // name and URL come from the program, while status, retry flag, failure count and record count
  // come from the file.
  auto app =
      load(R"({"version":"2.2.86","fundedProjectSources":[{"id":"retired","name":"Old source"},)"
           R"({"id":"nih-reporter","name":"Old name","url":"http://old","status":"ERROR",)"
           R"("needsRetry":true,"consecutiveFailures":2,"count":7}]})");
  const auto& cards = app->state.FundedProjectSources;
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].ID, "nsf-awards");
  EXPECT_EQ(cards[0].Status, "");
  EXPECT_EQ(cards[1].ID, "nih-reporter");
  EXPECT_EQ(cards[1].Name, "NIH RePORTER");
  EXPECT_NE(cards[1].URL, "http://old");
  EXPECT_EQ(cards[1].Status, "ERROR");
  EXPECT_TRUE(cards[1].NeedsRetry);
  EXPECT_EQ(cards[1].ConsecutiveFailures, 2);
  EXPECT_EQ(cards[1].Count, 7);
}

// A kill during a refresh or a run leaves its running marks in the file: the
// next start turns them into what a failed attempt leaves, and saves that.
TEST_F(LoadApp, StatusesLeftRunningByAStoppedProgramReadAsFailed) {
  // Begins with the defaults so that the rows are the real built-in ones, then gives each kind of
  // work the mark it carries while running: QUEUED for source rows, UPDATING for award cards,
  // RUNNING for whole refreshes and a status text for matching.
  State stored = defaultState();
  for (SourceHealth& row : stored.Sources) {
    row.Status = "QUEUED";
    row.Message = "Waiting for this refresh attempt";
  }
  stored.OpportunityRefreshStatus = "RUNNING";
  for (FundedProjectSourceHealth& card : stored.FundedProjectSources) card.Status = "UPDATING";
  stored.FundedProjectRefreshStatus = "RUNNING";
  stored.ExpertiseRefreshStatus = "RUNNING";
  stored.MatchingStatus = "Matching — user initiated matching";
  std::string text;
  encodeState(stored, text);
  auto app = load(text.c_str());
  // The same checks run on the App and on the file, since a repair held only in memory would be
  // needed again at the next start.
  for (const State& s : {app->state, savedState()}) {
    for (const SourceHealth& row : s.Sources) {
      EXPECT_EQ(row.Status, "ERROR") << row.ID;
      EXPECT_EQ(row.Message, "Interrupted: the program stopped during this refresh") << row.ID;
      EXPECT_TRUE(row.NeedsRetry) << row.ID;
    }
    EXPECT_EQ(s.OpportunityRefreshStatus, "PARTIAL");
    // All 21 rows were queued, so all of them are listed as failed and can be retried.
    EXPECT_EQ(s.OpportunityRefreshFailedSources.size(), 21u);
    for (const FundedProjectSourceHealth& card : s.FundedProjectSources) {
      EXPECT_EQ(card.Status, "ERROR") << card.ID;
      EXPECT_EQ(card.Message, "Interrupted: the program stopped during this refresh") << card.ID;
      EXPECT_TRUE(card.NeedsRetry) << card.ID;
    }
    EXPECT_EQ(s.FundedProjectRefreshStatus, "PARTIAL");
    // The ids are in alphabetical order, while the cards themselves have nsf-awards first.
    EXPECT_EQ(s.FundedProjectRefreshFailedSources,
              (List<std::string>{"nih-reporter", "nsf-awards"}));
    EXPECT_EQ(s.ExpertiseRefreshStatus, "PARTIAL");
    EXPECT_EQ(s.ExpertiseRefreshMessage, "Interrupted: the program stopped during this refresh");
    EXPECT_TRUE(s.MatchingPending);
    EXPECT_EQ(s.MatchingPendingReason, "matching was not completed");
  }
}

// Built-in records made on a first start without the service settings follow
// the settings of a later start; what the user changed stays theirs.
TEST_F(LoadApp, BuiltInURLsFollowTheServiceSettingsOfALaterStart) {
  // Resets the origins in a destructor because a failing ASSERT leaves the test early and would
  // skip a plain call at the end.
  struct Cleared {
    ~Cleared() { resetServiceSettingsForTesting(); }
  } cleared;
  ASSERT_TRUE(setServiceOriginForTesting(Service::QruWeb, "https://www.qru.edu"));
  ASSERT_TRUE(setServiceOriginForTesting(Service::QruDmae, "https://dmae.qru.edu"));
  ASSERT_TRUE(setServiceOriginForTesting(Service::NsfWeb, "https://www.nsf.gov"));
  // Takes a copy of the state, since the App returned by load is destroyed at the end of this
  // statement.
  State first = load(nullptr)->state;
  // Stands for a change by the user: the host is the one the built-in URL uses, only the page is
  // another. It must come through the later start untouched.
  first.Departments[0].ResearchURL = "https://www.qru.edu/bae/our-labs/";
  std::string text;
  encodeState(first, text);

  // Three different ports, so a URL built from the wrong service would be noticed.
  ASSERT_TRUE(setServiceOriginForTesting(Service::QruWeb, "http://127.0.0.1:4001"));
  ASSERT_TRUE(setServiceOriginForTesting(Service::QruDmae, "http://127.0.0.1:4002"));
  ASSERT_TRUE(setServiceOriginForTesting(Service::NsfWeb, "http://127.0.0.1:4003"));
  auto app = load(text.c_str());
  for (const State& s : {app->state, savedState()}) {
    EXPECT_EQ(s.Institutions[0].RootURL, "http://127.0.0.1:4001/");
    EXPECT_EQ(s.Colleges[0].RootURL, "http://127.0.0.1:4001/eng/");
    EXPECT_EQ(s.Departments[0].ResearchURL, "https://www.qru.edu/bae/our-labs/");
    EXPECT_EQ(s.Departments[1].ResearchURL, "http://127.0.0.1:4001/eng/che/research/");
    EXPECT_EQ(s.Departments[8].ResearchURL, "http://127.0.0.1:4002/");
    EXPECT_EQ(s.Sources[0].URL, "http://127.0.0.1:4003/funding/opportunities");
    EXPECT_EQ(s.Sources[2].URL, "http://127.0.0.1:4001/eng/news-stories/index.php");
  }
}

// Points every service at its own port from base up.
void pointEveryServiceAt(int base) {
  for (const ServiceInfo& info : serviceTable()) {
    const int port = base + static_cast<int>(info.service);
    ASSERT_TRUE(
        setServiceOriginForTesting(info.service, "http://127.0.0.1:" + std::to_string(port)));
  }
}

// The first packaged person with a profile page.
const Faculty& packagedWithPage(const State& s) {
  for (const Faculty& person : s.Faculty) {
    if (!person.ProfileURL.empty()) return person;
  }
  static const Faculty none;
  ADD_FAILURE() << "no packaged person with a profile page";
  return none;
}

// A data folder first started with every service at origins A, then at B,
// then without settings: a refresh sent its page requests to A ever after.
// Each built-in record remembers the origin it was built from, and each start
// rebases the records still built from it onto that start's settings; the
// user's own URLs stay.
TEST_F(LoadApp, BuiltInURLsFollowEveryStartsServiceSettings) {
  struct Cleared {
    ~Cleared() { resetServiceSettingsForTesting(); }
  } cleared;
  pointEveryServiceAt(41000);
  State first = load(nullptr)->state;
  EXPECT_EQ(first.Sources[0].URL, "http://127.0.0.1:41003/funding/opportunities");
  EXPECT_EQ(first.Sources[0].BuiltFrom, "http://127.0.0.1:41003");
  // Neither URL may be rebased. The first is on a foreign host; the second has an address in the
  // port range of the first start, but its page is not the built-in one, so the address alone must
  // not be taken as a sign of a built-in URL.
  const std::string elsewhere = "https://labs.example.edu/bae/";
  const std::string sameHostOtherPage = "http://127.0.0.1:41033/eng/che/our-labs/";
  first.Departments[0].ResearchURL = elsewhere;
  first.Departments[1].ResearchURL = sameHostOtherPage;
  std::string text;
  encodeState(first, text);

  struct Start {
    const char* name;
    std::function<void()> settings;
  } starts[] = {
      {"origins B", [] { pointEveryServiceAt(52000); }},
      {"no settings", [] { resetServiceSettingsForTesting(); }},
  };
  // Only the first round writes the file. The second goes on from what the first one saved, so the
  // records pass from origins A to B and then to no settings, and the origin remembered by each
  // start is what the next one relies on.
  bool fromFile = true;
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    // The settings must be in place before the load, which rebases onto those in force at that
    // moment.
    start.settings();
    auto app = load(fromFile ? text.c_str() : nullptr);
    fromFile = false;
    for (const State& s : {app->state, savedState()}) {
      EXPECT_EQ(s.Sources[0].URL, serviceURL(Service::NsfWeb, "/funding/opportunities"));
      EXPECT_EQ(s.Sources[0].BuiltFrom, serviceOrigin(Service::NsfWeb));
      EXPECT_EQ(s.Sources[13].URL,
                serviceURL(Service::Rwjf, "/en/grants/active-funding-opportunities.html"));
      EXPECT_EQ(s.Institutions[0].RootURL, serviceURL(Service::QruWeb, "/"));
      EXPECT_EQ(s.Colleges[0].RootURL, serviceURL(Service::QruWeb, "/eng/"));
      EXPECT_EQ(s.Departments[2].ResearchURL, serviceURL(Service::QruWeb, "/eng/cee/research/"));
      EXPECT_EQ(s.Departments[8].ResearchURL, serviceURL(Service::QruDmae, "/"));
      EXPECT_TRUE(packagedWithPage(s).ProfileURL.starts_with(
          serviceURL(Service::QruEngineering, "/ece/faculty/")))
          << packagedWithPage(s).ProfileURL;
      EXPECT_EQ(s.Departments[0].ResearchURL, elsewhere);
      EXPECT_EQ(s.Departments[1].ResearchURL, sameHostOtherPage);
    }
  }
  // The checks in the loop compare with serviceURL, which follows the same settings as the load.
  // The written-out address confirms the final result independently of them.
  EXPECT_EQ(savedState().Sources[0].URL, "https://www.nsf.gov/funding/opportunities");
}

// A state saved before records kept their origin still loads. A URL that is
// exactly the one made from the real service (or from the current setting)
// is known as built and follows the setting from then on; a URL made from
// an origin no longer known cannot be told from the user's own and stays.
TEST_F(LoadApp, StateWithoutOriginsFollowsTheURLsItCanRecognise) {
  struct Cleared {
    ~Cleared() { resetServiceSettingsForTesting(); }
  } cleared;
  resetServiceSettingsForTesting();
  // Built without settings, so the URLs are those of the real services. Clearing BuiltFrom then
  // takes away the remembered origin and leaves the URL as the only clue.
  State old = defaultState();
  for (SourceHealth& row : old.Sources) row.BuiltFrom.clear();
  for (Institution& i : old.Institutions) i.BuiltFrom.clear();
  for (College& c : old.Colleges) c.BuiltFrom.clear();
  for (Department& d : old.Departments) d.BuiltFrom.clear();
  for (Faculty& f : old.Faculty) f.BuiltFrom.clear();
  // This origin is neither the real service nor the one set below, so the load has no way to
  // recognise it.
  old.Sources[1].URL = "http://127.0.0.1:4001/";
  std::string text;
  encodeState(old, text);
  // An empty BuiltFrom is left out of the file, which makes the text look like one saved before
  // the member existed. If it were written, the test would prove nothing about such files.
  ASSERT_EQ(text.find("builtFrom"), std::string::npos);

  pointEveryServiceAt(52000);
  auto app = load(text.c_str());
  const State& s = app->state;
  EXPECT_EQ(s.Sources[0].URL, serviceURL(Service::NsfWeb, "/funding/opportunities"));
  EXPECT_EQ(s.Sources[0].BuiltFrom, serviceOrigin(Service::NsfWeb));
  EXPECT_EQ(s.Sources[1].URL, "http://127.0.0.1:4001/");
  // The origin stays empty because it is unknown; filling it in would make the next start treat
  // this URL as built-in.
  EXPECT_EQ(s.Sources[1].BuiltFrom, "");
  EXPECT_EQ(s.Institutions[0].RootURL, serviceURL(Service::QruWeb, "/"));
  EXPECT_TRUE(packagedWithPage(s).ProfileURL.starts_with(serviceOrigin(Service::QruEngineering)));
  EXPECT_EQ(savedState().Sources[0].BuiltFrom, serviceOrigin(Service::NsfWeb));
}

TEST(LoadAppFallback, DataFolderThatCannotBeWrittenIsNamedInTheWarning) {
  // Nothing can create files in /proc, not even root.
  auto app = loadAppFrom({"/proc", "", ""});
  // The start and the end of the warning are checked separately, since the system's own reason
  // stands between them.
  EXPECT_TRUE(app->dataWarning.starts_with("The data folder /proc cannot be written ("))
      << app->dataWarning;
  EXPECT_TRUE(app->dataWarning.ends_with("); changes will not be saved until it can"))
      << app->dataWarning;
}

// Tells whether a file was written between two looks. Replacing it by a new file changes the
// inode, and writing into it changes the modification time, which is compared down to the
// nanosecond.
struct FileIdentity {
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const FileIdentity& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

FileIdentity identityOf(const std::string& path) {
  // Zeroed first, so a failed stat records a failure and returns an empty identity instead of
  // random values.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

// A start that changes nothing leaves state.json alone: rewriting a large
// state costs as long as saving it, for the same bytes.
TEST_F(LoadApp, UnchangedStateFileIsNotRewrittenAtStart) {
  // The first start creates the file, and the second is the one that must not touch it.
  load(nullptr);
  std::string written = readFile(statePath());
  FileIdentity before = identityOf(statePath());
  auto app = load(nullptr);
  EXPECT_EQ(identityOf(statePath()), before);
  EXPECT_EQ(readFile(statePath()), written);
  // Encoding the loaded state again gives the same bytes, so the start left the file alone because
  // nothing had changed and not because a change went unsaved.
  std::string encoded;
  encodeState(app->state, encoded);
  EXPECT_EQ(encoded, written) << "what is loaded is what the file says";
}

// A state scored before the current model is announced once: the next start
// finds the announcement in place and saves nothing.
TEST_F(LoadApp, MatchingModelNoticeIsSavedOnceNotAtEveryStart) {
  load(nullptr);
  State old = savedState();
  old.ScoringModel = "ORVANTA Evidence Fit v6";
  // One opportunity gives the old model something to be outdated for, as in the tests above that
  // expect a pending mark.
  old.Opportunities = {{.ID = "o1"}};
  std::string text;
  encodeState(old, text);
  writeFile(statePath(), text);

  auto first = load(nullptr);
  EXPECT_TRUE(first->state.MajorUpdate);
  EXPECT_EQ(first->state.MatchingPendingReason, "major matching model update");
  std::string announced = readFile(statePath());
  ASSERT_NE(announced, text) << "the first start records the notice";

  FileIdentity before = identityOf(statePath());
  // One hour later. A second start that announced again would stamp 10:05 instead of 09:05, and
  // the comparison of MatchingPendingAt would show it.
  clock::setFixed(TimePoint(std::chrono::seconds(1741100700 + 3600)));
  auto second = load(nullptr);
  EXPECT_EQ(identityOf(statePath()), before);
  EXPECT_EQ(readFile(statePath()), announced);
  EXPECT_EQ(second->state.UpdateNotice, first->state.UpdateNotice);
  EXPECT_EQ(second->state.MatchingPendingAt, first->state.MatchingPendingAt);
}

// Each load step that changes the state has the start save it.
TEST_F(LoadApp, StateFileNeedingARepairIsSavedAtStart) {
  // Each case damages one thing in a state that otherwise needs no repair, so a save at the start
  // has only that cause. The check named repaired looks at the saved file.
  struct Case {
    const char* name;
    std::function<void(State&)> damage;
    std::function<bool(const State&)> repaired;
  } cases[] = {
      {"older version", [](State& s) { s.Version = "2.2.80"; },
       [](const State& s) { return s.Version == "2.2.86"; }},
      {"threshold out of range", [](State& s) { s.StrongMatchThreshold = 39; },
       [](const State& s) { return s.StrongMatchThreshold == 60; }},
      {"built-in source row missing", [](State& s) { s.Sources.pop_back(); },
       [](const State& s) { return s.Sources.size() == 21; }},
      {"award source card renamed", [](State& s) { s.FundedProjectSources[1].Name = "Old name"; },
       [](const State& s) { return s.FundedProjectSources[1].Name == "NIH RePORTER"; }},
      {"ledger never set", [](State& s) { s.FundedProjects.setNull(); },
       [](const State& s) { return !s.FundedProjects.isNull(); }},
      {"legacy workbook record",
       [](State& s) { s.FundedProjects.push_back({.Source = "QRU Sponsored Program Accounting"}); },
       [](const State& s) { return s.FundedProjects.empty(); }},
      {"pending status without the flag", [](State& s) { s.MatchingStatus = kPendingStatus; },
       [](const State& s) { return s.MatchingPending; }},
  };
  load(nullptr);
  const State fresh = savedState();
  for (const auto& c : cases) {
    // A new copy for each case keeps the damage of one from reaching the next.
    State damaged = fresh;
    c.damage(damaged);
    std::string text;
    encodeState(damaged, text);
    writeFile(statePath(), text);
    // Taken after the damaged text is written, so that the test's own write is not mistaken for
    // the save.
    FileIdentity before = identityOf(statePath());
    load(nullptr);
    // A save puts a new file in place of the old one, so the inode alone is proof here; the
    // unchanged case above compares the time as well.
    EXPECT_NE(identityOf(statePath()).inode, before.inode) << c.name;
    EXPECT_TRUE(c.repaired(savedState())) << c.name;
  }
}

TEST(LoadAppFallback, DataFolderThatCannotBeCreatedUsesTheExecutableFolder) {
  TempDir dir;
  // A plain file already has the name that the data folder needs, so creating the folder fails
  // whatever rights the test runs with. The state then goes into the executable's own folder, and
  // the warning says why.
  writeFile(dir.path() / "radar_data", "a file in the way");
  auto app = loadAppFrom(resolveDataDirectoryFor(dir / "radar.exe"));
  EXPECT_EQ(app->dataDir, dir.str());
  EXPECT_TRUE(fs::exists(dir.path() / "state.json"));
  EXPECT_TRUE(
      app->dataWarning.starts_with("Could not create portable data folder beside the executable: "))
      << app->dataWarning;
}

}  // namespace
}  // namespace orvanta

// The faculty workbook routes over an in-memory App: the template download,
// every refusal of the upload, and the all-or-nothing import.

#include "app/faculty_import_routes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <shared_mutex>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/router.hpp"
#include "core/state_json.hpp"
#include "roster/faculty_import.hpp"
#include "support/faculty_workbook.hpp"
#include "support/refused_writes.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixture.hpp"

namespace orvanta {
namespace {

using test_support::facultyImportWorkbook;
using test_support::WorkbookPerson;

// Sends workbooks through the registered routes of an in-memory App and checks the reply, the
// state in memory and the state file. Here a row is made from a name and an optional email, with
// the other fields left at the WorkbookPerson defaults; facultyImportWorkbook turns such rows into
// bytes, and the fixture's upload posts them. The first row sits on sheet row 4, below the
// headers, and the problem texts count from there. The refusal tests rely on a state captured
// before the upload, or on the state file still being absent afterwards.
WorkbookPerson person(std::string name, std::string email = "") {
  WorkbookPerson p;
  p.name = std::move(name);
  p.email = std::move(email);
  return p;
}

class FacultyImportRoutes : public testing::Test {
 protected:
  void SetUp() override {
    app.dataDir = dir.str();
    // Setting up writes no file here, so the refusal tests can take its absence as proof that
    // nothing was saved.
    app.statePath = dir / "state.json";
    app.state.Institutions = {
        Institution{.ID = "qru", .Name = "QRU", .Enabled = true, .BuiltIn = true}};
    registerRoutes(app, router, [] {});
  }

  // Posts the bytes as a single form part. The defaults describe an acceptable upload, so a
  // refusal case overrides just the argument it is about.
  Reply upload(std::string bytes, std::string fileName = "roster.xlsx",
               std::string field = "file") {
    return test_support::callUpload(router, "/api/import-faculty-xlsx", std::move(bytes),
                                    std::move(fileName), std::move(field));
  }

  // Returns a copy made under the shared lock, so a test can keep it and compare it after later
  // requests have changed the app.
  State state() {
    std::shared_lock lock(app.mu);
    return app.state;
  }
  // Turns the whole state into text, so one string comparison covers every field the encoder
  // writes and not just the faculty list.
  std::string encodedState() {
    std::string text;
    encodeState(state(), text);
    return text;
  }
  // Reads the file instead of the memory, which shows that the import reached the disk. Text that
  // does not decode records a failure and yields an empty State, so the caller can carry on
  // without dereferencing a missing value.
  State saved() {
    auto s = decodeState(test_support::readFile(app.statePath));
    EXPECT_TRUE(s.has_value());
    return s ? *s : State{};
  }

  // Members are destroyed in reverse order, so the router goes first, then the app its routes were
  // registered with, and the folder last.
  test_support::TempDir dir;
  App app;
  Router router;
};

TEST_F(FacultyImportRoutes, TheTemplateDownloadsAsAnAttachment) {
  Reply r = test_support::callRoute(router, "GET", "/api/faculty-import-template");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Content-Type"),
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(r.header("Content-Disposition"),
            "attachment; filename=\"ORVANTA_Faculty_Import_Template_v2.2.86.xlsx\"");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  // The download goes back through the import's own parser: a template whose headers it did not
  // accept would be useless to fill in.
  FacultyImportParse parse = parseFacultyImportWorkbook(r.body);
  EXPECT_TRUE(parse.Problems.empty());

  r = test_support::callRoute(router, "POST", "/api/faculty-import-template");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.body, "GET required\n");
}

TEST_F(FacultyImportRoutes, RefusalsAnswerWithTheirTexts) {
  const std::string book = facultyImportWorkbook({person("Ada Stone")});
  // The requests run while the array below is being initialised, in the order written, and their
  // replies are kept by value. The loop only compares, so the cases share one app and none may
  // leave anything behind for the next.
  struct Case {
    const char* name;
    Reply reply;
    int status;
    std::string body;
  };
  // 11 MiB is 11,534,336 bytes, so the third case is one byte over even before the form's own
  // framing is added. 10 MiB is 10,485,760 bytes; one byte more, with framing, still fits the 11
  // MiB body limit and so reaches the separate limit on the file. The names ROSTER.XLSX and t.Xlsx
  // get past the extension check, which therefore ignores case, while ".xlsx" in a folder name
  // does not count as the file's extension.
  const Case cases[] = {
      {"method", test_support::callRoute(router, "GET", "/api/import-faculty-xlsx"), 405,
       "POST required\n"},
      {"not a form", test_support::callRoute(router, "POST", "/api/import-faculty-xlsx", book), 400,
       "Could not read upload: request Content-Type isn't multipart/form-data\n"},
      {"body over 11 MiB", upload(std::string(11'534'337, 'x')), 400,
       "Could not read upload: http: request body too large\n"},
      {"no file part", upload(book, "roster.xlsx", "upload"), 400,
       "Choose an .xlsx file to import\n"},
      {"old format", upload(book, "roster.xls"), 400, "Only .xlsx Excel files are supported\n"},
      {"extension of the folder", upload(book, "C:\\books.xlsx\\roster"), 400,
       "Only .xlsx Excel files are supported\n"},
      {"empty", upload("", "roster.xlsx"), 400, "Excel upload must be between 1 byte and 10 MB\n"},
      {"one byte over 10 MiB", upload(std::string(10'485'761, 'x'), "ROSTER.XLSX"), 400,
       "Excel upload must be between 1 byte and 10 MB\n"},
      {"template unchanged", upload(facultyImportWorkbook({}), "C:\\Users\\me\\t.Xlsx"), 400,
       "No faculty rows were found under the Faculty Import headers\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reply.status, c.status) << c.name;
    EXPECT_EQ(c.reply.body, c.body) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(app.statePath)) << "a refused upload saved";
}

TEST_F(FacultyImportRoutes, WorkbookProblemsAnswerJsonAndChangeNothing) {
  WorkbookPerson maybe = person("Ada Stone");
  maybe.enabled = "maybe";
  WorkbookPerson badMail = person("Ben Fern", "ben at qru");
  // Differs from row 4 in case alone. It is reported as a duplicate although row 4 has a problem
  // of its own, so a faulty row still takes part in the duplicate check.
  WorkbookPerson again = person("ADA STONE");
  State before = state();
  // Cleo Moss on row 7 is valid and counts towards the 4 rows detected, but she is not imported
  // either, because one bad row holds back the whole workbook.
  Reply r = upload(facultyImportWorkbook({maybe, badMail, again, person("Cleo Moss")}));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.body,
            "{\"ok\":false,\"validationErrors\":[\"Row 4: Include in Matching must be Yes/No, "
            "True/False, or 1/0\",\"Row 5: Faculty Email must be a valid email address\",\"Row 6 "
            "duplicates faculty/hierarchy row 4\"],\"rowsDetected\":4}\n");
  EXPECT_EQ(state().Faculty.size(), before.Faculty.size());

  // Begins with the letters of a zip signature but holds no archive. No row could be read, hence
  // the count of 0. The text after the colon comes from the reader, so the check stops before it.
  r = upload("PK but not a zip");
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("\"The file is not a readable .xlsx workbook: "), std::string::npos)
      << r.body;
  EXPECT_NE(r.body.find("\"rowsDetected\":0}"), std::string::npos) << r.body;
}

// A 14 KB workbook with an 8 MB institution name was imported and saved. The
// import applies the roster routes' limits to each field, names the row, and
// imports nothing when any row fails them.
TEST_F(FacultyImportRoutes, RowsOverTheRosterLimitsAreRefusedWhole) {
  WorkbookPerson longInstitution = person("Ada Stone");
  longInstitution.institution = std::string(100'000, 'Q');
  WorkbookPerson longName = person(std::string(5000, 'n'));
  WorkbookPerson longResearch = person("Cleo Moss");
  longResearch.research = std::string(50'000, 'r');
  WorkbookPerson longURL = person("Dan Reed");
  // The prefix has 16 characters, which makes 2,016 in all against a limit of 2,000.
  longURL.profileURL = "https://qru.edu/" + std::string(2000, 'p');
  // U+202E is the right-to-left override, which changes the order in which the following text is
  // displayed. The escape takes exactly four hex digits, so the name goes on with "live".
  WorkbookPerson reversed = person("Eve \u202Elive");
  WorkbookPerson isolated = person("Fay Lane");
  // U+2067 and U+2069 open and close a right-to-left isolate. They are refused with the same text
  // as the override, and in a department name as well as a person's.
  isolated.department = "History \u2067of\u2069 Maps";
  WorkbookPerson fine = person("Gus Hale");
  // Exactly at the limit of 20,000, so row 10 must be missing from the problems: the limit itself
  // is allowed.
  fine.research = std::string(20'000, 'r');
  const std::string before = encodedState();
  // Seven rows go in and six are named, in sheet order with one problem each. The valid seventh
  // row must not be imported, which the comparison of the encoded states confirms.
  Reply r = upload(facultyImportWorkbook(
      {longInstitution, longName, longResearch, longURL, reversed, isolated, fine}));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body,
            "{\"ok\":false,\"validationErrors\":["
            "\"Row 4: Institution Name is too long (2,000 character maximum)\","
            "\"Row 5: Faculty Name is too long (2,000 character maximum)\","
            "\"Row 6: Research Expertise is too long (20,000 character maximum)\","
            "\"Row 7: Faculty Profile URL is too long (2,000 character maximum)\","
            "\"Row 8: Faculty Name must not contain control characters\","
            "\"Row 9: Department Name must not contain control characters\"],"
            "\"rowsDetected\":7}\n");
  EXPECT_EQ(encodedState(), before);
  EXPECT_FALSE(std::filesystem::exists(app.statePath)) << "a refused upload saved";
}

// Sheet entries that share one stream of data, each declaring a few bytes:
// an upload of kilobytes made every sheet inflate again. Such a package is
// refused before any sheet is read.
TEST_F(FacultyImportRoutes, SheetsSharingTheirDataAreRefused) {
  // The padding is 12 MiB of spaces inside an XML comment. It compresses to very little, so the
  // upload passes the size limits, but reading the sheet would mean inflating the full length.
  testing_zip::Parts parts = {
      {"xl/worksheets/sheet1.xml", testing_zip::worksheetPart("<row><c><v>x</v></c></row><!--" +
                                                              std::string(12 << 20, ' ') + "-->")}};
  for (int i = 2; i <= 8; ++i)
    parts.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml", ""});
  std::string zip = testing_zip::buildZip(parts);
  // Declares 100 bytes for data that inflates to more than 12 MiB, so adding up the declared sizes
  // would not reveal the real cost.
  testing_zip::setDeclaredSize(zip, "xl/worksheets/sheet1.xml", 100);
  for (int i = 2; i <= 8; ++i) {
    // Points the entry, added empty above, at the first sheet's data, so eight entries lead to one
    // compressed stream.
    testing_zip::shareEntryData(zip, "xl/worksheets/sheet" + std::to_string(i) + ".xml",
                                "xl/worksheets/sheet1.xml", 100);
  }
  Reply r = upload(zip);
  EXPECT_EQ(r.status, 400);
  // Only the first pair is named although eight entries share the data, so the refusal does not
  // wait to collect the others.
  EXPECT_EQ(r.body,
            "{\"ok\":false,\"validationErrors\":[\"The file is not a readable .xlsx workbook: "
            "the zip entries \\\"xl/worksheets/sheet1.xml\\\" and "
            "\\\"xl/worksheets/sheet2.xml\\\" share their data\"],\"rowsDetected\":0}\n");
  EXPECT_FALSE(std::filesystem::exists(app.statePath)) << "a refused upload saved";
}

TEST_F(FacultyImportRoutes, AJobInProgressRefusesTheImport) {
  {
    // The inner block releases the lock before the upload. The call to state() below locks the
    // same mutex from this thread, and a thread must not lock a shared_mutex it already holds.
    std::unique_lock lock(app.mu);
    app.progress.Running = true;
  }
  Reply r = upload(facultyImportWorkbook({person("Ada Stone")}));
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body, "Finish or cancel the current ORVANTA refresh before importing faculty\n");
  EXPECT_TRUE(state().Faculty.empty());
}

TEST_F(FacultyImportRoutes, AnImportIsSavedAndMarksMatchingPending) {
  const std::string book = facultyImportWorkbook(
      {person("Ada Stone", "ada@qru.edu"), person("Ben Fern"), person("Cleo Moss")});
  Reply r = upload(book);
  ASSERT_EQ(r.status, 200) << r.body;
  // One institution is created although the fixture already holds QRU, so the workbook's default
  // institution is a different one. The three people share it along with one college and one
  // department, hence the single creations.
  EXPECT_EQ(r.body,
            "{\"ok\":true,\"summary\":{\"rowsProcessed\":3,\"institutionsCreated\":1,"
            "\"institutionsUpdated\":0,\"collegesCreated\":1,\"collegesUpdated\":0,"
            "\"departmentsCreated\":1,\"departmentsUpdated\":0,\"facultyCreated\":3,"
            "\"facultyUpdated\":0,\"facultyUnchanged\":0},\"matchingPending\":true,"
            "\"scholarlyEvidenceRequired\":true,\"message\":\"Import completed successfully. "
            "Processed 3 faculty row(s): 3 new, 0 updated, 0 already imported/up to date. Manual "
            "institutions/colleges/departments will not be website-refreshed.\"}\n");
  State s = saved();
  EXPECT_EQ(s.Faculty.size(), 3u);
  EXPECT_TRUE(s.FacultyVerificationNeedsScholarlyRefresh);
  EXPECT_TRUE(s.MatchingPending);
  EXPECT_EQ(s.MatchingPendingReason, "Excel faculty import");

  // Repeats the identical bytes. The people are recognised, so the reply asks for neither matching
  // nor scholarly evidence, and the faculty read back from the file must equal the first import's.
  r = upload(book);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_NE(r.body.find("\"matchingPending\":false,\"scholarlyEvidenceRequired\":false,"
                        "\"message\":\"Import completed successfully. No new records were added "
                        "because all 3 faculty row(s)"),
            std::string::npos)
      << r.body;
  EXPECT_EQ(saved().Faculty, s.Faculty);
}

TEST_F(FacultyImportRoutes, AFailedSaveTakesTheImportBack) {
  const std::string before = encodedState();
  test_support::RefusedWrites refused(dir.path());
  // Where the folder still takes writes the import would succeed, and the checks below would say
  // nothing about a failed save.
  if (!refused.refusing()) GTEST_SKIP() << "the folder still accepts writes";
  Reply r = upload(facultyImportWorkbook({person("Ada Stone")}));
  refused.lift();
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(r.body.starts_with("Import was not applied: the state could not be saved: "))
      << r.body;
  // The import had changed the state by the time the save was tried, so equality here means that
  // change was undone, including the hierarchy records and the pending flags.
  EXPECT_EQ(encodedState(), before);
}

}  // namespace
}  // namespace orvanta

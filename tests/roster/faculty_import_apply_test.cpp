// Applying import rows to a roster: hierarchy found or created, people found
// by e-mail or name, and what an update keeps.

#include "roster/faculty_import_apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/state_undo.hpp"
#include "json/record_equal.hpp"
#include "roster/faculty_identity.hpp"
#include "support/faculty_workbook.hpp"

namespace orvanta {
namespace {

using test_support::WorkbookPerson;
using Texts = std::vector<std::string>;

// The marker that imported manual records are expected to carry in LastStatus or DirectoryStatus.
// The comparison is exact, so the dash in it must stay the same character the import writes.
constexpr const char* kManual = "MANUAL — not directory refreshed";

// Builds rows by writing a real workbook and parsing it, so the tests apply what the parser
// delivers, such as trimmed cells and lower-case e-mails. It uses EXPECT rather than ASSERT
// because the function returns a value. The front() call is evaluated only when the check fails,
// that is, when there is a problem to show.
std::vector<facultyImportRow> rowsOf(const std::vector<WorkbookPerson>& people) {
  FacultyImportParse parse =
      parseFacultyImportWorkbook(test_support::facultyImportWorkbook(people));
  EXPECT_TRUE(parse.Problems.empty()) << parse.Problems.front();
  return parse.Rows;
}

// Sets only what places the person; everything else comes from the defaults of WorkbookPerson.
// Those defaults must agree with the fixture's college and research text, or the row for Ada that
// is expected to be unchanged would count as an update.
WorkbookPerson row(std::string name, std::string department = "History") {
  WorkbookPerson p;
  p.institution = "QRU";
  p.name = std::move(name);
  p.department = std::move(department);
  return p;
}

// The home institution with its built-in Arts college and History
// department, a manual Botany department, and two people with profiles.
class FacultyImportApply : public testing::Test {
 protected:
  // Runs before each test on a new fixture object, so no test sees the people or levels another
  // one imported.
  void SetUp() override {
    state.Institutions = {Institution{.ID = "qru",
                                      .Name = "QRU",
                                      .RootURL = "https://qru.edu",
                                      .Enabled = true,
                                      .BuiltIn = true}};
    state.Colleges = {College{
        .ID = "col-a", .InstitutionID = "qru", .Name = "Arts", .Enabled = true, .BuiltIn = true}};
    state.Departments = {Department{.ID = "dept-x",
                                    .CollegeID = "col-a",
                                    .Name = "History",
                                    .Enabled = true,
                                    .BuiltIn = true,
                                    .LastStatus = "OK"},
                         Department{.ID = "dept-y",
                                    .CollegeID = "col-a",
                                    .Name = "Botany",
                                    .Enabled = true,
                                    .Manual = true,
                                    .LastRefresh = "2026-01-01T00:00:00Z",
                                    .LastStatus = "old"}};
    // Ada stands for a record that is neither Manual nor UserEdited. Her e-mail is stored in mixed
    // case, so finding her by the address in a row needs a comparison that ignores case.
    Faculty ada{.ID = "p1",
                .CollegeID = "col-a",
                .DepartmentID = "dept-x",
                .Name = "Ada Stone",
                .Title = "Professor",
                .Email = "Ada@QRU.edu",
                .ProfileURL = "https://qru.edu/ada",
                .Research = "Coastal maps",
                .Enabled = true,
                .DirectoryStatus = "FOUND"};
    // The single topic shows whether an update kept or dropped the profile: one topic left means
    // kept, none means cleared.
    ada.Expertise.Topics = {ExpertiseTopic{.Name = "Maps", .SourceKey = "t1"}};
    // Ben is the manual counterpart. He has no e-mail, so a row can find him only by name within
    // his department.
    Faculty ben{.ID = "p2",
                .CollegeID = "col-a",
                .DepartmentID = "dept-y",
                .Name = "Ben Fern",
                .Title = "Professor",
                .Research = "Coastal maps",
                .Enabled = true,
                .Manual = true};
    ben.Expertise.Topics = {ExpertiseTopic{.Name = "Ferns", .SourceKey = "t2"}};
    state.Faculty = {ada, ben};
  }

  // Clears the summary first, so the counts belong to the latest call alone. The undo is not
  // cleared and is handed on as it stands to a second call in the same test.
  FacultyImportOutcome apply(const std::vector<WorkbookPerson>& people) {
    summary = {};
    return applyFacultyImport(state, rowsOf(people), summary, undo);
  }

  // Returns a reference into the roster. Fetch it after apply, because an import may add people
  // and sorts the list, which can leave an older reference pointing at someone else or at nothing.
  const Faculty& person(std::string_view id) const {
    auto it = std::ranges::find_if(state.Faculty, [&](const Faculty& f) { return f.ID == id; });
    EXPECT_NE(it, state.Faculty.end()) << id;
    return *it;
  }

  State state;
  facultyImportSummary summary;
  StateUndo undo;
};

TEST_F(FacultyImportApply, MissingLevelsAreCreatedAsManualRecords) {
  // Each ID is derived from the ID of the level above plus the name, so the four must be computed
  // from the top down. A different institution name would change every ID below it.
  const std::string inst = "inst-" + stableID({"Gulf Institute"});
  const std::string college = "college-" + stableID({inst, "Marine"});
  const std::string dept = "dept-" + stableID({college, "Reefs"});
  const std::string person = "manual-" + stableID({college, dept, "Zoe Reef"});
  // Marks the records about to be created as deleted beforehand. The import must lift exactly
  // these marks, so the unrelated "other" entry has to survive. A person is marked by department
  // ID and lower-case name, not by person ID.
  state.DeletedInstitutionIDs = {inst, "other"};
  state.DeletedDepartmentIDs = {dept};
  state.DeletedFacultyKeys = {dept + "|zoe reef"};
  WorkbookPerson zoe;
  zoe.institution = "Gulf Institute";
  zoe.institutionURL = "https://gulf.edu";
  zoe.college = "Marine";
  zoe.department = "Reefs";
  zoe.directoryURL = "https://gulf.edu/reefs/people";
  zoe.name = "Zoe Reef";
  zoe.title = "Adjunct Professor";
  zoe.email = "Zoe@Gulf.edu";
  // Markup and a line break in one cell: the tags must go and the break must become a separator,
  // giving "Reefs | Corals".
  zoe.research = "<b>Reefs</b>\nCorals";
  zoe.enabled = "no";

  FacultyImportOutcome out = apply({zoe});
  EXPECT_EQ(out.ChangedIDs, Texts{person});
  EXPECT_TRUE(out.ScholarlyRefresh);
  EXPECT_EQ(summary.InstitutionsCreated, 1);
  EXPECT_EQ(summary.CollegesCreated, 1);
  EXPECT_EQ(summary.DepartmentsCreated, 1);
  EXPECT_EQ(summary.FacultyCreated, 1);
  // New levels are expected at the end of their lists, behind the fixture's own, which is why
  // back() finds them here and below.
  const Institution& i = state.Institutions.back();
  EXPECT_EQ(i.ID, inst);
  EXPECT_EQ(i.RootURL, "https://gulf.edu");
  EXPECT_TRUE(i.Enabled && i.Manual && !i.BuiltIn);
  EXPECT_EQ(state.Colleges.back().ID, college);
  EXPECT_EQ(state.Colleges.back().InstitutionID, inst);
  const Department& d = state.Departments.back();
  EXPECT_EQ(d.ID, dept);
  EXPECT_EQ(d.DirectoryURL, "https://gulf.edu/reefs/people");
  EXPECT_EQ(d.LastStatus, kManual);
  // The local string named person hides the fixture method, so the call needs this->.
  const Faculty& z = this->person(person);
  EXPECT_EQ(z.Email, "zoe@gulf.edu");
  EXPECT_EQ(z.Research, "Reefs | Corals");
  EXPECT_EQ(z.RoleClass, "adjunct");
  EXPECT_FALSE(z.Enabled);
  EXPECT_EQ(z.SourceURL, "Manual Excel import");
  EXPECT_EQ(z.DirectoryStatus, kManual);
  // A person the import creates is Manual but not UserEdited; the latter is expected when a
  // directory record such as Ada's is changed.
  EXPECT_TRUE(z.Manual && !z.UserEdited);
  EXPECT_EQ(state.DeletedInstitutionIDs, Texts{"other"});
  EXPECT_TRUE(state.DeletedDepartmentIDs.empty());
  EXPECT_TRUE(state.DeletedFacultyKeys.empty());

  // The records are manual, so new addresses update them; blank ones do not.
  zoe.institutionURL = "https://www.gulf.edu";
  // The college had no address of its own in the first import, so filling one in counts as an
  // update of the college.
  zoe.collegeURL = "https://marine.gulf.edu";
  zoe.directoryURL = "";
  apply({zoe});
  // Only the two levels with a new address count. The blank directory cell leaves the department
  // alone, and Zoe's own cells are the same as before, so she is unchanged.
  EXPECT_EQ(summary.InstitutionsUpdated, 1);
  EXPECT_EQ(summary.CollegesUpdated, 1);
  EXPECT_EQ(summary.DepartmentsUpdated, 0);
  EXPECT_EQ(summary.FacultyUnchanged, 1);
  EXPECT_EQ(state.Institutions.back().RootURL, "https://www.gulf.edu");
  EXPECT_EQ(state.Departments.back().DirectoryURL, "https://gulf.edu/reefs/people");
}

TEST_F(FacultyImportApply, NamesInAnotherCaseReuseRecordsAndOnlyManualOnesChange) {
  // Case and stray spaces both differ from the stored "Botany"; a match that missed either would
  // create a third department.
  WorkbookPerson cleo = row("Cleo Moss", " BOTANY ");
  cleo.institution = "qru";
  cleo.institutionURL = "https://other.edu";  // built-in: never changed
  cleo.college = "arts";
  cleo.directoryURL = "https://qru.edu/botany";
  cleo.researchURL = "https://qru.edu/botany/research";
  WorkbookPerson dan = row("Dan Oak", "history");
  dan.directoryURL = "https://qru.edu/history";  // built-in department: never changed
  apply({cleo, dan});
  EXPECT_EQ(state.Institutions.size(), 1u);
  EXPECT_EQ(state.Colleges.size(), 1u);
  EXPECT_EQ(state.Departments.size(), 2u);
  EXPECT_EQ(summary.InstitutionsCreated + summary.CollegesCreated + summary.DepartmentsCreated, 0);
  EXPECT_EQ(summary.InstitutionsUpdated, 0);
  // Both rows carry a directory address, but only Botany is manual, so the count is 1 and not 2.
  EXPECT_EQ(summary.DepartmentsUpdated, 1);
  EXPECT_EQ(state.Institutions[0].RootURL, "https://qru.edu");
  EXPECT_EQ(state.Departments[0].DirectoryURL, "");
  EXPECT_EQ(state.Departments[0].LastStatus, "OK");
  const Department& botany = state.Departments[1];
  EXPECT_EQ(botany.DirectoryURL, "https://qru.edu/botany");
  EXPECT_EQ(botany.ResearchURL, "https://qru.edu/botany/research");
  EXPECT_EQ(botany.LastStatus, kManual);
  // The fixture gave Botany a refresh time. It must be emptied along with the change of address,
  // while History keeps its "OK" status.
  EXPECT_EQ(botany.LastRefresh, "");
  EXPECT_EQ(summary.FacultyCreated, 2);
}

TEST_F(FacultyImportApply, AnEmailFromAnotherDepartmentMovesThePersonAndClearsTheProfile) {
  WorkbookPerson moved = row("Ada Stone", "Botany");
  moved.email = " ada@qru.EDU ";
  FacultyImportOutcome out = apply({moved});
  EXPECT_EQ(out.ChangedIDs, Texts{"p1"});
  EXPECT_TRUE(out.ScholarlyRefresh);
  EXPECT_EQ(summary.FacultyUpdated, 1);
  const Faculty& ada = person("p1");
  EXPECT_EQ(ada.DepartmentID, "dept-y");
  EXPECT_TRUE(ada.Expertise.Topics.empty());
  // The key keeps the department and name Ada had before the move, so it still says dept-x while
  // DepartmentID already says dept-y.
  EXPECT_EQ(ada.OverrideKey, "dept-x|ada stone");
  EXPECT_EQ(state.Faculty.size(), 2u);
}

TEST_F(FacultyImportApply, ANewTitleUpdatesThePersonAndKeepsTheProfile) {
  // A deletion mark for someone the import then finds and updates; it must be gone afterwards.
  state.DeletedFacultyKeys = {"dept-x|ada stone"};
  WorkbookPerson ada = row("ADA  STONE");  // found by name: no e-mail in the row
  ada.title = "Professor Emeritus";
  WorkbookPerson ben = row("Ben Fern", "Botany");
  ben.title = "Chair";
  FacultyImportOutcome out = apply({ada, ben});
  EXPECT_EQ(out.ChangedIDs, (Texts{"p1", "p2"}));
  // A new title alone asks for no scholarly refresh, in contrast to the move between departments
  // and to a newly created person.
  EXPECT_FALSE(out.ScholarlyRefresh);
  const Faculty& a = person("p1");
  EXPECT_EQ(a.Title, "Professor Emeritus");
  EXPECT_EQ(a.RoleClass, "emeritus");
  // Case and repeated spaces are ignored when looking for the person, but the stored name takes
  // the row's spelling as it is, double space included.
  EXPECT_EQ(a.Name, "ADA  STONE");
  EXPECT_EQ(a.Expertise.Topics.size(), 1u);
  // Ada came from the directory, so her change is flagged as a user edit with its own status. Ben
  // is manual already and gets the manual status instead.
  EXPECT_TRUE(a.UserEdited);
  EXPECT_EQ(a.DirectoryStatus, "USER UPDATED");
  EXPECT_EQ(a.OverrideKey, "dept-x|ada stone");
  EXPECT_TRUE(state.DeletedFacultyKeys.empty());
  const Faculty& b = person("p2");
  EXPECT_EQ(b.DirectoryStatus, kManual);
  EXPECT_EQ(b.SourceURL, "Manual Excel import");
  EXPECT_EQ(b.Expertise.Topics.size(), 1u);
}

// Created levels and people, a person moved (profile dropped), a person
// renamed (profile kept), a tombstone lifted and the re-sorted roster: the
// recorded undo gives back the state as it was, member by member.
TEST_F(FacultyImportApply, TheRecordedUndoGivesBackTheStateWhole) {
  state.DeletedFacultyKeys = {"dept-x|ada stone"};
  // Zed belongs to dept-x but stands behind Ben of dept-y, so the import has to reorder the list
  // and the undo must restore this order as well.
  state.Faculty.push_back(Faculty{.ID = "p0", .CollegeID = "col-a", .DepartmentID = "dept-x",
                                  .Name = "Zed Alder", .Enabled = true});
  const State before = state;
  WorkbookPerson moved = row("Ada Stone", "Botany");
  moved.email = "ada@qru.edu";
  // Ben's name and department match his record, so only the title differs and his profile stays.
  WorkbookPerson renamed = row("Ben Fern", "Botany");
  renamed.title = "Chair";
  WorkbookPerson elsewhere = row("Finn Gale", "Tides");
  elsewhere.institution = "Harbor";
  elsewhere.college = "Sea";
  apply({moved, renamed, elsewhere, row("Gus Vale")});
  // Stops the test if the import changed nothing; otherwise an undo that does nothing would pass
  // the check below.
  ASSERT_FALSE(json::sameValue(state, before));
  undo.undo(state);
  EXPECT_TRUE(json::sameValue(state, before));
}

// A roster sheet without e-mails or profile addresses must not wipe them, nor
// the verified profile that depends on them.
TEST_F(FacultyImportApply, BlankEmailAndProfileCellsKeepTheStoredValues) {
  WorkbookPerson ada = row("Ada Stone");
  // One cell really differs, so the record is written. Without that, the blank cells would not be
  // tested, since an unchanged person might be skipped altogether.
  ada.research = "Coastal maps and tides";
  apply({ada});
  EXPECT_EQ(summary.FacultyUpdated, 1);
  const Faculty& a = person("p1");
  EXPECT_EQ(a.Email, "Ada@QRU.edu");
  EXPECT_EQ(a.ProfileURL, "https://qru.edu/ada");
  EXPECT_EQ(a.Research, "Coastal maps and tides");
  EXPECT_EQ(a.Expertise.Topics.size(), 1u);
}

TEST_F(FacultyImportApply, TheSameRowsAgainChangeNothingButStillSortTheRoster) {
  WorkbookPerson zed = row("zed Ash");
  WorkbookPerson amy = row("Amy Birch");
  WorkbookPerson ada = row("Ada Stone");
  ada.email = "ada@qru.edu";
  ada.profileURL = "https://qru.edu/ada";
  apply({zed, amy, ada});
  EXPECT_EQ(summary.FacultyCreated, 2);
  // Her stored address has capitals and the row's has none; that difference must not count as an
  // update.
  EXPECT_EQ(summary.FacultyUpdated, 0) << "Ada's row matches her record";
  EXPECT_EQ(summary.FacultyUnchanged, 1);

  // Moves the first person to the end, so the second import has something to sort although every
  // row matches.
  state.Faculty.push_back(state.Faculty.front());  // out of order again
  state.Faculty.erase(state.Faculty.begin());
  State before = state;
  FacultyImportOutcome out = apply({zed, amy, ada});
  // Reordering alone must not report anyone as changed.
  EXPECT_TRUE(out.ChangedIDs.empty());
  EXPECT_FALSE(out.ScholarlyRefresh);
  EXPECT_EQ(summary.FacultyUnchanged, 3);
  EXPECT_EQ(facultyImportCompletionMessage(summary),
            "Import completed successfully. No new records were added because all 3 faculty "
            "row(s) in this file are already imported and up to date.");
  Texts names;
  for (const Faculty& f : state.Faculty) names.push_back(f.DepartmentID + " " + f.Name);
  // The order goes by department ID and then by name. History people (dept-x) come before Ben in
  // Botany (dept-y), so department names do not decide it.
  EXPECT_EQ(names,
            (Texts{"dept-x Ada Stone", "dept-x Amy Birch", "dept-x zed Ash", "dept-y Ben Fern"}));
  // Compares by ID and not by position, because the sort has moved people since the copy was
  // taken.
  for (const Faculty& f : before.Faculty) EXPECT_EQ(person(f.ID), f) << f.Name;
}

TEST_F(FacultyImportApply, LaterRowsFindPeopleEarlierRowsCreatedOrChanged) {
  WorkbookPerson eve = row("Eve North");
  eve.email = "eve@qru.edu";
  WorkbookPerson renamed = row("Eve South", "Botany");  // same e-mail: the same person
  renamed.email = "EVE@qru.edu";
  WorkbookPerson ada = row("Ada Stone", "Botany");
  ada.email = "ada@qru.edu";
  // By this row Ada has moved to Botany, so a look-up by name in History must no longer find her.
  // One left over from before the move would bring p1 back instead of creating a person.
  WorkbookPerson newAda = row("Ada Stone");  // Ada left History: a new person there
  FacultyImportOutcome out = apply({eve, renamed, ada, newAda});
  EXPECT_EQ(summary.FacultyCreated, 2);
  EXPECT_EQ(summary.FacultyUpdated, 2);
  // Four rows touch three people: Eve is created and then updated, Ada is moved, and the new Ada
  // is created. With Ben, who is untouched, the roster has four.
  EXPECT_EQ(out.ChangedIDs.size(), 3u) << "Eve counts once";
  auto named = [&](std::string_view name, std::string_view dept) {
    return std::ranges::count_if(
        state.Faculty, [&](const Faculty& f) { return f.Name == name && f.DepartmentID == dept; });
  };
  EXPECT_EQ(named("Eve South", "dept-y"), 1);
  EXPECT_EQ(named("Eve North", "dept-x"), 0);
  EXPECT_EQ(named("Ada Stone", "dept-y"), 1);
  EXPECT_EQ(named("Ada Stone", "dept-x"), 1);
  EXPECT_EQ(state.Faculty.size(), 4u);
}

// The route builds the look-ups under the read lock before it changes the
// state: used on that same state they give the import made on the spot, for
// people created, moved, renamed and found again by later rows.
TEST_F(FacultyImportApply, LookUpsBuiltBeforehandGiveTheSameImport) {
  // Both imports must see the same time, or any timestamps they write could differ and the final
  // comparison would fail for no real reason.
  clock::setFixed(TimePoint(std::chrono::seconds(1741100700)));
  WorkbookPerson moved = row("Ada Stone", "Botany");
  moved.email = "ada@qru.edu";
  WorkbookPerson renamed = row("Ben Fern", "Botany");
  renamed.title = "Chair";
  WorkbookPerson eve = row("Eve North");
  eve.email = "eve@qru.edu";
  WorkbookPerson eveAgain = row("Eve South", "Botany");
  eveAgain.email = "EVE@qru.edu";
  WorkbookPerson elsewhere = row("Finn Gale", "Tides");
  elsewhere.institution = "Harbor";
  const std::vector<facultyImportRow> rows =
      rowsOf({moved, renamed, eve, eveAgain, elsewhere, row("Ada Stone")});

  // Copied before either import runs, so both start from equal states.
  State prepared = state;
  PreparedFacultyImport beforehand = prepareFacultyImport(rows);
  // The look-ups are built on the copy because that is the state they are then used to change.
  beforehand.Lookup.emplace(prepared);
  facultyImportSummary preparedSummary;
  StateUndo preparedUndo;
  FacultyImportOutcome fromPrepared =
      applyFacultyImport(prepared, rows, beforehand, preparedSummary, preparedUndo);
  FacultyImportOutcome onTheSpot = applyFacultyImport(state, rows, summary, undo);
  // Releases the fixed time so that tests run later in the same process get the running clock
  // again.
  clock::clearFixed();

  EXPECT_TRUE(json::sameValue(prepared, state));
  EXPECT_EQ(fromPrepared.ChangedIDs, onTheSpot.ChangedIDs);
  // Created are Eve, Finn and the second Ada; updated are the moved Ada, Ben and Eve under her new
  // surname.
  EXPECT_EQ(preparedSummary.FacultyCreated, 3);
  EXPECT_EQ(preparedSummary.FacultyUpdated, 3);
  EXPECT_TRUE(json::sameValue(preparedSummary, summary));
}

TEST(FacultyImportMessage, CountsOrTheUpToDateForm) {
  facultyImportSummary s{
      .RowsProcessed = 4, .FacultyCreated = 1, .FacultyUpdated = 2, .FacultyUnchanged = 1};
  EXPECT_EQ(facultyImportCompletionMessage(s),
            "Import completed successfully. Processed 4 faculty row(s): 1 new, 2 updated, 1 "
            "already imported/up to date.");
  // A hierarchy change alone keeps the counting form.
  s = {.RowsProcessed = 2, .DepartmentsUpdated = 1, .FacultyUnchanged = 2};
  // Both people are unchanged, which would otherwise give the "No new records" sentence; the one
  // updated department is enough to prevent it.
  EXPECT_EQ(facultyImportCompletionMessage(s),
            "Import completed successfully. Processed 2 faculty row(s): 0 new, 0 updated, 2 "
            "already imported/up to date.");
}

}  // namespace
}  // namespace orvanta

// One record, one id: a record made by any creating path (the add routes and
// the workbook import) never takes the id of a record still there, though a
// rename or a move keeps the id the first name made; and a person is always
// stored under her department's college.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/jobs.hpp"
#include "core/router.hpp"
#include "core/state_json.hpp"
#include "json/encode.hpp"
#include "support/faculty_workbook.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// The route table over a small roster: two institutions, the home one with
// the colleges Arts (History) and Biology (Botany), and one person.
class RosterWorld {
 public:
  // The state is filled without the lock because no route exists yet to read it. Nothing is saved
  // here, so state.json appears only once a route writes it, which the placement test relies on.
  RosterWorld() {
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    State& s = app.state;
    s.Institutions = {
        Institution{.ID = "qru", .Name = "Quarry Ridge", .Enabled = true, .BuiltIn = true},
        Institution{.ID = "inst-far", .Name = "Far College", .Enabled = true}};
    s.Colleges = {
        College{.ID = "col-a", .InstitutionID = "qru", .Name = "Arts", .Enabled = true},
        College{.ID = "col-b", .InstitutionID = "qru", .Name = "Biology", .Enabled = true}};
    s.Departments = {
        Department{.ID = "dept-x", .CollegeID = "col-a", .Name = "History", .Enabled = true},
        Department{.ID = "dept-y", .CollegeID = "col-b", .Name = "Botany", .Enabled = true}};
    s.Faculty = {Faculty{.ID = "p1",
                         .CollegeID = "col-a",
                         .DepartmentID = "dept-x",
                         .Name = "Ada Stone",
                         .Enabled = true}};
    registerRoutes(app, router, [] {});
  }
  // Runs before the members are destroyed, so job threads that still use app get up to 60 seconds
  // to end while it exists.
  ~RosterWorld() { EXPECT_TRUE(waitForJobThreads(60s)); }

  // Goes through the router in this process, with no server or port; the status is left to the
  // caller, so refusals can be tested with it.
  Reply post(const std::string& path, const std::string& body) {
    return test_support::callRoute(router, "POST", path, body);
  }
  // Posts and expects success; the reply's body.
  std::string ok(const std::string& path, const std::string& body) {
    Reply r = post(path, body);
    // Does not stop the test: the body is returned even after a failure, and a body without an id
    // then gives an empty string in replyID.
    EXPECT_EQ(r.status, 200) << path << " " << body << ": " << r.body;
    return r.body;
  }
  Reply importRows(const std::vector<test_support::WorkbookPerson>& people) {
    return test_support::callUpload(router, "/api/import-faculty-xlsx",
                                    test_support::facultyImportWorkbook(people));
  }
  // Returns a copy made while the shared lock is held, so a caller can compare it with a later one
  // after more requests have changed app.state.
  State state() {
    std::shared_lock lock(app.mu);
    return app.state;
  }
  // A file that cannot be opened reads as an empty string.
  std::string savedText() {
    std::ifstream in(app.statePath);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  // Declared first and so destroyed last: the folder outlives the app whose paths point into it.
  test_support::TempDir dir;
  App app;
  Router router;
};

// The "id" member of a record's JSON reply.
std::string replyID(const std::string& body) {
  // The quote before id keeps members such as "institutionId" from matching. In {"id":"col-a"} the
  // key is found at 1, the value starts at 7 and ends before the quote at 12.
  const std::string key = "\"id\":\"";
  auto at = body.find(key);
  // Without this check, adding the key's length to npos would wrap around to a small, wrong
  // position.
  if (at == std::string::npos) return "";
  at += key.size();
  return body.substr(at, body.find('"', at) - at);
}

// Tells the three cases the tests care about apart: 0 when the record is gone, 1 when the id is
// its own, more when records share it.
template <class Record>
std::size_t holders(const List<Record>& records, const std::string& id) {
  return std::ranges::count(records, id, &Record::ID);
}

// Every record of the four lists but the one with the id and those below it,
// each encoded: what a switch, edit or delete of that one record must leave
// byte for byte.
std::string othersThan(const State& s, const std::string& id) {
  // Holds ids of every level together and grows from the top down. Colleges must come before
  // departments: for an institution's id, its departments are recognised only through the college
  // ids added first.
  std::unordered_set<std::string> branch{id};
  for (const auto& c : s.Colleges) {
    if (branch.contains(c.InstitutionID)) branch.insert(c.ID);
  }
  for (const auto& d : s.Departments) {
    if (branch.contains(d.CollegeID)) branch.insert(d.ID);
  }
  std::string out;
  auto add = [&](const auto& record, bool below) {
    // A record is left out if its parent is in the branch or if it is itself the one asked about.
    // Since records are written in list order, a mere reordering of the others also changes the
    // text.
    if (!below && !branch.contains(record.ID)) out += json::encodeJSON(record) + "\n";
  };
  for (const auto& i : s.Institutions) add(i, false);
  for (const auto& c : s.Colleges) add(c, branch.contains(c.InstitutionID));
  for (const auto& d : s.Departments) add(d, branch.contains(d.CollegeID));
  for (const auto& f : s.Faculty) {
    // A person carries both a college id and a department id, and either one places her in the
    // branch. People are not added to the set, as nothing hangs below them.
    add(f, branch.contains(f.CollegeID) || branch.contains(f.DepartmentID));
  }
  return out;
}

// One kind of record as the routes see it. The first record is made named
// "Physics" (or the person "Ann Lee") under its first parent; `remake`
// makes one of that name there again, by the route or the workbook import.
struct Kind {
  const char* name;
  // Sent as the "type" member to /api/toggle. It differs from name for people ("faculty") and for
  // the import kinds, which share the type of the kind they were copied from.
  const char* toggleType;
  const char* deletePath;
  // Creates the first record through the add route and returns its id; the import kinds do so too,
  // and differ only in remake.
  std::function<std::string(RosterWorld&)> make;
  // Puts something below the first record, so that a later change reaching the wrong id would show
  // in the child as well. Null for people.
  std::function<void(RosterWorld&, const std::string& id)> giveChild;
  std::function<void(RosterWorld&, const std::string& id)> rename;
  std::function<void(RosterWorld&, const std::string& id)> move;  // none for institutions
  // Returns the id of the record made, or an empty string when none could be identified.
  std::function<std::string(RosterWorld&)> remake;
  // Changes the record while leaving it under its parent, so that only this record's own text may
  // differ afterwards.
  std::function<void(RosterWorld&, const std::string& id)> edit;
  // A pointer to the member, so one test body can look into whichever list of the State belongs to
  // the kind.
  List<std::string> State::*tombstones;  // none for people (kept by identity)
  std::function<std::size_t(const State&, const std::string&)> holdersOf;
};

// Builds a flat object of text members: {{"id", "p1"}, {"name", "Ada"}} gives
// {"id":"p1","name":"Ada"}. Values go in unescaped, so they must hold no quote or backslash.
std::string fields(std::initializer_list<std::pair<const char*, std::string>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // Past the opening brace the text is longer than one character, which means a member is
    // already there and a comma is due.
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(key) + "\":\"" + value + "\"";
  }
  return out + "}";
}

// Sets only department and name; the other columns keep the defaults of WorkbookPerson. The
// overload below differs by its number of arguments, three texts instead of two.
test_support::WorkbookPerson workbookRow(std::string department, std::string name) {
  test_support::WorkbookPerson p;
  p.department = std::move(department);
  p.name = std::move(name);
  return p;
}

// A row naming the hierarchy from the institution down.
test_support::WorkbookPerson workbookRow(std::string institution, std::string college,
                                         std::string department) {
  test_support::WorkbookPerson p = workbookRow(std::move(department), "Imp Person");
  p.institution = std::move(institution);
  p.college = std::move(college);
  return p;
}

// The id of the record of the list that the import of the row made: one
// named `name` whose id no record held before.
template <class Record>
std::string importedID(RosterWorld& w, List<Record> State::*list, const std::string& name,
                       const test_support::WorkbookPerson& row) {
  // Must be taken before the import, as it is the only record of which ids were already in use.
  const List<Record> before = w.state().*list;
  EXPECT_EQ(w.importRows({row}).status, 200);
  const State after = w.state();
  for (const auto& r : after.*list) {
    // The name alone is not enough: after a move the first "Physics" still has that name under its
    // new parent. An id that was deleted earlier counts as new here, which lets the test of
    // deleted records get the old id back.
    if (r.Name == name && holders(before, r.ID) == 0) return r.ID;
  }
  return "";
}

// Lambdas that use other lambdas capture them by value, because the returned kinds outlive this
// function's local variables.
std::vector<Kind> kinds() {
  auto institution = [](RosterWorld& w, const std::string& name) {
    return replyID(w.ok("/api/add-institution", fields({{"name", name}})));
  };
  // The parent is fixed in this helper and in the two after it, so make and remake ask for the
  // same name in the same place. That is what brings the second record close to the first one's
  // id.
  auto college = [](RosterWorld& w, const std::string& name) {
    return replyID(w.ok("/api/add-college", fields({{"institutionId", "qru"}, {"name", name}})));
  };
  auto department = [](RosterWorld& w, const std::string& name) {
    return replyID(w.ok("/api/add-department", fields({{"collegeId", "col-a"}, {"name", name}})));
  };
  auto person = [](RosterWorld& w, const std::string& name) {
    return replyID(
        w.ok("/api/add-faculty",
             fields({{"collegeId", "col-a"}, {"departmentId", "dept-x"}, {"name", name}})));
  };
  auto personIn = [](RosterWorld& w, const std::string& college, const std::string& dept) {
    w.ok("/api/add-faculty",
         fields({{"collegeId", college}, {"departmentId", dept}, {"name", "Cy Child"}}));
  };
  // Departments under test are made in col-a, so their person is sent with that college; a college
  // that does not hold the department would be refused.
  auto personInDepartment = [personIn](RosterWorld& w, const std::string& dept) {
    personIn(w, "col-a", dept);
  };
  // Gives the college two levels below it, a department and a person in it, so both links of the
  // branch are exercised.
  auto departmentWithPerson = [personIn](RosterWorld& w, const std::string& college) {
    std::string dept = replyID(
        w.ok("/api/add-department", fields({{"collegeId", college}, {"name", "Child Dept"}})));
    personIn(w, college, dept);
  };
  auto importedDepartment = [](RosterWorld& w) {
    return importedID(w, &State::Departments, "Physics", workbookRow("Physics", "Imp Person"));
  };
  auto facultyHolders = [](const State& s, const std::string& id) {
    return holders(s.Faculty, id);
  };
  auto departmentHolders = [](const State& s, const std::string& id) {
    return holders(s.Departments, id);
  };

  Kind dept{.name = "department",
            .toggleType = "department",
            .deletePath = "/api/delete-department",
            .make = [department](RosterWorld& w) { return department(w, "Physics"); },
            .giveChild = personInDepartment,
            .rename =
                [](RosterWorld& w, const std::string& id) {
                  // Sends the old parent with the new name; "Physics" is then free again in col-a
                  // while the id made from it is still held.
                  w.ok("/api/update-department",
                       fields({{"id", id}, {"collegeId", "col-a"}, {"name", "Applied Physics"}}));
                },
            .move =
                [](RosterWorld& w, const std::string& id) {
                  // The opposite of rename: the name stays and the parent changes, which frees the
                  // name in col-a only.
                  w.ok("/api/update-department",
                       fields({{"id", id}, {"collegeId", "col-b"}, {"name", "Physics"}}));
                },
            .remake = [department](RosterWorld& w) { return department(w, "Physics"); },
            .edit =
                [](RosterWorld& w, const std::string& id) {
                  w.ok("/api/update-department",
                       fields({{"id", id}, {"collegeId", "col-a"}, {"name", "Edited"}}));
                },
            .tombstones = &State::DeletedDepartmentIDs,
            .holdersOf = departmentHolders};
  // Copied once dept is complete, then changed in two fields; the first record still comes from
  // the add route, so the import meets an id that the route handed out.
  Kind importDept = dept;
  importDept.name = "department by import";
  importDept.remake = importedDepartment;

  Kind fac{.name = "person",
           .toggleType = "faculty",
           .deletePath = "/api/delete-faculty",
           .make = [person](RosterWorld& w) { return person(w, "Ann Lee"); },
           .giveChild = nullptr,
           .rename =
               [](RosterWorld& w, const std::string& id) {
                 // No collegeId is sent here or in the two requests below, which leaves the
                 // college to follow from the department.
                 w.ok("/api/update-faculty",
                      fields({{"id", id}, {"departmentId", "dept-x"}, {"name", "Ann Smith"}}));
               },
           .move =
               [](RosterWorld& w, const std::string& id) {
                 // Moving to dept-y also takes her from Arts to Biology, since a person is stored
                 // under her department's college.
                 w.ok("/api/update-faculty",
                      fields({{"id", id}, {"departmentId", "dept-y"}, {"name", "Ann Lee"}}));
               },
           .remake = [person](RosterWorld& w) { return person(w, "Ann Lee"); },
           .edit =
               [](RosterWorld& w, const std::string& id) {
                 // Changes the title and not the name, so the record stays "Ann Lee" in dept-x
                 // while being edited.
                 w.ok("/api/update-faculty", fields({{"id", id},
                                                     {"departmentId", "dept-x"},
                                                     {"name", "Ann Lee"},
                                                     {"title", "Edited"}}));
               },
           .tombstones = nullptr,
           .holdersOf = facultyHolders};
  Kind importFac = fac;
  importFac.name = "person by import";
  importFac.remake = [](RosterWorld& w) {
    // History is the existing department dept-x, so the row asks for the same person in the same
    // place as the add route did.
    return importedID(w, &State::Faculty, "Ann Lee", workbookRow("History", "Ann Lee"));
  };

  Kind col{
      .name = "college",
      .toggleType = "college",
      .deletePath = "/api/delete-college",
      .make = [college](RosterWorld& w) { return college(w, "Physics"); },
      .giveChild = departmentWithPerson,
      .rename =
          [](RosterWorld& w, const std::string& id) {
            w.ok("/api/update-college",
                 fields({{"id", id}, {"institutionId", "qru"}, {"name", "Applied Physics"}}));
          },
      .move =
          [](RosterWorld& w, const std::string& id) {
            // The move needs a second institution to go to, which is why the roster holds
            // inst-far.
            w.ok("/api/update-college",
                 fields({{"id", id}, {"institutionId", "inst-far"}, {"name", "Physics"}}));
          },
      .remake = [college](RosterWorld& w) { return college(w, "Physics"); },
      .edit =
          [](RosterWorld& w, const std::string& id) {
            w.ok("/api/update-college",
                 fields({{"id", id}, {"institutionId", "qru"}, {"name", "Edited"}}));
          },
      .tombstones = &State::DeletedCollegeIDs,
      .holdersOf = [](const State& s, const std::string& id) { return holders(s.Colleges, id); }};

  Kind inst{
      .name = "institution",
      .toggleType = "institution",
      .deletePath = "/api/delete-institution",
      .make = [institution](RosterWorld& w) { return institution(w, "Physics"); },
      .giveChild =
          [](RosterWorld& w, const std::string& id) {
            w.ok("/api/add-college", fields({{"institutionId", id}, {"name", "Child College"}}));
          },
      .rename =
          [](RosterWorld& w, const std::string& id) {
            w.ok("/api/update-institution", fields({{"id", id}, {"name", "Applied Physics"}}));
          },
      .move = nullptr,
      .remake = [institution](RosterWorld& w) { return institution(w, "Physics"); },
      .edit =
          [](RosterWorld& w, const std::string& id) {
            w.ok("/api/update-institution", fields({{"id", id}, {"name", "Edited"}}));
          },
      .tombstones = &State::DeletedInstitutionIDs,
      .holdersOf = [](const State& s,
                      const std::string& id) { return holders(s.Institutions, id); }};
  Kind importCol = col;
  importCol.name = "college by import";
  importCol.remake = [](RosterWorld& w) {
    // Quarry Ridge is the name of qru, so the row asks for the college under the same parent as
    // the first one.
    return importedID(w, &State::Colleges, "Physics",
                      workbookRow("Quarry Ridge", "Physics", "History"));
  };
  Kind importInst = inst;
  importInst.name = "institution by import";
  importInst.remake = [](RosterWorld& w) {
    // Arts and History also exist in the home institution; here they are named below Physics, and
    // only the new institution's id is looked up.
    return importedID(w, &State::Institutions, "Physics",
                      workbookRow("Physics", "Arts", "History"));
  };
  return {inst, importInst, col, importCol, dept, importDept, fac, importFac};
}

// A record renamed, or moved, keeps its id; one made again under the first
// name and parent gets an id of its own, and deleting, editing or switching
// it off leaves every other record as it was.
TEST(RosterRecordIDs, ARecordMadeAgainNeverTakesTheIdOfOneStillThere) {
  // Eight kinds in two ways, less the move that the two institution kinds lack, make 14 cases.
  for (const Kind& kind : kinds()) {
    for (const char* how : {"renamed", "moved"}) {
      if (std::string(how) == "moved" && !kind.move) continue;
      SCOPED_TRACE(std::string(kind.name) + " " + how);
      // A new world for each case, so ids and tombstones left by one cannot influence the next.
      RosterWorld w;
      const std::string first = kind.make(w);
      // Done before the rename or move, so that a record already points at the first id when the
      // second record is made.
      if (kind.giveChild) kind.giveChild(w, first);
      std::string(how) == "renamed" ? kind.rename(w, first) : kind.move(w, first);
      const std::string made = kind.remake(w);
      // The requests below need an id to act on, so this case ends here and the loop goes on with
      // the next one.
      if (made.empty()) {
        ADD_FAILURE() << "no record with an id of its own was made";
        continue;
      }
      EXPECT_NE(made, first);
      State s = w.state();
      EXPECT_EQ(kind.holdersOf(s, made), 1u);
      // The first record must still be there under its old id, and alone with it.
      EXPECT_EQ(kind.holdersOf(s, first), 1u);

      // Taken after the second record was made, so whatever else an import added belongs to the
      // baseline. The first record and its child are in this text, the new record and its branch
      // are not.
      const std::string others = othersThan(s, made);
      w.ok("/api/toggle", R"({"type":")" + std::string(kind.toggleType) + R"(","id":")" + made +
                              R"(","enabled":false})");
      EXPECT_EQ(othersThan(w.state(), made), others) << "switching it off";
      kind.edit(w, made);
      EXPECT_EQ(othersThan(w.state(), made), others) << "editing it";
      // Comes last because the switch and the edit need the record to exist. A delete that went by
      // name or by a shared id would take the first record or its child along and change the text.
      w.ok(kind.deletePath, R"({"id":")" + made + R"("})");
      EXPECT_EQ(othersThan(w.state(), made), others) << "deleting it";
      EXPECT_EQ(kind.holdersOf(w.state(), made), 0u);
    }
  }
}

// A deleted record made again by its name is that record again: the same
// id, out of the tombstones.
TEST(RosterRecordIDs, ADeletedRecordMadeAgainTakesItsIdBack) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    RosterWorld w;
    const std::string first = kind.make(w);
    w.ok(kind.deletePath, R"({"id":")" + first + R"("})");
    // For the import kinds the comparison works because importedID looks at the state after the
    // deletion, when the old id is no longer held.
    EXPECT_EQ(kind.remake(w), first);
    State s = w.state();
    EXPECT_EQ(kind.holdersOf(s, first), 1u);
    // An id left among the tombstones would mark a record as deleted although it is back in its
    // list.
    if (kind.tombstones) EXPECT_EQ(std::ranges::count(s.*kind.tombstones, first), 0);
  }
}

// Every route that places a person: a college that does not hold the
// department is refused naming both, nothing saved; the department alone
// places her under its college.
TEST(RosterPlacement, APersonIsStoredUnderHerDepartmentsCollege) {
  // Shared by the first two cases: an add and an update that both send Arts with a department of
  // Biology must be refused in the same words.
  constexpr const char* kBotanyNotArts =
      R"(collegeId: department "Botany" is in college "Biology", not in college "Arts"; reload the page)";
  struct Case {
    const char* name;
    const char* path;
    std::string body;
    const char* text;
  } refused[] = {
      {"add", "/api/add-faculty",
       fields({{"collegeId", "col-a"}, {"departmentId", "dept-y"}, {"name", "Bo Reed"}}),
       kBotanyNotArts},
      {"update", "/api/update-faculty",
       fields({{"id", "p1"},
               {"collegeId", "col-a"},
               {"departmentId", "dept-y"},
               {"name", "Ada Stone"}}),
       kBotanyNotArts},
      {"update naming another college", "/api/update-faculty",
       fields({{"id", "p1"},
               {"collegeId", "col-b"},
               {"departmentId", "dept-x"},
               {"name", "Ada Stone"}}),
       R"(collegeId: department "History" is in college "Arts", not in college "Biology"; reload the page)"},
  };
  // One world serves the whole test, so the refused requests come first, while the state file does
  // not exist yet.
  RosterWorld w;
  for (const Case& c : refused) {
    Reply r = w.post(c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.name;
    // The reply ends with a line break that the expected texts leave out.
    EXPECT_EQ(r.body, std::string(c.text) + "\n") << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(w.app.statePath)) << "a refused placement saved";

  // A stale editor that sends no college (or the department's) stores the
  // department's college.
  w.ok("/api/update-faculty",
       fields({{"id", "p1"}, {"departmentId", "dept-y"}, {"name", "Ada Stone"}}));
  // With no collegeId in the request, col-b can only come from the department dept-y.
  std::string added =
      replyID(w.ok("/api/add-faculty", fields({{"departmentId", "dept-y"}, {"name", "Bo Reed"}})));
  w.ok("/api/add-faculty",
       fields({{"collegeId", "col-b"}, {"departmentId", "dept-y"}, {"name", "Cy Moss"}}));
  // Covers three people: Ada Stone, moved here from col-a, and the two added ones, one sent
  // without a college and one with the matching college.
  for (const Faculty& f : w.state().Faculty) EXPECT_EQ(f.CollegeID, "col-b") << f.Name;
  // Checks the file and not just memory. The search relies on collegeId directly following id in
  // the encoded record, with no spaces between them.
  EXPECT_NE(w.savedText().find(R"("id":")" + added + R"(","collegeId":"col-b")"),
            std::string::npos);
}

}  // namespace
}  // namespace orvanta

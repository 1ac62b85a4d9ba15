// Every kind of user edit whose save fails answers 500 and leaves the state
// as it was, record by record: the roster edits at each level, the switches,
// a topic edit, the faculty import and the award edits.

#include <gtest/gtest.h>

#include <shared_mutex>
#include <string>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/router.hpp"
#include "core/state_json.hpp"
#include "json/record_equal.hpp"
#include "support/faculty_workbook.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using test_support::WorkbookPerson;

// Two institutions, each level with more than one record, people with
// profiles, tombstones both null and present, and an award linking people.
State richRoster() {
  State s;
  s.Version = "2.2.86";
  s.Institutions = {
      Institution{.ID = "qru", .Name = "Quarry Ridge", .Enabled = true, .BuiltIn = true},
      Institution{.ID = "inst-b", .Name = "Bayside", .Enabled = true, .Manual = true}};
  // col-b starts disabled because one of the edits enables it. With the same value on both sides,
  // the edit would change nothing and fail the last check of the loop.
  s.Colleges = {College{.ID = "col-a", .InstitutionID = "qru", .Name = "Arts", .Enabled = true},
                College{.ID = "col-b", .InstitutionID = "qru", .Name = "Biology", .Enabled = false},
                College{.ID = "col-c",
                        .InstitutionID = "inst-b",
                        .Name = "Coast",
                        .Enabled = true,
                        .Manual = true}};
  s.Departments = {
      Department{.ID = "dept-x", .CollegeID = "col-a", .Name = "History", .Enabled = true},
      Department{.ID = "dept-y", .CollegeID = "col-b", .Name = "Botany", .Enabled = true},
      Department{.ID = "dept-z",
                 .CollegeID = "col-c",
                 .Name = "Tides",
                 .Enabled = true,
                 .Manual = true,
                 .LastStatus = "MANUAL — not directory refreshed"}};
  auto person = [](std::string id, std::string college, std::string dept, std::string name) {
    Faculty f{.ID = id,
              .CollegeID = college,
              .DepartmentID = dept,
              .Name = name,
              .Title = "Professor",
              .Email = id + "@qru.example",
              .Enabled = true};
    f.Expertise.Topics = {ExpertiseTopic{.Name = "Maps of " + name, .SourceKey = "t-" + id}};
    return f;
  };
  s.Faculty = {
      person("p1", "col-a", "dept-x", "Ada Stone"), person("p2", "col-a", "dept-y", "Ben Fern"),
      person("p3", "col-b", "dept-y", "Cleo Moss"), person("p4", "col-c", "dept-z", "Dov Reef"),
      person("p5", "col-a", "dept-x", "Eve Hale")};
  // Index 2 is p3, whom the "toggle person" edit enables.
  s.Faculty[2].Enabled = false;
  s.DeletedFacultyKeys = {"email:gone@qru.example"};
  // Sets a list that is present but empty, next to the filled one above, so the rollback is also
  // tried on this form.
  s.DeletedCollegeIDs = List<std::string>::emptyValue();
  // Two people are linked, so rejecting p2's link leaves p1's in place, and the award is still
  // there to compare.
  s.FundedProjects = {FundedProject{
      .ID = "award-1",
      .Title = "Tidal maps",
      .AwardNumber = "2100001",
      .Source = "NSF Award Search",
      .SourceExternalID = "2100001",
      .Faculty = {
          FundedProjectFacultyRole{.FacultyID = "p1", .FacultyName = "Ada Stone", .Role = "PI"},
          FundedProjectFacultyRole{
              .FacultyID = "p2", .FacultyName = "Ben Fern", .Role = "Co-PI"}}}};
  s.MatchingStatus = "Current — loaded saved matches";
  return s;
}

// One request to a route. The path may end in "?id=...", which send takes apart. The body is JSON
// text, or the raw workbook bytes for the import, or empty where the query says everything.
struct Edit {
  const char* name;
  const char* method;
  const char* path;
  std::string body;
};

// The first row has the name and email of p1 with another title. The second names an institution,
// college and department that richRoster lacks. A single import thus offers changes at several
// levels, which have to be taken back together.
std::string importWorkbook() {
  WorkbookPerson updated;
  updated.name = "Ada Stone";
  updated.title = "Chair";
  updated.email = "p1@qru.example";
  WorkbookPerson added;
  added.institution = "Harbor";
  added.college = "Sea";
  added.department = "Waves";
  added.name = "Finn Gale";
  added.email = "finn@harbor.example";
  return test_support::facultyImportWorkbook({updated, added});
}

class FailedSaves : public testing::Test {
 protected:
  void SetUp() override {
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    app.state = richRoster();
    registerRoutes(app, router, [] {});
  }

  // Dispatches straight to the router without a network. The import goes through the form helper
  // because its route reads a multipart upload; the other edits get a Request built by hand from
  // the table's fields.
  Reply send(const Edit& edit) {
    if (std::string_view(edit.path) == "/api/import-faculty-xlsx") {
      return test_support::callUpload(router, edit.path, edit.body);
    }
    std::string_view path = edit.path;
    Request req;
    req.method = edit.method;
    // The router gets the path without its query. When there is no question mark, find returns
    // npos and substr keeps the whole path.
    req.path = std::string(path.substr(0, path.find('?')));
    req.body = edit.body;
    // In "/api/funded-project?id=award-1" the match begins at the question mark, and skipping the
    // four characters of "?id=" leaves "award-1". The rest of the path becomes the value, so a
    // second parameter would end up inside the id.
    if (auto q = path.find("?id="); q != std::string_view::npos) {
      req.query.emplace("id", std::string(path.substr(q + 4)));
    }
    Reply reply;
    router.dispatch(req, reply);
    return reply;
  }

  // A copy taken under the lock, which stays unchanged while the next edit works on the app.
  State state() {
    std::shared_lock lock(app.mu);
    return app.state;
  }

  test_support::TempDir dir;
  App app;
  Router router;
};

TEST_F(FailedSaves, EveryEditKindIsTakenBackWhole) {
  // Each edit has to make a real difference to richRoster and be accepted there. The toggles, for
  // instance, ask for the opposite of the stored value: qru and dept-y are switched off, col-b and
  // p3 on.
  const Edit edits[] = {
      {"toggle institution", "POST", "/api/toggle",
       R"({"type":"institution","id":"qru","enabled":false})"},
      {"toggle college", "POST", "/api/toggle",
       R"({"type":"college","id":"col-b","enabled":true})"},
      {"toggle department", "POST", "/api/toggle",
       R"({"type":"department","id":"dept-y","enabled":false})"},
      {"toggle person", "POST", "/api/toggle", R"({"type":"faculty","id":"p3","enabled":true})"},
      {"add institution", "POST", "/api/add-institution", R"({"name":"Harbor"})"},
      {"update institution", "POST", "/api/update-institution",
       R"({"id":"inst-b","name":"Bayside U","enabled":false})"},
      {"delete institution", "POST", "/api/delete-institution", R"({"id":"inst-b"})"},
      {"add college", "POST", "/api/add-college", R"({"institutionId":"qru","name":"Dance"})"},
      {"update college", "POST", "/api/update-college",
       R"({"id":"col-a","institutionId":"inst-b","name":"Arts and Letters"})"},
      {"delete college", "POST", "/api/delete-college", R"({"id":"col-a"})"},
      {"add department", "POST", "/api/add-department", R"({"collegeId":"col-a","name":"Music"})"},
      {"update department", "POST", "/api/update-department",
       R"({"id":"dept-y","collegeId":"col-c","name":"Plants","enabled":false})"},
      {"update manual department", "POST", "/api/update-department",
       R"({"id":"dept-z","collegeId":"col-c","name":"Tides","url":"https://qru.example/t"})"},
      {"delete department", "POST", "/api/delete-department", R"({"id":"dept-y"})"},
      {"add person", "POST", "/api/add-faculty",
       R"({"collegeId":"col-a","departmentId":"dept-x","name":"Gus Vale"})"},
      {"update person", "POST", "/api/update-faculty",
       R"({"id":"p2","collegeId":"col-a","departmentId":"dept-x","name":"Ben Fern-Oak"})"},
      {"delete person", "POST", "/api/delete-faculty", R"({"id":"p4"})"},
      {"topic edit", "POST", "/api/expertise-topic",
       R"({"facultyId":"p1","key":"t-p1","action":"update","name":"Charts"})"},
      {"faculty import", "POST", "/api/import-faculty-xlsx", importWorkbook()},
      {"award added", "POST", "/api/funded-project", R"({"title":"New grant"})"},
      {"award edited", "PUT", "/api/funded-project", R"({"id":"award-1","title":"Renamed"})"},
      {"award deleted", "DELETE", "/api/funded-project?id=award-1", ""},
      {"award link rejected", "POST", "/api/reject-funded-project-match",
       R"({"projectId":"award-1","facultyId":"p2"})"},
  };
  for (const Edit& edit : edits) {
    const State before = state();
    // Makes the save fail before anything is written, without touching the file system. The text
    // is distinctive so that its presence in the reply shows the 500 came from this failure and
    // not from another error.
    app.beforeStateWrite = [] { return Status(fail("the disk is full")); };
    Reply failed = send(edit);
    EXPECT_EQ(failed.status, 500) << edit.name << ": " << failed.body;
    EXPECT_NE(failed.body.find("the disk is full"), std::string::npos) << edit.name;
    // Compares the whole state, so a leftover in a record the edit touched only indirectly fails
    // too, such as a person beneath a deleted college.
    EXPECT_TRUE(json::sameValue(state(), before)) << edit.name << " was not taken back whole";
    // The same edit goes through once the disk takes it, so the failure
    // above was the save's and not a refusal.
    app.beforeStateWrite = nullptr;
    Reply done = send(edit);
    EXPECT_EQ(done.status, 200) << edit.name << ": " << done.body;
    // Without this check an edit that does nothing would pass the rollback check above for the
    // wrong reason.
    EXPECT_FALSE(json::sameValue(state(), before)) << edit.name << " changed nothing";
    // Taken after the iteration's last call to state(), which locks the same mutex, and released
    // when the loop body ends, before the next iteration calls it again.
    std::unique_lock lock(app.mu);
    // Starts the next edit from the full roster. "delete college" removes col-a, for example, and
    // "add department" right after it needs that college.
    app.state = richRoster();
  }
}

}  // namespace
}  // namespace orvanta

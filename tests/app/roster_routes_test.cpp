/*
 * Drives the roster endpoints through a registered route table and checks the reply, the state in
 * memory and the saved state file against one another. Each test starts from the same small
 * roster, which the setup builds in memory without saving, so the state file appears only once a
 * request has saved. Requests go through the router; the outcome is then read back either as a
 * locked copy of the live state or by decoding the file. Tests that prepare state by hand do so
 * under the app's lock, in a block that ends before the next request or read. Several tests are
 * sequences in which a later step depends on what an earlier one left behind.
 */
#include "app/roster_routes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <shared_mutex>
#include <string>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/jobs.hpp"
#include "core/router.hpp"
#include "core/state_json.hpp"
#include "matching/matching_pending.hpp"
#include "roster/faculty_identity.hpp"
#include "support/refused_writes.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// The route table over a small roster: the home institution "qru" with two
// colleges, a department in each, and three people.
class RosterRoutes : public testing::Test {
 protected:
  // Both paths point into the test's own temporary folder, so saves from one test cannot reach
  // another. The state is filled without taking the lock because no request has been sent yet.
  void SetUp() override {
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    State& s = app.state;
    // BuiltIn is set so that a later update can show that an edit leaves this flag alone.
    s.Institutions = {Institution{.ID = "qru", .Name = "Quarry Ridge", .Enabled = true,
                                  .BuiltIn = true}};
    s.Colleges = {College{.ID = "col-a", .InstitutionID = "qru", .Name = "Arts",
                          .Enabled = true},
                  College{.ID = "col-b", .InstitutionID = "qru", .Name = "Biology",
                          .Enabled = true}};
    s.Departments = {Department{.ID = "dept-x", .CollegeID = "col-a", .Name = "History",
                                .Enabled = true},
                     Department{.ID = "dept-y", .CollegeID = "col-b", .Name = "Botany",
                                .Enabled = true}};
    // Tests address these people by position as well as by id: index 0 is p1, 1 is p2 and 2 is p3,
    // so the order must stay.
    s.Faculty = {person("p1", "col-a", "dept-x", "Ada Stone"),
                 // Filed under col-a but working in the other college's department.
                 person("p2", "col-a", "dept-y", "Ben Fern"),
                 person("p3", "col-b", "dept-y", "Cleo Moss")};
    // One topic on p1 is enough to tell a kept profile (size 1) from a cleared one (empty). Its
    // key "t1" is also the target of the topic edits.
    s.Faculty[0].Expertise.Topics = {ExpertiseTopic{.Name = "Maps", .SourceKey = "t1"}};
    registerRoutes(app, router, [] {});
  }
  // Job threads must be finished before the fixture's App and folder are destroyed, so the test
  // waits up to 60 seconds and fails if some are still running.
  void TearDown() override { EXPECT_TRUE(waitForJobThreads(60s)); }

  // Email and profile URL are left at their defaults, so a test that needs a stored value for them
  // has to set it itself.
  static Faculty person(std::string id, std::string college, std::string dept, std::string name) {
    return Faculty{.ID = id, .CollegeID = college, .DepartmentID = dept, .Name = name,
                   .Title = "Professor", .Enabled = true};
  }

  Reply send(const std::string& method, const std::string& path, const std::string& body) {
    return test_support::callRoute(router, method, path, body);
  }
  Reply post(const std::string& path, const std::string& body) { return send("POST", path, body); }

  // Returns a copy made under a shared lock, so checks can read it without holding the lock. Don't
  // call it from a block that already holds app.mu, because the same thread would lock it twice.
  State state() {
    std::shared_lock lock(app.mu);
    return app.state;
  }
  // Reads what reached the disk rather than what is in memory. A file that doesn't decode fails
  // the test, but the helper still returns an empty State, since a gtest ASSERT cannot be used in
  // a function that returns a value.
  State saved() {
    std::ifstream in(app.statePath);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto s = decodeState(text);
    EXPECT_TRUE(s.has_value());
    return s ? *s : State{};
  }
  static const Faculty* find(const State& s, std::string_view id) {
    auto it = std::ranges::find_if(s.Faculty, [&](const Faculty& f) { return f.ID == id; });
    return it == s.Faculty.end() ? nullptr : &*it;
  }

  // Members are destroyed in reverse order: the router first, then the app its routes were
  // registered with, and the folder holding the state file last. Keep this order when adding
  // fields.
  test_support::TempDir dir;
  App app;
  Router router;
};

// One request and its expected answer. The status must match exactly, while the text only has to
// occur somewhere in the reply.
struct Row {
  const char* name;
  const char* path;
  const char* body;
  int status;
  const char* text;  // the reply's text, or a part of the JSON reply
};


// A macro rather than a helper function, so a failure is reported at the line of the test that
// used it. It calls the fixture's post, so it works only inside a RosterRoutes test. Rows run in
// order against the same app, and a failing row doesn't stop the ones after it.
#define EXPECT_ROWS(rows)                                                          \
  for (const Row& row : rows) {                                                    \
    Reply r = post(row.path, row.body);                                            \
    EXPECT_EQ(r.status, row.status) << row.name << ": " << r.body;                 \
    EXPECT_NE(r.body.find(row.text), std::string::npos) << row.name << ": " << r.body; \
  }

// Many rows break more than one rule on purpose, and the expected text shows which check comes
// first. Updating college "nope" under institution "nope" answers "institution not found", and a
// bad directory URL is reported before the unknown department "d" is.
TEST_F(RosterRoutes, ChecksAnswerInOrderWithTheirOwnTexts) {
  // The rows also fix how input is compared. " ARTS " is trimmed and matched without regard to
  // case, so it collides with "Arts" when col-b is moved to that name, and the member "NAME" is
  // read as "name". The person id " p1" is not trimmed and so finds nobody, although " col-a "
  // does find its college. A body that isn't JSON gets the missing-field text on add-institution,
  // but "bad json" on the switch route.
  const std::vector<Row> rows = {
      {"not json", "/api/add-institution", "{", 400, "name required"},
      {"text enabled", "/api/update-institution",
       R"({"id":"qru","name":"Q","enabled":"yes"})", 400, "id and name required"},
      {"toggle bad json", "/api/toggle", R"({"enabled":"on"})", 400, "bad json"},
      {"bad institution url", "/api/add-institution", R"({"name":"N","url":"mailto:x"})", 400,
       "institution URL: must be an absolute http(s) URL"},
      {"ftp college url", "/api/add-college", R"({"name":"N","url":"ftp://h/x"})", 400,
       "college URL: must use http or https"},
      {"research url", "/api/add-department",
       R"({"collegeId":"col-a","name":"N","researchUrl":"x.edu"})", 400,
       "department research URL: must be an absolute http(s) URL"},
      {"directory url", "/api/update-department",
       R"({"id":"d","collegeId":"col-a","name":"N","url":"x.edu"})", 400,
       "department directory URL: must be an absolute http(s) URL"},
      {"college before name check", "/api/update-college",
       R"({"id":"nope","institutionId":"nope","name":"Arts"})", 404, "institution not found"},
      {"college not found", "/api/update-college",
       R"({"id":"nope","institutionId":"qru","name":"Arts"})", 404, "college not found"},
      {"college name taken", "/api/update-college",
       R"({"id":"col-b","institutionId":"qru","name":" ARTS "})", 409,
       "another college under that institution already uses this name"},
      {"unknown institution", "/api/add-college", R"({"institutionId":"zz","name":"N"})", 404,
       "institution not found"},
      {"institution exists", "/api/add-institution", R"({"NAME":"  quarry RIDGE "})", 409,
       "institution already exists; use Update instead"},
      {"department exists", "/api/add-department", R"({"collegeId":" col-a ","name":"history"})",
       409, "department already exists; use Update instead"},
      {"department taken", "/api/update-department",
       R"({"id":"dept-y","collegeId":"col-a","name":"History"})", 409,
       "another department under that college already uses this name"},
      {"faculty missing", "/api/update-faculty", R"({"id":" p1","departmentId":"d","name":"N"})",
       404, "faculty not found"},
      {"display-name email", "/api/add-faculty",
       R"({"collegeId":"col-a","departmentId":"dept-x","name":"N","email":"N <n@x.edu>"})", 400,
       "email: must be a valid email address"},
      {"scheme-less profile", "/api/add-faculty",
       R"({"collegeId":"col-a","departmentId":"dept-x","name":"N","profileUrl":"x.edu/n"})", 400,
       "profile URL: must be an absolute http(s) URL"},
      {"add faculty needs a department", "/api/add-faculty",
       R"({"collegeId":"col-a","departmentId":"","name":"N"})", 400,
       "collegeId, departmentId and name required"},
      {"topic body", "/api/expertise-topic", R"({"facultyId":"p1","key":" "})", 400,
       "facultyId and key required"},
  };
  EXPECT_ROWS(rows);
  // The method is checked before the body, so an empty GET gets the method refusal and not a
  // complaint about missing fields.
  EXPECT_EQ(send("GET", "/api/add-faculty", "").status, 405);
  EXPECT_EQ(send("GET", "/api/toggle", "").body, "POST required\n");
  EXPECT_FALSE(std::filesystem::exists(app.statePath)) << "a refused request saved";
}

// A 10 MB name or id was stored and saved, and sent with every state reply.
// Each route refuses over-long texts and control characters in names with
// the field's name, before anything changes.
TEST_F(RosterRoutes, OverLongTextsAndControlCharactersInNamesAreRefused) {
  // One character over the 2,000 limit, so an off-by-one in the check would let it through.
  const std::string longName(2001, 'n');
  // 10 << 20 is 10,485,760 characters, to show that a very large id gets the same short refusal as
  // one that is just over the limit.
  const std::string longId(10 << 20, 'i');
  // 20,000 letters plus one accented letter make 20,001 characters, one over the research limit.
  const std::string longResearch = std::string(20000, 'r') + "é";
  struct Case {
    const char* path;
    std::string body;
    const char* text;
  } cases[] = {
      {"/api/add-institution", R"({"name":")" + longName + R"("})",
       "name is too long (2,000 character maximum)"},
      {"/api/add-institution", R"({"name":"Quarry\u0000Ridge"})",
       "name must not contain control characters"},
      {"/api/update-institution", R"({"id":"qru","name":"Q\tR"})",
       "name must not contain control characters"},
      {"/api/delete-institution", R"({"id":")" + longId + R"("})",
       "id is too long (2,000 character maximum)"},
      {"/api/add-college", R"({"institutionId":")" + longName + R"(","name":"N"})",
       "institutionId is too long (2,000 character maximum)"},
      {"/api/update-college", R"({"id":"col-a","institutionId":"qru","name":"A\nB"})",
       "name must not contain control characters"},
      {"/api/delete-college", R"({"id":")" + longName + R"("})",
       "id is too long (2,000 character maximum)"},
      {"/api/add-department", R"({"collegeId":")" + longId + R"(","name":"N"})",
       "collegeId is too long (2,000 character maximum)"},
      {"/api/update-department",
       R"({"id":"dept-x","collegeId":"col-a","name":"N","url":"https://x.edu/)" + longName +
           R"("})",
       "url is too long (2,000 character maximum)"},
      {"/api/delete-department", R"({"id":")" + longName + R"("})",
       "id is too long (2,000 character maximum)"},
      {"/api/add-faculty",
       R"({"collegeId":"col-a","departmentId":"dept-x","name":"N\u0085","title":"T"})",
       "name must not contain control characters"},
      {"/api/add-faculty",
       R"({"collegeId":"col-a","departmentId":"dept-x","name":"N","research":")" + longResearch +
           R"("})",
       "research is too long (20,000 character maximum)"},
      {"/api/update-faculty",
       R"({"id":"p1","departmentId":"dept-x","name":"Ada Stone","title":")" + longName + R"("})",
       "title is too long (2,000 character maximum)"},
      {"/api/delete-faculty", R"({"id":")" + longName + R"("})",
       "id is too long (2,000 character maximum)"},
      {"/api/toggle", R"({"type":"faculty","id":")" + longName + R"(","enabled":false})",
       "id is too long (2,000 character maximum)"},
      {"/api/expertise-topic",
       R"({"facultyId":"p1","key":"t1","action":"update","name":"Maps\u0007"})",
       "name must not contain control characters"},
      // A right-to-left override shows "evil" as "live"; isolates and
      // embeddings reorder a name the same way.
      {"/api/add-faculty",
       R"({"collegeId":"col-a","departmentId":"dept-x","name":"Ada \u202Elive"})",
       "name must not contain control characters"},
      {"/api/add-institution", R"({"name":"Quarry \u2067Ridge\u2069"})",
       "name must not contain control characters"},
      {"/api/update-department", "{\"id\":\"dept-x\",\"collegeId\":\"col-a\",\"name\":\"D\u202a\"}",
       "name must not contain control characters"},
  };
  // Taken before the first request, so the comparison after the loop covers all the cases
  // together.
  const State before = state();
  // The whole reply is compared, not a part of it, which also proves that the over-long value
  // isn't echoed back. Failure messages are cut to 200 characters for the same reason of size.
  for (const Case& c : cases) {
    Reply r = post(c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.path << ": " << r.body.substr(0, 200);
    EXPECT_EQ(r.body, std::string(c.text) + "\n") << c.path;
  }
  // Comparing the encoded form covers everything the encoder writes, so a change in a field that
  // no check names would still show up.
  auto encoded = [](const State& st) {
    std::string out;
    encodeState(st, out);
    return out;
  };
  EXPECT_EQ(encoded(state()), encoded(before)) << "a refused request changed the roster";
  EXPECT_FALSE(std::filesystem::exists(app.statePath)) << "a refused request saved";

  // The limits themselves pass: 2,000 characters, counted as characters.
  const std::string atLimit = std::string(1999, 'n') + "é";
  Reply added = post("/api/add-institution", R"({"name":")" + atLimit + R"("})");
  EXPECT_EQ(added.status, 200) << added.body.substr(0, 200);
}

TEST_F(RosterRoutes, HierarchyAddsAndUpdatesStoreTrimmedValues) {
  Reply r = post("/api/update-institution", R"({"id":" qru ","name":"QUARRY ridge","url":" https://q.edu "})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(state().Institutions[0].Name, "QUARRY ridge");
  EXPECT_EQ(state().Institutions[0].RootURL, "https://q.edu");
  // The request says nothing about this flag, so the update has to edit the stored record and not
  // replace it with a new one.
  EXPECT_TRUE(state().Institutions[0].BuiltIn);

  // An institutionId that is blank after trimming falls back to the home institution "qru" instead
  // of being refused.
  r = post("/api/add-college", R"({"institutionId":"  ","name":" Law "})");
  ASSERT_EQ(r.status, 200) << r.body;
  // The id is made by the server, so the copy is kept to build the department requests below.
  College law = state().Colleges.back();
  EXPECT_EQ(law.InstitutionID, "qru");
  EXPECT_EQ(law.Name, "Law");
  EXPECT_TRUE(law.Manual && law.Enabled);

  r = post("/api/add-department", R"({"collegeId":")" + law.ID + R"(","name":"Torts"})");
  ASSERT_EQ(r.status, 200) << r.body;
  Department torts = state().Departments.back();
  EXPECT_EQ(torts.LastStatus, "MANUAL — not directory refreshed");
  // The file can be read as soon as the reply is back, because the save happens before the request
  // is answered.
  EXPECT_EQ(saved().Departments.back().ID, torts.ID);

  // Deleting and re-adding gives the same id, which leaves the tombstones.
  ASSERT_EQ(post("/api/delete-department", R"({"id":")" + torts.ID + R"("})").status, 200);
  EXPECT_EQ(state().DeletedDepartmentIDs, (std::vector<std::string>{torts.ID}));
  ASSERT_EQ(post("/api/add-department", R"({"collegeId":")" + law.ID + R"(","name":"Torts"})").status, 200);
  EXPECT_TRUE(state().DeletedDepartmentIDs.empty());
  EXPECT_EQ(state().Departments.back().ID, torts.ID);
}

// People go with the college they are filed under. Deleting col-a removes one department, dept-x,
// and two people, p1 and p2, even though p2 works in dept-y, which stays. Only p3 is left.
TEST_F(RosterRoutes, DeletingACollegeTakesItsBranchAndTombstonesOnce) {
  Reply r = post("/api/delete-college", R"({"id":" col-a "})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"ok\":true,\"deleted\":\"Arts\",\"departments\":1,\"faculty\":2}\n");
  State s = saved();
  EXPECT_EQ(s.Faculty.size(), 1u);
  EXPECT_EQ(s.Faculty[0].ID, "p3");
  EXPECT_EQ(s.DeletedCollegeIDs, (std::vector<std::string>{"col-a"}));
  EXPECT_EQ(s.DeletedDepartmentIDs, (std::vector<std::string>{"dept-x"}));
  EXPECT_EQ(s.DeletedFacultyKeys.size(), 2u);
  EXPECT_TRUE(s.MatchingPending);
  EXPECT_EQ(s.MatchingPendingReason, "college deleted");

  // The counts cover what is still there: col-b, dept-y and p3, one of each. The branch deleted
  // above is not counted again.
  r = post("/api/delete-institution", R"({"id":"qru"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body,
            "{\"ok\":true,\"deleted\":\"Quarry Ridge\",\"colleges\":1,\"departments\":1,"
            "\"faculty\":1}\n");
  s = saved();
  EXPECT_TRUE(s.Institutions.empty() && s.Colleges.empty() && s.Departments.empty() &&
              s.Faculty.empty());
  EXPECT_EQ(s.DeletedInstitutionIDs, (std::vector<std::string>{"qru"}));
  // Two keys from the college plus one for p3. A total above three would mean that people already
  // deleted had been recorded a second time.
  EXPECT_EQ(s.DeletedFacultyKeys.size(), 3u);
  EXPECT_EQ(s.MatchingPendingReason, "institution deleted");
}

TEST_F(RosterRoutes, PeopleKeepTheirIdentityAcrossEdits) {
  // Taken before the first edit, because the steps below compare the stored key with this original
  // one even after the name has changed.
  const std::string keyBefore = facultyIdentityKey(state().Faculty[0]);
  // A title-only edit keeps the profile and asks no new verification.
  Reply r = post("/api/update-faculty",
                 R"({"id":"p1","departmentId":"dept-x","name":"Ada Stone","title":" Chair "})");
  ASSERT_EQ(r.status, 200) << r.body;
  State s = state();
  EXPECT_EQ(s.Faculty[0].Title, "Chair");
  EXPECT_EQ(s.Faculty[0].Expertise.Topics.size(), 1u);
  EXPECT_FALSE(s.FacultyVerificationNeedsScholarlyRefresh);
  // Even an edit that leaves the name alone records the key the person had before it.
  EXPECT_EQ(s.Faculty[0].OverrideKey, keyBefore);
  EXPECT_EQ(s.Faculty[0].DirectoryStatus, "USER UPDATED");

  // Case and credentials are no change of name; a new surname is.
  r = post("/api/update-faculty",
           R"({"id":"p1","departmentId":"dept-x","name":"ADA STONE, Ph.D."})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(state().Faculty[0].Expertise.Topics.size(), 1u);
  // The changed surname makes this a different person for the profile, so the topics are dropped
  // and a new scholarly check is requested.
  r = post("/api/update-faculty", R"({"id":"p1","departmentId":"dept-x","name":"Ada Quill"})");
  ASSERT_EQ(r.status, 200) << r.body;
  s = state();
  EXPECT_TRUE(s.Faculty[0].Expertise.Topics.empty());
  EXPECT_TRUE(s.FacultyVerificationNeedsScholarlyRefresh);
  EXPECT_EQ(s.Faculty[0].OverrideKey, keyBefore) << "a later edit keeps the first key";

  // By now the person is called "Ada Quill", but the tombstone must hold the key from before the
  // first edit. The second delete finds nobody, answers 404 and adds no second entry.
  ASSERT_EQ(post("/api/delete-faculty", R"({"id":"p1"})").status, 200);
  r = post("/api/delete-faculty", R"({"id":"p1"})");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(saved().DeletedFacultyKeys, (std::vector<std::string>{keyBefore}));
}

TEST_F(RosterRoutes, AddingAndUpdatingRefuseASecondIdentity) {
  // "Cleo Moss, PhD" matches p3 in dept-y despite the credential and the new email, and p2 can't
  // take the name "cleo moss" because both work in that department. The script link needs the R"x(
  // delimiter, since its text contains a closing bracket followed by a quote, which would end a
  // plain raw string early.
  const std::vector<Row> rows = {
      {"credential makes the same person", "/api/add-faculty",
       R"({"collegeId":"col-b","departmentId":"dept-y","name":"Cleo Moss, PhD","email":"c@x.edu"})",
       409, "faculty already exists; use Update instead"},
      {"update onto another person", "/api/update-faculty",
       R"({"id":"p2","departmentId":"dept-y","name":"cleo moss"})", 409,
       "another faculty member in that department already uses this name"},
      {"update stores a script link", "/api/update-faculty",
       R"x({"id":"p2","departmentId":"dept-y","name":"Ben Fern","profileUrl":"javascript:alert(1)"})x",
       400, "profile URL: must be an absolute http(s) URL"},
      {"update changes email badly", "/api/update-faculty",
       R"({"id":"p2","departmentId":"dept-y","name":"Ben Fern","email":"Ben <b@x.edu>"})", 400,
       "email: must be a valid email address"},
  };
  EXPECT_ROWS(rows);
  EXPECT_EQ(state().Faculty[1].Name, "Ben Fern");

  // A stored value that would not pass today is not re-checked.
  {
    // The block releases the lock before the next request; state() takes the same lock on this
    // thread.
    std::unique_lock lock(app.mu);
    app.state.Faculty[1].Email = "old style <b@x.edu>";
  }
  Reply r = post("/api/update-faculty",
                 R"({"id":"p2","departmentId":"dept-y","name":"Ben Fern","email":"old style <b@x.edu>","title":"Dean"})");
  EXPECT_EQ(r.status, 200) << r.body;

  r = post("/api/add-faculty",
           R"({"collegeId":"col-a","departmentId":"dept-x","name":" Dana Reed ","email":" D@X.edu "})");
  ASSERT_EQ(r.status, 200) << r.body;
  Faculty added = state().Faculty.back();
  EXPECT_EQ(added.Email, "d@x.edu");
  EXPECT_EQ(added.SourceURL, "Manual entry");
  EXPECT_TRUE(state().FacultyVerificationNeedsScholarlyRefresh);
}

// facultyDelta counts people whose effective membership changes, which depends on the switches
// above them as well as their own. The steps build on one another, so their order matters.
TEST_F(RosterRoutes, ToggleCountsOnlyChangedMembership) {
  {
    std::unique_lock lock(app.mu);
    // With p3 already off, switching dept-y off can change only p2, which gives the expected delta
    // of 1 instead of 2.
    app.state.Faculty[2].Enabled = false;
    // A marker value: if it is still there after the refused rows, they never reached the code
    // that rewrites the matching status.
    app.state.MatchingStatus = "before";
  }
  const std::vector<Row> rows = {
      {"unknown type", "/api/toggle", R"({"type":"planet","id":"col-a","enabled":false})", 400,
       R"(type must be institution, college, department or faculty, not "planet")"},
      {"unknown id", "/api/toggle", R"({"type":"college","id":"zz","enabled":false})", 400,
       R"(id: no college "zz"; reload the page)"},
      {"id as sent", "/api/toggle", R"({"type":"faculty","id":" p1","enabled":false})", 400,
       R"(id: no person " p1" on the roster; reload the page)"},
  };
  EXPECT_ROWS(rows);
  EXPECT_FALSE(std::filesystem::exists(app.statePath)) << "a refused switch saved";
  EXPECT_EQ(state().MatchingStatus, "before");

  // dept-y off: p2 and p3 are off, p3 already was.
  EXPECT_NE(post("/api/toggle", R"({"type":"department","id":"dept-y","enabled":false})").body.find("\"facultyDelta\":1"),
            std::string::npos);
  // A person switched on in a switched-off department still stays out.
  EXPECT_NE(post("/api/toggle", R"({"type":"faculty","id":"p3","enabled":true})").body.find("\"facultyDelta\":0"),
            std::string::npos);
  // col-b off and on: everything under it is on again.
  post("/api/toggle", R"({"type":"college","id":"col-b","enabled":false})");
  // Before this step nobody in dept-y takes part. Switching col-b on also switches on dept-y and
  // the people in it, so p2 and p3 both come back and the delta is 2. p2 counts through the
  // department, although filed under col-a.
  Reply r = post("/api/toggle", R"({"type":"college","id":"col-b","enabled":true})");
  EXPECT_NE(r.body.find("\"facultyDelta\":2"), std::string::npos) << r.body;
  State s = state();
  EXPECT_TRUE(s.Departments[1].Enabled);
  EXPECT_TRUE(s.Faculty[2].Enabled);
  EXPECT_TRUE(s.MatchingPending);
}

// A switch sent without a readable `enabled` must not switch anything off: a
// missing, null or misspelt member, or one of another type, is refused and
// nothing changes; true and false switch.
TEST_F(RosterRoutes, ToggleNeedsEnabledAsABoolean) {
  // Pairs of body and expected text. A member that is missing, null or misspelt counts as not
  // given, while one of the wrong type makes the body unreadable. 0 and 1 are therefore not taken
  // as false and true.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"type":"college","id":"col-b"})", "enabled required"},
      {R"({"type":"college","id":"col-b","enabled":null})", "enabled required"},
      {R"({"type":"college","id":"col-b","Enable":true})", "enabled required"},
      {R"({"type":"college","id":"col-b","enabled":"true"})", "bad json"},
      {R"({"type":"college","id":"col-b","enabled":1})", "bad json"},
      {R"({"type":"college","id":"col-b","enabled":0})", "bad json"},
      {R"({"type":"faculty","id":"p3","enabled":[]})", "bad json"},
  };
  for (const auto& [body, text] : refused) {
    Reply r = post("/api/toggle", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, std::string(text) + "\n") << body;
  }
  EXPECT_FALSE(std::filesystem::exists(app.statePath)) << "a refused switch saved";
  // Both start switched on, so a refused request that was read as false would show here.
  EXPECT_TRUE(state().Colleges[1].Enabled && state().Faculty[2].Enabled);

  Reply off = post("/api/toggle", R"({"type":"college","id":"col-b","enabled":false})");
  // The two are p3 and p2, who belongs to dept-y under col-b. Switching the college back on has to
  // return the same number.
  EXPECT_EQ(off.body, "{\"ok\":true,\"facultyDelta\":2}\n");
  EXPECT_FALSE(saved().Colleges[1].Enabled);
  // "ENABLED" is accepted because member names match in any case, while "Enable" above is a
  // different word and is refused.
  Reply on = post("/api/toggle", R"({"type":"college","id":"col-b","ENABLED":true})");
  EXPECT_EQ(on.body, "{\"ok\":true,\"facultyDelta\":2}\n");
  EXPECT_TRUE(saved().Colleges[1].Enabled);
}

TEST_F(RosterRoutes, TopicEditsGoThroughTheProfile) {
  // The delete has to stay last: it removes the only topic, "t1", and the rows before it rely on
  // that topic being there. It also shows that the person id, key and action are trimmed and that
  // the action ignores case.
  const std::vector<Row> rows = {
      {"blank name", "/api/expertise-topic",
       R"({"facultyId":"p1","key":"t1","action":"update","name":" "})", 400,
       "category name required"},
      {"unknown key", "/api/expertise-topic", R"({"facultyId":"p1","key":"t9","action":"delete"})",
       400, "expertise category not found"},
      {"reset of an unknown key", "/api/expertise-topic",
       R"({"facultyId":"p1","key":"t9","action":"reset"})", 400, "expertise category not found"},
      {"unknown action", "/api/expertise-topic", R"({"facultyId":"p1","key":"t1","action":"x"})",
       400, "unsupported category action"},
      {"unknown person", "/api/expertise-topic", R"({"facultyId":"zz","key":"t1"})", 404,
       "faculty not found"},
      {"action in any case", "/api/expertise-topic",
       R"({"facultyId":" p1 ","key":" t1 ","action":" Delete "})", 200, "{\"ok\":true}"},
  };
  EXPECT_ROWS(rows);
  State s = saved();
  // The pending mark that follows writes its own status over the edit's.
  EXPECT_EQ(s.MatchingStatus, "Waiting for opportunities — matching will be user initiated");
  EXPECT_TRUE(s.MatchingPending);
  EXPECT_EQ(s.MatchingPendingReason, "expertise category edited");
}

// Each edit is saved once, with its matching mark settled against the
// baseline in the same file.
TEST_F(RosterRoutes, AnEditAndItsMatchingMarkShareOneSave) {
  {
    // Without a recorded baseline there is nothing to compare an edit with, so this must come
    // before the first request.
    std::unique_lock lock(app.mu);
    recordMatchingBaselineLocked(app.state);
  }
  int writes = 0;
  // Runs before each write of the state file. Returning a default Status lets the write go ahead,
  // so the hook only counts.
  app.beforeStateWrite = [&] {
    ++writes;
    return Status{};
  };
  Reply r = post("/api/update-faculty",
                 R"({"id":"p1","departmentId":"dept-x","name":"Ada Stone","title":"Chair"})");
  ASSERT_EQ(r.status, 200) << r.body;
  // Saving the edit and then the matching mark separately would make this 2.
  EXPECT_EQ(writes, 1);
  // A new title doesn't change the roster as the baseline sees it, so the edit settles as
  // unaffected. Deleting the person below does, and leaves matching pending.
  EXPECT_FALSE(saved().MatchingPending);
  EXPECT_EQ(saved().MatchingStatus, kMatchingUnaffectedStatus);

  r = post("/api/delete-faculty", R"({"id":"p1"})");
  ASSERT_EQ(r.status, 200) << r.body;
  // The count runs on from the first edit, so 2 means one more save for the delete.
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(saved().MatchingPending);
  EXPECT_EQ(saved().MatchingPendingReason, "faculty deleted");
}

TEST_F(RosterRoutes, AFailedSaveAnswers500AndTakesTheEditBack) {
  test_support::RefusedWrites refused(dir.path());
  // Some accounts can write to a folder even when it is set to refuse. The failure can't be
  // produced there, so the test is skipped and not failed.
  if (!refused.refusing()) GTEST_SKIP() << "the folder still accepts writes";
  Reply r = post("/api/delete-college", R"({"id":"col-a"})");
  // Writing is allowed again before the checks, so the folder is back to normal whatever they
  // find.
  refused.lift();
  EXPECT_EQ(r.status, 500) << r.body;
  // The delete would have removed one college and two people. Finding 2 and 3 again, with no
  // tombstone and no pending mark, shows that the whole edit was undone in memory and not just its
  // first step.
  State s = state();
  EXPECT_EQ(s.Colleges.size(), 2u);
  EXPECT_EQ(s.Faculty.size(), 3u);
  EXPECT_TRUE(s.DeletedCollegeIDs.empty());
  EXPECT_FALSE(s.MatchingPending);
}

}  // namespace
}  // namespace orvanta

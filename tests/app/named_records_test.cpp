// Every route that names a record — a parent, a linked person, the record an
// edit, a delete, a mark or a job start is about — is tried with the id of a
// record deleted just before (by its own route, or by a refresh for the
// records only refreshes remove), with an id that never existed, and with the
// id of a record that is there. The first two are refused naming the record,
// with state.json byte for byte and the state in memory unchanged; the third
// is answered 200 and stored.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/jobs.hpp"
#include "core/router.hpp"
#include "core/services.hpp"
#include "core/state_store.hpp"
#include "json/encode.hpp"
#include "support/fake_server.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// A small world of every kind of record, each kind with a spare record that a
// row names and the "deleted" case deletes first.
class World {
 public:
  // The records go straight into app.state without a route, so a row starts from a known world.
  // The save at the end writes state.json, which file() reads: without it the "nothing changed"
  // comparison would have no stored state to compare with.
  World() {
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    // Reports the machine as online without asking the network. With an offline verdict the
    // verify-opportunity row would get the offline reply, 503, in place of its 409.
    app.internetProbe = [](const Context&) { return ProbeVerdict{true, ""}; };
    State& s = app.state;
    s.Version = "test";
    s.Institutions = {Institution{.ID = "qru", .Name = "Quarry Ridge", .Enabled = true},
                      Institution{.ID = "inst-spare", .Name = "Spare U", .Enabled = true}};
    s.Colleges = {
        College{.ID = "col-a", .InstitutionID = "qru", .Name = "Arts", .Enabled = true},
        College{.ID = "col-spare", .InstitutionID = "qru", .Name = "Spare", .Enabled = true}};
    // dept-spare belongs to col-spare, so the faculty rows that send both name a matching pair.
    // When a row deletes one of the two first, the expected refusal names that one.
    s.Departments = {
        Department{.ID = "dept-x", .CollegeID = "col-a", .Name = "History", .Enabled = true},
        Department{.ID = "dept-spare", .CollegeID = "col-spare", .Name = "Spare", .Enabled = true}};
    // The three people sit in dept-x of col-a, which leaves the spare institution, college and
    // department without anyone. p3 is on no award, so deleting that person takes no award link
    // along.
    s.Faculty = {person("p1", "Ada Stone"), person("p2", "Ben Fern"), person("p3", "Cleo Moss")};
    // Gives p3 a topic for the expertise-topic row, which deletes key t1. Without it the request
    // would have nothing to remove when the person is there.
    s.Faculty[2].Expertise.Topics = {ExpertiseTopic{.Name = "Maps", .SourceKey = "t1"}};
    // p2 on N1 is the link that kUnlinkPerson takes away. N2, the spare award, also links p1,
    // because the "reject projectId" row rejects p1 on N2 and needs a match to find when N2 is
    // there.
    s.FundedProjects = {
        award("N1", {link("p1", "Ada Stone", "PI"), link("p2", "Ben Fern", "Co-PI")}),
        award("N2", {link("p1", "Ada Stone", "PI")})};
    s.Opportunities = {Opportunity{.ID = "opp-1", .Title = "Kept"},
                       Opportunity{.ID = "opp-spare", .Title = "Spare"}};
    s.News = {NewsItem{.ID = "news-1", .Title = "Kept"},
              NewsItem{.ID = "news-spare", .Title = "Spare"}};
    registerRoutes(app, router, [] {});
    EXPECT_TRUE(save(app));
  }
  // A row such as validate-author may leave a job thread running on this app. The destructor body
  // runs before the members are destroyed, so waiting here keeps them alive until that thread has
  // ended.
  ~World() { EXPECT_TRUE(waitForJobThreads(60s)); }

  // A request written as "METHOD /path?query body".
  Reply call(const std::string& method, const std::string& target, const std::string& body) {
    // Splits the target by hand: "/api/funded-project?id=N2" gives the path "/api/funded-project"
    // and the query id "N2". Without a '?' find returns npos and substr keeps the whole target.
    // Only a query that starts with id= is read, and its value runs to the end of the target with
    // no URL decoding.
    Request req;
    req.method = method;
    req.path = target.substr(0, target.find('?'));
    if (auto q = target.find("?id="); q != std::string::npos) {
      req.query.emplace("id", target.substr(q + 4));
    }
    req.body = body;
    Reply reply;
    router.dispatch(req, reply);
    return reply;
  }

  // What a refresh does to a record no source returns any more.
  template <class Record>
  void dropAsARefreshWould(List<Record> State::*list, std::string_view id) {
    {
      // The inner braces give up the exclusive lock before save(app) is called. The save puts the
      // removal into state.json as well, so snapshots taken afterwards lack the record both on
      // disk and in memory.
      std::unique_lock lock(app.mu);
      std::erase_if(app.state.*list, [&](const Record& r) { return r.ID == id; });
    }
    EXPECT_TRUE(save(app));
  }

  std::string file() { return test_support::readFile(app.statePath); }
  std::string memory() {
    std::shared_lock lock(app.mu);
    return json::encodeJSON(app.state);
  }

  test_support::TempDir dir;
  App app;
  Router router;

 private:
  static Faculty person(std::string id, std::string name) {
    return Faculty{.ID = std::move(id),
                   .CollegeID = "col-a",
                   .DepartmentID = "dept-x",
                   .Name = std::move(name),
                   .Title = "Professor",
                   .Enabled = true};
  }
  static FundedProjectFacultyRole link(std::string id, std::string name, std::string role) {
    return {.FacultyID = std::move(id),
            .FacultyName = std::move(name),
            .Role = std::move(role),
            .Confidence = 99,
            .MatchBasis = "name at recipient"};
  }
  static FundedProject award(std::string id, std::vector<FundedProjectFacultyRole> links) {
    return FundedProject{.ID = id,
                         .Title = "Award " + id,
                         .AwardNumber = id,
                         .Source = "NSF Award Search",
                         .SourceExternalID = id,
                         .Faculty = std::move(links)};
  }
};

using Deletion = std::function<void(World&)>;

// Builds a deletion that runs later, against the World it is given. The lambda copies the three
// pointers, which stay valid because they point at string literals. ASSERT_EQ on 200 makes a
// delete that did not happen show up as its own failure, but it leaves only the lambda: the caller
// goes on with the row.
Deletion byRoute(const char* method, const char* target, const char* body) {
  return [=](World& w) {
    Reply r = w.call(method, target, body);
    ASSERT_EQ(r.status, 200) << "deleting first: " << target << " " << r.body;
  };
}

// The deletions in this group match the spare ids in World, and the rows hold pointers to them. A
// row's deletion has to remove what its id names, otherwise the refusal would be tested against a
// record that is still there.
const Deletion kDeleteInstitution =
    byRoute("POST", "/api/delete-institution", R"({"id":"inst-spare"})");
const Deletion kDeleteCollege = byRoute("POST", "/api/delete-college", R"({"id":"col-spare"})");
const Deletion kDeleteDepartment =
    byRoute("POST", "/api/delete-department", R"({"id":"dept-spare"})");
const Deletion kDeletePerson = byRoute("POST", "/api/delete-faculty", R"({"id":"p3"})");
const Deletion kDeleteAward = byRoute("DELETE", "/api/funded-project?id=N2", "");
// Another tab's edit that takes Ben off the award.
const Deletion kUnlinkPerson = byRoute("PUT", "/api/funded-project",
                                       R"({"id":"N1","faculty":[{"facultyId":"p1","role":"PI"}]})");
const Deletion kDropOpportunity = [](World& w) {
  w.dropAsARefreshWould(&State::Opportunities, "opp-spare");
};
const Deletion kDropNews = [](World& w) { w.dropAsARefreshWould(&State::News, "news-spare"); };

// A route's request with @ in place of the id it names.
struct Row {
  const char* name;
  const char* method;
  const char* target;
  const char* body;
  const char* id;  // the spare record the row names
  // Run only for the "deleted just before" case. For the "reject facultyId" row it removes p2's
  // link from N1, not p2 from the roster, since that request looks for a match on the award.
  const Deletion* deletion;
  int status;             // of the refusal
  const char* refusal;    // its text, @ for the id
  bool triesGood = true;  // false: the good id starts outside work, tried elsewhere
};

// Apart from @ a request must be valid, because a row with triesGood is also sent with the record
// present and then has to be stored. An index in a refusal is the position in the sent list: in
// "PUT funded-project faculty" p3 is the third entry, so the text says faculty[2]. That request
// also sends facultyName, which the refusal repeats as (Cleo Moss); the POST row sends no name and
// its text has none.
const Row kRows[] = {
    // The roster: parents.
    {"add-college institutionId", "POST", "/api/add-college",
     R"({"institutionId":"@","name":"Law"})", "inst-spare", &kDeleteInstitution, 404,
     "institution not found"},
    {"update-college institutionId", "POST", "/api/update-college",
     R"({"id":"col-a","institutionId":"@","name":"Arts"})", "inst-spare", &kDeleteInstitution, 404,
     "institution not found"},
    {"add-department collegeId", "POST", "/api/add-department",
     R"({"collegeId":"@","name":"Torts"})", "col-spare", &kDeleteCollege, 404, "college not found"},
    {"update-department collegeId", "POST", "/api/update-department",
     R"({"id":"dept-x","collegeId":"@","name":"History"})", "col-spare", &kDeleteCollege, 404,
     "college not found"},
    {"add-faculty collegeId", "POST", "/api/add-faculty",
     R"({"collegeId":"@","departmentId":"dept-spare","name":"Dana Reed"})", "col-spare",
     &kDeleteCollege, 400, R"(collegeId: no college "@"; reload the page)"},
    {"add-faculty departmentId", "POST", "/api/add-faculty",
     R"({"collegeId":"col-spare","departmentId":"@","name":"Dana Reed"})", "dept-spare",
     &kDeleteDepartment, 400, R"(departmentId: no department "@"; reload the page)"},
    {"update-faculty collegeId", "POST", "/api/update-faculty",
     R"({"id":"p1","collegeId":"@","departmentId":"dept-spare","name":"Ada Stone"})", "col-spare",
     &kDeleteCollege, 400, R"(collegeId: no college "@"; reload the page)"},
    {"update-faculty departmentId", "POST", "/api/update-faculty",
     R"({"id":"p1","collegeId":"col-spare","departmentId":"@","name":"Ada Stone"})", "dept-spare",
     &kDeleteDepartment, 400, R"(departmentId: no department "@"; reload the page)"},
    {"update-faculty departmentId, college kept", "POST", "/api/update-faculty",
     R"({"id":"p1","departmentId":"@","name":"Ada Stone"})", "dept-spare", &kDeleteDepartment, 400,
     R"(departmentId: no department "@"; reload the page)"},
    // The roster: the record itself.
    {"update-institution id", "POST", "/api/update-institution", R"({"id":"@","name":"Renamed"})",
     "inst-spare", &kDeleteInstitution, 404, "institution not found"},
    {"update-college id", "POST", "/api/update-college",
     R"({"id":"@","institutionId":"qru","name":"Renamed"})", "col-spare", &kDeleteCollege, 404,
     "college not found"},
    {"update-department id", "POST", "/api/update-department",
     R"({"id":"@","collegeId":"col-a","name":"Renamed"})", "dept-spare", &kDeleteDepartment, 404,
     "department not found"},
    {"update-faculty id", "POST", "/api/update-faculty",
     R"({"id":"@","departmentId":"dept-x","name":"Cleo Moss","title":"Dean"})", "p3",
     &kDeletePerson, 404, "faculty not found"},
    {"delete-institution", "POST", "/api/delete-institution", R"({"id":"@"})", "inst-spare",
     &kDeleteInstitution, 404, "institution not found"},
    {"delete-college", "POST", "/api/delete-college", R"({"id":"@"})", "col-spare", &kDeleteCollege,
     404, "college not found"},
    {"delete-department", "POST", "/api/delete-department", R"({"id":"@"})", "dept-spare",
     &kDeleteDepartment, 404, "department not found"},
    {"delete-faculty", "POST", "/api/delete-faculty", R"({"id":"@"})", "p3", &kDeletePerson, 404,
     "faculty not found"},
    {"toggle institution", "POST", "/api/toggle",
     R"({"type":"institution","id":"@","enabled":false})", "inst-spare", &kDeleteInstitution, 400,
     R"(id: no institution "@"; reload the page)"},
    {"toggle college", "POST", "/api/toggle", R"({"type":"college","id":"@","enabled":false})",
     "col-spare", &kDeleteCollege, 400, R"(id: no college "@"; reload the page)"},
    {"toggle department", "POST", "/api/toggle",
     R"({"type":"department","id":"@","enabled":false})", "dept-spare", &kDeleteDepartment, 400,
     R"(id: no department "@"; reload the page)"},
    {"toggle faculty", "POST", "/api/toggle", R"({"type":"faculty","id":"@","enabled":false})",
     "p3", &kDeletePerson, 400, R"(id: no person "@" on the roster; reload the page)"},
    {"expertise-topic facultyId", "POST", "/api/expertise-topic",
     R"({"facultyId":"@","key":"t1","action":"delete"})", "p3", &kDeletePerson, 404,
     "faculty not found"},
    // Awards.
    {"PUT funded-project id", "PUT", "/api/funded-project", R"({"id":"@","notes":"checked"})", "N2",
     &kDeleteAward, 404, "project not found"},
    {"PUT funded-project faculty", "PUT", "/api/funded-project",
     R"({"id":"N1","faculty":[{"facultyId":"p1","role":"PI"},{"facultyId":"p2","role":"Co-PI"},)"
     R"({"facultyId":"@","facultyName":"Cleo Moss","role":"Co-PI"}]})",
     "p3", &kDeletePerson, 400,
     R"(faculty[2]: no person "@" (Cleo Moss) on the roster; reload the page)"},
    {"POST funded-project faculty", "POST", "/api/funded-project",
     R"({"title":"Added","faculty":[{"facultyId":"@","role":"PI"}]})", "p3", &kDeletePerson, 400,
     R"(faculty[0]: no person "@" on the roster; reload the page)"},
    {"DELETE funded-project", "DELETE", "/api/funded-project?id=@", "", "N2", &kDeleteAward, 404,
     "project not found"},
    {"reject projectId", "POST", "/api/reject-funded-project-match",
     R"({"projectId":"@","facultyId":"p1"})", "N2", &kDeleteAward, 404, "project not found"},
    {"reject facultyId", "POST", "/api/reject-funded-project-match",
     R"({"projectId":"N1","facultyId":"@"})", "p2", &kUnlinkPerson, 404,
     "faculty match not found on project"},
    // Opportunities and signals.
    {"opportunity-meta", "POST", "/api/opportunity-meta", R"({"id":"@","priority":true})",
     "opp-spare", &kDropOpportunity, 404, "opportunity not found"},
    {"news-meta", "POST", "/api/news-meta", R"({"id":"@","tags":["watch"]})", "news-spare",
     &kDropNews, 404, "funding signal not found"},
    {"verify-opportunity", "POST", "/api/verify-opportunity", R"({"id":"@"})", "opp-spare",
     &kDropOpportunity, 409,
     "could not start verification; another refresh/validation may be running or the "
     "opportunity no longer exists",
     false},
    // A job about one person.
    {"validate-author", "POST", "/api/validate-author", R"({"id":"@","provider":"crossref"})", "p3",
     &kDeletePerson, 400, R"(id: no person "@" on the roster; reload the page)"},
};

// Replaces each @ and copies the rest: with p3, the text id: no person "@" on the roster becomes
// id: no person "p3" on the roster. Text without @, such as "college not found", comes back
// unchanged. The id goes in without JSON escaping, so an id used here must hold no quotes or
// backslashes.
std::string withID(std::string_view text, std::string_view id) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += id;
    } else {
      out += c;
    }
  }
  return out;
}

class NamedRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // The person's verification job asks Crossref: a local server stands in.
    ASSERT_TRUE(setServiceOriginForTesting(Service::Crossref, crossref.origin()));
  }
  // TearDown runs before the fixture's members are destroyed, so the settings are put back while
  // the crossref server still exists, and a later test does not inherit its address.
  void TearDown() override { resetServiceSettingsForTesting(); }

  // The row's refusal, for an id gone or never there: status, text, and
  // nothing stored or changed in memory.
  void expectRefused(const Row& row, bool deleteFirst, std::string_view id) {
    World w;
    if (deleteFirst) (*row.deletion)(w);
    // Taken after the deletion, which itself changes both the file and the memory. Snapshots from
    // before it would differ even if the refused request did nothing.
    const std::string file = w.file(), memory = w.memory();
    Reply r = w.call(row.method, withID(row.target, id), withID(row.body, id));
    EXPECT_EQ(r.status, row.status) << r.body;
    // The rows leave out the newline that ends the reply body, so it is added here.
    EXPECT_EQ(r.body, withID(row.refusal, id) + "\n");
    EXPECT_TRUE(w.file() == file) << "state.json changed";
    EXPECT_TRUE(w.memory() == memory) << "the state in memory changed";
  }

  fake::FakeServer crossref;
};

TEST_F(NamedRecords, AnIdGoneOrNeverThereIsRefusedByNameAndNothingChanges) {
  for (const Row& row : kRows) {
    {
      SCOPED_TRACE(fmt::format("{}: deleted just before", row.name));
      expectRefused(row, true, row.id);
    }
    {
      SCOPED_TRACE(fmt::format("{}: never existed", row.name));
      expectRefused(row, false, "never-there");
    }
  }
}

// The counterpart of the refusals: the same method, target and body with the spare record left in
// place. It shows that a refusal came from the missing record and not from a request the route
// would turn down anyway.
TEST_F(NamedRecords, TheSameRequestWithTheRecordThereIsStored) {
  for (const Row& row : kRows) {
    if (!row.triesGood) continue;
    SCOPED_TRACE(row.name);
    World w;
    const std::string file = w.file();
    Reply r = w.call(row.method, withID(row.target, row.id), withID(row.body, row.id));
    EXPECT_EQ(r.status, 200) << r.body;
    // validate-author may answer before its job has finished, so the file is read only after the
    // job threads end.
    ASSERT_TRUE(waitForJobThreads(60s));
    EXPECT_TRUE(w.file() != file) << "nothing was stored";
  }
}

}  // namespace
}  // namespace orvanta

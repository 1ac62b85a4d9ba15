// The built program's roster: the packaged people on an empty data folder,
// and a deleted and a switched-off person kept as they were over a restart.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>

#include "app/state_reply.hpp"
#include "core/services.hpp"
#include "core/state_json.hpp"
#include "json/decode.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/seed_faculty.hpp"
#include "support/program.hpp"

namespace orvanta {
namespace {

using test_support::Program;
using test_support::readFile;
using test_support::writeFile;

// Runs the built program as a process of its own, talks to it over loopback HTTP and then reads
// the state file it leaves behind. Each test alternates between a running program and a stopped
// one: a run ends with a shutdown that must exit with 0, and the file is read or rewritten only
// between runs. The fixture's one Program object ties the runs together, so a later start works on
// what an earlier one or the test itself stored.
class RosterProgram : public ::testing::Test {
 protected:
  // Every outside service points at a closed local port.
  void SetUp() override {
    program.closeOutsideServices();
  }

  // Serves once, returns the state the page gets, and shuts down.
  State servedState() {
    int port = program.serve();
    EXPECT_NE(port, 0) << "the program did not serve";
    // Port 0 means there is nothing to connect to; the empty State returned makes a caller's size
    // check fail too.
    if (port == 0) return {};
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    auto reply = client.Get("/api/state");
    State state;
    if (reply && reply->status == 200) {
      auto payload = json::decodeJSON<statePayload>(reply->body);
      EXPECT_TRUE(payload.has_value());
      if (payload) state = payload->State;
    } else {
      ADD_FAILURE() << "no /api/state reply";
    }
    // Reached after a bad reply as well, so that the process is stopped before the test reads its
    // file or starts it again.
    EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
    return state;
  }

  State savedState() {
    auto saved = decodeState(readFile(program.statePath()));
    EXPECT_TRUE(saved.has_value());
    // An undecodable file has already failed the check above; the empty State only avoids
    // dereferencing an empty result.
    return saved ? *saved : State{};
  }

  Program program;
};

TEST_F(RosterProgram, ServesThePackagedRosterAndKeepsTheUsersChoices) {
  State first = servedState();
  // An assertion that ends the test, since the next line indexes the first person.
  ASSERT_EQ(first.Faculty.size(), 179u);
  EXPECT_EQ(first.Faculty[0].DirectoryStatus, "PACKAGED QRU ROSTER");

  auto cse = seedFacultyForDept("qru-eng-cse");
  State stored = savedState();
  std::erase_if(stored.Faculty, [&](const Faculty& f) { return f.ID == cse[0].ID; });
  // Erasing the record alone would not tell a deletion from a person missing from the file, so her
  // key is stored as well.
  stored.DeletedFacultyKeys = {facultyDeleteKey(cse[0])};
  std::ranges::find(stored.Faculty, cse[1].ID, &Faculty::ID)->Enabled = false;
  std::string text;
  encodeState(stored, text);
  writeFile(program.statePath(), text);

  // The returned state is dropped: this run is only the restart, and the checks read the file,
  // where 179 people less one gives 178.
  servedState();
  State after = savedState();
  EXPECT_EQ(after.Faculty.size(), 178u);
  EXPECT_EQ(std::ranges::count(after.Faculty, cse[0].ID, &Faculty::ID), 0);
  auto off = std::ranges::find(after.Faculty, cse[1].ID, &Faculty::ID);
  ASSERT_NE(off, after.Faculty.end());
  EXPECT_FALSE(off->Enabled);
}

// Roster edits through the built program stay as they were over a restart:
// the deleted branches leave only their tombstones.
TEST_F(RosterProgram, DeletedBranchesStayDeletedOverARestart) {
  int port = program.serve();
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  auto post = [&](const char* path, const std::string& body) {
    auto r = client.Post(path, body, "application/json");
    EXPECT_TRUE(r && r->status == 200) << path << ": " << (r ? r->body : "no reply");
    return r ? r->body : std::string();
  };
  auto idOf = [](const std::string& body) {
    // The 6 is the length of the searched text, opening quote included: in {"id":"x1"} it is found
    // at 1, the value starts at 7 and ends before the quote at 9.
    auto from = body.find("\"id\":\"") + 6;
    return body.substr(from, body.find('"', from) - from);
  };
  std::string inst = idOf(post("/api/add-institution", R"({"name":"Lake College"})"));
  std::string col = idOf(post("/api/add-college", R"({"institutionId":")" + inst + R"(","name":"Arts"})"));
  std::string dept = idOf(post("/api/add-department", R"({"collegeId":")" + col + R"(","name":"Music"})"));
  std::string person = idOf(post("/api/add-faculty", R"({"collegeId":")" + col +
                                                         R"(","departmentId":")" + dept +
                                                         R"(","name":"Ida Bell"})"));
  post("/api/update-faculty", R"({"id":")" + person + R"(","departmentId":")" + dept +
                                  R"(","name":"Ida Bell","title":"Lecturer"})");
  post("/api/toggle", R"({"type":"department","id":")" + dept + R"(","enabled":false})");
  // Only the institution is named; the college, department and person below it must go with it, as
  // the checks after the restart show.
  post("/api/delete-institution", R"({"id":")" + inst + R"("})");
  post("/api/delete-institution", R"({"id":"qru"})");
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);

  State after = servedState();
  EXPECT_TRUE(after.Faculty.empty());
  EXPECT_TRUE(after.Departments.empty());
  EXPECT_TRUE(after.Colleges.empty());
  EXPECT_TRUE(after.Institutions.empty());
  State stored = savedState();
  EXPECT_EQ(std::ranges::count(stored.DeletedInstitutionIDs, std::string("qru")), 1);
  EXPECT_EQ(std::ranges::count(stored.DeletedInstitutionIDs, inst), 1);
  EXPECT_EQ(std::ranges::count(stored.DeletedCollegeIDs, col), 1);
  EXPECT_EQ(std::ranges::count(stored.DeletedDepartmentIDs, dept), 1);
  EXPECT_EQ(stored.DeletedFacultyKeys.size(), 180u) << "the packaged people and the added one";
}

}  // namespace
}  // namespace orvanta

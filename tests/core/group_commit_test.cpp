// Saves shared by many edits at once: each edit answers after a write that
// holds it, a failed write answers 500 to exactly the edits it held and takes
// them back, and the file and memory agree afterwards.

#include "core/group_commit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "app/routes.hpp"
#include "core/router.hpp"
#include "core/state_store.hpp"
#include "json/record_equal.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

constexpr int kClients = 16;

class GroupCommitTest : public testing::Test {
 protected:
  void SetUp() override {
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    app.state.Version = "2.2.86";
    app.state.Institutions = {Institution{.ID = "qru", .Name = "Quarry Ridge", .Enabled = true}};
    app.state.Colleges = {
        College{.ID = "col-a", .InstitutionID = "qru", .Name = "Arts", .Enabled = true}};
    app.state.Departments = {
        Department{.ID = "dept-x", .CollegeID = "col-a", .Name = "History", .Enabled = true}};
    registerRoutes(app, router, [] {});
  }

  // Each client adds people one after another; the names answered 200 and
  // those answered otherwise.
  void addPeople(int each) {
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([this, c, each] {
        for (int n = 0; n < each; ++n) {
          std::string name = "Client " + std::to_string(c) + " Person " + std::to_string(n);
          Reply r = test_support::callRoute(
              router, "POST", "/api/add-faculty",
              R"({"collegeId":"col-a","departmentId":"dept-x","name":")" + name + R"("})");
          std::lock_guard lock(mu);
          (r.status == 200 ? acknowledged : refused).insert(name);
        }
      });
    }
    for (auto& client : clients) client.join();
  }

  static std::set<std::string> names(const State& s) {
    std::set<std::string> out;
    for (const Faculty& f : s.Faculty) out.insert(f.Name);
    return out;
  }
  State memory() {
    std::shared_lock lock(app.mu);
    return app.state;
  }
  State file() {
    StateFileRead read = readStateFile(app.statePath);
    EXPECT_EQ(read.outcome, StateFileRead::Outcome::Usable) << read.problem;
    return read.state;
  }
  std::size_t people() {
    std::shared_lock lock(app.mu);
    return app.state.Faculty.size();
  }

  test_support::TempDir dir;
  App app;
  Router router;
  std::mutex mu;
  std::set<std::string> acknowledged, refused;
};

TEST_F(GroupCommitTest, EditsMadeDuringAWriteShareTheNextOne) {
  std::atomic<int> writes = 0;
  app.beforeStateWrite = [&] {
    ++writes;
    std::this_thread::sleep_for(20ms);
    return Status{};
  };
  addPeople(5);
  EXPECT_EQ(acknowledged.size(), std::size_t{kClients * 5});
  EXPECT_TRUE(refused.empty());
  // Each edit also saves its matching mark: twice as many saves as edits,
  // far fewer writes.
  EXPECT_LT(writes.load(), kClients * 5);
  State stored = file();
  EXPECT_TRUE(std::ranges::includes(names(stored), acknowledged));
  EXPECT_TRUE(json::sameValue(stored, memory()));
}

TEST_F(GroupCommitTest, AFailedWriteAnswers500ToExactlyTheEditsItHeld) {
  // From the fourth write on, the first one that holds people added since the
  // last write fails; it held exactly those.
  int writes = 0;
  std::size_t written = 0, held = 0;
  bool failed = false;
  app.beforeStateWrite = [&] {
    const std::size_t now = people();
    std::this_thread::sleep_for(10ms);
    if (++writes >= 4 && !failed && now > written) {
      failed = true;
      held = now - written;
      return Status(fail("the disk is full"));
    }
    written = now;
    return Status{};
  };
  addPeople(4);
  ASSERT_TRUE(failed);
  EXPECT_EQ(refused.size(), held);
  EXPECT_EQ(acknowledged.size() + refused.size(), std::size_t{kClients * 4});
  State stored = file();
  const std::set<std::string> inFile = names(stored);
  EXPECT_TRUE(std::ranges::includes(inFile, acknowledged));
  for (const std::string& name : refused) EXPECT_FALSE(inFile.contains(name)) << name;
  EXPECT_TRUE(json::sameValue(stored, memory()));
}

}  // namespace
}  // namespace orvanta

// What a reply says about a save is what a restart finds. A fault is
// injected at each system call of the save (every write, the sync of the
// file, the rename, the sync of the folder) of an award edit, an award
// addition and a workbook import; then the program starts again on the
// folder. Up to the rename the save is refused, taken back and absent; from
// the rename on it stands (state.json holds it): the reply is a success and a
// folder that could not be synced is the storage warning the page shows.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/state_store.hpp"
#include "funded_world.hpp"
#include "funding/spa_fixture.hpp"
#include "support/route_call.hpp"

namespace orvanta {
namespace {

using test_support::nsfRecord;

constexpr const char* kRenamed = "Renamed by the edit";
constexpr const char* kAdded = "Added by hand";

std::string workbookOf(int rows) {
  std::vector<std::vector<std::string>> tab = {spa_test::standardHeader()};
  for (int i = 0; i < rows; ++i) {
    tab.push_back(spa_test::dataRow({{"awardid", "A-" + std::to_string(i)}}));
  }
  return spa_test::buildWorkbook({{"2026", tab}});
}

// A world whose state is on disk before the action: big enough that the
// state file is written in more than one chunk, with an award to edit and a
// workbook imported before.
class SavedWorld : public test_support::FundedWorld {
 public:
  SavedWorld() {
    {
      std::unique_lock lock(app->mu);
      app->state.FundedProjects = {nsfRecord(1)};
      for (int i = 2; i < 14; ++i) {
        app->state.FundedProjects.push_back(nsfRecord(i));
        app->state.FundedProjects.back().Abstract = std::string(100'000, 'a' + i);
      }
    }
    EXPECT_EQ(importWorkbook(earlierBook).status, 200);
    EXPECT_TRUE(save(*app));
  }

  Reply importWorkbook(const std::string& bytes) {
    return test_support::callUpload(router, "/api/import-qru-spa-xlsx", bytes, "award data.xlsx");
  }

  const std::string earlierBook = workbookOf(3), laterBook = workbookOf(7);
};

struct Action {
  const char* name;
  std::function<Reply(SavedWorld&)> run;
  // Whether the state holds what the action did.
  std::function<bool(const App&)> holdsIt;
};

const FundedProject* projectTitled(const State& s, std::string_view title) {
  for (const FundedProject& p : s.FundedProjects) {
    if (p.Title == title) return &p;
  }
  return nullptr;
}

const Action kActions[] = {
    {"award edit",
     [](SavedWorld& w) {
       return w.call("PUT", "/api/funded-project",
                     std::string(R"({"id":"N1","title":")") + kRenamed + R"("})");
     },
     [](const App& a) { return projectTitled(a.state, kRenamed) != nullptr; }},
    {"award added",
     [](SavedWorld& w) {
       return w.call("POST", "/api/funded-project", std::string(R"({"title":")") + kAdded + "\"}");
     },
     [](const App& a) { return projectTitled(a.state, kAdded) != nullptr; }},
    {"workbook import", [](SavedWorld& w) { return w.importWorkbook(w.laterBook); },
     [](const App& a) { return a.state.SPAWorkbook.Rows == 7; }},
};

// The system calls of the action's save, in order, as a save without faults
// makes them.
std::vector<StateFileCall> callsOfTheSave(const Action& action) {
  SavedWorld world;
  std::vector<StateFileCall> calls;
  world.app->stateFileFault = [&](StateFileCall call) {
    calls.push_back(call);
    return 0;
  };
  EXPECT_EQ(action.run(world).status, 200);
  return calls;
}

const char* nameOf(StateFileCall call) {
  switch (call) {
    case StateFileCall::Write:
      return "write";
    case StateFileCall::SyncFile:
      return "sync of the file";
    case StateFileCall::Rename:
      return "rename";
    case StateFileCall::SyncFolder:
      return "sync of the folder";
  }
  return "?";
}

// The workbook a program serves and searches is the one its state names.
void expectServedWorkbook(App& app, const std::string& book, std::int64_t rows) {
  EXPECT_EQ(app.state.SPAWorkbook.SHA256, sha256Hex(book));
  Router router;
  registerRoutes(app, router, [] {});
  Reply file = test_support::callRoute(router, "GET", "/api/qru-spa-workbook");
  ASSERT_TRUE(file.filePath) << file.status << " " << file.body;
  EXPECT_EQ(test_support::readFile(*file.filePath), book);
  Reply found = test_support::callRoute(router, "GET", "/api/qru-spa-search");
  EXPECT_NE(found.body.find("\"total\":" + std::to_string(rows) + ","), std::string::npos)
      << found.body;
}

TEST(AcknowledgedSaves, EveryFailedSystemCallLeavesTheReplyTrueAfterARestart) {
  for (const Action& action : kActions) {
    const std::vector<StateFileCall> calls = callsOfTheSave(action);
    ASSERT_GE(calls.size(), 5u) << action.name << ": the state takes more than one write";
    std::map<StateFileCall, int> seen;
    for (std::size_t failing = 0; failing < calls.size(); ++failing) {
      const StateFileCall call = calls[failing];
      SCOPED_TRACE(fmt::format("{}: {} {} fails", action.name, nameOf(call), ++seen[call]));
      SavedWorld world;
      std::size_t made = 0;
      world.app->stateFileFault = [&](StateFileCall) { return made++ == failing ? EIO : 0; };
      const Reply reply = action.run(world);
      world.app->stateFileFault = nullptr;

      const bool renamed = std::find(calls.begin(), calls.begin() + failing,
                                     StateFileCall::Rename) != calls.begin() + failing ||
                           call == StateFileCall::SyncFolder;
      EXPECT_EQ(reply.status, renamed ? 200 : 500) << reply.body;
      EXPECT_EQ(action.holdsIt(*world.app), renamed) << "in memory";
      const std::string warning = currentStorageWarning(*world.app);
      if (call == StateFileCall::SyncFolder) {
        EXPECT_NE(warning.find("Input/output error"), std::string::npos) << warning;
        EXPECT_NE(
            world.call("GET", "/api/state").content().find("\"storageWarning\":\"Your changes"),
            std::string::npos);
      } else {
        EXPECT_EQ(warning, "");
      }

      // The program stops here and starts again on the same folder.
      auto restarted = loadAppFrom({world.dir.str(), "", ""});
      EXPECT_EQ(action.holdsIt(*restarted), renamed) << "after a restart";
      if (std::string_view(action.name) == "workbook import") {
        expectServedWorkbook(*restarted, renamed ? world.laterBook : world.earlierBook,
                             renamed ? 7 : 3);
      }
    }
  }
}

}  // namespace
}  // namespace orvanta

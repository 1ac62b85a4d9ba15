// Every route that stores a list sent in its body reads each element like a
// member: an element sent as null, of the wrong type, or a blank tag is
// refused with a 400 that names it, before anything changes. The table runs
// every shape at every place of the list over every such route and checks
// state.json byte for byte, and the state in memory, after each refusal.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state_store.hpp"
#include "funding/funded_world.hpp"
#include "json/encode.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using test_support::fundedLink;
using test_support::nsfRecord;

// A route that stores a list: where the list goes in its body, the member's
// name and what one good element of it looks like.
struct ListRoute {
  const char* method;
  const char* path;
  const char* bodyAround;  // fmt text with {} where the list goes
  const char* member;
  const char* good;
  const char* elementType;  // as refusals word it
};

constexpr ListRoute kRoutes[] = {
    {"POST", "/api/opportunity-meta", R"({{"id":"opp-1","priority":false,"tags":{}}})", "tags",
     R"("panel")", "a string"},
    {"POST", "/api/news-meta", R"({{"id":"news-1","priority":false,"tags":{}}})", "tags",
     R"("panel")", "a string"},
    {"PUT", "/api/funded-project", R"({{"id":"N1","title":"Renamed","faculty":{}}})", "faculty",
     R"({"facultyId":"ada","role":"PI"})", "an object"},
    {"POST", "/api/funded-project", R"({{"title":"Added","faculty":{}}})", "faculty",
     R"({"facultyId":"ada","role":"PI"})", "an object"},
};

// A bad element and the refusal that names it, for a list of `type` at `at`.
struct Shape {
  const char* name;
  const char* element;
  std::string (*refusal)(const ListRoute& route, const std::string& at);
};

std::string wrongType(const ListRoute& r, const std::string& at, std::string_view found) {
  return fmt::format("{} must be {}, not {}", at, r.elementType, found);
}
bool isTags(const ListRoute& r) { return std::string_view(r.member) == "tags"; }

const Shape kShapes[] = {
    {"null", "null",
     [](const ListRoute& r, const std::string& at) { return wrongType(r, at, "null"); }},
    {"number", "5",
     [](const ListRoute& r, const std::string& at) { return wrongType(r, at, "an integer"); }},
    {"fraction", "1.5",
     [](const ListRoute& r, const std::string& at) {
       return wrongType(r, at, "a number with a fraction or exponent");
     }},
    {"boolean", "true",
     [](const ListRoute& r, const std::string& at) { return wrongType(r, at, "a boolean"); }},
    {"object", R"({"x":1})",
     [](const ListRoute& r, const std::string& at) {
       return isTags(r) ? wrongType(r, at, "an object") : at + ".facultyId required";
     }},
    {"array", R"(["panel"])",
     [](const ListRoute& r, const std::string& at) { return wrongType(r, at, "an array"); }},
    {"empty text", R"("")",
     [](const ListRoute& r, const std::string& at) {
       return isTags(r) ? at + " must not be blank" : wrongType(r, at, "a string");
     }},
    {"blank text", R"(" \u00a0 ")",
     [](const ListRoute& r, const std::string& at) {
       return isTags(r) ? at + " must not be blank" : wrongType(r, at, "a string");
     }},
};

class RequestLists : public ::testing::Test, public test_support::FundedWorld {
 protected:
  void SetUp() override {
    {
      std::unique_lock lock(app->mu);
      State& s = app->state;
      s.Opportunities = {Opportunity{.ID = "opp-1", .Title = "Quantum Leap", .Tags = {"kept"}}};
      s.News = {NewsItem{.ID = "news-1", .Title = "Forecast", .Tags = {"kept"}}};
      FundedProject award = nsfRecord(1);
      award.Faculty = {fundedLink("ada", "Ada Lovelace"), fundedLink("gone", "Gail Gone")};
      s.FundedProjects = {award};
    }
    ASSERT_TRUE(save(*app));
    savedFile = test_support::readFile(app->statePath);
    savedState = encodedState();
    saved = read([](const State& s) { return s; });
  }

  // Whether state.json and the state in memory are as saved; when not, they
  // are put back, so that one wrong row does not spoil the next.
  bool unchangedElsePutBack() {
    if (test_support::readFile(app->statePath) == savedFile && encodedState() == savedState)
      return true;
    {
      std::unique_lock lock(app->mu);
      app->state = saved;
    }
    EXPECT_TRUE(save(*app));
    return false;
  }

  std::string encodedState() {
    return read([](const State& s) { return json::encodeJSON(s); });
  }

  std::string savedFile, savedState;
  State saved;
};

// The lists each bad element is tried in: alone, and among good elements.
std::vector<std::pair<std::string, std::string>> listsWith(const ListRoute& r, const Shape& s) {
  const std::string at0 = std::string(r.member) + "[0]", at1 = std::string(r.member) + "[1]";
  return {{fmt::format("[{}]", s.element), s.refusal(r, at0)},
          {fmt::format("[{},{},{}]", r.good, s.element, r.good), s.refusal(r, at1)}};
}

TEST_F(RequestLists, EveryBadElementIsRefusedByNameAndNothingChanges) {
  for (const ListRoute& route : kRoutes) {
    for (const Shape& shape : kShapes) {
      for (const auto& [list, refusal] : listsWith(route, shape)) {
        SCOPED_TRACE(fmt::format("{} {} {}", route.method, route.path, list));
        Reply reply =
            call(route.method, route.path, fmt::format(fmt::runtime(route.bodyAround), list));
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, refusal + "\n");
        EXPECT_TRUE(unchangedElsePutBack());
      }
    }
  }
}

// A list sent as something else is named as the member it is.
TEST_F(RequestLists, AListOfTheWrongTypeIsRefusedByName) {
  const std::pair<const char*, const char*> shapes[] = {{"5", "an integer"},
                                                        {R"("panel")", "a string"},
                                                        {R"({"x":1})", "an object"},
                                                        {"true", "a boolean"}};
  for (const ListRoute& route : kRoutes) {
    for (const auto& [value, found] : shapes) {
      SCOPED_TRACE(fmt::format("{} {} {}", route.method, route.path, value));
      Reply reply =
          call(route.method, route.path, fmt::format(fmt::runtime(route.bodyAround), value));
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.body, fmt::format("{} must be an array, not {}\n", route.member, found));
      EXPECT_TRUE(unchangedElsePutBack());
    }
  }
}

}  // namespace
}  // namespace orvanta

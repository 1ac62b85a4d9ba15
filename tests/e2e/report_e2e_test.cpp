// The built program writes each kind of report with its companions, and
// serves every file it lists from "/reports/".

#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>

#include <string>
#include <vector>

#include "e2e/offline_program.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using test_support::Program;

State reportFixtureState() {
  State s = e2e::adaInPhysics();
  // The deadline lies in 2099 so that it is still ahead on the day the test runs. The title, the
  // label "Full proposal" and the name "Ada Byron" are also the strings the test searches for in
  // the reports, so change them together.
  Opportunity o{.ID = "o1",
                .Title = "Light and Matter",
                .Status = "Open",
                .URL = "https://nsf.example/light",
                .NextActionDate = "2099-01-15",
                .NextActionLabel = "Full proposal",
                .MatchScore = 75};
  o.Matches = {
      FacultyMatch{.FacultyID = "f1", .Name = "Ada Byron", .DepartmentID = "d1", .Score = 75}};
  s.Opportunities = {o};
  return s;
}

struct Listed {
  std::string type, url;
};

// Errors carry along the parse and lookup chain, and a body that is not JSON or has no "entries"
// array gives an empty list. The caller's size check then fails and prints the body.
std::vector<Listed> entries(const std::string& body) {
  simdjson::dom::parser parser;
  simdjson::dom::array list;
  std::vector<Listed> out;
  if (parser.parse(body)["entries"].get_array().get(list)) return out;
  for (auto e : list) {
    // Copies the text, because the views point into memory owned by the local parser.
    out.push_back(
        {std::string(e["type"].get_string().value()), std::string(e["url"].get_string().value())});
  }
  return out;
}

TEST(ReportE2E, EveryListedFileIsServed) {
  Program program;
  // No outside service is reachable: reports need none.
  int port = e2e::serveOffline(program, reportFixtureState());
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  struct Case {
    // The lists types and contentTypes run parallel: entry i of the reply must have types[i] and
    // be served as contentTypes[i].
    const char* kind;
    std::vector<std::string> types;
    std::vector<std::string> contentTypes;
    const char* firstFileHolds;
  } cases[] = {
      {"deadline_calendar",
       {"deadline_calendar", "ICS calendar"},
       {"text/html; charset=utf-8", "text/calendar; charset=utf-8"},
       "Full proposal"},
      {"faculty_digest",
       {"faculty_digest", "CSV"},
       {"text/html; charset=utf-8", "text/csv; charset=utf-8"},
       "<h2>Ada Byron</h2>"},
      {"executive_brief", {"executive_brief"}, {"text/html; charset=utf-8"}, "Light and Matter"},
  };
  for (const Case& c : cases) {
    auto reply = client.Post("/api/report", std::string(R"({"type":")") + c.kind + "\"}",
                             "application/json");
    ASSERT_TRUE(reply) << c.kind;
    ASSERT_EQ(reply->status, 200) << c.kind << reply->body;
    auto listed = entries(reply->body);
    // Must stop the test on a mismatch, since i indexes the expected lists below.
    ASSERT_EQ(listed.size(), c.types.size()) << reply->body;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].type, c.types[i]);
      auto file = client.Get(listed[i].url);
      ASSERT_TRUE(file) << listed[i].url;
      EXPECT_EQ(file->status, 200) << listed[i].url;
      EXPECT_EQ(file->get_header_value("Content-Type"), c.contentTypes[i]) << listed[i].url;
      // The report itself comes first and is searched for its text; companions are checked by
      // status and content type.
      if (i == 0) {
        EXPECT_NE(file->body.find(c.firstFileHolds), std::string::npos) << c.kind;
      }
    }
  }
  // The calendar was made in the first round, so this also shows that two later reports did not
  // displace it.
  auto state = client.Get("/api/state");
  ASSERT_TRUE(state);
  EXPECT_NE(state->body.find("\"type\":\"ICS calendar\""), std::string::npos);
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
}

}  // namespace
}  // namespace orvanta

// Every route of the program's route table, sent an empty, a blank or a
// one-byte body over the real transport, refuses it with a 4xx and changes
// nothing, or, where its route reads a body it cannot decode as its default
// request, answers that. A report of either sanitizer on the way (a null
// pointer handed to the JSON parser, say) ends this program.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/router.hpp"
#include "core/state_json.hpp"
#include "sources/http_client.hpp"
#include "support/served_router.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

// Routes that read no body: the method alone asks for their work (a job, an
// install, a notice from the page, the end of the program), so a body sent to
// them is never read and they are not called here.
const std::set<std::string> kReadsNoBody = {
    "/api/local-ai/prepare",
    "/api/local-ai/update",
    "/api/refresh",
    "/api/retry-failed-opportunity-sources",
    "/api/refresh-funded-projects",
    "/api/retry-failed-funded-sources",
    "/api/perform-matching",
    "/api/cancel-work",
    "/api/cancel-expertise",
    "/api/heartbeat",
    "/api/browser-closing",
    "/api/shutdown",
};

// Routes that read a body they cannot decode as their default request: a
// report asks for the executive brief, an expertise scan for both providers
// (refused here for want of an OpenAlex key).
const std::set<std::string> kUnreadableBodyAsksForTheDefault = {"/api/report",
                                                                "/api/refresh-expertise"};

// What a body of nothing, of white space or of a single byte can be.
const std::vector<std::string> kBodies = {"", " ", "\r\n\t ", "{", "[", "\"", "0", "n", "x"};

// A roster with a person and an award, so that an edit or a delete that
// wrongly went through would show.
State smallState() {
  State s;
  s.Institutions = {
      Institution{.ID = "qru", .Name = "Quarry Ridge", .Enabled = true, .BuiltIn = true}};
  s.Colleges = {College{.ID = "col-a", .InstitutionID = "qru", .Name = "Arts", .Enabled = true}};
  s.Departments = {
      Department{.ID = "dept-x", .CollegeID = "col-a", .Name = "History", .Enabled = true}};
  s.Faculty = {Faculty{.ID = "p1",
                       .CollegeID = "col-a",
                       .DepartmentID = "dept-x",
                       .Name = "Ada Stone",
                       .Enabled = true}};
  s.FundedProjects = {FundedProject{.ID = "award-1", .Title = "Tidal maps"}};
  return s;
}

class EmptyBodies : public testing::Test {
 protected:
  void SetUp() override {
    app_.dataDir = dir_.str();
    app_.statePath = dir_ / "state.json";
    app_.state = smallState();
    // Online, so that the routes that need the Internet read their body;
    // nothing leaves the machine.
    app_.internetProbe = [](const Context&) { return ProbeVerdict{true, ""}; };
    setHttpTransportForTesting([this](const HttpRequest&) {
      ++outsideRequests_;
      return HttpResult{.body = "", .status = 404, .error = std::nullopt};
    });
    registerRoutes(app_, table_, [] {});
    served_ = std::make_unique<test_support::ServedRouter>(
        [this](Router& router) { registerRoutes(app_, router, [] {}); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", served_->port());
    client_->set_read_timeout(60, 0);  // a busy machine answers late
  }
  void TearDown() override { setHttpTransportForTesting(nullptr); }

  httplib::Result send(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& contentType) {
    if (method == "PUT") return client_->Put(path, body, contentType);
    if (method == "PATCH") return client_->Patch(path, body, contentType);
    if (method == "DELETE") return client_->Delete(path, body, contentType);
    return client_->Post(path, body, contentType);
  }

  // Every body-carrying method with every short body on the route; what is
  // wrong with an answer goes to `fault` (empty when none is).
  template <class Check>
  int sendShortBodies(const std::string& path, Check check) {
    std::vector<std::string> contentTypes = {"application/json"};
    if (table_.takesUpload(path)) contentTypes.push_back("multipart/form-data; boundary=x");
    int sent = 0;
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
      for (const std::string& contentType : contentTypes) {
        for (const std::string& body : kBodies) {
          auto res = send(method, path, body, contentType);
          ++sent;
          const std::string what =
              std::string(method) + " " + path + " (" + contentType + ") body \"" + body + "\"";
          if (!res) {
            ADD_FAILURE() << what << ": no reply";
            continue;
          }
          check(what, *res);
        }
      }
    }
    return sent;
  }

  std::string stateText() {
    std::shared_lock lock(app_.mu);
    std::string text;
    encodeState(app_.state, text);
    return text;
  }

  test_support::TempDir dir_;
  App app_;
  Router table_;
  std::unique_ptr<test_support::ServedRouter> served_;
  std::unique_ptr<httplib::Client> client_;
  std::atomic<int> outsideRequests_ = 0;
};

TEST_F(EmptyBodies, EveryRouteRefusesAnEmptyBlankOrOneByteBody) {
  const std::vector<std::string> patterns = table_.patterns();
  for (const auto* listed : {&kReadsNoBody, &kUnreadableBodyAsksForTheDefault}) {
    for (const std::string& path : *listed) {
      EXPECT_NE(std::find(patterns.begin(), patterns.end(), path), patterns.end())
          << path << " is no longer a route";
    }
  }
  const std::string before = stateText();
  int sent = 0;
  for (const std::string& path : patterns) {
    if (kReadsNoBody.contains(path) || kUnreadableBodyAsksForTheDefault.contains(path)) continue;
    sent += sendShortBodies(path, [](const std::string& what, const httplib::Response& res) {
      EXPECT_GE(res.status, 400) << what << ": " << res.body;
      EXPECT_LT(res.status, 500) << what << ": " << res.body;
    });
  }
  EXPECT_GT(sent, 1000);
  EXPECT_EQ(stateText(), before) << "a refused body changed the state";
  EXPECT_FALSE(std::filesystem::exists(app_.statePath)) << "a refused body was saved";

  for (const std::string& path : kUnreadableBodyAsksForTheDefault) {
    sendShortBodies(path, [](const std::string& what, const httplib::Response& res) {
      EXPECT_LT(res.status, 500) << what << ": " << res.body;
    });
  }
  EXPECT_EQ(outsideRequests_.load(), 0);
}

// A well-formed form whose file part holds no bytes reaches the workbook
// readers with empty text.
TEST_F(EmptyBodies, UploadsRefuseAnEmptyWorkbook) {
  const std::string form =
      "--x\r\nContent-Disposition: form-data; name=\"file\"; filename=\"empty.xlsx\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n\r\n--x--\r\n";
  const std::string before = stateText();
  int uploads = 0;
  for (const std::string& path : table_.patterns()) {
    if (!table_.takesUpload(path)) continue;
    ++uploads;
    auto res = send("POST", path, form, "multipart/form-data; boundary=x");
    ASSERT_TRUE(res) << path;
    EXPECT_GE(res->status, 400) << path << ": " << res->body;
    EXPECT_LT(res->status, 500) << path << ": " << res->body;
  }
  EXPECT_EQ(uploads, 2);
  EXPECT_EQ(stateText(), before);
}

}  // namespace
}  // namespace orvanta

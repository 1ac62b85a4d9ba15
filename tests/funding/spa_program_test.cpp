/*
 * Runs the built program as its own process and talks to it over HTTP, to show that an uploaded
 * workbook is searched and downloaded the same before and after a restart. The fixture sets the
 * environment for the outside services before a test starts the program. Each test uploads
 * workbooks from the spa_test builder, compares what the program's routes report, shuts it down
 * and starts it again on the same data. The port is new at each start, so a client belongs to one
 * run only.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <map>

#include "app/state_reply.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "funding/spa_dataset_records.hpp"
#include "funding/spa_fixture.hpp"
#include "json/decode.hpp"
#include "support/fake_server.hpp"
#include "support/program.hpp"

namespace orvanta {
namespace {

using test_support::Program;

// The built program with every outside service on a closed local port.
class SPAProgram : public ::testing::Test {
 protected:
  // Points each service in the table at a local port where nothing listens, so a request to one of
  // them fails on this machine and does not reach the network. This has to be done before serve,
  // because a process gets its environment when it starts.
  SPAProgram() {
    const std::string closed = std::to_string(fake::closedPort());
    for (const auto& info : serviceTable()) {
      program.addEnvironment(
          {"ORVANTA_URL_" + std::string(info.name) + "=http://127.0.0.1:" + closed});
    }
  }
  Program program;
};

// Returns -1 when there is no reply or it cannot be decoded, a count that no expected total
// equals.
std::int64_t searchTotal(httplib::Client& client, const std::string& query) {
  auto reply = client.Get("/api/qru-spa-search?" + query);
  EXPECT_TRUE(reply && reply->status == 200);
  if (!reply) return -1;
  auto found = json::decodeJSON<spaSearchResponse>(reply->body);
  EXPECT_TRUE(found);
  return found ? found->Total : -1;
}

TEST_F(SPAProgram, UploadSearchRestartAndDownload) {
  using spa_test::dataRow;
  const std::string bytes = spa_test::buildWorkbook(
      {{"2026",
        {spa_test::standardHeader(), dataRow({}),
         dataRow({{"awardid", "A-2"}, {"investigator", "Lee, Bob"}, {"email", "blee@qru.edu"}})}}});
  {
    int port = program.serve();
    ASSERT_NE(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    httplib::MultipartFormDataItems items = {
        {"file", bytes, "Award data.xlsx", "application/octet-stream"}};
    auto imported = client.Post("/api/import-qru-spa-xlsx", items);
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->status, 200) << imported->body;
    // The cell says "Lee, Bob", so the words of a query match in any order and without regard to
    // case.
    EXPECT_EQ(searchTotal(client, "q=bob%20lee"), 1);
    EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
  }
  int port = program.serve();
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);  // a busy machine answers late
  // The sponsor is stored as "National Science Foundation", and the search does not take the
  // abbreviation for it.
  EXPECT_EQ(searchTotal(client, "q=nsf"), 0);
  // Both rows have the sponsor, but only the first has Smith: every word must be found in the same
  // row.
  EXPECT_EQ(searchTotal(client, "q=national%20smith"), 1);
  auto file = client.Get("/api/qru-spa-workbook");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, bytes);
  // The client decodes percent escapes of header values.
  EXPECT_TRUE(file->get_header_value("Content-Disposition")
                  .starts_with("attachment; filename=\"Award data.xlsx\"; filename*=UTF-8''"));
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
}

// What the running program names: the state's workbook digest and name, the
// number of rows its search finds, and the digest of what it downloads.
struct Served {
  std::string sha256, fileName;
  std::int64_t rows = -1;
  std::string downloadSha256;
};

// Fields that could not be read keep their defaults, so a failed request shows up again when the
// caller compares them.
Served served(httplib::Client& client) {
  Served out;
  auto state = client.Get("/api/state");
  EXPECT_TRUE(state && state->status == 200);
  if (state) {
    auto payload = json::decodeJSON<statePayload>(state->body);
    EXPECT_TRUE(payload);
    if (payload) {
      out.sha256 = payload->State.SPAWorkbook.SHA256;
      out.fileName = payload->State.SPAWorkbook.FileName;
    }
  }
  // The limit cuts the rows sent back, not the total, so one row is enough to learn the count.
  out.rows = searchTotal(client, "limit=1");
  auto file = client.Get("/api/qru-spa-workbook");
  EXPECT_TRUE(file && file->status == 200);
  if (file) out.downloadSha256 = sha256Hex(file->body);
  return out;
}

// Uploads sent together through the server, round after round: one is
// imported, any other is refused with 409, and the state, the search and the
// download name the same workbook, also after a restart.
TEST_F(SPAProgram, ImportsSentTogetherLeaveOneWorkbook) {
  using spa_test::dataRow;
  struct Book {
    std::string bytes, name;
    std::int64_t rows;
  };
  // Keyed by digest, so that the digest in the program's state leads back to the name and row
  // count that were uploaded with those bytes.
  std::map<std::string, Book> bySha;
  int port = program.serve();
  ASSERT_NE(port, 0);
  auto expectOne = [&](httplib::Client& client) {
    Served now = served(client);
    // An ASSERT in a lambda leaves only the lambda; it stops here because at() would throw on a
    // digest that is not in the map.
    ASSERT_TRUE(bySha.contains(now.sha256)) << "the state names none of the uploads";
    const Book& book = bySha.at(now.sha256);
    EXPECT_EQ(now.fileName, book.name);
    EXPECT_EQ(now.rows, book.rows);
    EXPECT_EQ(now.downloadSha256, now.sha256);
  };
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::future<int>> statuses;
    for (int i = 0; i < 2; ++i) {
      std::vector<std::vector<std::string>> rows = {spa_test::standardHeader()};
      // Gives 1 and 2 rows in round 0 and 11 and 12 in round 5. No two uploads of the test share a
      // count, so each has its own digest and name.
      const int count = 1 + round * 2 + i;
      for (int r = 0; r < count; ++r)
        rows.push_back(dataRow({{"awardid", "A-" + std::to_string(r)}}));
      Book book{spa_test::buildWorkbook({{"2026", rows}}),
                "round-" + std::to_string(count) + ".xlsx", count};
      bySha[sha256Hex(book.bytes)] = book;
      // The book is captured by copy because the local one ends with this pass of the loop while
      // the thread may still be sending.
      statuses.push_back(std::async(std::launch::async, [port, book] {
        httplib::Client sender("127.0.0.1", port);
        sender.set_read_timeout(60, 0);
        httplib::MultipartFormDataItems items = {
            {"file", book.bytes, book.name, "application/octet-stream"}};
        auto reply = sender.Post("/api/import-qru-spa-xlsx", items);
        return reply ? reply->status : -1;
      }));
    }
    int imported = 0;
    for (auto& status : statuses) {
      int got = status.get();
      EXPECT_TRUE(got == 200 || got == 409) << got;
      imported += got == 200;
    }
    // Not exactly one: if the second upload arrives after the first is done, both are imported.
    EXPECT_GE(imported, 1);
    SCOPED_TRACE("round " + std::to_string(round));
    expectOne(client);
  }
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
  port = program.serve();
  ASSERT_NE(port, 0);
  httplib::Client again("127.0.0.1", port);
  again.set_read_timeout(60, 0);
  expectOne(again);
  EXPECT_EQ(Program::shutDown(again, program.lastStarted()), 0);
}

}  // namespace
}  // namespace orvanta

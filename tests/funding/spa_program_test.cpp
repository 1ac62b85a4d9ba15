#include <gtest/gtest.h>
#include <httplib.h>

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
  SPAProgram() {
    const std::string closed = std::to_string(fake::closedPort());
    for (const auto& info : serviceTable()) {
      program.addEnvironment(
          {"ORVANTA_URL_" + std::string(info.name) + "=http://127.0.0.1:" + closed});
    }
  }
  Program program;
};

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
    EXPECT_EQ(searchTotal(client, "q=bob%20lee"), 1);
    EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
  }
  int port = program.serve();
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);  // a busy machine answers late
  EXPECT_EQ(searchTotal(client, "q=nsf"), 0);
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

}  // namespace
}  // namespace orvanta

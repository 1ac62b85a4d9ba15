// The faculty workbook on the built program: the template downloaded, filled
// in with openpyxl, uploaded as a form, and uploaded again.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>

#include "app/state_reply.hpp"
#include "json/decode.hpp"
#include "support/program.hpp"

namespace orvanta {
namespace {

using test_support::Program;
using test_support::readFile;

// Runs the built program as a separate process and takes a faculty workbook through it over HTTP.
// A Python script using openpyxl fills in the downloaded template, and the result is posted as a
// form twice. The script's printed output checks the template's layout, while the reply texts and
// the decoded /api/state check what the import stored. The steps depend on their order: the upload
// is made from the download, and the second upload expects the records of the first. The
// interpreter must exist at this path and have openpyxl installed.
constexpr const char* kPython = "/usr/bin/python3";

// Prints the template's sheet names, its import headers and widths, then adds
// three people below the headers and saves the workbook as argv[2].
constexpr const char* kFillScript = R"(import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Faculty Import"]
print(json.dumps(wb.sheetnames))
print(json.dumps([c.value for c in ws[3]]))
print(json.dumps([ws.column_dimensions[c.column_letter].width for c in ws[3]]))
rows = [
  ["Gulf Institute", "https://gulf.edu", "Marine", "", "Reefs", "", "", "Zoe Reef",
   "Professor", "zoe@gulf.edu", "", "Coral reefs", "Yes"],
  ["Gulf Institute", "", "Marine", "", "Reefs", "", "", "Yan Shoal",
   "Adjunct Professor", "", "", "Sediment", ""],
  ["gulf institute", "", "Marine", "", "Tides", "", "", "Xia Wave",
   "Professor", "", "https://gulf.edu/xia", "Tides", "No"],
]
for i, values in enumerate(rows):
    for j, v in enumerate(values):
        ws.cell(row=4 + i, column=1 + j, value=v)
wb.save(sys.argv[2])
)";

class FacultyImportProgram : public testing::Test {
 protected:
  void SetUp() override {
    program.closeOutsideServices();
  }

  Program program;
};

TEST_F(FacultyImportProgram, DownloadFillUploadAndUploadAgain) {
  int port = program.serve();
  ASSERT_NE(port, 0);
  httplib::Client client("127.0.0.1", port);
  // The arguments are seconds and microseconds. A reply that stalls longer than this comes back as
  // an empty result, which the assertions on the replies catch before anything is dereferenced.
  client.set_read_timeout(20, 0);

  auto blank = client.Get("/api/faculty-import-template");
  ASSERT_TRUE(blank && blank->status == 200);
  const auto dir = program.folder();
  test_support::writeFile(dir / "template.xlsx", blank->body);
  test_support::writeFile(dir / "fill.py", kFillScript);
  // Both output streams go to fill.txt, so a Python traceback ends up in the file that the next
  // assertion prints. For the same reason a mere warning on stderr would break the exact
  // comparison below.
  const std::string command = std::string(kPython) + " " + (dir / "fill.py").string() + " " +
                              (dir / "template.xlsx").string() + " " +
                              (dir / "filled.xlsx").string() + " > " + (dir / "fill.txt").string() +
                              " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir / "fill.txt");
  // The script fills cells by position, so this header order is also what gives its values their
  // meaning: the ninth value, "Professor", lands under "Faculty Title / Role".
  EXPECT_EQ(readFile(dir / "fill.txt"),
            "[\"Faculty Import\", \"Instructions\"]\n"
            "[\"Institution Name\", \"Institution Website URL\", \"College Name\", \"College "
            "Website URL\", \"Department Name\", \"Department Directory URL\", \"Department "
            "Research URL\", \"Faculty Name\", \"Faculty Title / Role\", \"Faculty Email\", "
            "\"Faculty Profile URL\", \"Research Expertise\", \"Include in Matching (Yes/No)\"]\n"
            "[32.0, 48.0, 34.0, 48.0, 36.0, 52.0, 52.0, 28.0, 28.0, 30.0, 52.0, 70.0, 24.0]\n");

  const std::string filled = readFile(dir / "filled.xlsx");
  httplib::MultipartFormDataItems form{
      {"file", filled, "filled.xlsx",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}};
  auto first = client.Post("/api/import-faculty-xlsx", form);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  // The rows spell the institution "Gulf Institute" and "gulf institute", yet one is created, so
  // case does not separate names. Two rows share Reefs and one has Tides, which makes two
  // departments. The comma in the searched text keeps a count such as 10 from passing as 1.
  EXPECT_NE(first->body.find("\"institutionsCreated\":1,"), std::string::npos) << first->body;
  EXPECT_NE(first->body.find("\"departmentsCreated\":2,"), std::string::npos) << first->body;
  EXPECT_NE(first->body.find("3 new, 0 updated"), std::string::npos) << first->body;

  auto reply = client.Get("/api/state");
  ASSERT_TRUE(reply && reply->status == 200);
  auto payload = json::decodeJSON<statePayload>(reply->body);
  ASSERT_TRUE(payload.has_value());
  const State& s = payload->State;
  // Found by the first row's spelling, which the lower-case third row must not have replaced.
  auto gulf = std::ranges::find(s.Institutions, std::string("Gulf Institute"), &Institution::Name);
  ASSERT_NE(gulf, s.Institutions.end());
  EXPECT_TRUE(gulf->Manual);
  EXPECT_EQ(gulf->RootURL, "https://gulf.edu");
  EXPECT_EQ(std::ranges::count_if(s.Departments,
                                  [](const Department& d) {
                                    return d.Manual &&
                                           d.LastStatus == "MANUAL — not directory refreshed";
                                  }),
            2);
  auto zoe = std::ranges::find(s.Faculty, std::string("Zoe Reef"), &Faculty::Name);
  ASSERT_NE(zoe, s.Faculty.end());
  EXPECT_EQ(zoe->DirectoryStatus, "MANUAL — not directory refreshed");
  EXPECT_EQ(zoe->Email, "zoe@gulf.edu");
  EXPECT_TRUE(s.MatchingPending);
  EXPECT_TRUE(s.MatchingPendingReason.starts_with("Excel faculty import"))
      << s.MatchingPendingReason;
  EXPECT_TRUE(s.FacultyVerificationNeedsScholarlyRefresh);

  // The same bytes again: the three people are already stored, so the reply must report nothing
  // new and ask for no matching.
  auto second = client.Post("/api/import-faculty-xlsx", form);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->status, 200) << second->body;
  EXPECT_NE(second->body.find("\"matchingPending\":false"), std::string::npos) << second->body;
  EXPECT_NE(second->body.find("No new records were added because all 3 faculty row(s)"),
            std::string::npos)
      << second->body;
  EXPECT_EQ(Program::shutDown(client, program.lastStarted()), 0);
}

}  // namespace
}  // namespace orvanta

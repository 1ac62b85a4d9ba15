// The calendar and CSV companions, read back by Python's icalendar and csv
// modules as calendar programs and spreadsheets would read them.

#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "reports/report_csv.hpp"
#include "reports/report_fixture.hpp"
#include "reports/report_ics.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using report_fixture::kNow;
using report_fixture::match;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// Runs a Python script over a file and returns what it printed.
std::string runPython(const TempDir& dir, const std::string& script, const std::string& file) {
  // Standard error goes into out.txt together with the output, so a Python traceback shows up in
  // the failure message. A second call in the same directory overwrites both files.
  writeFile(dir.path() / "read.py", script);
  std::string command =
      "/usr/bin/python3 " + (dir / "read.py") + " " + file + " > " + (dir / "out.txt") + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << readFile(dir.path() / "out.txt");
  return readFile(dir.path() / "out.txt");
}

// Gives each test a fresh temporary directory and a clock pinned to kNow, which TearDown releases
// because it is shared by the whole process.
class ReportCompanions : public testing::Test {
 protected:
  void SetUp() override { clock::setFixed(kNow); }
  void TearDown() override { clock::clearFixed(); }
  TempDir dir;
};

// At 200 bytes the title cannot fit on one calendar line and has to be folded. Its characters take
// three bytes each, so a fold placed by byte count alone could split one; the title must read back
// unchanged.
std::string longTitle() {
  std::string t;
  for (int i = 0; i < 33; ++i) t += "研究";  // 198 bytes
  return t + "ab";
}

State calendarState() {
  State s;
  // The sponsor holds a comma so that the description needs escaping too.
  auto opp = [](const char* id, std::string title, const char* date, const char* url) {
    return Opportunity{.ID = id,
                       .Title = std::move(title),
                       .Sponsor = "NSF, Inc.",
                       .Status = "Open",
                       .URL = url,
                       .NextActionDate = date,
                       .NextActionLabel = "Full proposal"};
  };
  // The date is valid, so this entry can be left out only because it is marked as rolling.
  Opportunity rolling = opp("r", "Rolling", "2026-04-02", "https://a.example/r");
  rolling.Rolling = true;
  // Entries a, b and f must reach the calendar. The first mixes CR LF, a lone CR and the
  // characters that need escaping with a URL that is not http; b has a month-first date and a URL
  // with a blank. The empty and the vague date must give no event.
  s.Opportunities = {
      opp("a", "Line1\r\nLine2; semi, comma \\ back\rend", "2026-04-01", "javascript:alert(1)"),
      opp("b", longTitle(), "04/15/2026", "https://example.org/a b"),
      rolling,
      opp("d", "No date", "", "https://a.example/d"),
      opp("e", "Vague", "sometime in spring", "https://a.example/e"),
      opp("f", "Plain", "2026-05-06", "https://grants.example/x?y=1&z=2"),
  };
  return s;
}

TEST_F(ReportCompanions, CalendarReadsBackAsWritten) {
  std::string ics = deadlineICS(calendarState(), kNow);
  // Every physical line within 75 octets and ended by CR LF.
  std::size_t start = 0;
  // Steps through the physical lines. The length is measured without the closing CR LF, which is
  // how the limit of 75 is counted.
  while (start < ics.size()) {
    std::size_t end = ics.find("\r\n", start);
    // Must stop the test: with no match, end + 2 would wrap round to 1 and the loop would start
    // over.
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 75u) << ics.substr(start, end - start);
    EXPECT_EQ(ics.substr(start, end - start).find('\n'), std::string::npos);
    start = end + 2;
  }
  EXPECT_TRUE(ics.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta//EN\r\n"));
  EXPECT_TRUE(ics.ends_with("END:VCALENDAR\r\n"));
  // This line comes to 66 octets, under the limit, so it is not folded and can be searched for in
  // one piece. Both the CR LF and the lone CR have become a single \n escape.
  EXPECT_NE(ics.find("SUMMARY:Full proposal — Line1\\nLine2\\; semi\\, comma \\\\ back\\nend\r\n"),
            std::string::npos)
      << ics;

  // The second half gives the same text to an independent parser, which prints one JSON array per
  // event: UID, DTSTAMP, DTSTART, SUMMARY, DESCRIPTION and URL, with null for a missing URL.
  writeFile(dir.path() / "cal.ics", ics);
  std::string out =
      runPython(dir,
                "import sys, json, icalendar\n"
                "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                "for ev in cal.walk('VEVENT'):\n"
                "    url = ev.get('URL')\n"
                "    print(json.dumps([str(ev['UID']), ev.decoded('DTSTAMP').isoformat(),\n"
                "        ev.decoded('DTSTART').isoformat(), str(ev['SUMMARY']),\n"
                "        str(ev['DESCRIPTION']), None if url is None else str(url)]))\n",
                dir / "cal.ics");
  simdjson::dom::parser parser;
  std::vector<std::vector<std::string>> events;
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t nl = out.find('\n', pos);
    std::string line = out.substr(pos, nl - pos);
    pos = nl == std::string::npos ? out.size() : nl + 1;
    simdjson::dom::array fields;
    // get returns an error code that is zero on success, hence ASSERT_FALSE.
    ASSERT_FALSE(parser.parse(line).get_array().get(fields)) << out;
    // The fields are copied into strings because the next parse call reuses the parser's memory
    // and invalidates the current array.
    std::vector<std::string> row;
    for (auto f : fields)
      row.push_back(f.is_null() ? "<none>" : std::string(f.get_string().value()));
    events.push_back(row);
  }
  // Rolling, undated and unreadable dates are left out.
  ASSERT_EQ(events.size(), 3u) << out;
  for (const auto& e : events) {
    EXPECT_TRUE(e[0].ends_with("@orvanta")) << e[0];
    EXPECT_EQ(e[1], "2026-03-04T15:05:09+00:00");
  }
  EXPECT_EQ(events[0][2], "2026-04-01");
  EXPECT_EQ(events[0][3], "Full proposal — Line1\nLine2; semi, comma \\ back\nend");
  // The description joins sponsor and URL as plain text, so a URL refused for the URL property can
  // still be read here.
  EXPECT_EQ(events[0][4], "NSF, Inc. | javascript:alert(1)");
  EXPECT_EQ(events[0][5], "<none>");  // not an http(s) URL
  // Read as month/day/year from 04/15/2026.
  EXPECT_EQ(events[1][2], "2026-04-15");
  EXPECT_EQ(events[1][3], "Full proposal — " + longTitle());
  EXPECT_EQ(events[1][5], "<none>");  // a blank inside
  EXPECT_EQ(events[2][2], "2026-05-06");
  EXPECT_EQ(events[2][5], "https://grants.example/x?y=1&z=2");
}

// A CR LF pair gives one escape, not two. A tab passes through, while other control characters
// such as the bell vanish.
TEST_F(ReportCompanions, IcsEscapeCases) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"a,b;c\\d", "a\\,b\\;c\\\\d"},
      {"x\r\ny\nz\rw", "x\\ny\\nz\\nw"},
      {"tab\tkept, bell\a dropped", "tab\tkept\\, bell dropped"},
  };
  for (const Case& c : cases) EXPECT_EQ(icsEscape(c.in), c.want) << c.in;
}

// A deadline an imported or hand-edited state holds as a time stamp is the
// day it names, whatever the time or the offset; text that only starts like
// a date is no date.
TEST_F(ReportCompanions, TimestampDeadlinesReachTheCalendarAsTheirDay) {
  // The 23:30 at -05:00 and the 04:30Z of the next day are the same instant, yet they give the
  // 15th and the 16th: the written day is kept and nothing is converted. The last four rows begin
  // like a date but have an hour of 25, a word for the time, trailing text or a 30th of February.
  struct Case {
    const char* deadline;
    const char* dtstart;  // empty: left out
  } cases[] = {
      {"2027-03-15T00:00:00-05:00", "20270315"},
      {"2027-03-15T23:30:00-05:00", "20270315"},
      {"2027-03-16T04:30:00Z", "20270316"},
      {"2027-03-17T09:00:00.250+02:00", "20270317"},
      {"2027-03-18 17:00:00", "20270318"},
      {"2027-03-19 17:00", "20270319"},
      {"2027-03-20T17:00:00", "20270320"},
      {" 2027-03-21T08:00:00-06:00 ", "20270321"},
      {"2027-03-22T25:00:00Z", ""},
      {"2027-03-23Tnoon", ""},
      {"2027-03-24 and later", ""},
      {"2027-02-30T10:00:00Z", ""},
  };
  // Each state holds a single opportunity, so finding no VEVENT at all proves that this deadline
  // was left out.
  for (const Case& c : cases) {
    State s;
    s.Opportunities = {Opportunity{.ID = "t",
                                   .Title = "Timed",
                                   .Status = "Open",
                                   .NextActionDate = c.deadline,
                                   .NextActionLabel = "Full proposal"}};
    const std::string ics = deadlineICS(s, kNow);
    const std::string want = std::string("DTSTART;VALUE=DATE:") + c.dtstart + "\r\n";
    if (*c.dtstart == '\0') {
      EXPECT_EQ(ics.find("BEGIN:VEVENT"), std::string::npos) << c.deadline;
    } else {
      EXPECT_NE(ics.find(want), std::string::npos) << c.deadline << "\n" << ics;
    }
  }
}

State csvState() {
  // Four text fields start with =, +, - and @, which spreadsheets may take for formulas.
  // AwardFloor is a real number and must stay -5, without the apostrophe that "-5 days" receives.
  State s;
  Opportunity formulas{.Title = "=1+2",
                       .Sponsor = "+x",
                       .Number = "-5 days",
                       .Status = "Open",
                       .URL = "https://a.example/1",
                       .NextActionDate = "2026-04-01",
                       .NextActionLabel = "@SUM",
                       .AwardFloor = -5,
                       .AwardCeiling = 1'500'000,
                       .MatchScore = 80,
                       .TeamScore = 60};
  formulas.Matches = {match("f1", "Ada Byron", "d1", 80), match("f2", "Ben", "d1", 70)};
  // Names are trimmed, repeats dropped and blanks skipped, so these four entries become "NSF;
  // Grants.gov".
  formulas.SourceRefs = {SourceRef{.Source = " NSF "}, SourceRef{.Source = "Grants.gov"},
                         SourceRef{.Source = "NSF"}, SourceRef{.Source = " "}};
  Opportunity quoting{
      .Title = "a, \"quoted\"\nline", .Sponsor = " leading", .Number = "\\.", .Status = "Open"};
  // Must be missing from the CSV, which the comparison of the whole output proves.
  Opportunity closed{.Title = "Closed one", .Status = "Closed"};
  s.Opportunities = {formulas, quoting, closed};
  return s;
}

TEST_F(ReportCompanions, CsvReadsBackWithFormulasDefused) {
  std::string path = dir / "r.csv";
  ASSERT_TRUE(writeReportCSV(path, csvState()));
  std::string raw = readFile(path);
  EXPECT_EQ(raw.find('\r'), std::string::npos);
  // Checked on the raw bytes, since a CSV reader returns the same value whether or not a field was
  // quoted.
  EXPECT_NE(raw.find(",\" leading\",\"\\.\","), std::string::npos) << raw;
  EXPECT_TRUE(
      raw.starts_with("Opportunity,Sponsor,Number,Award floor,Award ceiling,Next action,"
                      "Next action date,Top faculty,Fit score,Top team score,Sources,URL\n"));

  // Opened with newline='' so that the csv module itself handles the line break inside the quoted
  // title.
  std::string out = runPython(dir,
                              "import sys, csv, json\n"
                              "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', "
                              "encoding='utf-8'))), ensure_ascii=False))\n",
                              path);
  // The expected text is JSON, so the number field's one backslash appears doubled. The final
  // newline comes from Python's print.
  EXPECT_EQ(out,
            R"([["Opportunity", "Sponsor", "Number", "Award floor", "Award ceiling", )"
            R"("Next action", "Next action date", "Top faculty", "Fit score", "Top team score", )"
            R"("Sources", "URL"], )"
            R"(["'=1+2", "'+x", "'-5 days", "-5", "1500000", "'@SUM", "2026-04-01", )"
            R"("Ada Byron", "80", "60", "NSF; Grants.gov", "https://a.example/1"], )"
            R"(["a, \"quoted\"\nline", " leading", "\\.", "0", "0", "", "", "", "0", "0", "", ""]])"
            "\n");
}

// A file limit makes a write fail part way: the CSV is refused and removed.
TEST_F(ReportCompanions, CsvThatCannotBeWrittenWholeIsRemoved) {
  std::string path = dir / "r.csv";
  State s = csvState();
  // Makes the file far larger than the 5000 bytes allowed below.
  s.Opportunities[0].Title = std::string(20'000, 't');
  // By default this signal ends the process. Ignored, the write fails with an error that
  // writeReportCSV can report.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered; with the hard limit untouched, the saved value can be
  // restored.
  small.rlim_cur = 5000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Status written = writeReportCSV(path, s);
  // Restored before the checks, because a failed ASSERT leaves the test and the limit would then
  // apply to files written later in this process.
  setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text().find("File too large"), std::string::npos)
      << written.error().text();
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace orvanta

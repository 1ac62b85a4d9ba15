/*
 * Exercises the Board of Regents funding source from single dates up to a whole crawl. The first
 * tests call the parsers directly with text and a fixed "now": dates, deadlines, programme keys,
 * page sections and catalogue rows. The crawl tests point the three sites at local fake servers,
 * script their pages and compare the collected calls, the status message and the requests made.
 * The last group covers the built-in schedules, and how live calls are merged into them by
 * programme key and then sorted. Expected results depend on the chosen day, so dates in pages and
 * clocks must be changed together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "sources/bor_sources.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_tz.hpp"

namespace orvanta {

// GoogleTest finds this printer through the namespace of its argument, so it has to stay outside
// the unnamed namespace below. It makes a failed comparison show the three values.
void PrintTo(const BorDeadlineSet& d, std::ostream* os) {
  *os << "{" << d.Preliminary << ", " << d.Full << ", " << (d.Rolling ? "rolling" : "fixed") << "}";
}

namespace {

using fake::FakeReply;
using fake::FakeServer;
using Strings = std::vector<std::string>;

SourceHealth borSource() {
  SourceHealth s;
  s.ID = "belvarnia-bor";
  s.Name = "Belvarnia Board of Regents";
  s.Class = "State";
  return s;
}

TimePoint localNoon(int y, int m, int d) {
  // Twelve hours after midnight is 11:00 or 13:00 local time on a clock-change day, still well
  // inside the wanted date.
  return localMidnight(CivilDate{y, m, d}) + std::chrono::hours(12);
}

Strings titles(const std::vector<Opportunity>& records) {
  Strings out;
  for (const auto& o : records) out.push_back(o.Title);
  return out;
}

// The pointer goes into records and is null when no title matches exactly, so records must outlive
// it.
const Opportunity* findTitle(const std::vector<Opportunity>& records, std::string_view title) {
  auto it = std::find_if(records.begin(), records.end(),
                         [&](const Opportunity& o) { return o.Title == title; });
  return it == records.end() ? nullptr : &*it;
}

// ---- Dates ----

TEST(BorDates, ParsesThePagesDateForms) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;  // "" when no date
  } cases[] = {
      {"ordinal and dotted Sept", "Sept. 15th, 2026", "2026-09-15"},
      {"full month without comma", " September 15 2026 ", "2026-09-15"},
      {"abbreviation with comma", "Oct 2, 2026", "2026-10-02"},
      {"slashes with single digits", "9/5/2026", "2026-09-05"},
      {"slashes with two digits", "09/15/2026", "2026-09-15"},
      {"iso", "2026-09-15", "2026-09-15"},
      {"impossible day", "February 30, 2027", ""},
      {"unknown month word", "Septembre 15, 2026", ""},
      {"trailing text", "September 15, 2026 at noon", ""},
  };
  for (const auto& c : cases) {
    // The whole text has to be a date: outer blanks are accepted, but "at noon" after a valid date
    // makes it fail.
    auto t = parseBORDate(c.text);
    std::string got = t ? isoDate(*t) : "";
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The nanosecond clock spans only 1677-2262; a date beyond it must neither
// wrap into the past (and read as expired) nor into another date.
TEST(BorDates, EveryFourDigitYearKeepsItsDayAndFarDatesStayCurrent) {
  const TimePoint now = localNoon(2026, 9, 1);
  struct Case {
    const char* year;
    bool readable;
    bool current;
  } cases[] = {
      {"0001", true, false}, {"1600", true, false}, {"1677", true, false},
      {"1678", true, false}, {"2261", true, true},  {"2262", true, true},
      {"2290", true, true},  {"9999", true, true},  {"0000", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    const std::string y = c.year;
    // The same day in three spellings, so that a range limit in only one of the parsing paths is
    // noticed.
    for (const std::string& text : {"Sept. 15th, " + y, "9/15/" + y, y + "-09-15"}) {
      auto t = parseBORDate(text);
      EXPECT_EQ(t ? isoDate(*t) : "", c.readable ? y + "-09-15" : "") << text;
      // With now on 1 September 2026, 15 September of 2261 is current and that of 1678 is not.
      // Year 0000 yields no date at all, which makes the left side false.
      EXPECT_EQ(t && *t >= borDateCutoff(now), c.current) << text;
    }
  }
  // The same must hold when the date is found inside running text, and not only when it is parsed
  // alone.
  EXPECT_EQ(borDeadlines("Proposals due December 31, 2099.", now).Full, "2099-12-31");
}

TEST(BorDates, FindsOnlyTheRecognisedMentions) {
  TimePoint now = localNoon(2026, 9, 1);
  // Three spellings of one day give a single entry.
  EXPECT_EQ(borFutureDates("Due Sept. 15th, 2026; again 9/15/2026 or 2026-09-15.", now),
            Strings{"2026-09-15"});
  // Aug 3 has passed, but Jan 5, 2027 lies ahead and is still not reported, while Dec. 4 is. Being
  // in the future is not enough; the mention must also have a form that the search recognises.
  EXPECT_EQ(borFutureDates("Kick-off Aug 3, 2026 and Jan 5, 2027; final Dec. 4, 2026", now),
            Strings{"2026-12-04"});
  // The result is in date order, not in the order of the text.
  EXPECT_EQ(borFutureDates("November 6, 2026 then October 2nd, 2026", now),
            (Strings{"2026-10-02", "2026-11-06"}));
}

// The cut-off is the start of today minus 24 hours, as time points: across
// the autumn clock change that drops yesterday, across the spring one it
// keeps yesterday and nothing older.
TEST(BorDates, CutOffIsStartOfTodayMinus24Hours) {
  // The cases are Chicago's daylight-saving changes.
  test_support::ScopedTZ zone("America/Chicago");
  struct Case {
    const char* name;
    TimePoint now;
    Strings want;
  } cases[] = {
      {"ordinary day keeps yesterday", localNoon(2026, 11, 7), {"2026-11-06", "2026-11-07"}},
      {"day after autumn change drops yesterday", localNoon(2026, 11, 2), {"2026-11-02"}},
      {"day after spring change keeps yesterday",
       localNoon(2026, 3, 9),
       {"2026-03-08", "2026-03-09"}},
  };
  std::string text =
      "November 5, 2026 November 6, 2026 November 7, 2026 November 1, 2026 November 2, 2026 "
      "March 7, 2026 March 8, 2026 March 9, 2026";
  // On 2 November 2026 the cut-off is 01:00 on 1 November, because that day had 25 hours, so
  // midnight of the 1st falls before it. On 9 March it is 23:00 on 7 March, because the 8th had 23
  // hours, so midnight of the 8th is kept and that of the 7th is not.
  for (const auto& c : cases) {
    Strings got = borFutureDates(text, c.now);
    // The shared text also holds dates that lie ahead of some cases: in March all the November
    // dates do. Only those up to today show where the cut-off fell, and ISO dates compare
    // correctly as strings.
    Strings nearToday;
    std::string today = isoDate(c.now);
    std::copy_if(got.begin(), got.end(), std::back_inserter(nearToday),
                 [&](const std::string& d) { return d <= today; });
    EXPECT_EQ(nearToday, c.want) << c.name;
  }
}

TEST(BorDates, DatesAfterLabelsLookWithin140BytesAcrossLineBreaks) {
  TimePoint now = localNoon(2026, 9, 1);
  std::string filler(130, 'x');
  std::string text = "Proposals\ndue:\xC2\xA0November 6, 2026. Other proposals due " + filler +
                     " December 4, 2026. PROPOSALS DUE January 8, 2027";
  // The first label spans a line break and is followed by a no-break space, and both labels lead
  // to the same date, which is listed once. After the second label come 132 bytes before the 16 of
  // "December 4, 2026", so that date ends at 148, past the 140 allowed.
  EXPECT_EQ(borDateAfterLabels(text, now, {"proposals due", "due:"}),
            (Strings{"2026-11-06", "2027-01-08"}));
}

TEST(BorDates, SectionDeadlines) {
  TimePoint now = localNoon(2026, 9, 1);
  struct Case {
    const char* name;
    const char* text;
    BorDeadlineSet want;
  } cases[] = {
      {"notice of intent and proposals",
       "NOI due: September 11, 2026. Proposals due November 6, 2026.",
       {"2026-09-11", "2026-11-06", false}},
      {"earliest full-deadline label wins regardless of label order",
       "Application deadline December 4, 2026. Proposals due November 6, 2026.",
       {"", "2026-11-06", false}},
      {"submission deadline other than the notice",
       "Notice of intent and submission deadline: September 11, 2026 and October 9, 2026",
       {"2026-09-11", "2026-10-09", false}},
      {"only a notice date", "Notice of Intent due September 11, 2026.", {"2026-09-11", "", false}},
      {"unlabelled dates beside a notice",
       "Notice of intent September 11, 2026. Panel "
       "October 20, 2026.",
       {"2026-09-11", "2026-10-20", false}},
      {"unlabelled date alone", "Webinar on October 20, 2026.", {"", "2026-10-20", false}},
      {"rolling without date", "Applications accepted continuously.", {"", "", true}},
      {"open deadline until", "Open deadline until June 30, 2027", {"", "2027-06-30", true}},
      {"past dates only", "Proposals due March 1, 2026.", {"", "", false}},
  };
  // A notice date never doubles as the full deadline: with "Notice of Intent due September 11,
  // 2026" alone, Full stays empty. Without a label for the proposals, a remaining date is used, as
  // with October 20. Rolling is independent of the dates, so "Open deadline until June 30, 2027"
  // sets both, and a deadline that has passed leaves no trace.
  for (const auto& c : cases) EXPECT_EQ(borDeadlines(c.text, now), c.want) << c.name;
}

// ---- Programme keys ----

TEST(BorKeys, ProgramKeyRulesInOrder) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"rcs", "Research Competitiveness Subprogram (RCS) \u2014 FY 2026\u201327", "borsf-rcs"},
      {"itrs by prototyping", "Proof-of-Concept/Prototyping", "borsf-itrs"},
      {"enhancement", "Departmental Enhancement", "borsf-enhancement"},
      {"sreb needs doctoral", "BoR/SREB Doctoral Student Support", "borsf-sreb"},
      {"sreb alone", "SREB fellows", ""},
      {"atbas", "ATBAS", "borsf-atbas"},
      {"chairs", "Endowed Chairs for Eminent Scholars", "borsf-chairs"},
      {"professorships", "Endowed Professorships", "borsf-professorships"},
      {"grad scholarships", "Endowed Superior Graduate Student Scholarships",
       "borsf-grad-scholarships"},
      {"workforce", "Endowed Two-Year Student Workforce Scholarships",
       "borsf-workforce-scholarships"},
      {"link with labs", "Links with Industry, Research Centers and National Laboratories (LINK)",
       "bvnext-link"},
      {"link by ending", "LINKS WITH INDUSTRY LINK", "bvnext-link"},
      {"link falls through to cuf", "Links with Industry: core user facilities", "bvnext-cuf"},
      {"cuf word", "CUF travel", "bvnext-cuf"},
      {"cuf inside a word", "cufflinks", ""},
      {"ignite", "IGNITE awards", "bvnext-ignite"},
      {"grass", "Graduate Student Supplement", "bvnext-grass"},
      {"pace", "pace", "bvnext-pace"},
      {"sure in any case", "Make sure to apply", "bvepscor-sure"},
      {"sure inside a word", "Rest assured", ""},
      {"seed fund", "BVMDA Seed Funding 2026", "bvmda-seed-3fb3117215fc56c5"},
      {"rap before basic", "NASA EPSCoR Research Awards Program basic research", "nasa-epscor-rap"},
      {"basic", "NASA EPSCoR Basic Research", "nasa-epscor-basic"},
      {"r3", "Rapid Response Research", "nasa-epscor-r3"},
      {"none", "Annual report", ""},
  };
  // Several texts satisfy more than one rule or only part of one, so the order of the rules
  // matters. "Links with Industry: core user facilities" lacks what LINK also asks for and falls
  // through to CUF, and a text with both the awards program and basic research takes the awards
  // key. Short names count only as whole words, which keeps "cufflinks" and "assured" out.
  for (const auto& c : cases) EXPECT_EQ(borProgramKey(c.text), c.want) << c.name;
  // A title without a known programme gets a key of its own from its lower-case letters and
  // digits, so spacing and punctuation do not matter.
  EXPECT_EQ(borProgramKeyOrTitle("Pilot Grants, 2026!"), "title-pilotgrants2026");
}

// ---- Pages ----

TEST(BorPages, HeadedSectionsBecomeCalls) {
  // Each heading level from h2 to h6 opens a section, and the sections differ in what makes them a
  // call. Pilot Research Awards gives only a notice date and is left out, while Quantum Seed
  // Grants adds a proposal date and is kept. Travel Grants has no date but is rolling. The general
  // headings BoRSF Programs, RFP and News yield nothing, although each has a date that lies ahead.
  std::string page = R"(
<h2>BoRSF Programs</h2><p>Proposals due November 6, 2026.</p>
<h3 class="x">Endowed Chairs for Eminent Scholars</h3>
<p>Applications due February 1, 2027. Awards up to $1,000,000.
<a href="/contact/">Contact</a> <a href="docs/chairs.pdf">Guidelines</a></p>
<h3>Pilot Research Awards</h3><p>Proposals invited. Notice of Intent due September 11, 2026.</p>
<h4>Quantum Seed Grants</h4><p>NOI due: September 11, 2026. Proposals due November 6, 2026.</p>
<h5>Travel Grants</h5><p>Applications accepted continuously.</p>
<h6>RFP</h6><p>Proposals due November 6, 2026.</p>
<h2>News</h2><p>Board meeting on November 6, 2026.</p>)";
  std::string base = "https://board.example/programs/";
  auto records = parseBORFundingPage(base, page, localNoon(2026, 9, 1), borSource());
  ASSERT_EQ(titles(records), (Strings{"Endowed Chairs for Eminent Scholars", "Quantum Seed Grants",
                                      "Travel Grants"}));

  const auto& chairs = records[0];
  // The relative link is resolved against the page address, and the contact link in front of it is
  // passed over.
  EXPECT_EQ(chairs.URL, "https://board.example/programs/docs/chairs.pdf");
  EXPECT_EQ(chairs.FullDeadline, "2027-02-01");
  EXPECT_EQ(chairs.OpportunityType, "Belvarnia Board of Regents funding call");
  EXPECT_EQ(chairs.AwardCeiling, 1000000);
  EXPECT_FALSE(chairs.PreliminaryRequired);

  const auto& quantum = records[1];
  // A section without a link of its own falls back to the address of the page.
  EXPECT_EQ(quantum.URL, base);
  EXPECT_TRUE(quantum.PreliminaryRequired);
  EXPECT_EQ(quantum.PreliminaryDeadline, "2026-09-11");
  EXPECT_EQ(quantum.FullDeadline, "2026-11-06");
  // The notice falls before the proposals, so it is what the reader has to do next.
  EXPECT_EQ(quantum.NextActionDate, "2026-09-11");
  EXPECT_EQ(quantum.NextActionLabel, "Notice of Intent");

  EXPECT_TRUE(records[2].Rolling);
  EXPECT_EQ(records[2].FullDeadline, "");
  // A rolling call has no day to act on, so the date stays empty instead of being made up.
  EXPECT_EQ(records[2].NextActionDate, "");
}

TEST(BorPages, CatalogueRowsMapProgramsToTheirRFP) {
  std::string page = R"(<table>
<TR class="a"><td>Departmental Enhancement</td><td><a href="/old/enh.docx">FY26 RFP</a></td></tr>
<tr><td>Research Competitiveness</td><td><a href="/contact/">Contact</a></td></tr>
<tr><td>Policies</td><td><a href="/policy.pdf">Policy</a></td></tr>
<tr><td>Departmental
 Enhancement</td><td><a href="/contact/">Ask</a> <a href="/wp-content/enh-27.pdf">FY27</a></td></tr>
</table>)";
  auto links =
      borRFPCatalogLinks("https://board.example/downloads_page/rfps-policies-forms/", page);
  // A row needs both a known programme and a document link. Research Competitiveness offers only a
  // contact link, and Policies has a document but no programme. The two Enhancement rows share one
  // key, also across the line break in the second, and the map holds the FY27 document.
  EXPECT_EQ(links, (std::map<std::string, std::string>{
                       {"borsf-enhancement", "https://board.example/wp-content/enh-27.pdf"}}));
}

// Gives each test three fresh fake servers and directs the board, alliance and NASA services to
// them. GoogleTest builds a new object per test, so scripted pages and request counts never carry
// over. The servers are members and therefore exist before SetUp asks for their origins.
class BorSitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test at once if an address is refused, because a crawl would otherwise go to the
    // configured site.
    ASSERT_TRUE(setServiceOriginForTesting(Service::BorBoard, board.origin()));
    ASSERT_TRUE(setServiceOriginForTesting(Service::BorAlliance, alliance.origin()));
    ASSERT_TRUE(setServiceOriginForTesting(Service::BorNasaEpscor, nasa.origin()));
  }
  void TearDown() override {
    // The clock and the service addresses belong to the whole process, so they are put back even
    // when a test fails.
    clock::clearFixed();
    resetServiceSettingsForTesting();
  }
  static CollectResult collectOn(TimePoint now) {
    // The clock stays fixed after the return, and TearDown releases it.
    clock::setFixed(now);
    auto fetcher = newFetcher();
    return collectBelvarniaBOR(*fetcher, borSource());
  }

  FakeServer board, alliance, nasa;
};

TEST_F(BorSitesTest, DiscoveryFollowsProgrammePagesOnTheThreeSitesOnly) {
  struct Case {
    const char* name;
    std::string url;
    const char* text;
    bool want;
  } cases[] = {
      {"board programme", board.url("/programs/new/"), "", true},
      {"board catalogue", board.url("/downloads_page/rfps-policies-forms"), "", true},
      {"board document", board.url("/programs/call.PDF"), "", false},
      {"board upload", board.url("/wp-content/programs/"), "", false},
      {"board other page", board.url("/about/"), "Funding", false},
      {"nasa by link text", nasa.url("/news/"), "Funding news", true},
      {"nasa by path", nasa.url("/rapid-response-research/"), "", true},
      {"nasa other", nasa.url("/about/"), "About", false},
      {"alliance by text", alliance.url("/news/"), "Seed grants", true},
      {"alliance other", alliance.url("/about/"), "About", false},
      {"same address on another port", "http://127.0.0.1:1/programs/", "", false},
      {"not a url", "programs/", "", false},
  };
  // On the board site the path decides: "Funding" as link text does not help /about/, and
  // documents and uploads are refused even when "programs" is in the path. On the other two sites
  // the link text can qualify a page. The port is part of the site, so the same host on port 1 is
  // foreign.
  for (const auto& c : cases) EXPECT_EQ(borDiscoveryCandidateURL(c.url, c.text), c.want) << c.name;
}

// The order matters: the first seven paths are the BoRSF branch and the last six the EPSCoR
// branch, and a test below serves only the first seven by index. With 4 NASA paths and 1 alliance
// path, the 13 here make the 18 seeds that the messages count.
const char* const kBoardSeeds[] = {
    "/programs/",
    "/programs/borsf-programs/",
    "/programs/borsf-programs/research-development/",
    "/programs/borsf-programs/enhancement/",
    "/programs/borsf-programs/recruitment-of-superior-graduate-students/",
    "/programs/borsf-programs/endowment-matching/",
    "/downloads_page/rfps-policies-forms/",
    "/bv-epscor-2/epscor-programs/",
    "/bv-epscor-2/epscor-programs/bv-next-funding-opportunties/",
    "/bv-epscor-2/epscor-programs/bvmda-seed-funding/",
    "/bv-epscor-2/epscor-programs/links-with-industry-and-national-labs-link/",
    "/bv-epscor-2/epscor-programs/sure/",
    "/bv-epscor-2/epscor-programs/nasa-epscor/",
};
const char* const kNasaSeeds[] = {"/", "/research-implementation/", "/rid-research-awards-program/",
                                  "/rapid-response-research/"};
constexpr const char* kAllianceSeed = "/research/funding-opportunities/";

// Adds up the requests over all the paths, so a total equal to the number of paths does not by
// itself show that each was asked once.
size_t seedRequests(const FakeServer& s, std::span<const char* const> paths) {
  size_t n = 0;
  for (const char* p : paths) n += s.count("GET", p);
  return n;
}

// Every seed answers a plain page; the tests then script the pages that matter.
void serveAllSeeds(FakeServer& board, FakeServer& alliance, FakeServer& nasa) {
  for (const char* p : kBoardSeeds) board.get(p, FakeReply::text("<p>Board page</p>"));
  alliance.get(kAllianceSeed, FakeReply::text("<p>Alliance page</p>"));
  for (const char* p : kNasaSeeds) nasa.get(p, FakeReply::text("<p>NASA EPSCoR page</p>"));
}

TEST_F(BorSitesTest, FullCrawlReadsSeedsCatalogueAndOneDiscoveryPass) {
  // The plain pages go in first, because the replies scripted below for the same paths have to
  // take their place.
  serveAllSeeds(board, alliance, nasa);
  // Each site has its word on its calls: the two others list none open.
  alliance.get(kAllianceSeed,
               FakeReply::text("<p>There are no open funding opportunities at this time.</p>"));
  nasa.get("/", FakeReply::text("<p>No open solicitations at this time.</p>"));
  // Four kinds of link: a page that is already a seed, a new programme page, an upload and a
  // foreign site. Only the second should add a request.
  board.get("/programs/", FakeReply::text(R"(
<a href="/programs/borsf-programs/">BoRSF</a>
<a href="/programs/borsf-programs/new-call/">New call</a>
<a href="/wp-content/uploads/2026/07/brochure.pdf">Brochure</a>
<a href="https://elsewhere.example/programs/">Partner</a>)"));
  board.get("/programs/borsf-programs/", FakeReply::text(R"(
<h2>BoRSF Programs</h2><p>Proposals due November 6, 2026.</p>
<h3>Endowed Chairs for Eminent Scholars</h3>
<p>Applications due February 1, 2027. <a href="/wp-content/uploads/2026/07/chairs-rfp.pdf">View
RFP</a></p>
<a href="/programs/borsf-programs/new-call/">New call</a>)"));
  board.get("/downloads_page/rfps-policies-forms/", FakeReply::text(R"(<table>
<tr><td>Departmental Enhancement</td><td><a href="/wp-content/uploads/2026/07/ENH-27.pdf">FY27
RFP</a></td></tr></table>)"));
  // This page is reached by discovery, not as a seed, so its own link tests that the crawl stops
  // after one step.
  board.get("/programs/borsf-programs/new-call/", FakeReply::text(R"(
<h2>Pilot Funding for Quantum Research</h2><p>Proposals due December 1, 2026.</p>
<a href="/programs/never-followed/">Deeper</a>)"));

  CollectResult got = collectOn(localNoon(2026, 10, 1));

  EXPECT_EQ(got.status, "OK");
  // 18 seeds and the one discovered page make 19. The 12 calls are 9 annual, 2 supplemental and 1
  // found live; the Endowed Chairs section found on a page merges into its annual call and is not
  // counted again.
  EXPECT_EQ(got.message,
            "Board-wide discovery checked 19 official pages across BoRSF, BV-NEXT/BV EPSCoR, "
            "BVMDA, and Belvarnia NASA EPSCoR; loaded 12 current calls (9 annual BoRSF + 2 "
            "verified current supplemental + 1 additional live program calls) \u00b7 current RFP "
            "catalog mapped 1 program link(s)");
  EXPECT_EQ(seedRequests(board, kBoardSeeds), 13u);
  // Linked from another page although it is a seed, and still fetched only once. The same goes for
  // the new page below, which two pages link to.
  EXPECT_EQ(board.count("GET", "/programs/borsf-programs/"), 1u);
  EXPECT_EQ(board.count("GET", "/programs/borsf-programs/new-call/"), 1u);
  EXPECT_EQ(board.count("GET", "/programs/never-followed/"), 0u);
  // 13 seeds and one discovered page, so neither the brochure nor a catalogue document was
  // downloaded.
  EXPECT_EQ(board.requests().size(), 14u);

  // The order is by next action date, not by origin, which is why the live Quantum call stands
  // between built-in ones.
  EXPECT_EQ(titles(got.records),
            (Strings{"Industrial Ties Research Subprogram (ITRS) + Proof-of-Concept/Prototyping "
                     "\u2014 FY 2026\u201327",
                     "Research Competitiveness Subprogram (RCS) \u2014 FY 2026\u201327",
                     "Awards to Belvarnia Artists and Scholars (ATBAS) \u2014 FY 2026\u201327",
                     "Departmental Enhancement \u2014 FY 2026\u201327",
                     "BoR/SREB Doctoral Student Support Initiative \u2014 FY 2026\u201327",
                     "Pilot Funding for Quantum Research",
                     "Endowed Chairs for Eminent Scholars \u2014 FY 2026\u201327",
                     "Endowed Superior Graduate Student Scholarships \u2014 FY 2026\u201327",
                     "Endowed Two-Year Student Workforce Scholarships \u2014 FY 2026\u201327",
                     "Endowed Professorships \u2014 FY 2026\u201327",
                     "Core User Facilities (CUF) \u2014 BV-NEXT",
                     "Links with Industry, Research Centers and National Laboratories (LINK) "
                     "\u2014 BV-NEXT"}));

  const Opportunity* enhancement =
      findTitle(got.records, "Departmental Enhancement \u2014 FY 2026\u201327");
  ASSERT_NE(enhancement, nullptr);
  EXPECT_EQ(enhancement->URL, board.url("/wp-content/uploads/2026/07/ENH-27.pdf"));
  ASSERT_EQ(enhancement->SourceRefs.size(), 1u);
  // The catalogue link replaces the address in the source reference as well, so the two cannot
  // point to different documents.
  EXPECT_EQ(enhancement->SourceRefs[0].URL, enhancement->URL);

  const Opportunity* chairs =
      findTitle(got.records, "Endowed Chairs for Eminent Scholars \u2014 FY 2026\u201327");
  ASSERT_NE(chairs, nullptr);
  EXPECT_EQ(chairs->URL, board.url("/wp-content/uploads/2026/07/chairs-rfp.pdf"));
  EXPECT_EQ(chairs->FullDeadline, "2027-02-01");
  // The type comes from the built-in call; a call read from a page alone has a different type
  // text. The link above is the one from the live page.
  EXPECT_EQ(chairs->OpportunityType, "Direct funding call");
  // One reference from the built-in call and one from the page, because merging keeps both.
  EXPECT_EQ(chairs->SourceRefs.size(), 2u);
  EXPECT_TRUE(chairs->ID.starts_with("direct-"));
}

TEST_F(BorSitesTest, EverySeedFailingKeepsTheCurrentBuiltInCalls) {
  // No page is scripted, so every seed fails and only the built-in schedules are left. Of the nine
  // annual calls listed on 1 October, six are still current on 7 November.
  CollectResult got = collectOn(localNoon(2026, 11, 7));

  EXPECT_EQ(got.status, "WARNING");
  EXPECT_EQ(got.message,
            "Board-wide discovery checked 18 official pages across BoRSF, BV-NEXT/BV EPSCoR, "
            "BVMDA, and Belvarnia NASA EPSCoR; loaded 8 current calls (6 annual BoRSF + 2 "
            "verified current supplemental + 0 additional live program calls) \u00b7 18 official "
            "page fetch(es) unavailable; refresh is partial, known calls were retained, and this "
            "source can be retried \u00b7 live Board pages unavailable during this refresh");
  // One request for each of the 18 seeds over the three servers, so a failed page is not asked for
  // again within the same refresh.
  EXPECT_EQ(board.requests().size() + alliance.requests().size() + nasa.requests().size(), 18u);
  ASSERT_EQ(got.records.size(), 8u);
  // Its deadline was 6 November, the day before, which still counts as current.
  EXPECT_EQ(got.records[0].Title,
            "Research Competitiveness Subprogram (RCS) \u2014 FY 2026\u201327");
}

TEST_F(BorSitesTest, OnlyTheBoRSFBranchReadMissesTheEPSCoRBranch) {
  // Serves only the BoRSF branch; the other six board seeds, the alliance page and the four NASA
  // pages fail.
  for (int i = 0; i < 7; ++i) board.get(kBoardSeeds[i], FakeReply::text("<p>BoRSF</p>"));
  board.get(kBoardSeeds[5], FakeReply::text(" \n\t "));  // a blank body is a failure
  CollectResult got = collectOn(localNoon(2026, 10, 1));

  EXPECT_EQ(got.status, "WARNING");
  // 18 seeds less the 7 served leaves 11, and the blank page makes 12. Only the end of the message
  // is compared, since the counts in front of it are covered by other tests.
  EXPECT_TRUE(got.message.ends_with(
      " \u00b7 12 official page fetch(es) unavailable; refresh is partial, known calls were "
      "retained, and this source can be retried \u00b7 no calls at all on the pages of the "
      "research-programs site; the prior records are kept and this source can be retried \u00b7 "
      "live BV EPSCoR discovery branch unavailable"))
      << got.message;
}

TEST_F(BorSitesTest, FetchedPagesAreDistinctAndCarryTheirFailures) {
  board.get("/a", FakeReply::text("A"));
  board.get("/gone", FakeReply::text("gone", 410));
  auto fetcher = newFetcher();
  // Four addresses with one repeated give three pages. The last one points to a closed port, so it
  // gets no answer at all.
  auto pages = fetchBORPages(*fetcher, {board.url("/a"), board.url("/gone"), board.url("/a"),
                                        "http://127.0.0.1:" + std::to_string(fake::closedPort())});
  ASSERT_EQ(pages.size(), 3u);
  // Sorting by code gives the checks below a fixed order without relying on the order in which the
  // pages are returned.
  std::sort(pages.begin(), pages.end(),
            [](const BorFetchedPage& a, const BorFetchedPage& b) { return a.Code < b.Code; });
  EXPECT_EQ(pages[0].Code, 0);
  // Err means that no HTTP answer came, and Code is then 0. The 410 below is an answer, so it has
  // a code and no Err, and callers have to look at both.
  EXPECT_TRUE(pages[0].Err.has_value());
  EXPECT_EQ(pages[1].Raw, "A");
  EXPECT_EQ(pages[1].Code, 200);
  EXPECT_EQ(pages[2].Code, 410);
  EXPECT_FALSE(pages[2].Err.has_value());
  EXPECT_EQ(board.count("GET", "/a"), 1u);
  EXPECT_TRUE(fetchBORPages(*fetcher, {}).empty());
}

TEST_F(BorSitesTest, FetchedPagesInAnotherCharsetReadAsValidText) {
  board.get("/inv", FakeReply::text("<h2>Investigaci\xf3n</h2>"));
  auto fetcher = newFetcher();
  auto pages = fetchBORPages(*fetcher, {board.url("/inv")});
  ASSERT_EQ(pages.size(), 1u);
  // 0xF3 is an accented o in Latin-1 but not valid UTF-8 here. It is replaced by U+FFFD, not
  // converted, and the text around it survives.
  EXPECT_EQ(pages[0].Raw, "<h2>Investigaci\uFFFDn</h2>");
}

// ---- Built-in schedules and merging ----

TEST(BorSchedule, BuiltInCallIsListedUntilTheDayAfterItsDeadline) {
  auto rcsOn = [](int day) -> std::optional<Opportunity> {
    auto records = borFY27StructuredCalls(localNoon(2026, 11, day), borSource());
    auto* o =
        findTitle(records, "Research Competitiveness Subprogram (RCS) \u2014 FY 2026\u201327");
    // Returns a copy, because o points into records, which ends with the lambda.
    return o ? std::optional(*o) : std::nullopt;
  };
  ASSERT_TRUE(rcsOn(7).has_value());
  // The deadline is 6 November. On the 7th the cut-off is the start of the 6th and the call is
  // kept; on the 8th it is the start of the 7th and the call is gone.
  EXPECT_FALSE(rcsOn(8).has_value());
  const Opportunity rcs = *rcsOn(7);
  EXPECT_EQ(rcs.Number, "2026-08");
  EXPECT_EQ(rcs.FullDeadline, "2026-11-06");
  // The notice date stays the next action although it had passed by 7 November; the schedule is
  // not recomputed for the day.
  EXPECT_EQ(rcs.NextActionDate, "2026-09-11");
  EXPECT_EQ(rcs.NextActionLabel, "Mandatory Notice of Intent");
  EXPECT_EQ(rcs.AwardCeiling, 200000);
  EXPECT_EQ(rcs.ProgramFunding, 1500000);
  EXPECT_EQ(rcs.OpportunityType, "Direct funding call");

  auto supplemental = borKnownCurrentSupplementalCalls(localNoon(2027, 7, 1), borSource());
  ASSERT_EQ(supplemental.size(), 2u);
  EXPECT_TRUE(supplemental[0].Rolling);
  EXPECT_EQ(supplemental[0].NextActionLabel, "Open deadline");
  // Both calls disappear between 1 and 2 July 2027. Being rolling does not keep a built-in call
  // listed for ever.
  EXPECT_TRUE(borKnownCurrentSupplementalCalls(localNoon(2027, 7, 2), borSource()).empty());
}

Opportunity record(std::string title, std::string url, std::string source = "Board") {
  Opportunity o;
  // The title has to be read here, before it is moved on the next line. The URL is likewise copied
  // first and moved only into the reference.
  o.ID = "id-" + title;
  o.Title = std::move(title);
  o.URL = url;
  o.SourceRefs = List<SourceRef>{SourceRef{source, "State", std::move(url), "", "t"}};
  return o;
}

TEST(BorMerge, LiveRecordsOverrideAndAmountsFillOnlyWhereZero) {
  Opportunity builtIn = record("Endowed Chairs for Eminent Scholars", "https://b/schedule.pdf");
  builtIn.Synopsis = "built-in text";
  builtIn.FullDeadline = builtIn.NextActionDate = "2027-02-01";
  builtIn.AwardCeiling = 0;
  builtIn.ProgramFunding = 100;
  // Its title leads to the same programme key as the first built-in row, so it folds into that row
  // and adds no second call.
  Opportunity secondBuiltIn = record("ENDOWED CHAIRS", "https://b/other.pdf");
  secondBuiltIn.Synopsis = "ignored";
  secondBuiltIn.AwardFloor = 7;

  Opportunity live = record("Endowed chairs (eminent scholars)", "  ", "board");
  // The first reference repeats the built-in one apart from the case of the source name, so only
  // the second one is new.
  live.SourceRefs = List<SourceRef>{SourceRef{"BOARD", "State", "https://b/schedule.pdf", "", "t"},
                                    SourceRef{"Board", "State", "https://b/chairs", "", "t"}};
  live.Synopsis = "live text";
  live.FullDeadline = "2027-02-15";
  live.NextActionDate = "2027-02-15";
  live.NextActionLabel = "Proposal deadline";
  live.Rolling = true;
  live.AwardCeiling = 500;
  live.ProgramFunding = 999;

  auto merged = mergeBOROpportunities({builtIn, secondBuiltIn}, {live});
  ASSERT_EQ(merged.size(), 1u);
  const Opportunity& o = merged[0];
  // Identity stays with the first built-in row, so a live page that words the title differently
  // does not turn it into a new call.
  EXPECT_EQ(o.ID, builtIn.ID);
  EXPECT_EQ(o.Title, builtIn.Title);
  EXPECT_EQ(o.URL, "https://b/schedule.pdf");  // blank live link ignored
  EXPECT_EQ(o.Synopsis, "live text");          // a second built-in row brings no text
  EXPECT_EQ(o.FullDeadline, "2027-02-15");
  EXPECT_EQ(o.NextActionDate, "2027-02-15");
  EXPECT_TRUE(o.Rolling);
  // The first row has no floor, so the 7 of the second built-in row fills it, although that row's
  // text was ignored.
  EXPECT_EQ(o.AwardFloor, 7);
  EXPECT_EQ(o.AwardCeiling, 500);
  // The built-in amount is not zero, so the live 999 does not replace it, while the ceiling of 0
  // above took the live 500.
  EXPECT_EQ(o.ProgramFunding, 100);
  // Four references go in and three come out, in the order in which they were first seen.
  ASSERT_EQ(o.SourceRefs.size(), 3u);
  EXPECT_EQ(o.SourceRefs[0].URL, "https://b/schedule.pdf");
  EXPECT_EQ(o.SourceRefs[1].URL, "https://b/other.pdf");
  EXPECT_EQ(o.SourceRefs[2].URL, "https://b/chairs");
}

TEST(BorMerge, NoticeOfIntentTakesTheNextActionAndKeepsIt) {
  Opportunity builtIn = record("Departmental Enhancement", "https://b/enh");
  builtIn.FullDeadline = builtIn.NextActionDate = "2026-10-23";
  builtIn.NextActionLabel = "Proposal deadline";
  Opportunity withNotice = record("Departmental Enhancement 2027", "https://b/enh-live");
  // Sets only the preliminary fields and leaves the next action empty, so the merge has to work it
  // out from the notice.
  withNotice.PreliminaryDeadline = "2026-09-20";
  withNotice.PreliminaryType = "Notice of Intent";
  Opportunity later = record("departmental enhancement", "https://b/enh-later");
  later.FullDeadline = later.NextActionDate = "2026-10-30";
  later.NextActionLabel = "Proposal deadline";

  auto merged = mergeBOROpportunities({builtIn}, {withNotice, later});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_TRUE(merged[0].PreliminaryRequired);
  // The later record moves the full deadline to 30 October and brings its own next action, but the
  // notice of 20 September keeps its place. The link does follow the later record.
  EXPECT_EQ(merged[0].NextActionDate, "2026-09-20");
  EXPECT_EQ(merged[0].NextActionLabel, "Notice of Intent");
  EXPECT_EQ(merged[0].FullDeadline, "2026-10-30");
  EXPECT_EQ(merged[0].URL, "https://b/enh-later");
}

TEST(BorMerge, ReferencesDifferingOnlyInURLCaseOrPunctuationStayApart) {
  Opportunity first = record("Pilot Grants", "https://b/rfp-2026.pdf");
  Opportunity second = record("Pilot Grants", "https://b/RFP/2026.pdf", " BOARD ");
  Opportunity repeat = record("Pilot Grants", "https://b/rfp-2026.pdf", "board");
  // All three titles are equal and become one call, so only the references can differ. The repeat
  // has the same URL as the first and adds nothing.
  auto merged = mergeBOROpportunities({first}, {second, repeat});
  ASSERT_EQ(merged.size(), 1u);
  ASSERT_EQ(merged[0].SourceRefs.size(), 2u);  // the source compares by its norm form
  EXPECT_EQ(merged[0].SourceRefs[0].URL, "https://b/rfp-2026.pdf");
  EXPECT_EQ(merged[0].SourceRefs[1].URL, "https://b/RFP/2026.pdf");
}

TEST(BorMerge, UnkeyedTitlesDifferingInPunctuationAreOneCall) {
  auto merged = mergeBOROpportunities(
      {}, {record("Pilot Grants: 2026", "https://b/a"), record("pilot grants 2026", "https://b/b"),
           record("Other call", "https://b/c")});
  // There are no built-in calls here, so the first live record sets the title and the second one
  // folds into it.
  EXPECT_EQ(titles(merged), (Strings{"Pilot Grants: 2026", "Other call"}));
}

TEST(BorMerge, SortsByNextActionThenDeadlineThenTitleUndatedLast) {
  std::vector<Opportunity> records = {record("Undated", "u"), record("B", "u"), record("A", "u"),
                                      record("C", "u")};
  records[1].NextActionDate = "2026-10-01";
  records[2].FullDeadline = "2026-10-01";
  records[3].NextActionDate = "2026-09-01";
  records[3].FullDeadline = "2026-12-01";
  sortBOROpportunities(records);
  // A has no next action, so its deadline of 1 October stands in and puts it level with B, ahead
  // of which it is then placed. C leads because its next action is the earliest, although its
  // deadline is the latest. A record without any date goes last instead of sorting first as an
  // empty string.
  EXPECT_EQ(titles(records), (Strings{"C", "A", "B", "Undated"}));
}

}  // namespace
}  // namespace orvanta

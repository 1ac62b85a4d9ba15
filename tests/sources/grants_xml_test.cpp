/*
 * Checks how a Grants.gov extract is found, downloaded, unpacked and turned into Opportunity
 * records, from small text helpers up to whole downloads from local fake servers. The helper,
 * reader and archive tests feed fixture text straight from memory, so a failure there points at
 * parsing and not at transport. The fetch tests inherit the same pinned clock and time zone and
 * add one server for the index page and one for the archives. The clock and the service origins
 * live outside the fixtures, so they are set before each test body and reset after it; expected
 * dates, offsets and addresses depend on them.
 */
#include "sources/grants_xml.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <limits>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "grants_xml_fixture.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_tz.hpp"

namespace orvanta {
namespace {

using fake::FakeReply;
using fake::FakeServer;
using namespace xml_fixture;

// ---- pure helpers (the clock reads 2026-03-10 noon, Chicago)

class GrantsXmlHelpersTest : public ::testing::Test {
 protected:
  // Expected dates and offsets are Chicago's.
  test_support::ScopedTZ zone_{"America/Chicago"};
  // zone_ is a member, so Chicago time is already in force when pinnedNoon() works out noon in
  // local time. The origin only has to show up in record URLs: the tests on this fixture itself
  // fetch nothing from it.
  void SetUp() override {
    clock::setFixed(pinnedNoon());
    setServiceOriginForTesting(Service::GrantsWeb, "http://127.0.0.1:40123");
  }
  // The derived fetch fixture has no TearDown of its own, so this also drops the origins it sets.
  // It runs while the fixture's servers still exist, because members are destroyed later.
  void TearDown() override {
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }
};

// The result is an ISO date or an empty string. 02302026 has the right shape but names no real
// day, so it gives empty and does not roll over into March. Text in no exact form gets a loose
// reading that accepts only dates still ahead of the pinned clock: April 20, 2026 passes, while
// 3/1/2025 lies a year back and is dropped.
TEST_F(GrantsXmlHelpersTest, ParseMMDDYYYY) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"eight digits", "03012026", "2026-03-01"},
      {"eight digits, blanks around", " 03012026 ", "2026-03-01"},
      {"slashes", "04/15/2026", "2026-04-15"},
      {"iso", "2026-04-15", "2026-04-15"},
      {"impossible day", "02302026", ""},
      {"one-digit month, past: loose reading", "3/1/2025", ""},
      {"free text with a future date", "Applications due April 20, 2026", "2026-04-20"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMMDDYYYY(c.text), c.want) << c.name;
}

// Digits are gathered across whatever stands between them, which makes "1,250" 1250 but also turns
// the range "5 to 10" into 510. Text without digits gives 0, so a caller can't tell it from a
// written zero. A number too long for 64 bits stops at the largest value and does not wrap.
TEST_F(GrantsXmlHelpersTest, AtoiLoose) {
  struct Case {
    const char* name;
    const char* text;
    std::int64_t want;
  } cases[] = {
      {"empty", "", 0},
      {"plain", " 12 ", 12},
      {"grouped", "1,250", 1250},
      {"range runs together", "5 to 10", 510},
      {"no digits", "TBD", 0},
      {"saturates", "99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(atoiLoose(c.text), c.want) << c.name;
}

// The function edits the record in place, reading its synopsis and full deadline. "First" in the
// fourth row means first in the function's own order of phrases: the text names a concept paper
// before the letter of intent, yet the letter wins. A preliminary step becomes the next action
// only when it has a date; a white paper without one is marked required but leaves the full
// proposal next.
TEST_F(GrantsXmlHelpersTest, InferXMLPreliminary) {
  struct Case {
    const char* name;
    const char* synopsis;
    const char* type;
    bool required;
    const char* deadline;
    const char* nextDate;
    const char* nextLabel;
  } cases[] = {
      {"required with a date", "A Preliminary Proposal is due April 1, 2026.",
       "Preliminary Proposal", true, "2026-04-01", "2026-04-01", "Preliminary Proposal"},
      {"not required", "A letter of intent is not required.", "Letter of Intent", false, "",
       "2026-05-15", "Full Proposal"},
      {"required without a date", "Send a white paper first.", "White Paper", true, "",
       "2026-05-15", "Full Proposal"},
      {"first phrase wins", "A concept paper, then a letter of intent by April 2, 2026.",
       "Letter of Intent", true, "2026-04-02", "2026-04-02", "Letter of Intent"},
      {"none", "Full proposals only.", "", false, "", "2026-05-15", "Full Proposal"},
  };
  for (const Case& c : cases) {
    Opportunity o;
    // Just these two inputs are set, so whatever else the checks find was written by the call. The
    // full deadline is the same in each row and therefore marks the rows that fell back to it.
    o.Synopsis = c.synopsis;
    o.FullDeadline = "2026-05-15";
    inferXMLPreliminary(o);
    EXPECT_EQ(o.PreliminaryType, c.type) << c.name;
    EXPECT_EQ(o.PreliminaryRequired, c.required) << c.name;
    EXPECT_EQ(o.PreliminaryDeadline, c.deadline) << c.name;
    EXPECT_EQ(o.NextActionDate, c.nextDate) << c.name;
    EXPECT_EQ(o.NextActionLabel, c.nextLabel) << c.name;
  }
  // With no full deadline to fall back on, the label must stay blank too, so that no action is
  // shown without its date.
  Opportunity undated;
  inferXMLPreliminary(undated);
  EXPECT_EQ(undated.NextActionDate, "");
  EXPECT_EQ(undated.NextActionLabel, "");
}

// A link counts only if it is absolute and its name carries an eight-digit date; the relative link
// and the one with seven digits are left out. Either kind of quote may surround it, and &amp; in
// the address is decoded.
TEST_F(GrantsXmlHelpersTest, LatestExtractURLsNewestFirstWithoutRepeats) {
  const std::string page = R"(<html>
    <a href="https://prod.example.gov/extracts/GrantsDBExtract20260308v2.zip">8 March</a>
    <a href='https://prod.example.gov/extracts/GrantsDBExtract20260310v2.zip'>10 March</a>
    <a href="https://prod.example.gov/extracts/GrantsDBExtract20260308v2.zip">again</a>
    <a href="/extracts/GrantsDBExtract20260311v2.zip">relative</a>
    <a href="https://prod.example.gov/extracts/GrantsDBExtract2026031v2.zip">seven digits</a>
    <a href="https://cdn.example.gov/x?a=1&amp;b=2/extracts/GrantsDBExtract20260309v2.zip">q</a>
  </html>)";
  // Order follows the date in the name, not the host or the place on the page: 0309 on the second
  // host lands between 0310 and 0308. The 8 March link occurs twice and is returned once.
  EXPECT_EQ(latestExtractURLs(page),
            (std::vector<std::string>{
                "https://prod.example.gov/extracts/GrantsDBExtract20260310v2.zip",
                "https://cdn.example.gov/x?a=1&b=2/extracts/GrantsDBExtract20260309v2.zip",
                "https://prod.example.gov/extracts/GrantsDBExtract20260308v2.zip",
            }));
  EXPECT_TRUE(latestExtractURLs("no links here").empty());
}

// Eight addresses cover today and the seven days before it, so 10 March counts back to 3 March.
// The span includes 8 March 2026, a day of 23 hours in Chicago because daylight time begins.
TEST_F(GrantsXmlHelpersTest, FallbackURLsCountBackFromToday) {
  setServiceOriginForTesting(Service::GrantsExtracts, "http://127.0.0.1:40999");
  const std::vector<std::string> urls = fallbackExtractURLs();
  ASSERT_EQ(urls.size(), 8u);
  EXPECT_EQ(urls.front(), "http://127.0.0.1:40999/extracts/GrantsDBExtract20260310v2.zip");
  EXPECT_EQ(urls[1], "http://127.0.0.1:40999/extracts/GrantsDBExtract20260309v2.zip");
  EXPECT_EQ(urls.back(), "http://127.0.0.1:40999/extracts/GrantsDBExtract20260303v2.zip");
}

// ---- the streaming reader

XMLRecords parseText(const std::string& xml, const WantedIDs& wanted = {},
                     const XMLAccept& accept = nullptr) {
  // With the default arguments nothing is filtered: an empty wanted set means every id, and a null
  // accept function takes each record.
  return parseGrantsGovXML(memoryStream(xml), wanted, accept);
}

// Keeps the order of the records, so comparing one list checks both which records came through and
// in what sequence. The ids include the "gg-" prefix that the reader adds.
std::vector<std::string> recordIDs(const std::vector<Opportunity>& records) {
  std::vector<std::string> out;
  for (const Opportunity& o : records) out.push_back(o.ID);
  return out;
}

// One record takes each field through its conversion. extractXML escapes the members, so the &amp;
// and <i> in the title are still there as text after the XML layer, and the record builder has to
// decode and strip them itself.
TEST_F(GrantsXmlHelpersTest, RecordBuiltFromTheExtract) {
  GgXMLRecord r = synopsis("350100", "Quantum &amp; Widgets <i>Program</i>");
  r.OpportunityNumber = " PD-26-100 ";
  r.AgencyCode = "NSF";
  r.AgencyName = " U.S. National  Science Foundation ";
  r.PostDate = "01052026";
  r.CloseDate = "";
  // An empty member is not written to the file, so the record arrives with no close date at all.
  // The deadline then has to come from this sentence: "May 4, 2026" becomes 2026-05-04.
  r.CloseDateExplanation = "Applications are due May 4, 2026 by 5 p.m.";
  // The description arrives escaped twice: after the XML layer it still holds
  // references to its HTML.
  r.Description = "&lt;p&gt;Tools &amp;amp; methods.&lt;/p&gt; A letter of intent is not required.";
  r.AwardCeiling = "1500000";
  r.AwardFloor = "$100,000";
  r.EstimatedFunding = "9,000,000";
  r.ExpectedNumberOfAwards = "6 to 8";

  XMLRecords got = parseText(extractXML({r}));
  ASSERT_FALSE(got.error) << got.error->text();
  ASSERT_EQ(got.records.size(), 1u);
  const Opportunity& o = got.records.front();
  EXPECT_EQ(o.ID, "gg-350100");
  EXPECT_EQ(o.Title, "Quantum & Widgets Program");
  // The source text has blanks at both ends and two between words; the ends are trimmed and the
  // inner run shrinks to one.
  EXPECT_EQ(o.Sponsor, "U.S. National Science Foundation");
  EXPECT_EQ(o.Agency, "U.S. National Science Foundation");
  EXPECT_EQ(o.SourceClass, "Federal");
  EXPECT_EQ(o.OpportunityType, "Grant / Cooperative Agreement");
  EXPECT_EQ(o.Number, "PD-26-100");
  EXPECT_EQ(o.Status, "Open");
  // The page address uses the bare id under the GrantsWeb origin from SetUp, while the record's
  // own ID carries the prefix.
  EXPECT_EQ(o.URL, "http://127.0.0.1:40123/search-results-detail/350100");
  EXPECT_EQ(o.Synopsis, "Tools & methods. A letter of intent is not required.");
  EXPECT_EQ(o.PostedDate, "2026-01-05");
  EXPECT_EQ(o.FullDeadline, "2026-05-04");
  EXPECT_EQ(o.PreliminaryType, "Letter of Intent");
  EXPECT_FALSE(o.PreliminaryRequired);
  // The synopsis mentions a letter of intent but says it is not required, so the type is recorded
  // and the next action stays with the full proposal.
  EXPECT_EQ(o.NextActionDate, "2026-05-04");
  EXPECT_EQ(o.NextActionLabel, "Full Proposal");
  EXPECT_EQ(o.AwardCeiling, 1500000);
  EXPECT_EQ(o.AwardFloor, 100000);
  EXPECT_EQ(o.ProgramFunding, 9000000);
  // "6 to 8" goes through the loose integer reading, which joins the digits into 68. This pins the
  // present result for ranges.
  EXPECT_EQ(o.ExpectedAwards, 68);
  // The offset is -05:00 and not -06:00 because Chicago is already on daylight time on 10 March
  // 2026.
  EXPECT_EQ(o.LastSeen, "2026-03-10T12:00:00-05:00");
  EXPECT_EQ(o.FirstSeen, o.LastSeen);
  ASSERT_EQ(o.SourceRefs.size(), 1u);
  EXPECT_EQ(o.SourceRefs[0].Source, "Grants.gov XML extract");
  EXPECT_EQ(o.SourceRefs[0].SourceClass, "Federal");
  EXPECT_EQ(o.SourceRefs[0].URL, o.URL);
  EXPECT_EQ(o.SourceRefs[0].ExternalID, "350100");
  EXPECT_EQ(o.SourceRefs[0].RetrievedAt, o.LastSeen);
}

// The wanted set selects but does not order: {"2", "3", "9"} returns gg-3 before gg-2, as in the
// file, and the absent 9 adds nothing. Ids are compared after trimming, so " 2 " matches "2", and
// a record whose id is blank is dropped even when nothing is filtered.
TEST_F(GrantsXmlHelpersTest, ReaderKeepsWantedRecordsInFileOrder) {
  GgXMLRecord noID = synopsis("  ", "No id");
  const std::string xml = extractXML({synopsis("3", "Three"), synopsis("1", "One"), noID,
                                      synopsis(" 2 ", "Two"), synopsis("4", "Four")});
  EXPECT_EQ(recordIDs(parseText(xml).records),
            (std::vector<std::string>{"gg-3", "gg-1", "gg-2", "gg-4"}));
  EXPECT_EQ(recordIDs(parseText(xml, {"2", "3", "9"}).records),
            (std::vector<std::string>{"gg-3", "gg-2"}));
  // The filter gets the raw extract record, before it becomes an Opportunity. A record must pass
  // both tests: 4 is wanted but refused here, which leaves only gg-1.
  auto notFour = [](const GgXMLRecord& r) { return r.OpportunityTitle != "Four"; };
  EXPECT_EQ(recordIDs(parseText(xml, {"4", "1"}, notFour).records),
            (std::vector<std::string>{"gg-1"}));
}

TEST_F(GrantsXmlHelpersTest, ReaderMatchesLocalNamesAndOwnText) {
  // Prefixed names, forecast records beside synopses, CDATA, a nested element
  // whose text is not the member's, and a repeated child (the later wins).
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<g:Grants xmlns:g="http://apply.grants.gov/system/OpportunityDetail-V1.0">
  <g:OpportunityForecastDetail_1_0><g:OpportunityID>7</g:OpportunityID>
    <g:OpportunityTitle>Forecast</g:OpportunityTitle></g:OpportunityForecastDetail_1_0>
  <g:OpportunitySynopsisDetail_1_0>
    <g:OpportunityID>8</g:OpportunityID>
    <g:OpportunityTitle>Old title</g:OpportunityTitle>
    <g:OpportunityTitle>Ocean <x>IGNORED</x>Sensing</g:OpportunityTitle>
    <g:Extra><g:OpportunityNumber>NOT-THIS</g:OpportunityNumber></g:Extra>
    <g:Description><![CDATA[<p>Buoys & <b>floats</b></p>]]></g:Description>
  </g:OpportunitySynopsisDetail_1_0>
  <g:OpportunitySynopsisDetail_1_0/>
</g:Grants>)";
  // One record is left. The forecast has an id but is the wrong kind of element, and the
  // self-closed synopsis has no id. "Ocean " and "Sensing" join around the skipped <x>, and the
  // number inside Extra is a grandchild of the record, so Number stays empty.
  XMLRecords got = parseText(xml);
  ASSERT_FALSE(got.error) << got.error->text();
  ASSERT_EQ(got.records.size(), 1u);
  EXPECT_EQ(got.records[0].ID, "gg-8");
  EXPECT_EQ(got.records[0].Title, "Ocean Sensing");
  EXPECT_EQ(got.records[0].Number, "");
  EXPECT_EQ(got.records[0].Synopsis, "Buoys & floats");
}

// The error comes back beside the records and not in place of them, so a caller must look at both.
TEST_F(GrantsXmlHelpersTest, ReaderStopsAtBrokenXMLKeepingEarlierRecords) {
  std::string xml = extractXML({synopsis("1", "One"), synopsis("2", "Two")});
  // The extra record closes OpportunityID with a different tag. It goes in just before the root's
  // end tag, so two complete records stand ahead of the break.
  xml.insert(xml.find("</Grants>"), "<OpportunitySynopsisDetail_1_0><OpportunityID>3</Oops>");
  XMLRecords got = parseText(xml);
  EXPECT_EQ(recordIDs(got.records), (std::vector<std::string>{"gg-1", "gg-2"}));
  ASSERT_TRUE(got.error);
  EXPECT_NE(got.error->text().find("XML syntax error"), std::string::npos) << got.error->text();

  // A stream that fails part-way reports its own failure.
  const std::string whole = extractXML({synopsis("1", "One"), synopsis("2", "Two")});
  // Counts the bytes handed out. The lambda holds it by reference, so the position carries over
  // from one call to the next.
  size_t sent = 0;
  ByteStream failing = [&](char* buf, size_t len) -> Result<size_t> {
    if (sent >= whole.size() / 2) return fail("connection reset");
    // The smallest of three bounds: room in the buffer, what is left of the first half, and 64
    // bytes. The small pieces also make element names and text run across reads.
    size_t n = std::min({len, whole.size() / 2 - sent, size_t{64}});
    std::memcpy(buf, whole.data() + sent, n);
    sent += n;
    return n;
  };
  got = parseGrantsGovXML(failing, {}, nullptr);
  ASSERT_TRUE(got.error);
  // The document is cut short as well, so a syntax error could be reported here; the stream's own
  // message has to win because it names the real cause.
  EXPECT_EQ(got.error->text(), "connection reset");
}

// The first two entities nest, so expanding them would multiply the text eightfold; the third
// points to a local file. The record must still be read, but neither the nested text nor "root:",
// which a Unix password file would bring in, may reach the synopsis. What stands in place of the
// references is left open.
TEST_F(GrantsXmlHelpersTest, ReaderExpandsNoDeclaredEntitiesAndLoadsNothing) {
  const std::string xml = R"(<?xml version="1.0"?>
<!DOCTYPE Grants [
  <!ENTITY inner "EXPANDED">
  <!ENTITY outer "&inner;&inner;&inner;&inner;&inner;&inner;&inner;&inner;">
  <!ENTITY secret SYSTEM "file:///etc/passwd">
]>
<Grants><OpportunitySynopsisDetail_1_0>
  <OpportunityID>5</OpportunityID><OpportunityTitle>Safe</OpportunityTitle>
  <Description>a &outer; b &secret; c</Description>
</OpportunitySynopsisDetail_1_0></Grants>)";
  XMLRecords got = parseText(xml);
  ASSERT_EQ(got.records.size(), 1u) << (got.error ? got.error->text() : "");
  EXPECT_EQ(got.records[0].Synopsis.find("EXPANDED"), std::string::npos);
  EXPECT_EQ(got.records[0].Synopsis.find("root:"), std::string::npos);
}

// ---- the archive

TEST_F(GrantsXmlHelpersTest, ArchiveReadsEveryXMLEntryInOrder) {
  // Entries are picked by their extension in either case, not by content: readme.txt holds a valid
  // extract and is still passed over, while part2.XML is read. Records are joined in the order of
  // the entries.
  const std::string zip = buildZip({
      {"GrantsDBExtract20260310v2.xml", extractXML({synopsis("1", "One")})},
      {"readme.txt", extractXML({synopsis("9", "Not XML by name")})},
      {"part2.XML", extractXML({synopsis("2", "Two")})},
  });
  auto got = readExtractArchive(zip, {}, nullptr);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(recordIDs(*got), (std::vector<std::string>{"gg-1", "gg-2"}));

  // The bytes begin like a zip entry, but no central directory follows. That must be a failure and
  // not an empty list, which would look like an extract without matches.
  auto broken = readExtractArchive("PK\x03\x04 not really", {}, nullptr);
  EXPECT_FALSE(broken);
}

// The cap applies twice: to the size the central directory declares, before an entry is opened,
// and to the bytes that really come out of it.
TEST_F(GrantsXmlHelpersTest, ArchiveCapsDeclaredAndActualEntrySizes) {
  std::vector<GgXMLRecord> many;
  for (int i = 1; i <= 40; ++i) many.push_back(synopsis(std::to_string(i), "Title"));
  const std::string big = extractXML(many);
  const std::string small = extractXML({synopsis("100", "Small")});
  // Sixteen bytes of slack let the one-record entry through whole, while the forty-record one is
  // far over.
  const std::uint64_t limit = small.size() + 16;

  // Declared over the cap: the entry is skipped, the next one read.
  auto declared = readExtractArchive(buildZip({{"big.xml", big}, {"small.xml", small}}), {},
                                     nullptr, {.ctx = {}, .entryLimit = limit});
  ASSERT_TRUE(declared);
  EXPECT_EQ(recordIDs(*declared), (std::vector<std::string>{"gg-100"}));

  // Declared under the cap but longer in fact: reading stops at the cap and
  // keeps only the records that ended before it.
  std::string lying = buildZip({{"big.xml", big}});
  // 64 lies below the cap, so the declared size raises no objection and only the count of bytes
  // read can stop this entry.
  setDeclaredSize(lying, "big.xml", 64);
  auto actual = readExtractArchive(lying, {}, nullptr, {.ctx = {}, .entryLimit = limit});
  // Reaching the entry cap is not an error, unlike passing the total limit. The check on the size
  // is only an upper bound, because how many records fit is not fixed here.
  ASSERT_TRUE(actual);
  EXPECT_LT(actual->size(), 40u);
}

// The total limit is inclusive: three entries that add up to exactly 3 * entry.size() pass. They
// yield 3 x 2 = 6 records, although the same two ids repeat in each entry, so the archive reader
// does not remove duplicates.
TEST_F(GrantsXmlHelpersTest, ArchiveCapsTheTotalOfItsEntries) {
  const std::string entry = extractXML({synopsis("1", "One"), synopsis("2", "Two")});
  const std::string zip = buildZip({{"a.xml", entry}, {"b.xml", entry}, {"c.xml", entry}});
  const std::uint64_t twoEntries = 2 * entry.size();

  auto within = readExtractArchive(zip, {}, nullptr, {.ctx = {}, .totalLimit = 3 * entry.size()});
  ASSERT_TRUE(within) << within.error().text();
  EXPECT_EQ(within->size(), 6u);

  // Each entry is under its own cap; together they pass the total.
  auto over = readExtractArchive(zip, {}, nullptr, {.ctx = {}, .totalLimit = twoEntries});
  // The first two entries fill the limit exactly and the third goes past it. The whole read then
  // fails, and the records already taken from the first two are not returned.
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(),
            fmt::format("XML extract exceeds the total safety limit of {} bytes uncompressed",
                        twoEntries));
  // 1 << 30 is 1,073,741,824 bytes, or 1 GiB, when the caller gives no limit.
  EXPECT_EQ(kExtractTotalLimit, 1ull << 30);
}

// The filter runs inside the read, as each record ends, so a stop requested there must take effect
// before the next record is offered.
TEST_F(GrantsXmlHelpersTest, CancelEndsTheReadBetweenRecords) {
  std::vector<GgXMLRecord> many;
  for (int i = 1; i <= 50; ++i) many.push_back(synopsis(std::to_string(i), "Title"));
  std::stop_source stop;
  int seen = 0;
  // The filter sees each record as it is read: cancel after the third.
  const XMLAccept cancelAtThird = [&](const GgXMLRecord&) {
    // Returning true even for the third record keeps the filter out of the matter: only the stop
    // token can end this read.
    if (++seen == 3) stop.request_stop();
    return true;
  };
  XMLRecords parsed = parseGrantsGovXML(memoryStream(extractXML(many)), {}, cancelAtThird,
                                        Context(stop.get_token()));
  ASSERT_TRUE(parsed.error.has_value());
  EXPECT_TRUE(parsed.error->isCancelled());
  // Exactly three of fifty: a fourth call would mean that the token is not looked at between
  // records.
  EXPECT_EQ(seen, 3);

  seen = 0;
  // A stop request can't be withdrawn, so the second half needs a source of its own.
  std::stop_source archiveStop;
  const XMLAccept cancelArchive = [&](const GgXMLRecord&) {
    archiveStop.request_stop();
    return true;
  };
  auto archive = readExtractArchive(buildZip({{"a.xml", extractXML(many)}}), {}, cancelArchive,
                                    {.ctx = Context(archiveStop.get_token())});
  // Here the cancellation replaces the result, whereas the plain reader returns it next to its
  // records.
  ASSERT_FALSE(archive);
  EXPECT_TRUE(archive.error().isCancelled());
}

// ---- finding and reading extracts over HTTP

class GrantsXmlFetchTest : public GrantsXmlHelpersTest {
 protected:
  // The base goes first because it sets a fixed GrantsWeb origin; called afterwards, it would
  // overwrite the server's address.
  void SetUp() override {
    GrantsXmlHelpersTest::SetUp();
    setServiceOriginForTesting(Service::GrantsWeb, web.origin());
    setServiceOriginForTesting(Service::GrantsExtracts, storage.origin());
  }

  FakeServer web;
  FakeServer storage;
  // Declared last, so it is destroyed before the two servers it talks to.
  Fetcher fetcher;
};

// The older link comes first and twice on the page, yet the result is newest first and without
// repeats. The links lead to the storage server, so they must be kept as written and not rebuilt
// on the index page's origin.
TEST_F(GrantsXmlFetchTest, IndexPageGivesItsDatedLinks) {
  const std::string older = storage.url("/extracts/GrantsDBExtract20260309v2.zip");
  const std::string newer = storage.url("/extracts/GrantsDBExtract20260310v2.zip");
  web.get("/xml-extract",
          FakeReply::text(fmt::format(
              R"(<a href="{0}">a</a> <a href="{1}">b</a> <a href="{0}">c</a>)", older, newer)));
  ExtractURLs got = grantsGovXMLExtractURLs(fetcher);
  EXPECT_FALSE(got.error);
  EXPECT_EQ(got.urls, (std::vector<std::string>{newer, older}));
}

// An index failure still leaves something to download: the error says what went wrong with the
// page, while urls holds the dated fallback names.
TEST_F(GrantsXmlFetchTest, IndexFailuresFallBackToDatedNames) {
  struct Case {
    const char* name;
    FakeReply index;
    const char* error;
  } cases[] = {
      {"server error", FakeReply::text("oops", 500), "XML extract index: HTTP 500"},
      {"no links", FakeReply::text("<p>Extracts move soon</p>"),
       "XML extract index did not expose dated extract links"},
  };
  for (const Case& c : cases) {
    web.get("/xml-extract", c.index);
    // A new Fetcher for each row keeps anything the last one held from the previous reply out of
    // this request.
    Fetcher f;
    ExtractURLs got = grantsGovXMLExtractURLs(f);
    ASSERT_TRUE(got.error) << c.name;
    EXPECT_EQ(got.error->text(), c.error) << c.name;
    EXPECT_EQ(got.urls, fallbackExtractURLs()) << c.name;
  }

  // Nothing listens on this port, so there is no HTTP status and 0 stands in its place. The rest
  // of the message comes from the transport, so only its start is compared.
  setServiceOriginForTesting(Service::GrantsWeb,
                             fmt::format("http://127.0.0.1:{}", fake::closedPort()));
  ExtractURLs refused = grantsGovXMLExtractURLs(fetcher);
  ASSERT_TRUE(refused.error);
  EXPECT_TRUE(refused.error->text().starts_with("XML extract index: HTTP 0: "))
      << refused.error->text();
}

TEST_F(GrantsXmlFetchTest, FallbackReadsYesterdayWhenTodayIsMissing) {
  GgXMLRecord loi = synopsis("2", "Ocean Sensing");
  loi.Description = "A letter of intent is not required.";
  loi.CloseDate = "05152026";
  // Only the archive of 9 March exists. The request for the 10th, first in the fallback list, gets
  // a 404.
  storage.get(
      "/extracts/GrantsDBExtract20260309v2.zip",
      FakeReply::text(buildZip({{"extract.xml", extractXML({synopsis("1", "Buoys"), loi,
                                                            synopsis("3", "Unwanted")})}})));
  std::vector<std::string> steps;
  XMLInventory got =
      grantsGovXMLPostedInventory(fetcher, fallbackExtractURLs(), {"1", "2"},
                                  [&](std::string_view s) { steps.emplace_back(s); });
  ASSERT_FALSE(got.error) << got.error->text();
  EXPECT_EQ(got.address, storage.url("/extracts/GrantsDBExtract20260309v2.zip"));
  // Shows that today's address was really tried, and tried once, before the reader moved on.
  EXPECT_EQ(storage.count("GET", "/extracts/GrantsDBExtract20260310v2.zip"), 1u);
  // One step is reported for each address attempted: the missing one and the one that was read.
  EXPECT_EQ(steps,
            (std::vector<std::string>(2, "Downloading Grants.gov daily XML database extract")));
  ASSERT_EQ(got.records.size(), 2u);
  // Fusion de-duplicates and sorts by the next action date, undated last.
  EXPECT_EQ(recordIDs(got.records), (std::vector<std::string>{"gg-2", "gg-1"}));
  // The letter of intent is not required, so the close date 05152026 gives gg-2 its next action.
  // That date also puts it ahead of gg-1, which has none.
  EXPECT_EQ(got.records[0].NextActionLabel, "Full Proposal");
  EXPECT_EQ(got.records[0].DuplicateCount, 1);
}

// Each row is a list of addresses tried in turn. The first archive that yields records ends the
// search and clears earlier failures; if none does, the last failure is reported, which is why
// swapping the missing and the empty archive changes the message.
TEST_F(GrantsXmlFetchTest, ReadingMovesPastBadArchivesAndReportsTheLast) {
  const std::string good = buildZip({{"e.xml", extractXML({synopsis("1", "One")})}});
  std::string broken = extractXML({synopsis("1", "One"), synopsis("2", "Two")});
  // Neither tag is closed, so the root's end tag no longer matches, but only after two complete
  // records.
  broken.insert(broken.find("</Grants>"), "<OpportunitySynopsisDetail_1_0><Oops>");
  // A zip keeps its central directory at the end, so the first half can't be opened as an archive.
  storage.get("/truncated.zip", FakeReply::text(good.substr(0, good.size() / 2)));
  storage.get("/nothing.zip", FakeReply::text(buildZip({{"e.xml", extractXML({})}})));
  storage.get("/broken.zip", FakeReply::text(buildZip({{"e.xml", broken}})));
  storage.get("/good.zip", FakeReply::text(good));

  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> ids;
    std::string address;  // path read; empty when none
    std::string error;    // the start of the error; empty for none
  } cases[] = {
      {"truncated then good", {"/truncated.zip", "/good.zip"}, {"gg-1"}, "/good.zip", ""},
      {"broken XML keeps records before the break",
       {"/broken.zip"},
       {"gg-1", "gg-2"},
       "/broken.zip",
       ""},
      {"missing then empty",
       {"/missing.zip", "/nothing.zip"},
       {},
       "",
       "XML extract contained no matching synopsis records"},
      {"empty then missing",
       {"/nothing.zip", "/missing.zip"},
       {},
       "",
       fmt::format("extract {}: HTTP 404", storage.url("/missing.zip"))},
      {"truncated only", {"/truncated.zip"}, {}, "", "*"},
      {"no addresses", {}, {}, "", "no Grants.gov XML extract could be read"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> urls;
    for (const std::string& p : c.paths) urls.push_back(storage.url(p));
    XMLInventory got = grantsGovXMLInventoryFromURLs(fetcher, urls, {}, nullptr, nullptr);
    EXPECT_EQ(recordIDs(got.records), c.ids) << c.name;
    // An empty path means that no archive was read. Passing it to storage.url would give the
    // server's address and not the empty string expected here.
    EXPECT_EQ(got.address, c.address.empty() ? "" : storage.url(c.address)) << c.name;
    if (c.error.empty()) {
      // The message after << is evaluated only when the check fails, so the error is read only
      // when there is one.
      EXPECT_FALSE(got.error) << c.name << ": " << got.error->text();
    } else {
      ASSERT_TRUE(got.error) << c.name;
      // "*" asks for some error without fixing its words.
      if (c.error != "*") {
        EXPECT_EQ(got.error->text(), c.error) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace orvanta

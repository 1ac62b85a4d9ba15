/*
 * Drives the add, edit, delete and match-rejection requests for funded projects and checks status,
 * reply text and what the ledger holds afterwards. A test seeds records with setLedger where it
 * needs them, sends JSON through the fixture's helpers, then compares the decoded reply or the
 * stored record with an expected value. Refusals are compared as exact plain text and followed by
 * a check that the ledger did not change. The requests of one test share one state, so later steps
 * see earlier edits unless the ledger is seeded again.
 */
#include "funding/funded_project_edit.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>

#include "core/jobs.hpp"
#include "funded_world.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "json/record_equal.hpp"
#include "support/refused_writes.hpp"

namespace orvanta {
namespace {

using test_support::fundedLink;
using test_support::nihRecord;
using test_support::nsfRecord;

// Shape of a successful add or edit reply, an "ok" flag beside the project. The defaults mean that
// a body without "ok" reads as a failure.
struct ProjectReply {
  bool Ok = false;
  FundedProject Project{};
};
// Ties the members to their JSON keys. The Tag argument carries no data; its type alone selects
// this overload for ProjectReply.
inline constexpr auto jsonFields(json::Tag<ProjectReply>) {
  return std::tuple{json::field("ok", &ProjectReply::Ok),
                    json::field("project", &ProjectReply::Project)};
}

// Meant for replies that should succeed, since refusals are plain text and do not decode. A bad
// body fails the test and is printed, but the test goes on with an empty project, so later checks
// may fail as a consequence.
FundedProject replyProject(const Reply& reply) {
  auto decoded = json::decodeRequestBody<ProjectReply>(reply.body);
  EXPECT_TRUE(decoded && decoded->Ok) << reply.body;
  return decoded ? decoded->Project : FundedProject{};
}

// Each test runs on its own fixture object, so records and remembered keys do not carry over from
// one test to the next. The world base supplies the app, its folder and the request helpers.
class FundedProjectEdit : public ::testing::Test, public test_support::FundedWorld {
 protected:
  Reply post(std::string body) { return call("POST", "/api/funded-project", std::move(body)); }
  Reply put(std::string body) { return call("PUT", "/api/funded-project", std::move(body)); }
  Reply reject(std::string body) {
    return call("POST", "/api/reject-funded-project-match", std::move(body));
  }
  // Returns a reference into the live state, not a copy: take a copy to compare before and after a
  // request, and do not hold the reference across one that may move or remove records. An unknown
  // id fails the test and yields a static empty project, so the reference stays valid.
  const FundedProject& stored(std::string_view id) {
    const FundedProject* p = find(app->state, id);
    EXPECT_NE(p, nullptr) << id;
    static const FundedProject none;
    return p ? *p : none;
  }
};

// Covers the order of the first checks: the method, then the required fields, then the lookup. An
// unreadable body "{" is answered like a missing title, and a title of blanks counts as missing. A
// PUT without an id is a 400, while one with an unknown id is a 404.
TEST_F(FundedProjectEdit, WrongMethodsAndMissingFieldsAreRefusedBeforeAnyChange) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {"GET", "/api/funded-project", "", 405, "POST, PUT, or DELETE required\n"},
      {"PATCH", "/api/funded-project", "", 405, "POST, PUT, or DELETE required\n"},
      {"GET", "/api/reject-funded-project-match", "", 405, "POST required\n"},
      {"POST", "/api/funded-project", "{", 400, "title required\n"},
      {"POST", "/api/funded-project", R"({"title":"  "})", 400, "title required\n"},
      {"PUT", "/api/funded-project", R"({"title":"x"})", 400, "id required\n"},
      {"PUT", "/api/funded-project", R"({"id":"nope"})", 404, "project not found\n"},
      {"DELETE", "/api/funded-project", "", 400, "id required\n"},
      {"POST", "/api/reject-funded-project-match", R"({"projectId":"N1"})", 400,
       "projectId and facultyId required\n"},
  };
  // One record is present beforehand, so the final count shows both an unwanted addition (2) and
  // an unwanted removal (0).
  setLedger({nsfRecord(1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.body);
    Reply reply = call(c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.text);
  }
  EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 1u);
}

// A 10 MB award title was stored, saved and sent with every state reply.
TEST_F(FundedProjectEdit, OverLongTextsAreRefusedWithTheFieldsName) {
  // Both texts are one character over their limit: 2,001 against 2,000 for short fields such as
  // title, role, sponsor and reason, and 20,001 against 20,000 for abstract and notes.
  const std::string longText(2001, 'x');
  const std::string longAbstract(20001, 'a');
  struct Case {
    const char* method;
    const char* path;
    // Held as std::string because the rows join the long texts at run time; a const char* would
    // point into a temporary that is gone once the table is built.
    std::string body;
    const char* text;
  } cases[] = {
      {"POST", "/api/funded-project", R"({"title":")" + longText + R"("})",
       "title is too long (2,000 character maximum)\n"},
      {"POST", "/api/funded-project", R"({"title":"T","abstract":")" + longAbstract + R"("})",
       "abstract is too long (20,000 character maximum)\n"},
      {"POST", "/api/funded-project",
       R"({"title":"T","faculty":[{"facultyId":"ada","role":")" + longText + R"("}]})",
       "role is too long (2,000 character maximum)\n"},
      {"PUT", "/api/funded-project", R"({"id":"N1","sponsor":")" + longText + R"("})",
       "sponsor is too long (2,000 character maximum)\n"},
      {"PUT", "/api/funded-project", R"({"id":"N1","notes":")" + longAbstract + R"("})",
       "notes is too long (20,000 character maximum)\n"},
      {"POST", "/api/reject-funded-project-match",
       R"({"projectId":"N1","facultyId":"ada","reason":")" + longText + R"("})",
       "reason is too long (2,000 character maximum)\n"},
  };
  setLedger({nsfRecord(1)});
  // Copied on purpose. A reference from stored would follow the live record, and the checks at the
  // end would compare it with itself.
  const FundedProject before = stored("N1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Reply reply = call(c.method, c.path, c.body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, c.text);
  }
  EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 1u);
  EXPECT_EQ(stored("N1").Sponsor, before.Sponsor);
  EXPECT_EQ(stored("N1").Faculty.size(), before.Faculty.size());
}

// An award of 9 x 10^18 dollars was stored and a match reason then read
// "$9000000000000.0M associated funding"; 1e999 was refused as "title
// required". Amounts are whole dollars within 10^12 either way, and a number
// that cannot be read names its field.
TEST_F(FundedProjectEdit, AmountsOutOfBoundsOrUnreadableAreRefusedWithTheFieldsName) {
  // Follows the field name in the expected text. Both ends are allowed: 10^12 passes at the end of
  // the test, while -1000000000001, one dollar beyond, is refused.
  const std::string bound = "must be between -1,000,000,000,000 and 1,000,000,000,000 dollars\n";
  // Which message comes back depends on how far a number can be read. 18446744073709551616 is
  // 2^64, too big for a 64-bit integer yet still readable, so it gets the bounds text; 1e999
  // exceeds the range of a double and is "not a number". The key "AttributedAmount" is matched in
  // spite of its capital and reported in its usual spelling. In the row that sends awardAmount
  // ahead of the title, the amount is still the member named.
  struct Case {
    const char* method;
    const char* body;
    std::string text;
  } cases[] = {
      {"POST", R"({"title":"T","awardAmount":9000000000000000000})", "awardAmount " + bound},
      {"POST", R"({"title":"T","attributedAmount":-1000000000001})", "attributedAmount " + bound},
      {"PUT", R"({"id":"N1","latestFYAmount":1e13})", "latestFYAmount " + bound},
      {"POST", R"({"title":"T","awardAmount":18446744073709551616})", "awardAmount " + bound},
      {"POST", R"({"title":"T","awardAmount":1e999})", "awardAmount is not a number\n"},
      {"PUT", R"({"id":"N1","AttributedAmount":-1e400})", "attributedAmount is not a number\n"},
      {"POST", R"({"awardAmount":1e999,"title":"T"})", "awardAmount is not a number\n"},
      {"POST", R"({"title":"T","faculty":[{"facultyId":"ada","confidence":1e999}]})",
       "confidence is not a number\n"},
      {"POST", R"({"title":"T","awardAmount":12.5})",
       "awardAmount must be a whole number of dollars\n"},
      // Words some writers put for numbers JSON cannot hold, and members of
      // the wrong type: the member is named, not the title or id that was sent.
      {"POST", R"({"title":"T","awardAmount":NaN})", "awardAmount is not a number\n"},
      {"PUT", R"({"id":"N1","attributedAmount":Infinity})", "attributedAmount is not a number\n"},
      {"PUT", R"({"id":"N1","latestFYAmount":-Infinity})", "latestFYAmount is not a number\n"},
      {"POST", R"({"title":"T","awardAmount":"123"})",
       "awardAmount must be a number, not a string\n"},
      {"PUT", R"({"id":"N1","awardAmount":"abc"})", "awardAmount must be a number, not a string\n"},
      {"POST", R"({"title":"T","latestFYAmount":true})",
       "latestFYAmount must be a number, not a boolean\n"},
      {"PUT", R"({"id":"N1","attributedAmount":[]})",
       "attributedAmount must be a number, not an array\n"},
      {"POST", R"({"title":"T","awardAmount":{}})",
       "awardAmount must be a number, not an object\n"},
      {"POST", R"({"title":"T","faculty":[{"facultyId":"ada","confidence":"high"}]})",
       "faculty[0].confidence must be an integer, not a string\n"},
      {"PUT", R"({"id":7})", "id must be a string, not an integer\n"},
      // Not a number of the edit: the body is unreadable as before.
      {"POST", R"({"title":"T","other":1e999})", "title required\n"},
      {"POST", R"({"awardAmount":5})", "title required\n"},
      {"POST", R"(["T"])", "title required\n"},
  };
  setLedger({nsfRecord(1)});
  // A copy, so that the amount checked after the loop is the one from before the first request.
  const FundedProject before = stored("N1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.body);
    Reply reply = call(c.method, "/api/funded-project", c.body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, c.text);
  }
  EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 1u);
  EXPECT_EQ(stored("N1").AttributedAmount, before.AttributedAmount);

  // The bounds themselves pass, written as integers or in exponent form.
  FundedProject atBound =
      replyProject(post(R"({"title":"Big","awardAmount":1e12,"attributedAmount":-1000000000000})"));
  // 1e12 arrives in exponent form and must come back as the exact integer, with no rounding on the
  // way.
  EXPECT_EQ(atBound.AwardAmount, 1'000'000'000'000);
  EXPECT_EQ(atBound.AttributedAmount, -1'000'000'000'000);
}

// Only an absolute http(s) address links the card to its official record.
TEST_F(FundedProjectEdit, SourceURLMustBeAnAbsoluteHttpAddress) {
  // A null text marks an accepted address, whose reply carries the project instead of a fixed
  // message. An address without a scheme is not absolute, while ftp is absolute but of the wrong
  // kind, hence the two refusals. The first row uses the raw string delimiter j because its body
  // contains a parenthesis followed by a quote, which would end a plain raw string early.
  struct Case {
    const char* method;
    const char* body;
    int status;
    const char* text;
  } cases[] = {
      {"POST", R"j({"title":"T","sourceUrl":"javascript:alert(1)"})j", 400,
       "source URL: must be an absolute http(s) URL\n"},
      {"POST", R"({"title":"T","sourceUrl":"not a url"})", 400,
       "source URL: must be an absolute http(s) URL\n"},
      {"PUT", R"({"id":"N1","sourceUrl":"www.nsf.gov/award"})", 400,
       "source URL: must be an absolute http(s) URL\n"},
      {"PUT", R"({"id":"N1","sourceUrl":"ftp://files.nsf.gov/a"})", 400,
       "source URL: must use http or https\n"},
      {"PUT", R"({"id":"N1","sourceUrl":" HTTPS://www.nsf.gov/award?id=1 "})", 200, nullptr},
      {"PUT", R"({"id":"N1","sourceUrl":""})", 200, nullptr},
  };
  setLedger({nsfRecord(1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.body);
    Reply reply = call(c.method, "/api/funded-project", c.body);
    EXPECT_EQ(reply.status, c.status);
    if (c.text) {
      EXPECT_EQ(reply.body, c.text);
    }
  }
  EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 1u);
  // Depends on the order of the rows: the accepted HTTPS address is stored first, then the last
  // row sends an empty text, which clears it. An empty address is therefore a valid edit and not a
  // refusal.
  EXPECT_EQ(stored("N1").SourceURL, "");
}

// A status that is sent wins, with its blanks trimmed. Without one, an end date in the past gives
// "Completed" and a missing end date gives "Active".
TEST_F(FundedProjectEdit, AddedRecordsTakeTheirStatusFromTheEndDate) {
  struct Case {
    const char* body;
    const char* status;
  };
  const Case cases[] = {
      {R"({"title":"Past","endDate":"2001-06-30"})", "Completed"},
      {R"({"title":"Open"})", "Active"},
      {R"({"title":"Kept","status":" On hold "})", "On hold"},
  };
  for (const Case& c : cases) {
    FundedProject p = replyProject(post(c.body));
    EXPECT_EQ(p.Status, c.status) << c.body;
    // Added records get a generated id with a fixed prefix and are marked both manual and edited;
    // with no source sent, they take a default source name.
    EXPECT_TRUE(p.ID.starts_with("manual-award-"));
    EXPECT_TRUE(p.Manual && p.UserEdited);
    EXPECT_EQ(p.Source, "Manual / verified source");
  }
  // No ledger was seeded here, so the count is that of the three additions alone.
  EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 3u);
}

// "9999-12-31" is a common way to say "open-ended": far dates are stored as
// sent and the status follows from them; year 0000 is no date and stays text.
TEST_F(FundedProjectEdit, FarDatesAreStoredAsSentWithTheirStatus) {
  // The start date also shows the rewriting of other notations: "07/01/2261" is kept as 2261-07-01
  // and "01-Jan-0001" as 0001-01-01. The status looks at the end date only, so an end in 1600 is
  // "Completed" even beside an early start, and 0000-12-31 counts as no end and gives "Active".
  struct Case {
    const char* start;
    const char* storedStart;
    const char* end;
    const char* status;
  };
  // A 64-bit count of nanoseconds from 1970 spans only about 1677 to 2262. End dates such as
  // 2290-03-31 or 1600-01-01 fall outside it, so their status would come out wrong if they were
  // passed through such a clock.
  const Case cases[] = {
      {"2300-07-01", "2300-07-01", "9999-12-31", "Active"},
      {"07/01/2261", "2261-07-01", "2290-03-31", "Active"},
      {"01-Jan-0001", "0001-01-01", "1600-01-01", "Completed"},
      {"1677-01-01", "1677-01-01", "1678-12-31", "Completed"},
      {"0000-01-01", "0000-01-01", "0000-12-31", "Active"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    // In a fmt format string, doubled braces stand for literal ones, so only the two single pairs
    // take the dates. The other request bodies built with fmt::format work the same way.
    FundedProject p = replyProject(
        post(fmt::format(R"({{"title":"Far","startDate":"{}","endDate":"{}"}})", c.start, c.end)));
    // Checks the ledger and not just the reply. The reference is done with before the next round
    // posts another record.
    const FundedProject& kept = stored(p.ID);
    EXPECT_EQ(kept.StartDate, c.storedStart);
    EXPECT_EQ(kept.EndDate, c.end);
    EXPECT_EQ(kept.Status, c.status);
  }
}

// For someone on the roster the name comes from the roster, whatever name was sent. A role left
// empty becomes "Co-PI" and a confidence of 0 becomes 100, while a real value such as 80 is kept.
// Ids and roles are trimmed first, so " ada " finds ada.
TEST_F(FundedProjectEdit, AddedLinksNameKnownPeopleAsUserVerified) {
  FundedProject p = replyProject(post(R"({"title":"Linked","faculty":[
      {"facultyId":" ada ","facultyName":"Wrong Name","confidence":0,"role":""},
      {"facultyId":"alan","role":" PI ","confidence":80}]})"));
  ASSERT_EQ(p.Faculty.size(), 2u);
  EXPECT_EQ(p.Faculty[0].FacultyID, "ada");
  EXPECT_EQ(p.Faculty[0].FacultyName, "Ada Lovelace");
  EXPECT_EQ(p.Faculty[0].Role, "Co-PI");
  EXPECT_EQ(p.Faculty[0].Confidence, 100);
  EXPECT_EQ(p.Faculty[0].MatchBasis, "User verified");
  EXPECT_EQ(p.Faculty[1].Role, "PI");
  EXPECT_EQ(p.Faculty[1].Confidence, 80);
}

// Three kinds of input must be told apart: a key that is absent keeps the stored value, a blank
// source is treated as if absent, and an empty list or a zero amount is a value that replaces what
// was there.
TEST_F(FundedProjectEdit, EditKeepsTheSourceWhenSentEmptyAndKeepsAbsentKeys) {
  setLedger({nsfRecord(1)});
  FundedProject p = replyProject(put(R"({"id":"N1","source":" "})"));
  EXPECT_EQ(p.Title, "Award N1");
  EXPECT_EQ(p.Source, "NSF Award Search");
  EXPECT_TRUE(p.UserEdited);
  EXPECT_EQ(p.Faculty.size(), 1u) << "no faculty key keeps the links";
  EXPECT_EQ(p.AwardAmount, 100000) << "no amount key keeps the amount";

  // Here the empty list removes the links and 0 overwrites the 100000, which shows that presence
  // of the key decides and not whether its value is empty. The date is also rewritten, from
  // 06/30/2030 to 2030-06-30.
  p = replyProject(put(R"({"id":"N1","faculty":[],"awardAmount":0,"endDate":"06/30/2030"})"));
  EXPECT_TRUE(p.Faculty.empty());
  EXPECT_EQ(p.AwardAmount, 0);
  EXPECT_EQ(p.EndDate, "2030-06-30");
  // Looks at the ledger as well, so a reply that shows the links gone while the record still holds
  // them would fail.
  EXPECT_EQ(read([this](const State& s) { return find(s, "N1")->Faculty.size(); }), 0u);
}

// An edit stores what it sends and nothing else: the other fields of the
// record, dates held as text among them, stay exactly as they were.
TEST_F(FundedProjectEdit, AnEditChangesOnlyTheFieldsItSends) {
  // The dates are texts that are not full dates and the status is not one derived from them. An
  // edit that normalised dates or worked out the status again for fields it was not sent would
  // change them and fail the comparison.
  FundedProject record = nsfRecord(1);
  record.StartDate = "FY2025";
  record.EndDate = "07/2024";
  record.Status = "Awarded";
  record.AttributedAmount = 70000;
  record.LatestFYAmount = 12000;
  // Pairs a request with the change it should cause. The lambdas capture nothing, so they convert
  // to plain function pointers; each is applied to a copy of the seeded record to build the
  // expected one.
  struct Case {
    const char* body;
    void (*change)(FundedProject&);
  };
  const Case cases[] = {
      {R"({"id":"N1","program":" Robotics "})", [](FundedProject& p) { p.Program = "Robotics"; }},
      {R"({"id":"N1","startDate":"2024-07-01"})",
       [](FundedProject& p) { p.StartDate = "2024-07-01"; }},
      {R"({"id":"N1","endDate":""})", [](FundedProject& p) { p.EndDate.clear(); }},
      {R"({"id":"N1","awardAmount":1001055})", [](FundedProject& p) { p.AwardAmount = 1001055; }},
      {R"({"id":"N1","latestFYAmount":0})", [](FundedProject& p) { p.LatestFYAmount = 0; }},
      {R"({"id":"N1","atQru":true})", [](FundedProject& p) { p.AtQRU = true; }},
      {R"({"id":"N1"})", [](FundedProject&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Seeded again for each case, so that one edit does not carry over into the expectation of the
    // next.
    setLedger({record});
    FundedProject want = record;
    c.change(want);
    FundedProject got = replyProject(put(c.body));
    EXPECT_TRUE(got.UserEdited);
    // The edited mark and the update time are what an edit sets by itself, even when the request
    // holds nothing but the id. The time cannot be known ahead, so it is taken from the reply; the
    // other fields must match the expected record.
    want.UserEdited = true;
    want.UpdatedAt = got.UpdatedAt;
    EXPECT_TRUE(json::sameValue(got, want));
    EXPECT_TRUE(json::sameValue(stored("N1"), want));
  }
}

// A member sent as null is refused naming it: stored, it would be no date,
// $0, an empty text or no people, which nobody asked for.
TEST_F(FundedProjectEdit, NullMembersAreRefusedNamingTheMember) {
  // Each member is paired with the words the refusal uses for its type. A new editable member
  // needs its own row here to be covered.
  const std::pair<const char*, const char*> members[] = {
      {"title", "a string"},          {"sponsor", "a string"},
      {"agency", "a string"},         {"program", "a string"},
      {"awardNumber", "a string"},    {"projectNumber", "a string"},
      {"awardAmount", "a number"},    {"attributedAmount", "a number"},
      {"latestFYAmount", "a number"}, {"startDate", "a string"},
      {"endDate", "a string"},        {"status", "a string"},
      {"organization", "a string"},   {"atQru", "a boolean"},
      {"abstract", "a string"},       {"source", "a string"},
      {"sourceUrl", "a string"},      {"notes", "a string"},
      {"faculty", "an array"},
  };
  FundedProject record = nsfRecord(1);
  record.StartDate = "2024-07-01";
  record.EndDate = "2030-03-10";
  setLedger({record});
  for (const auto& [member, taken] : members) {
    SCOPED_TRACE(member);
    const std::string refusal = fmt::format("{} must be {}, not null\n", member, taken);
    // For the title the POST body holds the key twice, first "T" and then null, and is answered as
    // an addition without a title. The PUT names the null member like the others.
    const bool title = std::string_view(member) == "title";
    Reply edit = put(fmt::format(R"({{"id":"N1","{}":null}})", member));
    EXPECT_EQ(edit.status, 400);
    EXPECT_EQ(edit.body, refusal);
    // An addition needs its title before anything else.
    Reply add = post(fmt::format(R"({{"title":"T","{}":null}})", member));
    EXPECT_EQ(add.status, 400);
    EXPECT_EQ(add.body, title ? "title required\n" : refusal);
  }
  // All the PUTs went to the same record without seeding it again, so this one comparison covers
  // them together.
  EXPECT_TRUE(json::sameValue(stored("N1"), record));
  EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 1u);
}

// The people list is read like the members: an element sent as null or of
// the wrong type, or a link that names no one, is refused naming it, and
// the stored links stay.
TEST_F(FundedProjectEdit, PeopleListElementsAreRefusedNamingThem) {
  // An id that is missing or blank is "required", while one of the wrong type, null included, is
  // told which type it must be. Positions count from 0, so the empty object after a good link is
  // faculty[1].
  const std::pair<const char*, const char*> cases[] = {
      {R"([null])", "faculty[0] must be an object, not null"},
      {R"([{"facultyId":"alan"},null])", "faculty[1] must be an object, not null"},
      {R"([5])", "faculty[0] must be an object, not an integer"},
      {R"(["ada"])", "faculty[0] must be an object, not a string"},
      {R"([{"facultyId":null}])", "faculty[0].facultyId must be a string, not null"},
      {R"([{"facultyId":7}])", "faculty[0].facultyId must be a string, not an integer"},
      {R"([{"facultyId":"ada","role":5}])", "faculty[0].role must be a string, not an integer"},
      {R"([{"facultyId":"ada"},{}])", "faculty[1].facultyId required"},
      {R"([{"facultyId":" ","role":"PI"}])", "faculty[0].facultyId required"},
      {R"({"facultyId":"ada"})", "faculty must be an array, not an object"},
  };
  const FundedProject record = nsfRecord(1);
  setLedger({record});
  for (const auto& [list, refusal] : cases) {
    SCOPED_TRACE(list);
    // Both requests are sent while the braced list is built, before the loop body runs. The edit
    // and the addition must give the same refusal.
    for (const Reply& reply : {put(fmt::format(R"({{"id":"N1","faculty":{}}})", list)),
                               post(fmt::format(R"({{"title":"T","faculty":{}}})", list))}) {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.body, std::string(refusal) + "\n");
    }
  }
  EXPECT_TRUE(json::sameValue(stored("N1"), record));
  EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 1u);
}

// A link must name someone the award already holds or the roster knows: a
// person deleted in another tab, an id with another case or a typing slip is
// refused naming the element and the person, and nothing changes. A person no
// longer on the roster whom the award holds stays linked, as stored.
TEST_F(FundedProjectEdit, APeopleLinkMustNameSomeoneTheAwardOrTheRosterKnows) {
  const char* ada = R"({"facultyId":"ada","role":"PI"})";
  // The two refusals are kept apart because an edit also accepts people the award already holds,
  // while a new award holds no one and can only go by the roster.
  struct Case {
    const char* name;
    std::string list;
    const char* onEdit;  // the refusal of a PUT; nullptr when it is stored
    const char* onAdd;   // the refusal of a POST
  };
  // Ids are trimmed but compared with their case, so " stranger " is reported without blanks and
  // "ADA" does not find ada. The name in parentheses is the one that was sent, with its blanks
  // tidied (" Sam  Stranger " becomes "Sam Stranger"), and is left out when none was sent. With
  // two bad elements the first is reported.
  const Case cases[] = {
      {"a stranger alone", R"([{"facultyId":"stranger"}])",
       R"(faculty[0]: no person "stranger" on the roster; reload the page)",
       R"(faculty[0]: no person "stranger" on the roster; reload the page)"},
      {"a stranger among known people, with a name",
       fmt::format(
           R"([{},{{"facultyId":"stranger","facultyName":" Sam  Stranger ","role":"Co-PI"}}])",
           ada),
       R"(faculty[1]: no person "stranger" (Sam Stranger) on the roster; reload the page)",
       R"(faculty[1]: no person "stranger" (Sam Stranger) on the roster; reload the page)"},
      {"blanks around the id", R"([{"facultyId":" stranger "}])",
       R"(faculty[0]: no person "stranger" on the roster; reload the page)",
       R"(faculty[0]: no person "stranger" on the roster; reload the page)"},
      {"an id in another case", R"([{"facultyId":"ADA","facultyName":"Ada Lovelace"}])",
       R"(faculty[0]: no person "ADA" (Ada Lovelace) on the roster; reload the page)",
       R"(faculty[0]: no person "ADA" (Ada Lovelace) on the roster; reload the page)"},
      {"the same stranger twice", R"([{"facultyId":"stranger"},{"facultyId":"stranger"}])",
       R"(faculty[0]: no person "stranger" on the roster; reload the page)",
       R"(faculty[0]: no person "stranger" on the roster; reload the page)"},
      {"a person the award holds, deleted from the roster",
       fmt::format(R"([{},{{"facultyId":"gone","facultyName":"Gail Gone","role":"PI"}}])", ada),
       nullptr, R"(faculty[1]: no person "gone" (Gail Gone) on the roster; reload the page)"},
      {"that person with a new role",
       R"([{"facultyId":"gone","facultyName":"Gail Gone","role":"Co-PI"}])", nullptr,
       R"(faculty[0]: no person "gone" (Gail Gone) on the roster; reload the page)"},
  };
  FundedProject record = nsfRecord(1);
  // One linked person is on the roster and one is not, which is what separates an accepted edit
  // from a refused addition in the last rows.
  record.Faculty = {fundedLink("ada", "Ada Lovelace"), fundedLink("gone", "Gail Gone")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setLedger({record});
    // A new title travels with the list, so a refused list must also leave the title alone: the
    // request is stored whole or not at all.
    Reply edit = put(fmt::format(R"({{"id":"N1","title":"Renamed","faculty":{}}})", c.list));
    if (c.onEdit) {
      EXPECT_EQ(edit.status, 400);
      EXPECT_EQ(edit.body, std::string(c.onEdit) + "\n");
      EXPECT_TRUE(json::sameValue(stored("N1"), record));
    } else {
      EXPECT_EQ(edit.status, 200) << edit.body;
      EXPECT_EQ(stored("N1").Title, "Renamed");
    }
    // The addition is refused in all the rows, those whose edit is stored included, so the ledger
    // stays at one record.
    Reply add = post(fmt::format(R"({{"title":"Added","faculty":{}}})", c.list));
    EXPECT_EQ(add.status, 400);
    EXPECT_EQ(add.body, std::string(c.onAdd) + "\n");
    EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 1u);
  }
}

// One person twice in a people list is refused naming both places, whatever
// the roles, the blanks around the id or what lies between; nothing is stored
// by a PUT or a POST.
TEST_F(FundedProjectEdit, APersonListedTwiceIsRefusedByName) {
  // The later place comes first in the message and the place it repeats second, both counted from
  // 0.
  constexpr const char* kTwice1of0 = "faculty[1]: the person of faculty[0] is listed twice";
  struct Case {
    const char* name;
    const char* list;
    const char* onEdit;
    const char* onAdd;
  };
  // Ids are compared after trimming, so " ada " in fourth place repeats the ada in second place
  // and is reported as faculty[3] against faculty[1]. Whether a person is known is settled before
  // repeats: for "gone" the edit reports the repeat, since the award holds that person, while the
  // addition already stops at faculty[0] as unknown.
  const Case cases[] = {
      {"same role", R"([{"facultyId":"ada","role":"PI"},{"facultyId":"ada","role":"PI"}])",
       kTwice1of0, kTwice1of0},
      {"PI and Co-PI", R"([{"facultyId":"ada","role":"PI"},{"facultyId":"ada","role":"Co-PI"}])",
       kTwice1of0, kTwice1of0},
      {"with someone between",
       R"([{"facultyId":"alan","role":"PI"},{"facultyId":"ada","role":"PI"},)"
       R"({"facultyId":"grace"},{"facultyId":" ada ","role":"Co-PI"}])",
       "faculty[3]: the person of faculty[1] is listed twice",
       "faculty[3]: the person of faculty[1] is listed twice"},
      {"no role sent", R"([{"facultyId":"grace"},{"facultyId":"grace"}])", kTwice1of0,
       kTwice1of0},
      // A new award holds no one off the roster.
      {"a stored person off the roster",
       R"([{"facultyId":"gone","role":"PI"},{"facultyId":"gone","facultyName":"","role":"PI"}])",
       kTwice1of0, R"(faculty[0]: no person "gone" on the roster; reload the page)"},
  };
  FundedProject record = nsfRecord(1);
  record.Faculty = {fundedLink("ada", "Ada Lovelace"), fundedLink("gone", "Gail Gone")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding again keeps a wrongly stored list in one case from upsetting the ones after it.
    setLedger({record});
    Reply edit = put(fmt::format(R"({{"id":"N1","faculty":{}}})", c.list));
    EXPECT_EQ(edit.status, 400);
    EXPECT_EQ(edit.body, std::string(c.onEdit) + "\n");
    EXPECT_TRUE(json::sameValue(stored("N1"), record));
    Reply add = post(fmt::format(R"({{"title":"Added","faculty":{}}})", c.list));
    EXPECT_EQ(add.status, 400);
    EXPECT_EQ(add.body, std::string(c.onAdd) + "\n");
    EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), 1u);
  }
}

// An award is known by its title: an edit may not blank it, as an add may not.
TEST_F(FundedProjectEdit, ABlankTitleIsRefusedOnAnEditAsOnAnAdd) {
  const FundedProject record = nsfRecord(1);
  setLedger({record});
  // Empty and blank-only titles are treated alike, with the same message an addition gets. This
  // differs from a blank source, which an edit quietly ignores.
  for (const char* title : {"", "  "}) {
    Reply reply = put(fmt::format(R"({{"id":"N1","title":"{}"}})", title));
    EXPECT_EQ(reply.status, 400) << title;
    EXPECT_EQ(reply.body, "title required\n");
  }
  EXPECT_TRUE(json::sameValue(stored("N1"), record));
}

// Turns a link into JSON text so that whole lists can be compared with == and a failure prints
// readable links.
std::string encoded(const FundedProjectFacultyRole& link) { return json::encodeJSON(link); }

// Links the user did not touch stay exactly as stored, whoever they name: a
// roster person, someone deleted from the roster or never loaded, a link
// without a person id. The request sends the people list as the editor does:
// the untouched links as it got them, the changed person as the user set it.
TEST_F(FundedProjectEdit, AChangeKeepsEveryLinkItDidNotTouch) {
  // The fixed source person id is a field the user does not set by hand, so a link that is rebuilt
  // instead of kept would lose it and be noticed.
  auto link = [](std::string id, std::string name, std::string role, std::int64_t confidence,
                 std::string basis) {
    return FundedProjectFacultyRole{.FacultyID = std::move(id),
                                    .FacultyName = std::move(name),
                                    .Role = std::move(role),
                                    .Confidence = confidence,
                                    .MatchBasis = std::move(basis),
                                    .SourcePersonID = "src-7"};
  };
  // These links hold values that a newly added link would not keep: a confidence of 0, an empty
  // role, "co-pi" in lower case, and names that differ from the roster, such as "Alan T.". Any
  // tidying of an untouched link therefore shows up as a difference.
  const std::vector<std::pair<const char*, std::vector<FundedProjectFacultyRole>>> awards = {
      {"roster people",
       {link("ada", "Ada Lovelace", "PI", 97, "NSF PI"), link("alan", "Alan T.", "Co-PI", 80, "")}},
      {"a deleted PI",
       {link("gone", "Gail Gone", "PI", 99, "NSF PI"), link("ada", "Ada", "co-pi", 0, "x")}},
      {"people never loaded",
       {link("bay-1", "Bo Bay", "Principal Investigator", 96, "NIH"),
        link("bay-2", "Cy Bay", "", 90, "NIH")}},
      {"co-PIs only",
       {link("alan", "Alan Turing", "Co-PI", 99, "NSF"), link("gone", "Gail", "Co-I", 98, "")}},
      {"a link without an id",
       {link("", "Name Only", "PI", 60, "workbook"), link("ada", "Ada", "PI", 1, "")}},
  };
  for (const auto& [award, links] : awards) {
    // The bound is inclusive on purpose. With two links the rounds are 0 and 1, which remove the
    // first and the second person, and 2, which removes no one and adds Grace.
    for (std::size_t touched = 0; touched <= links.size(); ++touched) {
      // touched == size: the links sent back unchanged, plus Grace added.
      SCOPED_TRACE(std::string(award) + ", change " + std::to_string(touched));
      FundedProject record = nsfRecord(1);
      record.Faculty = links;
      setLedger({record});
      std::vector<std::string> body;
      for (std::size_t i = 0; i < links.size(); ++i) {
        if (i == touched) continue;  // this person removed
        body.push_back(encoded(links[i]));
      }
      if (touched == links.size()) body.push_back(R"({"facultyId":"grace","role":"Co-PI"})");
      Reply reply = put(fmt::format(R"({{"id":"N1","faculty":[{}]}})", fmt::join(body, ",")));
      ASSERT_EQ(reply.status, 200) << reply.body;
      std::vector<std::string> want;
      // The expected list keeps the stored order, so an edit that reordered the remaining links
      // would fail too.
      for (std::size_t i = 0; i < links.size(); ++i) {
        if (i != touched) want.push_back(encoded(links[i]));
      }
      // Grace is sent with an id and a role only. The rest is filled in as for a new link: the
      // roster name, a confidence of 100 and the user's basis, with no source person id.
      if (touched == links.size()) {
        want.push_back(encoded({.FacultyID = "grace",
                                .FacultyName = "Grace Hopper",
                                .Role = "Co-PI",
                                .Confidence = 100,
                                .MatchBasis = "User verified"}));
      }
      std::vector<std::string> got;
      // Read from the ledger and not from the reply, since it is the stored links that must
      // survive.
      for (const auto& l : stored("N1").Faculty) got.push_back(encoded(l));
      EXPECT_EQ(got, want);
    }
  }
}

// A link sent with its person id and role only leaves the stored link as it
// was; a new role for a stored person, on the roster or not, is the user's.
TEST_F(FundedProjectEdit, AStoredPersonKeepsTheLinkUntilTheRoleChanges) {
  // One person is known only through the award and the other has a stored name, "Ada L.", that
  // differs from the roster. Both differences show whether a link was kept or rebuilt.
  FundedProject record = nsfRecord(1);
  record.Faculty = {fundedLink("gone", "Gail Gone"), fundedLink("ada", "Ada L.")};
  setLedger({record});
  FundedProject p = replyProject(put(
      R"({"id":"N1","faculty":[{"facultyId":"gone","role":" PI "},{"facultyId":"ada","role":"PI","confidence":99}]})"));
  // A role with blanks around it still counts as the stored one, and sending the stored confidence
  // again is no change either. Ada keeps the name "Ada L." because her link was not rebuilt.
  EXPECT_TRUE(json::sameValue(p.Faculty, record.Faculty));
  // Builds on the result of the request before it. For one person the role changes, for the other
  // only the confidence, from 99 to 70.
  p = replyProject(put(
      R"({"id":"N1","faculty":[{"facultyId":"gone","role":"Co-PI"},{"facultyId":"ada","role":"PI","confidence":70}]})"));
  ASSERT_EQ(p.Faculty.size(), 2u);
  // The roster cannot supply a name here, so the rebuilt link keeps the stored one. No confidence
  // was sent, so it becomes 100.
  EXPECT_EQ(encoded(p.Faculty[0]), encoded({.FacultyID = "gone",
                                            .FacultyName = "Gail Gone",
                                            .Role = "Co-PI",
                                            .Confidence = 100,
                                            .MatchBasis = "User verified"}));
  // A changed confidence alone is enough to rebuild the link. Since ada is on the roster, her name
  // now becomes "Ada Lovelace", and the 70 that was sent is kept.
  EXPECT_EQ(encoded(p.Faculty[1]), encoded({.FacultyID = "ada",
                                            .FacultyName = "Ada Lovelace",
                                            .Role = "PI",
                                            .Confidence = 70,
                                            .MatchBasis = "User verified"}));
}

TEST_F(FundedProjectEdit, DeletingAnAutomaticRecordLeavesOneTombstone) {
  FundedProject manual = nsfRecord(9);
  manual.ID = "manual-1";
  manual.Manual = true;
  setLedger({nsfRecord(1), manual});
  // The id is trimmed before the lookup, so " N1 " removes N1; the second request then finds
  // nothing and gets a 404.
  EXPECT_EQ(deleteProject(" N1 ").body, "{\"ok\":true}\n");
  EXPECT_EQ(deleteProject("N1").status, 404);
  setLedger({nsfRecord(1)});  // a refresh brought it back
  EXPECT_EQ(deleteProject("N1").status, 200);
  // Seeding replaced the whole ledger, so this record is no longer there to delete and leaves no
  // key behind.
  EXPECT_EQ(deleteProject("manual-1").status, 404);
  // The key joins the source name in lower case and the award's identifier with a bar. Deleting
  // the same record again must not add a second copy.
  EXPECT_EQ(read([](const State& s) { return s.DeletedFundedProjectKeys; }),
            std::vector<std::string>{"nsf award search|N1"});
}

TEST_F(FundedProjectEdit, RejectingLinksRemovesThemAndRemembersEachOnce) {
  // A record with two links, so that rejecting one person can be told apart from rejecting the
  // last one.
  FundedProject shared = nihRecord(7);
  shared.Faculty.push_back(fundedLink("grace", "Grace Hopper"));
  setLedger({shared});

  // The reply returns the remembered key, made of source, award and person. The ids and the reason
  // are trimmed before they are used.
  Reply first = reject(R"({"projectId":"H7","facultyId":" grace ","reason":" wrong Grace "})");
  EXPECT_EQ(first.body, "{\"ok\":true,\"rejected\":\"nih reporter|H7|grace\"}\n");
  EXPECT_EQ(read([this](const State& s) { return find(s, "H7")->Faculty.size(); }), 1u);

  // A later edit links Grace again; rejecting her again adds no second entry.
  put(R"({"id":"H7","faculty":[{"facultyId":"alan"},{"facultyId":"grace"}]})");
  // Sent without a reason this time. The entry from the first rejection stays as it was, which is
  // why the checks below still find "wrong Grace".
  EXPECT_EQ(reject(R"({"projectId":"H7","facultyId":"grace"})").status, 200);
  // Alan is the last person linked, so this rejection takes the record out of the ledger as well.
  // It is remembered as a rejected match and not as a deleted project.
  EXPECT_EQ(reject(R"({"projectId":"H7","facultyId":"alan"})").status, 200);
  // All the checks run inside one read, so they look at the same state. The returned 0 has no
  // meaning.
  read([this](const State& s) {
    EXPECT_EQ(find(s, "H7"), nullptr) << "the last link gone, the record leaves";
    EXPECT_EQ(s.RejectedFundedProjectMatches.size(), 2u);
    EXPECT_EQ(s.RejectedFundedProjectMatches[0].Reason, "wrong Grace");
    EXPECT_EQ(s.RejectedFundedProjectMatches[0].FacultyName, "Grace Hopper");
    EXPECT_TRUE(s.DeletedFundedProjectKeys.empty());
    return 0;
  });
}

TEST_F(FundedProjectEdit, RejectionRefusals) {
  FundedProject manual = nsfRecord(2);
  manual.Manual = true;
  // Has neither an external id nor a usable award number; one made of blanks does not count.
  // Without either there is nothing lasting to remember a rejection by.
  FundedProject anonymous = nsfRecord(3);
  anonymous.SourceExternalID.clear();
  anonymous.AwardNumber = " ";
  setLedger({nsfRecord(1), manual, anonymous});
  struct Case {
    const char* body;
    int status;
    const char* text;
  };
  // A missing award and a missing link are both 404, told apart by their text. Records that exist
  // but cannot be rejected, manual ones and those without an identifier, are 400.
  const Case cases[] = {
      {R"({"projectId":"N9","facultyId":"ada"})", 404, "project not found\n"},
      {R"({"projectId":"N2","facultyId":"ada"})", 400,
       "manual projects should be edited instead of rejected\n"},
      {R"({"projectId":"N3","facultyId":"ada"})", 400,
       "source record has no stable external identifier\n"},
      {R"({"projectId":"N1","facultyId":"grace"})", 404, "faculty match not found on project\n"},
  };
  for (const Case& c : cases) {
    Reply reply = reject(c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, c.text) << c.body;
  }
  // A refused rejection must not be remembered, or it would count against a match that is still
  // linked.
  EXPECT_TRUE(read([](const State& s) { return s.RejectedFundedProjectMatches.empty(); }));
}

// Every edit kind, the removals of a record included: the ledger after a
// failed save is the ledger before it, in the same order.
TEST_F(FundedProjectEdit, FailedSaveAnswers500AndTakesTheEditBack) {
  // Two records are needed to see the order: when the removal of N1 is taken back, it must return
  // to its place before N2 and not to the end.
  setLedger({nsfRecord(1), nsfRecord(2)});
  // A full copy of the state, taken before any request, to compare with after the failures.
  const State before = read([](const State& s) { return s; });
  test_support::RefusedWrites refused(dir.path());
  // The expected 500s depend on the save failing. Where writes still go through, the edits would
  // succeed and the test would say nothing, so it is skipped.
  if (!refused.refusing()) GTEST_SKIP() << "the folder still accepts writes";
  EXPECT_EQ(put(R"({"id":"N1","title":"Lost"})").status, 500);
  EXPECT_EQ(deleteProject("N1").status, 500);
  EXPECT_EQ(post(R"({"title":"Lost"})").status, 500);
  // Ada is the only person on N1, so this rejection also drops the record; taking it back must
  // restore both the link and the award.
  EXPECT_EQ(reject(R"({"projectId":"N1","facultyId":"ada"})").status, 500);
  refused.lift();
  read([&](const State& s) {
    // Compares the whole list in memory, so a title left at "Lost", an extra record or a changed
    // order would fail. The two lists of remembered keys must be empty again too, or a failed
    // removal would still leave its mark.
    EXPECT_TRUE(json::sameValue(s.FundedProjects, before.FundedProjects));
    EXPECT_TRUE(s.DeletedFundedProjectKeys.empty());
    EXPECT_TRUE(s.RejectedFundedProjectMatches.empty());
    return 0;
  });
}

}  // namespace
}  // namespace orvanta

/*
 * Exercises the check of one stored opportunity against its current sources, from the inside out.
 * The first tests call the helpers directly: the overlay of fresh fields, the search for a
 * matching candidate or source row, and the tag rules. The VerifySources fixture then points the
 * outside services at a fake server and asks for a result without storing it. VerifyJob adds an
 * App to that fixture and runs the whole job on a thread of its own, so its tests touch app.state
 * under app.mu and wait for the job threads before they check what was written back.
 */
#include "refresh/verify.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/jobs.hpp"
#include "core/services.hpp"
#include "core/state_store.hpp"
#include "json/encode.hpp"
#include "refresh/opportunity_tags.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using fake::FakeReply;

// 2026-03-04 15:05:00 UTC, 09:05 in Chicago.
const TimePoint kNow = std::chrono::sys_days{std::chrono::March / 4 / 2026} + 15h + 5min;
// The instant of kNow as the records store it: 15:05 UTC less six hours is 09:05. Stamps are
// compared as text, so this and kNow must be changed together.
constexpr const char* kNowISO = "2026-03-04T09:05:00-06:00";
// Marks a stamp that nothing has touched. It has to differ from kNowISO, or a test could not tell
// a rewritten stamp from a kept one.
constexpr const char* kEarlier = "2026-01-02T08:00:00-06:00";
constexpr const char* kDetailPath = "/v1/api/fetchOpportunity";

// Polls until the condition holds and gives up with false after 60 seconds. The condition is tried
// before the time is looked at, so it runs at least once, and steady_clock keeps the limit real
// while the project clock is fixed.
bool waitFor(const std::function<bool()>& condition) {
  auto end = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A stored NSF opportunity as the last refresh left it, with the user's marks
// and a match result.
Opportunity storedOpportunity() {
  Opportunity o;
  o.ID = "gg-350123";
  o.Title = "Quantum Leap";
  o.Sponsor = "U.S. National Science Foundation";
  o.Agency = "U.S. National Science Foundation";
  o.SourceClass = "Federal";
  o.OpportunityType = "Grant";
  o.Number = "NSF 26-501";
  o.Status = "Open";
  o.Synopsis = "Supports quantum research.";
  // detailReply lists "Nonprofits" instead, so a confirmed reply changes this field even when
  // nothing material has moved. UnchangedSourceKeepsMatchingAsItWas depends on that difference.
  o.Eligibility = "Public institutions";
  o.PostedDate = "2026-01-05";
  o.FullDeadline = "2026-04-15";
  o.Rolling = true;
  o.AwardFloor = 100'000;
  o.AwardCeiling = 500'000;
  // The ExternalID is what the Grants.gov request is made from, and a reply whose id is another
  // number is refused, so it has to stay equal to the id in the replies below.
  o.SourceRefs = {SourceRef{.Source = "Grants.gov",
                            .SourceClass = "Federal",
                            .URL = "https://grants.example/detail/350123",
                            .ExternalID = "350123",
                            .RetrievedAt = kEarlier}};
  o.DuplicateCount = 1;
  o.MatchScore = 71;
  o.Matches = {FacultyMatch{}};
  o.FirstSeen = kEarlier;
  o.LastSeen = kEarlier;
  o.ChangedAt = kEarlier;
  // Any text that is not empty will do here: a material change shows itself by clearing it.
  o.MatchFingerprint = "fp-1";
  o.Priority = true;
  o.PriorityAt = kEarlier;
  o.Tags = {"quantum"};
  return o;
}

// The Grants.gov detail reply for 350123 with the given award ceiling; the
// other members agree with storedOpportunity.
std::string detailReply(const char* ceiling) {
  // The ceiling is spliced in between two raw literals: the first ends with the opening quote of
  // the JSON string and the second starts with its closing quote. Pass bare digits, such as
  // 750000.
  return std::string(R"({"errorcode":0,"msg":"ok","data":{"id":350123,
    "opportunityNumber":"NSF 26-501","opportunityTitle":"Quantum Leap","owningAgencyCode":"NSF",
    "synopsis":{"agencyName":"U.S. National Science Foundation",
      "synopsisDesc":"<p>Supports quantum research.</p>","responseDateDesc":"April 15, 2026",
      "postingDate":"Jan 05, 2026 12:00:00 AM EST","awardCeiling":")") +
         ceiling + R"(","awardFloor":"100000","expectedNumberOfAwards":"12",
      "applicantTypes":[{"description":"Nonprofits"}],
      "fundingInstruments":[{"description":"Grant"}]}}})";
}

// The same listing as live replies write it: the grants contact in
// synopsis.agencyName, the agency in agencyDetails, the close date (moved to
// May 1) in responseDate and free text in responseDateDesc.
constexpr const char* kLiveDetailReply = R"({"errorcode":0,"msg":"ok","data":{"id":350123,
    "opportunityNumber":"NSF 26-501","opportunityTitle":"Quantum Leap","owningAgencyCode":"NSF",
    "synopsis":{"agencyName":"Pat Example\nProgram Officer",
      "agencyDetails":{"code":"NSF","agencyName":"U.S. National Science Foundation"},
      "synopsisDesc":"<p>Supports quantum research.</p>",
      "responseDate":"May 01, 2026 12:00:00 AM EDT","responseDateDesc":"See the solicitation.",
      "postingDate":"Jan 05, 2026 12:00:00 AM EST","awardCeiling":"500000"}}})";

// The deadline here is the stored one, 2026-04-15, and the page names no agency, yet the record
// verified from it ends up with the agency "NSF".
constexpr const char* kNSFPage = R"(<html><body><h1>Quantum Leap</h1>
<p>NSF 26-501</p><p>Full Proposal Deadline(s): April 15, 2026</p></body></html>)";

// ---- the overlay

TEST(ApplyVerifiedOpportunityData, OnlyDeadlinesCeilingStatusAndMatchedContentAreMaterial) {
  // LastSeen and ChangedAt are stamped from the project clock, so it must stand still for them to
  // equal kNowISO.
  clock::setFixed(kNow);
  struct Case {
    const char* name;
    std::function<void(Opportunity&)> change;
    bool material;
  };
  const Case cases[] = {
      {"eligibility", [](Opportunity& o) { o.Eligibility = "Anyone"; }, false},
      {"award floor", [](Opportunity& o) { o.AwardFloor = 5; }, false},
      {"posted date", [](Opportunity& o) { o.PostedDate = "2026-02-01"; }, false},
      {"expected awards", [](Opportunity& o) { o.ExpectedAwards = 9; }, false},
      {"full deadline", [](Opportunity& o) { o.FullDeadline = "2026-05-01"; }, true},
      {"preliminary deadline", [](Opportunity& o) { o.PreliminaryDeadline = "2026-03-20"; }, true},
      {"award ceiling", [](Opportunity& o) { o.AwardCeiling = 750'000; }, true},
      {"status", [](Opportunity& o) { o.Status = "Closed"; }, true},
      {"synopsis (read by matching)", [](Opportunity& o) { o.Synopsis = "New scope."; }, true},
      {"directorate (read by matching)", [](Opportunity& o) { o.Directorate = "CISE"; }, true},
  };
  // Both records are built anew for each case. The source is blank but for one field, so the
  // outcome can be laid to that field alone: a ceiling of 750,000 over the stored 500,000 is
  // material, an award floor of 5 over 100,000 is not.
  for (const Case& c : cases) {
    Opportunity dst = storedOpportunity();
    Opportunity src;
    c.change(src);
    EXPECT_EQ(applyVerifiedOpportunityData(dst, src), c.material) << c.name;
    EXPECT_EQ(dst.ChangedAt, c.material ? kNowISO : kEarlier) << c.name;
    EXPECT_EQ(dst.MatchFingerprint, c.material ? "" : "fp-1") << c.name;
    // LastSeen moves in either case, since it tells that the source was read and not that
    // something changed.
    EXPECT_EQ(dst.LastSeen, kNowISO) << c.name;
  }
  // There is no fixture here to put the clock back, and later tests share it. The checks above are
  // EXPECTs, which do not return early, so this line is still reached after a failure.
  clock::clearFixed();
}

// Spaces, zero and false in the source all count as "not given" and leave the stored value alone.
// Identity, first-seen time, user marks, match results and verification fields stay with the
// stored record even when the source fills them in.
TEST(ApplyVerifiedOpportunityData, BlanksNeverEraseAndUserMembersStay) {
  Opportunity dst = storedOpportunity();
  Opportunity src;
  src.ID = "nsf-other";
  src.Title = "   ";
  src.AwardCeiling = 0;
  src.Rolling = false;
  src.FirstSeen = kNowISO;
  src.Priority = false;
  src.Tags = {"other"};
  src.MatchScore = 3;
  src.VerificationStatus = "VERIFIED";
  src.Synopsis = " Supports quantum research. ";  // not blank: stored as sent
  // The first reference is a copy of the stored one and the second is new, so the merged list has
  // two entries, not three, and DuplicateCount follows it from 1 to 2.
  src.SourceRefs = {
      dst.SourceRefs.front(),
      SourceRef{.Source = "NSF", .URL = "https://nsf.example/funding/26-501", .RetrievedAt = ""}};

  applyVerifiedOpportunityData(dst, src);

  EXPECT_EQ(dst.ID, "gg-350123");
  EXPECT_EQ(dst.Title, "Quantum Leap");
  EXPECT_EQ(dst.AwardCeiling, 500'000);
  EXPECT_TRUE(dst.Rolling);
  EXPECT_EQ(dst.Synopsis, " Supports quantum research. ");
  EXPECT_EQ(dst.FirstSeen, kEarlier);
  EXPECT_TRUE(dst.Priority);
  EXPECT_EQ(dst.PriorityAt, kEarlier);
  EXPECT_EQ(dst.Tags, List<std::string>({"quantum"}));
  EXPECT_EQ(dst.MatchScore, 71);
  EXPECT_EQ(dst.Matches.size(), 1u);
  EXPECT_EQ(dst.VerificationStatus, "");
  ASSERT_EQ(dst.SourceRefs.size(), 2u);
  EXPECT_EQ(dst.SourceRefs[1].Source, "NSF");
  EXPECT_EQ(dst.DuplicateCount, 2);
}

// ---- finding the record and the row that stand for a target

TEST(NormalizeURL, KeepsSchemeHostAndPathLowerCased) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"query, fragment, user and closing slashes go", " HTTPS://me@Host.Example:8080/A/B//?q=1#f ",
       "https://host.example:8080/a/b"},
      {"host only", "http://host.example/", "http://host.example"},
      {"no host: trimmed, slashes gone, case kept", " Host.Example/Path/ ", "Host.Example/Path"},
      {"not a URL", "http://bad host/", "http://bad host"},
      {"empty", "  ", ""},
  };
  // In the first case the port stays while "me@", the query, the fragment and both closing slashes
  // go. Text that does not parse as a URL with a host is only trimmed, which is why
  // "Host.Example/Path" keeps its capitals.
  for (const Case& c : cases) EXPECT_EQ(normalizeURL(c.in), c.want) << c.name;
}

TEST(BestVerificationCandidate, NumberOrURLFirstThenTheFusionTest) {
  Opportunity target = storedOpportunity();
  target.URL = "https://funder.example/calls/q?x=1";

  // Keeps the title and sponsor of the target but shares no number, URL or reference with it, so
  // nothing except the fusion test can pair the two.
  Opportunity sameTitle = target;  // the fusion would call it the same
  sameTitle.Number.clear();
  sameTitle.URL = "https://elsewhere.example/q";
  sameTitle.SourceRefs = {};
  // "nsf26-501" has to equal the target's "NSF 26-501", so case and the space are ignored when
  // numbers are compared.
  Opportunity sameNumber;
  sameNumber.Title = "Other words";
  sameNumber.Number = "nsf26-501";
  Opportunity refURL;
  refURL.Title = "Other words";
  refURL.SourceRefs = {SourceRef{.URL = "HTTPS://funder.example/calls/q/"}};
  Opportunity unrelated;
  unrelated.Title = "Ocean floor mapping";
  unrelated.Sponsor = "Another Foundation";

  // The fusion match stands first and still loses to the shared number behind it. The result is a
  // pointer into the vector passed in, so the vector must outlive it and must not grow meanwhile.
  std::vector<Opportunity> byNumber = {sameTitle, sameNumber};
  EXPECT_EQ(bestVerificationCandidate(target, byNumber), &byNumber[1]);
  // Number and URL rank alike: both later entries qualify and the earlier one is taken.
  std::vector<Opportunity> byRef = {unrelated, refURL, sameNumber};
  EXPECT_EQ(bestVerificationCandidate(target, byRef), &byRef[1]);
  std::vector<Opportunity> byFusion = {unrelated, sameTitle};
  EXPECT_EQ(bestVerificationCandidate(target, byFusion), &byFusion[1]);
  std::vector<Opportunity> none = {unrelated};
  EXPECT_EQ(bestVerificationCandidate(target, none), nullptr);
}

TEST(SourceHealthForOpportunity, NameIgnoringCaseThenTheSiteHost) {
  Opportunity target;
  target.Sponsor = "Simons Foundation";
  target.URL = "https://www.funder.example/calls/1";
  target.SourceRefs = {SourceRef{.Source = " Funder Direct "}};
  const std::vector<SourceHealth> rows = {
      {.ID = "a", .Name = "Other", .URL = "https://other.example/"},
      {.ID = "b", .Name = "funder direct", .URL = "https://x.example/"},
      {.ID = "c", .Name = "Elsewhere", .URL = "https://WWW.Funder.Example/funding"},
  };
  // Row "c" has the target's host, but the reference name, trimmed and compared without case,
  // finds row "b" first.
  EXPECT_EQ(sourceHealthForOpportunity(target, rows)->ID, "b");

  target.SourceRefs = {};
  EXPECT_EQ(sourceHealthForOpportunity(target, rows)->ID, "c");

  // The whole host has to agree. A longer host that merely begins with the row's host is a
  // different site.
  target.URL = "https://www.funder.example.evil/";
  EXPECT_EQ(sourceHealthForOpportunity(target, rows), nullptr);
  target.URL = "";
  EXPECT_EQ(sourceHealthForOpportunity(target, rows), nullptr);
}

TEST(NormalizeOpportunityTags, TheUserTagRules) {
  // Runs of spaces shrink to one, and the two spellings that differ only in case become one tag in
  // the form seen first. The result comes back sorted.
  EXPECT_EQ(normalizeOpportunityTags({"  Grant   writing ", "grant writing", "AI"}),
            (std::vector<std::string>{"AI", "Grant writing"}));
  // Tags are cut at 64 bytes, not characters, which is why the next check needs a character of
  // three bytes: 62 + 3 is 65, one too many.
  EXPECT_EQ(normalizeOpportunityTags({std::string(70, 'x')}),
            (std::vector<std::string>{std::string(64, 'x')}));
  // 62 letters and a three-byte character: the character does not fit whole.
  EXPECT_EQ(normalizeOpportunityTags({std::string(62, 'x') + "€"}),
            (std::vector<std::string>{std::string(62, 'x')}));
}

// ---- asking the sources, against a fake of every outside service

class VerifySources : public testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(kNow);
    // All three services share one fake origin, so a test's "NSF page" is simply a path on this
    // server. The origins are process-wide settings and have to be reset in TearDown.
    for (Service s : {Service::GrantsApi, Service::GrantsWeb, Service::NsfWeb}) {
      setServiceOriginForTesting(s, server.origin());
    }
  }
  void TearDown() override {
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // Runs in the calling thread and returns the result without storing it. A new Fetcher per call
  // keeps one verification from leaving anything in the fetcher for the next.
  VerificationResult verify(const Opportunity& target, const std::vector<SourceHealth>& rows = {}) {
    Fetcher fetcher;
    return verifyOneOpportunity(fetcher, target, rows);
  }

  fake::FakeServer server;
};

TEST_F(VerifySources, TwoAnsweringGrantsGovReferencesGiveOneNote) {
  server.on("POST", kDetailPath, FakeReply::json(detailReply("750000")));
  Opportunity target = storedOpportunity();
  target.SourceRefs.push_back(SourceRef{.Source = "grants.gov xml", .ExternalID = " 350123 "});
  target.SourceRefs.push_back(SourceRef{.Source = "Grants.gov", .ExternalID = "  "});  // not asked

  VerificationResult r = verify(target);

  ASSERT_TRUE(r.verified());
  // The padded id counts as usable and the blank one does not, so three references besides their
  // order give two requests. Their notes are equal and are written once.
  EXPECT_EQ(server.count("POST", kDetailPath), 2u);
  EXPECT_EQ(r.notes, "Grants.gov detail API verified · source fields updated");
  EXPECT_EQ(r.record.ID, "gg-350123");
  EXPECT_EQ(r.record.AwardCeiling, 750'000);
  EXPECT_EQ(r.record.ExpectedAwards, 12);
  EXPECT_EQ(r.record.Eligibility, "Nonprofits");
}

TEST_F(VerifySources, LiveDetailReplyMovesTheDeadlineAndKeepsTheAgency) {
  server.on("POST", kDetailPath, FakeReply::json(kLiveDetailReply));

  VerificationResult r = verify(storedOpportunity());

  ASSERT_TRUE(r.verified());
  EXPECT_EQ(r.notes, "Grants.gov detail API verified · source fields updated");
  // The reply says midnight EDT on May 1, and the day is taken as written with no shift of zone.
  // The free text in responseDateDesc must not get in its way.
  EXPECT_EQ(r.record.FullDeadline, "2026-05-01");
  EXPECT_EQ(r.record.Sponsor, "U.S. National Science Foundation");
  EXPECT_EQ(r.record.Agency, "U.S. National Science Foundation");
}

TEST_F(VerifySources, FailedGrantsGovAndAParsedNSFPageVerify) {
  server.on("POST", kDetailPath, FakeReply::json("{}", 500));
  server.get("/funding/opportunities/quantum-leap", FakeReply::text(kNSFPage));
  Opportunity target = storedOpportunity();
  target.URL = server.url("/funding/opportunities/quantum-leap");

  VerificationResult r = verify(target);

  ASSERT_TRUE(r.verified());
  // A failed source does not end the run. Its reason stays in the notes, in the order the sources
  // were asked, and one confirming source is enough.
  EXPECT_EQ(r.notes, "Grants.gov: HTTP 500 · NSF detail page verified · source fields updated");
  EXPECT_EQ(r.record.Agency, "NSF");
}

TEST_F(VerifySources, OnlyPagesWhoseHostIsTheNSFSiteAreAsked) {
  fake::FakeServer elsewhere;
  elsewhere.get("/go", FakeReply::text(kNSFPage));
  Opportunity target = storedOpportunity();
  // Without references there is no Grants.gov request, so the URL alone decides whether anything
  // is asked.
  target.SourceRefs = {};
  // The NSF site's host and port appear in the text, but the page is elsewhere.
  target.URL = elsewhere.url("/go?next=") + server.origin();

  VerificationResult r = verify(target);

  EXPECT_FALSE(r.verified());
  EXPECT_EQ(elsewhere.requests().size(), 0u);
  EXPECT_EQ(r.notes, "");
  EXPECT_EQ(r.error->text(), kNotConfirmed);
  // A result that is not verified carries an empty record, so callers must test verified() before
  // they use it.
  EXPECT_EQ(r.record.ID, "");
}

TEST_F(VerifySources, DirectSourceOutcomes) {
  Opportunity target;
  target.ID = "direct-1";
  target.Title = "Quantum Leap";
  target.Sponsor = "Funder Direct";
  target.URL = server.url("/calls/quantum/");
  const std::vector<SourceHealth> rows = {{.ID = "funder",
                                           .Name = "Funder Direct",
                                           .Class = "Foundation",
                                           .URL = server.url("/calls")}};

  // The steps below share one server and register /calls again with a new reply each time. The row
  // is found through its name, which equals the target's sponsor.
  server.get("/calls", FakeReply::text("down", 503));
  VerificationResult failed = verify(target, rows);
  EXPECT_FALSE(failed.verified());
  EXPECT_EQ(failed.notes, "Funder Direct: HTTP 503");

  server.get("/calls", FakeReply::text("<p>There are no open calls.</p>"));
  EXPECT_EQ(verify(target, rows).notes,
            "Funder Direct: source checked but this opportunity was not found in the current "
            "catalog (Source explicitly reports no current open cycle)");

  // The catalogue links to two calls with pages of their own, and only the second has the target's
  // title. Its address also equals the target's URL once the closing slash there is dropped.
  server.get("/calls", FakeReply::text(R"(<a href="/calls/other">Other funding opportunity</a>
    <a href="/calls/quantum">Quantum Leap funding opportunity</a>)"));
  server.get("/calls/other", FakeReply::text("<h1>Ocean Floor</h1><p>Due April 1, 2026</p>"));
  server.get("/calls/quantum", FakeReply::text("<h1>Quantum Leap</h1><p>Due April 20, 2026</p>"));
  VerificationResult confirmed = verify(target, rows);
  ASSERT_TRUE(confirmed.verified());
  EXPECT_EQ(confirmed.notes, "Funder Direct current catalog verified · source fields updated");
  EXPECT_EQ(confirmed.record.FullDeadline, "2026-04-20");

  // Name and URL are the same as before. The ID alone marks this row as a full catalogue and keeps
  // it from being fetched.
  const std::vector<SourceHealth> fullCatalog = {
      {.ID = "grantsgov", .Name = "Funder Direct", .URL = server.url("/calls")}};
  // Drops the requests of the earlier steps, so that the zero below speaks for the last call
  // alone.
  server.clearRequests();
  EXPECT_EQ(verify(target, fullCatalog).notes, "");
  EXPECT_EQ(server.requests().size(), 0u) << "the full catalogues are not collected again";
}

// ---- the job

class VerifyJob : public VerifySources {
 protected:
  void SetUp() override {
    // The base goes first: clock and service origins must be in place before a job can start.
    VerifySources::SetUp();
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    app.state.Opportunities = {storedOpportunity()};
  }
  void TearDown() override {
    // A job thread still running would use app after its destruction and would see the service
    // origins change under it, so the wait comes before everything else.
    EXPECT_TRUE(waitForJobThreads(60s));
    VerifySources::TearDown();
  }

  bool finished() {
    std::shared_lock lock(app.mu);
    return !app.progress.Running;
  }
  // Returns a copy, which can be read after the lock is gone. It takes app.mu itself, so it must
  // not be called by a thread that already holds the lock.
  Opportunity stored() {
    std::shared_lock lock(app.mu);
    return app.state.Opportunities.front();
  }

  // Declared before app and therefore destroyed after it, so the folder outlasts the App that
  // writes there.
  test_support::TempDir dir;
  App app;
};

TEST_F(VerifyJob, RefusesBlankUnknownOrBusy) {
  EXPECT_FALSE(startVerifyOpportunity(app, "   "));
  // An ID has to match in full; one extra letter makes it unknown.
  EXPECT_FALSE(startVerifyOpportunity(app, "gg-350123x"));
  // No job has started yet, so the flag can be set without the lock. It makes the app look busy
  // and turns away even the valid ID.
  app.progress.Running = true;
  EXPECT_FALSE(startVerifyOpportunity(app, "gg-350123"));
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(VerifyJob, MaterialChangeIsWrittenBackAroundTheUsersLatestMarks) {
  FakeReply held = FakeReply::json(detailReply("750000"));
  // The server takes the request but withholds the answer until release(), which leaves a certain
  // moment in which the job is under way.
  held.held = true;
  server.on("POST", kDetailPath, held);

  ASSERT_TRUE(startVerifyOpportunity(app, "  gg-350123 "));
  {
    // Nothing is waited for before these checks, so the job's first progress must be in place when
    // startVerifyOpportunity returns. The block ends the lock before the record is edited.
    std::shared_lock lock(app.mu);
    EXPECT_TRUE(app.progress.Running);
    EXPECT_EQ(app.progress.Stage, "Verify opportunity");
    EXPECT_EQ(app.progress.Detail, "Checking current source for Quantum Leap");
    EXPECT_EQ(app.progress.Percent, 5);
    EXPECT_TRUE(app.progress.CanCancel);
  }
  // The user edits the marks while the sources are asked.
  ASSERT_TRUE(server.waitForRequests(1, 60s));
  {
    // The request has arrived, so the job is already working from the record as it was. These
    // edits survive only if the write-back takes the marks from the record now in the state.
    std::unique_lock lock(app.mu);
    Opportunity& o = app.state.Opportunities.front();
    o.Priority = false;
    o.PriorityAt.clear();
    o.CountdownPinned = true;
    o.CountdownPinnedAt = kNowISO;
    o.Tags = {"AI", "quantum"};
  }
  server.release();
  ASSERT_TRUE(waitFor([this] { return finished(); }));
  // Running can turn false a little before the thread itself ends, so both are waited for.
  ASSERT_TRUE(waitForJobThreads(60s));

  Opportunity o = stored();
  EXPECT_EQ(o.AwardCeiling, 750'000);
  EXPECT_EQ(o.VerificationStatus, "VERIFIED");
  EXPECT_EQ(o.VerifiedAt, kNowISO);
  EXPECT_EQ(o.VerificationMessage, "Grants.gov detail API verified · source fields updated");
  EXPECT_EQ(o.ChangedAt, kNowISO);
  EXPECT_EQ(o.MatchFingerprint, "");
  EXPECT_FALSE(o.Priority);
  EXPECT_EQ(o.PriorityAt, "");
  EXPECT_TRUE(o.CountdownPinned);
  EXPECT_EQ(o.Tags, List<std::string>({"AI", "quantum"}));

  // Taken only after stored() has returned, because one thread must not lock a shared_mutex it
  // already holds.
  std::shared_lock lock(app.mu);
  // The job marks matching as due and leaves the run to the user.
  EXPECT_TRUE(app.state.MatchingPending);
  EXPECT_EQ(app.state.MatchingPendingReason, "verified opportunity changed");
  EXPECT_FALSE(app.progress.Running);
  EXPECT_EQ(app.progress.Percent, 100);
  EXPECT_EQ(app.progress.Stage, "Complete");
  EXPECT_EQ(app.progress.Detail,
            "Opportunity verified and updated · matching was not run automatically");
  EXPECT_EQ(app.progress.Error, "");
  EXPECT_NE(test_support::readFile(dir / "state.json").find("\"verificationStatus\":\"VERIFIED\""),
            std::string::npos);
}

TEST_F(VerifyJob, UnchangedSourceKeepsMatchingAsItWas) {
  server.on("POST", kDetailPath, FakeReply::json(detailReply("500000")));

  ASSERT_TRUE(startVerifyOpportunity(app, "gg-350123"));
  ASSERT_TRUE(waitForJobThreads(60s));

  Opportunity o = stored();
  EXPECT_EQ(o.VerificationMessage, "Grants.gov detail API verified · no material changes detected");
  // Eligibility went from "Public institutions" to "Nonprofits" and was stored, yet the change
  // time and the fingerprint below stay, as that field is not material.
  EXPECT_EQ(o.Eligibility, "Nonprofits");
  EXPECT_EQ(o.ChangedAt, kEarlier);
  EXPECT_EQ(o.MatchFingerprint, "fp-1");
  std::shared_lock lock(app.mu);
  EXPECT_FALSE(app.state.MatchingPending);
  EXPECT_EQ(app.progress.Detail, "Opportunity verified — no material source changes");
}

// A reply that does not carry the listing asked for confirms nothing: the
// record keeps every field and mark it had, with "CHECK NEEDED" and the reason.
TEST_F(VerifyJob, NothingConfirmedMeansCheckNeeded) {
  FakeReply cut = FakeReply::json(detailReply("750000"));
  cut.cutAfter = 40;
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    const char* note;  // after "Grants.gov: "; its start before "*"
  };
  // Several of these come with status 200, which by itself confirms nothing. In the 429 case the
  // second reply would verify the record, so a retry would show up as "VERIFIED" and fail the
  // test.
  const Case cases[] = {
      {"api error", {FakeReply::json(R"({"errorcode":7})")}, "api error 7"},
      {"200 with an empty body", {FakeReply::json("")}, "decode JSON*"},
      {"{}", {FakeReply::json("{}")}, "Grants.gov answered without data"},
      {"data null",
       {FakeReply::json(R"({"errorcode":0,"data":null})")},
       "Grants.gov answered without data"},
      {"data without the listing",
       {FakeReply::json(R"({"errorcode":0,"data":{"synopsis":{"synopsisDesc":""}}})")},
       "Grants.gov answered without the opportunity's title"},
      {"another listing",
       {FakeReply::json(R"({"errorcode":0,"data":{"id":350124,"opportunityTitle":"Other",
         "synopsis":{"synopsisDesc":"Another call."}}})")},
       "Grants.gov answered for opportunity 350124, not 350123"},
      {"HTML in place of JSON",
       {FakeReply::text("<html><body>Maintenance</body></html>")},
       "decode JSON*"},
      {"cut mid-way", {cut}, "*"},
      {"500", {FakeReply::json("{}", 500)}, "HTTP 500"},
      {"429 (no retry)",
       {FakeReply::json("{}", 429), FakeReply::json(detailReply("750000"))},
       "HTTP 429"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The run before has left its verification fields and progress behind, so the record is put
      // back for each case. The pin stands for a user mark that a failed check must keep.
      std::unique_lock lock(app.mu);
      app.state.Opportunities = {storedOpportunity()};
      app.state.Opportunities.front().CountdownPinned = true;
      app.state.MatchingPending = false;
    }
    server.onSequence("POST", kDetailPath, c.replies);

    ASSERT_TRUE(startVerifyOpportunity(app, "gg-350123"));
    ASSERT_TRUE(waitForJobThreads(60s));

    Opportunity o = stored();
    EXPECT_EQ(o.VerificationStatus, "CHECK NEEDED");
    EXPECT_EQ(o.VerifiedAt, kNowISO);
    std::string note = c.note;
    const bool prefix = note.ends_with('*');
    if (prefix) note.pop_back();
    const std::string reason = "could not confirm this opportunity from its current source";
    EXPECT_TRUE(o.VerificationMessage.starts_with("Grants.gov: " + note)) << o.VerificationMessage;
    EXPECT_TRUE(o.VerificationMessage.ends_with(" · " + reason)) << o.VerificationMessage;
    if (!prefix) EXPECT_EQ(o.VerificationMessage, "Grants.gov: " + note + " · " + reason);
    // The expected record is the stored one with just the three verification fields copied over.
    // Comparing the JSON of both catches a change in any other field it writes, without naming
    // them one by one.
    Opportunity before = storedOpportunity();
    before.CountdownPinned = true;
    before.VerificationStatus = o.VerificationStatus;
    before.VerifiedAt = o.VerifiedAt;
    before.VerificationMessage = o.VerificationMessage;
    EXPECT_EQ(json::encodeJSON(o), json::encodeJSON(before));
    // The lock ends with the loop body, before the next round takes it exclusively.
    std::shared_lock lock(app.mu);
    EXPECT_EQ(app.progress.Stage, "Verification completed with warning");
    EXPECT_EQ(app.progress.Error, reason);
    EXPECT_EQ(app.progress.Detail,
              "Could not fully verify opportunity — see opportunity verification status");
    EXPECT_EQ(app.progress.Percent, 100);
    EXPECT_FALSE(app.state.MatchingPending);
  }
}

TEST_F(VerifyJob, RecordDeletedDuringTheRunIsNotWritten) {
  FakeReply held = FakeReply::json(detailReply("750000"));
  held.held = true;
  server.on("POST", kDetailPath, held);
  ASSERT_TRUE(startVerifyOpportunity(app, "gg-350123"));
  ASSERT_TRUE(server.waitForRequests(1, 60s));
  {
    // Swaps the whole list while the answer is held back, so the job finds no record with its ID
    // when it comes to write.
    std::unique_lock lock(app.mu);
    app.state.Opportunities = {Opportunity{.ID = "other"}};
  }
  server.release();
  ASSERT_TRUE(waitForJobThreads(60s));

  std::shared_lock lock(app.mu);
  EXPECT_EQ(app.state.Opportunities.front().VerificationStatus, "");
  EXPECT_FALSE(app.state.MatchingPending);
  // The source did confirm the listing, so the job ends normally and without a warning, though
  // there was nothing left to update.
  EXPECT_EQ(app.progress.Stage, "Complete");
}

}  // namespace
}  // namespace orvanta

/*
 * Exercises how reports of one funding opportunity from several sources become a single record.
 * canonicalizeProgress takes a list, fuses records that match by number, URL or title, sorts the
 * result and reports progress; mergeOpportunity folds one record into another, mergeRefs unites
 * reference lists, and sameOpportunity judges a single pair. The record that came first keeps its
 * ID, while its text may come from a preferred source. The builders give one opportunity as an NSF
 * page and as two Grants.gov records, with gaps and conflicts placed so that the origin of a
 * merged value can be told.
 */
#include "refresh/fusion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "refresh/opportunity.hpp"

namespace orvanta {
namespace {

// Merging stamps LastSeen with the current time and judges whether a deadline has passed, so the
// clock is pinned. The pinned time does not belong to the fixture object: TearDown must release
// it, or later tests would run at that moment.
class Fusion : public ::testing::Test {
 protected:
  void SetUp() override { clock::setFixed(*parseRFC3339("2026-03-07T08:00:00-06:00")); }
  void TearDown() override { clock::clearFixed(); }
};

SourceRef ref(std::string source, std::string url, std::string externalID = "") {
  return SourceRef{std::move(source), "Federal", std::move(url), std::move(externalID), "t0"};
}

// One call as three streams report it.
Opportunity nsfPage() {
  // Deadline, eligibility and award amounts stay unset, so that a merge has gaps to fill from the
  // Grants.gov records.
  Opportunity o;
  o.ID = "nsf-page";
  o.Title = "Quantum Leap Challenge Institutes";
  o.Sponsor = "U.S. National Science Foundation";
  o.Agency = "NSF";
  o.Number = "NSF 24-570";
  o.URL = "https://nsf.gov/funding/qlci";
  o.Synopsis = "Page synopsis";
  o.OpportunityType = "Program Solicitation";
  o.Directorate = "MPS";
  o.SourceRefs = {ref("NSF Direct", "https://nsf.gov/funding/qlci", "NSF 24-570")};
  return o;
}

Opportunity grantsGovHit() {
  // Title and URL do not match those of the page. The number is what joins them: "24-570" and "NSF
  // 24-570" both reduce to "24570".
  Opportunity o;
  o.ID = "gg-1";
  o.Title = "QLCI";
  o.Sponsor = "National Science Foundation";
  o.Number = "24-570";
  o.URL = "https://grants.gov/search-results-detail/1";
  o.Synopsis = "Hit synopsis";
  o.OpportunityType = "Grant / Cooperative Agreement";
  o.FullDeadline = "2026-06-01";
  o.AwardCeiling = 5000000;
  o.SourceRefs = {ref("Grants.gov search2 catalog", o.URL, "1")};
  return o;
}

Opportunity grantsGovDetail() {
  // ID, URL and external ID equal those of the hit, so the source name alone keeps the two
  // references distinct when they are united.
  Opportunity o = grantsGovHit();
  o.Synopsis = "Detail synopsis";
  o.Eligibility = "Universities";
  o.SourceRefs = {ref("Grants.gov", o.URL, "1")};
  return o;
}

TEST_F(Fusion, ThreeStreamsInAnyOrderMakeOneRecord) {
  std::array<Opportunity, 3> raws = {nsfPage(), grantsGovHit(), grantsGovDetail()};
  // next_permutation returns false when it wraps round to sorted order, so the loop has to start
  // from there. Comparing by ID treats the two gg-1 records as equal, and the page therefore
  // stands last, then in the middle, then first.
  std::sort(raws.begin(), raws.end(), [](auto& a, auto& b) { return a.ID < b.ID; });
  do {
    const std::string order = raws[0].ID + "," + raws[1].ID + "," + raws[2].ID;
    const auto out = canonicalizeProgress({raws.begin(), raws.end()});
    ASSERT_EQ(out.size(), 1u) << order;
    const Opportunity& o = out[0];
    // The ID follows whichever record came first, yet title, URL and synopsis come from the page
    // in each order. The deadline and ceiling come from Grants.gov, and the eligibility from its
    // detail record.
    EXPECT_EQ(o.ID, raws[0].ID) << order;
    EXPECT_EQ(o.SourceRefs.size(), 3u) << order;
    EXPECT_EQ(o.DuplicateCount, 3) << order;
    EXPECT_EQ(o.DuplicateReason, kReasonSameNumber) << order;
    EXPECT_EQ(o.Title, "Quantum Leap Challenge Institutes") << order;
    EXPECT_EQ(o.URL, "https://nsf.gov/funding/qlci") << order;
    EXPECT_EQ(o.Synopsis, "Page synopsis") << order;
    EXPECT_EQ(o.OpportunityType, "Program Solicitation") << order;
    EXPECT_EQ(o.Directorate, "MPS") << order;
    EXPECT_EQ(o.FullDeadline, "2026-06-01") << order;
    EXPECT_EQ(o.Eligibility, "Universities") << order;
    EXPECT_EQ(o.AwardCeiling, 5000000) << order;
  } while (std::next_permutation(raws.begin(), raws.end(),
                                 [](auto& a, auto& b) { return a.ID < b.ID; }));
}

TEST_F(Fusion, PreferSourceIsDecidedBeforeReferencesAreUnited) {
  // Once united, both records would hold the NSF page's reference; the
  // incoming page must still win.
  Opportunity kept = grantsGovHit();
  mergeOpportunity(kept, nsfPage(), kReasonSameNumber);
  EXPECT_EQ(kept.Title, "Quantum Leap Challenge Institutes");
  EXPECT_EQ(kept.ID, "gg-1");
  // Winning on source replaces the title, but neither the ID nor a sponsor name the kept record
  // already has.
  EXPECT_EQ(kept.Sponsor, "National Science Foundation");

  Opportunity page = nsfPage();
  mergeOpportunity(page, grantsGovHit(), kReasonSameNumber);
  EXPECT_EQ(page.Title, "Quantum Leap Challenge Institutes");
  EXPECT_EQ(page.Synopsis, "Page synopsis");

  EXPECT_EQ(sourcePriority(Opportunity{}), 0);
  Opportunity full;
  // The source that gives the 4 stands second, so the priority cannot be read from the first
  // reference alone.
  full.SourceRefs = {ref("Other", ""), ref("NSF Full Catalog", "")};
  EXPECT_EQ(sourcePriority(full), 4);
}

TEST_F(Fusion, MergeFillsGapsWidensAmountsAndKeepsTheFirstReason) {
  Opportunity kept;
  kept.PreliminaryRequired = true;
  kept.Status = "Open";
  kept.SourceRefs = {ref("A", "https://a")};
  Opportunity in;
  in.Number = "X-1";
  in.FullDeadline = "2026-05-01";
  in.PreliminaryDeadline = "";
  in.PreliminaryType = "Letter of Intent";
  in.NextActionDate = "2026-04-01";
  in.NextActionLabel = "Full proposal";
  in.Rolling = true;
  in.Status = "Closed";
  in.SourceRefs = {ref("A", "https://a"), ref("B", "https://b")};
  mergeOpportunity(kept, in, kReasonSameURL);
  EXPECT_EQ(kept.Number, "X-1");
  EXPECT_EQ(kept.FullDeadline, "2026-05-01");
  // The preliminary trio travels together, even when it clears the flag.
  EXPECT_FALSE(kept.PreliminaryRequired);
  EXPECT_EQ(kept.PreliminaryType, "Letter of Intent");
  EXPECT_EQ(kept.NextActionDate, "2026-04-01");
  EXPECT_EQ(kept.NextActionLabel, "Full proposal");
  EXPECT_TRUE(kept.Rolling);
  EXPECT_EQ(kept.Status, "Open");
  // Reference A is on both sides and is held once, so A and B give 2.
  EXPECT_EQ(kept.DuplicateCount, 2);
  EXPECT_EQ(kept.DuplicateReason, kReasonSameURL);
  EXPECT_EQ(kept.LastSeen, "2026-03-07T08:00:00-06:00");

  // The first merge filled the blank deadline with 2026-05-01. Now that the field holds a value, a
  // later date from another live record does not replace it.
  Opportunity later;
  later.FullDeadline = "2027-01-01";
  later.SourceRefs = {ref("C", "https://c")};
  mergeOpportunity(kept, later, kReasonTitleMatch);
  EXPECT_EQ(kept.FullDeadline, "2026-05-01");
  EXPECT_EQ(kept.DuplicateReason, kReasonSameURL);
  EXPECT_EQ(kept.DuplicateCount, 3);
}

TEST_F(Fusion, LiveDuplicateReopensAKeptClosedRecord) {
  struct Case {
    const char* name;
    bool historical;
    const char* status;
    const char* deadline;
  };
  // Each case closes the kept record in one way; the third does it with a deadline before the
  // pinned date of 2026-03-07. The page is the preferred source over the hit, so status and
  // deadline have to follow which record is live, not which source ranks higher.
  for (const Case& c : {Case{"historical", true, "posted", "2026-06-01"},
                        Case{"closed status", false, "Closed", "2026-06-01"},
                        Case{"past deadline", false, "posted", "2025-01-15"}}) {
    Opportunity kept = nsfPage();
    kept.Historical = c.historical;
    kept.Status = c.status;
    kept.FullDeadline = c.deadline;
    Opportunity live = grantsGovHit();
    live.Status = "posted";
    mergeOpportunity(kept, live, "number");
    EXPECT_FALSE(kept.Historical) << c.name;
    EXPECT_EQ(kept.Status, "posted") << c.name;
    EXPECT_EQ(kept.FullDeadline, "2026-06-01") << c.name;
    EXPECT_EQ(kept.ID, "nsf-page") << c.name << ": identity stays";
  }
  // A closed duplicate never closes a live record.
  Opportunity kept = grantsGovHit();
  Opportunity closed = nsfPage();
  closed.Status = "Closed";
  closed.FullDeadline = "2025-01-15";
  mergeOpportunity(kept, closed, "number");
  EXPECT_EQ(kept.FullDeadline, "2026-06-01");
  // The status was blank before the merge, and "Closed" still does not fill it, although other
  // blank fields are filled from an incoming record.
  EXPECT_EQ(kept.Status, "");
}

TEST_F(Fusion, MergeAmounts) {
  struct Case {
    const char* name;
    std::int64_t keptFloor, inFloor, wantFloor;
    std::int64_t keptCeiling, inCeiling, wantCeiling;
  };
  // The floor becomes the smallest positive value and the ceiling the largest. Floors 100 and 50
  // give 50, and ceilings 300 and 200 give 300. A plain minimum would be wrong for the floor: a
  // kept 0 would block the incoming 50, and an incoming 0 or -5 would wipe out 100.
  const Case cases[] = {
      {"floor_from_zero", 0, 50, 50, 0, 100, 100},
      {"floor_smaller_wins", 100, 50, 50, 300, 200, 300},
      {"floor_larger_ignored", 50, 100, 50, 200, 300, 300},
      {"floor_zero_ignored", 100, 0, 100, 0, 0, 0},
      {"floor_negative_ignored", 100, -5, 100, 10, -20, 10},
  };
  for (const auto& c : cases) {
    Opportunity kept;
    kept.AwardFloor = c.keptFloor;
    kept.AwardCeiling = c.keptCeiling;
    // ProgramFunding widens by the same rule as the ceiling, so it shares those columns.
    kept.ProgramFunding = c.keptCeiling;
    Opportunity in;
    in.AwardFloor = c.inFloor;
    in.AwardCeiling = c.inCeiling;
    in.ProgramFunding = c.inCeiling;
    mergeOpportunity(kept, in, kReasonSameNumber);
    EXPECT_EQ(kept.AwardFloor, c.wantFloor) << c.name;
    EXPECT_EQ(kept.AwardCeiling, c.wantCeiling) << c.name;
    EXPECT_EQ(kept.ProgramFunding, c.wantCeiling) << c.name;
  }
}

TEST(MergeRefs, ExactTripleOnceInFirstSeenOrder) {
  // The list already kept is cleared of repeats too, so its second "u1" goes. The last reference
  // on each side would read "a|b|c" if the parts were joined with a bar; both must survive, so the
  // parts have to be compared separately. An external ID of "7" is enough to make another
  // reference.
  const List<SourceRef> kept = {ref("A", "u1"), ref("A", "u1"), ref("a|b", "c")};
  const List<SourceRef> in = {ref("B", "u2"), ref("A", "u1"), ref("A", "u1", "7"), ref("a", "b|c")};
  const List<SourceRef> merged = mergeRefs(kept, in);
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  for (const auto& r : merged) got.emplace_back(r.Source, r.URL, r.ExternalID);
  const decltype(got) want = {
      {"A", "u1", ""}, {"a|b", "c", ""}, {"B", "u2", ""}, {"A", "u1", "7"}, {"a", "b|c", ""}};
  EXPECT_EQ(got, want);
}

TEST_F(Fusion, DuplicateCountIsAtLeastOne) {
  Opportunity a;
  a.Title = "Ocean Sensing Prize";
  a.URL = "https://acme.org/p";
  // A reference with neither source nor URL yields no key to count, so two merged records would
  // show 0 without the lower bound. The records fuse on their shared URL.
  a.SourceRefs = {ref("", "")};
  Opportunity b = a;
  const auto out = canonicalizeProgress({a, b});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].DuplicateCount, 1);
}

TEST_F(Fusion, NumbersDecideBeforeTitles) {
  auto numbered = [](std::string number, std::string url) {
    Opportunity o = nsfPage();
    o.Number = std::move(number);
    o.URL = std::move(url);
    o.SourceRefs = {ref("NSF Direct", o.URL)};
    return o;
  };
  Opportunity numberless = nsfPage();
  numberless.Number.clear();
  numberless.URL = "https://nsf.gov/other";
  // Identical titles with different numbers stay apart, also after a
  // number-less copy joined the first one.
  auto out = canonicalizeProgress({numbered("NSF 24-1", "https://nsf.gov/a"), numberless,
                                   numbered("24-2", "https://nsf.gov/b")});
  // The copy without a number shares no URL with the others and joins the first record by title.
  // That group still carries 241, so the record numbered 242 is kept out despite its identical
  // title.
  EXPECT_EQ(out.size(), 2u);
  // Different numbers and the same page fuse on the URL.
  out = canonicalizeProgress(
      {numbered("NSF 24-1", "https://nsf.gov/a/"), numbered("24-2", "HTTPS://nsf.gov/a?x=1")});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].DuplicateReason, kReasonSameURL);
}

TEST_F(Fusion, RecordsWithoutSponsorFuseOnlyOnNumberOrURL) {
  // With no sponsor there is no family to search for a like title, so identical titles stay two
  // records until both are given the same URL.
  Opportunity a;
  a.Title = "Ocean Sensing Prize";
  Opportunity b = a;
  EXPECT_EQ(canonicalizeProgress({a, b}).size(), 2u);
  b.URL = a.URL = "https://x.org/p";
  EXPECT_EQ(canonicalizeProgress({a, b}).size(), 1u);
}

TEST_F(Fusion, ProgressEveryTwentyFiveAndAfterTheLast) {
  struct Case {
    const char* name;
    int count;
    std::vector<int> blanks;  // 1-based input positions with a blank title
    std::vector<std::array<std::int64_t, 3>> want;
  };
  // The three values are inputs handled, inputs in total and records held so far. A blank title is
  // dropped before the report, so position 25 makes no call, 50 reports 49 records, and a blank in
  // last place means no closing call. A caller cannot count on seeing the first value reach the
  // second.
  const Case cases[] = {
      {"thirty", 30, {}, {{25, 30, 25}, {30, 30, 30}}},
      {"blank_skips_its_calls", 52, {25, 52}, {{50, 52, 49}}},
  };
  for (const auto& c : cases) {
    std::vector<Opportunity> raw(c.count);
    for (int i = 0; i < c.count; ++i) {
      // Distinct numbers keep these similar titles from fusing, so the third value falls behind
      // the first through blank titles alone.
      raw[i].Number = "N-" + std::to_string(i);
      const bool blank = std::find(c.blanks.begin(), c.blanks.end(), i + 1) != c.blanks.end();
      raw[i].Title = blank ? " \t " : "Call " + std::to_string(i);
    }
    std::vector<std::array<std::int64_t, 3>> calls;
    const auto out = canonicalizeProgress(raw, [&](std::int64_t k, std::int64_t n, std::int64_t m) {
      calls.push_back({k, n, m});
    });
    EXPECT_EQ(calls, c.want) << c.name;
    EXPECT_EQ(out.size(), c.count - c.blanks.size()) << c.name;
  }
}

TEST_F(Fusion, SortsByNextActionThenScoreStably) {
  auto rec = [](std::string id, std::string next, std::int64_t score) {
    Opportunity o;
    o.ID = id;
    o.Title = "Call " + id;
    o.Number = id;
    o.NextActionDate = std::move(next);
    o.MatchScore = score;
    return o;
  };
  // Dates ascend, and a past date still comes first even with score 0. Within 2026-04-01 the
  // scores descend, 90, 90, 10, and the equal ones keep their input order. "TBD" cannot be read as
  // a date and goes to the end with the undated record, where 99 stands before 50.
  const auto out = canonicalizeProgress({
      rec("undated", "", 99),
      rec("may", "2026-05-01", 99),
      rec("apr-low", "2026-04-01", 10),
      rec("unreadable", "TBD", 50),
      rec("apr-high-1", "2026-04-01", 90),
      rec("past", "2026-03-01", 0),
      rec("apr-high-2", "2026-04-01", 90),
  });
  std::vector<std::string> ids;
  for (const auto& o : out) ids.push_back(o.ID);
  const std::vector<std::string> want = {"past", "apr-high-1", "apr-high-2", "apr-low",
                                         "may",  "undated",    "unreadable"};
  EXPECT_EQ(ids, want);
}

// Two numbers settle the matter by themselves; the URL and then the title are tried when a number
// is absent. This is stricter than canonicalizeProgress on one page with two numbers, and looser
// on sponsors, since two blank ones count as one family here.
TEST(SameOpportunity, PairwiseRules) {
  auto rec = [](std::string sponsor, std::string title, std::string number, std::string url,
                std::string deadline = "") {
    Opportunity o;
    o.Sponsor = std::move(sponsor);
    o.Title = std::move(title);
    o.Number = std::move(number);
    o.URL = std::move(url);
    o.FullDeadline = std::move(deadline);
    return o;
  };
  const Opportunity base = rec("NSF", "Quantum Networks", "NSF 24-570", "https://nsf.gov/a");
  struct Case {
    const char* name;
    Opportunity a, b;
    bool same;
    std::string_view reason;
  };
  // "?x=1" reduces to an empty key, so it does not match a blank URL. A title match also needs
  // agreeing deadlines: one day apart is enough to refuse it, while two blank ones agree. Networks
  // against Sensors shares 1 token of 5, or 0.2, far below the threshold. A refused pair carries
  // an empty reason.
  const Case cases[] = {
      {"same_number", base, rec("Other", "Zzz", "24-570", ""), true, kReasonSameNumber},
      {"other_number_same_url",
       base,
       rec("NSF", "Quantum Networks", "24-571", "https://nsf.gov/a"),
       false,
       {}},
      {"url_when_one_number", base, rec("Other", "Zzz", "", " HTTPS://NSF.gov/a/ "), true,
       kReasonSameURL},
      {"blank_urls_name_no_page", rec("A", "One", "", " "), rec("B", "Two", "", "?x=1"), false, {}},
      {"title_in_family", base, rec("National Science Foundation", "quantum networks", "", ""),
       true, kReasonTitleMatch},
      {"title_other_deadline",
       rec("NSF", "Quantum Networks", "", "", "2026-01-01"),
       rec("NSF", "Quantum Networks", "", "", "2026-01-02"),
       false,
       {}},
      {"title_other_family",
       rec("NSF", "Quantum Networks", "", ""),
       rec("Sloan", "Quantum Networks", "", ""),
       false,
       {}},
      {"no_sponsors_are_one_family", rec("", "Quantum Networks", "", ""),
       rec("", "Quantum networks", "", ""), true, kReasonTitleMatch},
      {"titles_too_far_apart",
       rec("NSF", "Quantum Networks", "", ""),
       rec("NSF", "Quantum Sensors", "", ""),
       false,
       {}},
  };
  for (const auto& c : cases) {
    const SameOpportunity got = sameOpportunity(c.a, c.b);
    EXPECT_EQ(got.same, c.same) << c.name;
    EXPECT_EQ(got.reason, c.reason) << c.name;
  }
}

}  // namespace
}  // namespace orvanta

/*
 * Pins how the ledger of funded projects is put together: two records of one award are merged, a
 * refresh is laid over the stored ledger, rejected links and other sources are filtered out, and
 * the result is sorted. Records are built in memory by small helpers, and links and fiscal years
 * are flattened to strings, so one comparison covers both content and order. The last test covers
 * the status cards kept for each source in the app state.
 */
#include "funding/ledger_merge.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/app.hpp"
#include "funding/funded_project_key.hpp"
#include "funding/funded_sources.hpp"
#include "funding/ledger_filters.hpp"

namespace orvanta {
namespace {

using namespace std::chrono;

FundedProjectFacultyRole link(std::string id, std::string name, std::string role, int confidence,
                              std::string basis = "") {
  return {.FacultyID = std::move(id),
          .FacultyName = std::move(name),
          .Role = std::move(role),
          .Confidence = confidence,
          .MatchBasis = std::move(basis)};
}

// Builds a record whose ID and source id share one external id, so two calls with the same
// argument stand for the same award. The ID is built first because the external id is moved from
// afterwards.
FundedProject nsf(std::string externalID, std::int64_t amount = 0) {
  FundedProject p;
  p.ID = "award-nsf-" + externalID;
  p.Source = "NSF Award Search";
  p.SourceExternalID = std::move(externalID);
  p.AwardAmount = amount;
  return p;
}

// Writes each link as id/role/confidence and a space, in list order, so a link without an id
// starts with the slash.
std::string linksOf(const FundedProject& p) {
  std::string out;
  for (const auto& l : p.Faculty)
    out += l.FacultyID + "/" + l.Role + "/" + std::to_string(l.Confidence) + " ";
  return out;
}

std::string yearsOf(const FundedProject& p) {
  std::string out;
  for (const auto& y : p.FiscalAmounts)
    out += std::to_string(y.FiscalYear) + ":" + std::to_string(y.Amount) + " ";
  return out;
}

// Spaces around a role and its letter case do not count, and a blank role still ranks 1, level
// with a plain investigator.
TEST(FundedRoleRank, PrincipalOverCoPIOverOthers) {
  struct Case {
    const char* role;
    int want;
  } cases[] = {{" PI ", 3},
               {"Principal Investigator", 3},
               {"Co-Principal Investigator", 3},
               {"Co-PI", 2},
               {"co principal", 2},
               {"Investigator", 1},
               {"Project Lead", 1},
               {"", 1}};
  for (const Case& c : cases) EXPECT_EQ(fundedRoleRank(c.role), c.want) << c.role;
}

// The longer title and abstract, the larger amount, the earlier start and the later end win, and
// an empty sponsor is filled in. The status stays that of the kept record, though the second one
// says Completed.
TEST(LedgerMerge, DuplicateRecordIsEnrichedByTheSecond) {
  FundedProject kept = nsf("1", 100);
  kept.Title = "Flood study";
  kept.Abstract = "short";
  kept.StartDate = "2024-07-01";
  kept.EndDate = "2026-06-30";
  kept.Status = "Active";
  // The entry with year 0 is dropped in the merge, as is the second record's 2026 with amount 0.
  // For 2025 the larger of 50 and 70 stays, and the years come out ascending.
  kept.FiscalAmounts = {{2025, 50}, {0, 900}};
  // f2 gains the second record's link by confidence, 100 over 99. f1 is level at 100, so the role
  // decides and PI replaces Co-PI.
  kept.Faculty = {link("f2", "B", "Investigator", 99), link("f1", "A", "Co-PI", 100)};
  FundedProject other = nsf("1", 250);
  other.Title = "Coastal flood study";
  other.Abstract = "a longer abstract";
  other.Sponsor = "NSF";
  other.StartDate = "2024-01-01";
  other.EndDate = "2027-06-30";
  other.Status = "Completed";
  other.AtQRU = true;
  other.FiscalAmounts = {{2025, 70}, {2026, 0}, {2024, 10}};
  other.Faculty = {link("f2", "B", "PI", 100), link("f1", "A", "PI", 100), link("", "", "PI", 100),
                   link("", "Ann  Lee", "PI", 90)};

  FundedProject merged = mergeDuplicateFundedProjectRecord(kept, other);
  EXPECT_EQ(merged.Title, "Coastal flood study");
  EXPECT_EQ(merged.Abstract, "a longer abstract");
  EXPECT_EQ(merged.Sponsor, "NSF");
  EXPECT_EQ(merged.AwardAmount, 250);
  EXPECT_EQ(merged.StartDate, "2024-01-01");
  EXPECT_EQ(merged.EndDate, "2027-06-30");
  EXPECT_EQ(merged.Status, "Active");
  EXPECT_TRUE(merged.AtQRU);
  EXPECT_EQ(yearsOf(merged), "2024:10 2025:70 ");
  // Keyed by id, else by normalised name; a link with neither goes.
  EXPECT_EQ(linksOf(merged), "/PI/90 f1/PI/100 f2/PI/100 ");
  EXPECT_EQ(merged.Faculty[0].FacultyName, "Ann  Lee");
}

// Confidence is compared first, so an Investigator at 100 beats a PI at 99. Only at equal
// confidence does the role's rank decide, and at equal rank the first link stays.
TEST(LedgerMerge, LinkMergeKeepsTheStrongerLink) {
  struct Case {
    const char* name;
    FundedProjectFacultyRole first, second;
    const char* want;
  } cases[] = {
      {"higher confidence", link("f", "", "Investigator", 100), link("f", "", "PI", 99),
       "f/Investigator/100 "},
      {"PI over Co-PI", link("f", "", "Co-PI", 99), link("f", "", "PI", 99), "f/PI/99 "},
      {"Co-PI over Investigator", link("f", "", "Co-PI", 99), link("f", "", "Investigator", 99),
       "f/Co-PI/99 "},
      {"equal stays first", link("f", "", "PI", 99), link("f", "", "Principal Investigator", 99),
       "f/PI/99 "},
  };
  for (const Case& c : cases) {
    FundedProject p;
    p.Faculty = mergeFundedLinks({c.first, c.second});
    EXPECT_EQ(linksOf(p), c.want) << c.name;
  }
}

// With no usable year coming in, the list is not touched, not even its own unusable entries. One
// usable year, 2023 with 7, makes the merge clean the list, and both old entries go.
TEST(LedgerMerge, FiscalYearsWithoutAPositiveAmountLeaveTheListAlone) {
  List<FiscalAmount> years = {{2024, 0}, {0, 5}};
  mergeFiscalAmounts(years, {years.begin(), years.end()});
  EXPECT_EQ(years.size(), 2u);
  mergeFiscalAmounts(years, {{2024, 0}, {0, 5}, {2023, 7}});
  ASSERT_EQ(years.size(), 1u);
  EXPECT_EQ(years[0].FiscalYear, 2023);
}

TEST(LedgerMerge, LowerAmountIsRetainedWithTheNoteOnce) {
  std::vector<FundedProject> ledger = {nsf("7", 150000)};
  ledger[0].LatestFYAmount = 40000;
  // The second pass starts from a ledger that already holds the note, which shows that the note is
  // not appended again. The fresh record brings no latest-year amount, so the stored 40000 has to
  // survive both passes.
  for (int refresh = 0; refresh < 2; ++refresh) {
    FundedProject fresh = nsf("7", 120000);
    ledger = mergeFundedProjectRefresh(ledger, {fresh}, {});
    ASSERT_EQ(ledger.size(), 1u);
  }
  EXPECT_EQ(ledger[0].AwardAmount, 150000);
  EXPECT_EQ(ledger[0].LatestFYAmount, 40000);
  EXPECT_EQ(ledger[0].Notes, kRetainedAmountNote);

  // Fiscal years alone never add the note.
  FundedProject old = nsf("8", 10);
  old.FiscalAmounts = {{2024, 5}};
  FundedProject fresh = nsf("8", 10);
  // Changes the fresh record in place from the old one. The amounts are equal at 10, so only the
  // missing year is carried over.
  stabilizeFundedProjectAmounts(fresh, old);
  EXPECT_EQ(yearsOf(fresh), "2024:5 ");
  EXPECT_EQ(fresh.Notes, "");
}

// On an edited record the title, amount, links and notes stay as the user left them, even against
// a different source value. The verification time and the fiscal years still come from the fresh
// record.
TEST(LedgerMerge, UserEditsWinWhileSourceFieldsFollowTheSource) {
  FundedProject edited = nsf("9", 500);
  edited.Title = "My title";
  edited.UserEdited = true;
  edited.Notes = "checked";
  edited.CreatedAt = "2024-01-01T00:00:00Z";
  edited.Faculty = {link("f1", "A", "PI", 100, "User verified")};
  edited.SourceVerifiedAt = "2024-01-01T00:00:00Z";
  FundedProject fresh = nsf("9", 100);
  fresh.Title = "Source title";
  fresh.SourceVerifiedAt = "2025-02-02T00:00:00Z";
  fresh.FiscalAmounts = {{2025, 100}};
  fresh.Faculty = {link("f2", "B", "PI", 100)};

  auto merged = mergeFundedProjectRefresh({edited}, {fresh}, {});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].Title, "My title");
  EXPECT_EQ(merged[0].AwardAmount, 500);
  EXPECT_EQ(linksOf(merged[0]), "f1/PI/100 ");
  EXPECT_EQ(merged[0].Notes, "checked");
  EXPECT_TRUE(merged[0].UserEdited);
  EXPECT_EQ(merged[0].CreatedAt, "2024-01-01T00:00:00Z");
  EXPECT_EQ(merged[0].SourceVerifiedAt, "2025-02-02T00:00:00Z");
  EXPECT_EQ(yearsOf(merged[0]), "2025:100 ");
}

TEST(LedgerMerge, TombstonesPriorRecordsAndManualRecords) {
  FundedProject tombstoned = nsf("1", 10);
  // Copied from the tombstoned record, so it shares its source key; it survives the deletion
  // because it is manual.
  FundedProject manual = tombstoned;
  manual.ID = "manual-award-x";
  manual.Manual = true;
  // Neither this record nor withProfile is in the fresh batch. This one goes, as its link rests on
  // a name match alone, while the other stays through its source person id.
  FundedProject nameOnly = nsf("2", 10);
  nameOnly.Faculty = {
      link("f1", "A", "PI", 100, "NSF recipient institution + exact imported roster name")};
  FundedProject withProfile = nsf("3", 10);
  withProfile.Faculty = {link("f1", "A", "PI", 100)};
  withProfile.Faculty[0].SourcePersonID = "778";
  KeySet deleted = {fundedProjectSourceKey(tombstoned)};
  auto merged = mergeFundedProjectRefresh({manual, nameOnly, withProfile},
                                          {nsf("4", 5), tombstoned}, deleted);
  std::string ids;
  for (const auto& p : merged) ids += p.ID + " ";
  // Fresh first, then surviving prior records by first-seen key, then manual ones.
  EXPECT_EQ(ids, "award-nsf-4 award-nsf-3 manual-award-x ");
}

TEST(LedgerMerge, DurableIdentityMarks) {
  // Applies one change to a record with a plain PI link, which is not durable by itself, so each
  // result below comes from that change alone.
  auto with = [](auto change) {
    FundedProject p = nsf("1");
    p.Faculty = {link("f1", "A", "PI", 100)};
    change(p);
    return fundedProjectHasDurableIdentity(p);
  };
  EXPECT_FALSE(with([](FundedProject&) {}));
  EXPECT_TRUE(with([](FundedProject& p) { p.Manual = true; }));
  EXPECT_TRUE(with([](FundedProject& p) { p.UserEdited = true; }));
  EXPECT_TRUE(with([](FundedProject& p) { p.Source = "QRU / Partner Verified Award Evidence"; }));
  EXPECT_TRUE(with([](FundedProject& p) { p.Faculty[0].SourceEmail = "a@x.edu"; }));
  // A person id of spaces counts as empty.
  EXPECT_FALSE(with([](FundedProject& p) { p.Faculty[0].SourcePersonID = "  "; }));
  EXPECT_TRUE(with([](FundedProject& p) {
    p.Faculty[0].MatchBasis =
        "NSF QRU recipient + exact roster name + QRU SPA workbook corroboration";
  }));
  EXPECT_TRUE(with([](FundedProject& p) {
    p.Faculty[0].MatchBasis = "QRU recipient + exact roster full name";
  }));
}

TEST(LedgerFilters, RejectedLinksLeaveAndRecordsWithoutLinksStay) {
  State state;
  state.RejectedFundedProjectMatches = {
      {.Source = " nsf award search", .SourceExternalID = "1 ", .FacultyID = "f1"},
      {.Source = "NSF Award Search", .SourceExternalID = "", .FacultyID = "f2"},
  };
  // Source and award id are trimmed and the source is lowercased for the key. The second entry has
  // no award id and yields no key.
  KeySet rejected = rejectedFundedMatchSet(state);
  EXPECT_EQ(rejected, (KeySet{"nsf award search|1|f1"}));

  FundedProject onlyRejected = nsf("1");
  onlyRejected.Faculty = {link("f1", "A", "PI", 100)};
  // Without an external id the award number takes its place in the key, so the rejection of f1
  // still matches here.
  FundedProject partly = nsf("");
  partly.AwardNumber = "1";
  partly.Faculty = {link("f1", "A", "PI", 100), link("f3", "C", "PI", 100)};
  FundedProject noLinks = nsf("1");
  // A record that loses its last link through a rejection is dropped, while one that had no links
  // to begin with is kept.
  auto kept = applyRejectedFundedMatches({onlyRejected, partly, noLinks}, rejected);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(linksOf(kept[0]), "f3/PI/100 ");
  EXPECT_TRUE(kept[1].Faculty.empty());
}

TEST(LedgerFilters, SourceFiltersPriorOnWarningAndStats) {
  FundedProject a = nsf("1", 100);
  a.Faculty = {link("f1", "A", "PI", 100), link("f2", "B", "PI", 100)};
  FundedProject b = nsf("2", 50);
  b.Faculty = {link("f1", "A", "PI", 100), link(" ", "C", "PI", 100)};
  FundedProject manual = nsf("3", 7);
  manual.Manual = true;
  FundedProject nih = nsf("4", 9);
  nih.Source = "NIH RePORTER";
  std::vector<FundedProject> prior = {a, b, manual, nih};

  EXPECT_EQ(projectsFromSource(prior, " nsf AWARD search ").size(), 3u);
  // The fresh record 2 wins with 60 over the stored 50, and the stored record 1 is added after it.
  // The manual record and the one from the other source are not carried over.
  auto kept = preservePriorSourceOnWarning(prior, {nsf("2", 60)}, "NSF Award Search");
  std::string ids;
  for (const auto& p : kept) ids += p.ID + ":" + std::to_string(p.AwardAmount) + " ";
  EXPECT_EQ(ids, "award-nsf-2:60 award-nsf-1:100 ");

  // The manual record counts here: 100 + 50 + 7 = 157. f1 appears on two records but is one
  // person, and the link with a blank id adds nobody.
  SourceFundedStats stats = sourceFundedStats(prior, "NSF Award Search");
  EXPECT_EQ(stats.records, 3);
  EXPECT_EQ(stats.people, 2);
  EXPECT_EQ(stats.amount, 157);
}

TEST(LedgerOrder, ActiveTestAndStableOrder) {
  // The end date tests depend on today, so the clock is held at midnight of 15 June 2026. One day
  // back is midnight of the 14th, which makes the 14th the earliest end date still active.
  clock::setFixed(sys_days{year{2026} / June / 15});
  auto active = [](std::string status, std::string end) {
    FundedProject p;
    p.Status = std::move(status);
    p.EndDate = std::move(end);
    return fundedProjectActive(p);
  };
  EXPECT_FALSE(active("Inactive", "2030-01-01"));
  EXPECT_FALSE(active("Not Active", ""));
  EXPECT_TRUE(active(" Current ", ""));
  // A status that says active or inactive outranks the end date, in both directions; the date
  // decides when the status is blank.
  EXPECT_TRUE(active("ACTIVE", "2001-01-01"));
  EXPECT_TRUE(active("", "2026-06-14"));  // not earlier than a day ago
  EXPECT_FALSE(active("", "2026-06-13"));
  EXPECT_FALSE(active("Closed", "not a date"));
  // End dates beyond the nanosecond clock's 1677-2262 still decide.
  EXPECT_TRUE(active("", "9999-12-31"));
  EXPECT_TRUE(active("", "2290-03-31"));
  EXPECT_FALSE(active("", "1600-01-01"));
  EXPECT_FALSE(active("", "0001-01-01"));
  EXPECT_FALSE(active("", "0000-01-01"));

  auto record = [](std::string title, std::int64_t amount, std::string status) {
    FundedProject p;
    p.Title = std::move(title);
    p.AwardAmount = amount;
    p.Status = std::move(status);
    return p;
  };
  // Active records come first, then larger amounts, so a with 9 still follows z with 5. Records b
  // and c tie on both and keep their input order.
  std::vector<FundedProject> ledger = {record("b", 5, "Completed"), record("z", 5, "Active"),
                                       record("a", 9, "Inactive"), record("c", 5, "Completed"),
                                       record("y", 8, "Active")};
  sortFundedProjectsLedgerOrder(ledger);
  std::string titles;
  for (const auto& p : ledger) titles += p.Title;
  EXPECT_EQ(titles, "yzabc");
  // The fixed time is shared by the whole process and would reach later tests if left set.
  clock::clearFixed();
}

TEST(FundedSourceCards, SettersChangeOnlyTheCardWithExactlyThatID) {
  App app;
  app.state.FundedProjectSources = {{.ID = "NSF-AWARDS", .Status = "OK", .Count = 3},
                                    {.ID = "nih-reporter", .Count = 1},
                                    {.ID = "nih-reporter", .Count = 2, .ConsecutiveFailures = 1}};
  // The id differs from the known card's in letter case, so this call sets no card. It still
  // brings the stored list to one card for each known source: the uppercase card's count and
  // status are lost and the two nih-reporter cards become one.
  setFundedProjectSource(app, "NSF-AWARDS", "OK", "x", 9);
  ASSERT_EQ(app.state.FundedProjectSources.size(), 2u);
  EXPECT_EQ(app.state.FundedProjectSources[0].Count, 0);
  EXPECT_EQ(app.state.FundedProjectSources[0].Status, "");

  setFundedProjectSource(app, "nih-reporter", "WARNING", "timed out", 4);
  const auto& nih = app.state.FundedProjectSources[1];
  EXPECT_EQ(nih.Name, "NIH RePORTER");
  EXPECT_EQ(nih.Count, 4);
  EXPECT_TRUE(nih.NeedsRetry);
  EXPECT_EQ(nih.ConsecutiveFailures, 2);  // the later stored duplicate counted
  EXPECT_FALSE(nih.LastChecked.empty());

  // Marking a status leaves the count at 4. The card is read from the app again below, since a
  // setter can rebuild the list and leave the reference above dangling.
  markFundedProjectSourceStatus(app, "nih-reporter", "UPDATING", "Querying");
  EXPECT_EQ(app.state.FundedProjectSources[1].Status, "UPDATING");
  EXPECT_EQ(app.state.FundedProjectSources[1].Count, 4);
}

}  // namespace
}  // namespace orvanta

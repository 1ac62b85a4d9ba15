/*
 * Checks how NIH project results become funding records tied to faculty, and how stored records
 * are held to the same rule later. Results that share a project key are merged into one record,
 * and an investigator is linked by a known profile id or an exact name, provided the person
 * belongs to the recipient institution. Profile ids are learned from an earlier ledger and fed
 * into the next matching. The scope checks then narrow, move or drop stored NIH records whose
 * links no longer fit, while manual, user-edited and other sources' records pass. The tests share
 * the small world built by nihWorld().
 */
#include "funding/nih_reporter_attribution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "funding/ledger_scope.hpp"
#include "funding/nih_world.hpp"

namespace orvanta {
namespace {

// Decides which projects count as active: an end date of 2027-08-31 lies after it.
constexpr const char* kNow = "2026-06-01T12:00:00Z";
constexpr std::string_view kProfileBasis =
    "NIH RePORTER stable PI profile ID + official recipient matches faculty institution";
constexpr std::string_view kNameBasis =
    "NIH exact roster name + official recipient matches faculty institution";

nihInvestigator pi(std::string name, std::int64_t profile = 0, bool contact = false) {
  return {.ProfileID = profile, .FullName = std::move(name), .IsContactPI = contact};
}

// The last digit of the year goes into the project number, so results for different years differ
// there while sharing a core number: "R01GM1" in 2023 gives "5R01GM1-03".
nihProjectResult result(std::int64_t appl, std::string core, std::int64_t year, std::int64_t amount,
                        std::string org, std::vector<nihInvestigator> pis) {
  return {.ApplID = appl,
          .ProjectNum = "5" + core + "-0" + std::to_string(year % 10),
          .CoreProjectNum = std::move(core),
          .ProjectTitle = "Project " + std::to_string(appl),
          .AwardAmount = amount,
          .FiscalYear = year,
          .Organization = {std::move(org)},
          .PrincipalInvestigators = std::move(pis)};
}

// Writes the links as one string to compare, each as person/confidence with "#" and the profile id
// where there is one. "ada/98#55,alan/98" means that Ada has profile id 55 and Alan has none.
std::string attributedLinks(const FundedProject& p) {
  std::string out;
  for (const auto& l : p.Faculty) {
    out += (out.empty() ? "" : ",") + l.FacultyID + "/" + std::to_string(l.Confidence);
    if (!l.SourcePersonID.empty()) out += "#" + l.SourcePersonID;
  }
  return out;
}

std::string projectPage(std::int64_t appl) {
  return serviceURL(Service::NihReporterWeb, "/project-details/" + std::to_string(appl));
}

class NIHAggregationTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::setFixed(*parseRFC3339(kNow)); }
  // The fixed time is set through free functions and would otherwise stay in force for the tests
  // that run afterwards.
  void TearDown() override { clock::clearFixed(); }

  // With no profiles given, people can be matched by name alone.
  std::vector<FundedProject> parse(const std::vector<nihProjectResult>& results,
                                   NIHProfileFaculty profiles = {}) {
    return parseNIHProjectResultsVerifiedWithState(results, state.Faculty, profiles, state);
  }
  // The pointer leads into state.Faculty and is good until that vector grows. An unknown id gives
  // null.
  const Faculty* person(std::string_view id) const {
    for (const Faculty& f : state.Faculty) {
      if (f.ID == id) return &f;
    }
    return nullptr;
  }

  // Built anew for each test, so a test may add people without affecting the next.
  State state = test_support::nihWorld();
};

TEST_F(NIHAggregationTest, YearlyApplicationsBecomeOneRecord) {
  nihProjectResult first = result(101, "R01GM1", 2023, 300000, " QRU ", {pi("Ada Lovelace", 55)});
  first.ProjectTitle = "  Cell signalling ";
  first.ActivityCode = " R01 ";
  first.ProjectStartDate = "2022-09-01T00:00:00";
  first.ProjectEndDate = "2024-08-31T00:00:00";
  nihProjectResult second = result(102, "R01GM1", 2024, 320000, "QRU",
                                   {pi("Alan Turing", 0, true), pi("Ada Lovelace", 55)});
  second.ProjectStartDate = "2021-09-01T00:00:00";
  second.ProjectEndDate = "2027-08-31T00:00:00";
  second.AbstractText = " Signals ";
  nihProjectResult repeat = second;  // the same application again counts once
  // A different amount shows up a double count: were the repeat added, the sum would be 620,999.
  repeat.AwardAmount = 999;

  auto records = parse({first, second, repeat});
  ASSERT_EQ(records.size(), 1u);
  const FundedProject& p = records[0];
  EXPECT_EQ(p.ID, "award-nih-" + stableID({"R01GM1"}));
  // Title and project number come from the first result, although the second belongs to a later
  // year and has its own of both.
  EXPECT_EQ(p.Title, "Cell signalling");
  EXPECT_EQ(p.Sponsor, "National Institutes of Health");
  EXPECT_EQ(p.Agency, "NIH");
  EXPECT_EQ(p.Program, "R01");
  EXPECT_EQ(p.AwardNumber, "R01GM1");
  EXPECT_EQ(p.SourceExternalID, "R01GM1");
  EXPECT_EQ(p.ProjectNumber, "5R01GM1-03");
  // The sum over both applications, 300,000 + 320,000, while the latest amount is that of 2024
  // alone.
  EXPECT_EQ(p.AwardAmount, 620000);
  EXPECT_EQ(p.LatestFYAmount, 320000);
  EXPECT_EQ(p.AttributedAmount, 0);
  EXPECT_TRUE(p.FiscalAmounts.empty());
  // The earliest start and the latest end of the group, which here both come from the second
  // result, cut down to the date.
  EXPECT_EQ(p.StartDate, "2021-09-01");
  EXPECT_EQ(p.EndDate, "2027-08-31");
  EXPECT_EQ(p.Status, "Active");
  EXPECT_EQ(p.Organization, "QRU");
  EXPECT_EQ(p.InstitutionID, "qru");
  EXPECT_EQ(p.InstitutionName, "QRU");
  EXPECT_TRUE(p.AtQRU);
  EXPECT_EQ(p.Abstract, "Signals");
  EXPECT_EQ(p.Source, "NIH RePORTER");
  // The page follows the application with the latest fiscal year, 102 for 2024.
  EXPECT_EQ(p.SourceURL, projectPage(102));
  EXPECT_EQ(p.SourceVerifiedAt, nowISO());
  EXPECT_EQ(p.CreatedAt, nowISO());
  EXPECT_FALSE(p.Manual);
  EXPECT_FALSE(p.UserEdited);
  // By name, with the profile id the investigator carries.
  ASSERT_EQ(p.Faculty.size(), 2u);
  EXPECT_EQ(attributedLinks(p), "ada/98#55,alan/98");
  EXPECT_EQ(p.Faculty[0].Role, "PI");
  EXPECT_EQ(p.Faculty[0].MatchBasis, kNameBasis);
  // Being contact PI is noted in the basis but does not raise the confidence, which is 98 for
  // both.
  EXPECT_EQ(p.Faculty[1].MatchBasis, std::string(kNameBasis) + " + contact PI");
  EXPECT_EQ(p.Faculty[0].SourceEmail, "");
}

TEST_F(NIHAggregationTest, AmountsYearsAndPages) {
  auto ada = [] { return std::vector{pi("Ada Lovelace")}; };
  struct Case {
    const char* name;
    std::vector<nihProjectResult> results;
    std::int64_t amount;
    std::int64_t latest;
    std::string url;
  };
  // Year 0 means that no fiscal year was given. The start date then makes it 2025, later than the
  // 2024 it is compared with, so its 70 becomes the latest amount.
  nihProjectResult undated = result(3, "R21B", 0, 70, "QRU", ada());
  undated.ProjectStartDate = "2025-01-15";
  // Application id 0 has no page to link to. Its amount still counts, 40 + 80 = 120, and as the
  // later year it sets the latest amount to 80, but the link stays at application 4.
  nihProjectResult noAppl = result(0, "R21C", 2025, 80, "QRU", ada());
  const std::vector<Case> cases = {
      {"a tie goes to the later result",
       {result(1, "R21A", 2024, 10, "QRU", ada()), result(2, "R21A", 2024, 20, "QRU", ada())},
       30,
       20,
       projectPage(2)},
      {"an earlier year does not replace",
       {result(1, "R21A", 2025, 10, "QRU", ada()), result(2, "R21A", 2024, 20, "QRU", ada())},
       30,
       10,
       projectPage(1)},
      {"only amounts above 0 count, but the latest amount is taken as is",
       {result(1, "R21A", 2024, 10, "QRU", ada()), result(2, "R21A", 2025, -5, "QRU", ada())},
       10,
       -5,
       projectPage(2)},
      {"no fiscal year: the start date's year",
       {result(1, "R21B", 2024, 60, "QRU", ada()), undated},
       130,
       70,
       projectPage(3)},
      {"no application id keeps the first page",
       {result(4, "R21C", 2024, 40, "QRU", ada()), noAppl},
       120,
       80,
       projectPage(4)},
  };
  for (const Case& c : cases) {
    auto records = parse(c.results);
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].AwardAmount, c.amount) << c.name;
    EXPECT_EQ(records[0].LatestFYAmount, c.latest) << c.name;
    EXPECT_EQ(records[0].SourceURL, c.url) << c.name;
  }
}

TEST_F(NIHAggregationTest, LinksNeedThePersonsOwnInstitution) {
  // Ada belongs to QRU and Grace to Tech Institute, so the cases can pair each profile id with a
  // recipient that fits or does not.
  const NIHProfileFaculty profiles = {{55, person("ada")}, {66, person("grace")}};
  struct Case {
    const char* name;
    nihProjectResult result;
    std::string links;  // empty: no record
  };
  // A profile id match gives 100 and an exact name 98, and both need the recipient to be the
  // person's own institution. In the last case Ada is first found by name and then by profile id
  // 55: she keeps one link, with the higher confidence and the id. "Turing, Alan" counts as the
  // same exact name as "Alan Turing".
  const std::vector<Case> cases = {
      {"profile id at the person's institution",
       result(1, "A", 2024, 1, "QRU", {pi("A. Lovelace", 55)}), "ada/100#55"},
      {"profile id wins over the name", result(1, "A", 2024, 1, "QRU", {pi("Ada Lovelace", 55)}),
       "ada/100#55"},
      {"a learned person elsewhere is matched by name only",
       result(1, "A", 2024, 1, "QRU", {pi("Grace Hopper", 66)}), ""},
      {"exact name within the recipient institution",
       result(1, "A", 2024, 1, "Tech Institute", {pi("Grace Hopper")}), "grace/98"},
      {"a name of another institution's person",
       result(1, "A", 2024, 1, "Tech Institute", {pi("Ada Lovelace")}), ""},
      {"an initial is no exact name", result(1, "A", 2024, 1, "QRU", {pi("A. Lovelace")}), ""},
      {"recipient not loaded",
       result(1, "A", 2024, 1, "Elsewhere College", {pi("Ada Lovelace", 55)}), ""},
      {"a person twice links once",
       result(1, "A", 2024, 1, "QRU",
              {pi("Ada Lovelace"), pi("Turing, Alan"), pi("A Lovelace", 55)}),
       "ada/100#55,alan/98"},
  };
  for (const Case& c : cases) {
    auto records = parse({c.result}, profiles);
    // Without a link there is no record, so an empty list is the expected outcome of the cases
    // with no links.
    EXPECT_EQ(records.empty() ? "" : attributedLinks(records[0]), c.links) << c.name;
  }
  // The name "x" matches nobody, so the link can come from the profile id alone.
  auto withBasis = parse({result(1, "A", 2024, 1, "QRU", {pi("x", 55, true)})}, profiles);
  ASSERT_EQ(withBasis.size(), 1u);
  EXPECT_EQ(withBasis[0].Faculty[0].MatchBasis, std::string(kProfileBasis) + " + contact PI");
}

TEST_F(NIHAggregationTest, GroupsKeepTheFirstRecipientUntilTheHomeInstitutionAppears) {
  // A second person with Ada's name, this one at Tech Institute, so that the same investigator
  // name gives a different person for each recipient.
  state.Faculty.push_back({.ID = "ada2", .CollegeID = "tc", .Name = "Ada Lovelace"});
  // The same core project filed at Tech Institute, then at QRU.
  auto records = parse({result(1, "U01", 2023, 5, "Tech Institute", {pi("Ada Lovelace")}),
                        result(2, "U01", 2024, 7, "QRU", {pi("Ada Lovelace")}),
                        result(3, "", 2024, 9, "QRU", {pi("Alan Turing")})});
  // The third result has no core number and falls back to its project number "5-04", which puts it
  // into a group of its own.
  ASSERT_EQ(records.size(), 2u);
  // The institution id stays with the first recipient, while the organization and the QRU flag go
  // over to QRU once it appears in the group.
  EXPECT_EQ(records[0].InstitutionID, "tech");
  EXPECT_EQ(records[0].Organization, "QRU");
  EXPECT_TRUE(records[0].AtQRU);
  // Ada comes before ada2 although Tech Institute's result was read first, so the links do not
  // stand in order of arrival.
  EXPECT_EQ(attributedLinks(records[0]), "ada/98,ada2/98");
  // Without project numbers the application id is the key and the title.
  auto bare = parse(
      {{.ApplID = 3, .Organization = {"QRU"}, .PrincipalInvestigators = {pi("Alan Turing")}}});
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].AwardNumber, "3");
  EXPECT_EQ(bare[0].Title, "NIH Project 3");
}

TEST(NIHProfiles, PriorLedgerGivesProfileIDsOfCurrentPeople) {
  const State state = test_support::nihWorld();
  // Builds a prior record from pairs of person and profile id. The ids are text, as the ledger
  // stores them, which lets the cases below hold malformed ones.
  auto record = [](std::vector<std::pair<std::string, std::string>> links, bool manual = false,
                   std::string source = "NIH RePORTER") {
    FundedProject p;
    p.Source = std::move(source);
    p.Manual = manual;
    for (auto& [person, profile] : links) {
      p.Faculty.push_back({.FacultyID = person, .SourcePersonID = profile});
    }
    return p;
  };
  FundedProject edited = record({{"alan", "12"}});
  edited.UserEdited = true;
  const std::vector<FundedProject> ledger = {
      record({{"ada", " 55 "}, {"gone", "56"}, {"alan", "0"}, {"alan", "-3"}, {"alan", "7x"}}),
      record({{"grace", "90"}}, true),                       // manual: not learned from
      record({{"grace", "91"}}, false, "NSF Award Search"),  // another source
      edited,                                                // user-edited: learned from
      record({{"grace", "55"}}),                             // a later record wins
  };
  NIHProfileFaculty profiles = priorNIHProfileFaculty(ledger, state.Faculty);
  // The ids come out in ascending order. The ASSERT has to hold before the lookups below, which
  // follow the pointers stored for 12 and 55.
  ASSERT_EQ(nihProfileIDs(profiles), (std::vector<std::int64_t>{12, 55}));
  EXPECT_EQ(profiles[12]->ID, "alan");
  // Ada held 55 in the first record, but the last one gives it to Grace.
  EXPECT_EQ(profiles[55]->ID, "grace");
}

TEST(NIHProfiles, ExactInvestigatorForAPerson) {
  const Faculty ada{.ID = "ada", .Name = "Ada Lovelace"};
  // "A Lovelace" is no exact name. The second and third both are, one of them put together from
  // its parts, and the first of these in the list is returned.
  nihProjectResult r{
      .PrincipalInvestigators = {pi("A Lovelace", 1),
                                 {.ProfileID = 2, .FirstName = "Ada", .LastName = "Lovelace"},
                                 pi("Ada Lovelace", 3)}};
  const nihInvestigator* found = nihExactPIForFaculty(r, ada);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ProfileID, 2);
  EXPECT_EQ(nihExactPIForFaculty({.PrincipalInvestigators = {pi("Ada Byron")}}, ada), nullptr);
  EXPECT_EQ(nihInstitutionForOrganization("Tech Institute", test_support::nihWorld())->ID, "tech");
  EXPECT_EQ(nihInstitutionForOrganization("Elsewhere", test_support::nihWorld()), nullptr);
}

// Makes a stored record with the fields the scope checks read. The institution is given apart from
// the organization, so that a record can claim one that its recipient does not bear out.
FundedProject stored(std::string id, std::string org, std::vector<std::string> people,
                     std::string institution = "qru") {
  FundedProject p;
  p.ID = std::move(id);
  p.Source = "NIH RePORTER";
  p.Organization = std::move(org);
  p.InstitutionID = institution;
  p.InstitutionName = institution == "qru" ? "QRU" : institution;
  p.AtQRU = institution == "qru";
  for (std::string& person : people) p.Faculty.push_back({.FacultyID = std::move(person)});
  return p;
}

TEST(NIHScope, CheckNarrowsLinksToTheRecipientsPeople) {
  const State state = test_support::nihWorld();
  struct Case {
    const char* name;
    FundedProject project;
    std::string kept;  // links left; "-" dropped
  };
  FundedProject manual = stored("m", "Elsewhere", {"ada"});
  manual.Manual = true;
  FundedProject edited = stored("e", "Elsewhere", {"grace"});
  edited.UserEdited = true;
  // Its recipient is not loaded, which would drop an NIH record, so passing shows that the source
  // alone exempts it.
  FundedProject nsf = stored("n", "Elsewhere", {"ada"});
  nsf.Source = "NSF Award Search";
  // Each link is judged by itself: Grace, who belongs to Tech Institute, loses hers at QRU while
  // Ada keeps hers. The record goes only when no link is left.
  const std::vector<Case> cases = {
      {"all links at the recipient", stored("a", "QRU", {"ada", "alan"}), "ada,alan"},
      {"a moved person loses the link", stored("b", "QRU", {"ada", "grace"}), "ada"},
      {"nobody left", stored("c", "QRU", {"grace", "lost", "nobody"}), "-"},
      {"recipient not loaded", stored("d", "Elsewhere", {"ada"}), "-"},
      {"manual records pass", manual, "ada"},
      {"user-edited records pass", edited, "grace"},
      {"other sources pass", nsf, "ada"},
  };
  for (const Case& c : cases) {
    auto kept = strictNIHProjectForFacultyInstitution(c.project, state);
    std::string links = "-";
    if (kept) {
      links.clear();
      for (const auto& l : kept->Faculty) links += (links.empty() ? "" : ",") + l.FacultyID;
    }
    EXPECT_EQ(links, c.kept) << c.name;
  }
  // Stored under QRU though the recipient is Tech Institute. The link to Grace holds, so the
  // record is kept and its id, name and QRU flag are set anew from the recipient.
  auto moved =
      strictNIHProjectForFacultyInstitution(stored("t", "Tech Institute", {"grace"}, "qru"), state);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->InstitutionID, "tech");
  EXPECT_EQ(moved->InstitutionName, "Tech Institute");
  EXPECT_FALSE(moved->AtQRU);

  const std::vector<FundedProject> ledger = {nsf, stored("c", "QRU", {"grace"}),
                                             stored("a", "QRU", {"ada"})};
  // Record c is dropped because Grace is not at QRU. The records of other sources stay, and the
  // order of the ledger is kept.
  auto sanitized = sanitizePriorNIHLedger(ledger, state);
  ASSERT_EQ(sanitized.size(), 2u);
  EXPECT_EQ(sanitized[0].ID, "n");
  EXPECT_EQ(sanitized[1].ID, "a");
  // Stricter than the call above: the NSF record, which that one let through, is gone here.
  auto filtered = filterNIHProjectsToFacultyInstitutions(ledger, state);
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0].ID, "a");
}

TEST(NIHScope, LoadRepairCountsChangedAndRemovedRecords) {
  State state = test_support::nihWorld();
  FundedProject manual = stored("manual", "Elsewhere", {"grace"});
  manual.Manual = true;
  // Grace at QRU would be removed as in "moved" below; the user's edit is what keeps it.
  FundedProject edited = stored("edited", "QRU", {"grace"});
  edited.UserEdited = true;
  state.FundedProjects = {stored("same", "QRU", {"ada"}),
                          stored("narrowed", "QRU", {"ada", "grace"}),             // changed
                          stored("rescoped", "Tech Institute", {"grace"}, "old"),  // changed
                          stored("moved", "QRU", {"grace"}),                       // removed
                          manual,
                          edited};
  // The state is repaired in place. "narrowed" loses Grace and "rescoped" goes from "old" to Tech
  // Institute, which makes two changed, and "moved" is the one removed; "same" counts as neither.
  LedgerScopeRepair counts = repairStoredNIHInstitutionScope(state);
  EXPECT_EQ(counts.reattributed, 2);
  EXPECT_EQ(counts.removed, 1);
  std::string ids;
  for (const auto& p : state.FundedProjects) ids += p.ID + " ";
  EXPECT_EQ(ids, "same narrowed rescoped manual edited ");
  // A second run finds nothing left to change, so the repair can be repeated on each load without
  // counting the same records again.
  EXPECT_EQ(repairStoredNIHInstitutionScope(state).reattributed, 0);

  // A state without people, institutions or projects is valid input and counts nothing.
  State empty;
  LedgerScopeRepair none = repairStoredNIHInstitutionScope(empty);
  EXPECT_EQ(none.reattributed + none.removed, 0);
}

}  // namespace
}  // namespace orvanta

/*
 * Checks how NSF awards are tied to faculty and institutions, from the reply's JSON to the stored
 * ledger. Award text is parsed and matched against a small set of institutions and people; the
 * tests then look at the links, at the records built from them, and at what survives when stored
 * records are checked again. Two rules recur: a link needs more than a matching name unless the
 * recipient is a manual institution or the person was the one queried, and the recipient has to be
 * a loaded institution. There is no shared fixture, so a test that sets the service origin or the
 * clock restores it at its end.
 */
#include "funding/nsf_attribution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "funding/ledger_scope.hpp"

namespace orvanta {
namespace {

// The home university, a manual institution and an automatic one; two
// colleges per side.
State world() {
  State state;
  // Only the second institution is manual, and that flag is what lets a name alone link a person
  // in the tests below.
  state.Institutions = {{.ID = "qru", .Name = "QRU"},
                        {.ID = "gulf", .Name = "Gulf University", .Manual = true},
                        {.ID = "tech", .Name = "Tech Institute"}};
  // One college for each institution: a person's institution is reached through the CollegeID.
  state.Colleges = {{.ID = "qc", .InstitutionID = "qru"},
                    {.ID = "gc", .InstitutionID = "gulf"},
                    {.ID = "tc", .InstitutionID = "tech"}};
  return state;
}

std::vector<Faculty> roster() {
  // Later tests pick people by position, [3] being kat and [4] noinst, so new entries belong at
  // the end.
  return {{.ID = "ada", .CollegeID = "qc", .Name = "Ada Lovelace", .Email = "ada@qru.edu"},
          {.ID = "alan", .CollegeID = "qc", .Name = "Alan Turing"},
          {.ID = "grace", .CollegeID = "gc", .Name = "Grace Hopper"},
          {.ID = "kat", .CollegeID = "tc", .Name = "Katherine Johnson", .Email = "kj@tech.edu"},
          {.ID = "noinst", .Name = "Edsger Dijkstra", .Email = "ed@qru.edu"}};
}

// Gives a ledger row that can back up a home award. It does so only for its own person and title,
// which is why both are parameters.
FundedProject workbookRecord(std::string person, std::string title) {
  FundedProject p;
  p.Title = std::move(title);
  p.Sponsor = "National Science Foundation";
  p.Agency = "NSF";
  p.Source = "QRU SPA Workbook";
  p.Faculty = {FundedProjectFacultyRole{.FacultyID = std::move(person)}};
  return p;
}

// The result is dereferenced unchecked, so the text has to parse.
LooseValue award(const std::string& json) { return *parseLooseJSON(json); }

std::string linksText(const std::vector<FundedProjectFacultyRole>& links) {
  std::string out;
  for (const auto& l : links) {
    out += l.FacultyID + ":" + l.Role + ":" + std::to_string(l.Confidence) +
           (l.SourceEmail.empty() ? "" : ":" + l.SourceEmail) + " ";
  }
  return out;
}

// Three kinds of evidence make a link: an e-mail together with a good name match (100), a workbook
// row with the same person and title at the home university (99), or the name alone at a manual
// institution (99).
TEST(NSFAttributionTest, StrictRoleLinks) {
  struct Case {
    const char* name;
    std::string award;
    bool withWorkbook;
    // An empty string means that nobody may be linked.
    std::string links;
  };
  const std::vector<Case> cases = {
      {"e-mail with the institution",
       R"({"awardeeName":"Tech Institute","pdPIName":"Katherine Johnson","piEmail":" KJ@Tech.edu "})",
       false, "kat:PI:100:kj@tech.edu "},
      {"e-mail but the name scores 95 or less",
       R"({"awardeeName":"Tech Institute","pdPIName":"K. Johnson","piEmail":"kj@tech.edu"})", false,
       ""},
      {"e-mail of a person without institution, home award, home domain",
       R"({"awardeeName":"QRU","pdPIName":"Edsger Dijkstra","piEmail":"ed@qru.edu"})", false,
       "noinst:PI:100:ed@qru.edu "},
      {"home award corroborated by the workbook",
       R"({"awardeeName":"QRU","title":"Quantum lattice sensors","pdPIName":"Ada Lovelace"})", true,
       "ada:PI:99 "},
      {"home award without the workbook",
       R"({"awardeeName":"QRU","title":"Quantum lattice sensors","pdPIName":"Ada Lovelace"})",
       false, ""},
      {"manual recipient, PI and co-PI names",
       R"({"awardeeName":"Gulf University","pdPIName":"Grace Hopper","coPDPI":"Ada Lovelace"})",
       false, "grace:PI:99 "},
      {"first and last name parts",
       R"({"awardeeName":"Gulf University","piFirstName":"Grace","piLastName":"Hopper"})", false,
       "grace:PI:99 "},
      {"PI and co-PI of one award keeps PI",
       R"({"awardeeName":"QRU","title":"Quantum lattice sensors","pdPIName":"Ada Lovelace",)"
       R"("coPDPI":"Ada Lovelace; Alan Turing"})",
       true, "ada:PI:99 "},
      {"automatic institution links nobody by name",
       R"({"awardeeName":"Tech Institute","pdPIName":"Katherine Johnson"})", false, ""},
  };
  const State state = world();
  const std::vector<Faculty> people = roster();
  const std::vector<FundedProject> workbook = {
      workbookRecord("ada", "Quantum lattice sensors"),
      workbookRecord("alan", "Marine robotics"),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto links = nsfStrictRoleLinksWithState(
        award(c.award), people, c.withWorkbook ? workbook : std::vector<FundedProject>{}, state);
    EXPECT_EQ(linksText(links), c.links);
  }
}

// Two people with one name at one institution cannot be told apart, so neither is linked; taking
// the first would credit the wrong person half the time.
TEST(NSFAttributionTest, SameNameTwiceLinksNobody) {
  State state = world();
  std::vector<Faculty> people = roster();
  people.push_back({.ID = "grace2", .CollegeID = "gc", .Name = "Grace Hopper"});
  auto links = nsfStrictRoleLinksWithState(
      award(R"({"awardeeName":"Gulf University","pdPIName":"Grace Hopper"})"), people, {}, state);
  EXPECT_TRUE(links.empty());
}

// Ada X comes first both in the list passed in and by name, so neither order would put Grace
// ahead; her PI role does.
TEST(NSFAttributionTest, LinksSortPIFirstThenByName) {
  auto links = nsfStrictRoleLinksWithState(
      award(R"({"awardeeName":"Gulf University","pdPIName":"Grace Hopper","coPDPI":"Ada X"})"),
      {{.ID = "z", .CollegeID = "gc", .Name = "Ada X"},
       {.ID = "grace", .CollegeID = "gc", .Name = "Grace Hopper"}},
      {}, world());
  EXPECT_EQ(linksText(links), "grace:PI:99 z:Co-PI:99 ");
}

TEST(NSFAttributionTest, RecordFromAward) {
  // The record's SourceURL is built on this origin, so fixing it makes the whole link comparable.
  setServiceOriginForTesting(Service::NsfWeb, "https://nsf.example");
  const std::vector<FundedProjectFacultyRole> links = {{.FacultyID = "grace", .Role = "PI"}};
  // The id is trimmed and the empty title is replaced by "NSF Award " and that id. The estimated
  // total of "0" counts as no amount, so "$250,000" from the obligated funds is read as 250000.
  auto p = nsfProjectFromRecordWithLinks(
      award(R"({"id":" 2401 ","title":"","awardeeName":" Gulf University ","awardeeCity":"Mobile",)"
            R"("awardeeStateCode":"AL","estimatedTotalAmt":"0","fundsObligatedAmt":"$250,000",)"
            R"("program":"CISE","startDate":"08/01/2019","expDate":"07/31/2022"})"),
      links, world());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Title, "NSF Award 2401");
  EXPECT_EQ(p->AwardAmount, 250000);
  EXPECT_EQ(p->LatestFYAmount, 250000);
  ASSERT_EQ(p->FiscalAmounts.size(), 1u);
  // A start in August 2019 falls in fiscal year 2020, so the year is not simply copied from the
  // date.
  EXPECT_EQ(p->FiscalAmounts[0].FiscalYear, 2020);
  EXPECT_EQ(p->StartDate, "2019-08-01");
  EXPECT_EQ(p->Status, "Completed");
  EXPECT_EQ(p->Program, "CISE");
  EXPECT_EQ(p->InstitutionID, "gulf");
  EXPECT_FALSE(p->AtQRU);
  EXPECT_EQ(p->Notes, "NSF recipient location: Mobile, AL");
  EXPECT_EQ(p->SourceURL, "https://nsf.example/awardsearch/showAward?AWD_ID=2401");
  EXPECT_EQ(p->Source, "NSF Award Search");
  // Only the prefix is pinned; the rest of the ID is left open.
  EXPECT_TRUE(p->ID.starts_with("award-nsf-"));

  // A state code without a city gives no location note, an unknown recipient leaves the
  // institution empty, and without a start date there is no fiscal year to file the amount under.
  auto noLocation = nsfProjectFromRecordWithLinks(
      award(R"({"id":"1","awardeeName":"Nowhere","awardeeStateCode":"AL","estimatedTotalAmt":5})"),
      links, world());
  ASSERT_TRUE(noLocation);
  EXPECT_EQ(noLocation->Notes, "");
  EXPECT_EQ(noLocation->InstitutionID, "");
  EXPECT_TRUE(noLocation->FiscalAmounts.empty());

  // No record is made without an award id, nor, in the next check, without at least one link.
  EXPECT_FALSE(nsfProjectFromRecordWithLinks(award(R"({"id":"","title":"T"})"), links, world()));
  EXPECT_FALSE(nsfProjectFromRecordWithLinks(award(R"({"id":"7"})"), {}, world()));
  resetServiceSettingsForTesting();
}

// The queried person is kat at Tech Institute. Award 1 names her as PI there, award 2 has the
// wrong recipient, and award 3 names her only as co-PI.
TEST(NSFAttributionTest, QueriedPersonNeedsTheirOwnInstitution) {
  const State state = world();
  const std::vector<Faculty> people = roster();
  const std::vector<LooseValue> awards = {
      award(R"({"id":"1","awardeeName":"Tech Institute","pdPIName":"Katherine Johnson",)"
            R"("coPDPI":"Ada Lovelace"})"),
      award(R"({"id":"2","awardeeName":"Gulf University","pdPIName":"Katherine Johnson",)"
            R"("coPDPI":"Katherine Johnson"})"),
      award(R"({"id":"3","awardeeName":"Tech Institute","coPDPI":"Katherine Johnson"})"),
  };
  auto pi = parseNSFAwardRecordsForQueriedFaculty(awards, "PI", people, people[3], state);
  ASSERT_EQ(pi.size(), 1u);
  EXPECT_EQ(pi[0].AwardNumber, "1");
  EXPECT_EQ(pi[0].Faculty[0].MatchBasis,
            "NSF exact PI-name query + official recipient matches loaded institution");
  // The role is accepted in lower case as well. Award 1 drops out here because its co-PI member is
  // present and names someone else.
  auto co = parseNSFAwardRecordsForQueriedFaculty(awards, "co-pi", people, people[3], state);
  ASSERT_EQ(co.size(), 1u);
  EXPECT_EQ(co[0].AwardNumber, "3");
  // A person without an institution gets nothing.
  EXPECT_TRUE(
      parseNSFAwardRecordsForQueriedFaculty(awards, "PI", people, people[4], state).empty());
}

// The service's default reply shape has no coPDPI member: the co-PI query's
// own name match then stands, still only at the person's own institution.
TEST(NSFAttributionTest, CoPIQueryReplyWithoutTheMemberKeepsTheQueriedPerson) {
  const State state = world();
  const std::vector<Faculty> people = roster();
  // Award 5 lacks the co-PI member and is kept. Award 6 has it as null, which counts as present
  // and naming nobody, so it is dropped. Award 7 lacks it too but went to another institution.
  const std::vector<LooseValue> awards = {
      award(
          R"({"id":"5","awardeeName":"Tech Institute","piFirstName":"Ada","piLastName":"Byron"})"),
      award(R"({"id":"6","awardeeName":"Tech Institute","pdPIName":"Ada Byron","coPDPI":null})"),
      award(R"({"id":"7","awardeeName":"Gulf University","pdPIName":"Ada Byron"})"),
  };
  auto co = parseNSFAwardRecordsForQueriedFaculty(awards, "Co-PI", people, people[3], state);
  ASSERT_EQ(co.size(), 1u);
  EXPECT_EQ(co[0].AwardNumber, "5");
  // The role is written "Co-PI", and the link gets 100 even though the reply itself never names
  // her.
  EXPECT_EQ(linksText(co[0].Faculty), "kat:Co-PI:100 ");
  EXPECT_EQ(co[0].Faculty[0].MatchBasis,
            "NSF exact co-PI-name query + official recipient matches loaded institution");
  // The PI query still needs the name among the PI fields.
  EXPECT_TRUE(
      parseNSFAwardRecordsForQueriedFaculty(awards, "PI", people, people[3], state).empty());
}

// The award members of the service's default reply: no start or end date,
// programme, abstract or estimated total.
TEST(NSFAttributionTest, DefaultShapeReplyGivesTheDatesItHasAndNoGuessedStatus) {
  const std::vector<FundedProjectFacultyRole> links = {{.FacultyID = "grace", .Role = "PI"}};
  // Left without its closing brace so that the test can either close it or append more members
  // first.
  const std::string defaultShape =
      R"({"agency":"NSF","awardeeCity":"Mobile","awardeeName":"Gulf University",)"
      R"("awardeeStateCode":"AL","date":"08/23/2022","fundsObligatedAmt":"499974",)"
      R"("id":"2229876","piFirstName":"Grace","piLastName":"Hopper",)"
      R"("publicAccessMandate":"1","title":"Collaborative Research: Ocean sensing")";
  auto p = nsfProjectFromRecordWithLinks(award(defaultShape + "}"), links, world());
  ASSERT_TRUE(p);
  // With no startDate member, the reply's "date" serves as the start.
  EXPECT_EQ(p->StartDate, "2022-08-23");
  EXPECT_EQ(p->EndDate, "");
  EXPECT_EQ(p->Status, "");  // unknown, not "Active"
  EXPECT_EQ(p->AwardAmount, 499974);
  ASSERT_EQ(p->FiscalAmounts.size(), 1u);
  EXPECT_EQ(p->FiscalAmounts[0].FiscalYear, 2023);
  // The requested members, when present, decide.
  auto full = nsfProjectFromRecordWithLinks(
      award(defaultShape + R"(,"startDate":"09/01/2022","expDate":"08/31/2099"})"), links, world());
  ASSERT_TRUE(full);
  EXPECT_EQ(full->StartDate, "2022-09-01");
  EXPECT_EQ(full->Status, "Active");
}

// The reply's dates in every four-digit year but 0000 keep their day (the
// nanosecond clock spans only 1677-2262); the status and fiscal year follow
// from them. Year 0000 is no date: kept as sent, with no status.
TEST(NSFAttributionTest, FarDatesKeepTheirDayStatusAndFiscalYear) {
  // Puts now in 2026, between the years expected to be completed and those expected to be active.
  clock::setFixed(*parseRFC3339("2026-06-01T12:00:00Z"));
  const std::vector<FundedProjectFacultyRole> links = {{.FacultyID = "grace", .Role = "PI"}};
  struct Case {
    const char* year;
    const char* status;  // "" when the dates are no dates
  };
  const Case cases[] = {
      {"0023", "Completed"}, {"1600", "Completed"}, {"1677", "Completed"},
      {"1678", "Completed"}, {"2261", "Active"},    {"2262", "Active"},
      {"2290", "Active"},    {"9999", "Active"},    {"0000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    const std::string y = c.year;
    // An empty expected status marks the year that is no date, and it selects the other
    // expectations below.
    const bool readable = *c.status != '\0';
    auto p = nsfProjectFromRecordWithLinks(
        award(R"({"id":"2401","awardeeName":"Gulf University","fundsObligatedAmt":"1000",)"
              R"("startDate":"08/01/)" +
              y + R"(","expDate":"12/31/)" + y + R"("})"),
        links, world());
    ASSERT_TRUE(p);
    // A date that cannot be read stays exactly as sent, slashes included, instead of being
    // blanked.
    EXPECT_EQ(p->StartDate, readable ? y + "-08-01" : "08/01/" + y);
    EXPECT_EQ(p->EndDate, readable ? y + "-12-31" : "12/31/" + y);
    EXPECT_EQ(p->Status, c.status);
    if (readable) {
      ASSERT_EQ(p->FiscalAmounts.size(), 1u);
      // An August start belongs to the next fiscal year: "0023" is read as 23 and gives 24, and
      // 9999 gives 10000, which must not be cut to four digits.
      EXPECT_EQ(p->FiscalAmounts[0].FiscalYear, std::stoi(y) + 1);
    } else {
      // Without a readable start there is no fiscal year, so the amount gets no yearly entry.
      EXPECT_TRUE(p->FiscalAmounts.empty());
    }
  }
  clock::clearFixed();
}

FundedProject stored(std::string org, std::string inst, bool manual = false, bool edited = false) {
  FundedProject p;
  p.ID = "award-nsf-" + org;
  p.Source = "NSF Award Search";
  p.Organization = std::move(org);
  p.InstitutionID = std::move(inst);
  // Reads the field rather than inst, which has been moved from. The name is filled in for this
  // institution so that its record already agrees with the state and the repair has nothing to
  // change.
  if (p.InstitutionID == "tech") p.InstitutionName = "Tech Institute";
  p.Manual = manual;
  p.UserEdited = edited;
  return p;
}

// The repair trusts the organization name over the stored institution id. "Gulf University" filed
// under "old" moves to gulf, while a recipient that matches no loaded institution is removed
// unless the record is manual or edited by the user.
TEST(NSFAttributionTest, LoadRepairRescopesAndRemoves) {
  State state = world();
  // A record from another source with an unknown recipient: the NSF repair has to leave it alone.
  FundedProject other;
  other.Source = "NIH RePORTER";
  other.Organization = "Nowhere";
  state.FundedProjects = {stored("Tech Institute", "tech"),             // unchanged
                          stored("Gulf University", "old"),             // re-attributed
                          stored("Vanished College", "gone"),           // removed
                          stored("Vanished College", "", false, true),  // user-edited: kept
                          stored("Vanished College", "", true),         // manual: kept
                          other};
  LedgerScopeRepair counts = repairStoredNSFInstitutionScope(state);
  EXPECT_EQ(counts.reattributed, 1);
  EXPECT_EQ(counts.removed, 1);
  // Six records less the one removed. The survivors keep their order, which the positions checked
  // below rely on.
  ASSERT_EQ(state.FundedProjects.size(), 5u);
  EXPECT_EQ(state.FundedProjects[1].InstitutionID, "gulf");
  EXPECT_EQ(state.FundedProjects[1].InstitutionName, "Gulf University");
  EXPECT_EQ(state.FundedProjects[4].Source, "NIH RePORTER");

  // Works on a list instead of a state: the record from the other source passes through, the
  // vanished recipient is dropped, and the QRU record with a blank institution is scoped again.
  auto sanitized =
      sanitizePriorNSFLedger({other, stored("Vanished College", "x"), stored("QRU", "")}, world());
  ASSERT_EQ(sanitized.size(), 2u);
  EXPECT_TRUE(sanitized[1].AtQRU);
  // Stricter than the sanitizing above, which keeps both of these records: here one is left.
  auto filtered = filterNSFProjectsToLoadedInstitutions({other, stored("QRU", "")}, world());
  ASSERT_EQ(filtered.size(), 1u);

  // A state with nothing loaded and nothing stored is valid input and loses nothing.
  State empty;
  EXPECT_EQ(repairStoredNSFInstitutionScope(empty).removed, 0);
}

// Where the recipient stands decides, on fresh awards and on stored records
// alike (the stored record keeps its city and state in its location note):
// in the institution's own state any city but another campus's of its
// system.
TEST(NSFAttributionTest, TheRecipientsPlaceDecidesAlsoOnStoredRecords) {
  State state = world();
  // Manual, so that the name alone is enough to link Mae and the recipient's place is the only
  // thing that varies.
  state.Institutions.push_back({.ID = "umd", .Name = "University of Maryland", .Manual = true});
  state.Colleges.push_back({.ID = "mc", .InstitutionID = "umd"});
  const std::vector<Faculty> people = {{.ID = "mae", .CollegeID = "mc", .Name = "Mae Jemison"}};
  auto at = [&](const char* id, const char* city, const char* code) {
    return award(std::string(R"({"id":")") + id +
                 R"(","awardeeName":"University of Maryland, College Park","awardeeCity":")" +
                 city + R"(","awardeeStateCode":")" + code + R"(","pdPIName":"Mae Jemison"})");
  };
  // Awards 1 and 2 are in Maryland and stay, although Hyattsville is not the city in the
  // recipient's name. Award 3 is in the city of another campus, and award 4 has the right city
  // name in the wrong state.
  auto records =
      parseNSFAwardRecordsWithState({at("1", "COLLEGE PARK", "MD"), at("2", "HYATTSVILLE", "MD"),
                                     at("3", "BALTIMORE", "MD"), at("4", "COLLEGE PARK", "GA")},
                                    people, {}, state);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].AwardNumber, "1");
  EXPECT_EQ(records[1].AwardNumber, "2");
  EXPECT_EQ(records[1].InstitutionID, "umd");
  // This note is the only place where the record keeps its city and state, so its wording matters:
  // the check on stored records reads them back from it.
  EXPECT_EQ(records[1].Notes, "NSF recipient location: HYATTSVILLE, MD");
  EXPECT_TRUE(strictNSFProjectForLoadedInstitution(records[1], state));

  // A copy of an accepted record in which only the note changes, so each result below is due to
  // the place alone.
  FundedProject moved = records[1];
  moved.Notes = "NSF recipient location: BALTIMORE, MD";
  EXPECT_FALSE(strictNSFProjectForLoadedInstitution(moved, state));
  moved.Notes = "NSF recipient location: HYATTSVILLE, VA";
  EXPECT_FALSE(strictNSFProjectForLoadedInstitution(moved, state));
  moved.Notes.clear();  // no place: the name decides
  EXPECT_TRUE(strictNSFProjectForLoadedInstitution(moved, state));
}

}  // namespace
}  // namespace orvanta

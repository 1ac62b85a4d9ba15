#include "funding/awardee_institution.hpp"

#include <gtest/gtest.h>

#include "expertise/institution_label.hpp"
#include "funding/funded_project_key.hpp"

namespace orvanta {
namespace {

TEST(AwardeeInstitution, PhraseIsTheInstitutionLabel) {
  for (const char* name : {"  The Texas A&M Univ.-Research (Foundation) ", "St. Mary’s, Inc_",
                           "the", "O'Neil  College"}) {
    EXPECT_EQ(nsfInstitutionPhrase(name), normalizeInstitutionLabel(name)) << name;
  }
  EXPECT_EQ(nsfInstitutionPhrase("The Texas A&M Univ.-Research"), "texas a and m univ research");
}

TEST(AwardeeInstitution, HomeUniversityAcceptsOnlyItsMainCampus) {
  EXPECT_TRUE(isQRUMainCampusOrganization("QRU and A&M College"));
  EXPECT_FALSE(isQRUMainCampusOrganization("QRU Health Sciences Center"));
  EXPECT_FALSE(isQRUMainCampusOrganization("QRU Agricultural Center"));
  EXPECT_FALSE(isQRUMainCampusOrganization("QRU AgCenter"));
  EXPECT_FALSE(isQRUMainCampusOrganization("QRU at Eastport"));
  EXPECT_FALSE(isQRUMainCampusOrganization("Tech University"));

  Institution home{.ID = " qru ", .Name = "Anything"};
  Institution byName{.ID = "x", .Name = "The QRU"};
  for (const Institution& institution : {home, byName}) {
    EXPECT_TRUE(nsfAwardeeMatchesInstitution("QRU", institution));
    EXPECT_FALSE(nsfAwardeeMatchesInstitution("QRU Health Sciences Center", institution));
  }
}

TEST(AwardeeInstitution, OtherInstitutionsMatchTheirPhraseAndManualOnesTheirUnits) {
  Institution manual{.ID = "m", .Name = "The Gulf University", .Manual = true};
  Institution loaded = manual;
  loaded.Manual = false;
  struct Case {
    const char* awardee;
    bool manualWant;
    bool loadedWant;
  } cases[] = {
      {"GULF UNIVERSITY", true, true},
      {"Gulf University School of Law", true, false},
      {"Gulf University College of Arts and Sciences", false, false},  // five words
      {"Gulf University at Bayport", false, false},
      {"Gulf University in Bayport", false, false},
      {"Gulf University System", false, false},
      {"Gulf University Health Center", false, false},
      {"Gulf University Medical School", false, false},
      {"Gulf University Extension", false, false},
      {"Gulf Universityx", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nsfAwardeeMatchesInstitution(c.awardee, manual), c.manualWant) << c.awardee;
    EXPECT_EQ(nsfAwardeeMatchesInstitution(c.awardee, loaded), c.loadedWant) << c.awardee;
  }
  EXPECT_FALSE(nsfAwardeeMatchesInstitution("Gulf", Institution{.ID = "e", .Name = " "}));
}

// Recipients as NSF spells them against institutions as a research office
// names them (all added by hand, as every institution but the home one is).
TEST(AwardeeInstitution, NSFSpellingsOfInstitutionNames) {
  struct Case {
    const char* awardee;
    const char* institution;
    bool want;
  } cases[] = {
      {"Pennsylvania State Univ University Park", "Pennsylvania State University", true},
      {"Pennsylvania State Univ University Park", "The Pennsylvania State University", true},
      {"Michigan St Univ", "Michigan State University", true},
      {"Georgia Inst of Tech", "Georgia Institute of Technology", true},
      {"Boston Coll", "Boston College", true},
      {"University Corporation For Atmospheric Res",
       "University Corporation for Atmospheric Research", true},
      {"Texas A&M University Main Campus", "Texas A&M University", true},
      {"Rutgers University New Brunswick", "Rutgers University", true},
      {"University of Wisconsin-Milwaukee", "University of Wisconsin", true},  // alone on a list
      {"Mount St. Mary's University", "Mount St. Mary's University", true},
      {"Mount St. Mary's University", "Mount State Mary's University", false},  // "St" is Saint
      {"St Olaf College", "State Olaf College", false},
      {"Pennsylvania State Univ University Park", "Penn State University", false},
      {"Pennsylvania State Univ Health Sciences Ctr", "Pennsylvania State University", false},
      {"University of Colorado at Boulder", "University of Colorado", false},
  };
  for (const Case& c : cases) {
    Institution institution{.ID = "x", .Name = c.institution, .Manual = true};
    EXPECT_EQ(nsfAwardeeMatchesInstitution(c.awardee, institution), c.want)
        << c.awardee << " / " << c.institution;
  }
}

// A campus suffix that names another institution of the list goes to that
// institution, in whichever order the list holds them.
TEST(AwardeeInstitution, TheMostSpecificInstitutionOfTheListTakesTheAward) {
  const Institution uw{.ID = "uw", .Name = "University of Wisconsin", .Manual = true};
  const Institution uwm{.ID = "uwm", .Name = "University of Wisconsin-Milwaukee", .Manual = true};
  const Institution home{.ID = "qru", .Name = "QRU"};
  for (const std::vector<Institution>& list : {std::vector{home, uw, uwm}, std::vector{uwm, uw}}) {
    auto idOf = [&](std::string_view awardee) {
      const Institution* at = institutionForAwardee(list, awardee);
      return at ? at->ID : std::string("-");
    };
    EXPECT_EQ(idOf("University of Wisconsin-Milwaukee"), "uwm");
    EXPECT_EQ(idOf("Univ of Wisconsin Milwaukee"), "uwm");
    EXPECT_EQ(idOf("University of Wisconsin-Madison"), "uw");
    EXPECT_EQ(idOf("University of Wisconsin"), "uw");
    EXPECT_EQ(idOf("University of Wisconsin System"), "-");
  }
  EXPECT_EQ(institutionForAwardee({home, uw}, "QRU")->ID, "qru");
}

TEST(AwardeeInstitution, WorkbookCorroboratesBySponsorAndTitle) {
  EXPECT_DOUBLE_EQ(awardTitleSimilarity("Research on coastal flood resilience",
                                        "Coastal flood resilience project"),
                   1.0);
  FundedProject record;
  record.Title = "Coastal flood resilience for deltas";
  record.Sponsor = "National Science Foundation";
  record.Faculty = {{.FacultyID = "f1"}};
  FundedProject other = record;
  other.Sponsor = "NIH";
  other.Title = "Coastal flood resilience";
  std::vector<FundedProject> workbook = {record};

  EXPECT_TRUE(spaCorroboratesFacultyAward(workbook, "f1", "Coastal flood resilience", "NSF"));
  EXPECT_FALSE(spaCorroboratesFacultyAward(workbook, "f2", "Coastal flood resilience", "NSF"));
  EXPECT_FALSE(spaCorroboratesFacultyAward(workbook, "f1", "Coastal erosion", "NSF"));
  EXPECT_FALSE(spaCorroboratesFacultyAward({other}, "f1", "Coastal flood resilience", "NSF"));
  EXPECT_TRUE(spaCorroboratesFacultyAward({other}, "f1", "Coastal flood resilience", ""));
}

}  // namespace
}  // namespace orvanta

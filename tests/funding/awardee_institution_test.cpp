/*
 * Tests how the recipient named on an award is tied to an institution of the roster.
 * nsfAwardeeMatchesInstitution judges one recipient against one institution, while
 * institutionForAwardee picks an entry from a whole list and can weigh the recipient's city. The
 * rows push from both sides: spellings that must reach an institution, and sister campuses,
 * systems and hospitals that must not. The last test turns to workbook awards that back up a
 * faculty member's link to an award.
 */
#include "funding/awardee_institution.hpp"

#include <gtest/gtest.h>

#include "expertise/institution_label.hpp"
#include "funding/funded_project_key.hpp"

namespace orvanta {
namespace {

TEST(AwardeeInstitution, PhraseIsTheInstitutionLabel) {
  // The samples include a curly apostrophe, an underscore, doubled blanks and a name that is
  // nothing but the article, so the two functions have to agree on odd input too.
  for (const char* name : {"  The Texas A&M Univ.-Research (Foundation) ", "St. Mary’s, Inc_",
                           "the", "O'Neil  College"}) {
    EXPECT_EQ(nsfInstitutionPhrase(name), normalizeInstitutionLabel(name)) << name;
  }
  // The leading The goes, A&M opens out to a and m, the hyphen becomes a blank, and Univ. loses
  // its dot but stays short: the phrase itself does not resolve abbreviations.
  EXPECT_EQ(nsfInstitutionPhrase("The Texas A&M Univ.-Research"), "texas a and m univ research");
}

// Starting with QRU is not enough. The words and A&M College may follow, but a health or
// agricultural center, or a place after at, makes it another campus.
TEST(AwardeeInstitution, HomeUniversityAcceptsOnlyItsMainCampus) {
  EXPECT_TRUE(isQRUMainCampusOrganization("QRU and A&M College"));
  EXPECT_FALSE(isQRUMainCampusOrganization("QRU Health Sciences Center"));
  EXPECT_FALSE(isQRUMainCampusOrganization("QRU Agricultural Center"));
  EXPECT_FALSE(isQRUMainCampusOrganization("QRU AgCenter"));
  EXPECT_FALSE(isQRUMainCampusOrganization("QRU at Eastport"));
  EXPECT_FALSE(isQRUMainCampusOrganization("Tech University"));

  // Each of these two is the home university by one sign only: the first by its ID, with the
  // blanks around it ignored, the second by its name, with the article ignored.
  Institution home{.ID = " qru ", .Name = "Anything"};
  Institution byName{.ID = "x", .Name = "The QRU"};
  for (const Institution& institution : {home, byName}) {
    EXPECT_TRUE(nsfAwardeeMatchesInstitution("QRU", institution));
    EXPECT_FALSE(nsfAwardeeMatchesInstitution("QRU Health Sciences Center", institution));
  }
}

TEST(AwardeeInstitution, OtherInstitutionsMatchTheirPhraseAndManualOnesTheirUnits) {
  // The two copies differ in Manual alone, so a row with unlike wants shows what the flag does:
  // the entry added by hand also takes its own schools and colleges, the loaded one only its plain
  // name.
  Institution manual{.ID = "m", .Name = "The Gulf University", .Manual = true};
  Institution loaded = manual;
  loaded.Manual = false;
  // Gulf Universityx shows that the phrase must end at a whole word. What follows then decides:
  // School of Law is a unit and goes to the manual entry, while at Bayport, System and Extension
  // go to neither.
  struct Case {
    const char* awardee;
    bool manualWant;
    bool loadedWant;
  } cases[] = {
      {"GULF UNIVERSITY", true, true},
      {"Gulf University School of Law", true, false},
      {"Gulf University College of Arts and Sciences", true, false},  // a unit of any length
      {"Gulf University at Bayport", false, false},
      {"Gulf University in Bayport", false, false},
      {"Gulf University System", false, false},
      {"Gulf University Health Center", false, false},
      {"Gulf University Health System", false, false},
      {"Gulf University Hospital Authority", false, false},
      // Its schools; a medical centre or hospital holding its name, which
      // the alias list does not give it, is no one's.
      {"Gulf University Medical School", true, false},
      {"Gulf University School of Public Health", true, false},
      {"Gulf University Medical Center", false, false},
      {"Gulf University Hospitals and Clinics", false, false},
      {"Gulf University Extension", false, false},
      {"Gulf Universityx", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nsfAwardeeMatchesInstitution(c.awardee, manual), c.manualWant) << c.awardee;
    EXPECT_EQ(nsfAwardeeMatchesInstitution(c.awardee, loaded), c.loadedWant) << c.awardee;
  }
  // A blank name leaves an empty phrase, with which any text begins, so it has to match nothing.
  EXPECT_FALSE(nsfAwardeeMatchesInstitution("Gulf", Institution{.ID = "e", .Name = " "}));
}

// Recipients as NSF spells them against institutions as a research office
// names them (all added by hand, as every institution but the home one is).
TEST(AwardeeInstitution, NSFSpellingsOfInstitutionNames) {
  // "St" is read by its place. In Michigan St Univ it means State, but at the start of St Olaf
  // College and in Mount St. Mary's it means Saint, so an institution spelled with State there is
  // refused. Other short forms, such as Inst, Tech, Coll and Res, match their long forms.
  struct Case {
    const char* awardee;
    // Some trailing words name the main campus and do no harm: University Park, New Brunswick,
    // Main Campus. Milwaukee, Denver and Kingsville name a sister campus and break the match,
    // although the institution's whole name stands before them.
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
      {"University of Wisconsin-Milwaukee", "University of Wisconsin", false},  // a sister campus
      {"Mount St. Mary's University", "Mount St. Mary's University", true},
      {"Mount St. Mary's University", "Mount State Mary's University", false},  // "St" is Saint
      {"St Olaf College", "State Olaf College", false},
      {"Pennsylvania State Univ University Park", "Penn State University", true},  // an alias
      {"Pennsylvania State Univ Health Sciences Ctr", "Pennsylvania State University", false},
      // A system's short name that is its flagship's common name is the flagship.
      {"University of Colorado at Boulder", "University of Colorado", true},
      {"University of Colorado Denver", "University of Colorado", false},
      // "A&M" and "A&T" written out on either side, and kept: without them
      // the name is another university.
      {"Florida Agricultural and Mechanical University", "Florida A&M University", true},
      {"North Carolina Agricultural & Technical State University",
       "North Carolina A&T State University", true},
      {"Florida A&M University", "University of Florida", false},
      {"Alabama A & M University", "Alabama State University", false},
      // A roster name typed without its kind.
      {"Clemson University", "Clemson", true},
      {"Texas A&M University Main Campus", "Texas A&M", true},
      {"Texas A&M University-Kingsville", "Texas A&M", false},
      {"Clemson University Research Foundation", "Clemson", true},
      // A leading "St." is "Saint".
      {"St. Louis University", "Saint Louis University", true},
      {"St. Thomas University", "University of St. Thomas", false},
  };
  for (const Case& c : cases) {
    // Manual is set, so units would be accepted here; a row that wants false is refused even under
    // that wider rule.
    Institution institution{.ID = "x", .Name = c.institution, .Manual = true};
    EXPECT_EQ(nsfAwardeeMatchesInstitution(c.awardee, institution), c.want)
        << c.awardee << " / " << c.institution;
  }
}

// A campus goes to its own institution of the list, a unit to the unit when
// the list holds it, in whichever order the list holds them.
TEST(AwardeeInstitution, TheMostSpecificInstitutionOfTheListTakesTheAward) {
  const Institution uw{.ID = "uw", .Name = "University of Wisconsin", .Manual = true};
  const Institution uwm{.ID = "uwm", .Name = "University of Wisconsin-Milwaukee", .Manual = true};
  const Institution gulf{.ID = "gulf", .Name = "Gulf University", .Manual = true};
  const Institution law{.ID = "law", .Name = "Gulf University School of Law", .Manual = true};
  const Institution home{.ID = "qru", .Name = "QRU"};
  // The second list holds the Wisconsin and Gulf entries in another order, so a result that
  // depended on the first match found would differ between the two rounds.
  for (const std::vector<Institution>& list :
       {std::vector{home, uw, uwm, gulf, law}, std::vector{law, uwm, gulf, uw}}) {
    auto idOf = [&](std::string_view awardee) {
      const Institution* at = institutionForAwardee(list, awardee);
      return at ? at->ID : std::string("-");
    };
    // uw alone refuses this name, as the table of spellings above shows, so without uwm in the
    // list the award would go to no one.
    EXPECT_EQ(idOf("University of Wisconsin-Milwaukee"), "uwm");
    EXPECT_EQ(idOf("Univ of Wisconsin Milwaukee"), "uwm");
    // Madison has no entry in these lists, so its name falls to uw. The System name goes to no
    // one, although it opens with the same words.
    EXPECT_EQ(idOf("University of Wisconsin-Madison"), "uw");
    EXPECT_EQ(idOf("University of Wisconsin"), "uw");
    EXPECT_EQ(idOf("University of Wisconsin System"), "-");
    // gulf would take this name too, as a unit of an entry added by hand, but law names it in full
    // and wins. A college without its own entry stays with gulf.
    EXPECT_EQ(idOf("Gulf University School of Law"), "law");
    EXPECT_EQ(idOf("Gulf University College of Engineering"), "gulf");
  }
  // The list is a temporary that ends with this statement, so the ID is read within it.
  EXPECT_EQ(institutionForAwardee({home, uw}, "QRU")->ID, "qru");
  // Named by its own words before an alias of another entry.
  const Institution madison{
      .ID = "madison", .Name = "University of Wisconsin-Madison", .Manual = true};
  // Both entries can take the Madison name, which went to uw above when madison was not listed.
  // The one that spells it out wins in either order, and the plain name still belongs to uw.
  for (const std::vector<Institution>& list :
       {std::vector{uw, madison}, std::vector{madison, uw}}) {
    EXPECT_EQ(institutionForAwardee(list, "University of Wisconsin-Madison")->ID, "madison");
    EXPECT_EQ(institutionForAwardee(list, "University of Wisconsin")->ID, "uw");
  }
}

// A roster naming institutions as people call them, and the recipients of
// their awards as the award service spells them, with the recipient's city:
// the legal names, research corporations and long forms reach the roster's
// institution; sister campuses, other campuses of a system and a foundation
// of the whole state system do not.
TEST(AwardeeInstitution, RealSpellingsReachTheRosterAndSisterCampusesDoNot) {
  // Several entries compete on purpose: University of Miami with Miami University, Washington
  // University in St. Louis with University of Washington, UC Berkeley with the Los Angeles
  // campus. An entry added here can take awards from rows below that now expect another id or
  // none.
  std::vector<Institution> roster;
  for (auto [id, name] : std::initializer_list<std::pair<const char*, const char*>>{
           {"umich", "University of Michigan"},
           {"princeton", "Princeton University"},
           {"harvard", "Harvard University"},
           {"buffalo", "University at Buffalo"},
           {"stonybrook", "Stony Brook University"},
           {"boulder", "University of Colorado Boulder"},
           {"uiuc", "University of Illinois Urbana-Champaign"},
           {"gatech", "Georgia Institute of Technology"},
           {"vt", "Virginia Tech"},
           {"umd", "University of Maryland"},
           {"tamu", "Texas A&M University"},
           {"umn", "University of Minnesota"},
           {"uw", "University of Wisconsin"},
           {"rice", "Rice University"},
           {"wustl", "Washington University in St. Louis"},
           {"queens", "Queens College"},
           {"psu", "Pennsylvania State University"},
           {"rutgers", "Rutgers University"},
           {"unr", "University of Nevada, Reno"},
           {"cmu", "Carnegie Mellon University"},
           {"uva", "University of Virginia"},
           {"mizzou", "University of Missouri"},
           {"lsu", "Louisiana State University"},
           {"gsu", "Georgia Southern University"},
           {"purdue", "Purdue University"},
           {"uo", "University of Oregon"},
           {"ucb", "UC Berkeley"},
           {"ucla", "University of California, Los Angeles"},
           {"loyola", "Loyola University Chicago"},
           {"miami", "University of Miami"},
           {"miamioh", "Miami University"},
           {"iu", "Indiana University"},
           {"cincinnati", "University of Cincinnati"},
           {"isu", "Iowa State University"},
           {"uw-seattle", "University of Washington"},
       }) {
    roster.push_back({.ID = id, .Name = name, .Manual = true});
  }
  roster.push_back({.ID = "qru", .Name = "QRU"});
  // The city settles what the name leaves open: Regents of the University of California is ucb
  // with BERKELEY, ucla with LOS ANGELES and no one with DAVIS. It can also refuse, as HERSHEY
  // does for a name that UNIVERSITY PARK lets through. It need not appear in the roster's name,
  // since AMHERST still reaches buffalo, and an empty city does not refuse by itself, as the next
  // Buffalo row shows.
  struct Case {
    // Legal wording may stand before the name, as in The Trustees of, or after it, as in Research
    // and Service Foundation, Inc. Words that point to another place or body still count:
    // Dearborn, Duluth and of Pennsylvania each lead to no entry.
    const char* awardee;
    const char* city;
    const char* want;  // the roster institution's id, "-" for none
  } cases[] = {
      {"Regents of the University of Michigan - Ann Arbor", "ANN ARBOR", "umich"},
      {"University of Michigan-Dearborn", "DEARBORN", "-"},
      {"The Trustees of Princeton University", "PRINCETON", "princeton"},
      {"President and Fellows of Harvard College", "CAMBRIDGE", "harvard"},
      {"SUNY at Buffalo", "AMHERST", "buffalo"},
      {"State University of New York at Buffalo", "", "buffalo"},
      {"SUNY at Stony Brook", "STONY BROOK", "stonybrook"},
      {"Research Foundation for The State University of New York (SUNY)", "ALBANY", "-"},
      {"University of Colorado at Boulder", "BOULDER", "boulder"},
      {"University of Colorado Denver", "DENVER", "-"},
      {"University of Illinois at Urbana-Champaign", "CHAMPAIGN", "uiuc"},
      {"University of Illinois at Chicago", "CHICAGO", "-"},
      {"Georgia Tech Research Corporation", "ATLANTA", "gatech"},
      {"Virginia Polytechnic Institute and State University", "BLACKSBURG", "vt"},
      {"University of Maryland, College Park", "COLLEGE PARK", "umd"},
      {"University of Maryland Baltimore County", "BALTIMORE", "-"},
      {"University of Maryland, Baltimore", "BALTIMORE", "-"},
      {"Texas A&M University-Corpus Christi", "CORPUS CHRISTI", "-"},
      {"Texas A&M Engineering Experiment Station", "COLLEGE STATION", "tamu"},
      {"Texas A&M University Main Campus", "COLLEGE STATION", "tamu"},
      {"University of Minnesota-Twin Cities", "MINNEAPOLIS", "umn"},
      {"University of Minnesota Duluth", "DULUTH", "-"},
      {"University of Wisconsin–Madison", "MADISON", "uw"},  // en dash
      {"University of Wisconsin-Milwaukee", "MILWAUKEE", "-"},
      {"University of Wisconsin System", "MADISON", "-"},
      {"William Marsh Rice University", "HOUSTON", "rice"},
      {"Washington University", "SAINT LOUIS", "wustl"},
      {"Washington State University", "PULLMAN", "-"},
      {"CUNY Queens College", "FLUSHING", "queens"},
      {"Pennsylvania State Univ University Park", "UNIVERSITY PARK", "psu"},
      // The recipient's city decides where the roster's institution has known cities.
      {"Pennsylvania State Univ University Park", "HERSHEY", "-"},
      {"Rutgers University New Brunswick", "PISCATAWAY", "rutgers"},
      {"Rutgers University Newark", "NEWARK", "-"},
      {"Board of Regents, NSHE, obo University of Nevada, Reno", "RENO", "unr"},
      {"Carnegie-Mellon University", "PITTSBURGH", "cmu"},
      {"QRU", "", "qru"},
      {"QRU Health Sciences Center", "", "-"},
      // Legal wrappers wherever they stand.
      {"Rector & Visitors of the University of Virginia", "CHARLOTTESVILLE", "uva"},
      {"Curators of the University of Missouri", "COLUMBIA", "mizzou"},
      {"University of Missouri-Columbia", "COLUMBIA", "mizzou"},
      {"University of Missouri-Kansas City", "KANSAS CITY", "-"},
      {"Board of Supervisors of Louisiana State University and Agricultural and Mechanical "
       "College",
       "BATON ROUGE", "lsu"},
      {"Louisiana State University & Agricultural and Mechanical College", "BATON ROUGE", "lsu"},
      {"Louisiana State University Health Sciences Center", "NEW ORLEANS", "-"},
      {"Georgia Southern University Research and Service Foundation, Inc", "STATESBORO", "gsu"},
      {"Purdue Research Foundation", "WEST LAFAYETTE", "purdue"},
      {"Iowa State University of Science and Technology", "AMES", "isu"},
      // Flagships with their city, a system's name with the campus's city.
      {"University of Oregon Eugene", "EUGENE", "uo"},
      {"Regents of the University of California", "BERKELEY", "ucb"},
      {"University of California-Berkeley", "BERKELEY", "ucb"},
      {"Regents of the University of California", "LOS ANGELES", "ucla"},
      {"University of California-Los Angeles", "LOS ANGELES", "ucla"},
      {"Regents of the University of California", "DAVIS", "-"},
      {"University of California-Davis", "DAVIS", "-"},
      {"Loyola University of Chicago", "CHICAGO", "loyola"},
      // Another institution after the roster's name, namesakes, and the
      // pairs whose words differ by "of" or their order.
      {"University of Maryland University College", "ADELPHI", "-"},
      {"University of Maryland School of Medicine", "BALTIMORE", "-"},
      {"Indiana University-Purdue University at Indianapolis", "INDIANAPOLIS", "-"},
      {"Indiana University of Pennsylvania", "INDIANA", "-"},
      {"Indiana University at Bloomington", "BLOOMINGTON", "iu"},
      {"University of Cincinnati Blue Ash College", "BLUE ASH", "-"},
      {"University of Cincinnati Main Campus", "CINCINNATI", "cincinnati"},
      {"University of Miami", "CORAL GABLES", "miami"},
      {"Miami University", "OXFORD", "miamioh"},
      {"Washington University", "SAINT LOUIS", "wustl"},
      {"University of Washington", "SEATTLE", "uw-seattle"},
      {"Washington State University", "PULLMAN", "-"},
  };
  for (const Case& c : cases) {
    // State is left empty in every row, so these results rest on name and city alone.
    const Institution* at = institutionForAwardee(roster, c.awardee, {.City = c.city, .State = {}});
    EXPECT_EQ(at ? at->ID : std::string("-"), c.want) << c.awardee << " in " << c.city;
  }
}

TEST(AwardeeInstitution, WorkbookCorroboratesBySponsorAndTitle) {
  // The words the titles do not share, Research, on and project, take nothing off the score:
  // coastal, flood and resilience are enough for 1.0.
  EXPECT_DOUBLE_EQ(awardTitleSimilarity("Research on coastal flood resilience",
                                        "Coastal flood resilience project"),
                   1.0);
  FundedProject record;
  // Longer than the title asked for below, so the match has to rest on similar words, not on equal
  // text.
  record.Title = "Coastal flood resilience for deltas";
  record.Sponsor = "National Science Foundation";
  record.Faculty = {{.FacultyID = "f1"}};
  // The copy keeps f1 and gets the very title asked for, so only its sponsor can make it fail.
  FundedProject other = record;
  other.Sponsor = "NIH";
  other.Title = "Coastal flood resilience";
  std::vector<FundedProject> workbook = {record};

  // NSF has to be recognized as the National Science Foundation for this to hold.
  EXPECT_TRUE(spaCorroboratesFacultyAward(workbook, "f1", "Coastal flood resilience", "NSF"));
  EXPECT_FALSE(spaCorroboratesFacultyAward(workbook, "f2", "Coastal flood resilience", "NSF"));
  // Faculty member and sponsor fit, but coastal is the one word the titles share, which is too
  // little.
  EXPECT_FALSE(spaCorroboratesFacultyAward(workbook, "f1", "Coastal erosion", "NSF"));
  EXPECT_FALSE(spaCorroboratesFacultyAward({other}, "f1", "Coastal flood resilience", "NSF"));
  // An empty sponsor is not compared, so the NIH record refused above now counts on person and
  // title.
  EXPECT_TRUE(spaCorroboratesFacultyAward({other}, "f1", "Coastal flood resilience", ""));
}

}  // namespace
}  // namespace orvanta

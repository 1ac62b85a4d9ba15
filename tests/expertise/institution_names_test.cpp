/*
 * Checks the path from a raw institution name to a decision about it. Names are first folded into
 * plain lowercase words by institutionNameWords, and the later checks work on those words:
 * institutionNameForms looks a name up in the alias list and counts how many leading words a form
 * covers, while the readers classify what stands after or before a name. Tables hold most of the
 * expectations, one row per rule or exception. The lookups go against the real alias list, so an
 * edit to that data can change results here as well as an edit to the code.
 */
#include "expertise/institution_names.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvanta {
namespace {

// Puts one space between words and none at the ends, because the separator is added only once
// something has been written. An empty word list gives an empty string. It lets the table below
// hold plain strings and makes a failed comparison readable.
std::string joined(const NameWords& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Rows come in contrasting pairs, so a rule widened for one row tends to break its neighbour.
// "Michigan St Univ" reads St as state, while "Mount St. Mary's Univ" keeps st and "St. Cloud"
// opens with saint. "SUNY at Buffalo" becomes "university buffalo", but "SUNY" alone is spelled
// out in full. "Augusta University Research Institute" loses its tail, yet "Southwest Research
// Institute" keeps it, since nothing before the tail names a university.
TEST(InstitutionNameComparison, WordsLeaveOutWhatDoesNotNameTheInstitution) {
  struct Case {
    const char* name;
    const char* words;
  } cases[] = {
      {"University of Wisconsin\u2013Madison", "university of wisconsin madison"},
      {"University of Illinois Urbana\u2010Champaign", "university of illinois urbana champaign"},
      {"Univ. of Wisconsin \u2212 Madison", "university of wisconsin madison"},
      {"Michigan St Univ", "michigan state university"},
      {"Mount St. Mary's Univ", "mount st mary s university"},
      {"Regents of the University of Michigan - Ann Arbor", "university of michigan ann arbor"},
      {"The Trustees of Princeton University", "princeton university"},
      {"President and Fellows of Harvard College", "harvard college"},
      {"The Board of Trustees of the University of Alabama", "university of alabama"},
      {"Kent State University Board of Trustees", "kent state university"},
      {"Morehouse College, Inc.", "morehouse college"},
      {"President and Trustees of Williams College", "williams college"},
      {"Board of Trustees of the University of Alabama for the University of Alabama at "
       "Birmingham",
       "university of alabama birmingham"},
      {"Board of Trustees of the University of Arkansas for Medical Sciences",
       "university of arkansas for medical sciences"},
      {"Augusta University Research Institute, Inc.", "augusta university"},
      {"Southwest Research Institute", "southwest research institute"},
      {"Tennessee Tech University", "tennessee technological university"},
      {"Rochester Institute of Tech", "rochester institute of technology"},
      {"Texas A&amp;M University", "texas agricultural and mechanical university"},
      {"Bloomington, IN 47405", "bloomington in 47405"},
      {"IN", "in"},
      {"Georgia Tech Research Corporation", "georgia technology research"},
      {"Board of Regents, NSHE, obo University of Nevada, Reno", "university of nevada reno"},
      {"University of Colorado at Boulder", "university of colorado boulder"},
      {"Washington University in St. Louis", "washington university st louis"},
      {"SUNY at Buffalo", "university buffalo"},
      {"SUNY Buffalo", "university buffalo"},
      {"State University of New York at Buffalo", "university buffalo"},
      {"University at Buffalo", "university buffalo"},
      {"SUNY", "state university of new york"},
      {"SUNY College at Brockport", "state university of new york college brockport"},
      {"Research Foundation for The State University of New York (SUNY)",
       "research foundation for state university of new york"},
      {"CUNY Queens College", "queens college"},
      {"Trustees of", "trustees of"},
      // Wrappers wherever they stand, land-grant letters and tails, "St."
      // first, Unicode commas, "of" before a listed city.
      {"Rector & Visitors of the University of Virginia", "university of virginia"},
      {"The Curators of the University of Missouri", "university of missouri"},
      {"Board of Supervisors of Louisiana State University and Agricultural and Mechanical "
       "College",
       "louisiana state university"},
      {"University of Georgia, Board of Regents of", "university of georgia"},
      {"Colorado State University & State Agricultural College", "colorado state university"},
      {"Georgia Southern University Research and Service Foundation, Inc",
       "georgia southern university"},
      {"Purdue Research Foundation", "purdue university"},
      {"Texas A&M Research Foundation", "texas agricultural and mechanical university"},
      {"Alabama A & M University", "alabama agricultural and mechanical university"},
      {"North Carolina A&T State University",
       "north carolina agricultural and technical state university"},
      {"St. Cloud State University", "saint cloud state university"},
      {"University of Colorado\uFF0CBoulder", "university of colorado boulder"},
      {"Loyola University of Chicago", "loyola university chicago"},
      {"City University of New York", "city university of new york"},
      {"University of Chicago", "university of chicago"},
      // Accents and the letters that stand for an apostrophe fold away.
      {"University of Hawai\u02BBi at M\u0101noa", "university of hawaii manoa"},
      {"Universit\u00E9 de Montr\u00E9al", "universite de montreal"},
      // Closing and governing legal wrappers of the largest recipients.
      {"University of Pittsburgh-Of the Commonwealth System of Higher Education",
       "university of pittsburgh"},
      {"The Administrators of the Tulane Educational Fund", "tulane educational fund"},
      // "of" keeps its place after a unit: the word before the kind is the unit's.
      {"Department of Chemistry University of Houston",
       "department of chemistry university of houston"},
      {"SUNY at Stony Brook College of Engineering",
       "university stony brook college of engineering"},
  };
  for (const Case& c : cases) {
    // Compares the joined words, so a missing, extra or reordered word fails. EXPECT rather than
    // ASSERT lets the remaining rows run after a mismatch, and the raw name is printed to identify
    // the row.
    EXPECT_EQ(joined(institutionNameWords(c.name)), c.words) << c.name;
  }
}

// The alias list is data: each institution is named at least twice or has a
// city, and no name belongs to two institutions.
TEST(InstitutionNameComparison, AliasListNamesEachInstitutionOnce) {
  const std::vector<KnownInstitution>& list = knownInstitutions();
  // Guards the loop below, which would pass without checking anything if the alias list came back
  // empty.
  ASSERT_GE(list.size(), 10u);
  // Shared by the whole loop and not reset per institution, so a name repeated inside one entry is
  // caught as well as one claimed by two entries. The names are compared as folded words, so two
  // spellings that fold to the same words count as one name.
  std::set<NameWords> seen;
  for (const KnownInstitution& known : list) {
    ASSERT_FALSE(known.Names.empty());
    // An entry with a single name and no city would add nothing to what the name itself already
    // says, so one of the two is required.
    EXPECT_TRUE(known.Names.size() > 1 || !known.Cities.empty()) << joined(known.Names[0]);
    for (const NameWords& name : known.Names) {
      // insert reports false in second when the words are already in the set, which is how a
      // duplicate shows up.
      EXPECT_TRUE(seen.insert(name).second) << joined(name);
    }
  }

  // The text packs the format's edge cases together. A comment line inside an entry does not end
  // it, blank lines do, and several blank lines in a row do not create an empty entry. The last
  // name carries leading blanks, trailing blanks and a carriage return, all of which must be
  // dropped.
  const auto parsed = parseInstitutionAliases(
      "# comment\n\nGulf University\nGulf U Research Foundation\ncity: Bayport\n"
      "# inside\nGulf University Bayport\ncampus of: Gulf State System\n\n\n"
      "  Tech Institute  \r\n");
  // Must stop the test on a wrong count, because the lines below index both entries.
  ASSERT_EQ(parsed.size(), 2u);
  // Three plain lines of the first entry are names; the "city:" and "campus of:" lines are stored
  // in their own fields and not counted here.
  EXPECT_EQ(parsed[0].Names.size(), 3u);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces. The value is one system whose name has three words.
  EXPECT_EQ(parsed[0].Systems, (std::vector<NameWords>{{"gulf", "state", "system"}}));
  EXPECT_EQ(parsed[0].Cities, std::vector<NameWords>{{"bayport"}});
  EXPECT_EQ(parsed[0].OwnCampuses, std::vector<NameWords>{{"bayport"}});
  // Names are stored already folded: "Tech" before the kind word "Institute" becomes
  // "technological", the same rule that turns "Tennessee Tech University" into "tennessee
  // technological university".
  EXPECT_EQ(parsed[1].Names, (std::vector<NameWords>{{"technological", "institute"}}));
}

TEST(InstitutionNameComparison, FormsOfAListedInstitutionAndOfItsCampus) {
  const InstitutionNameForms vt = institutionNameForms("Virginia Tech");
  // A listed name must resolve to its entry before the aliases can be tried, since formAt answers
  // for the full name below only through the link between the two.
  ASSERT_NE(vt.Known, nullptr);
  // formAt returns the number of leading words that a form of the name covers. All six words of
  // the official name count here, although the forms were asked for with "Virginia Tech".
  EXPECT_EQ(vt.formAt(institutionNameWords("Virginia Polytechnic Institute and State University")),
            6u);
  // "Tech" before the kind reads "Technological": its own form, not a unit.
  EXPECT_EQ(vt.formAt(institutionNameWords("Virginia Tech University")), 3u);
  // Only "Virginia Tech" is covered, so the count is 2 and "Transportation Institute" is left over
  // for the caller to read as a continuation.
  EXPECT_EQ(vt.formAt(institutionNameWords("Virginia Tech Transportation Institute"), 3), 2u);

  // A campus of a listed institution is not that institution, but takes its
  // other names before the campus.
  const InstitutionNameForms erie = institutionNameForms("Pennsylvania State University-Erie");
  EXPECT_EQ(erie.Known, nullptr);
  // The parent's alias "Penn State" is joined with the campus word, giving three covered words.
  // Without this a campus would be found only under its parent's full name.
  EXPECT_EQ(erie.formAt(institutionNameWords("Penn State Erie")), 3u);
  // The parent's alias without the campus word must cover nothing, or works of the parent would
  // pass as works of the Erie campus.
  EXPECT_EQ(erie.formAt(institutionNameWords("Penn State")), 0u);
}

TEST(InstitutionNameComparison, ContinuationsTellCampusesUnitsAndPlacesApart) {
  const KnownInstitution* umn = institutionNameForms("University of Minnesota").Known;
  // A null entry is itself a valid input in the table below and means an institution that is not
  // listed, so a failed lookup has to stop the test instead of quietly changing what the rows
  // check.
  ASSERT_NE(umn, nullptr);
  // The same words can be read with or without an alias entry. With null only general words
  // decide, so "main campus" is still the institution's own, while "twin cities" is tried with the
  // entry that knows it. "duluth" is a place either way, because it is not one of that entry's own
  // campuses.
  struct Case {
    const char* words;
    const KnownInstitution* known;
    NameContinuation kind;
  } cases[] = {
      {"", umn, NameContinuation::None},
      {"twin cities", umn, NameContinuation::OwnCampus},
      {"minneapolis mn", umn, NameContinuation::OwnCampus},
      {"main campus", nullptr, NameContinuation::OwnCampus},
      {"duluth", umn, NameContinuation::Place},
      {"duluth", nullptr, NameContinuation::Place},
      {"medical school", umn, NameContinuation::Unit},
      {"school of law", nullptr, NameContinuation::Unit},
      {"research foundation", nullptr, NameContinuation::Unit},
      {"city university of new york", nullptr, NameContinuation::OtherInstitution},
      {"baltimore county", nullptr, NameContinuation::Place},
      // Another institution named after it, though a unit word comes first.
      {"medical school university", nullptr, NameContinuation::OtherInstitution},
      {"university college", nullptr, NameContinuation::OtherInstitution},
      {"blue ash college", nullptr, NameContinuation::OtherInstitution},
      {"honors college", nullptr, NameContinuation::Unit},
      {"research institute", nullptr, NameContinuation::OtherInstitution},
      {"college of engineering", nullptr, NameContinuation::Unit},
      {"georgia tech", nullptr, NameContinuation::OtherInstitution},
      // After the rest of a longer name, only its city or an address.
      {"twin cities minneapolis", umn, NameContinuation::OwnCampus},
      {"twin cities duluth", umn, NameContinuation::Place},
  };
  for (const Case& c : cases) {
    const NameWords words = institutionNameWords(c.words);
    // Checks the Kind alone. In "twin cities minneapolis" the second part is an own city and the
    // reading stays OwnCampus, but in "twin cities duluth" the later foreign city wins and gives
    // Place.
    EXPECT_EQ(readNameContinuation(words, c.known).Kind, c.kind) << c.words;
  }
  // A college the alias list gives the institution is a unit of it.
  const KnownInstitution* cincinnati = institutionNameForms("University of Cincinnati").Known;
  ASSERT_NE(cincinnati, nullptr);
  // The same words read as OtherInstitution in the table above, where no entry was given. The
  // alias entry is what turns the college into a unit.
  EXPECT_EQ(readNameContinuation(institutionNameWords("Blue Ash College"), cincinnati).Kind,
            NameContinuation::Unit);
  // Asks directly for the campus word in a phrase that the table reads as Place.
  EXPECT_TRUE(hasCampusWord(institutionNameWords("baltimore county")));
  const InstitutionNameForms forms = institutionNameForms("University of Minnesota");
  // Takes the raw city text with a leading blank and capitals; folding removes both. "St. Paul" in
  // the next check also opens with "saint" once folded, so the two spellings meet in the same
  // words.
  EXPECT_TRUE(forms.isOwnCity(institutionNameWords(" SAINT PAUL")));
  EXPECT_TRUE(forms.isOwnCity(institutionNameWords("St. Paul")));
  EXPECT_FALSE(forms.isOwnCity(institutionNameWords("Duluth")));
}

// A college or university named right before another institution's name:
// a unit of it, its own college as the alias list gives it, or an
// institution of its own, known or not.
TEST(InstitutionNameComparison, ACollegeBeforeANameIsAUnitItsOwnCollegeOrAnother) {
  const KnownInstitution* manoa = institutionNameForms("University of Hawaii at Manoa").Known;
  const KnownInstitution* columbia = institutionNameForms("Columbia University").Known;
  const KnownInstitution* harvard = institutionNameForms("Harvard University").Known;
  // Null stands for an unlisted institution in the rows below, so all three lookups must succeed
  // first or the rows would test a different case.
  ASSERT_TRUE(manoa && columbia && harvard);
  // The answer depends on the name that follows as well as on the phrase: "Columbia College" is
  // Own before Columbia, while "Revelle College" before the same name is Unknown. The college has
  // to close the phrase, so "Office of Community College Research and Leadership" gives None, and
  // a leading department does not hide "Kapiolani CC" behind it.
  struct Case {
    const char* phrase;
    const KnownInstitution* named;
    bool nameIsCollege;
    CollegeBefore reading;
  } cases[] = {
      {"Kapiolani Community College", manoa, false, CollegeBefore::Other},
      {"Department of Mathematics Kapiolani CC", manoa, false, CollegeBefore::Other},
      {"Office of Community College Research and Leadership", manoa, false, CollegeBefore::None},
      {"Outreach College", manoa, false, CollegeBefore::Own},
      {"Shidler College of Business", manoa, false, CollegeBefore::None},
      {"Honors College", manoa, false, CollegeBefore::None},
      {"Graduate College", nullptr, false, CollegeBefore::None},
      {"Department of Biology Barnard College", columbia, false, CollegeBefore::Other},
      {"Columbia College", columbia, false, CollegeBefore::Own},
      {"Harvard College", harvard, false, CollegeBefore::Own},
      {"Revelle College", columbia, false, CollegeBefore::Unknown},
      {"Chaminade University", manoa, false, CollegeBefore::Other},
      {"Columbia University", nullptr, true, CollegeBefore::None},  // Barnard College's parent
      {"Department of Physics", columbia, false, CollegeBefore::None},
      {"College", columbia, false, CollegeBefore::None},
      {"", columbia, false, CollegeBefore::None},
  };
  for (const Case& c : cases) {
    // nameIsCollege tells the reader that the following name is itself a college. In the one row
    // that sets it, a university standing before the name is therefore not taken as a rival
    // institution.
    EXPECT_EQ(readCollegeBefore(institutionNameWords(c.phrase), c.named, c.nameIsCollege),
              c.reading)
        << c.phrase;
  }
  // Only a closing "CC" is a community college.
  EXPECT_EQ(institutionNameWords("Kapiolani CC"), (NameWords{"kapiolani", "community", "college"}));
  EXPECT_EQ(institutionNameWords("CC 67"), (NameWords{"cc", "67"}));
}

// The units given apart from an institution, and its own medical centre.
// A hospital or medical centre after a name is given apart: the alias list
// names a university's own among its names, read whole before any unit.
TEST(InstitutionNameComparison, SeparateUnitsAndClinicalCentres) {
  // The two answers are separate questions. Every row that is a clinical centre is also a separate
  // unit, but not the reverse: "Medical Center" is both, while "Wexner Medical Center" has a name
  // of its own and is only separate. Schools and departments are neither, and so is an empty unit.
  struct Case {
    const char* unit;
    bool separate;
    bool clinicalCentre;
  } cases[] = {
      {"System", true, false},
      {"Extension", true, false},
      {"Foundation", true, false},
      {"Health System", true, true},
      {"Hospital Authority", true, false},
      {"Health Center", true, false},
      {"Medical Branch", true, false},
      {"Wexner Medical Center", true, false},
      {"Medical Center", true, true},
      {"Medical Centre", true, true},
      {"Hospital", true, true},
      {"Hospitals", true, true},
      {"Hospitals and Clinics", true, true},
      {"Hospital & Clinic", true, true},
      {"Health Sciences Center", true, true},
      {"Medical School", false, false},
      {"School of Public Health", false, false},
      {"Department of Medicine", false, false},
      {"Department of Physics", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    // Units go through the same folding as institution names, so both functions see lowercase
    // words and not the typed text.
    const NameWords words = institutionNameWords(c.unit);
    EXPECT_EQ(namesSeparateUnit(words), c.separate) << c.unit;
    EXPECT_EQ(namesClinicalCentre(words), c.clinicalCentre) << c.unit;
  }
}

// Covers three ways a name reaches beyond its own words: the system a campus belongs to, the
// schools called by its short name, and the cities of other institutions with a similar name.
TEST(InstitutionNameComparison, SystemsSchoolsAndNamesakes) {
  const InstitutionNameForms berkeley = institutionNameForms("UC Berkeley");
  ASSERT_NE(berkeley.Known, nullptr);
  EXPECT_EQ(berkeley.formAt(institutionNameWords("University of California, Berkeley")), 4u);
  // The system's name alone is not a form of the campus and gives 0; systemAt reports it instead,
  // with its 3 words. Keeping the two apart lets a caller treat a mention of the system as weaker
  // than a mention of the campus.
  EXPECT_EQ(berkeley.formAt(institutionNameWords("University of California")), 0u);
  EXPECT_EQ(berkeley.systemAt(institutionNameWords("University of California")), 3u);

  // A name typed without its kind is also the university of that name.
  EXPECT_EQ(institutionNameForms("Clemson").formAt(institutionNameWords("Clemson University")), 2u);

  const InstitutionNameForms yale = institutionNameForms("Yale University");
  // The count covers only the short name "yale", not the school words after it. A hospital after
  // the same short name gives 0, so it is not taken for a school.
  EXPECT_EQ(yale.schoolAt(institutionNameWords("Yale School of Medicine")), 1u);
  EXPECT_EQ(yale.schoolAt(institutionNameWords("Yale Divinity School")), 1u);
  EXPECT_EQ(yale.schoolAt(institutionNameWords("Yale New Haven Hospital")), 0u);
  // The short name is taken from "Yale University" but not from this word order, so the stem stays
  // empty.
  EXPECT_EQ(institutionNameForms("University of Yale").Stem, NameWords{});

  // Folds the place before asking, so the checks below can use ordinary spelling.
  auto namesake = [](const char* name, const char* place) {
    return institutionNameForms(name).isNamesakeCity(institutionNameWords(place));
  };
  // A namesake city belongs to a different institution that shares the distinctive word. The
  // institution's own city must answer false, as Oxford does for Miami University and Chestertown
  // for Washington College, or its own works would be refused.
  EXPECT_TRUE(namesake("Washington College", "Seattle"));
  EXPECT_TRUE(namesake("Miami University", "Coral Gables"));
  EXPECT_FALSE(namesake("Miami University", "Oxford"));
  EXPECT_FALSE(namesake("Florida A&M University", "Tallahassee"));
  EXPECT_FALSE(namesake("Amherst College", "Amherst"));
  EXPECT_FALSE(namesake("Washington College", "Chestertown"));
}

}  // namespace
}  // namespace orvanta

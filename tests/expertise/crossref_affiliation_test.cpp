// Crossref affiliations of the kinds publishers really write, against
// roster institutions named as people call them.

#include "expertise/crossref_affiliation.hpp"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

// Each row gives an affiliation as printed, a roster institution and whether the first names the
// second, and crossrefAffiliationMatchesContext must agree. Many rows come in near pairs with
// opposite answers, so a rule made looser or stricter to suit one row tends to break its partner.
// "University of Maryland, College Park" is the University of Maryland, for example, while
// "University of Maryland, Baltimore County" is not. Name, campus, city and country can each
// decide the answer, so a change to one rule has to be checked against the whole table.
TEST(CrossrefAffiliation, RealAffiliationsNameTheirInstitutionAndNotItsSisterCampuses) {
  struct Case {
    const char* affiliation;
    const char* institution;
    bool matches;
  } cases[] = {
      // Dashes of every kind separate words.
      {"Department of Chemistry, University of Wisconsin\u2013Madison, Madison, WI 53706, USA",
       "University of Wisconsin-Madison", true},
      {"Department of Chemistry, University of Wisconsin\u2013Madison, Madison, WI 53706, USA",
       "University of Wisconsin", true},
      {"Grainger College of Engineering, University of Illinois Urbana\u2010Champaign, Urbana, IL",
       "University of Illinois at Urbana-Champaign", true},
      {"Department of Civil Engineering, University of Illinois at Urbana-Champaign, Urbana, IL",
       "University of Illinois Urbana-Champaign", true},
      {"Department of Bioengineering, University of Illinois at Chicago, Chicago, IL",
       "University of Illinois Urbana-Champaign", false},
      // Abbreviations as the award services write them.
      {"School of Mechanical Engineering, Purdue Univ., West Lafayette, IN", "Purdue University",
       true},
      {"Dept. of Chemistry, Michigan St. Univ., East Lansing, MI", "Michigan State University",
       true},
      // A school of the university, a parent system's name, an address run on.
      {"Department of Internal Medicine, University of Michigan Medical School, Ann Arbor, MI, USA",
       "University of Michigan", true},
      {"Queens College City University of New York  New York NY USA", "Queens College", true},
      {"Department of Geology University of Colorado at Boulder Boulder CO USA",
       "University of Colorado Boulder", true},
      {"School of Physics and Astronomy, University of Minnesota, Minneapolis, MN 55455",
       "University of Minnesota", true},
      {"Department of Aerospace Engineering, University of Maryland, College Park, MD 20742",
       "University of Maryland", true},
      // State University of New York forms and the alias list.
      {"Department of Chemistry, SUNY Buffalo, Buffalo, NY", "University at Buffalo", true},
      {"Department of Physics, University at Buffalo, The State University of New York, Buffalo",
       "University at Buffalo", true},
      {"Department of Mechanical Engineering, Virginia Polytechnic Institute and State University, "
       "Blacksburg, VA",
       "Virginia Tech", true},
      {"School of Aerospace Engineering, Georgia Institute of Technology, Atlanta, GA",
       "Georgia Tech", true},
      // Sister campuses, separate health centres and other institutions.
      {"Department of Mathematics and Statistics, University of Maryland, Baltimore County, "
       "Baltimore, MD 21250, USA",
       "University of Maryland", false},
      {"Department of Mathematics and Statistics, University of Maryland, Baltimore County, "
       "Baltimore, MD 21250, USA",
       "University of Maryland, Baltimore County", true},
      {"Department of Physics, University of Wisconsin, Milwaukee, WI", "University of Wisconsin",
       false},
      {"Department of Physics and Astronomy, University of Minnesota Duluth, Duluth, MN",
       "University of Minnesota", false},
      {"Department of Life Sciences, Texas A&M University-Corpus Christi, Corpus Christi, TX",
       "Texas A&M University", false},
      {"Department of Chemistry, Texas A&M University, College Station, TX", "Texas A&M University",
       true},
      {"Department of Cell Physiology, Texas Tech University Health Sciences Center, Lubbock, TX",
       "Texas Tech University", false},
      {"Department of Earth Sciences, George Washington University, Washington, DC",
       "Washington University in St. Louis", false},
      {"Department of Earth and Planetary Sciences, Washington University, St. Louis, MO",
       "Washington University in St. Louis", true},
      // The same words in another order, or without "A&M", name another
      // institution, however alike the sets of words are.
      {"University of Miami", "Miami University", false},
      {"Miami University", "University of Miami", false},
      {"Washington University", "University of Washington", false},
      {"State University of Iowa", "Iowa State University", false},
      {"University of Saint Francis", "Saint Francis University", false},
      {"Saint Joseph's University", "University of Saint Joseph", false},
      {"St. Thomas University", "University of St. Thomas", false},
      {"University of Texas", "Texas A&M University", false},
      {"Alabama A&M University", "University of Alabama", false},
      {"University of Florida", "Florida A&M University", false},
      {"North Carolina State University", "North Carolina A&T State University", false},
      {"North Carolina Agricultural and Technical State University",
       "North Carolina A&T State University", true},
      {"Florida Agricultural & Mechanical University, Tallahassee, FL", "Florida A&M University",
       true},
      // Another institution named after the roster's, or a unit of another campus.
      {"Indiana University Purdue University Indianapolis", "Indiana University", false},
      {"Queens' College, University of Cambridge", "Queens College", false},
      {"Trinity College, University of Oxford, Oxford, UK", "Trinity College", false},
      {"University of Maryland School of Medicine, Baltimore, MD", "University of Maryland", false},
      {"Department of Surgery, University of Minnesota Medical School, Duluth, MN",
       "University of Minnesota", false},
      {"Department of Biology, Texas A&M University\u2013Kingsville, Kingsville, TX", "Texas A&M",
       false},
      {"Department of Biology, Texas A&M University, College Station, TX", "Texas A&M", true},
      // A namesake abroad, or in a city of another institution of that name.
      {"School of Metallurgy, Northeastern University, Shenyang 110819, China",
       "Northeastern University", false},
      {"Faculty of Agribusiness, Lincoln University, Lincoln 7647, New Zealand",
       "Lincoln University", false},
      {"Department of Physics, Trinity College Dublin\uFF0CDublin 2\uFF0CIreland",
       "Trinity College", false},
      {"Department of History, Washington College, Seattle, WA", "Washington College", false},
      {"Department of Physics, Northeastern University, Boston, MA, USA", "Northeastern University",
       true},
      {"Department of Chemistry, Texas A&M University at Qatar, Doha, Qatar",
       "Texas A&M University", false},
      {"Department of Physics, University of Maryland, College Park, Maryland 20742, USA",
       "University of Maryland", true},
      // Campuses and cities the alias list gives the institution, its schools
      // and its short forms.
      {"Department of Physics, University of Hawaii at Manoa, Honolulu, HI 96822",
       "University of Hawaii", true},
      {"Department of Chemistry, University of Hawaii at Hilo, Hilo, HI", "University of Hawaii",
       false},
      {"Department of Geography, University of Oregon, Eugene, OR", "University of Oregon", true},
      {"Department of Biology, Indiana University Bloomington, Bloomington, IN",
       "Indiana University", true},
      {"Department of Physics, University of Nebraska\u2013Lincoln, Lincoln, NE 68588",
       "University of Nebraska-Lincoln", true},
      {"Department of Physics, University of Nebraska at Omaha, Omaha, NE",
       "University of Nebraska-Lincoln", false},
      {"Department of Genetics, Yale School of Medicine, New Haven, CT", "Yale University", true},
      {"Department of Cell Biology, Harvard Medical School, Boston, MA", "Harvard University",
       true},
      {"Department of Physics, UC Santa Barbara, Santa Barbara, CA",
       "University of California, Santa Barbara", true},
      {"Department of Chemistry, UCLA, Los Angeles, CA 90095", "UC Los Angeles", true},
      {"Department of Chemistry, University of California, Irvine, CA", "UC Los Angeles", false},
      {"Department of Physics, Columbia University in the City of New York, New York, NY 10027",
       "Columbia University", true},
      // A regional college the alias list gives the university.
      {"Department of Chemistry, University of Cincinnati Blue Ash College, Blue Ash, OH",
       "University of Cincinnati", true},
  };
  // Rows are independent and use EXPECT, so one run reports every row that a change breaks.
  // Comparing sets of words would not be enough: "University of Miami" contains both words of
  // "Miami University", yet the answer is false in both directions, so word order has to count.
  // Finding the roster name inside the line is not enough either, since "George Washington
  // University" contains "Washington University" and must still be refused for the one in St.
  // Louis. Even the full name can belong to a namesake: "Northeastern University" is accepted with
  // Boston and refused with Shenyang.
  for (const Case& c : cases) {
    // Only the name is set, so the ID, root URL and OpenAlex record keep their defaults and can't
    // help the match. What the matcher needs to know about campuses, cities and short forms must
    // therefore be found from the name alone. "UCLA" has to match "UC Los Angeles" although the
    // two share no word, and "Yale School of Medicine" has to match "Yale University" although the
    // word "University" is absent. A rule that required a domain or an ID would turn all the true
    // rows false.
    scholarlyInstitutionContext context{.Name = c.institution};
    // The whole line is passed as one name, with department, school and address still in it, so
    // the matcher has to find the institution itself. Commas can't be relied on for that:
    // "Department of Geology University of Colorado at Boulder Boulder CO USA" has none and must
    // still match. Where there are commas, the part after the name may be a campus: "University of
    // California, Irvine, CA" must not match "UC Los Angeles". The failure message prints both
    // texts, because neither alone identifies a row.
    EXPECT_EQ(crossrefAffiliationMatchesContext(crAffiliation{.Name = c.affiliation}, context),
              c.matches)
        << c.affiliation << " / " << c.institution;
  }
}

}  // namespace
}  // namespace orvanta

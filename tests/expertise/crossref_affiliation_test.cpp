// Crossref affiliations of the kinds publishers really write, against
// roster institutions named as people call them.

#include "expertise/crossref_affiliation.hpp"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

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
  };
  for (const Case& c : cases) {
    scholarlyInstitutionContext context{.Name = c.institution};
    EXPECT_EQ(crossrefAffiliationMatchesContext(crAffiliation{.Name = c.affiliation}, context),
              c.matches)
        << c.affiliation << " / " << c.institution;
  }
}

}  // namespace
}  // namespace orvanta

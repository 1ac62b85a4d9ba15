// The rule of institution credit piece by piece: the phrase before a name,
// the address after it, and where a source says the name stands.

#include "expertise/institution_credit.hpp"

#include <gtest/gtest.h>

#include <string>

#include "expertise/institution_places.hpp"

namespace orvanta {
namespace {

TEST(InstitutionCredit, PhrasesBeforeANameAreUnitsOfItOrMakeAnotherName) {
  struct Case {
    const char* before;
    bool unit;
  } cases[] = {
      {"", true},
      {"Department of Physics", true},
      {"Lewis Katz School of Medicine at", true},
      {"Beckman Institute", true},
      {"Lamont-Doherty Earth Observatory of", true},
      {"Physics Department", true},
      {"Texas", false},                               // Texas Southern University
      {"Department of Chemistry West", false},        // West Texas A&M University
      {"Department of Pharmacology Medical", false},  // Medical University of South Carolina
      {"Department of Geography Indiana", false},     // Indiana University of Pennsylvania
      {"Department of Physics Boston University", false},
      {"Boston College Department of Physics", false},
      {"Harvard", false},  // no unit: Harvard-MIT, a joint name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isUnitPhraseBefore(institutionNameWords(c.before)), c.unit) << c.before;
  }
  const NameWords words = institutionNameWords("School of Medicine Temple University Hospital");
  const NameSurroundings around(words);
  EXPECT_TRUE(around.unitPhraseBefore(0, 3));
  EXPECT_FALSE(around.namesOtherBetween(0, 3));
  EXPECT_TRUE(around.namesOtherBetween(0, 5));
}

TEST(InstitutionCredit, AnAddressIsReadFromTheEnd) {
  struct Case {
    const char* words;
    std::size_t begin;  // where the address begins
    const char* state;
    const char* country;
  } cases[] = {
      {"houston tx 77204 usa", 1, "tx", "us"},
      {"college park maryland 20742 united states", 2, "md", "us"},
      {"washington d c 20052", 1, "dc", ""},
      {"new york new york 10027", 2, "ny", ""},
      {"indiana pa 15705", 1, "pa", ""},
      {"dublin 2 ireland", 1, "", "ie"},
      {"shenyang 110819 china", 1, "", "cn"},
      {"clear lake", 2, "", ""},
      {"of pennsylvania", 1, "pa", ""},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    const NameWords words = institutionNameWords(c.words);
    const TrailingAddress address = trailingAddress(words);
    EXPECT_EQ(address.Begin, c.begin) << c.words;
    EXPECT_EQ(address.State, c.state) << c.words;
    EXPECT_EQ(address.Country, c.country) << c.words;
  }
  EXPECT_EQ(usStateCode(institutionNameWords("North Carolina")), "nc");
  EXPECT_EQ(usStateCode(institutionNameWords("NC")), "nc");
  EXPECT_EQ(usStateCode(institutionNameWords("Carolina")), "");
}

// In its own state an institution's exact name is credited whatever the
// city, but in another campus's city of its system; a state or a namesake's
// city refuses where the state is another's or unknown.
TEST(InstitutionCredit, WhereTheNameStandsDecides) {
  struct Case {
    const char* institution;
    const char* city;
    const char* state;
    bool credited;
  } cases[] = {
      {"University of Massachusetts Amherst", "Hadley", "ma", true},
      {"University of Massachusetts Amherst", "Amherst", "", true},
      {"University of Massachusetts Amherst", "Boston", "ma", false},  // UMass Boston's
      {"University of Massachusetts Amherst", "Hadley", "", false},    // no state: own cities only
      {"University of Massachusetts Amherst", "Amherst", "ny", false},
      {"University of Maryland", "Baltimore", "md", false},
      {"University of Maryland", "Greenbelt", "md", true},
      {"University of Mississippi", "University", "ms", true},
      {"Georgia State University", "Atlanta", "ga", true},
      {"Illinois Institute of Technology", "Chicago", "il", true},
      {"University of Illinois Urbana-Champaign", "Chicago", "il", false},
      {"Washington College", "Seattle", "wa", false},  // the University of Washington's city
      {"Washington College", "Chestertown", "md", true},
      {"Gulf University", "Bayport", "tx", true},  // nothing known of it: the name decides
      {"Miami University", "Coral Gables", "", false},
      {"Miami University", "Oxford", "oh", true},
  };
  for (const Case& c : cases) {
    const InstitutionNameForms forms = institutionNameForms(c.institution);
    const NameWords city = institutionNameWords(c.city);
    EXPECT_EQ(creditsPlace(forms, {city, c.state}), c.credited)
        << c.institution << " in " << c.city << ", " << c.state;
  }
}

}  // namespace
}  // namespace orvanta

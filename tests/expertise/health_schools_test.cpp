// The schools of the health professions a unit's words name, and the alias
// list's line of the schools a campus holds.

#include "expertise/health_schools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "expertise/institution_names.hpp"

namespace orvanta {
namespace {

// Two routes to a HealthSchools bit mask are checked here. A unit's name is split by
// institutionNameWords and read by healthSchoolsNamed; the text after an alias line's colon goes
// to parseHealthSchools. The second test then holds the alias file on disk against the list
// knownInstitutions returns.
TEST(HealthSchools, AUnitsWordsNameItsSchoolAndNoOther) {
  struct Case {
    const char* unit;
    // The exact mask expected: 0 where the words name no school, both bits (kNursing | kMedicine)
    // where they name two.
    HealthSchools schools;
  } cases[] = {
      {"College of Medicine", kMedicine},
      {"Graduate School of Medicine", kMedicine},
      {"Department of Internal Medicine", kMedicine},
      {"Department of Family and Community Medicine", kMedicine},
      {"Dell Medical School", kMedicine},
      {"College of Osteopathic Medicine", kMedicine},
      {"College of Veterinary Medicine", 0},
      {"Center for Translational Medicine", 0},
      {"Medical Center", 0},
      {"Medical Branch", 0},
      {"School of Dental Medicine", kDentistry},
      {"College of Dentistry", kDentistry},
      {"Dental Branch", kDentistry},
      {"Capstone College of Nursing", kNursing},
      {"Skaggs School of Pharmacy and Pharmaceutical Sciences", kPharmacy},
      {"Department of Pharmaceutical Sciences", kPharmacy},
      {"Department of Pharmacology", 0},
      {"Gillings School of Global Public Health", kPublicHealth},
      {"College of Public Health", kPublicHealth},
      {"Department of Epidemiology and Public Health", 0},
      {"Department of Public Health", 0},
      {"College of Nursing and School of Medicine", kNursing | kMedicine},
      {"Department of Physics", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(healthSchoolsNamed(institutionNameWords(c.unit)), c.schools) << c.unit;
  }
}

TEST(HealthSchools, TheAliasListLineNamesEachSchoolOrNone) {
  EXPECT_EQ(parseHealthSchools(" medicine, dentistry, nursing, pharmacy, public health"),
            kMedicine | kDentistry | kNursing | kPharmacy | kPublicHealth);
  EXPECT_EQ(parseHealthSchools(" nursing"), kNursing);
  // "none" reads as a mask of 0, which is a value, unlike the nullopt of a line that does not
  // read.
  EXPECT_EQ(parseHealthSchools(" none"), HealthSchools{0});
  // One unknown school fails the whole line; nursing is not kept as a partial result.
  EXPECT_EQ(parseHealthSchools(" nursing, law"), std::nullopt);
  // Every line of the list reads.
  std::ifstream list(std::filesystem::path(ORVANTA_SOURCE_DIR) /
                     "src/expertise/institution_aliases.txt");
  std::size_t lines = 0;
  for (std::string line; std::getline(list, line);) lines += line.starts_with("health schools:");
  // A file that did not open yields no lines, so a wrong path fails here.
  EXPECT_GT(lines, 0u);
  // has_value counts a mask of 0 too, so a "none" line still needs its institution.
  EXPECT_EQ(std::ranges::count_if(
                knownInstitutions(),
                [](const KnownInstitution& known) { return known.Schools.has_value(); }),
            static_cast<std::ptrdiff_t>(lines));
}

}  // namespace
}  // namespace orvanta

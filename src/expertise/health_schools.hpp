#pragma once

// The schools of the health professions that decide whose a unit of a name
// shared by several campuses is: which of them a campus holds (the alias
// list says), and which a unit's words name ("College of Dentistry",
// "School of Public Health").

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvanta {

// One bit per kind of school.
using HealthSchools = std::uint8_t;
constexpr HealthSchools kMedicine = 1;
constexpr HealthSchools kDentistry = 2;
constexpr HealthSchools kNursing = 4;
constexpr HealthSchools kPharmacy = 8;
constexpr HealthSchools kPublicHealth = 16;
constexpr std::size_t kHealthSchoolKinds = 5;

// The schools of a list as the alias list writes it: "medicine, dentistry,
// nursing, pharmacy, public health", or "none"; nothing for a word it does
// not know.
std::optional<HealthSchools> parseHealthSchools(std::string_view list);

// The school the comparison word at i names with the words around it:
// "medicine" after a school's, college's, department's or division's "of"
// (but for veterinary medicine), a "Medical School" or "Medical College",
// "dentistry" or "dental" medicine, school or college, "nursing",
// "pharmacy" or "pharmaceutical sciences", "public health" after a
// school's or college's "of" (a department of public health is often a
// medical school's). 0 for none.
HealthSchools healthSchoolAt(std::span<const std::string> words, std::size_t i);

// Every school the words name.
HealthSchools healthSchoolsNamed(std::span<const std::string> words);

}  // namespace orvanta

#pragma once

// Whether an award's recipient is a loaded institution, and whether the
// sponsored-projects workbook corroborates an award of a person.

#include <string>
#include <string_view>
#include <vector>

#include "funding/funding_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// The comparison phrase of an institution name; the institution label of the
// scholarly subsystem, so both compare alike.
std::string nsfInstitutionPhrase(std::string_view name);

// The home university accepts its main campus only. Another institution
// accepts its own name, compared as phrases with NSF's abbreviations written
// out ("Univ", "Inst", "Coll", "Tech", "Ctr", "Res", "St" for "State"); a
// manual one also its campus, city, school or college named by a suffix of
// up to three words, but no campus "at"/"in" a place, no "system", branch,
// extension, health or medical unit.
bool nsfAwardeeMatchesInstitution(std::string_view awardee, const Institution& institution);

// The institution of the list that accepts the awardee: the one whose name
// covers most of it, the first of equals. So a campus suffix that names
// another institution of the list goes to that institution.
const Institution* institutionForAwardee(const std::vector<Institution>& institutions,
                                         std::string_view awardee);

// The name holds the home university's stem and none of its other units.
bool isQRUMainCampusOrganization(std::string_view name);

// A workbook record of the person, of the same sponsor when one is given,
// whose title is at least 0.56 similar.
bool spaCorroboratesFacultyAward(const std::vector<FundedProject>& workbookRecords,
                                 std::string_view facultyId, std::string_view title,
                                 std::string_view sponsor);

}  // namespace orvanta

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
// accepts its own phrase; a manual one also its schools and colleges named
// by a suffix of up to three words, but no campus "at"/"in" a place, no
// "system", branch, extension, health or medical unit.
bool nsfAwardeeMatchesInstitution(std::string_view awardee, const Institution& institution);

// The name holds the home university's stem and none of its other units.
bool isQRUMainCampusOrganization(std::string_view name);

// A workbook record of the person, of the same sponsor when one is given,
// whose title is at least 0.56 similar.
bool spaCorroboratesFacultyAward(const std::vector<FundedProject>& workbookRecords,
                                 std::string_view facultyId, std::string_view title,
                                 std::string_view sponsor);

}  // namespace orvanta

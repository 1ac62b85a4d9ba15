#pragma once

// Whether an award's recipient is a loaded institution, and whether the
// sponsored-projects workbook corroborates an award of a person.

#include <string>
#include <string_view>
#include <vector>

#include "expertise/institution_names.hpp"
#include "funding/funding_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// The comparison phrase of an institution name; the institution label of the
// scholarly subsystem, so both compare alike.
std::string nsfInstitutionPhrase(std::string_view name);

// The home university accepts its main campus only. Another institution
// accepts the names its own name compares alike with (institutionNameForms:
// the award services' spellings, abbreviations, legal wrappers and the alias
// list), also followed by its own campus ("Main Campus", one of its cities,
// the rest of a longer name of it), and the name of the system it is a
// campus of alone when the recipient's city is one of its own ("Regents of
// the University of California" in Berkeley). When the recipient's city is
// given and the institution's cities are known, that city decides whether a
// place or a unit after the name is its own; a city the alias list gives to
// a namesake refuses it. A name followed by any other place is a sister
// campus, one followed by another institution's name ("University College")
// another institution. A manual institution also accepts its school,
// college, centre or foundation named by up to three words after its name,
// but no system, branch, extension, health or medical unit.
bool nsfAwardeeMatchesInstitution(std::string_view awardee, const Institution& institution,
                                  std::string_view awardeeCity = {});

// The institution of the list that accepts the awardee: the one whose name
// accounts for most of it, named by its own words before an alias, the
// first of equals. So a unit named after an institution that is itself on
// the list goes to that unit.
const Institution* institutionForAwardee(const std::vector<Institution>& institutions,
                                         std::string_view awardee,
                                         std::string_view awardeeCity = {});

// The same for many awardees: the list's names worked out once. Points into
// the list, which must outlive it unchanged.
class AwardeeInstitutions {
 public:
  explicit AwardeeInstitutions(const std::vector<Institution>& institutions);
  const Institution* find(std::string_view awardee, std::string_view awardeeCity = {}) const;

 private:
  struct Entry {
    const Institution* institution;
    bool home;
    InstitutionNameForms names;  // empty for the home university
  };
  std::vector<Entry> entries_;
};

// The name holds the home university's stem and none of its other units.
bool isQRUMainCampusOrganization(std::string_view name);

// A workbook record of the person, of the same sponsor when one is given,
// whose title is at least 0.56 similar.
bool spaCorroboratesFacultyAward(const std::vector<FundedProject>& workbookRecords,
                                 std::string_view facultyId, std::string_view title,
                                 std::string_view sponsor);

}  // namespace orvanta

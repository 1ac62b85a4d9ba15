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

// Where the award service says its recipient stands.
struct AwardeePlace {
  std::string_view City;   // awardeeCity
  std::string_view State;  // awardeeStateCode
};

// The home university accepts its main campus only. Another institution
// accepts the names its own name compares alike with (institutionNameForms:
// the award services' spellings, abbreviations, legal wrappers and the alias
// list), alone or followed by its own campus ("Main Campus", one of its
// cities, the rest of a longer name of it), and the name of the system it is
// a campus of alone when the recipient's city is one of its own ("Regents of
// the University of California" in Berkeley), a college's name after its
// system's plain name ("University of Hawaii Windward Community College"),
// never the system's office
// ("University of Texas System"); a manual institution also its units (a
// school, college or centre, but no unit namesSeparateUnit gives apart:
// a hospital or medical centre is its own only as a name the alias list
// gives it). A name it shares with its system
// ("University of Illinois") is it only in its own cities, and never with
// the system's office. A name followed by any other place is
// another campus, one followed by another institution's name ("University
// College") another institution but where it names what the college
// belongs to (namesParentOf: "Teachers College, Columbia University"), one
// held by a longer name of another listed institution ("... Baltimore
// County") or of a separate one ("University of Chicago Medical Center")
// another institution. Where it stands decides as
// creditsPlace says: in the institution's own state any city but another
// campus's of its system.
bool nsfAwardeeMatchesInstitution(std::string_view awardee, const Institution& institution,
                                  AwardeePlace place = {});

// The institution of the list that accepts the awardee: the one whose name
// accounts for most of it, named by its own words before an alias, the
// first of equals. So a unit named after an institution that is itself on
// the list goes to that unit.
const Institution* institutionForAwardee(const std::vector<Institution>& institutions,
                                         std::string_view awardee, AwardeePlace place = {});

// The same for many awardees: the list's names worked out once. Points into
// the list, which must outlive it unchanged.
class AwardeeInstitutions {
 public:
  explicit AwardeeInstitutions(const std::vector<Institution>& institutions);
  const Institution* find(std::string_view awardee, AwardeePlace place = {}) const;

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

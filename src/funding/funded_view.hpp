#pragma once

// How the page sees each award of the ledger: the source family it belongs
// to, the roster people its roles name, their departments, the institutions
// it counts for, the years it touches and whether it is active. The state
// reply hands these to the page and the Funded Projects export filters by
// them, so the list a user sees and the workbook of that list classify every
// award alike.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/dates.hpp"
#include "core/state.hpp"
#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

struct FundedProjectView {
  std::string ID{};
  std::string Family{};    // "spa", "nsf", "nih" or "other"
  std::string Activity{};  // "active", "inactive" or "unknown"
  // For each role in order, the roster person it names; empty when none.
  List<std::string> RoleFacultyIDs{};
  // The distinct people of the roles, their distinct departments, and the
  // institutions the award counts for.
  List<std::string> FacultyIDs{};
  List<std::string> DepartmentIDs{};
  List<std::string> InstitutionIDs{};
  // The years it touches, newest first.
  List<std::int64_t> Years{};
};

inline constexpr auto jsonFields(json::Tag<FundedProjectView>) {
  using R = FundedProjectView;
  using json::field;
  return std::tuple{
      field("id", &R::ID),
      field("family", &R::Family),
      field("activity", &R::Activity),
      field("roleFacultyIds", &R::RoleFacultyIDs),
      field("facultyIds", &R::FacultyIDs),
      field("departmentIds", &R::DepartmentIDs),
      field("institutionIds", &R::InstitutionIDs),
      field("years", &R::Years),
  };
}

// "spa" for the sponsored-projects workbook, "nsf", "nih", else "other", from
// the words of a record's source.
std::string fundingSourceFamily(std::string_view source);

// The view of every award of the state, in stored order. Activity compares
// end dates with today.
std::vector<FundedProjectView> fundedProjectViews(const State& state, const CivilDate& today);

}  // namespace orvanta

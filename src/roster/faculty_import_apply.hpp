#pragma once

// Applying validated import rows to a state: hierarchy levels found by name or
// created as manual records, people found by e-mail or name and created or
// updated, never deleted.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/state.hpp"
#include "json/field_table.hpp"
#include "roster/faculty_import.hpp"

namespace orvanta {

class StateUndo;

struct facultyImportSummary {
  std::int64_t RowsProcessed = 0;
  std::int64_t InstitutionsCreated = 0;
  std::int64_t InstitutionsUpdated = 0;
  std::int64_t CollegesCreated = 0;
  std::int64_t CollegesUpdated = 0;
  std::int64_t DepartmentsCreated = 0;
  std::int64_t DepartmentsUpdated = 0;
  std::int64_t FacultyCreated = 0;
  std::int64_t FacultyUpdated = 0;
  std::int64_t FacultyUnchanged = 0;
};

inline constexpr auto jsonFields(json::Tag<facultyImportSummary>) {
  using R = facultyImportSummary;
  using json::field;
  return std::tuple{field("rowsProcessed", &R::RowsProcessed),
                    field("institutionsCreated", &R::InstitutionsCreated),
                    field("institutionsUpdated", &R::InstitutionsUpdated),
                    field("collegesCreated", &R::CollegesCreated),
                    field("collegesUpdated", &R::CollegesUpdated),
                    field("departmentsCreated", &R::DepartmentsCreated),
                    field("departmentsUpdated", &R::DepartmentsUpdated),
                    field("facultyCreated", &R::FacultyCreated),
                    field("facultyUpdated", &R::FacultyUpdated),
                    field("facultyUnchanged", &R::FacultyUnchanged)};
}

struct FacultyImportOutcome {
  std::vector<std::string> ChangedIDs;  // people created or updated, ascending
  bool ScholarlyRefresh = false;        // people were added or their identity changed
};

// Applies the rows in order, counting into summary, then sorts the roster by
// department id and lower-cased name; undo records what changed. A blank
// e-mail or profile address keeps the stored one: a roster sheet without
// them must not wipe what people have.
FacultyImportOutcome applyFacultyImport(State& state, const std::vector<facultyImportRow>& rows,
                                        facultyImportSummary& summary, StateUndo& undo);

// Whether the update changes nothing the import compares: college and
// department ids, trimmed name, title, profile address and research, the
// e-mail ignoring case, and the flag.
bool facultyImportEquivalent(const Faculty& stored, const Faculty& updated);

std::string facultyImportCompletionMessage(const facultyImportSummary& summary);

}  // namespace orvanta

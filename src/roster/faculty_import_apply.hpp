#pragma once

// Applying validated import rows to a state: hierarchy levels found by name or
// created as manual records, people found by e-mail or name and created or
// updated, never deleted.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/state.hpp"
#include "json/field_table.hpp"
#include "roster/faculty_import.hpp"
#include "roster/faculty_import_lookup.hpp"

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

// What one row is matched and stored by, worked out from the row alone.
struct PreparedImportRow {
  std::string InstitutionKey, CollegeKey, DepartmentKey;  // importNameKey of the names
  std::string EmailKey;                                    // importEmailKey
  std::string PersonName;                                  // normPersonName
  std::string Research;                                    // sanitised
  std::string RoleClass;                                   // of the title
};

// The work an import can do before it changes the state, so that the write
// lock covers only the change: each row's keys and cleaned texts, and the
// roster's look-ups built from the state as it stood (under its read lock).
struct PreparedFacultyImport {
  std::vector<PreparedImportRow> Rows;  // one per row, in order
  // Built from the state the import changes, when nothing changed since;
  // otherwise none, and the import builds it.
  std::optional<FacultyImportLookup> Lookup;
};

// Each row's keys and cleaned texts; needs no lock.
PreparedFacultyImport prepareFacultyImport(const std::vector<facultyImportRow>& rows);

// Applies the rows in order, counting into summary, then sorts the roster by
// department id and lower-cased name; undo records what changed. A blank
// e-mail or profile address keeps the stored one: a roster sheet without
// them must not wipe what people have. prepared holds the rows' preparation
// (and the look-ups, when built from this state as it is); the import keeps
// its look-ups there, so that the caller frees them after the write lock.
FacultyImportOutcome applyFacultyImport(State& state, const std::vector<facultyImportRow>& rows,
                                        PreparedFacultyImport& prepared,
                                        facultyImportSummary& summary, StateUndo& undo);
// The same, prepared on the spot.
FacultyImportOutcome applyFacultyImport(State& state, const std::vector<facultyImportRow>& rows,
                                        facultyImportSummary& summary, StateUndo& undo);

// Whether the update changes nothing the import compares: college and
// department ids, trimmed name, title, profile address and research, the
// e-mail ignoring case, and the flag.
bool facultyImportEquivalent(const Faculty& stored, const Faculty& updated);

std::string facultyImportCompletionMessage(const facultyImportSummary& summary);

}  // namespace orvanta

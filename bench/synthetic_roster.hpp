#pragma once

// The university-scale roster two benchmarks share: the home institution, its
// Engineering college with nine departments and 5,000 people with full
// scholarly profiles, and a 5,000-row faculty workbook for it whose even rows
// name stored people (by e-mail, with a new title) and whose odd rows add new
// people in the same departments.

#include <string>
#include <vector>

#include "roster/faculty_import_template.hpp"
#include "synthetic_state.hpp"
#include "xlsx/xlsx_writer.hpp"

namespace orvanta::bench {

inline constexpr int kRosterPeople = 5000;
inline constexpr int kRosterDepartments = 9;

inline std::string departmentName(int d) { return text("Department ", d); }

// Replaces the state's hierarchy and people with the roster.
inline void putSyntheticRoster(State& s) {
  s.Institutions = {Institution{.ID = "qru", .Name = "QRU", .Enabled = true, .BuiltIn = true}};
  s.Colleges = {College{.ID = "qru-eng",
                        .InstitutionID = "qru",
                        .Name = "Engineering",
                        .Enabled = true,
                        .BuiltIn = true}};
  s.Departments.clear();
  for (int d = 0; d < kRosterDepartments; ++d) {
    s.Departments.push_back(Department{.ID = text("qru-eng-d", d),
                                       .CollegeID = "qru-eng",
                                       .Name = departmentName(d),
                                       .Enabled = true,
                                       .BuiltIn = true});
  }
  s.Faculty.clear();
  for (int i = 0; i < kRosterPeople; ++i) s.Faculty.push_back(syntheticPerson(i));
}

inline std::string syntheticImportWorkbook() {
  std::vector<xlsxSheetData> sheets = facultyImportTemplateSheets();
  for (int i = 0; i < kRosterPeople; ++i) {
    const bool stored = i % 2 == 0;
    const int person = stored ? i : kRosterPeople + i;
    sheets[0].Rows.push_back(
        xlsxRow{"QRU", "", "Engineering", "", departmentName(person % kRosterDepartments), "", "",
                text("Person Number ", person), stored ? "Professor" : "Assistant Professor",
                text("person", person) + "@example.edu", "",
                "Robotics | Machine learning | Control of distributed energy systems", "Yes"});
  }
  auto bytes = writeXLSXToString(sheets);
  return bytes ? *bytes : std::string();
}

}  // namespace orvanta::bench

/*
 * Describes the import workbook from one column table and recognises the headers of an uploaded
 * sheet. Both template sheets are generated from kColumns: the import sheet takes its headers and
 * widths, the instructions sheet turns the same entries into rows. Reading goes the other way,
 * from a header cell through norm and the alias map to a column key. The table and the alias map
 * are tied together only by the spelling of those keys, so a renamed key has to change in both.
 */
#include "roster/faculty_import_template.hpp"

#include <array>
#include <unordered_map>

#include "core/text.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kURLRule = "If supplied, must be an absolute http:// or https:// URL.";

// The order here is the order in the sheet. The array size is part of the type: more entries than
// 13 do not compile, while a larger size than the entries given would leave columns with blank
// headers. A new column also needs its reduced header in headerAliases, or a sheet made from the
// template would not have that column recognised.
constexpr std::array<FacultyImportColumn, 13> kColumns{{
    {"Institution Name", 32, "institution", true,
     "Created automatically when missing. Matching is case-insensitive within the import."},
    {"Institution Website URL", 48, "institutionurl", false, kURLRule},
    {"College Name", 34, "college", true,
     "Created automatically under the named institution when missing."},
    {"College Website URL", 48, "collegeurl", false, kURLRule},
    {"Department Name", 36, "department", true,
     "Created automatically under the named college when missing."},
    {"Department Directory URL", 52, "departmenturl", false,
     "Stored only as a reference for manual hierarchy records; it is not scraped by Refresh "
     "Faculty."},
    {"Department Research URL", 52, "departmentresearchurl", false, kURLRule},
    {"Faculty Name", 28, "faculty", true,
     "Existing people are updated by email when available, otherwise by name inside the same "
     "department."},
    {"Faculty Title / Role", 28, "title", false, "Used to derive ORVANTA's faculty role class."},
    {"Faculty Email", 30, "email", false, "If supplied, must parse as a valid email address."},
    {"Faculty Profile URL", 52, "profileurl", false, kURLRule},
    {"Research Expertise", 70, "research", true,
     "Imported as declared expertise and included in later matching after Perform Matching."},
    {"Include in Matching (Yes/No)", 24, "enabled", false,
     "Blank defaults to Yes. Accepted: yes/no, true/false, 1/0."},
}};

// Header texts reduced by norm, with the key each names.
const std::unordered_map<std::string_view, std::string_view>& headerAliases() {
  // Built once, on the first call; the views stay valid because they refer to string literals.
  // Several headers may share a key, so a sheet with both "Title" and "Role" yields "title" twice.
  // Left-hand texts must be written as norm leaves them: "Faculty Title / Role" is looked up as
  // "facultytitlerole".
  static const std::unordered_map<std::string_view, std::string_view> aliases{
      {"institutionname", "institution"},
      {"universityname", "institution"},
      {"institution", "institution"},
      {"university", "institution"},
      {"institutionwebsiteurl", "institutionurl"},
      {"institutionurl", "institutionurl"},
      {"universitywebsiteurl", "institutionurl"},
      {"universityurl", "institutionurl"},
      {"collegename", "college"},
      {"college", "college"},
      {"collegewebsiteurl", "collegeurl"},
      {"collegeurl", "collegeurl"},
      {"departmentname", "department"},
      {"department", "department"},
      {"divisionname", "department"},
      {"departmentdirectoryurl", "departmenturl"},
      {"facultydirectoryurl", "departmenturl"},
      {"departmenturl", "departmenturl"},
      {"departmentresearchurl", "departmentresearchurl"},
      {"researchurl", "departmentresearchurl"},
      {"facultyname", "faculty"},
      {"researchername", "faculty"},
      {"name", "faculty"},
      {"facultytitlerole", "title"},
      {"facultytitle", "title"},
      {"title", "title"},
      {"role", "title"},
      {"facultyemail", "email"},
      {"email", "email"},
      {"facultyprofileurl", "profileurl"},
      {"profileurl", "profileurl"},
      {"facultyurl", "profileurl"},
      {"researchexpertise", "research"},
      {"researchareas", "research"},
      {"research", "research"},
      {"expertise", "research"},
      {"includeinmatchingyesno", "enabled"},
      {"includeinmatching", "enabled"},
      {"enabled", "enabled"},
  };
  return aliases;
}

xlsxSheetData importSheet() {
  // The required columns are spelled out in this text by hand, so a changed required flag in
  // kColumns has to be repeated here.
  xlsxSheetData sheet{
      .Name = "Faculty Import",
      .Title = "ORVANTA Faculty & Researcher Import Template",
      .Meta =
          "Required: Institution Name, College Name, Department Name, Faculty Name, Research "
          "Expertise. Keep all headers unchanged. Supplied URLs and emails are validated "
          "before anything is imported."};
  for (const auto& column : kColumns) {
    sheet.Columns.push_back({std::string(column.header), xlsxText, column.width});
  }
  return sheet;
}

// Here the table is turned on its side: three fixed columns, and one row for each import column.
xlsxSheetData instructionsSheet() {
  xlsxSheetData sheet{
      .Name = "Instructions",
      .Title = "ORVANTA Import Instructions",
      .Meta =
          "Every imported hierarchy record is manual. ORVANTA will not scrape or validate "
          "manually created institutions, colleges, or departments during Refresh Faculty. "
          "Scholarly evidence can still be validated separately for imported people.",
      .Columns = {{"Field", xlsxText, 34},
                  {"Required", xlsxText, 12},
                  {"Validation / behavior", xlsxText, 90}}};
  for (const auto& column : kColumns) {
    sheet.Rows.push_back({column.header, column.required ? "Yes" : "No", column.instruction});
  }
  return sheet;
}

}  // namespace

// The span refers to a constant with static storage, so callers may keep it.
std::span<const FacultyImportColumn> facultyImportColumns() { return kColumns; }

std::string canonicalFacultyImportHeader(std::string_view header) {
  const auto& aliases = headerAliases();
  // The search is exact once the header is reduced: "Division Name" finds the department key, but
  // "Division" alone is not listed and gives "".
  auto it = aliases.find(norm(header));
  return it == aliases.end() ? std::string() : std::string(it->second);
}

std::vector<xlsxSheetData> facultyImportTemplateSheets() {
  return {importSheet(), instructionsSheet()};
}

}  // namespace orvanta

/*
 * Plain records without logic of their own. Each struct is followed by a jsonFields overload that
 * returns a tuple pairing JSON keys with member pointers, and a record that holds a list of other
 * records relies on the overload of the element type. A member added to a struct stays out of its
 * table until an entry is written for it. The funding view reads the award records to work out
 * family, people, institutions, years and activity, so several text members here steer that
 * result.
 */
#pragma once

// The funded-projects ledger, the health cards of its automatic sources, the
// user's rejected person links, and the summary of the imported
// sponsored-projects workbook.

#include <cstdint>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

// An award's amount in one fiscal year of the home university.
struct FiscalAmount {
  // Joins the years of the award view as it stands, if within 1900 to 2200: dates from 2022 to
  // 2024 plus a fiscal year 2025 give 2025, 2024, 2023, 2022.
  std::int64_t FiscalYear = 0;
  std::int64_t Amount = 0;
};

// The unnamed tag carries just the type, so overload resolution finds the table without an
// instance of the record.
inline constexpr auto jsonFields(json::Tag<FiscalAmount>) {
  using R = FiscalAmount;
  using json::field;
  return std::tuple{field("fiscalYear", &R::FiscalYear), field("amount", &R::Amount)};
}

// One person linked to an award.
struct FundedProjectFacultyRole {
  // Taken as the person only when the roster holds this id; otherwise the view falls back to
  // FacultyName, so an outdated id does not block a match.
  std::string FacultyID{};
  // Matched in normalised form, where "Doe, J." becomes "doe j". Two roster people who share the
  // name within the institution searched leave the role unresolved.
  std::string FacultyName{};
  std::string Role{};
  std::int64_t Confidence = 0;
  std::string MatchBasis{};
  std::string SourcePersonID{};
  std::string SourceEmail{};
};

inline constexpr auto jsonFields(json::Tag<FundedProjectFacultyRole>) {
  using R = FundedProjectFacultyRole;
  using json::field, json::kOmitEmpty;
  // The first four entries carry no kOmitEmpty, so an empty id or a confidence of 0 is not flagged
  // for omission.
  return std::tuple{
      field("facultyId", &R::FacultyID),
      field("facultyName", &R::FacultyName),
      field("role", &R::Role),
      field("confidence", &R::Confidence),
      field("matchBasis", &R::MatchBasis, kOmitEmpty),
      field("sourcePersonId", &R::SourcePersonID, kOmitEmpty),
      field("sourceEmail", &R::SourceEmail, kOmitEmpty),
  };
}

// One award record of the ledger; amounts in whole dollars.
struct FundedProject {
  std::string ID{};
  // The normalised title with a person's id is the key by which a workbook record of unknown
  // activity finds its peers from other sources.
  std::string Title{};
  std::string Sponsor{};
  std::string Agency{};
  std::string Program{};
  std::string AwardNumber{};
  std::string ProjectNumber{};
  std::int64_t AwardAmount = 0;
  std::int64_t AttributedAmount = 0;
  std::int64_t LatestFYAmount = 0;
  // A List can be null as well as empty, and the two are told apart by isNull.
  List<FiscalAmount> FiscalAmounts{};
  // The view takes the year from the first four characters after trimming: "2021-07-01" gives
  // 2021, while "07/01/2021" gives none.
  std::string StartDate{};
  // Read for the year range and, when Status has no word for active or inactive, for activity; the
  // end day itself still counts as active. A span of 2020 to 2023 fills in 2021 and 2022, but 1990
  // to 2015 exceeds 20 years and yields just its two ends.
  std::string EndDate{};
  // Free text searched for words. "Closed" with an end date still to come reads as active, because
  // a readable date is weighed before the words of an ended award.
  std::string Status{};
  std::string Organization{};
  // Narrows the name lookup of the roles. When empty, the home institution is used for a workbook
  // award or one with AtQRU set, and otherwise the whole roster is searched.
  std::string InstitutionID{};
  std::string InstitutionName{};
  // Makes the award count for the home institution, except for an NSF record, which counts for
  // InstitutionID alone.
  bool AtQRU = false;
  std::string Abstract{};
  // Decides the family by contained words, tried in the order spa, nsf, nih, so a text naming two
  // families gets the earlier one. A bare "spa" must be the whole text, so "Space research" is
  // "other".
  std::string Source{};
  std::string SourceURL{};
  std::string SourceExternalID{};
  std::string SourceVerifiedAt{};
  // Order matters: the view's RoleFacultyIDs holds one entry per role at the same position, empty
  // where nobody was resolved.
  List<FundedProjectFacultyRole> Faculty{};
  bool Manual = false;
  bool UserEdited = false;
  std::string Notes{};
  std::string CreatedAt{};
  std::string UpdatedAt{};
};

inline constexpr auto jsonFields(json::Tag<FundedProject>) {
  using R = FundedProject;
  using json::field, json::kOmitEmpty;
  // Keys are spelled by hand and do not all follow from the member name, as with AtQRU and
  // "atQru". Renaming a member leaves its key as it is; changing a key changes the JSON.
  return std::tuple{
      field("id", &R::ID),
      field("title", &R::Title),
      field("sponsor", &R::Sponsor),
      field("agency", &R::Agency, kOmitEmpty),
      field("program", &R::Program, kOmitEmpty),
      field("awardNumber", &R::AwardNumber, kOmitEmpty),
      field("projectNumber", &R::ProjectNumber, kOmitEmpty),
      field("awardAmount", &R::AwardAmount),
      field("attributedAmount", &R::AttributedAmount, kOmitEmpty),
      field("latestFYAmount", &R::LatestFYAmount, kOmitEmpty),
      field("fiscalAmounts", &R::FiscalAmounts, kOmitEmpty),
      field("startDate", &R::StartDate, kOmitEmpty),
      field("endDate", &R::EndDate, kOmitEmpty),
      field("status", &R::Status),
      field("organization", &R::Organization, kOmitEmpty),
      field("institutionId", &R::InstitutionID, kOmitEmpty),
      field("institutionName", &R::InstitutionName, kOmitEmpty),
      field("atQru", &R::AtQRU),
      field("abstract", &R::Abstract, kOmitEmpty),
      field("source", &R::Source),
      field("sourceUrl", &R::SourceURL, kOmitEmpty),
      field("sourceExternalId", &R::SourceExternalID, kOmitEmpty),
      field("sourceVerifiedAt", &R::SourceVerifiedAt, kOmitEmpty),
      field("faculty", &R::Faculty),
      field("manual", &R::Manual, kOmitEmpty),
      field("userEdited", &R::UserEdited, kOmitEmpty),
      field("notes", &R::Notes, kOmitEmpty),
      field("createdAt", &R::CreatedAt, kOmitEmpty),
      field("updatedAt", &R::UpdatedAt, kOmitEmpty),
  };
}

// The health card of one automatic award source.
struct FundedProjectSourceHealth {
  // The key that ties a stored card to its built-in one, compared exactly, including case.
  std::string ID{};
  // Name, URL and Method come from the built-in card at every rebuild, so a different value stored
  // here does not last.
  std::string Name{};
  std::string URL{};
  std::string Method{};
  std::string Status{};
  std::string Message{};
  // Set with the outcome of an attempt; a mere status change leaves the previous count standing.
  std::int64_t Count = 0;
  std::string LastChecked{};
  std::string LastSuccess{};
  bool NeedsRetry = false;
  std::int64_t ConsecutiveFailures = 0;

  // Covers every member, so a difference in one name or counter is enough for
  // ensureFundedProjectSources to report a change. New members join the comparison by themselves.
  bool operator==(const FundedProjectSourceHealth&) const = default;
};

inline constexpr auto jsonFields(json::Tag<FundedProjectSourceHealth>) {
  using R = FundedProjectSourceHealth;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("id", &R::ID),
      field("name", &R::Name),
      field("url", &R::URL),
      field("method", &R::Method),
      field("status", &R::Status, kOmitEmpty),
      field("message", &R::Message, kOmitEmpty),
      field("count", &R::Count),
      field("lastChecked", &R::LastChecked, kOmitEmpty),
      field("lastSuccess", &R::LastSuccess, kOmitEmpty),
      field("needsRetry", &R::NeedsRetry, kOmitEmpty),
      field("consecutiveFailures", &R::ConsecutiveFailures, kOmitEmpty),
  };
}

// A person link to an award that the user rejected.
struct RejectedFundedProjectMatch {
  // The award is named by its source and external id, as in FundedProject; there is no member for
  // the ledger's own ID.
  std::string Source{};
  std::string SourceExternalID{};
  std::string FacultyID{};
  std::string FacultyName{};
  std::string Reason{};
  std::string RejectedAt{};
};

inline constexpr auto jsonFields(json::Tag<RejectedFundedProjectMatch>) {
  using R = RejectedFundedProjectMatch;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("source", &R::Source),
      field("sourceExternalId", &R::SourceExternalID),
      field("facultyId", &R::FacultyID),
      field("facultyName", &R::FacultyName, kOmitEmpty),
      field("reason", &R::Reason, kOmitEmpty),
      field("rejectedAt", &R::RejectedAt),
  };
}

// Totals of one fiscal year of the sponsored-projects workbook.
struct SPAFiscalSummary {
  std::int64_t FiscalYear = 0;
  std::string Label{};
  std::int64_t Rows = 0;
  // Money is a double in the workbook summaries but a whole-dollar integer in FundedProject, so an
  // exact comparison between the two can fail on fractions.
  double Total = 0;
  // The capital matters: new is a C++ keyword and could not name a member, while the JSON key is
  // just a string.
  double New = 0;
  double Continuing = 0;
  double EngineeringTotal = 0;
};

inline constexpr auto jsonFields(json::Tag<SPAFiscalSummary>) {
  using R = SPAFiscalSummary;
  using json::field;
  return std::tuple{
      field("fiscalYear", &R::FiscalYear),
      field("label", &R::Label),
      field("rows", &R::Rows),
      field("total", &R::Total),
      field("new", &R::New),
      field("continuing", &R::Continuing),
      field("engineeringTotal", &R::EngineeringTotal),
  };
}

// Totals of one fiscal year and cost-centre unit.
struct SPACostCenterSummary {
  std::int64_t FiscalYear = 0;
  std::string Hierarchy{};
  std::string CostCenterID{};
  std::string CostCenter{};
  std::string SPAUnitID{};
  std::string DepartmentID{};
  std::string Department{};
  std::int64_t Rows = 0;
  double New = 0;
  double Continuing = 0;
  double Total = 0;
};

inline constexpr auto jsonFields(json::Tag<SPACostCenterSummary>) {
  using R = SPACostCenterSummary;
  using json::field, json::kOmitEmpty;
  // The unit and department entries carry kOmitEmpty, unlike the cost centre's id and name.
  return std::tuple{
      field("fiscalYear", &R::FiscalYear),
      field("hierarchy", &R::Hierarchy),
      field("costCenterId", &R::CostCenterID),
      field("costCenter", &R::CostCenter),
      field("spaUnitId", &R::SPAUnitID, kOmitEmpty),
      field("departmentId", &R::DepartmentID, kOmitEmpty),
      field("department", &R::Department, kOmitEmpty),
      field("rows", &R::Rows),
      field("new", &R::New),
      field("continuing", &R::Continuing),
      field("total", &R::Total),
  };
}

// Totals of one sponsor.
struct SPASponsorSummary {
  std::string Sponsor{};
  std::int64_t Rows = 0;
  std::int64_t Awards = 0;
  double Total = 0;
};

inline constexpr auto jsonFields(json::Tag<SPASponsorSummary>) {
  using R = SPASponsorSummary;
  using json::field;
  return std::tuple{field("sponsor", &R::Sponsor), field("rows", &R::Rows),
                    field("awards", &R::Awards), field("total", &R::Total)};
}

// Summary of the imported sponsored-projects workbook.
struct SPAWorkbookSummary {
  // False in a default-constructed summary, whose counts and totals are all zero.
  bool Imported = false;
  std::string FileName{};
  std::string StoredFile{};
  std::string DatasetFile{};
  std::string SHA256{};
  std::string ImportedAt{};
  std::int64_t Rows = 0;
  std::int64_t AwardCount = 0;
  std::int64_t GrantCount = 0;
  List<SPAFiscalSummary> FiscalYears{};
  List<SPACostCenterSummary> CostCenters{};
  List<SPASponsorSummary> TopSponsors{};
  double Total = 0;
  double EngineeringTotal = 0;
  std::int64_t EngineeringRows = 0;
  std::int64_t EngineeringAwardCount = 0;
  std::int64_t EngineeringInvestigatorCount = 0;
  std::int64_t LatestFiscalYear = 0;
  std::string LatestFiscalLabel{};
  std::string ValidationStatus{};
  List<std::string> ValidationChecks{};
};

inline constexpr auto jsonFields(json::Tag<SPAWorkbookSummary>) {
  using R = SPAWorkbookSummary;
  using json::field, json::kOmitEmpty;
  // The three summary lists are written through the tables above, so a key changed there also
  // changes this record's JSON. Of the engineering figures, just the total lacks kOmitEmpty.
  return std::tuple{
      field("imported", &R::Imported),
      field("fileName", &R::FileName, kOmitEmpty),
      field("storedFile", &R::StoredFile, kOmitEmpty),
      field("datasetFile", &R::DatasetFile, kOmitEmpty),
      field("sha256", &R::SHA256, kOmitEmpty),
      field("importedAt", &R::ImportedAt, kOmitEmpty),
      field("rows", &R::Rows),
      field("awardCount", &R::AwardCount),
      field("grantCount", &R::GrantCount),
      field("fiscalYears", &R::FiscalYears, kOmitEmpty),
      field("costCenters", &R::CostCenters, kOmitEmpty),
      field("topSponsors", &R::TopSponsors, kOmitEmpty),
      field("total", &R::Total),
      field("engineeringTotal", &R::EngineeringTotal),
      field("engineeringRows", &R::EngineeringRows, kOmitEmpty),
      field("engineeringAwardCount", &R::EngineeringAwardCount, kOmitEmpty),
      field("engineeringInvestigatorCount", &R::EngineeringInvestigatorCount, kOmitEmpty),
      field("latestFiscalYear", &R::LatestFiscalYear, kOmitEmpty),
      field("latestFiscalLabel", &R::LatestFiscalLabel, kOmitEmpty),
      field("validationStatus", &R::ValidationStatus, kOmitEmpty),
      field("validationChecks", &R::ValidationChecks, kOmitEmpty),
  };
}

}  // namespace orvanta

#pragma once

// The rows of the sponsored-projects workbook: as validated, as retained in
// the dataset file, as indexed for the row search and as sent by it.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"

namespace orvanta {

// One validated award-credit row of the workbook.
struct spaWorkbookRow {
  std::int64_t FiscalYear = 0;
  std::string FiscalLabel{};
  std::string Hierarchy{};
  std::string CostCenterID{};
  std::string CostCenter{};
  std::string QRUID{};
  std::string WorkdayID{};
  std::string Investigator{};
  std::string InvestigatorType{};
  std::string Email{};
  std::string SponsorType{};
  std::string Sponsor{};
  std::string PrimeSponsor{};
  std::string CFDA{};
  std::string AwardName{};
  std::string ProposalID{};
  std::string GGRecord{};
  std::string Task{};
  std::string AwardID{};
  std::string GrantID{};
  double Credit = 0;
  std::string Internal{};
  double New = 0;
  double Continuing = 0;
  double Cumulative = 0;
  std::string Month{};
  std::string BudgetDate{};
  std::string SPAUnitID{};
  std::string DepartmentID{};
  std::string DepartmentDisplay{};
};

inline constexpr auto jsonFields(json::Tag<spaWorkbookRow>) {
  using R = spaWorkbookRow;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("fiscalYear", &R::FiscalYear),
      field("fiscalLabel", &R::FiscalLabel),
      field("hierarchy", &R::Hierarchy, kOmitEmpty),
      field("costCenterId", &R::CostCenterID, kOmitEmpty),
      field("costCenter", &R::CostCenter, kOmitEmpty),
      field("qruId", &R::QRUID, kOmitEmpty),
      field("workdayId", &R::WorkdayID, kOmitEmpty),
      field("investigator", &R::Investigator, kOmitEmpty),
      field("investigatorType", &R::InvestigatorType, kOmitEmpty),
      field("email", &R::Email, kOmitEmpty),
      field("sponsorType", &R::SponsorType, kOmitEmpty),
      field("sponsor", &R::Sponsor, kOmitEmpty),
      field("primeSponsor", &R::PrimeSponsor, kOmitEmpty),
      field("cfda", &R::CFDA, kOmitEmpty),
      field("awardName", &R::AwardName, kOmitEmpty),
      field("proposalId", &R::ProposalID, kOmitEmpty),
      field("ggRecord", &R::GGRecord, kOmitEmpty),
      field("task", &R::Task, kOmitEmpty),
      field("awardId", &R::AwardID, kOmitEmpty),
      field("grantId", &R::GrantID, kOmitEmpty),
      field("credit", &R::Credit),
      field("internal", &R::Internal, kOmitEmpty),
      field("new", &R::New),
      field("continuing", &R::Continuing),
      field("cumulative", &R::Cumulative),
      field("month", &R::Month, kOmitEmpty),
      field("budgetDate", &R::BudgetDate, kOmitEmpty),
      field("spaUnitId", &R::SPAUnitID, kOmitEmpty),
      field("departmentId", &R::DepartmentID, kOmitEmpty),
      field("departmentDisplay", &R::DepartmentDisplay, kOmitEmpty),
  };
}

// The retained dataset file: the validated rows of the last import.
struct spaWorkbookDataset {
  std::string Version{};
  std::string ImportedAt{};
  std::string SHA256{};
  std::vector<spaWorkbookRow> Rows{};  // written as [] when empty, never null
};

inline constexpr auto jsonFields(json::Tag<spaWorkbookDataset>) {
  using R = spaWorkbookDataset;
  using json::field;
  return std::tuple{field("version", &R::Version), field("importedAt", &R::ImportedAt),
                    field("sha256", &R::SHA256), field("rows", &R::Rows)};
}

// One row of the workbook's search index; the texts are lower-cased once
// when the index is built.
struct spaSearchEntry {
  spaWorkbookRow Row{};
  std::string Haystack{};
  std::string SponsorNorm{};
};

// One page of the row search, with sums over every matching row.
struct spaSearchResponse {
  std::int64_t Total = 0;
  std::int64_t Offset = 0;
  std::int64_t Limit = 0;
  double MatchedNew = 0;
  double MatchedContinuing = 0;
  double MatchedTotal = 0;
  std::vector<spaWorkbookRow> Rows{};
};

inline constexpr auto jsonFields(json::Tag<spaSearchResponse>) {
  using R = spaSearchResponse;
  using json::field;
  return std::tuple{field("total", &R::Total),
                    field("offset", &R::Offset),
                    field("limit", &R::Limit),
                    field("matchedNew", &R::MatchedNew),
                    field("matchedContinuing", &R::MatchedContinuing),
                    field("matchedTotal", &R::MatchedTotal),
                    field("rows", &R::Rows)};
}

}  // namespace orvanta

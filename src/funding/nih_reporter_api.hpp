#pragma once

// The NIH RePORTER project search: the request body, the reply records (only
// the members the ledger reads) and the pager with its offset limit and its
// pause between pages.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "json/field_table.hpp"

namespace orvanta {

class Fetcher;
class Context;

struct nihNameCriterion {
  std::string AnyName{};
};

inline constexpr auto jsonFields(json::Tag<nihNameCriterion>) {
  return std::tuple{json::field("any_name", &nihNameCriterion::AnyName)};
}

// A person search names one investigator; a profile search lists profile
// ids. The unused one is left out of the body.
struct nihSearchCriteria {
  std::vector<nihNameCriterion> PINames{};
  std::vector<std::int64_t> PIProfileIDs{};
};

inline constexpr auto jsonFields(json::Tag<nihSearchCriteria>) {
  using R = nihSearchCriteria;
  using json::field, json::kOmitEmpty;
  return std::tuple{field("pi_names", &R::PINames, kOmitEmpty),
                    field("pi_profile_ids", &R::PIProfileIDs, kOmitEmpty)};
}

nihSearchCriteria nihNameCriteria(std::string_view name);
nihSearchCriteria nihProfileCriteria(std::vector<std::int64_t> ascendingIDs);

struct nihOrganization {
  std::string OrgName{};
};

inline constexpr auto jsonFields(json::Tag<nihOrganization>) {
  return std::tuple{json::field("org_name", &nihOrganization::OrgName)};
}

struct nihInvestigator {
  std::int64_t ProfileID = 0;
  std::string FirstName{};
  std::string MiddleName{};
  std::string LastName{};
  std::string FullName{};
  bool IsContactPI = false;
};

inline constexpr auto jsonFields(json::Tag<nihInvestigator>) {
  using R = nihInvestigator;
  using json::field;
  return std::tuple{field("profile_id", &R::ProfileID),   field("first_name", &R::FirstName),
                    field("middle_name", &R::MiddleName), field("last_name", &R::LastName),
                    field("full_name", &R::FullName),     field("is_contact_pi", &R::IsContactPI)};
}

// The trimmed full name, else the name parts joined by single blanks.
std::string nihInvestigatorName(const nihInvestigator& investigator);

// One application of a project.
struct nihProjectResult {
  std::int64_t ApplID = 0;
  std::string ProjectNum{};
  std::string CoreProjectNum{};
  std::string ProjectTitle{};
  std::int64_t AwardAmount = 0;
  std::int64_t FiscalYear = 0;
  std::string ProjectStartDate{};
  std::string ProjectEndDate{};
  nihOrganization Organization{};
  std::vector<nihInvestigator> PrincipalInvestigators{};
  std::string AbstractText{};
  std::string ActivityCode{};
};

inline constexpr auto jsonFields(json::Tag<nihProjectResult>) {
  using R = nihProjectResult;
  using json::field;
  return std::tuple{field("appl_id", &R::ApplID),
                    field("project_num", &R::ProjectNum),
                    field("core_project_num", &R::CoreProjectNum),
                    field("project_title", &R::ProjectTitle),
                    field("award_amount", &R::AwardAmount),
                    field("fiscal_year", &R::FiscalYear),
                    field("project_start_date", &R::ProjectStartDate),
                    field("project_end_date", &R::ProjectEndDate),
                    field("organization", &R::Organization),
                    field("principal_investigators", &R::PrincipalInvestigators),
                    field("abstract_text", &R::AbstractText),
                    field("activity_code", &R::ActivityCode)};
}

// The trimmed core project number, else the trimmed project number, else
// the application id in decimal: what the yearly applications of one
// project share.
std::string nihProjectKey(const nihProjectResult& result);

struct nihSearchMeta {
  std::int64_t Total = 0;
};

inline constexpr auto jsonFields(json::Tag<nihSearchMeta>) {
  return std::tuple{json::field("total", &nihSearchMeta::Total)};
}

struct nihSearchResponse {
  nihSearchMeta Meta{};
  std::vector<nihProjectResult> Results{};
};

inline constexpr auto jsonFields(json::Tag<nihSearchResponse>) {
  using R = nihSearchResponse;
  return std::tuple{json::field("meta", &R::Meta), json::field("results", &R::Results)};
}

// The body of one page's request, members in the order the service documents.
std::string nihSearchBody(const nihSearchCriteria& criteria, std::int64_t offset);

using NIHProgress = std::function<void(int done, int total)>;

struct NIHPages {
  std::vector<nihProjectResult> results;  // what was read, also on failure
  std::optional<Error> error;
};

// Every page of a search, 500 a page with a pause of 1.05 s between pages,
// never past the service's offset limit of 14,999. A reply without its
// results or meta.total fails the page. Results are counted once each
// against the promised total (a total of 0 while results come promises
// nothing, and pages are read while full); a page that brings nothing not
// already received before the end fails the search as a shortfall, and the
// number of pages is bounded.
NIHPages fetchNIHSearchPages(Fetcher& fetcher, const nihSearchCriteria& criteria,
                             const NIHProgress& progress = nullptr);

// Tests only: replaces the pause between pages (an empty function restores
// the real, cancellable sleep). The function returns false when the pause
// ended early.
void setNIHPageWaitForTesting(std::function<bool(const Context&, std::chrono::nanoseconds)> wait);

}  // namespace orvanta

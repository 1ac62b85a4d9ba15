/*
 * Maps the kind text of a request to a title, a body and a companion file through a fixed table,
 * and selects the opportunities reports draw on. Both functions hand out references or pointers
 * instead of copies.
 */
#include "reports/report_kinds.hpp"

#include <array>
#include <utility>

#include "core/closed_record.hpp"

namespace orvanta {

namespace {

using B = ReportBody;
using C = ReportCompanion;

// The count must match the rows: one too many does not compile, and one too few leaves a row with
// an empty name, which the empty kind would then match.
constexpr std::array<std::pair<std::string_view, ReportKind>, 9> kKinds = {{
    {"executive_brief", {"Chair Executive Funding Brief", B::Executive, C::None}},
    {"faculty_digest", {"Faculty Opportunity Digest", B::FacultyDigest, C::CSV}},
    {"department_portfolio", {"Department Funding Portfolio", B::DepartmentPortfolio, C::CSV}},
    {"cross_department", {"Cross-Department Team Opportunities", B::CrossDepartment, C::None}},
    {"opportunity_portfolio", {"Detailed Opportunity Portfolio", B::Portfolio, C::CSV}},
    {"deadline_calendar", {"Deadline & Preliminary Proposal Calendar", B::Deadlines, C::Calendar}},
    {"news_brief", {"Funding News & Forecast Brief", B::News, C::None}},
    {"source_coverage", {"Source Coverage & NSF Audit", B::Coverage, C::None}},
    {"matching_methodology",
     {"Matching Methodology & Faculty Expertise Audit", B::Methodology, C::None}},
}};

constexpr ReportKind kOtherKind{"Orvanta Report", B::Portfolio, C::None};

}  // namespace

// Compares exactly, including case. The result refers to a constant, so it may be kept.
const ReportKind& reportKind(std::string_view kind) {
  for (const auto& [name, row] : kKinds) {
    if (name == kind) return row;
  }
  return kOtherKind;
}

// The pointers lead into the snapshot's own list and hold only while that list is neither changed
// nor destroyed.
std::vector<const Opportunity*> currentReportOpportunities(const State& snapshot) {
  std::vector<const Opportunity*> current;
  current.reserve(snapshot.Opportunities.size());
  for (const Opportunity& o : snapshot.Opportunities) {
    if (!opportunityIsClosedRecord(o)) current.push_back(&o);
  }
  return current;
}

}  // namespace orvanta

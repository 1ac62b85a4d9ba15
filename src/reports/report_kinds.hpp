#pragma once

// The report kinds: title, body and companion file of each, and the
// opportunities every report lists.

#include <string_view>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

enum class ReportBody {
  Executive,
  Portfolio,
  FacultyDigest,
  DepartmentPortfolio,
  CrossDepartment,
  Deadlines,
  News,
  Coverage,
  Methodology,
};

enum class ReportCompanion { None, CSV, Calendar };

struct ReportKind {
  std::string_view title;
  ReportBody body;
  ReportCompanion companion;
};

// The row of a requested kind; any unknown text (also the empty one) gives
// "Orvanta Report" with the portfolio body and no companion.
const ReportKind& reportKind(std::string_view kind);

// The opportunities that are not closed, in stored order.
std::vector<const Opportunity*> currentReportOpportunities(const State& snapshot);

}  // namespace orvanta

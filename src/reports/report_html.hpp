#pragma once

// The HTML reports: one self-contained document per request, rendered in
// memory from a snapshot of the state.

#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/state.hpp"

namespace orvanta {

// The whole document of a kind: title, fixed style sheet, the "Generated"
// line (local time of now) and the kind's body.
std::string reportHTML(std::string_view kind, const State& snapshot, TimePoint now);

// One opportunity card.
void writeOppCard(std::string& out, const Opportunity& o);

// The bodies. Each appends to out; every text from the state is escaped.
void renderExecutive(std::string& out, const State& snapshot);
void renderPortfolio(std::string& out, const State& snapshot);
void renderFacultyDigest(std::string& out, const State& snapshot);
void renderDepartmentPortfolio(std::string& out, const State& snapshot);
void renderCrossDepartment(std::string& out, const State& snapshot);
void renderDeadlines(std::string& out, const State& snapshot);
void renderNews(std::string& out, const State& snapshot);
void renderCoverage(std::string& out, const State& snapshot);
void renderMatchingMethodology(std::string& out, const State& snapshot);

}  // namespace orvanta

#pragma once

// The user's curation of the award ledger: manual additions, edits that win
// over later refreshes, deletions that leave a tombstone, and rejected
// person links that every refresh removes again. Edits may arrive while a
// funded refresh runs; its store step merges with the ledger as it then
// stands, so none is lost.

#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"
#include "core/state.hpp"

namespace orvanta {

struct App;

// The non-blank person ids of all links, each once.
std::vector<std::string> fundedProjectFacultyIDs(const std::vector<FundedProject>& records);

// /api/funded-project: POST adds, PUT edits, DELETE ?id= removes.
void handleFundedProject(App& app, const Request& req, Reply& reply);
// POST /api/reject-funded-project-match.
void handleRejectFundedProjectMatch(App& app, const Request& req, Reply& reply);

}  // namespace orvanta

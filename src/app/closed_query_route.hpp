#pragma once

#include "core/http.hpp"

namespace orvanta {

struct App;

// POST /api/query-closed with {"keyword", "sponsor", "limit"}: searches the
// closed and archived Grants.gov listings inside the request (no job slot)
// and answers what the merge did, or 502 with the search's error.
void handleQueryClosed(App& app, const Request& req, Reply& reply);

}  // namespace orvanta

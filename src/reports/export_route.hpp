#pragma once

#include "core/http.hpp"

namespace orvanta {

struct App;

// GET /api/export-xlsx: the workbook of one view (or, in raw mode, of the
// complete dataset) as a file download.
void handleExcelExport(App& app, const Request& req, Reply& reply);

}  // namespace orvanta

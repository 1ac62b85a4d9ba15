#pragma once

// The faculty workbook: the template download and the transactional import.

#include "core/http.hpp"

namespace orvanta {

struct App;

// GET /api/faculty-import-template: the empty template as an attachment.
void handleFacultyImportTemplate(const Request& req, Reply& reply);

// POST /api/import-faculty-xlsx: reads and validates the workbook in the part
// "file" without any lock, then applies every row to a copy of the state and
// swaps it in under one hold of the write lock, so either all rows land or
// none. Refused while a job runs.
void handleFacultyImportXLSX(App& app, const Request& req, Reply& reply);

}  // namespace orvanta

#pragma once

// Upload and download of the sponsored-projects workbook.

#include <functional>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/http.hpp"

namespace orvanta {

inline constexpr std::size_t kSPAMaxWorkbookBytes = 26'214'400;  // 25 MiB
inline constexpr std::size_t kSPAMaxUploadBytes = 27'262'976;    // 26 MiB

// POST /api/import-qru-spa-xlsx: validates the whole workbook, retains it and
// its rows, and replaces the ledger's workbook records.
void handleQRUSPAWorkbookImport(App& app, const Request& req, Reply& reply);
// GET /api/qru-spa-workbook: the retained workbook as an attachment.
void handleQRUSPAWorkbookDownload(App& app, const Request& req, Reply& reply);

// The Content-Disposition value offering the file under the uploaded name:
// a printable-ASCII filename plus the exact name percent-encoded.
std::string spaAttachmentDisposition(std::string_view fileName);

// Tests only: called at each step of an import's commit that a crash may
// cut short ("staged", "state saved", "dataset placed"). An empty function
// removes it.
void setSPAImportStepHookForTesting(std::function<void(std::string_view step)> hook);

}  // namespace orvanta

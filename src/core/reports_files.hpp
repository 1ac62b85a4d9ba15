#pragma once

#include <string>

#include "core/http.hpp"

namespace orvanta {

// Serves the generated reports under "/reports/" from the data folder's
// "reports" folder: a file as itself, a folder as a listing. Nothing outside
// that folder can be reached, also not through links.
void serveReportsFolder(const std::string& dataDir, const Request& req, Reply& reply);

// The content type the file server sends for a file name.
std::string contentTypeForFile(const std::string& name);

}  // namespace orvanta

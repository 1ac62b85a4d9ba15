#pragma once

#include "core/http.hpp"

namespace orvanta {

// GET: the program's PNG logo.
void serveLogo(const Request& req, Reply& reply);
// The catch-all pattern: the page for a GET of exactly "/", else 404.
void serveIndexPage(const Request& req, Reply& reply);

}  // namespace orvanta

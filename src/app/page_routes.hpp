#pragma once

#include "core/http.hpp"

namespace orvanta {

// Any method: the program's PNG logo.
void serveLogo(const Request& req, Reply& reply);
// Any method on the catch-all pattern: the page for exactly "/", else 404.
void serveIndexPage(const Request& req, Reply& reply);

}  // namespace orvanta

#pragma once

// The start-up load: the only way an App comes into being.

#include <memory>

#include "core/app.hpp"
#include "core/data_dir.hpp"

namespace orvanta {

// Builds the App from the data folder beside the executable. Never fails:
// every problem becomes a data warning or a fallback.
std::unique_ptr<App> loadApp();

// The same with a data folder already resolved (tests give their own).
std::unique_ptr<App> loadAppFrom(const DataDirectory& where);

// Adds a data warning, after "; " when there is one already.
void appendDataWarning(std::string& warnings, std::string_view text);

}  // namespace orvanta

#pragma once

#include <string>

#include "app/arguments.hpp"
#include "core/error.hpp"

namespace orvanta {

struct App;

// The whole start-up and, in the interactive mode, the serving.
Status runApplication(const RunOptions& options);

// Reports a start-up failure: STARTUP_ERROR.txt in the data folder, the log
// and, unless headless, a message for the user.
void fatalStartup(const Error& error, bool tellUser);

// Opens the browser at url, or explains in the log, OPEN_ORVANTA.txt and a
// message how to open it by hand.
void openBrowserOrExplain(const App& app, const std::string& url);

// Sends the log to orvanta.log in the folder (created when missing); keeps
// standard error when the file cannot be opened.
void setupLog(const std::string& folder);

}  // namespace orvanta

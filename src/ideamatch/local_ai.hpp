#pragma once

#include <string>
#include <utility>

#include "ideamatch/local_ai_records.hpp"

namespace orvanta {

struct App;

// The local AI files' status as the page shows it. Takes localAIMu briefly;
// the caller may hold mu.
localAIStatus getLocalAIStatus(App& app);

// Whether the local AI files are present and verified, with the reason when
// they are not.
std::pair<bool, std::string> localAIReadyOnDisk(App& app);

// Starts downloading and verifying the local AI files; false when an
// installation already runs (or none can start).
bool startLocalAIInstall(App& app, bool force);

}  // namespace orvanta

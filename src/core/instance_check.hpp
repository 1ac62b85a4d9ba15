#pragma once

#include <string>

#include "core/error.hpp"

namespace orvanta {

class HttpServer;

// Whether the program instance with this instance id answers at baseURL:
// its /api/state reply carries the same top-level `instanceId`. The reply is
// read as a stream that keeps only that member and stops once it is found,
// so a state of any size is recognised; a peer that stays silent for 30
// seconds is not this program.
bool runningInstanceMatches(const std::string& baseURL, const std::string& instanceID);

// The outcome of looking for this program's address.
struct LocalListener {
  std::string baseURL;
  bool existingInstance = false;  // another process of this program serves baseURL
};

// Finds where this process serves: an instance already running for the same
// data folder (named by runtime_url.txt, or on the preferred port), else the
// preferred port, else a port the system chooses. Binds `server` unless an
// instance already runs.
Result<LocalListener> acquireLocalListenerAt(HttpServer& server, const std::string& dataDir,
                                             const std::string& instanceID, int preferredPort);

}  // namespace orvanta

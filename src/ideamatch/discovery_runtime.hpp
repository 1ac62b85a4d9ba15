#pragma once

#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "ideamatch/discovery_records.hpp"

namespace orvanta {

struct App;

struct discoverySearchOutcome {
  std::vector<discoverySearchResult> results;
  discoveryManifest manifest;  // of the reader that searched
};

// Searches the index of the app's index folder with the process-wide reader,
// opening it first when there is none, when the folder changed or when its
// manifest.json was modified since. One search runs at a time; a failed
// opening forgets the reader, so the next search tries again.
Result<discoverySearchOutcome> searchDiscoveryIndex(const App& app, std::string_view query,
                                                    int limit);

}  // namespace orvanta

#include "app/state_reply.hpp"

#include <fmt/format.h>

#include <shared_mutex>

#include "core/api_keys.hpp"
#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/version.hpp"
#include "core/write_json.hpp"
#include "expertise/coverage.hpp"
#include "ideamatch/local_ai.hpp"
#include "matching/projection.hpp"

namespace orvanta {
namespace {

std::string openAlexKeyStatus(bool configured, const ProviderCoverage& c) {
  if (!configured) return "OpenAlex key not configured";
  return fmt::format(
      "OpenAlex key configured \u00b7 {} matched \u00b7 {} no match \u00b7 {} unchecked/stale",
      c.have, c.noMatch, c.missing);
}

// Everything the reply reads of the app; the caller holds the read lock of mu.
void copyAppMembersLocked(App& app, statePayload& p) {
  p.State = projectStateForSelection(app.state);
  p.Progress = app.progress;
  p.InstanceID = app.instanceID;
  p.DataDir = app.dataDir;
  p.DataWarning = app.dataWarning;
  p.BaseURL = app.baseURL;
  ConnectivitySnapshot net = connectivitySnapshotLocked(app);
  p.Online = net.Online;
  p.ConnectivityKnown = net.Known;
  p.ConnectivityCheckedAt = net.CheckedAt;
  p.ConnectivityMessage = net.Message;
  p.LocalAI = getLocalAIStatus(app);
  p.DiscoveryIndex = getDiscoveryIndexStatus(app);
}

}  // namespace

statePayload buildStatePayload(App& app) {
  statePayload p;
  {
    std::shared_lock lock(app.mu);
    copyAppMembersLocked(app, p);
  }
  // Counted on the copy, so that writers do not wait for it.
  ProviderCoverage openAlex = providerCoverageDetailed(p.State, "OpenAlex");
  ProviderCoverage crossref = providerCoverageDetailed(p.State, "Crossref");
  p.AppVersion = kVersion;
  p.OpenAlexConfigured = !configuredOpenAlexKey().empty();
  p.OpenAIConfigured = !configuredOpenAIKey().empty();
  p.OpenAlexProfiles = openAlex.have;
  p.OpenAlexNoMatch = openAlex.noMatch;
  p.OpenAlexMissing = openAlex.missing;
  p.CrossrefProfiles = crossref.have;
  p.CrossrefNoMatch = crossref.noMatch;
  p.CrossrefMissing = crossref.missing;
  p.OpenAlexKeyStatus = openAlexKeyStatus(p.OpenAlexConfigured, openAlex);
  return p;
}

void handleState(App& app, const Request&, Reply& reply) {
  writeJSON(reply, buildStatePayload(app));
}

}  // namespace orvanta

#include "app/state_reply.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <random>
#include <shared_mutex>

#include "core/api_keys.hpp"
#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/dates.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "core/version.hpp"
#include "expertise/coverage.hpp"
#include "ideamatch/local_ai.hpp"
#include "json/encode.hpp"
#include "matching/projection.hpp"

namespace orvanta {
namespace {

// What the reply shows that is not guarded by mu: settings files and folders
// that change outside the state, how the last save reached the disk, and the
// day, which decides whether an award is still active. Read for every
// request and compared as text.
struct OutsideInputs {
  bool OpenAlexConfigured = false;
  bool OpenAIConfigured = false;
  localAIStatus LocalAI{};
  discoveryIndexStatus DiscoveryIndex{};
  std::string StorageWarning{};
  CivilDate Today{};
  std::string TodayText{};
};

constexpr auto jsonFields(json::Tag<OutsideInputs>) {
  using R = OutsideInputs;
  return std::tuple{json::field("openAlex", &R::OpenAlexConfigured),
                    json::field("openAI", &R::OpenAIConfigured),
                    json::field("localAI", &R::LocalAI),
                    json::field("discoveryIndex", &R::DiscoveryIndex),
                    json::field("storageWarning", &R::StorageWarning),
                    json::field("today", &R::TodayText)};
}

OutsideInputs readOutsideInputs(App& app) {
  CivilDate day = today();
  return {.OpenAlexConfigured = !configuredOpenAlexKey().empty(),
          .OpenAIConfigured = !configuredOpenAIKey().empty(),
          .LocalAI = getLocalAIStatus(app),
          .DiscoveryIndex = getDiscoveryIndexStatus(app),
          .StorageWarning = currentStorageWarning(app),
          .Today = day,
          .TodayText = day.iso()};
}

std::string openAlexKeyStatus(bool configured, const ProviderCoverage& c) {
  if (!configured) return "OpenAlex key not configured";
  return fmt::format(
      "OpenAlex key configured \u00b7 {} matched \u00b7 {} no match \u00b7 {} unchecked/stale",
      c.have, c.noMatch, c.missing);
}

// Everything the reply reads of the app under mu, and the generation it is
// of; the caller holds the read lock of mu.
std::uint64_t copyAppMembersLocked(App& app, statePayload& p) {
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
  return app.stateGeneration;
}

void addOutsideInputs(statePayload& p, OutsideInputs outside) {
  // Counted on the copy, so that writers do not wait for it.
  ProviderCoverage openAlex = providerCoverageDetailed(p.State, "OpenAlex");
  ProviderCoverage crossref = providerCoverageDetailed(p.State, "Crossref");
  p.AppVersion = kVersion;
  p.OpenAlexConfigured = outside.OpenAlexConfigured;
  p.OpenAIConfigured = outside.OpenAIConfigured;
  p.OpenAlexProfiles = openAlex.have;
  p.OpenAlexNoMatch = openAlex.noMatch;
  p.OpenAlexMissing = openAlex.missing;
  p.CrossrefProfiles = crossref.have;
  p.CrossrefNoMatch = crossref.noMatch;
  p.CrossrefMissing = crossref.missing;
  p.OpenAlexKeyStatus = openAlexKeyStatus(p.OpenAlexConfigured, openAlex);
  p.LocalAI = std::move(outside.LocalAI);
  p.DiscoveryIndex = std::move(outside.DiscoveryIndex);
  p.StorageWarning = std::move(outside.StorageWarning);
  p.FundedProjectViews = fundedProjectViews(p.State, outside.Today);
}

// A strong tag no other reply of this process, nor of an earlier run, carries:
// a number drawn at start, the generation, and the count of replies built.
std::string stateReplyTag(std::uint64_t generation) {
  static const std::uint64_t run = std::random_device{}() * 0x100000001ull ^ std::random_device{}();
  static std::atomic<std::uint64_t> built{0};
  return fmt::format("\"{:x}-{}.{}\"", run, generation, ++built);
}

// The encoded reply with its closing line feed, in a buffer sized from the
// previous reply so that it is not copied while it grows.
std::string encodeStateReply(const statePayload& p, std::size_t previousSize) {
  std::string json;
  json.reserve(previousSize + previousSize / 16 + 4096);
  json::encodeJSON(p, json);
  json.push_back('\n');
  if (json.capacity() > json.size() + json.size() / 4) json.shrink_to_fit();
  return json;
}

std::shared_ptr<const CachedReply> buildStateReply(App& app, OutsideInputs outside,
                                                   std::string inputs, std::size_t previousSize) {
  statePayload p;
  std::uint64_t generation = 0;
  {
    std::shared_lock lock(app.mu);
    generation = copyAppMembersLocked(app, p);
  }
  addOutsideInputs(p, std::move(outside));
  return std::make_shared<const CachedReply>(generation, std::move(inputs),
                                             encodeStateReply(p, previousSize),
                                             stateReplyTag(generation), "application/json");
}

// The reply of the current generation: the one held when it is current, else
// a new one. A new one that the state overtook while it was made is made
// again, up to `remakes` times.
std::shared_ptr<const CachedReply> replyOfCurrentGeneration(App& app, int remakes) {
  OutsideInputs outside = readOutsideInputs(app);
  std::string inputs = json::encodeJSON(outside);
  // Held while a reply is built: the requests that arrive meanwhile wait for
  // it instead of building copies of their own.
  std::lock_guard lock(app.stateReplyMu);
  const CachedReply* cached = app.stateReply.get();
  if (cached && cached->generation == app.stateGeneration && cached->inputs == inputs) {
    return app.stateReply;
  }
  std::size_t previousSize = cached ? cached->reply.bytes().size() : 0;
  // The old bytes go before the new ones are made, unless a reply still sends them.
  app.stateReply.reset();
  for (;;) {
    app.stateReply = buildStateReply(app, outside, inputs, previousSize);
    if (remakes-- <= 0 || app.stateReply->generation == app.stateGeneration) return app.stateReply;
    previousSize = app.stateReply->reply.bytes().size();
    app.stateReply.reset();
  }
}

}  // namespace

std::shared_ptr<const CachedReply> currentStateReply(App& app) {
  return replyOfCurrentGeneration(app, 0);
}

void handleState(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  std::shared_ptr<const CachedReply> cached = currentStateReply(app);
  sendEncoded(req, reply, std::shared_ptr<const EncodedReply>(cached, &cached->reply));
}

namespace {

bool jobRunning(App& app) {
  std::shared_lock lock(app.mu);
  return app.progress.Running;
}

// How often the builder looks at the state's generation: a change is seen
// within this, and the writers, some of which change the state many times a
// second, pay nothing for being watched.
constexpr auto kWatchPeriod = std::chrono::milliseconds(50);

// Sleeps one period; false when the builder is to stop.
bool pause(std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any wake;
  std::unique_lock lock(mu);
  wake.wait_for(lock, stop, kWatchPeriod, [] { return false; });
  return !stop.stop_requested();
}

// A change made while the reply was being made (the first connectivity probe
// of a start, say) has it made again at once; its gzip form is made only for
// a reply still current.
void buildReplyAhead(App& app) {
  constexpr int kRemakes = 2;
  try {
    std::shared_ptr<const CachedReply> reply = replyOfCurrentGeneration(app, kRemakes);
    if (reply->generation == app.stateGeneration) reply->reply.gzipped();
  } catch (const std::exception& e) {
    ORV_LOG("building the state reply ahead failed: {}", e.what());
  } catch (...) {
    ORV_LOG("building the state reply ahead failed");
  }
}

void buildRepliesAhead(App& app, std::stop_token stop) {
  // No generation has this number: the first look builds at once.
  std::uint64_t built = std::numeric_limits<std::uint64_t>::max();
  do {
    std::uint64_t generation = app.stateGeneration;
    if (generation != built && !jobRunning(app)) {
      built = generation;
      buildReplyAhead(app);
    }
  } while (pause(stop));
}

}  // namespace

StateReplyBuilder::StateReplyBuilder(App& app)
    : thread_([&app](std::stop_token stop) { buildRepliesAhead(app, stop); }) {}

}  // namespace orvanta

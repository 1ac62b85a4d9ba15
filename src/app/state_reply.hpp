#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "core/encoded_reply.hpp"
#include "core/http.hpp"
#include "core/progress.hpp"
#include "core/state.hpp"
#include "funding/funded_view.hpp"
#include "ideamatch/discovery_status.hpp"
#include "ideamatch/local_ai_records.hpp"
#include "json/field_table.hpp"

namespace orvanta {

struct App;

// The reply of /api/state: the state as users see it, and what the page needs
// around it.
struct statePayload {
  orvanta::State State{};
  orvanta::Progress Progress{};
  std::string AppVersion{};
  bool OpenAlexConfigured = false;
  bool OpenAIConfigured = false;
  std::int64_t OpenAlexProfiles = 0;
  std::int64_t OpenAlexNoMatch = 0;
  std::int64_t OpenAlexMissing = 0;
  std::int64_t CrossrefProfiles = 0;
  std::int64_t CrossrefNoMatch = 0;
  std::int64_t CrossrefMissing = 0;
  std::string OpenAlexKeyStatus{};
  std::string InstanceID{};
  std::string DataDir{};
  std::string DataWarning{};
  // Why the saved data may not survive a power failure; empty when the last
  // save reached the disk whole.
  std::string StorageWarning{};
  std::string BaseURL{};
  bool Online = false;
  bool ConnectivityKnown = false;
  std::string ConnectivityCheckedAt{};
  std::string ConnectivityMessage{};
  localAIStatus LocalAI{};
  discoveryIndexStatus DiscoveryIndex{};
  // How the page classifies each award, in the order of the state's awards:
  // the Funded Projects export reads them alike.
  List<FundedProjectView> FundedProjectViews{};
};

inline constexpr auto jsonFields(json::Tag<statePayload>) {
  using R = statePayload;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("state", &R::State),
      field("progress", &R::Progress),
      field("appVersion", &R::AppVersion),
      field("openAlexConfigured", &R::OpenAlexConfigured),
      field("openAIConfigured", &R::OpenAIConfigured),
      field("openAlexProfiles", &R::OpenAlexProfiles),
      field("openAlexNoMatch", &R::OpenAlexNoMatch),
      field("openAlexMissing", &R::OpenAlexMissing),
      field("crossrefProfiles", &R::CrossrefProfiles),
      field("crossrefNoMatch", &R::CrossrefNoMatch),
      field("crossrefMissing", &R::CrossrefMissing),
      field("openAlexKeyStatus", &R::OpenAlexKeyStatus, kOmitEmpty),
      field("instanceId", &R::InstanceID),
      field("dataDir", &R::DataDir),
      field("dataWarning", &R::DataWarning, kOmitEmpty),
      field("storageWarning", &R::StorageWarning, kOmitEmpty),
      field("baseUrl", &R::BaseURL),
      field("online", &R::Online),
      field("connectivityKnown", &R::ConnectivityKnown),
      field("connectivityCheckedAt", &R::ConnectivityCheckedAt, kOmitEmpty),
      field("connectivityMessage", &R::ConnectivityMessage, kOmitEmpty),
      field("localAI", &R::LocalAI),
      field("discoveryIndex", &R::DiscoveryIndex),
      field("fundedProjectViews", &R::FundedProjectViews),
  };
}

// The state reply as encoded for the current state generation, built when
// the state or an input read outside mu changed since the last one; takes the
// read lock of mu itself.
std::shared_ptr<const CachedReply> currentStateReply(App& app);
// GET: the state reply, shared by every request of one generation, 304 for
// a GET that names its tag.
void handleState(App& app, const Request& req, Reply& reply);

// Builds the state reply and its gzip form ahead of the page's requests, on a
// task of its own while it lives: at once, then after each change of the
// state (it looks every 50 ms), the newest generation winning. So the first open after a start and
// the reload after an edit find it ready. While a job runs it waits for the
// job's end: the job's progress starts many generations a second, and the
// page reads the progress route meanwhile. It keeps no reply of its own.
class StateReplyBuilder {
 public:
  explicit StateReplyBuilder(App& app);

 private:
  std::jthread thread_;
};

}  // namespace orvanta

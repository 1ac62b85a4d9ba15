#include "app/retry_route.hpp"

#include <tuple>

#include "core/connectivity.hpp"
#include "core/write_json.hpp"
#include "refresh/retry.hpp"

namespace orvanta {

namespace {

// The reply of a job starter: whether the job started.
struct StartedReply {
  bool Started = false;
};

constexpr auto jsonFields(json::Tag<StartedReply>) {
  return std::tuple{json::field("started", &StartedReply::Started)};
}

}  // namespace

void handleRetryFailedOpportunitySources(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  writeJSON(reply, StartedReply{.Started = startRetryFailedOpportunitySources(app)});
}

}  // namespace orvanta

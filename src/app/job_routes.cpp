#include "app/job_routes.hpp"

#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/write_json.hpp"
#include "matching/matching_run.hpp"
#include "refresh/refresh_job.hpp"
#include "refresh/retry.hpp"

namespace orvanta {

void handleRefresh(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  writeJSON(reply, StartedReply{startRefresh(app, true)});
}

void handleRetryFailedOpportunitySources(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  writeJSON(reply, StartedReply{startRetryFailedOpportunitySources(app)});
}

void handlePerformMatching(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  writeJSON(reply, StartedReply{startManualMatching(app)});
}

}  // namespace orvanta

#include "app/local_ai_routes.hpp"

#include "core/write_json.hpp"
#include "ideamatch/local_ai.hpp"

namespace orvanta {
namespace {
// The status after asking for an installation: a started one shows as installing.
void replyAfterInstall(App& app, bool started, Reply& reply) {
  localAIStatus status = getLocalAIStatus(app);
  if (started) status.Installing = true;
  writeJSON(reply, status);
}
}  // namespace

void handleLocalAIStatus(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  writeJSON(reply, getLocalAIStatus(app));
}

void handleLocalAIPrepare(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (localAIReadyOnDisk(app).first) {
    writeJSON(reply, getLocalAIStatus(app));
    return;
  }
  replyAfterInstall(app, startLocalAIInstall(app, false), reply);
}

void handleLocalAIUpdate(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  replyAfterInstall(app, startLocalAIInstall(app, true), reply);
}

}  // namespace orvanta

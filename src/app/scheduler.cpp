#include "app/scheduler.hpp"

#include <filesystem>
#include <mutex>

#include "core/app.hpp"
#include "core/state_store.hpp"
#include "core/version.hpp"
#include "core/write_json.hpp"
#include "json/decode.hpp"
#include "platform/platform.hpp"

namespace orvanta {
namespace {

struct SchedulerBody {
  bool Enabled = false;
};
inline constexpr auto jsonFields(json::Tag<SchedulerBody>) {
  return std::tuple{json::field("enabled", &SchedulerBody::Enabled)};
}

struct SchedulerDone {
  bool Ok = true;
  bool Enabled = false;
};
inline constexpr auto jsonFields(json::Tag<SchedulerDone>) {
  return std::tuple{json::field("ok", &SchedulerDone::Ok),
                    json::field("enabled", &SchedulerDone::Enabled)};
}

struct SchedulerFailed {
  bool Ok = false;
  std::string Error{};
};
inline constexpr auto jsonFields(json::Tag<SchedulerFailed>) {
  return std::tuple{json::field("ok", &SchedulerFailed::Ok),
                    json::field("error", &SchedulerFailed::Error)};
}

}  // namespace

std::string scheduledTaskName(const std::string& exePath) {
  std::string name = std::filesystem::path(exePath).filename().string();
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return "Orvanta Auto Refresh - " + (name.empty() ? std::string(kVersion) : name);
}

Status configureScheduler(bool enable) {
  auto exe = platform::executablePath();
  if (!exe) return fail(exe.error());
  return platform::configureScheduledTask(enable, scheduledTaskName(*exe), *exe);
}

void handleScheduler(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  // A body that cannot be read must not delete the task the user set up.
  auto body = json::decodeRequestBody<SchedulerBody>(req.body);
  if (!body) {
    replyText(reply, 400, "bad json");
    return;
  }
  Status configured = configureScheduler(body->Enabled);
  if (configured) {
    std::unique_lock lock(app.mu);
    app.state.BackgroundEnabled = body->Enabled;
  }
  saveOrLog(app, "the scheduler setting");
  if (!configured) {
    writeJSON(reply, SchedulerFailed{false, configured.error().text()});
    return;
  }
  writeJSON(reply, SchedulerDone{true, body->Enabled});
}

}  // namespace orvanta

#include "app/scheduler.hpp"

#include <filesystem>
#include <utility>

#include "core/app.hpp"
#include "core/log.hpp"
#include "core/settings_routes.hpp"
#include "core/user_edit.hpp"
#include "core/version.hpp"
#include "core/write_json.hpp"
#include "platform/platform.hpp"

namespace orvanta {
namespace {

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

// The setting is saved before the task changes, so that a folder that
// refuses writes leaves both as they were; a task that cannot be changed
// takes the saved setting back.
void handleScheduler(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  // A body that cannot be read must not delete the task the user set up.
  auto enabled = readEnabled(req, reply);
  if (!enabled) return;
  UserEdit edit(app);
  bool before = edit.apply([&](State& s) { return std::exchange(s.BackgroundEnabled, *enabled); });
  auto undo = [&](State& s) { s.BackgroundEnabled = before; };
  if (!edit.saveOrUndo(reply, undo)) return;
  if (Status configured = configureScheduler(*enabled); !configured) {
    ORV_LOG("Background updates not changed: {}", configured.error().text());
    edit.apply(undo);
    if (!edit.saveOrUndo(reply, undo)) return;
    writeJSON(reply, SchedulerFailed{false, configured.error().text()});
    return;
  }
  writeJSON(reply, SchedulerDone{true, *enabled});
}

}  // namespace orvanta

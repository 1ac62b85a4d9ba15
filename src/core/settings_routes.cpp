#include "core/settings_routes.hpp"

#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "core/app.hpp"
#include "core/input_limits.hpp"
#include "core/log.hpp"
#include "core/runtime_files.hpp"
#include "core/state_store.hpp"
#include "core/user_edit.hpp"
#include "core/write_json.hpp"
#include "json/decode.hpp"

namespace orvanta {
namespace {

struct ThresholdBody {
  std::optional<std::int64_t> Value{};
};
inline constexpr auto jsonFields(json::Tag<ThresholdBody>) {
  return std::tuple{json::field("value", &ThresholdBody::Value)};
}

struct ThresholdReply {
  bool Ok = true;
  std::int64_t Value = 0;
};
inline constexpr auto jsonFields(json::Tag<ThresholdReply>) {
  return std::tuple{json::field("ok", &ThresholdReply::Ok),
                    json::field("value", &ThresholdReply::Value)};
}

struct EnabledReply {
  bool Ok = true;
  bool Enabled = false;
};
inline constexpr auto jsonFields(json::Tag<EnabledReply>) {
  return std::tuple{json::field("ok", &EnabledReply::Ok),
                    json::field("enabled", &EnabledReply::Enabled)};
}

constexpr std::string_view kThresholdRange = "strong-match threshold must be between 40 and 80";
constexpr std::string_view kThresholdWhole = "value must be a whole number between 40 and 80";

// A value the parser cannot hold: 1e999 is not a number, an integer past 64
// bits is out of the range. Nothing for any other unreadable body.
std::optional<std::string> unreadableThresholdProblem(std::string_view body) {
  auto bad = json::findUnreadableNumber(json::firstJSONValue(body));
  if (!bad || !json::equalsIgnoringAsciiCase(bad->key, "value")) return std::nullopt;
  if (!std::isfinite(bad->value)) return notANumberProblem("value");
  return std::string(kThresholdRange);
}

// Why a body that does not decode is refused: a number the parser cannot
// hold as above; a value sent but not a whole number (50.5, "50", true, [],
// {}); otherwise no value was sent at all.
std::string thresholdBodyProblem(std::string_view body) {
  if (auto unreadable = unreadableThresholdProblem(body)) return *unreadable;
  if (json::requestMemberProblem<ThresholdBody>(body)) return std::string(kThresholdWhole);
  return "value required";
}

}  // namespace

std::optional<bool> readEnabled(const Request& req, Reply& reply) {
  auto body = json::decodeRequestBody<EnabledBody>(req.body);
  if (!body) {
    replyText(reply, 400, "bad json");
    return std::nullopt;
  }
  // A missing or misspelt member must not turn the setting off.
  if (!body->Enabled.value) {
    replyText(reply, 400, "enabled required");
    return std::nullopt;
  }
  return *body->Enabled.value;
}

void handleMatchThreshold(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  auto body = json::decodeRequestBody<ThresholdBody>(req.body);
  if (!body) return replyText(reply, 400, thresholdBodyProblem(req.body));
  if (!body->Value) return replyText(reply, 400, "value required");
  const std::int64_t value = *body->Value;
  if (value < 40 || value > 80) return replyText(reply, 400, kThresholdRange);
  UserEdit edit(app);
  std::int64_t before =
      edit.apply([&](State& s) { return std::exchange(s.StrongMatchThreshold, value); });
  if (!edit.saveOrUndo(reply, [&](State& s) { s.StrongMatchThreshold = before; })) return;
  writeJSON(reply, ThresholdReply{true, value});
}

// The close request is not shown in the state reply: a plain write lock, so
// that the beats every few seconds do not start new state generations.
void handleHeartbeat(App& app, const Request& req, Reply& reply) {
  // Any other method is a heartbeat; asking what the path allows is none.
  if (answeredOptions(req, reply, "GET, HEAD, POST, PUT, DELETE, PATCH, OPTIONS")) return;
  {
    std::unique_lock lock(app.mu);
    app.browserCloseRequestedAt = {};
  }
  writeJSON(reply, OkReply{});
}

void handleBrowserClosing(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  {
    std::unique_lock lock(app.mu);
    if (app.state.StopWithBrowser) app.browserCloseRequestedAt = BootClock::now();
  }
  writeJSON(reply, OkReply{});
}

void handleStopWithBrowser(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  auto enabled = readEnabled(req, reply);
  if (!enabled) return;
  UserEdit edit(app);
  bool before = edit.apply([&](State& s) {
    if (!*enabled) app.browserCloseRequestedAt = {};
    return std::exchange(s.StopWithBrowser, *enabled);
  });
  if (!edit.saveOrUndo(reply, [&](State& s) { s.StopWithBrowser = before; })) return;
  writeJSON(reply, EnabledReply{true, *enabled});
}

void handleShutdown(App& app, const Request& req, Reply& reply,
                    const std::function<void()>& exitProcess) {
  if (!requirePost(req, reply)) return;
  // Ending without the save would lose what is only in memory: the program
  // keeps running, so that the user can free the disk and try again.
  if (Status saved = save(app); !saved) {
    ORV_LOG("saving before shutdown failed; ORVANTA keeps running: {}", saved.error().text());
    replyText(reply, 500,
              "ORVANTA could not save its data and keeps running: " + saved.error().text());
    return;
  }
  writeJSON(reply, OkReply{});
  std::string dataDir = app.dataDir;
  std::string exePath = app.exePath;
  std::thread([dataDir, exePath, exitProcess] {
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    writeStoppedRuntimeFiles(dataDir, exePath);
    exitProcess();
  }).detach();
}

}  // namespace orvanta

/*
 * Answers requests about the local AI files: their status, the start of an installation, and the
 * worker script and files a browser loads. The status and install handlers reply with the status
 * read from the app. The asset route takes a name from the request path and serves it only if it
 * is in the asset table and exists in the app's local AI folder.
 */
#include "app/local_ai_routes.hpp"

#include <algorithm>
#include <filesystem>

#include "app/web_assets.hpp"
#include "core/app.hpp"
#include "core/write_json.hpp"
#include "ideamatch/local_ai.hpp"

namespace orvanta {
namespace {
constexpr std::string_view kAssetPrefix = "/local-ai/";

// Only the table's own file names are served: nothing that could name
// another file or folder.
bool servableName(const std::string& name) {
  // Refuses ".." anywhere in the name, so even "a..b.js" is turned away before the table is
  // searched.
  if (name.find("..") != std::string::npos || name.find_first_of("/\\") != std::string::npos) {
    return false;
  }
  auto rows = localAIAssets();
  return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.Name == name; });
}

std::string assetContentType(const std::string& name) {
  // Only the last extension counts, dot included: "run.min.mjs" gives ".mjs". The comparison is
  // case-sensitive, and an unlisted extension falls through to the generic binary type.
  std::string ext = std::filesystem::path(name).extension().string();
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "application/javascript";
  if (ext == ".wasm") return "application/wasm";
  return "application/octet-stream";
}

// The status after asking for an installation: a started one shows as installing.
void replyAfterInstall(App& app, bool started, Reply& reply) {
  localAIStatus status = getLocalAIStatus(app);
  // The status may have been read before the new job shows in it, so the copy being sent is
  // corrected. When nothing started, it goes out as read.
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

void serveLocalAIWorker(const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  reply.setHeader("Content-Type", "application/javascript; charset=utf-8");
  reply.setHeader("Cache-Control", "no-store");
  reply.body.assign(web_assets::localAIWorkerJS);
}

void serveLocalAIAsset(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  // The min keeps substr from throwing on a path shorter than the prefix. "/local-ai/x.wasm" loses
  // its first 10 characters and leaves "x.wasm".
  std::string name = req.path.substr(std::min(req.path.size(), kAssetPrefix.size()));
  std::string path = (std::filesystem::path(localAIDir(app.dataDir)) / name).string();
  std::error_code ec;
  // The name is tested first, so a refused one never reaches the disk. With the error code, a
  // failed file lookup gives false instead of an exception, and ends as the same 404.
  if (!servableName(name) || !std::filesystem::is_regular_file(path, ec)) {
    replyText(reply, 404, "404 page not found");
    return;
  }
  reply.setHeader("Content-Type", assetContentType(name));
  reply.setHeader("Cache-Control", "public, max-age=31536000, immutable");
  reply.filePath = path;
}

}  // namespace orvanta

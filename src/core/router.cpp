#include "core/router.hpp"

#include <vector>

namespace orvanta {
namespace {

void redirect(const Request& req, Reply& reply, const std::string& path) {
  std::string target = path;
  if (!req.rawQuery.empty()) target += "?" + req.rawQuery;
  reply.status = 301;
  reply.setHeader("Location", target);
  reply.setHeader("Content-Type", "text/html; charset=utf-8");
  reply.body = "<a href=\"" + target + "\">Moved Permanently</a>.\n";
}

}  // namespace

std::string cleanPath(const std::string& path) {
  std::vector<std::string> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string seg = path.substr(pos, next - pos);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  if (out.empty()) return "/";
  // A trailing slash (also one implied by a final "." or "..") names a folder.
  bool folder = path.ends_with("/") || path.ends_with("/.") || path.ends_with("/..");
  if (folder) out += "/";
  return out;
}

void Router::handle(const std::string& pattern, Handler handler) {
  if (pattern.ends_with("/")) {
    prefixes_[pattern] = std::move(handler);
  } else {
    exact_[pattern] = std::move(handler);
  }
}

const Handler* Router::match(const std::string& path) const {
  if (auto it = exact_.find(path); it != exact_.end()) return &it->second;
  const Handler* best = nullptr;
  size_t bestLen = 0;
  for (const auto& [prefix, handler] : prefixes_) {
    if (path.starts_with(prefix) && prefix.size() >= bestLen) {
      best = &handler;
      bestLen = prefix.size();
    }
  }
  return best;
}

void Router::dispatch(const Request& req, Reply& reply) const {
  std::string path = req.path.empty() ? "/" : req.path;
  if (std::string clean = cleanPath(path); clean != path) {
    redirect(req, reply, clean);
    return;
  }
  if (!exact_.contains(path) && prefixes_.contains(path + "/")) {
    redirect(req, reply, path + "/");
    return;
  }
  if (const Handler* h = match(path)) {
    (*h)(req, reply);
    return;
  }
  replyText(reply, 404, "404 page not found");
}

void serveWithSecurityHeaders(const Router& router, const Request& req, Reply& reply) {
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.setHeader("X-Frame-Options", "DENY");
  reply.setHeader("Cache-Control", "no-store");
  router.dispatch(req, reply);
}

}  // namespace orvanta

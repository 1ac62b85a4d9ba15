/*
 * Routes a request path to its handler, or redirects it to the form the routes expect. Dispatch
 * cleans the path, then tries it as a folder, then looks it up among exact and prefix patterns,
 * and answers 404 when nothing matches. A redirect target is percent-escaped for the header and
 * HTML-escaped again for the link in the body. Lookups take no lock, so routes must be registered
 * before other threads dispatch.
 */
#include "core/router.hpp"

#include <vector>

#include "core/url.hpp"

namespace orvanta {
namespace {

// The path is the decoded one: it is escaped again, or a name holding "?",
// "%", a blank or a line break would point elsewhere or break the header.
void redirect(const Request& req, Reply& reply, const std::string& path) {
  std::string target = escapeURLPath(path);
  // The query is still in the form it arrived in, so it is appended without a second escaping.
  if (!req.rawQuery.empty()) target += "?" + req.rawQuery;
  replyRedirect(reply, target);
}

}  // namespace

std::string escapeURLPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    // On the last segment slash is npos, and substr clamps the huge count to the end of the path.
    out += pathEscape(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return out;
    out.push_back('/');
    start = slash + 1;
  }
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

void replyRedirect(Reply& reply, std::string_view location) {
  reply.status = 301;
  reply.setHeader("Location", location);
  reply.setHeader("Content-Type", "text/html; charset=utf-8");
  reply.body = "<a href=\"" + htmlEscape(location) + "\">Moved Permanently</a>.\n";
  reply.filePath.reset();
}

// For example, "/a/../b//c/." keeps the segments b and c and gives "/b/c/".
std::string cleanPath(const std::string& path) {
  std::vector<std::string> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string seg = path.substr(pos, next - pos);
    if (seg == "..") {
      // A ".." at the root is dropped, so "/../x" gives "/x" and no path climbs above "/".
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& s : segments) out += "/" + s;
  // Returning here keeps the root from gaining a second slash below.
  if (out.empty()) return "/";
  // A trailing slash (also one implied by a final "." or "..") names a folder.
  bool folder = path.ends_with("/") || path.ends_with("/.") || path.ends_with("/..");
  if (folder) out += "/";
  return out;
}

void Router::handle(const std::string& pattern, Handler handler) {
  add(pattern, {std::move(handler), false});
}

void Router::handleUpload(const std::string& pattern, Handler handler) {
  add(pattern, {std::move(handler), true});
}

// Adding a pattern again replaces its earlier route.
void Router::add(const std::string& pattern, Route route) {
  (pattern.ends_with("/") ? prefixes_ : exact_)[pattern] = std::move(route);
}

const Router::Route* Router::match(const std::string& path) const {
  if (auto it = exact_.find(path); it != exact_.end()) return &it->second;
  const Route* best = nullptr;
  size_t bestLen = 0;
  for (const auto& [prefix, route] : prefixes_) {
    // The longest prefix wins: with "/api/" and "/api/x/", the path "/api/x/1" goes to the second.
    if (path.starts_with(prefix) && prefix.size() >= bestLen) {
      best = &route;
      bestLen = prefix.size();
    }
  }
  return best;
}

bool Router::takesUpload(const std::string& path) const {
  const Route* route = match(path);
  return route && route->upload;
}

std::vector<std::string> Router::patterns() const {
  std::vector<std::string> out;
  for (const auto* routes : {&exact_, &prefixes_}) {
    for (const auto& [pattern, route] : *routes) out.push_back(pattern);
  }
  return out;
}

void Router::dispatch(const Request& req, Reply& reply) const {
  std::string path = req.path.empty() ? "/" : req.path;
  // Cleaning a clean path changes nothing, so the redirected request does not redirect here again.
  if (std::string clean = cleanPath(path); clean != path) {
    redirect(req, reply, clean);
    return;
  }
  // This must come before match, or a "/" pattern would claim "/docs" when only "/docs/" is
  // registered.
  if (!exact_.contains(path) && prefixes_.contains(path + "/")) {
    redirect(req, reply, path + "/");
    return;
  }
  if (const Route* route = match(path)) {
    route->handler(req, reply);
    return;
  }
  replyText(reply, 404, "404 page not found");
}

void serveWithSecurityHeaders(const Router& router, const Request& req, Reply& reply) {
  // Set before dispatch, so that they are in place for redirects and the 404 as well as for
  // handlers.
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.setHeader("X-Frame-Options", "DENY");
  reply.setHeader("Cache-Control", "no-store");
  router.dispatch(req, reply);
}

}  // namespace orvanta

#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"

namespace orvanta {

// The program's one router. Patterns are exact paths, or prefixes when they
// end in "/" (such a pattern matches every path below it that no longer
// pattern claims). A request for a prefix pattern without its slash, or a
// path with "." or ".." segments or doubled slashes, is redirected to the
// clean form. The method is left to the handlers.
class Router {
 public:
  void handle(const std::string& pattern, Handler handler);
  // A route that takes a file upload: the transport hands it the parts of a
  // multipart form (Request::files). Every other route gets such a body as
  // it came, unread.
  void handleUpload(const std::string& pattern, Handler handler);
  void dispatch(const Request& req, Reply& reply) const;

  // Whether the path's route takes a file upload.
  bool takesUpload(const std::string& path) const;
  // Every pattern: the exact paths, then the prefixes.
  std::vector<std::string> patterns() const;

 private:
  struct Route {
    Handler handler;
    bool upload = false;
  };
  void add(const std::string& pattern, Route route);
  const Route* match(const std::string& path) const;

  std::map<std::string, Route> exact_;
  std::map<std::string, Route> prefixes_;
};

// The path with "." and ".." segments resolved and repeated slashes folded;
// it always begins with "/" and keeps a trailing slash.
std::string cleanPath(const std::string& path);

// A decoded path in URL form: every segment percent-escaped, the slashes
// kept, so that no byte of it can end a header or start a query.
std::string escapeURLPath(std::string_view path);
// Text made safe for HTML content and attribute values.
std::string htmlEscape(std::string_view text);
// A 301 redirect to a location already in URL form.
void replyRedirect(Reply& reply, std::string_view location);

// Adds the security headers every reply carries, then runs the router.
void serveWithSecurityHeaders(const Router& router, const Request& req, Reply& reply);

}  // namespace orvanta

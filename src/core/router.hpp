#pragma once

#include <map>
#include <string>
#include <string_view>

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
  void dispatch(const Request& req, Reply& reply) const;

 private:
  const Handler* match(const std::string& path) const;

  std::map<std::string, Handler> exact_;
  std::map<std::string, Handler> prefixes_;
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

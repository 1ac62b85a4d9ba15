#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace orvanta {

// A URL reference split into its RFC 3986 components. Percent escapes are
// kept as written; the has* flags tell "?" or "#" with nothing after them
// from no query or fragment at all.
struct URL {
  std::string scheme;    // lower-cased; empty for a relative reference
  std::string userinfo;  // without the "@"
  std::string host;      // as written; an IPv6 literal keeps its brackets
  std::string port;      // digits only, may be empty
  std::string path;
  std::string query;     // without the "?"
  std::string fragment;  // without the "#"
  bool hasAuthority = false;
  bool hasQuery = false;
  bool hasFragment = false;
};

// Splits a URL or relative reference. Refuses control characters, broken
// percent escapes, a scheme-less first segment with ":", a port that is not
// digits and a host with characters no host may hold.
Result<URL> parseURL(std::string_view text);
// The text form; bytes that may not stand in a component (blanks, non-ASCII,
// quotes, angle brackets...) are percent-encoded, existing escapes are kept.
std::string urlString(const URL& u);

// Resolves ref against base (RFC 3986, dot segments removed). Returns ref
// unchanged when either does not parse.
std::string absURL(std::string_view base, std::string_view ref);

// The lower-cased host of a URL with ":port" when it names one, which is how
// a configured site's domain is compared; empty when the URL does not parse.
std::string urlHost(std::string_view url);

// Query escaping: space as "+", every byte but A-Za-z0-9-_.~ as %XX.
std::string queryEscape(std::string_view s);
// Path-segment escaping: as queryEscape, but space as %20.
std::string pathEscape(std::string_view s);
// The text of a query escape: "+" as space, %XX as its byte; nothing for a
// broken escape.
std::optional<std::string> queryUnescape(std::string_view s);
// The text of a path escape: %XX as its byte, "+" kept; nothing for a broken
// escape.
std::optional<std::string> pathUnescape(std::string_view s);
// The key/value pairs of a query text in order; pairs with a broken escape
// and empty parts are skipped.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);
// "k=v&k=v" with keys in byte order (stable for repeated keys), both escaped.
std::string encodeQuery(std::vector<std::pair<std::string, std::string>> pairs);

}  // namespace orvanta

/*
 * Parses, resolves and writes URLs, and escapes or unescapes their parts. parseURL checks the
 * whole text and cuts it into a URL, resolve combines two such values, and urlString turns one
 * back into text; absURL runs these steps in turn. Escapes stay encoded all along that path, so a
 * "%2F" in a path is not taken for a separator. The query and path escaping functions work on
 * plain text instead.
 */
#include "core/url.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace orvanta {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(char c) { return isAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
// Meaningful only once isHex has accepted c. Setting bit 0x20 lower-cases a letter, so 'B' becomes
// 'b' and gives 1 + 10 = 11.
int hexDigit(char c) { return isAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool isUnreserved(char c) {
  return isAlpha(c) || isAsciiDigit(c) || c == '-' || c == '_' || c == '.' || c == '~';
}
bool isSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool hasControlByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control bytes
    // without this cast.
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

bool escapesAreWellFormed(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Both digits must lie inside the text: in "%4" i + 2 equals the size, so it is refused before
    // s[i + 2] is read.
    if (i + 2 >= s.size()) return false;
    if (!isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
    i += 2;
  }
  return true;
}

bool isSchemeText(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return isAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

bool isHostText(std::string_view host) {
  if (host.starts_with('[')) {
    // The size test comes first, so "[" and "[]" are refused before the range between the brackets
    // is formed.
    return host.size() > 2 && host.back() == ']' &&
           std::all_of(host.begin() + 1, host.end() - 1,
                       [](char c) { return isHex(c) || c == ':' || c == '.'; });
  }
  return std::all_of(host.begin(), host.end(), [](char c) {
    return isUnreserved(c) || isSubDelim(c) || c == '%' || static_cast<unsigned char>(c) >= 0x80;
  });
}

Status splitAuthority(std::string_view auth, URL& u) {
  // Splitting at the last "@" leaves earlier ones in the userinfo: "a@b@c" gives "a@b" and host
  // "c".
  if (std::size_t at = auth.rfind('@'); at != std::string_view::npos) {
    u.userinfo = auth.substr(0, at);
    auth.remove_prefix(at + 1);
  }
  std::size_t colon = auth.rfind(':');
  // A last colon with "]" after it belongs to an IPv6 literal, so "[::1]" has no port while
  // "[::1]:80" has port 80.
  if (colon != std::string_view::npos && auth.find(']', colon) == std::string_view::npos) {
    std::string_view port = auth.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(), isAsciiDigit)) return fail("invalid port in URL");
    u.port = port;
    auth = auth.substr(0, colon);
  }
  if (!isHostText(auth)) return fail("invalid host in URL");
  u.host = auth;
  return {};
}

// Percent-encodes the bytes that may not stand in a component as written.
std::string escapeComponent(std::string_view s, std::string_view alsoAllowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // "%" passes through because the input still holds its escapes; encoding it would turn "%20"
    // into "%2520".
    if (isUnreserved(c) || isSubDelim(c) || c == '%' ||
        alsoAllowed.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      auto b = static_cast<unsigned char>(c);
      out += {'%', kHex[b >> 4], kHex[b & 15]};
    }
  }
  return out;
}

// Takes plain text, unlike escapeComponent, so "%" is encoded too: "50%" becomes "50%25", and
// escaping twice changes the result.
std::string escapeBytes(std::string_view s, bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (isUnreserved(c)) {
      out.push_back(c);
    } else if (c == ' ' && spaceAsPlus) {
      out.push_back('+');
    } else {
      auto b = static_cast<unsigned char>(c);
      out += {'%', kHex[b >> 4], kHex[b & 15]};
    }
  }
  return out;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view in) {
  // Segments move from in to out, and ".." takes the last one back. For "/a/b/../c", out grows to
  // "/a/b", the ".." cuts it to "/a", and "/c" completes "/a/c".
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // The last segment goes together with its slash. With nothing left in out, a ".." above the
      // root simply disappears.
      std::size_t slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search starts at 1 so that a leading slash travels with its segment; from 0 it would
      // find that slash and the loop would not advance.
      std::size_t next = in.find('/', 1);
      out.append(in.substr(0, next));
      in = next == std::string_view::npos ? std::string_view() : in.substr(next);
    }
  }
  return out;
}

// RFC 3986 section 5.2.3.
std::string mergePaths(const URL& base, std::string_view refPath) {
  if (base.hasAuthority && base.path.empty()) return "/" + std::string(refPath);
  std::size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return std::string(refPath);
  // The base's last segment is replaced, not extended: "/a/b" with "c" gives "/a/c", and "/a/b/"
  // with "c" gives "/a/b/c".
  return base.path.substr(0, slash + 1) + std::string(refPath);
}

URL resolve(const URL& base, const URL& ref) {
  URL t;
  // A reference with its own scheme or authority takes nothing from the base except a missing
  // scheme.
  if (!ref.scheme.empty() || ref.hasAuthority) {
    t = ref;
    t.scheme = ref.scheme.empty() ? base.scheme : ref.scheme;
    t.path = removeDotSegments(ref.path);
    return t;
  }
  t = base;
  // The base's fragment is not inherited, even when the reference is empty.
  t.hasFragment = ref.hasFragment;
  t.fragment = ref.fragment;
  if (ref.path.empty()) {
    // An empty path keeps the base's path, and its query too unless the reference has one; a bare
    // "?" counts and clears it.
    if (ref.hasQuery) t.query = ref.query, t.hasQuery = true;
    return t;
  }
  t.path = removeDotSegments(ref.path.starts_with('/') ? ref.path : mergePaths(base, ref.path));
  t.query = ref.query;
  t.hasQuery = ref.hasQuery;
  return t;
}

}  // namespace

Result<URL> parseURL(std::string_view text) {
  if (hasControlByte(text)) return fail("invalid control character in URL");
  if (!escapesAreWellFormed(text)) return fail("invalid URL escape");
  URL u;
  // The fragment is cut off before the query is looked for, since "?" may occur inside a fragment:
  // "a#b?c" has no query.
  if (std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    u.fragment = text.substr(hash + 1), u.hasFragment = true;
    text = text.substr(0, hash);
  }
  if (std::size_t q = text.find('?'); q != std::string_view::npos) {
    u.query = text.substr(q + 1), u.hasQuery = true;
    text = text.substr(0, q);
  }
  std::size_t colon = text.find(':');
  // Only a colon before the first slash ends a scheme, so "a/b:c" is a path. A leading colon gives
  // an empty scheme and fails.
  if (colon != std::string_view::npos && colon < text.find('/')) {
    if (!isSchemeText(text.substr(0, colon))) return fail("missing protocol scheme");
    u.scheme = asciiLower(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    std::size_t end = text.find('/');
    if (auto st = splitAuthority(text.substr(0, end), u); !st) return Unexpected(st.error());
    u.hasAuthority = true;
    // The slash stays with the path, so a path after an authority is either empty or starts with
    // "/".
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  u.path = text;
  return u;
}

std::string urlString(const URL& u) {
  std::string out;
  if (!u.scheme.empty()) out += u.scheme + ":";
  // The flags, not the text, decide whether "//", "?" and "#" are written, so an empty query keeps
  // its "?".
  if (u.hasAuthority) {
    out += "//";
    if (!u.userinfo.empty()) out += escapeComponent(u.userinfo, ":") + "@";
    out += u.host;
    if (!u.port.empty()) out += ":" + u.port;
  }
  out += escapeComponent(u.path, ":@/");
  if (u.hasQuery) out += "?" + escapeComponent(u.query, ":@/?");
  if (u.hasFragment) out += "#" + escapeComponent(u.fragment, ":@/?");
  return out;
}

std::string absURL(std::string_view base, std::string_view ref) {
  Result<URL> r = parseURL(ref);
  Result<URL> b = parseURL(base);
  if (!r || !b) return std::string(ref);
  return urlString(resolve(*b, *r));
}

std::string urlHost(std::string_view url) {
  Result<URL> u = parseURL(url);
  if (!u) return {};
  // Userinfo and path are left out, and a port is kept even if it is the scheme's default. A
  // relative reference parses but yields an empty host.
  std::string host = asciiLower(u->host);
  return u->port.empty() ? host : host + ":" + u->port;
}

std::string queryEscape(std::string_view s) { return escapeBytes(s, true); }

std::string pathEscape(std::string_view s) { return escapeBytes(s, false); }

std::string encodeQuery(std::vector<std::pair<std::string, std::string>> pairs) {
  // The pairs come by value, so sorting leaves the caller's list in its order.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : pairs) {
    // Even an empty key and value add "=", so out is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    out += queryEscape(k) + "=" + queryEscape(v);
  }
  return out;
}

namespace {

std::optional<std::string> unescapeBytes(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (plusIsSpace && s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] != '%') {
      out.push_back(s[i]);
    } else if (i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
      // "%4A" gives 4 * 16 + 10 = 74, the byte "J".
      out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> queryUnescape(std::string_view s) { return unescapeBytes(s, true); }

std::optional<std::string> pathUnescape(std::string_view s) { return unescapeBytes(s, false); }

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    // Splitting at "&" and "=" comes before unescaping, so an encoded "%26" or "%3D" stays part of
    // its key or value. Only the first "=" divides: "a=b=c" gives "a" and "b=c", and "a" alone
    // gets an empty value.
    auto key = queryUnescape(part.substr(0, eq));
    auto value = queryUnescape(eq == std::string_view::npos ? "" : part.substr(eq + 1));
    if (key && value) pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

}  // namespace orvanta

/*
 * Implements the lookups on a request and the building of replies. The plain-text helpers stack:
 * replyRawText sets status, type and body, replyText adds the line feed, and the failure helpers
 * add their headers on top. Handlers call a method check first and return at once when it gives
 * false, since the reply is then already complete.
 */
#include "core/http.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvanta {
namespace {
// Leaves bytes outside A-Z alone and ignores the locale, so header matching is the same on every
// system.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  // The size test must come first: std::equal is given no end for b and would read past a shorter
  // one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}
}  // namespace

// Names that differ only in case are equivalent keys, so "ETag" and "etag" land side by side in
// the multimap.
bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return asciiLower(x) < asciiLower(y); });
}

// A missing parameter and one sent empty both give an empty string.
std::string Request::queryValue(std::string_view key) const {
  auto it = query.find(std::string(key));
  return it == query.end() ? std::string() : it->second;
}

std::string Request::header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

// The pointer points into files, so it lasts only as long as that vector stays unchanged; null
// when no field matches.
const FormFile* Request::file(std::string_view field) const {
  for (const auto& f : files) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

void Reply::setHeader(std::string_view name, std::string_view value) {
  // Erasing before appending leaves one entry per name, moved to the end of the list.
  std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
  headers.emplace_back(std::string(name), std::string(value));
}

std::string Reply::header(std::string_view name) const {
  // Searches from the back because headers can also be appended directly; the latest duplicate
  // wins.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (sameName(it->first, name)) return it->second;
  }
  return {};
}

void replyRawText(Reply& reply, int status, std::string_view text) {
  reply.status = status;
  reply.setHeader("Content-Type", "text/plain; charset=utf-8");
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.body.assign(text);
  // A file path or shared bytes left from an earlier step would take precedence over the text in
  // body.
  reply.filePath.reset();
  reply.shared.reset();
}

void replyText(Reply& reply, int status, std::string_view message) {
  replyRawText(reply, status, message);
  reply.body.push_back('\n');
}

void replyJSONText(Reply& reply, std::string json) {
  reply.status = 200;
  reply.setHeader("Content-Type", "application/json");
  reply.body = std::move(json);
  reply.body.push_back('\n');
  reply.shared.reset();
}

void replyCannotOpen(Reply& reply, std::string_view what, int error) {
  // Shortages of descriptors or memory can pass, so the client is told to retry after 5 seconds;
  // EACCES, for one, gives a plain 500.
  const bool shortage = error == EMFILE || error == ENFILE || error == ENOMEM;
  replyText(reply, shortage ? 503 : 500, std::string(what) + ": " + std::strerror(error));
  if (shortage) reply.setHeader("Retry-After", "5");
}

bool answeredOptions(const Request& req, Reply& reply, std::string_view allow) {
  if (req.method != "OPTIONS") return false;
  // What a path allows is said in the header alone: no handler's body.
  reply.status = 204;
  reply.setHeader("Allow", allow);
  reply.body.clear();
  reply.filePath.reset();
  reply.shared.reset();
  return true;
}

namespace {

// Returns false on both paths so that callers can return its result directly. A PUT on a GET route
// gets 405, "GET required" and the Allow list.
bool refuseMethod(const Request& req, Reply& reply, std::string_view allow,
                  std::string_view message) {
  if (answeredOptions(req, reply, allow)) return false;
  replyText(reply, 405, message);
  reply.setHeader("Allow", allow);
  return false;
}

}  // namespace

bool requireGet(const Request& req, Reply& reply) {
  // HEAD is a GET whose body the transport leaves out.
  if (req.method == "GET" || req.method == "HEAD") return true;
  return refuseMethod(req, reply, kAllowGet, "GET required");
}

// HEAD gets no exception here: it is refused with 405 like GET.
bool requirePost(const Request& req, Reply& reply) {
  if (req.method == "POST") return true;
  return refuseMethod(req, reply, kAllowPost, "POST required");
}

}  // namespace orvanta

/*
 * Answers the discovery index's status and search requests. A search goes ahead once the index is
 * ready and the body and query pass their limits; its results then feed the programme signals in
 * the same reply.
 */
#include "ideamatch/discovery_routes.hpp"

#include <algorithm>
#include <chrono>

#include "core/text.hpp"
#include "core/write_json.hpp"
#include "ideamatch/discovery_runtime.hpp"
#include "ideamatch/discovery_signals.hpp"
#include "json/decode.hpp"

namespace orvanta {
namespace {

// 1,048,576 bytes, tested before decoding so that an oversized body is never parsed.
constexpr std::size_t kMaxBodyBytes = 1 << 20;
constexpr std::size_t kMaxQueryChars = 20000;
constexpr std::int64_t kDefaultTop = 50;
constexpr std::int64_t kMaxTop = 100;

struct discoverySearchRequest {
  std::string Query{};
  std::int64_t Top = 0;
};

constexpr auto jsonFields(json::Tag<discoverySearchRequest>) {
  using R = discoverySearchRequest;
  return std::tuple{json::field("query", &R::Query), json::field("top", &R::Top)};
}

// A top of 0 gives 50 and 500 gives 100. The cap is applied in 64 bits, so a huge value cannot
// wrap when narrowed to int.
int resultLimit(std::int64_t top) {
  return static_cast<int>(top <= 0 ? kDefaultTop : std::min(top, kMaxTop));
}

}  // namespace

void handleDiscoveryIndexStatus(App& app, const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  writeJSON(reply, getDiscoveryIndexStatus(app));
}

void handleFundedProjectDiscovery(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  discoverySearchResponse response;
  response.Status = getDiscoveryIndexStatus(app);
  if (!response.Status.Ready) return replyText(reply, 412, response.Status.Message);
  // An oversized body and malformed JSON both end in the same 400 reply.
  auto body = req.body.size() > kMaxBodyBytes
                  ? fail("request body too large")
                  : json::decodeRequestBody<discoverySearchRequest>(req.body);
  if (!body) return replyText(reply, 400, "invalid discovery search request");
  response.Query = trimSpace(body->Query);
  if (response.Query.empty()) {
    return replyText(reply, 400, "enter a research idea to search funded history");
  }
  if (countChars(response.Query) > kMaxQueryChars) {
    return replyText(reply, 400, "research idea is too long (20,000 character maximum)");
  }
  // The measured time includes opening the index, when needed, and waiting for another search to
  // finish.
  const auto started = std::chrono::steady_clock::now();
  auto found = searchDiscoveryIndex(app, response.Query, resultLimit(body->Top));
  response.SearchMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
  if (!found) {
    return replyText(
        reply, 500, "Funded Project Discovery could not search the index: " + found.error().text());
  }
  // Taken from the manifest returned with the results, so the count belongs to the index that was
  // searched.
  response.ProjectCount = found->manifest.ProjectCount;
  response.Results = std::move(found->results);
  // Must follow the move above, as it reads the results from the response.
  response.ProgramSignals = discoveryProgramSignals(response.Results);
  writeJSON(reply, response);
}

}  // namespace orvanta

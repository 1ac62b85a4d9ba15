/*
 * Answers the web requests that start the funded refresh jobs. Each handler passes the shared
 * method and connection check, then calls the matching start function and replies at once with
 * whether the job started; the work itself goes on in the job.
 */
#include "funding/funded_refresh_routes.hpp"

#include "core/connectivity.hpp"
#include "core/text.hpp"
#include "core/write_json.hpp"
#include "funding/funded_refresh.hpp"
#include "json/decode.hpp"

namespace orvanta {

namespace {

struct FundedSourceBody {
  std::string Source{};
};
inline constexpr auto jsonFields(json::Tag<FundedSourceBody>) {
  return std::tuple{json::field("source", &FundedSourceBody::Source)};
}

struct FundedSourceStartedReply {
  bool Started = false;
  std::string Source{};
};
inline constexpr auto jsonFields(json::Tag<FundedSourceStartedReply>) {
  using R = FundedSourceStartedReply;
  return std::tuple{json::field("started", &R::Started), json::field("source", &R::Source)};
}

// The method is checked first, and the connection is not looked at for a wrong one. The handlers
// return without writing when this is false, so the failed check must have filled the reply.
bool postedOnline(App& app, const Request& req, Reply& reply) {
  return requirePost(req, reply) && requireInternet(app, reply);
}

}  // namespace

void handleRefreshFundedProjects(App& app, const Request& req, Reply& reply,
                                 const FundedSourceClients& clients) {
  if (!postedOnline(app, req, reply)) return;
  writeJSON(reply, StartedReply{startFundedProjectRefresh(app, clients)});
}

// A body that cannot be decoded and an unknown source both get a 400. The start function would
// return false for an unknown id as well, so testing it here keeps a bad request distinct from a
// job that could not start.
void handleRefreshFundedProjectSource(App& app, const Request& req, Reply& reply,
                                      const FundedSourceClients& clients) {
  if (!postedOnline(app, req, reply)) return;
  auto body = json::decodeRequestBody<FundedSourceBody>(req.body);
  if (!body) {
    replyText(reply, 400, "invalid request");
    return;
  }
  // The trimmed id is what gets checked, started and echoed: " nsf-awards " comes back as
  // "nsf-awards".
  std::string source = trimSpace(body->Source);
  if (!fundedProjectSourceDescriptor(source)) {
    replyText(reply, 400, "unknown funded-project source");
    return;
  }
  // Kept in a variable of its own because the reply takes the source string by move, which must
  // happen after the start call has read it.
  bool started = startFundedProjectSourceRefresh(app, source, clients);
  writeJSON(reply, FundedSourceStartedReply{started, std::move(source)});
}

void handleRetryFailedFundedSources(App& app, const Request& req, Reply& reply,
                                    const FundedSourceClients& clients) {
  if (!postedOnline(app, req, reply)) return;
  writeJSON(reply, StartedReply{startRetryFailedFundedSources(app, clients)});
}

}  // namespace orvanta

/*
 * Turns POST requests into starts of background jobs. A handler passes its guards in order, and a
 * guard that fails has already written the reply, so the handler only returns. The reply tells how
 * the start went, not how the job ends. Matching is the one route here without the connectivity
 * guard.
 */
#include "app/job_routes.hpp"

#include <shared_mutex>

#include "core/api_keys.hpp"
#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/text.hpp"
#include "core/write_json.hpp"
#include "expertise/author_validation.hpp"
#include "expertise/expertise_refresh.hpp"
#include "expertise/provider_outcomes.hpp"
#include "json/decode.hpp"
#include "matching/matching_run.hpp"
#include "refresh/refresh_job.hpp"
#include "refresh/retry.hpp"
#include "roster/roster_checks.hpp"

namespace orvanta {
namespace {

// Shared by both scholarly routes: the roster-wide refresh reads Provider and Force, the check of
// one person reads ID and Provider. A member set for the other route has no effect.
struct ScholarlyJobBody {
  std::string ID{};
  std::string Provider{};
  bool Force = false;
};
inline constexpr auto jsonFields(json::Tag<ScholarlyJobBody>) {
  using R = ScholarlyJobBody;
  using json::field;
  return std::tuple{field("id", &R::ID), field("provider", &R::Provider),
                    field("force", &R::Force)};
}

// Provider carries the normalized mode the job was started with, which can differ from the text
// the client sent.
struct ScholarlyStartedReply {
  bool Started = false;
  std::string Provider{};
};
inline constexpr auto jsonFields(json::Tag<ScholarlyStartedReply>) {
  using R = ScholarlyStartedReply;
  using json::field;
  return std::tuple{field("started", &R::Started), field("provider", &R::Provider)};
}

// OpenAlex needs a key; Crossref alone does not. Answers 400 with the
// route's text and returns false when the mode needs a missing key.
bool requireKeyForMode(std::string_view mode, std::string_view refusal, Reply& reply) {
  // The key is looked up only for a mode that includes OpenAlex, so a Crossref-only request passes
  // whether or not a key is stored.
  if (!modeIncludesOpenAlex(mode) || !configuredOpenAlexKey().empty()) return true;
  replyText(reply, 400, refusal);
  return false;
}

// A person's verification names someone the roster holds: one deleted in
// another tab would start a job that can only fail. Answers 400 else.
bool requirePersonOnRoster(App& app, std::string_view id, Reply& reply) {
  {
    // The inner block ends the shared lock before the refusal is written, so app.mu is not held
    // while replying.
    std::shared_lock lock(app.mu);
    if (holdsID(app.state.Faculty, id)) return true;
  }
  replyText(reply, 400, missingPersonProblem("id", id));
  return false;
}

}  // namespace

void handleRefresh(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  // The start's return value becomes the reply's member; a start that did not happen gets no error
  // status from this handler.
  writeJSON(reply, StartedReply{startRefresh(app, true)});
}

void handleRetryFailedOpportunitySources(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  writeJSON(reply, StartedReply{startRetryFailedOpportunitySources(app)});
}

void handleRefreshExpertise(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  // A body that does not decode starts with the defaults: both providers, not forced.
  const ScholarlyJobBody body =
      json::decodeRequestBody<ScholarlyJobBody>(req.body).value_or(ScholarlyJobBody{});
  // Normalized once, so that the key check, the job and the reply all work with the same mode.
  const std::string mode = normalizeAuthorValidationMode(body.Provider);
  if (!requireKeyForMode(mode,
                         "OpenAlex is selected but no OpenAlex API key is configured. Save a key "
                         "first or choose Crossref only.",
                         reply)) {
    return;
  }
  writeJSON(reply, ScholarlyStartedReply{startExpertiseRefresh(app, body.Force, mode), mode});
}

void handleValidateAuthor(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  // Unlike the roster-wide refresh, this route cannot fall back to defaults: without an id there
  // is nobody to verify, so an undecodable body and a blank id get the same refusal.
  auto body = json::decodeRequestBody<ScholarlyJobBody>(req.body);
  if (!body || trimSpace(body->ID).empty()) {
    replyText(reply, 400, "id required");
    return;
  }
  const std::string mode = normalizeAuthorValidationMode(body->Provider);
  if (!requireKeyForMode(mode,
                         "OpenAlex is selected but no validated OpenAlex API key is configured. "
                         "Save a key first or choose Crossref only.",
                         reply)) {
    return;
  }
  // The trimmed id is used for both the roster lookup and the job: " p7 " is looked up and started
  // as "p7".
  const std::string id = trimSpace(body->ID);
  if (!requirePersonOnRoster(app, id, reply)) return;
  writeJSON(reply, ScholarlyStartedReply{startValidateAuthor(app, id, mode), mode});
}

void handlePerformMatching(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  // The result of startManualMatching is itself the reply body, with no wrapper struct as in the
  // other routes.
  writeJSON(reply, startManualMatching(app));
}

}  // namespace orvanta

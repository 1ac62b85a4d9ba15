/*
 * Stores or removes the two provider keys. Both handlers get the key from readKey, where an empty
 * optional means the failure is already answered and an empty string means removal. A new key is
 * validated with its provider before saveKey runs, so a rejected key leaves the stored one in
 * place. The reply is built after the save.
 */
#include "app/key_routes.hpp"

#include <fmt/format.h>

#include <shared_mutex>

#include "core/api_keys.hpp"
#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/input_limits.hpp"
#include "core/text.hpp"
#include "core/write_json.hpp"
#include "expertise/coverage.hpp"
#include "expertise/openalex_key.hpp"
#include "ideamatch/openai_client.hpp"
#include "json/decode.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

struct KeyBody {
  // Presence keeps a missing member apart from an empty one, a difference readKey depends on: the
  // first is refused, the second removes the key.
  Presence<std::string> Key{};
};
inline constexpr auto jsonFields(json::Tag<KeyBody>) {
  return std::tuple{json::field("key", &KeyBody::Key)};
}

// The two counts are filled after a removal as well, although the message then leaves them out.
struct OpenAlexKeyReply {
  bool Ok = true;
  bool Configured = false;
  std::int64_t OpenAlexProfiles = 0;
  std::int64_t OpenAlexMissing = 0;
  std::string Message{};
};
inline constexpr auto jsonFields(json::Tag<OpenAlexKeyReply>) {
  using R = OpenAlexKeyReply;
  using json::field;
  return std::tuple{field("ok", &R::Ok), field("configured", &R::Configured),
                    field("openAlexProfiles", &R::OpenAlexProfiles),
                    field("openAlexMissing", &R::OpenAlexMissing), field("message", &R::Message)};
}

struct OpenAIKeyReply {
  bool Ok = true;
  bool Configured = false;
  std::string Message{};
};
inline constexpr auto jsonFields(json::Tag<OpenAIKeyReply>) {
  using R = OpenAIKeyReply;
  using json::field;
  return std::tuple{field("ok", &R::Ok), field("configured", &R::Configured),
                    field("message", &R::Message)};
}

// The trimmed key of a POST body, or nothing after answering the failure.
std::optional<std::string> readKey(const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return std::nullopt;
  auto body = json::decodeRequestBody<KeyBody>(req.body);
  if (!body) {
    replyText(reply, 400, "bad json");
    return std::nullopt;
  }
  // Only an explicit "" removes the stored key, never a missing member.
  if (!body->Key.value) {
    replyText(reply, 400, "key required");
    return std::nullopt;
  }
  // Checks the text as sent, before trimming, so a problem in the surrounding characters is not
  // hidden by the trim.
  if (auto problem = textProblem(TextKind::Line, "key", *body->Key.value)) {
    replyText(reply, 400, *problem);
    return std::nullopt;
  }
  // Blanks are a slip (a pasted space, a cleared field), not a wish to
  // remove the key the searches run on.
  std::string key = trimSpace(*body->Key.value);
  // Compares the trimmed text with the original: " abc " goes on as "abc", "" goes on as a
  // removal, and "   " trims to nothing although it was not empty, so it is refused.
  if (key.empty() && !body->Key.value->empty()) {
    replyText(reply, 400, "key holds only blanks; clear it completely to remove the stored key");
    return std::nullopt;
  }
  return key;
}

}  // namespace

void handleOpenAlexKey(App& app, const Request& req, Reply& reply) {
  auto key = readKey(req, reply);
  if (!key) return;
  // A removal has nothing to validate, so it skips the connectivity check and also works offline.
  if (!key->empty()) {
    if (!requireInternet(app, reply)) return;
    auto fetcher = newFetcher();
    if (auto valid = validateOpenAlexKey(*fetcher, *key); !valid) {
      replyText(reply, 400, "OpenAlex key validation failed: " + valid.error().text());
      return;
    }
  }
  // Serves both cases: an empty key passed here is the removal. A failed save is answered with
  // 500, since the request itself was acceptable.
  if (auto stored = saveKey(app.dataDir, ApiKey::OpenAlex, *key); !stored) {
    replyText(reply, 500, stored.error().text());
    return;
  }
  ProviderCoverage coverage;
  {
    // The lock covers only the count over the state; the message is formatted from the local copy
    // after it is released.
    std::shared_lock lock(app.mu);
    coverage = providerCoverageDetailed(app.state, "OpenAlex");
  }
  // Configured is looked up again after the save rather than inferred from the request.
  OpenAlexKeyReply out{true, !configuredOpenAlexKey().empty(), coverage.have, coverage.missing, {}};
  out.Message =
      key->empty()
          ? "OpenAlex key removed. OpenAlex evidence will not be refreshed until a key is saved."
          : fmt::format(
                "OpenAlex key validated. {} faculty currently have OpenAlex evidence; {} are "
                "missing/stale and will be backfilled when the bulk scholarly scan includes "
                "OpenAlex.",
                coverage.have, coverage.missing);
  writeJSON(reply, out);
}

void handleOpenAIKey(App& app, const Request& req, Reply& reply) {
  auto key = readKey(req, reply);
  if (!key) return;
  // Named by its field; the key itself is never quoted back.
  if (!openAIKeyIsWellFormed(*key)) return replyText(reply, 400, "key " + kOpenAIKeyForm);
  if (!key->empty()) {
    if (!requireInternet(app, reply)) return;
    // Gives the validation call a context with a 45 second timeout; the key is saved only if that
    // call succeeds.
    Context ctx = Context::background().withTimeout(std::chrono::seconds(45));
    if (auto valid = validateOpenAIKey(ctx, *key); !valid) {
      replyText(reply, 400, "OpenAI key validation failed: " + valid.error().text());
      return;
    }
  }
  if (auto stored = saveKey(app.dataDir, ApiKey::OpenAI, *key); !stored) {
    replyText(reply, 500, stored.error().text());
    return;
  }
  OpenAIKeyReply out{true, !configuredOpenAIKey().empty(), {}};
  out.Message =
      key->empty()
          ? "OpenAI key removed. AI-assisted Idea Match is unavailable until a key is configured."
          : "OpenAI key validated and stored locally. AI-assisted Idea Match is ready.";
  writeJSON(reply, out);
}

}  // namespace orvanta

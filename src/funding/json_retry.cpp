/*
 * Sends a GET or POST and repeats it until the body decodes, the failure is final or the attempts
 * run out. The two public calls differ in the functions they hand to withRetries, which sends,
 * lets judge sort the reply and waits before the next round. The wait is one object shared by
 * both, so a replacement set for tests holds for GET and POST alike.
 */
#include "funding/json_retry.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/replaceable_wait.hpp"
#include "core/text.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr int kAttempts = 3;
constexpr std::size_t kGetLimit = 20'971'520;  // 20 MiB
constexpr auto kGetTimeout = std::chrono::seconds(60);
constexpr auto kWaitStep = std::chrono::milliseconds(1200);

ReplaceableWait waitBetweenAttempts;

enum class Verb { Get, Post };

struct Attempt {
  std::optional<Error> error;  // none: the target holds the reply
  bool retry = false;
};

// Outside 2xx, a status below 500 other than 429 is final: a 404 fails at once, a 503 is tried
// again. An undecodable 2xx body is retried too, so the decoder may run once per attempt and must
// bear repeated calls.
Attempt judge(Verb verb, const FetchReply& reply, const DecodeBody& decode) {
  if (reply.failed()) return {*reply.error, true};
  if (reply.ok2xx()) {
    if (Status decoded = decode(reply.text()); !decoded) return {decoded.error(), true};
    return {};
  }
  std::string text = verb == Verb::Get
                         ? fmt::format("HTTP {}", reply.status)
                         : fmt::format("HTTP {}: {}", reply.status, trimSpace(reply.text()));
  return {Error(std::move(text)), reply.status == 429 || reply.status >= 500};
}

Status withRetries(Fetcher& fetcher, Verb verb, const std::function<FetchReply()>& send,
                   const DecodeBody& decode, const std::function<void()>& dropCopy) {
  std::optional<Error> last;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    FetchReply reply = send();
    Attempt result = judge(verb, reply, decode);
    if (!result.error) return {};
    last = std::move(result.error);
    if (!result.retry) return fail(*last);
    // A cached body that did not decode would be served again unchanged.
    if (reply.ok2xx()) dropCopy();
    // The wait grows with the attempt: 1.2 s after the first, 2.4 s after the second. If it ends
    // early, the context's error is returned in place of the attempt's own.
    if (!waitBetweenAttempts(fetcher.context(), kWaitStep * attempt)) {
      return fail(fetcher.context().err().value_or(Error::cancelled()));
    }
  }
  return fail(last.value_or(Error("request failed")));
}

}  // namespace

Status getJSONRetry(Fetcher& fetcher, std::string_view url, const DecodeBody& decode) {
  // forget gets the same URL, limit and timeout as the fetch, so both describe one request.
  return withRetries(
      fetcher, Verb::Get, [&] { return fetcher.getLimitTimeout(url, kGetLimit, kGetTimeout); },
      decode, [&] { fetcher.forget(url, kGetLimit, kGetTimeout); });
}

Status postJSONRetry(Fetcher& fetcher, std::string_view url, std::string_view payload,
                     const DecodeBody& decode) {
  return withRetries(
      fetcher, Verb::Post, [&] { return fetcher.postJSON(url, payload); }, decode, [] {});
}

void setJSONRetryWaitForTesting(
    std::function<bool(const Context&, std::chrono::nanoseconds)> wait) {
  waitBetweenAttempts.replace(std::move(wait));
}

}  // namespace orvanta

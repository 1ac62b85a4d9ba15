#pragma once

// JSON requests to the award services with the retry policy they share:
// three attempts; 429, a status of 500 or more, a transport error and an
// undecodable body are tried again after 1.2 s times the attempt number.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"

namespace orvanta {

class Fetcher;
class Context;

// Reads a 2xx reply body into the caller's target; an error makes the
// attempt fail as undecodable.
using DecodeBody = std::function<Status(const std::string& body)>;

// GET through the fetcher (20 MiB, 60 s). Another status fails with
// "HTTP %d".
Status getJSONRetry(Fetcher& fetcher, std::string_view url, const DecodeBody& decode);
// POST of an encoded JSON payload. Another status fails with "HTTP %d: %s"
// and the trimmed reply body.
Status postJSONRetry(Fetcher& fetcher, std::string_view url, std::string_view payload,
                     const DecodeBody& decode);

// The same for records with a field table.
template <class T>
DecodeBody decodeInto(T& target) {
  return [&target](const std::string& body) -> Status {
    auto decoded = json::decodeJSON<T>(body);
    if (!decoded) return fail(decoded.error());
    target = std::move(*decoded);
    return {};
  };
}
template <class T>
Status getJSONRetry(Fetcher& fetcher, std::string_view url, T& target) {
  return getJSONRetry(fetcher, url, decodeInto(target));
}
template <class P, class T>
Status postJSONRetry(Fetcher& fetcher, std::string_view url, const P& payload, T& target) {
  return postJSONRetry(fetcher, url, json::encodeJSON(payload), decodeInto(target));
}

// Tests only: replaces the wait between attempts (an empty function restores
// the real, cancellable sleep). The function returns false when the wait
// ended early.
void setJSONRetryWaitForTesting(std::function<bool(const Context&, std::chrono::nanoseconds)> wait);

}  // namespace orvanta

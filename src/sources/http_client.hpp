#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"

namespace orvanta {

// One HTTP request as the fetcher sends it.
struct HttpRequest {
  std::string_view method = "GET";  // "GET" or "POST"
  std::string_view url;
  std::string_view userAgent;
  std::vector<std::string> headers;  // "Name: value"
  std::string_view body;             // sent with POST
  size_t limit = 0;                  // bytes of decoded body kept; the rest is not read
  std::chrono::nanoseconds timeout{};
};

// What came back: the body read (cut at the limit), the final reply's status
// (0 when no reply came) and the failure, if any. A failure while reading the
// body keeps the bytes and the status.
struct HttpResult {
  std::string body;
  int status = 0;
  std::optional<Error> error;
};

// The HTTP client of one fetcher, on libcurl. It shares cookies, DNS answers
// and TLS sessions among all its requests and keeps idle connections for reuse
// (at most 40, at most 12 per host, each closed after 60 s idle). It speaks
// http and https only, also on redirects (at most 10 followed), uses no proxy,
// asks for gzip and decodes it. Safe to use from many threads at once.
class HttpClient {
 public:
  static constexpr std::chrono::seconds kOverallTimeout{45};
  static constexpr int kMaxRedirects = 10;

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and reads the reply under ctx (its stop token aborts the
  // transfer at once; its deadline, the request's time-out and the overall
  // 45 s bound it). Any status is a reply, not an error.
  HttpResult perform(const Context& ctx, const HttpRequest& request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Tests and fuzz targets only: every request that passes the URL,
// cancellation and deadline checks is answered by transport instead of the
// network (its body cut at the request's limit); an empty one restores the
// network.
using HttpTransport = std::function<HttpResult(const HttpRequest&)>;
void setHttpTransportForTesting(HttpTransport transport);

// The URL as error texts show it: scheme, host (with port) and path, without
// user information, query or fragment, which may carry keys.
std::string displayURL(std::string_view url);

}  // namespace orvanta

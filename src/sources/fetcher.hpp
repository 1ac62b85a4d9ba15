#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.hpp"
#include "core/error.hpp"
#include "sources/http_client.hpp"

namespace orvanta {

// A reply body. Bodies are shared between the cache and every caller that
// asked for the same page, so they are read-only; never null.
using Body = std::shared_ptr<const std::string>;

// The outcome of one fetch: the body and status of any reply, with no error,
// whatever the status; an error means no complete reply was read. After a
// failure while reading the body, body and status hold what was read.
struct FetchReply {
  Body body;
  int status = 0;  // 0 when no reply came
  std::optional<Error> error;

  bool failed() const { return error.has_value(); }
  bool ok2xx() const { return !error && status >= 200 && status <= 299; }
  const std::string& text() const { return *body; }
};

// The reply with its body read as text: every byte that is not part of a
// well-formed UTF-8 sequence becomes U+FFFD (the rule the JSON writer uses),
// so the page patterns and the stored texts see the same characters whatever
// charset a page was written in. HTML pages and robots files pass here once,
// where they enter a collector; archives and XML documents (which declare
// their own encoding to the XML reader) do not.
FetchReply asText(FetchReply reply);

// The HTTP client of one job or request, shared by all its workers. Within one
// fetcher a successful (2xx) GET is downloaded once: later calls with the same
// URL, limit and time-out get the cached body, and calls that overlap in time
// share one transfer and get exactly its result. Anything else (an error, a
// non-2xx status) is not remembered. The fetcher never retries and never logs.
class Fetcher {
 public:
  static constexpr size_t kDefaultLimit = 31'457'280;  // 30 MiB
  static constexpr std::chrono::seconds kDefaultTimeout{45};

  // Requests run under ctx: cancelling it aborts them all; its deadline
  // bounds each.
  explicit Fetcher(Context ctx = Context::background());
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  const Context& context() const { return ctx_; }
  // The OpenAlex key as it stood when the fetcher was made (trimmed; may be empty).
  const std::string& openAlexKey() const { return openAlexKey_; }

  FetchReply get(std::string_view url);
  FetchReply getLimit(std::string_view url, size_t limit);
  FetchReply getLimitTimeout(std::string_view url, size_t limit, std::chrono::nanoseconds timeout);
  // POSTs an encoded JSON text: no cache, no sharing, no retry, 30 MiB read.
  FetchReply postJSON(std::string_view url, std::string_view json);

  // Drops the cached body of one GET (same URL, limit and time-out), so the
  // next call downloads it again: a client that could not decode a body asks
  // for a fresh copy instead of being served the same bytes.
  void forget(std::string_view url, size_t limit, std::chrono::nanoseconds timeout);

  // The same calls, narrowed by a context of the caller's: its cancellation
  // and its deadline end the call too (the fetcher's context still applies).
  FetchReply get(const Context& call, std::string_view url);
  FetchReply getLimit(const Context& call, std::string_view url, size_t limit);
  FetchReply getLimitTimeout(const Context& call, std::string_view url, size_t limit,
                             std::chrono::nanoseconds timeout);
  FetchReply postJSON(const Context& call, std::string_view url, std::string_view json);

  // The Crossref corpus table of the scholarly providers: one entry per
  // institution key, created empty on first use and kept for the fetcher's
  // life. The entry type belongs to its users, so the table stores it erased;
  // every caller must ask with the same Entry type.
  template <class Entry>
  std::shared_ptr<Entry> crossrefCorpusEntry(const std::string& key) {
    std::lock_guard lock(crossrefCorpusMu_);
    std::shared_ptr<void>& slot = crossrefCorpora_[key];
    if (!slot) slot = std::make_shared<Entry>();
    return std::static_pointer_cast<Entry>(slot);
  }

 private:
  struct Flight {
    std::mutex mu;
    std::condition_variable_any cv;
    bool done = false;
    FetchReply reply;
  };
  struct Cached {
    Body body;
    int status = 0;
  };

  FetchReply fetchShared(const Context& ctx, std::string_view url, size_t limit,
                         std::chrono::nanoseconds timeout);
  void land(const std::string& key, Flight& flight, const FetchReply& reply);
  static FetchReply await(const Context& ctx, std::string_view url, Flight& flight);

  Context ctx_;
  std::string openAlexKey_;
  HttpClient client_;

  std::mutex getCacheMu_;  // guards getCache_ and getFlight_; never held during I/O
  std::map<std::string, Cached, std::less<>> getCache_;
  std::map<std::string, std::shared_ptr<Flight>, std::less<>> getFlight_;

  std::mutex crossrefCorpusMu_;
  std::map<std::string, std::shared_ptr<void>, std::less<>> crossrefCorpora_;
};

// One fetcher for a job or request; workers share it.
std::shared_ptr<Fetcher> newFetcher(Context ctx = Context::background());

// The cache key of a GET: "%d|%d|%s" of the limit, the time-out in nanoseconds
// and the URL exactly as given.
std::string fetchCacheKey(std::string_view url, size_t limit, std::chrono::nanoseconds timeout);

}  // namespace orvanta

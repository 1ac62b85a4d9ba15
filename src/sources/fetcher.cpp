/*
 * Sends the GET and POST requests of one job through a shared HttpClient and lets equal GETs share
 * one result. The GET forms all end in fetchShared, which answers from the cache, waits on a
 * running transfer through await, or sends the request itself and hands the reply to land. POSTs
 * go straight to the client. One mutex guards the cache and flight tables, and each Flight has its
 * own for the reply its waiters need.
 */
#include "sources/fetcher.hpp"

#include <fmt/format.h>

#include <stop_token>

#include "core/api_keys.hpp"
#include "core/version.hpp"
#include "json/utf8.hpp"

namespace orvanta {
namespace {

const std::string kGetUserAgent =
    std::string("Mozilla/5.0 (Windows NT 10.0; Win64; x64) Orvanta/") + kVersion;
const std::string kPostUserAgent = std::string("Orvanta/") + kVersion;
constexpr std::string_view kGetAccept =
    "Accept: text/html,application/xhtml+xml,application/xml,text/csv,application/rss+xml,*/"
    "*;q=0.8";

// One shared empty string serves all empty bodies, which keeps Body non-null without an allocation
// for each.
Body emptyBody() {
  static const Body empty = std::make_shared<const std::string>();
  return empty;
}

// Status and error are carried over side by side, so a partial body stays available next to the
// error that cut it short.
FetchReply toReply(HttpResult r) {
  FetchReply out;
  out.body = r.body.empty() ? emptyBody() : std::make_shared<const std::string>(std::move(r.body));
  out.status = r.status;
  out.error = std::move(r.error);
  return out;
}

// A context that ends when either of two contexts ends: cancelled when either
// is cancelled, with the earlier of their deadlines.
class JointContext {
 public:
  // A stop_callback whose token is already stopped runs inside its constructor, so joining an
  // already cancelled context gives a cancelled one at once.
  JointContext(const Context& a, const Context& b)
      : stopA_(a.token(), Stop{&source_}), stopB_(b.token(), Stop{&source_}) {
    ctx_ = Context(source_.get_token());
    if (auto d = a.deadline()) ctx_ = ctx_.withDeadline(*d);
    if (auto d = b.deadline()) ctx_ = ctx_.withDeadline(*d);
  }
  const Context& context() const { return ctx_; }

 private:
  struct Stop {
    std::stop_source* source;
    void operator()() const { source->request_stop(); }
  };
  // Must be declared before the callbacks: they hold its address, and members are destroyed in
  // reverse order, so both callbacks are gone before the source is.
  std::stop_source source_;
  std::stop_callback<Stop> stopA_;
  std::stop_callback<Stop> stopB_;
  Context ctx_;
};

HttpRequest getRequest(std::string_view url, size_t limit, std::chrono::nanoseconds timeout) {
  HttpRequest req;
  req.url = url;
  req.userAgent = kGetUserAgent;
  req.headers = {std::string(kGetAccept)};
  req.limit = limit;
  req.timeout = timeout;
  return req;
}

HttpRequest postRequest(std::string_view url, std::string_view json) {
  HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.userAgent = kPostUserAgent;
  req.headers = {"Content-Type: application/json", "Accept: application/json"};
  req.body = json;
  req.limit = Fetcher::kDefaultLimit;
  req.timeout = Fetcher::kDefaultTimeout;
  return req;
}

}  // namespace

// With the defaults the key starts "31457280|45000000000|". The URL comes last, so a bar inside it
// cannot be confused with the separators. The same URL under another limit or time-out is a
// separate entry.
std::string fetchCacheKey(std::string_view url, size_t limit, std::chrono::nanoseconds timeout) {
  return fmt::format("{}|{}|{}", limit, timeout.count(), url);
}

Fetcher::Fetcher(Context ctx) : ctx_(std::move(ctx)), openAlexKey_(configuredOpenAlexKey()) {}

FetchReply asText(FetchReply reply) {
  // The repaired text goes into a new string, because the old body may be shared with the cache
  // and other callers. Valid text keeps its shared body.
  if (reply.body && !json::isValidUtf8(*reply.body))
    reply.body = std::make_shared<const std::string>(json::toValidUtf8(*reply.body));
  return reply;
}

std::shared_ptr<Fetcher> newFetcher(Context ctx) {
  return std::make_shared<Fetcher>(std::move(ctx));
}

FetchReply Fetcher::get(std::string_view url) {
  return fetchShared(ctx_, url, kDefaultLimit, kDefaultTimeout);
}
FetchReply Fetcher::getLimit(std::string_view url, size_t limit) {
  return fetchShared(ctx_, url, limit, kDefaultTimeout);
}
FetchReply Fetcher::getLimitTimeout(std::string_view url, size_t limit,
                                    std::chrono::nanoseconds timeout) {
  return fetchShared(ctx_, url, limit, timeout);
}

FetchReply Fetcher::get(const Context& call, std::string_view url) {
  return getLimitTimeout(call, url, kDefaultLimit, kDefaultTimeout);
}
FetchReply Fetcher::getLimit(const Context& call, std::string_view url, size_t limit) {
  return getLimitTimeout(call, url, limit, kDefaultTimeout);
}
FetchReply Fetcher::getLimitTimeout(const Context& call, std::string_view url, size_t limit,
                                    std::chrono::nanoseconds timeout) {
  // Lives until fetchShared returns; once it is destroyed, cancelling either context no longer
  // reaches the call.
  JointContext joint(ctx_, call);
  return fetchShared(joint.context(), url, limit, timeout);
}

FetchReply Fetcher::postJSON(std::string_view url, std::string_view json) {
  return toReply(client_.perform(ctx_, postRequest(url, json)));
}

FetchReply Fetcher::postJSON(const Context& call, std::string_view url, std::string_view json) {
  JointContext joint(ctx_, call);
  return toReply(client_.perform(joint.context(), postRequest(url, json)));
}

void Fetcher::forget(std::string_view url, size_t limit, std::chrono::nanoseconds timeout) {
  // Only the cache entry goes. A transfer in flight for the key carries on, and a 2xx reply from
  // it is cached when it lands.
  std::lock_guard lock(getCacheMu_);
  if (auto hit = getCache_.find(fetchCacheKey(url, limit, timeout)); hit != getCache_.end())
    getCache_.erase(hit);
}

// The cache, then a transfer in flight for the same key, else a new transfer
// that later callers of the key join. The lock covers table work only.
FetchReply Fetcher::fetchShared(const Context& ctx, std::string_view url, size_t limit,
                                std::chrono::nanoseconds timeout) {
  std::string key = fetchCacheKey(url, limit, timeout);
  std::shared_ptr<Flight> flight;
  bool sender = false;
  {
    // Both tables are checked under one lock, as land updates both under one, so a caller cannot
    // slip between the end of a flight and its cache entry.
    std::lock_guard lock(getCacheMu_);
    if (auto hit = getCache_.find(key); hit != getCache_.end())
      return FetchReply{hit->second.body, hit->second.status, std::nullopt};
    auto [it, inserted] = getFlight_.try_emplace(key);
    // try_emplace leaves a null pointer for a new key; it is filled before the lock is released,
    // so joiners never see it. The inserting caller becomes the sender.
    if (inserted) it->second = std::make_shared<Flight>();
    // This copy keeps the Flight alive after land has erased the table entry.
    flight = it->second;
    sender = inserted;
  }
  if (!sender) return await(ctx, url, *flight);
  FetchReply reply = toReply(client_.perform(ctx, getRequest(url, limit, timeout)));
  land(key, *flight, reply);
  return reply;
}

// Ends a flight: only an error-free 2xx reply is remembered; every waiter is
// woken with the reply, whatever it is.
void Fetcher::land(const std::string& key, Flight& flight, const FetchReply& reply) {
  {
    std::lock_guard lock(getCacheMu_);
    getFlight_.erase(key);
    if (reply.ok2xx()) getCache_.insert_or_assign(key, Cached{reply.body, reply.status});
  }
  {
    // done is set under the mutex the waiters use, so a waiter cannot test it, miss the
    // notification and then sleep.
    std::lock_guard lock(flight.mu);
    flight.reply = reply;
    flight.done = true;
  }
  flight.cv.notify_all();
}

// Waits for another caller's transfer. The sender's time-out bounds the wait;
// the waiter's own context may end it sooner.
FetchReply Fetcher::await(const Context& ctx, std::string_view url, Flight& flight) {
  std::unique_lock lock(flight.mu);
  auto landed = [&] { return flight.done; };
  // Both waits return the value of landed, so a reply that is there when the wait ends is used
  // even if the deadline has passed or a stop was requested.
  bool done = ctx.deadline() ? flight.cv.wait_until(lock, ctx.token(), *ctx.deadline(), landed)
                             : flight.cv.wait(lock, ctx.token(), landed);
  if (done) return flight.reply;
  Error why = ctx.err().value_or(Error::cancelled());
  return FetchReply{emptyBody(), 0, why.wrap("GET " + displayURL(url))};
}

}  // namespace orvanta

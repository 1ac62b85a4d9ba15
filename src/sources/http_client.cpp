/*
 * Sends HTTP requests over pooled libcurl handles and turns each outcome into a status, a body and
 * an optional error. A request is checked first, then borrows an easy/multi pair, is configured
 * and driven on the calling thread, and the pair goes back to the pool. While it runs, libcurl's
 * callbacks fill a Transfer on the caller's stack, whose flags later decide whether an aborted
 * write was a failure. Cookies, DNS answers and TLS sessions live in a share handle guarded by
 * mutexes, which must outlive the easy handles attached to it.
 */
#include "sources/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <stop_token>

#include "core/text.hpp"
#include "sources/gzip_stream.hpp"

namespace orvanta {
namespace {

using Steady = std::chrono::steady_clock;

constexpr size_t kMaxIdle = 40;
constexpr size_t kMaxIdlePerHost = 12;
// Used twice: the pool drops older pairs, and libcurl gets it as the age beyond which it won't
// reuse a connection.
constexpr std::chrono::seconds kIdleTimeout{60};

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only text is lowered, so prefix must already be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && asciiLower(text.substr(0, prefix.size())) == prefix;
}

// A parsed URL, freed on scope exit.
struct ParsedURL {
  CURLU* handle = curl_url();
  CURLUcode code = CURLUE_OK;

  explicit ParsedURL(std::string_view url) {
    // With flags 0 libcurl guesses no scheme, so "example.com/a" is an error here. The handle
    // keeps its own copy of the string.
    code = curl_url_set(handle, CURLUPART_URL, std::string(url).c_str(), 0);
  }
  ~ParsedURL() { curl_url_cleanup(handle); }
  ParsedURL(const ParsedURL&) = delete;
  ParsedURL& operator=(const ParsedURL&) = delete;

  bool ok() const { return code == CURLUE_OK; }
  std::string part(CURLUPart which) const {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
  }
  std::string origin() const {
    std::string out = part(CURLUPART_SCHEME) + "://" + part(CURLUPART_HOST);
    if (std::string port = part(CURLUPART_PORT); !port.empty()) out += ":" + port;
    return out;
  }
};

// An easy handle with the multi handle that drives it. The multi handle owns
// the connection cache, so a connection stays open with its pair while idle.
// Connections are not shared across threads (libcurl does not support that);
// a pair is used by one request at a time.
struct Connection {
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  std::string origin;  // where its cached connection points
  Steady::time_point idleSince;
  int uses = 0;  // requests sent; the first sets the fixed options

  // One cached connection per pair, so that a single origin can describe what the pair holds.
  Connection() { curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L); }
  ~Connection() {
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

// Idle connections by origin, newest last.
class ConnectionPool {
 public:
  // Hands ownership of a pair to the caller: the most recently idle one for this origin, or a new
  // one. Expired pairs are moved to a local list and destroyed after the lock is released, so
  // closing connections doesn't hold up other threads.
  std::unique_ptr<Connection> take(const std::string& origin) {
    std::vector<std::unique_ptr<Connection>> expired;
    std::unique_ptr<Connection> found;
    {
      std::lock_guard lock(mu_);
      dropExpiredLocked(expired);
      auto it = std::find_if(idle_.rbegin(), idle_.rend(),
                             [&](const auto& c) { return c->origin == origin; });
      if (it != idle_.rend()) {
        found = std::move(*it);
        // A reverse iterator's base() is one place past its element, so the step forward is needed
        // to erase the element itself. For the newest of three, next(it).base() is index 2. The
        // slot holds a null pointer after the move and must not stay in the queue.
        idle_.erase(std::next(it).base());
      }
    }
    return found ? std::move(found) : std::make_unique<Connection>();
  }

  // Files the pair under the origin it is now connected to, evicting the oldest entries when a cap
  // is reached.
  void give(std::unique_ptr<Connection> c, std::string origin) {
    // Declared before the lock guard, so it is destroyed after the unlock and evicted connections
    // close outside the mutex.
    std::vector<std::unique_ptr<Connection>> dropped;
    c->origin = std::move(origin);
    c->idleSince = Steady::now();
    std::lock_guard lock(mu_);
    size_t sameHost = std::count_if(idle_.begin(), idle_.end(),
                                    [&](const auto& e) { return e->origin == c->origin; });
    if (sameHost >= kMaxIdlePerHost) {
      auto oldest = std::find_if(idle_.begin(), idle_.end(),
                                 [&](const auto& e) { return e->origin == c->origin; });
      dropped.push_back(std::move(*oldest));
      idle_.erase(oldest);
    }
    // Checked after the per-origin cap, which may already have made room: with 40 idle and 12 of
    // this origin, the first eviction leaves 39 and nothing more is dropped.
    if (idle_.size() >= kMaxIdle) {
      dropped.push_back(std::move(idle_.front()));
      idle_.pop_front();
    }
    idle_.push_back(std::move(c));
  }

  void closeAll() {
    // Declared before the guard for the same reason as in give(): the handles are closed once the
    // mutex is free.
    std::deque<std::unique_ptr<Connection>> all;
    std::lock_guard lock(mu_);
    all.swap(idle_);
  }

 private:
  // The caller must hold mu_ and let out die after unlocking. The scan starts at the oldest entry
  // and stops at the first that is still fresh.
  void dropExpiredLocked(std::vector<std::unique_ptr<Connection>>& out) {
    auto now = Steady::now();
    while (!idle_.empty() && now - idle_.front()->idleSince > kIdleTimeout) {
      out.push_back(std::move(idle_.front()));
      idle_.pop_front();
    }
  }

  std::mutex mu_;
  std::deque<std::unique_ptr<Connection>> idle_;
};

// The reply as the callbacks collect it.
struct Transfer {
  const Context* ctx = nullptr;
  size_t limit = 0;
  std::string body;
  bool capped = false;        // stopped at the limit: a cut body, no error
  std::string decodeError;    // the gzip body was not valid
  int headerStatus = 0;       // status line of the response being read
  bool locationSeen = false;  // it redirects
  bool gzipped = false;
  int finalStatus = 0;  // set when the headers of the reply whose body we read ended
  std::unique_ptr<GzipStream> gzip;

  // Appends decoded bytes up to the limit. Returns false once the limit is
  // passed.
  bool append(std::string_view bytes) {
    // The body never grows past limit, so this cannot wrap. With limit 10, 8 bytes held and 5
    // arriving, room is 2: two are kept and capped is set. A body that exactly fills the limit is
    // not capped.
    size_t room = limit - body.size();
    body.append(bytes.substr(0, std::min(room, bytes.size())));
    if (bytes.size() > room) capped = true;
    return !capped;
  }

  // Returning less than size makes libcurl stop with CURLE_WRITE_ERROR; failureOf() then reads
  // capped and decodeError to learn why.
  size_t onData(const char* data, size_t size) {
    std::string_view bytes(data, size);
    if (!gzip) return append(bytes) ? size : 0;
    bool valid = gzip->feed(bytes, [this](std::string_view out) { return append(out); });
    if (!valid) decodeError = gzip->error();
    // feed() also returns true when the sink stopped it, so capped needs its own test.
    return valid && !capped ? size : 0;
  }

  // One transfer may bring several header blocks, for interim replies, redirects and the final
  // reply. Each status line therefore clears what the previous block set.
  void onHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      headerStatus = parseStatus(line);
      locationSeen = false;
      gzipped = false;
    } else if (startsWithNoCase(line, "location:")) {
      locationSeen = true;
    } else if (startsWithNoCase(line, "content-encoding:")) {
      // 17 is the length of "content-encoding:".
      std::string value = asciiLower(line.substr(17));
      gzipped = value.find("gzip") != std::string::npos;
    } else if (line == "\r\n" || line == "\n") {
      onHeadersEnd();
    }
  }

  // Skips 1xx replies and redirects that carry a Location, since another response follows them. A
  // 304, or a 302 without Location, counts as final. An unreadable status line gives 0, which is
  // treated as interim and leaves finalStatus at 0.
  void onHeadersEnd() {
    bool interim = headerStatus < 200;
    bool redirected = headerStatus >= 300 && headerStatus < 400 && locationSeen;
    if (interim || redirected) return;
    finalStatus = headerStatus;
    // Created before the first body bytes arrive, because onData() picks its path by this pointer.
    if (gzipped) gzip = std::make_unique<GzipStream>();
  }

  // Reads the three digits after the first space, or returns 0. In "HTTP/1.1 200 OK" the space is
  // at 8, so at least 12 characters are needed, and the code builds up as 2, 20, 200.
  static int parseStatus(std::string_view line) {
    size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    int code = 0;
    for (char c : line.substr(space + 1, 3)) {
      if (c < '0' || c > '9') return 0;
      code = code * 10 + (c - '0');
    }
    return code;
  }
};

size_t writeCallback(char* data, size_t size, size_t count, void* user) {
  return static_cast<Transfer*>(user)->onData(data, size * count);
}

size_t headerCallback(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->onHeaderLine(std::string_view(data, size * count));
  return size * count;
}

// A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx->cancelled() ? 1 : 0;
}

// Wakes a transfer's poll loop when the context is cancelled.
struct WakeMulti {
  CURLM* multi;
  // The stop callback may run on another thread, and curl_multi_wakeup is the multi call that
  // libcurl allows from there.
  void operator()() const { curl_multi_wakeup(multi); }
};

}  // namespace

struct HttpClient::Impl {
  CURLSH* share = nullptr;
  // One mutex per kind of shared data, indexed by curl_lock_data, so cookie access doesn't wait
  // for a DNS lookup in the cache.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  ConnectionPool pool;

  Impl() {
    initCurlOnce();
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // Easy handles hold on to the share: close them first, or the share stays
  // in use and is never freed.
  ~Impl() {
    pool.closeAll();
    curl_share_cleanup(share);
  }

  // libcurl calls this around its use of shared data, on the thread running the transfer. The
  // access mode is ignored, so readers exclude each other too.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[data].unlock();
  }

  // Options that never change for a handle. Handles are not reset between
  // requests (a reset would drop the cookie engine and leak its file list);
  // every per-request option is set again by configure().
  void setFixedOptions(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookie engine on, no file
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // ignore proxy settings of the environment
    // Keeps libcurl from using signals for time-outs, which would not work with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(kIdleTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);  // decoded here, multi-member too
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    // Without this libcurl would not call progressCallback at all.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progressCallback);
  }

  // libcurl copies the URL and user agent, so temporaries will do. It keeps plain pointers to
  // headers, t and errbuf, which must therefore live until the transfer ends. timeoutMs must be
  // above 0, because libcurl reads 0 as no time limit.
  void configure(CURL* easy, const HttpRequest& req, long timeoutMs, curl_slist* headers,
                 Transfer& t, char* errbuf) {
    curl_easy_setopt(easy, CURLOPT_URL, std::string(req.url).c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(req.userAgent).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    if (req.method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // The size has to be set before COPYPOSTFIELDS, which otherwise measures the data with
      // strlen; a string_view need not end in a zero byte, and a body may contain one.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, req.body.data());
    } else {
      // Needed explicitly, since a reused handle may still be set to POST.
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
  }
};

namespace {

// The caller owns the list and must free it after the transfer.
curl_slist* buildHeaders(const HttpRequest& req) {
  curl_slist* list = nullptr;
  for (const std::string& h : req.headers) list = curl_slist_append(list, h.c_str());
  list = curl_slist_append(list, "Accept-Encoding: gzip");
  list = curl_slist_append(list, "Expect:");  // no 100-continue round trip for POST bodies
  return list;
}

// Drives one transfer to its end, or until ctx is cancelled. Returns the
// transfer's result code.
CURLcode drive(Connection& c, const Context& ctx) {
  curl_multi_add_handle(c.multi, c.easy);
  CURLcode result = CURLE_OK;
  {
    // If the stop was already requested, the callback runs right here. Its destructor waits for a
    // callback running on another thread, so no wake-up can touch the multi handle after this
    // block.
    std::stop_callback wake(ctx.token(), WakeMulti{c.multi});
    int running = 1;
    while (true) {
      if (curl_multi_perform(c.multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (!running) {
        int left = 0;
        CURLMsg* msg = curl_multi_info_read(c.multi, &left);
        result = (msg && msg->msg == CURLMSG_DONE) ? msg->data.result : CURLE_OK;
        break;
      }
      if (ctx.cancelled()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // A wake-up sent between the check above and this call is not lost: it makes the poll return
      // at once. Otherwise it waits for socket activity, a libcurl timer or one second.
      curl_multi_poll(c.multi, nullptr, 0, 1000, nullptr);
    }
  }
  // Detaches the easy handle so the next request can add it again; the open connection stays in
  // the multi handle's cache.
  curl_multi_remove_handle(c.multi, c.easy);
  return result;
}

Error requestError(std::string_view method, std::string_view url, std::string_view reason,
                   ErrorKind kind = ErrorKind::Failed) {
  return Error(fmt::format("{} {}: {}", method, displayURL(url), reason), kind);
}

// Turns libcurl's result into the reply's failure, if any.
std::optional<Error> failureOf(CURLcode code, const Transfer& t, const Context& ctx,
                               const HttpRequest& req, const char* errbuf) {
  // The order matters: reaching the limit is a success and must be recognised before write errors
  // are reported. It also keeps a deliberately cut gzip body from the completeness check below.
  if (code == CURLE_WRITE_ERROR && t.capped) return std::nullopt;
  if (code == CURLE_WRITE_ERROR && !t.decodeError.empty())
    return requestError(req.method, req.url, t.decodeError);
  // A transfer that finished with CURLE_OK stays a success even if ctx was cancelled meanwhile;
  // any other code under a cancelled ctx is reported as the cancellation.
  if (code == CURLE_ABORTED_BY_CALLBACK || (code != CURLE_OK && ctx.cancelled()))
    return Error::cancelled().wrap(fmt::format("{} {}", req.method, displayURL(req.url)));
  // libcurl leaves the buffer empty for some errors, so the generic text stands in.
  std::string reason = *errbuf ? errbuf : curl_easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT)
    return requestError(req.method, req.url, reason, ErrorKind::Deadline);
  if (code != CURLE_OK) return requestError(req.method, req.url, reason);
  if (t.gzip && !t.gzip->complete())
    return requestError(req.method, req.url, "unexpected end of gzip body");
  return std::nullopt;
}

std::optional<Error> checkURL(const HttpRequest& req) {
  ParsedURL parsed(req.url);
  if (!parsed.ok())
    return requestError(req.method, req.url,
                        fmt::format("invalid URL: {}", curl_url_strerror(parsed.code)));
  std::string scheme = asciiLower(parsed.part(CURLUPART_SCHEME));
  // libcurl's parser accepts other schemes it knows, such as ftp, so they are turned down here.
  if (scheme != "http" && scheme != "https")
    return requestError(req.method, req.url,
                        fmt::format("unsupported protocol scheme \"{}\"", scheme));
  if (parsed.part(CURLUPART_HOST).empty())
    return requestError(req.method, req.url, "no host in request URL");
  return std::nullopt;
}

// The time left for the request: its own time-out, the overall limit and the
// context's deadline, whichever ends first.
std::chrono::milliseconds timeLeft(const Context& ctx, const HttpRequest& req) {
  auto left = std::min<std::chrono::nanoseconds>(req.timeout, HttpClient::kOverallTimeout);
  if (auto deadline = ctx.deadline())
    left = std::min<std::chrono::nanoseconds>(left, *deadline - Steady::now());
  // Rounds up so that 0.4 ms left becomes 1 ms and not 0. With a 10 s time-out and a deadline 3 s
  // away the result is 3000; a deadline already passed gives 0 or less, which perform() rejects.
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

}  // namespace

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
HttpClient::~HttpClient() = default;

namespace {

std::mutex transportMu;
// Read or assign the returned reference only while holding transportMu.
HttpTransport& replacedTransport() {
  static HttpTransport transport;
  return transport;
}

// The replaced transport's answer, when one is set.
std::optional<HttpResult> answerReplaced(const HttpRequest& req) {
  HttpTransport transport;
  {
    std::lock_guard lock(transportMu);
    // Copied so that the call below runs without the lock: a slow transport blocks nobody, and it
    // may replace itself without deadlock.
    transport = replacedTransport();
  }
  if (!transport) return std::nullopt;
  HttpResult out = transport(req);
  if (out.body.size() > req.limit) out.body.resize(req.limit);
  return out;
}

}  // namespace

void setHttpTransportForTesting(HttpTransport transport) {
  std::lock_guard lock(transportMu);
  replacedTransport() = std::move(transport);
}

HttpResult HttpClient::perform(const Context& ctx, const HttpRequest& req) {
  HttpResult out;
  if (auto bad = checkURL(req)) {
    out.error = std::move(bad);
    return out;
  }
  if (ctx.cancelled()) {
    out.error = Error::cancelled().wrap(fmt::format("{} {}", req.method, displayURL(req.url)));
    return out;
  }
  auto left = timeLeft(ctx, req);
  if (left.count() <= 0) {
    out.error = Error::deadline().wrap(fmt::format("{} {}", req.method, displayURL(req.url)));
    return out;
  }
  if (std::optional<HttpResult> replaced = answerReplaced(req)) return std::move(*replaced);

  Transfer t;
  t.ctx = &ctx;
  t.limit = req.limit;
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_slist* headers = buildHeaders(req);
  std::unique_ptr<Connection> conn = impl_->pool.take(ParsedURL(req.url).origin());
  // True only for a new pair; a pooled one already has its fixed options.
  if (conn->uses++ == 0) impl_->setFixedOptions(conn->easy);
  impl_->configure(conn->easy, req, static_cast<long>(left.count()), headers, t, errbuf);
  CURLcode code = drive(*conn, ctx);

  char* effective = nullptr;
  curl_easy_getinfo(conn->easy, CURLINFO_EFFECTIVE_URL, &effective);
  // After a redirect the cached connection leads to the last host, so a request to a that ended at
  // b is filed under b. The effective string belongs to the easy handle and must be read before
  // the pair is given back.
  std::string lastOrigin = ParsedURL(effective ? effective : req.url).origin();
  // Nothing of this call may stay referenced by the idle handle.
  curl_easy_setopt(conn->easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(conn->easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(headers);
  impl_->pool.give(std::move(conn), std::move(lastOrigin));

  out.error = failureOf(code, t, ctx, req, errbuf);
  out.status = t.finalStatus;
  out.body = std::move(t.body);
  return out;
}

std::string displayURL(std::string_view url) {
  ParsedURL parsed(url);
  if (!parsed.ok()) return std::string(url.substr(0, url.find_first_of("?#")));
  return parsed.origin() + parsed.part(CURLUPART_PATH);
}

}  // namespace orvanta

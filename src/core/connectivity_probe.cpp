// The probe itself: one libcurl multi transfer per endpoint, all at once,
// fresh connections every time.

#include <curl/curl.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stop_token>

#include "core/connectivity.hpp"
#include "core/services.hpp"
#include "core/version.hpp"

namespace orvanta {

std::vector<std::string> connectivityProbeURLs() {
  return {serviceURL(Service::ConnectTest, "/connecttest.txt"),
          serviceURL(Service::OpenAlex, "/works?per-page=1"),
          serviceURL(Service::Crossref, "/works?rows=0"), serviceURL(Service::NsfWeb, "/")};
}

namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kBudget = 2500ms;
// libcurl's connection phase covers name resolution, TCP and the TLS hand-shake.
constexpr auto kConnectTimeout = 1500ms;
constexpr auto kHeaderTimeout = 1800ms;  // from the request sent to the reply's header
constexpr long kKeepAliveSeconds = 15;
constexpr std::size_t kBodyCap = 256;
constexpr auto kPollStep = 20ms;

CURLM* newMulti() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return curl_multi_init();
}

// The environment's proxies serve outside hosts only: loopback addresses are
// always reached directly, as most HTTP clients do.
std::string noProxyList() {
  const char* env = std::getenv("no_proxy");
  if (!env || !*env) env = std::getenv("NO_PROXY");
  std::string list = env ? env : "";
  if (list == "*") return list;  // every host direct already
  if (!list.empty()) list += ",";
  return list + "localhost,127.0.0.1,::1";
}

// One endpoint's transfer and what it has seen so far.
struct Endpoint {
  CURL* easy = nullptr;
  Steady::time_point started;
  std::size_t bodyBytes = 0;
  bool cut = false;         // stopped by us at the body cap
  bool headerDone = false;  // a final (non-1xx) reply header has arrived
  bool finished = false;

  long status() const {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  // A final reply arrived: the transfer ended, or we stopped its body.
  bool reachable(CURLcode result) const {
    bool replied = result == CURLE_OK || (result == CURLE_WRITE_ERROR && cut);
    long code = status();
    return replied && code >= 100 && code <= 599;
  }

  // The request went out but no reply header came within its time.
  bool headerOverdue(Steady::time_point now) const {
    if (finished || headerDone) return false;
    curl_off_t sentAfter = 0;  // microseconds from the start until the request went out
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sentAfter);
    if (sentAfter <= 0) return false;
    return now - started - std::chrono::microseconds(sentAfter) > kHeaderTimeout;
  }
};

size_t discardBody(char*, size_t size, size_t count, void* user) {
  auto* e = static_cast<Endpoint*>(user);
  e->bodyBytes += size * count;
  if (e->bodyBytes >= kBodyCap) {
    e->cut = true;
    return 0;  // enough: libcurl ends the transfer with a write error
  }
  return size * count;
}

size_t watchHeader(char* data, size_t size, size_t count, void* user) {
  auto* e = static_cast<Endpoint*>(user);
  std::string_view line(data, size * count);
  if ((line == "\r\n" || line == "\n") && e->status() >= 200) e->headerDone = true;
  return size * count;
}

// The multi handle with one transfer per endpoint; cleans all up on every way
// out, which aborts the transfers still running.
class ProbeTransfers {
 public:
  explicit ProbeTransfers(std::span<const std::string> urls)
      : endpoints_(urls.size()), noProxy_(noProxyList()) {
    headers_ =
        curl_slist_append(nullptr, "Accept: text/plain,application/json,text/html;q=0.5,*/*;q=0.1");
    for (std::size_t i = 0; i < urls.size(); ++i) add(endpoints_[i], urls[i]);
  }
  ~ProbeTransfers() {
    for (Endpoint& e : endpoints_) {
      curl_multi_remove_handle(multi_, e.easy);
      curl_easy_cleanup(e.easy);
    }
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }
  ProbeTransfers(const ProbeTransfers&) = delete;
  ProbeTransfers& operator=(const ProbeTransfers&) = delete;

  CURLM* multi() const { return multi_; }
  std::size_t size() const { return endpoints_.size(); }

  // Runs the transfers a step. Sets online when an endpoint replied; returns
  // how many endpoints ended unreachable in this step.
  std::size_t step(bool& online) {
    int running = 0;
    curl_multi_perform(multi_, &running);
    std::size_t failed = 0;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Endpoint* e = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &e);
      e->finished = true;
      if (e->reachable(msg->data.result)) {
        online = true;
      } else {
        ++failed;
      }
    }
    return failed + dropOverdue();
  }

  void wait(Steady::duration d) const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max<long long>(ms, 1)), nullptr);
  }

 private:
  void add(Endpoint& e, const std::string& url) {
    e.easy = curl_easy_init();
    e.started = Steady::now();
    CURL* h = e.easy;
    curl_easy_setopt(h, CURLOPT_PRIVATE, &e);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy_.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(kBudget.count()));
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent().c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discardBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &e);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &watchHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &e);
    curl_multi_add_handle(multi_, h);
  }

  static const std::string& userAgent() {
    // Formatted rather than appended: GCC 12 warns falsely about the appends
    // once they are inlined into the probe.
    static const std::string agent = fmt::format("Orvanta/{} connectivity-check", kVersion);
    return agent;
  }

  // Endpoints whose reply header is overdue count as unreachable.
  std::size_t dropOverdue() {
    std::size_t dropped = 0;
    auto now = Steady::now();
    for (Endpoint& e : endpoints_) {
      if (!e.headerOverdue(now)) continue;
      curl_multi_remove_handle(multi_, e.easy);
      e.finished = true;
      ++dropped;
    }
    return dropped;
  }

  CURLM* multi_ = newMulti();
  curl_slist* headers_ = nullptr;
  std::vector<Endpoint> endpoints_;  // sized once: transfers point into it
  std::string noProxy_;
};

ProbeVerdict offline(std::string_view reason) {
  return {.online = false, .reason = std::string(reason)};
}

}  // namespace

ProbeVerdict probeInternet(const Context& parent) {
  return probeInternet(parent, connectivityProbeURLs());
}

ProbeVerdict probeInternet(const Context& parent, std::span<const std::string> urls) {
  Context ctx = parent.withTimeout(kBudget);
  ProbeTransfers transfers(urls);
  std::stop_callback wake(ctx.token(), [&] { curl_multi_wakeup(transfers.multi()); });
  std::size_t unreachable = 0;
  while (true) {
    bool online = false;
    unreachable += transfers.step(online);
    if (online) return {.online = true};
    if (unreachable >= transfers.size()) return offline(kProbeUnreachable);
    if (ctx.err()) return offline(kProbeTimedOut);
    transfers.wait(std::min<Steady::duration>(kPollStep, *ctx.deadline() - Steady::now()));
  }
}

}  // namespace orvanta

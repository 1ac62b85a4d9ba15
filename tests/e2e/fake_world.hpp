#pragma once

// A stand-in for every outside service of an opportunity refresh: one local
// HTTP listener per service (each on its own port of 127.0.0.1, so host tests
// such as "on the NSF site" tell them apart), all answering from one table of
// pages plus the Grants.gov search and detail endpoints, which answer by the
// request body. Header-only, so that the end-to-end tests and the refresh
// benchmark serve the same world.

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/services.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "json/field_table.hpp"
#include "sources/grants_gov.hpp"
#include "support/fake_server.hpp"

namespace orvanta::e2e {

struct WorldPage {
  int status = 200;
  std::string body;
  std::string contentType = "text/html; charset=utf-8";
};

// The Grants.gov listings the search answers with, per query.
struct GrantsListings {
  std::vector<GgHit> posted;       // every posted listing (no agency filter)
  std::vector<GgHit> closed;       // every closed listing
  std::vector<GgHit> nsfArchived;  // NSF's archived listings
  std::vector<GgHit> nsfPosted;    // the NSF server filter of posted listings
  std::vector<GgHit> nihPosted;    // the HHS-NIH11 filter of posted listings
  std::vector<GgHit> forecasted;   // forecasts (the signal feed reads them)
  // Detail replies ("data" member as JSON) by opportunity id.
  std::map<std::string, std::string> details;
};

// The members of a search or detail request that choose the answer.
struct SearchAsked {
  std::int64_t Rows = 0;
  std::int64_t StartRecordNum = 0;
  std::string Agencies{};
  std::string OppStatuses{};
};

inline constexpr auto jsonFields(json::Tag<SearchAsked>) {
  using R = SearchAsked;
  return std::tuple{
      json::field("rows", &R::Rows), json::field("startRecordNum", &R::StartRecordNum),
      json::field("agencies", &R::Agencies), json::field("oppStatuses", &R::OppStatuses)};
}

struct DetailAsked {
  std::int64_t OpportunityID = 0;
};

inline constexpr auto jsonFields(json::Tag<DetailAsked>) {
  return std::tuple{json::field("opportunityId", &DetailAsked::OpportunityID)};
}

struct SearchPage {
  std::int64_t HitCount = 0;
  std::vector<GgHit> OppHits{};
};

inline constexpr auto jsonFields(json::Tag<SearchPage>) {
  return std::tuple{json::field("hitCount", &SearchPage::HitCount),
                    json::field("oppHits", &SearchPage::OppHits)};
}

struct SearchAnswer {
  std::int64_t ErrorCode = 0;
  SearchPage Data{};
};

inline constexpr auto jsonFields(json::Tag<SearchAnswer>) {
  return std::tuple{json::field("errorcode", &SearchAnswer::ErrorCode),
                    json::field("data", &SearchAnswer::Data)};
}

class FakeWorld {
 public:
  // Binds one port per service; serving starts at once.
  FakeWorld() {
    for (const ServiceInfo& info : serviceTable()) {
      auto listener = std::make_unique<Listener>();
      listener->service = info.service;
      setUp(*listener);
      listeners_.push_back(std::move(listener));
    }
  }

  ~FakeWorld() {
    release();
    for (auto& l : listeners_) l->server.stop();
    for (auto& l : listeners_) l->thread.join();
  }

  FakeWorld(const FakeWorld&) = delete;
  FakeWorld& operator=(const FakeWorld&) = delete;

  std::string origin(Service s) const {
    return "http://127.0.0.1:" + std::to_string(listener(s).port);
  }
  std::string url(Service s, std::string_view path) const { return origin(s) + std::string(path); }

  // ORVANTA_URL_<NAME>=origin for every service, for a spawned program.
  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (const ServiceInfo& info : serviceTable())
      env.push_back(serviceEnvVar(info.service) + "=" + origin(info.service));
    return env;
  }

  // Points every service of this process at the world.
  void pointServicesHere() const {
    for (const ServiceInfo& info : serviceTable())
      setServiceOriginForTesting(info.service, origin(info.service));
  }

  // Answers GET (and HEAD) of path on the service's host; the query is ignored.
  void page(Service s, std::string_view path, std::string body, int status = 200,
            std::string contentType = "text/html; charset=utf-8") {
    std::lock_guard lock(mu_);
    pages_[{s, std::string(path)}] = WorldPage{status, std::move(body), std::move(contentType)};
  }

  // Answers the service's requests that no page matches from a query-aware
  // world (the fake OpenAlex and Crossref).
  void serve(Service s, fake::FakeHandler handler) {
    std::lock_guard lock(mu_);
    handlers_[s] = std::move(handler);
  }

  void grants(GrantsListings listings) {
    std::lock_guard lock(mu_);
    grants_ = std::move(listings);
  }

  // The Grants.gov search for this agency filter and status answers 400 (no
  // retry) while set.
  void failSearch(std::string agencies, std::string statuses) {
    std::lock_guard lock(mu_);
    failingSearches_.insert({std::move(agencies), std::move(statuses)});
  }

  // Requests of path on the service's host wait (counted, unanswered) until
  // release(), at most a minute: a test can act while a run is held there.
  void hold(Service s, std::string path) {
    std::lock_guard lock(mu_);
    held_ = Key{s, std::move(path)};
  }
  void release() {
    {
      std::lock_guard lock(mu_);
      held_.reset();
    }
    released_.notify_all();
  }

  // Requests seen for a service and path.
  std::size_t count(Service s, std::string_view path) const {
    std::lock_guard lock(mu_);
    auto it = counts_.find({s, std::string(path)});
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  using Key = std::pair<Service, std::string>;

  struct Listener {
    Service service{};
    httplib::Server server;
    std::thread thread;
    int port = 0;
  };

  const Listener& listener(Service s) const {
    for (const auto& l : listeners_)
      if (l->service == s) return *l;
    throw std::logic_error("fake world: no listener for a service");
  }

  // The NSF site is read by 12 catalog workers beside 6 feed-page workers;
  // Grants.gov by 10 detail workers; a funder's site by at most 8.
  static std::size_t workersFor(Service s) {
    if (s == Service::NsfWeb) return 32;
    if (s == Service::GrantsApi) return 16;
    return 8;
  }

  void setUp(Listener& l) {
    l.server.set_socket_options([](int sock) {
      int yes = 1;  // never SO_REUSEPORT: each listener owns its port
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      // Accepted sockets inherit this: a reply's header and body leave at
      // once instead of waiting for the client's delayed acknowledgement.
      setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    // A keep-alive connection holds a worker until it closes: enough workers
    // for the widest pool that reads each host, and short keep-alives.
    const std::size_t workers = workersFor(l.service);
    l.server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    l.server.set_keep_alive_timeout(1);
    const Service s = l.service;
    auto handler = [this, s](const httplib::Request& req, httplib::Response& res) {
      answer(s, req, res);
    };
    l.server.Get(".*", handler);
    l.server.Post(".*", handler);
    l.port = l.server.bind_to_any_port("127.0.0.1");
    if (l.port <= 0) throw std::runtime_error("fake world: cannot bind 127.0.0.1");
    l.thread = std::thread([&l] { l.server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!l.server.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void answer(Service s, const httplib::Request& req, httplib::Response& res) {
    {
      std::unique_lock lock(mu_);
      const Key key{s, req.path};
      ++counts_[key];
      released_.wait_for(lock, std::chrono::minutes(1), [&] { return held_ != key; });
    }
    if (s == Service::GrantsApi && req.method == "POST") {
      if (req.path == "/v1/api/search2") return search(req.body, res);
      if (req.path == "/v1/api/fetchOpportunity") return detail(req.body, res);
    }
    WorldPage found{404, "not found", "text/plain; charset=utf-8"};
    fake::FakeHandler handler;
    {
      std::lock_guard lock(mu_);
      if (auto it = pages_.find({s, req.path}); it != pages_.end()) {
        found = it->second;
      } else if (auto h = handlers_.find(s); h != handlers_.end()) {
        handler = h->second;
      }
    }
    if (handler) {
      if (auto reply = handler(recorded(req))) {
        found = WorldPage{reply->status, std::move(reply->body), reply->contentType};
      }
    }
    res.status = found.status;
    res.set_content(std::move(found.body), found.contentType);
  }

  static fake::RecordedRequest recorded(const httplib::Request& req) {
    fake::RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.body = req.body;
    r.params.insert(req.params.begin(), req.params.end());
    r.headers.insert(req.headers.begin(), req.headers.end());
    return r;
  }

  const std::vector<GgHit>* listingFor(const SearchAsked& asked) const {
    const std::string& a = asked.Agencies;
    const std::string& st = asked.OppStatuses;
    if (a.empty() && (st == "posted" || st == "forecasted|posted")) return &grants_.posted;
    if (a.empty() && st == "closed") return &grants_.closed;
    if (a.empty() && st == "forecasted") return &grants_.forecasted;
    if (a == "NSF" && st == "archived") return &grants_.nsfArchived;
    if (a == "NSF" && st == "posted") return &grants_.nsfPosted;
    if (a == "HHS-NIH11" && st == "posted") return &grants_.nihPosted;
    return nullptr;
  }

  void search(const std::string& body, httplib::Response& res) {
    auto asked = json::decodeJSON<SearchAsked>(body);
    if (!asked) {
      res.status = 400;
      res.set_content("bad search body", "text/plain");
      return;
    }
    SearchAnswer answer;
    {
      std::lock_guard lock(mu_);
      if (failingSearches_.contains({asked->Agencies, asked->OppStatuses})) {
        res.status = 400;
        res.set_content("{\"errorcode\":400}", "application/json");
        return;
      }
      if (const std::vector<GgHit>* all = listingFor(*asked)) {
        answer.Data.HitCount = static_cast<std::int64_t>(all->size());
        const auto from = std::min<std::size_t>(asked->StartRecordNum, all->size());
        const auto to =
            std::min<std::size_t>(from + std::max<std::int64_t>(asked->Rows, 0), all->size());
        answer.Data.OppHits.assign(all->begin() + from, all->begin() + to);
      }
    }
    res.set_content(json::encodeJSON(answer), "application/json");
  }

  void detail(const std::string& body, httplib::Response& res) {
    auto asked = json::decodeJSON<DetailAsked>(body);
    std::string data;
    {
      std::lock_guard lock(mu_);
      if (asked) {
        auto it = grants_.details.find(std::to_string(asked->OpportunityID));
        if (it != grants_.details.end()) data = it->second;
      }
    }
    if (data.empty()) {
      res.status = 404;
      res.set_content("{\"errorcode\":404}", "application/json");
      return;
    }
    res.set_content("{\"errorcode\":0,\"data\":" + data + "}", "application/json");
  }

  std::vector<std::unique_ptr<Listener>> listeners_;
  mutable std::mutex mu_;
  std::map<Key, WorldPage> pages_;
  std::map<Key, std::size_t> counts_;
  GrantsListings grants_;
  std::set<std::pair<std::string, std::string>> failingSearches_;
  std::map<Service, fake::FakeHandler> handlers_;
  std::optional<Key> held_;
  std::condition_variable released_;
};

}  // namespace orvanta::e2e

// The live NSF award memory: the idea's query routes searched at the NSF
// awards service all at once, under one time budget, merged by award id.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "funding/json_retry.hpp"
#include "funding/loose_json.hpp"
#include "funding/nsf_awards_api.hpp"
#include "ideamatch/program_memory.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr std::chrono::milliseconds kDefaultBudget{14'000};
// Atomic because the setter and a running search may be on different threads. A search reads it
// once at its start, so a change affects later searches only.
std::atomic<std::chrono::milliseconds::rep> budgetMs{kDefaultBudget.count()};

constexpr std::string_view kPrintFields =
    "id,title,fundProgramName,abstractText,startDate,expDate,awardeeName";

// Either the awards of one route or its problem; when Problem is set, Awards is empty.
struct RouteOutcome {
  std::vector<LooseValue> Awards;
  std::optional<Error> Problem;
};

// A blocking queue the route tasks fill and the caller drains; the closing
// task closes it once every route has reported.
class OutcomeQueue {
 public:
  void put(RouteOutcome outcome) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(std::move(outcome));
    }
    cv_.notify_one();
  }
  // The flag is set under the mutex so that a taker between its check and its sleep cannot miss
  // the wake-up.
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  // Blocks until an outcome or the close arrives. Outcomes queued before the close are still
  // handed out; nothing is returned only once the queue is both closed and empty.
  std::optional<RouteOutcome> take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    RouteOutcome out = std::move(items_.front());
    items_.pop_front();
    return out;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<RouteOutcome> items_;
  bool closed_ = false;
};

// A context that ends with the caller's, at the budget, or when stop() is
// called as the search returns.
class ChildContext {
 public:
  // If the caller's token has already been stopped, the callback runs during this construction,
  // and the search starts out cancelled.
  ChildContext(const Context& parent, std::chrono::milliseconds budget)
      : forward_(parent.token(), Forward{&source_}) {
    Context c(source_.get_token());
    // The new context is built from a bare stop token, so the caller's deadline has to be handed
    // over separately.
    if (auto deadline = parent.deadline()) c = c.withDeadline(*deadline);
    ctx_ = c.withTimeout(budget);
  }
  ~ChildContext() { source_.request_stop(); }
  const Context& get() const { return ctx_; }

 private:
  struct Forward {
    std::stop_source* source;
    void operator()() const { source->request_stop(); }
  };
  // Must be declared before forward_, whose callback points at it: forward_ is then built after it
  // and unregistered before it is destroyed.
  std::stop_source source_;
  std::stop_callback<Forward> forward_;
  Context ctx_;
};

std::string routeURL(const std::string& route) {
  NSFQuery query;
  query["keyword"] = {route};
  query["printFields"] = {std::string(kPrintFields)};
  query["rpp"] = {"25"};
  query["offset"] = {"1"};
  return nsfAwardsURL(query);
}

// Runs on the route's own thread with a fetcher of its own, so routes share no fetcher. Failures
// come back as the outcome's Problem.
RouteOutcome searchRoute(const Context& ctx, const std::string& route) {
  auto fetcher = newFetcher(ctx);
  nsfAwardAPIResponse reply;
  Status got = getJSONRetry(*fetcher, routeURL(route), [&](const std::string& body) -> Status {
    auto decoded = decodeNSFAwardAPIResponse(body);
    if (!decoded) return fail(decoded.error());
    reply = std::move(*decoded);
    return {};
  });
  if (!got) return {{}, got.error()};
  // A reply that decodes can still carry an error notice from the service, which counts as a
  // failed route.
  if (auto problem = nsfServiceError(reply.ServiceNotification)) return {{}, std::move(problem)};
  return {std::move(reply.Awards), std::nullopt};
}

// The Source set here is not the workbook's, so eligibleForMemory later demands an abstract of at
// least 8 words from these records.
FundedProject memoryRecord(const std::string& id, const LooseValue& award) {
  FundedProject p;
  p.ID = "nsf-memory-" + id;
  p.Title = anyString(award["title"]);
  p.Sponsor = "National Science Foundation";
  p.Agency = "NSF";
  p.Program = anyString(award["fundProgramName"]);
  p.AwardNumber = id;
  p.SourceExternalID = id;
  p.Status = "Awarded";
  p.Abstract = anyString(award["abstractText"]);
  p.Source = "NSF Award Search";
  p.SourceURL = serviceURL(Service::NsfWeb, "/awardsearch/showAward?AWD_ID=" + queryEscape(id));
  return p;
}

// Fills the two %d in turn: the second search finds the second one because the first is already
// gone. The format must hold both, as replace throws when find comes back empty-handed.
std::string sentence(std::string_view format, std::int64_t a, std::int64_t b) {
  std::string out(format);
  out.replace(out.find("%d"), 2, std::to_string(a));
  out.replace(out.find("%d"), 2, std::to_string(b));
  return out;
}

}  // namespace

void setIdeaMatchNSFMemoryBudgetForTesting(std::chrono::milliseconds budget) {
  budgetMs = budget.count() > 0 ? budget.count() : kDefaultBudget.count();
}

// Without a query no thread is started and no request is made. Otherwise one thread per route
// fills the queue while this thread merges; a failed route only lowers the yield and adds a
// warning.
ideaMatchAwardMemoryFetchResult fetchIdeaMatchNSFAwardMemory(const Context& ctx,
                                                             std::string_view idea) {
  ideaMatchAwardMemoryFetchResult result;
  result.Queries = ideaMatchNSFMemoryQueries(idea);
  if (result.Queries.empty()) {
    result.Status = "No distinctive NSF award-memory query could be extracted.";
    return result;
  }
  // One budget shared by all routes, not one each. The context and the queue are declared before
  // the threads so that they outlive them.
  const ChildContext child(ctx, std::chrono::milliseconds(budgetMs.load()));
  OutcomeQueue queue;
  std::vector<std::jthread> routes;
  routes.reserve(result.Queries.size());
  for (const std::string& route : result.Queries) {
    // The thread holds a reference into result.Queries, which must not change until the routes are
    // joined.
    routes.emplace_back([&queue, &child, &route] { queue.put(searchRoute(child.get(), route)); });
  }
  // Started only after the loop, since it walks the finished routes vector. Closing after the last
  // join guarantees that no outcome is put after the close.
  std::jthread closer([&routes, &queue] {
    for (std::jthread& t : routes) t.join();
    queue.close();
  });

  std::int64_t failed = 0;
  std::map<std::string, FundedProject> byID;
  while (std::optional<RouteOutcome> outcome = queue.take()) {
    if (outcome->Problem) {
      ++failed;
      continue;
    }
    for (const LooseValue& award : outcome->Awards) {
      const std::string id = trimSpace(anyString(award["id"]));
      // Without an abstract the record could not pass eligibleForMemory, and without an id it
      // could not be merged.
      if (id.empty() || trimSpaceView(anyString(award["abstractText"])).empty()) continue;
      // Several routes may find the same award; the copy that arrives first is kept.
      if (!byID.contains(id)) byID.emplace(id, memoryRecord(id, award));
    }
  }
  // The loop can end while the closer is still inside close(), so it is joined before moving on.
  closer.join();

  // The map's byte order of ids is the award-number order.
  for (auto& [id, record] : byID) result.Projects.push_back(std::move(record));
  const auto total = static_cast<std::int64_t>(result.Queries.size());
  // Counts distinct awards with an id and an abstract, not the raw hits of all routes.
  result.Searched = static_cast<std::int64_t>(result.Projects.size());
  result.Status = sentence(
      "NSF Program Memory searched %d award record(s) using %d extracted research query "
      "route(s).",
      result.Searched, total);
  if (failed > 0) {
    result.Warning = sentence(
        "%d of %d NSF award-memory query route(s) failed; local exhaustive analysis and any "
        "available historical evidence were still used.",
        failed, total);
  }
  return result;
}

ideaMatchAwardMemoryFetcher ideaMatchFetchNSFAwardMemory = fetchIdeaMatchNSFAwardMemory;

}  // namespace orvanta

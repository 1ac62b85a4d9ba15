#include "ideamatch/idea_match_route.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/jobs.hpp"
#include "core/text.hpp"
#include "core/write_json.hpp"
#include "ideamatch/idea_abstract.hpp"
#include "ideamatch/idea_catalogue.hpp"
#include "ideamatch/idea_pipeline.hpp"
#include "json/decode.hpp"
#include "matching/matching_snapshot.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kMaxBody = 1 << 20;
constexpr int kFirstPercent = 66;
constexpr auto kClientPoll = std::chrono::milliseconds(250);
constexpr std::string_view kCancelledText = "Idea Match cancelled";
constexpr std::string_view kInvalidRequestText = "valid JSON request required";

std::mutex progressObserverMu;
std::function<void(const Progress&)> progressObserver;  // guarded by progressObserverMu

void reportToObserver(const Progress& written) {
  std::lock_guard lock(progressObserverMu);
  if (progressObserver) progressObserver(written);
}

// Maps the pipeline's 0..100 onto the job's 66..99 and writes it while the
// job still runs; the shown percentage never goes down.
class ProgressAdapter {
 public:
  explicit ProgressAdapter(App& app) : app_(app) {}

  void operator()(std::string_view stage, std::string_view detail, std::int64_t completed,
                  std::int64_t total, std::int64_t percent) {
    const double p = static_cast<double>(std::clamp<std::int64_t>(percent, 0, 100));
    StateWriteLock lock(app_);
    Progress& pr = app_.progress;
    if (!pr.Running) return;
    std::int64_t shown = kFirstPercent + static_cast<std::int64_t>(std::round(0.33 * p));
    shown = std::min<std::int64_t>(std::max(shown, last_), 99);
    last_ = shown;
    pr.Stage = "Idea Match · " + trimSpace(stage);
    pr.Detail = trimSpace(detail);
    pr.Percent = shown;
    pr.Completed = completed;
    pr.Total = total;
    pr.CanCancel = true;
    reportToObserver(pr);
  }

 private:
  App& app_;
  std::int64_t last_ = kFirstPercent;
};

// The match's own context: stopped by the job's cancel, by the client going
// away (polled while the match runs) and when the request ends.
class ChildContext {
 public:
  ChildContext(const Context& job, const Request& req)
      : relay_(job.token(), [this] { source_.request_stop(); }),
        watcher_([this, &req](std::stop_token) { watchClient(req); }) {}
  ~ChildContext() {
    source_.request_stop();  // ends the watcher, which the jthread then joins
  }

  Context context() const { return Context(source_.get_token()); }
  bool clientWentAway() const { return clientGone_; }

 private:
  void watchClient(const Request& req) {
    std::mutex mu;
    std::condition_variable_any wake;
    std::stop_token stop = source_.get_token();
    std::unique_lock lock(mu);
    while (!stop.stop_requested()) {
      wake.wait_for(lock, stop, kClientPoll, [] { return false; });
      if (stop.stop_requested()) return;
      if (req.clientGone()) {
        clientGone_ = true;
        source_.request_stop();
        return;
      }
    }
  }

  std::stop_source source_;
  std::stop_callback<std::function<void()>> relay_;
  std::atomic<bool> clientGone_ = false;
  std::jthread watcher_;
};

struct MatchRun {
  std::optional<ideaMatchResponse> response;
  std::optional<Error> error;
  bool cancelled = false;
};

JobOutcome outcomeOf(const MatchRun& run) {
  if (run.cancelled) {
    JobOutcome out = JobOutcome::cancelled(
        "Idea Match stopped before completing the ranked catalog.", "Idea Match cancelled");
    out.percent = std::nullopt;
    return out;
  }
  if (run.error) {
    JobOutcome out = JobOutcome::failed(*run.error, "Idea Match failed", run.error->text());
    out.percent = std::nullopt;
    return out;
  }
  return JobOutcome::complete(
      fmt::format("Ranked {} returned opportunities from {} current open opportunities",
                  run.response->Results.size(), run.response->OpenOpportunities),
      "Idea Match complete");
}

// An idea within its limits that the catalogue cannot read is refused before
// the job slot is taken: nothing runs and the progress record stays as it
// was. Too short, too long and a catalogue not ready are the match's own
// failures.
std::optional<std::string> unreadableRefusal(App& app, const std::string& abstract) {
  if (ideaMatchAbstractLimitRefusal(abstract)) return std::nullopt;
  std::vector<Opportunity> opps;
  {
    std::shared_lock lock(app.mu);
    if (!ideaMatchOpportunityReady(app.state)) return std::nullopt;
    opps = ideaMatchOpenOpportunities(app.state);
  }
  // The catalogue prepared here is the one the match then reuses.
  Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> catalogue =
      ideaMatchCatalogueFor(opps, [](std::size_t) -> Status { return {}; });
  if (!catalogue) return std::nullopt;
  return ideaMatchUnreadableRefusal(abstract, (*catalogue)->DF);
}

MatchRun runMatch(App& app, const Context& job, const Request& req, const ideaMatchRequest& body) {
  ChildContext child(job, req);
  const Context ctx = child.context();
  ProgressAdapter adapter(app);
  const State snapshot = matchingSnapshot(app);
  Result<ideaMatchResponse> result = buildIdeaMatchWithContextProgress(
      ctx, snapshot, body,
      [&adapter](std::string_view stage, std::string_view detail, std::int64_t completed,
                 std::int64_t total,
                 std::int64_t percent) { adapter(stage, detail, completed, total, percent); });
  MatchRun run;
  if (result) {
    run.response = std::move(*result);
    return run;
  }
  run.error = result.error();
  run.cancelled = result.error().isCancelled() || cancelRequested(app) || ctx.cancelled();
  return run;
}

}  // namespace

void setIdeaMatchProgressObserverForTesting(std::function<void(const Progress&)> observer) {
  std::lock_guard lock(progressObserverMu);
  progressObserver = std::move(observer);
}

void handleIdeaMatch(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (req.body.size() > kMaxBody) return replyText(reply, 400, kInvalidRequestText);
  Result<ideaMatchRequest> body = json::decodeRequestBody<ideaMatchRequest>(req.body);
  if (!body) {
    // A member or score that cannot be read is named ("localAiScores.opp-7
    // must be an integer, not null"): a score read as 0 would rank wrongly.
    auto problem = json::requestMemberProblem<ideaMatchRequest>(req.body);
    return replyText(reply, 400, problem.value_or(std::string(kInvalidRequestText)));
  }
  if (auto refusal = unreadableRefusal(app, trimSpace(body->Abstract)))
    return replyText(reply, 400, *refusal);

  MatchRun run;
  JobSpec job{
      .name = "idea match",
      .start = {.stage = "Idea Match · Starting",
                .detail = "Preparing the current open opportunity catalog",
                .percent = kFirstPercent},
      .body =
          [&](const Context& ctx) {
            run = runMatch(app, ctx, req, *body);
            return outcomeOf(run);
          },
      .finishLocked =
          [&](App& a, JobOutcome& outcome) {
            // A cancel that arrived after the pipeline's last check still counts.
            if (run.error && a.jobCancelRequested && !run.cancelled) {
              run.cancelled = true;
              outcome = outcomeOf(run);
            }
            if (run.response)
              a.progress.Completed = a.progress.Total = run.response->OpenOpportunities;
          },
  };
  if (!runJobInRequest(app, std::move(job))) {
    return replyText(reply, 409, kJobSlotBusyText);
  }
  if (run.response) return writeJSON(reply, *run.response);
  replyText(reply, 409, run.cancelled ? std::string(kCancelledText) : run.error->text());
}

}  // namespace orvanta

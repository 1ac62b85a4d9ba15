/*
 * Answers Crossref requests for tests out of a table of works, behind a mutex shared by the
 * setters and the server's handler. A request is first sorted into a kind and counted. Then a
 * queued failure goes first, a standing reply second, and the probe reply or a filtered list of
 * works last.
 */
#include "support/fake_crossref.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "core/text.hpp"
#include "json/encode.hpp"

namespace orvanta::fake {
namespace {

// A blank part matches nothing; without that check an empty search text would be found in every
// name.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
  std::string wanted = toLowerUnicode(trimSpace(part));
  return !wanted.empty() && toLowerUnicode(text).find(wanted) != std::string::npos;
}

bool atAffiliation(const crWork& w, std::string_view query) {
  return std::any_of(w.Author.begin(), w.Author.end(), [&](const crAuthor& a) {
    return std::any_of(a.Affiliation.begin(), a.Affiliation.end(),
                       [&](const crAffiliation& x) { return containsIgnoringCase(x.Name, query); });
  });
}

bool byAuthor(const crWork& w, std::string_view query) {
  // The spaces at both ends let whole words match at the edges too: in " ann lee " the family name
  // Lee is found, but Le is not.
  std::string words = " " + collapseSpace(toLowerUnicode(query)) + " ";
  return std::any_of(w.Author.begin(), w.Author.end(), [&](const crAuthor& a) {
    std::string family = toLowerUnicode(trimSpace(a.Family));
    return !family.empty() && words.find(" " + family + " ") != std::string::npos;
  });
}

}  // namespace

struct FakeCrossref::World {
  mutable std::mutex mu;
  std::vector<crWork> works;
  std::map<Kind, std::deque<int>> failures;
  std::map<Kind, std::deque<FakeReply>> standing;
  std::map<Kind, int> counts;
  bool everyAffiliation = false;

  std::optional<FakeReply> answer(const RecordedRequest& r) {
    std::optional<Kind> kind = kindOf(r);
    if (!kind) return std::nullopt;
    std::lock_guard lock(mu);
    // Counted before any scripted reply is taken, so failures show up in count().
    ++counts[*kind];
    // Failures do not use up standing replies: after failNext with 500 and 200, the third request
    // gets the first standing reply.
    if (auto& queue = failures[*kind]; !queue.empty()) {
      int status = queue.front();
      queue.pop_front();
      return FakeReply::text(status == 200 ? "" : "scripted failure", status);
    }
    if (auto& queue = standing[*kind]; !queue.empty()) {
      FakeReply reply = queue.front();
      // The last reply stays in the queue and repeats, which is why it is copied out and not
      // moved.
      if (queue.size() > 1) queue.pop_front();
      return reply;
    }
    if (*kind == Kind::Probe) return FakeReply::json(R"({"status":"ok","message":{"items":[]}})");
    // Corpus and targeted requests must carry a numeric rows parameter, since stoul throws without
    // one. The probe has been answered by now and needs none.
    std::size_t rows = static_cast<std::size_t>(std::stoul(r.param("rows")));
    crResponse reply;
    reply.Message.Items = List<crWork>::emptyValue();
    for (const auto& w : works) {
      // everyAffiliation lifts only the affiliation test; a targeted query must still match an
      // author.
      if (!everyAffiliation && !atAffiliation(w, r.param("query.affiliation"))) continue;
      if (*kind == Kind::Targeted && !byAuthor(w, r.param("query.author"))) continue;
      if (reply.Message.Items.size() < rows) reply.Message.Items.push_back(w);
    }
    return FakeReply::json(json::encodeJSON(reply));
  }

  // The probe is told apart by its path without the version as well as its title; other requests
  // to /works get no kind and are not counted.
  static std::optional<Kind> kindOf(const RecordedRequest& r) {
    if (r.path == "/works" && r.param("query.title") == "engineering") return Kind::Probe;
    if (r.path != "/v1/works") return std::nullopt;
    return r.param("query.author").empty() ? Kind::Corpus : Kind::Targeted;
  }
};

FakeCrossref::FakeCrossref() : world_(std::make_shared<World>()) {}

FakeCrossref::FakeCrossref(FakeServer& server) : FakeCrossref() { server.setHandler(handler()); }

FakeHandler FakeCrossref::handler() const {
  return [world = world_](const RecordedRequest& r) { return world->answer(r); };
}

void FakeCrossref::addWork(crWork work) {
  std::lock_guard lock(world_->mu);
  world_->works.push_back(std::move(work));
}

void FakeCrossref::answerEveryAffiliationQuery() {
  std::lock_guard lock(world_->mu);
  world_->everyAffiliation = true;
}

void FakeCrossref::failNext(Kind kind, std::vector<int> statuses) {
  std::lock_guard lock(world_->mu);
  auto& queue = world_->failures[kind];
  // Appends to statuses still waiting, whereas answerAlways replaces the earlier replies of its
  // kind.
  queue.insert(queue.end(), statuses.begin(), statuses.end());
}

void FakeCrossref::answerAlways(Kind kind, std::vector<FakeReply> replies) {
  std::lock_guard lock(world_->mu);
  world_->standing[kind] = {replies.begin(), replies.end()};
}

void FakeCrossref::clearAnswers() {
  std::lock_guard lock(world_->mu);
  // Queued failures, counts and the affiliation setting stay as they are.
  world_->standing.clear();
}

int FakeCrossref::count(Kind kind) const {
  std::lock_guard lock(world_->mu);
  auto it = world_->counts.find(kind);
  return it == world_->counts.end() ? 0 : it->second;
}

}  // namespace orvanta::fake

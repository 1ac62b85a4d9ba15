/*
 * Answers award searches from an in-memory table, in the JSON form of the awards API. The
 * constructor gives the server a handler that passes requests to World::answer: one-shot scripted
 * replies come first, then standing ones, and only then is the table filtered, paged, trimmed to
 * the wanted members and written out by replyBody. Tests fill the table and scripts while server
 * threads read them, so both sides take the one mutex in World.
 */
#include "support/fake_nsf_awards.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

#include "core/text.hpp"
#include "json/writer.hpp"

namespace orvanta::fake {
namespace {

// An empty needle matches nothing here, whereas find would report it at position 0 of any text.
bool containsFolded(std::string_view haystack, std::string_view needle) {
  return !needle.empty() &&
         toLowerUnicode(haystack).find(toLowerUnicode(needle)) != std::string::npos;
}

// "MM/DD/YYYY" as YYYYMMDD for comparisons; 0 when malformed.
int dayKey(std::string_view date) {
  if (date.size() != 10) return 0;
  std::string s(date);
  // Year, month and day in falling weight make integer order equal calendar order: 12/31/2020
  // gives 20201231, which is below 01/01/2021 as 20210101.
  return std::stoi(s.substr(6, 4)) * 10000 + std::stoi(s.substr(0, 2)) * 100 +
         std::stoi(s.substr(3, 2));
}

// The filters are joined by AND, and a parameter that is absent or empty sets no condition, so a
// query without filters matches each award in the table.
bool matches(const NSFAward& award, const RecordedRequest& r) {
  auto field = [&](const char* key) {
    auto it = award.find(key);
    return it == award.end() ? std::string() : it->second;
  };
  if (std::string v = r.param("awardeeName"); !v.empty()) {
    if (!containsFolded(field("awardeeName"), v)) return false;
    // The window counts only together with awardeeName, and both ends are inclusive. A request
    // must send both: a missing startDateEnd becomes key 0, and an award with a real start date
    // then lies above it and is dropped.
    int start = dayKey(field("startDate"));
    if (start < dayKey(r.param("startDateStart")) || start > dayKey(r.param("startDateEnd")))
      return false;
  }
  if (std::string v = r.param("pdPIName"); !v.empty() && !containsFolded(field("pdPIName"), v))
    return false;
  if (std::string v = r.param("coPDPI"); !v.empty() && !containsFolded(field("coPDPI"), v))
    return false;
  if (std::string v = r.param("keyword");
      !v.empty() && !containsFolded(field("title") + " " + field("abstractText"), v))
    return false;
  return true;
}

// The members a reply carries: those printFields names, else the service's
// default set.
NSFAward printed(const NSFAward& award, const RecordedRequest& r, bool defaultShape) {
  static const std::set<std::string> kDefaultFields = {"id",
                                                       "title",
                                                       "agency",
                                                       "awardeeCity",
                                                       "awardeeName",
                                                       "awardeeStateCode",
                                                       "date",
                                                       "fundsObligatedAmt",
                                                       "piFirstName",
                                                       "piLastName",
                                                       "publicAccessMandate"};
  std::set<std::string> wanted = kDefaultFields;
  if (std::string fields = r.param("printFields"); !fields.empty() && !defaultShape) {
    wanted.clear();
    // For "id,title" the first pass takes "id" and moves start to 3; the second finds no comma,
    // takes the rest up to 8 and moves start to 9, which ends the loop.
    for (std::size_t start = 0; start <= fields.size();) {
      std::size_t end = std::min(fields.find(',', start), fields.size());
      wanted.insert(trimSpace(std::string_view(fields).substr(start, end - start)));
      start = end + 1;
    }
  }
  NSFAward out;
  for (const auto& [key, value] : award) {
    if (wanted.contains(key)) out.emplace(key, value);
  }
  return out;
}

std::size_t numberParam(const RecordedRequest& r, const char* key, std::size_t fallback) {
  std::string v = r.param(key);
  return v.empty() ? fallback : static_cast<std::size_t>(std::stoul(v));
}

}  // namespace

struct FakeNSFAwards::World {
  std::mutex mu;
  std::vector<NSFAward> awards;
  bool withMetadata = true;
  bool defaultShape = false;
  std::map<std::pair<std::string, std::string>, std::deque<FakeReply>> failures;
  std::map<std::pair<std::string, std::string>, std::deque<FakeReply>> standing;

  std::optional<FakeReply> answer(const RecordedRequest& r) {
    if (r.path != kPath) return std::nullopt;
    std::lock_guard lock(mu);
    for (auto& [query, queue] : failures) {
      // A drained queue stays in the map and is skipped. Because param gives an empty string for
      // an absent parameter, a script with an empty value also matches requests that lack the key.
      if (queue.empty() || r.param(query.first) != query.second) continue;
      FakeReply reply = std::move(queue.front());
      queue.pop_front();
      return reply;
    }
    for (auto& [query, queue] : standing) {
      if (queue.empty() || r.param(query.first) != query.second) continue;
      FakeReply reply = queue.front();
      if (queue.size() > 1) queue.pop_front();
      return reply;
    }
    std::vector<NSFAward> found;
    for (const NSFAward& award : awards) {
      if (matches(award, r)) found.push_back(award);
    }
    // Clamping offset to the match count gives an empty page beyond the end. With 30 matches,
    // offset 25 and rpp 25, end is 30 and five awards go out, while totalCount still says 30.
    std::size_t offset = std::min(numberParam(r, "offset", 0), found.size());
    std::size_t rpp = numberParam(r, "rpp", 25);
    std::size_t end = std::min(found.size(), offset + rpp);
    std::vector<NSFAward> page;
    for (std::size_t i = offset; i < end; ++i) page.push_back(printed(found[i], r, defaultShape));
    return FakeReply::json(
        replyBody(page, withMetadata ? static_cast<long long>(found.size()) : -1));
  }
};

FakeNSFAwards::FakeNSFAwards(FakeServer& server) : world_(std::make_shared<World>()) {
  // The handler holds its own share of World, so the table outlives this object for as long as the
  // server keeps the handler.
  server.setHandler([world = world_](const RecordedRequest& r) { return world->answer(r); });
}

void FakeNSFAwards::addAward(NSFAward award) {
  std::lock_guard lock(world_->mu);
  world_->awards.push_back(std::move(award));
}

void FakeNSFAwards::omitMetadata() {
  std::lock_guard lock(world_->mu);
  world_->withMetadata = false;
}

void FakeNSFAwards::answerInDefaultShape() {
  std::lock_guard lock(world_->mu);
  world_->defaultShape = true;
}

void FakeNSFAwards::failNext(std::string key, std::string value, std::vector<FakeReply> replies) {
  std::lock_guard lock(world_->mu);
  // Repeated calls for the same pair add to the queue, while answerAlways replaces its list.
  auto& queue = world_->failures[{std::move(key), std::move(value)}];
  for (FakeReply& reply : replies) queue.push_back(std::move(reply));
}

void FakeNSFAwards::answerAlways(std::string key, std::string value,
                                 std::vector<FakeReply> replies) {
  std::lock_guard lock(world_->mu);
  world_->standing[{std::move(key), std::move(value)}] = {replies.begin(), replies.end()};
}

void FakeNSFAwards::clearAnswers() {
  std::lock_guard lock(world_->mu);
  world_->standing.clear();
}

std::string FakeNSFAwards::replyBody(const std::vector<NSFAward>& awards, long long totalCount,
                                     std::string_view notification) {
  std::string out = "{\"response\":{";
  if (totalCount >= 0) {
    out +=
        "\"metadata\":{\"totalCount\":" + std::to_string(totalCount) + ",\"rpp\":25,\"offset\":0},";
  }
  // Inserted as it stands, so it must already be valid JSON; member names and values below go
  // through appendQuoted instead.
  if (!notification.empty()) out += "\"serviceNotification\":" + std::string(notification) + ",";
  out += "\"award\":[";
  for (std::size_t i = 0; i < awards.size(); ++i) {
    if (i) out += ",";
    out += "{";
    bool first = true;
    for (const auto& [key, value] : awards[i]) {
      if (!first) out += ",";
      first = false;
      json::appendQuoted(out, key);
      out += ":";
      json::appendQuoted(out, value);
    }
    out += "}";
  }
  return out + "]}}";
}

}  // namespace orvanta::fake

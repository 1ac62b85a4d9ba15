/*
 * Serves institution, author and work lookups from in-memory tables as JSON lists or single
 * records. World::answer takes the lock once and tries scripted failures, then standing replies,
 * then the api_key check, and last the route for the path, so scripts answer even a request
 * without a key. The add methods take the same mutex and may run while the server answers. Works
 * are stored under oaID of their author's id, so the filter of a works query has to carry that
 * form.
 */
#include "support/fake_openalex.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "core/text.hpp"
#include "expertise/author_names.hpp"
#include "expertise/openalex_client.hpp"
#include "json/encode.hpp"

namespace orvanta::fake {
namespace {

std::vector<std::string> lowerWords(std::string_view text) {
  std::vector<std::string> words;
  std::string collapsed = collapseSpace(toLowerUnicode(text));
  for (std::size_t start = 0; start < collapsed.size();) {
    std::size_t end = std::min(collapsed.find(' ', start), collapsed.size());
    words.push_back(collapsed.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Every word of the search is a word of one of the names.
bool searchMatches(std::string_view search, const std::vector<std::string>& names) {
  std::vector<std::string> wanted = lowerWords(search);
  // all_of over no words would be true, so without this an empty search would match any record
  // that has a name.
  if (wanted.empty()) return false;
  // All the words must come from one and the same name, as whole words in any order: "lovelace
  // ada" finds "Ada Lovelace", "love" does not.
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    std::vector<std::string> have = lowerWords(name);
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
      return std::find(have.begin(), have.end(), w) != have.end();
    });
  });
}

template <class T>
std::vector<std::string> namesOf(const T& x) {
  std::vector<std::string> names{x.DisplayName};
  names.insert(names.end(), x.DisplayNameAlternatives.begin(), x.DisplayNameAlternatives.end());
  return names;
}

// "key:value,key:value" as a map.
std::map<std::string, std::string> filterParts(const std::string& filter) {
  std::map<std::string, std::string> parts;
  for (std::size_t start = 0; start < filter.size();) {
    std::size_t end = std::min(filter.find(',', start), filter.size());
    std::string part = filter.substr(start, end - start);
    // Only the first colon splits, so a value may hold more of them; a part without a colon is
    // dropped, and a repeated key keeps its last value.
    if (std::size_t colon = part.find(':'); colon != std::string::npos) {
      parts[part.substr(0, colon)] = part.substr(colon + 1);
    }
    start = end + 1;
  }
  return parts;
}

std::size_t perPage(const RecordedRequest& r) {
  std::string n = r.param("per_page");
  return n.empty() ? 25 : static_cast<std::size_t>(std::stoul(n));
}

template <class ListT, class Item>
FakeReply listReply(std::vector<Item> items, std::size_t limit) {
  ListT list;
  // The count is taken before the cut, so the client sees the full total: 40 matches with a limit
  // of 25 give Count 40 and 25 results.
  list.Meta.Count = static_cast<std::int64_t>(items.size());
  if (items.size() > limit) items.resize(limit);
  list.Results = std::move(items);
  return FakeReply::json(json::encodeJSON(list));
}

}  // namespace

struct FakeOpenAlex::World {
  std::mutex mu;
  std::vector<oaInstitution> institutions;
  std::vector<oaAuthor> authors;
  std::map<std::string, std::vector<oaWork>> works;       // by bare author id
  std::map<std::string, std::deque<int>> failures;        // by path
  std::map<std::string, std::deque<FakeReply>> standing;  // by path

  std::optional<FakeReply> answer(const RecordedRequest& r) {
    // Held for the whole answer. The helpers below rely on it and must not lock mu themselves, as
    // std::mutex is not recursive.
    std::lock_guard lock(mu);
    if (auto failure = scriptedFailure(r.path)) return failure;
    if (auto it = standing.find(r.path); it != standing.end() && !it->second.empty()) {
      FakeReply reply = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
      return reply;
    }
    if (r.param("api_key").empty()) return FakeReply::text("api_key required", 403);
    if (r.path == "/institutions") return institutionSearch(r);
    if (r.path == "/authors") return authorSearch(r);
    if (r.path.starts_with("/authors/")) return authorByKey(r.path.substr(9));
    if (r.path == "/works") return worksOf(r);
    return std::nullopt;
  }

  std::optional<FakeReply> scriptedFailure(const std::string& path) {
    auto it = failures.find(path);
    if (it == failures.end() || it->second.empty()) return std::nullopt;
    int status = it->second.front();
    it->second.pop_front();
    return FakeReply::text("scripted failure", status);
  }

  FakeReply institutionSearch(const RecordedRequest& r) {
    std::vector<oaInstitution> found;
    for (const auto& x : institutions) {
      if (searchMatches(r.param("search"), namesOf(x))) found.push_back(x);
    }
    return listReply<oaInstitutionList>(std::move(found), perPage(r));
  }

  FakeReply authorSearch(const RecordedRequest& r) {
    // A missing filter yields an empty string, which lifts the institution condition below.
    std::string institution = filterParts(r.param("filter"))["last_known_institutions.id"];
    std::vector<oaAuthor> found;
    for (const auto& a : authors) {
      if (!searchMatches(r.param("search"), namesOf(a))) continue;
      bool there = institution.empty() ||
                   std::any_of(a.LastKnownInstitutions.begin(), a.LastKnownInstitutions.end(),
                               [&](const oaInstitution& x) { return oaID(x.ID) == institution; });
      if (there) found.push_back(a);
    }
    return listReply<oaAuthorList>(std::move(found), perPage(r));
  }

  FakeReply authorByKey(const std::string& key) {
    for (const auto& a : authors) {
      // Both ORCIDs are normalised before they are compared, and authors without one are kept out
      // of that comparison.
      bool byORCID = key.starts_with("orcid:") && !a.ORCID.empty() &&
                     normalizeORCIDValue(a.ORCID) == normalizeORCIDValue(key.substr(6));
      if (byORCID || oaID(a.ID) == key) return FakeReply::json(json::encodeJSON(a));
    }
    return FakeReply::json(R"({"error":"not found"})", 404);
  }

  FakeReply worksOf(const RecordedRequest& r) {
    auto filter = filterParts(r.param("filter"));
    // The filter must carry from_publication_date, as std::stoi throws on an empty string. Only
    // the year counts: 2020-06-30 keeps the works of all 2020.
    int fromYear = std::stoi(filter["from_publication_date"].substr(0, 4));
    std::vector<oaWork> found;
    // operator[] adds an empty entry for an unknown author, so the reply is an empty list and not
    // a 404.
    for (const auto& w : works[filter["authorships.author.id"]]) {
      if (w.PublicationYear >= fromYear) found.push_back(w);
    }
    // Sorted before listReply cuts to per_page, so the newest works survive; works of one year
    // keep the order they were added in.
    std::stable_sort(found.begin(), found.end(), [](const oaWork& a, const oaWork& b) {
      return a.PublicationYear > b.PublicationYear;
    });
    return listReply<oaWorkList>(std::move(found), perPage(r));
  }
};

FakeOpenAlex::FakeOpenAlex() : world_(std::make_shared<World>()) {}

FakeOpenAlex::FakeOpenAlex(FakeServer& server) : FakeOpenAlex() { server.setHandler(handler()); }

FakeHandler FakeOpenAlex::handler() const {
  return [world = world_](const RecordedRequest& r) { return world->answer(r); };
}

void FakeOpenAlex::addInstitution(oaInstitution institution) {
  std::lock_guard lock(world_->mu);
  world_->institutions.push_back(std::move(institution));
}

void FakeOpenAlex::addAuthor(oaAuthor author, std::vector<oaWork> works) {
  std::lock_guard lock(world_->mu);
  // Each work gains this author on top of any authorships it already had. It is stored under this
  // author alone; co-authors named in it do not get it from worksOf.
  for (auto& w : works) {
    w.Authorships.push_back(
        oaAuthorship{.Author = oaAuthor{.ID = author.ID, .DisplayName = author.DisplayName}});
  }
  auto& mine = world_->works[oaID(author.ID)];
  mine.insert(mine.end(), works.begin(), works.end());
  // Moved last, because the id and name are read above.
  world_->authors.push_back(std::move(author));
}

void FakeOpenAlex::failNext(std::string path, std::vector<int> statuses) {
  std::lock_guard lock(world_->mu);
  auto& queue = world_->failures[std::move(path)];
  queue.insert(queue.end(), statuses.begin(), statuses.end());
}

void FakeOpenAlex::answerAlways(std::string path, std::vector<FakeReply> replies) {
  std::lock_guard lock(world_->mu);
  world_->standing[std::move(path)] = {replies.begin(), replies.end()};
}

// Failures still queued by failNext stay and are served first.
void FakeOpenAlex::clearAnswers() {
  std::lock_guard lock(world_->mu);
  world_->standing.clear();
}

std::string FakeOpenAlex::uri(std::string_view bareID) {
  return "https://openalex.org/" + std::string(bareID);
}

}  // namespace orvanta::fake

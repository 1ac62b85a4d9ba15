/*
 * Serves project searches for tests by turning the posted JSON into a Search, picking projects and
 * writing the reply text by hand. World::answer checks the request first, then tries a queued
 * failure, then a standing reply, and only then pages through generated projects or the table. The
 * setters and the handler share one World behind a mutex, so replies can be scripted while the
 * server runs.
 */
#include "support/fake_nih_reporter.hpp"

#include <simdjson.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "core/text.hpp"
#include "json/writer.hpp"

namespace orvanta::fake {
namespace {

constexpr std::int64_t kLastOffset = 14'999;
constexpr std::int64_t kMaxLimit = 500;

// A search as the body states it.
struct Search {
  std::string anyName;                // a name search
  std::set<std::int64_t> profileIds;  // a profile search
  std::int64_t offset = 0;
  std::int64_t limit = 0;
};

// Gives nothing when the body does not parse, has no criteria, or lacks an integer offset or
// limit. Both criteria are optional: simdjson's get returns an error code, so a negated call means
// the value was found. If several names are given, the last one counts.
std::optional<Search> readSearch(const std::string& body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(body).get(root)) return std::nullopt;
  Search s;
  simdjson::dom::element criteria;
  if (root["criteria"].get(criteria)) return std::nullopt;
  simdjson::dom::array names;
  if (!criteria["pi_names"].get(names)) {
    for (simdjson::dom::element n : names) {
      std::string_view v;
      if (!n["any_name"].get(v)) s.anyName = std::string(v);
    }
  }
  simdjson::dom::array ids;
  if (!criteria["pi_profile_ids"].get(ids)) {
    for (simdjson::dom::element id : ids) {
      std::int64_t v = 0;
      if (!id.get(v)) s.profileIds.insert(v);
    }
  }
  if (root["offset"].get(s.offset) || root["limit"].get(s.limit)) return std::nullopt;
  return s;
}

// Commas and periods become spaces before the split, so "Lovelace, Ada" and "Ada Lovelace" give
// the same two words in a different order.
std::vector<std::string> nameWords(std::string_view name) {
  std::string folded = toLowerUnicode(name);
  std::replace(folded.begin(), folded.end(), ',', ' ');
  std::replace(folded.begin(), folded.end(), '.', ' ');
  std::vector<std::string> words;
  std::istringstream in(folded);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string investigatorName(const NIHInvestigator& i) {
  // An empty middle name leaves two spaces in a row, which the word split in nameWords absorbs.
  return i.fullName.empty() ? i.firstName + " " + i.middleName + " " + i.lastName : i.fullName;
}

// All wanted words must belong to the same investigator, in any order and as whole words:
// "lovelace ada" finds Ada Lovelace, "Ada Love" does not.
bool namesInvestigator(const NIHProject& p, const std::string& anyName) {
  const auto wanted = nameWords(anyName);
  return std::ranges::any_of(p.investigators, [&](const NIHInvestigator& i) {
    const auto words = nameWords(investigatorName(i));
    // A name of punctuation alone, such as ",", has no words, and all_of over nothing is true, so
    // without this check it would match every investigator.
    return !wanted.empty() && std::ranges::all_of(wanted, [&](const std::string& w) {
      return std::ranges::find(words, w) != words.end();
    });
  });
}

// A name takes precedence and the profile ids are then ignored. With neither, the id set is empty
// and no project matches.
bool matches(const NIHProject& p, const Search& s) {
  if (!s.anyName.empty()) return namesInvestigator(p, s.anyName);
  return std::ranges::any_of(p.investigators, [&](const NIHInvestigator& i) {
    return s.profileIds.contains(i.profileId);
  });
}

// The numbers follow from n: 1 gives application id 1, project number 1R01GM100001-01 and core
// number R01GM100001. No investigators are filled in.
NIHProject generated(std::int64_t n) {
  return {.applId = n,
          .projectNum = "1R01GM" + std::to_string(100000 + n) + "-01",
          .coreProjectNum = "R01GM" + std::to_string(100000 + n),
          .title = "Generated project " + std::to_string(n),
          .awardAmount = 1000,
          .fiscalYear = 2024,
          .orgName = "QRU"};
}

// Leaves a comma after the member, so the caller must write another member before closing the
// object.
void appendMember(std::string& out, std::string_view key, std::string_view value) {
  json::appendQuoted(out, key);
  out += ':';
  json::appendQuoted(out, value);
  out += ',';
}

void appendMember(std::string& out, std::string_view key, std::int64_t value) {
  json::appendQuoted(out, key);
  out += ':' + std::to_string(value) + ',';
}

void appendInvestigator(std::string& out, const NIHInvestigator& i) {
  out += '{';
  appendMember(out, "profile_id", i.profileId);
  appendMember(out, "first_name", i.firstName);
  appendMember(out, "middle_name", i.middleName);
  appendMember(out, "last_name", i.lastName);
  appendMember(out, "full_name", i.fullName);
  // Written by hand because the last member must not be followed by a comma.
  out += std::string("\"is_contact_pi\":") + (i.contact ? "true" : "false") + ",\"title\":null}";
}

void appendProject(std::string& out, const NIHProject& p) {
  out += '{';
  appendMember(out, "appl_id", p.applId);
  appendMember(out, "fiscal_year", p.fiscalYear);
  appendMember(out, "project_num", p.projectNum);
  appendMember(out, "core_project_num", p.coreProjectNum);
  appendMember(out, "project_title", p.title);
  appendMember(out, "award_amount", p.awardAmount);
  appendMember(out, "project_start_date", p.startDate);
  appendMember(out, "project_end_date", p.endDate);
  out += "\"organization\":{";
  appendMember(out, "org_name", p.orgName);
  // Continues after the comma that appendMember left and closes the organization object.
  out += "\"org_city\":\"Somewhere\",\"org_ipf_code\":\"10001\"},";
  out += "\"principal_investigators\":[";
  for (std::size_t i = 0; i < p.investigators.size(); ++i) {
    if (i) out += ',';
    appendInvestigator(out, p.investigators[i]);
  }
  out += "],";
  appendMember(out, "abstract_text", p.abstract);
  out +=
      "\"agency_ic_admin\":{\"code\":\"GM\",\"abbreviation\":\"NIGMS\",\"name\":\"National "
      "Institute of General Medical Sciences\"},";
  // The final member of the project, spelled out to avoid appendMember's trailing comma.
  json::appendQuoted(out, "activity_code");
  out += ':';
  json::appendQuoted(out, p.activityCode);
  out += '}';
}

}  // namespace

struct FakeNIHReporter::World {
  std::mutex mu;
  std::vector<NIHProject> projects;
  std::size_t generatedCount = 0;
  std::map<std::string, std::deque<FakeReply>> nameFailures;
  std::deque<FakeReply> profileFailures;
  std::map<std::string, std::deque<FakeReply>> standing;  // "" answers every search

  std::optional<FakeReply> standingAnswer(const Search& s) {
    // The empty key comes first, so a reply set for every search wins over one set for this name.
    // A profile search has an empty name and looks up the same key twice.
    for (const std::string& key : {std::string(), s.anyName}) {
      auto it = standing.find(key);
      if (it == standing.end() || it->second.empty()) continue;
      FakeReply reply = it->second.front();
      // The last reply is kept and repeats for later searches.
      if (it->second.size() > 1) it->second.pop_front();
      return reply;
    }
    return std::nullopt;
  }

  std::optional<FakeReply> scriptedFailure(const Search& s) {
    // The queue is chosen by the exact text of the name, so case and word order matter here,
    // unlike in the project search. Every profile search shares one queue, whatever its ids.
    std::deque<FakeReply>* queue = s.anyName.empty() ? &profileFailures : &nameFailures[s.anyName];
    if (queue->empty()) return std::nullopt;
    FakeReply reply = std::move(queue->front());
    queue->pop_front();
    return reply;
  }

  std::optional<FakeReply> answer(const RecordedRequest& r) {
    if (r.path != kPath) return std::nullopt;
    if (r.method != "POST") return FakeReply::json("{\"error\":\"POST required\"}", 405);
    auto search = readSearch(r.body);
    if (!search) return FakeReply::json("{\"error\":\"bad request body\"}", 400);
    // Checked before the scripted replies, so a refused request uses none of them up. Offset
    // 14,999 with limit 500 passes and offset 15,000 does not. The check also rules out negative
    // values, which would wrap in the casts to size_t below.
    if (search->offset < 0 || search->offset > kLastOffset || search->limit < 1 ||
        search->limit > kMaxLimit) {
      return FakeReply::json("{\"error\":\"offset or limit out of range\"}", 400);
    }
    std::lock_guard lock(mu);
    if (auto failure = scriptedFailure(*search)) return failure;
    if (auto standingReply = standingAnswer(*search)) return standingReply;
    const auto offset = static_cast<std::size_t>(search->offset);
    const auto limit = static_cast<std::size_t>(search->limit);
    std::vector<NIHProject> page;
    std::size_t total = 0;
    // Generated results ignore the criteria; a count of 0 brings the table back.
    if (generatedCount > 0) {
      total = generatedCount;
      // With 1,200 results, offset 1,000 and limit 500, i runs from 1,000 to 1,199 and gives
      // application ids 1,001 to 1,200. An offset past the end gives an empty page that still
      // reports the full total.
      for (std::size_t i = offset; i < std::min(total, offset + limit); ++i) {
        page.push_back(generated(static_cast<std::int64_t>(i + 1)));
      }
    } else {
      // Pointers into the table stay valid because the mutex is held, so addProject cannot
      // reallocate it meanwhile.
      std::vector<const NIHProject*> found;
      for (const NIHProject& p : projects) {
        if (matches(p, *search)) found.push_back(&p);
      }
      // The total counts all matches and not just those on the page, so a client can tell whether
      // more pages follow.
      total = found.size();
      for (std::size_t i = offset; i < std::min(total, offset + limit); ++i) {
        page.push_back(*found[i]);
      }
    }
    return FakeReply::json(
        replyBody(page, static_cast<long long>(total), search->offset, search->limit));
  }
};

// In the table, this project is found by a search for profile id 77 or for any whole words of the
// name.
NIHProject adaLovelaceProject() {
  return {.applId = 1001,
          .projectNum = "1R01GM000001-01",
          .coreProjectNum = "R01GM000001",
          .title = "Analytical engines for sequence data",
          .awardAmount = 250000,
          .fiscalYear = 2026,
          .startDate = "2025-09-01T00:00:00",
          .endDate = "2029-08-31T00:00:00",
          .orgName = "QRU",
          .investigators = {{.profileId = 77,
                             .fullName = "Ada Lovelace",
                             .firstName = "Ada",
                             .lastName = "Lovelace",
                             .contact = true}}};
}

FakeNIHReporter::FakeNIHReporter(FakeServer& server) : world_(std::make_shared<World>()) {
  // The lambda shares ownership of the world, so the server can go on answering after the
  // FakeNIHReporter object is gone.
  server.setHandler([world = world_](const RecordedRequest& r) { return world->answer(r); });
}

void FakeNIHReporter::addProject(NIHProject project) {
  std::lock_guard lock(world_->mu);
  world_->projects.push_back(std::move(project));
}

void FakeNIHReporter::generateResults(std::size_t count) {
  std::lock_guard lock(world_->mu);
  world_->generatedCount = count;
}

void FakeNIHReporter::failNextNameSearch(std::string anyName, std::vector<FakeReply> replies) {
  std::lock_guard lock(world_->mu);
  // Adds behind replies still waiting for the same name.
  auto& queue = world_->nameFailures[std::move(anyName)];
  for (FakeReply& reply : replies) queue.push_back(std::move(reply));
}

void FakeNIHReporter::failNextProfileSearch(std::vector<FakeReply> replies) {
  std::lock_guard lock(world_->mu);
  for (FakeReply& reply : replies) world_->profileFailures.push_back(std::move(reply));
}

// Takes the total, offset and limit as given and does not check them against the results, so a
// scripted reply can claim a total of 600 and carry only one project.
std::string FakeNIHReporter::replyBody(const std::vector<NIHProject>& results, long long total,
                                       long long offset, long long limit) {
  std::string out = "{\"meta\":{\"search_id\":\"fake-search\",\"total\":" + std::to_string(total) +
                    ",\"offset\":" + std::to_string(offset) +
                    ",\"limit\":" + std::to_string(limit) +
                    ",\"sort_field\":\"project_start_date\",\"sort_order\":\"desc\"},"
                    "\"results\":[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i) out += ',';
    appendProject(out, results[i]);
  }
  return out + "],\"facet_results\":[]}";
}

void FakeNIHReporter::answerAlways(std::string anyName, std::vector<FakeReply> replies) {
  std::lock_guard lock(world_->mu);
  // Replaces earlier standing replies for the name. An empty list leaves an empty queue, which
  // standingAnswer skips.
  world_->standing[std::move(anyName)] = {replies.begin(), replies.end()};
}

void FakeNIHReporter::clearAnswers() {
  std::lock_guard lock(world_->mu);
  // Failures still queued are kept and go on being used up.
  world_->standing.clear();
}

}  // namespace orvanta::fake

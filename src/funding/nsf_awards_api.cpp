/*
 * Puts questions to the NSF awards service and gathers the replies as loosely typed award objects.
 * A person or recipient query goes to the pager, which builds a URL for each offset, decodes the
 * reply, turns service notifications into errors and adds awards not seen before until the total
 * is reached or the pages run short. One key, the id or a digest, tells awards apart both across
 * pages and across the year windows of a recipient history. Failures travel beside what was read:
 * the recipient history passes partial awards on with its error, while the person queries drop
 * them.
 */
#include "funding/nsf_awards_api.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "funding/award_people.hpp"
#include "funding/json_retry.hpp"
#include "funding/unseen_records.hpp"
#include "roster/roster_records.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr std::int64_t kDisplayCap = 3000;
constexpr std::string_view kPageSize = "25";
constexpr int kFirstHistoryYear = 2007;
constexpr int kWindowYears = 4;
// Twice the pages of full 25-award pages up to the cap: short pages are
// allowed, a reply that keeps a query paging for ever is not.
constexpr std::int64_t kNSFPageBound = 2 * kDisplayCap / 25;

std::optional<simdjson::dom::element> member(simdjson::dom::element e, std::string_view key) {
  simdjson::dom::element out;
  if (e.at_key(key).get(out)) return std::nullopt;
  return out;
}

std::string compactJSON(simdjson::dom::element e) { return trimSpace(simdjson::to_string(e)); }

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += sep;
    out += part;
  }
  return out;
}

// The counted entries of a notification list; nothing when the value is not
// a list of objects.
std::optional<std::vector<std::string>> notificationEntries(const LooseValue& value) {
  // Nothing and an empty list both lead nsfServiceError to quote the whole notification instead of
  // its entries.
  if (value.kind != LooseValue::Kind::List) return std::nullopt;
  std::vector<std::string> texts;
  for (const LooseValue& entry : value.items) {
    if (entry.kind != LooseValue::Kind::Object) return std::nullopt;
    std::string type = toUpperUnicode(anyString(entry["notificationType"]));
    std::string message = anyString(entry["notificationMessage"]);
    std::string code = anyString(entry["notificationCode"]);
    // An entry of another type counts too once it has a message, so a mere warning text fails the
    // query; an ERROR or FATAL entry counts even without one.
    if (type != "ERROR" && type != "FATAL" && message.empty()) continue;
    texts.push_back(trimSpace(code.empty() ? message : code + ": " + message));
  }
  return texts;
}

Result<std::vector<LooseValue>> personQuery(Fetcher& fetcher, const Faculty& person,
                                            std::string_view key) {
  std::string name = trimSpace(person.Name);
  // A name too short to search is a success with no awards, so it raises no warning in a refresh.
  if (name.empty() || personTokens(name).size() < 2) return std::vector<LooseValue>{};
  NSFPages pages = fetchNSFAwardPages(fetcher, {{std::string(key), {name}}, {"rpp", {"25"}}});
  // Awards read before the failure are dropped here: the caller gets a list or an error, not both.
  if (pages.error) return fail(*pages.error);
  return std::move(pages.awards);
}

int currentLocalYear() { return localDate(clock::now()).year; }

void setIfMissing(NSFQuery& query, const std::string& key, std::string_view value) {
  // An empty list or an empty first value counts as missing too. Afterwards the key has a first
  // value, which pageSize relies on for rpp.
  if (query[key].empty() || query[key].front().empty()) query[key] = {std::string(value)};
}

// A reply without a total whose pages still come full at the display cap
// holds more than the service shows (or exactly as many, which no reply
// tells apart): the query fails as one whose total is above the cap does,
// without the partial list.
NSFPages beyondTheCap(NSFPages pages) {
  pages.awards.clear();
  pages.error =
      Error("NSF API query reached the 3,000-result API display cap without a result count");
  return pages;
}

// Why a reply that decoded is still no answer: the members every reply of
// the service holds are missing.
std::optional<Error> missingMember(const nsfAwardAPIResponse& reply) {
  if (nsfServiceError(reply.ServiceNotification)) return std::nullopt;  // says what went wrong
  if (!reply.HasResponse) return Error("NSF Awards API answered without response");
  if (!reply.HasAwardList) return Error("NSF Awards API answered without an award list");
  return std::nullopt;
}

// A query that stopped before the awards it was promised were all received.
NSFPages shortfall(NSFPages pages, bool totalKnown, std::string_view where) {
  const auto collected = static_cast<std::int64_t>(pages.awards.size());
  pages.error =
      Error(totalKnown ? fmt::format("NSF Awards API enumerated {} of {} promised awards: {}",
                                     collected, pages.total, where)
                       : fmt::format("NSF Awards API enumerated {} awards without a total: {}",
                                     collected, where));
  return pages;
}

std::int64_t pageSize(const NSFQuery& query) {
  std::int64_t size = 0;
  const std::string& rpp = query.at("rpp").front();
  std::from_chars(rpp.data(), rpp.data() + rpp.size(), size);
  return size;
}

}  // namespace

Result<nsfAwardAPIResponse> decodeNSFAwardAPIResponse(std::string_view body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // By default simdjson copies the body into its own padded buffer, so the view needs no spare
  // bytes after its end.
  if (auto error = parser.parse(body.data(), body.size()).get(root)) {
    return fail(std::string("decode NSF awards reply: ") + simdjson::error_message(error));
  }
  if (!root.is_object()) return fail("decode NSF awards reply: not a JSON object");
  nsfAwardAPIResponse reply;
  auto response = member(root, "response");
  // A missing response is no decoding error: the flags stay false, and missingMember makes the
  // pager fail on them.
  if (!response || !response->is_object()) return reply;
  reply.HasResponse = true;
  if (auto metadata = member(*response, "metadata")) {
    if (auto total = member(*metadata, "totalCount")) {
      reply.TotalCount = parseInt64Loose(looseFromDOM(*total));
      // Kept apart from the number, since a count of 0 is an answer and an absent count is not.
      reply.HasTotalCount = true;
    }
  }
  if (auto awards = member(*response, "award"); awards && awards->is_array()) {
    reply.HasAwardList = true;
    for (simdjson::dom::element award : awards->get_array()) {
      reply.Awards.push_back(looseFromDOM(award));
    }
  }
  if (auto note = member(*response, "serviceNotification")) {
    reply.ServiceNotification = compactJSON(*note);
  }
  return reply;
}

std::optional<Error> nsfServiceError(std::string_view notificationJSON) {
  std::string compact = trimSpace(notificationJSON);
  if (compact.empty() || compact == "null" || compact == "[]" || compact == "{}") {
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> entries;
  if (auto value = parseLooseJSON(compact)) entries = notificationEntries(*value);
  // A list whose entries were all passed over is still an error: [{"notificationType":"INFO"}] has
  // no text to show, so the JSON itself is quoted. The same goes for a notification that is a
  // plain string or does not parse.
  if (!entries || entries->empty()) {
    return Error("NSF Awards API returned service notification: " + compact);
  }
  return Error("NSF Awards API: " + joined(*entries, "; "));
}

std::string nsfAwardsURL(const NSFQuery& query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [key, values] : query) {
    // A key with several values is sent once for each value; a key with an empty list is not sent.
    for (const std::string& value : values) pairs.emplace_back(key, value);
  }
  return serviceURL(Service::NsfAwardsApi, "/services/v1/awards.json?" + encodeQuery(pairs));
}

NSFPages fetchNSFAwardPages(Fetcher& fetcher, const NSFQuery& callerQuery,
                            const NSFProgress& progress) {
  NSFQuery query = callerQuery;
  setIfMissing(query, "rpp", kPageSize);
  setIfMissing(query, "printFields", kNSFLedgerPrintFields);
  // Must follow the rpp default above, because pageSize throws when the key is absent.
  const std::int64_t fullPage = pageSize(query);
  bool totalKnown = false;
  NSFPages pages;
  std::unordered_set<std::string> seen;
  auto collected = [&] { return static_cast<std::int64_t>(pages.awards.size()); };
  for (std::int64_t offset = 0, page = 0;; ++page) {
    // Mostly a guard for short pages under a known total: at 12 awards a page, 240 pages bring
    // only 2,880, so the cap check below would not have stopped the loop yet.
    if (page == kNSFPageBound)
      return shortfall(std::move(pages), totalKnown,
                       fmt::format("the query stopped at its bound of {} pages", kNSFPageBound));
    query["offset"] = {std::to_string(offset)};
    nsfAwardAPIResponse reply;
    // Decoding and the member check run inside the callback, so getJSONRetry sees an unusable body
    // as a failed fetch and not as a reply.
    Status got = getJSONRetry(fetcher, nsfAwardsURL(query), [&](const std::string& body) -> Status {
      auto decoded = decodeNSFAwardAPIResponse(body);
      if (!decoded) return fail(decoded.error());
      if (auto missing = missingMember(*decoded)) return fail(*missing);
      reply = std::move(*decoded);
      return {};
    });
    // A reply with a service error passes missingMember on purpose and is reported here, with the
    // service's own words.
    std::optional<Error> problem = got ? nsfServiceError(reply.ServiceNotification) : got.error();
    if (problem) {
      // The awards of earlier pages stay in the result next to the error; the total is never left
      // below their number.
      pages.total = std::max(pages.total, collected());
      pages.error = std::move(problem);
      return pages;
    }
    if (page == 0) {
      // A total of 0 while awards come promises nothing: the pages show the end.
      totalKnown = reply.HasTotalCount && (reply.TotalCount > 0 || reply.Awards.empty());
      pages.total = totalKnown ? reply.TotalCount : 0;
      // Checked before any award is stored, so a query above the cap returns an empty list. A
      // total of exactly 3,000 goes on.
      if (pages.total > kDisplayCap) {
        pages.error = Error(fmt::format(
            "NSF API query has {} results, above the 3,000-result API display cap", pages.total));
        return pages;
      }
    }
    const auto received = static_cast<std::int64_t>(reply.Awards.size());
    // The set of seen keys spans the pages, so fresh can be smaller than received when the service
    // repeats an award on a later page.
    const std::int64_t fresh =
        keepUnseen(std::move(reply.Awards), seen, pages.awards, nsfRecordKey);
    // Without a known total this follows the number collected, which keeps progress from reporting
    // more done than expected.
    pages.total = std::max(pages.total, collected());
    if (progress) progress(static_cast<int>(collected()), static_cast<int>(pages.total));
    // A known total is compared with distinct awards, an unknown one is judged by the raw page
    // size. Without a total, pages of 25, 25 and 7 end after the third; exactly 50 awards need a
    // third, empty page to show the end.
    bool more = totalKnown ? collected() < pages.total : received >= fullPage;
    if (!more) return pages;
    if (fresh == 0) {
      // The service promised more than it sent: the awards not seen are not
      // gone, and a caller must not read them so.
      return shortfall(std::move(pages), totalKnown,
                       received == 0 ? "a page came back empty before the end"
                                     : "a page brought only awards already received");
    }
    // Advances by what was sent, repeats included, because the offset counts the service's rows
    // and not the distinct awards. With a total of 60 the offsets are 0, 25 and 50.
    offset += received;
    if (offset < kDisplayCap) continue;
    if (!totalKnown) return beyondTheCap(std::move(pages));
    // Reached when the total is within the cap but repeats used up some rows: 3,000 rows with 10
    // repeats give 2,990 of 3,000 awards.
    return shortfall(std::move(pages), totalKnown, "the 3,000-result display cap came first");
  }
}

// The pager, the recipient history and the refresh all compare awards by this key, so a change
// here alters what each of them counts as the same award.
std::string nsfRecordKey(const LooseValue& award) {
  std::string id = anyString(award["id"]);
  if (!id.empty()) return id;
  return stableID({anyString(award["title"]), anyString(award["pdPIName"]),
                   anyString(award["startDate"]), anyString(award["awardeeName"])});
}

Result<std::vector<LooseValue>> fetchNSFPrimaryPIForFaculty(Fetcher& fetcher,
                                                            const Faculty& person) {
  return personQuery(fetcher, person, "pdPIName");
}

Result<std::vector<LooseValue>> fetchNSFCoPIForFaculty(Fetcher& fetcher, const Faculty& person) {
  return personQuery(fetcher, person, "coPDPI");
}

// For 2025 this gives 2007-2010, 2011-2014, 2015-2018, 2019-2022 and 2023-2025: the last window is
// cut at the current year. A year before 2007 gives none.
std::vector<std::pair<int, int>> nsfRecipientWindows(int currentYear) {
  std::vector<std::pair<int, int>> windows;
  for (int first = kFirstHistoryYear; first <= currentYear; first += kWindowYears) {
    windows.emplace_back(first, std::min(first + kWindowYears - 1, currentYear));
  }
  return windows;
}

NSFAwardsOrError fetchNSFRecipientHistory(Fetcher& fetcher, std::string_view institutionName,
                                          const NSFProgress& progress) {
  std::string name = trimSpace(institutionName);
  if (name.empty()) return {{}, Error("NSF recipient institution name is empty")};
  // Each window is a query of its own, so the 3,000-result cap applies to four years of awards and
  // not to the whole history.
  const auto windows = nsfRecipientWindows(currentLocalYear());
  std::vector<std::string> order;  // keys in first-seen order, so results repeat
  std::unordered_map<std::string, LooseValue> pool;
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto [first, last] = windows[i];
    NSFPages pages =
        fetchNSFAwardPages(fetcher, {{"awardeeName", {name}},
                                     {"startDateStart", {fmt::format("01/01/{:04d}", first)}},
                                     {"startDateEnd", {fmt::format("12/31/{:04d}", last)}},
                                     {"rpp", {"25"}}});
    for (LooseValue& award : pages.awards) {
      // The key must be taken before the award is moved into the pool. A repeated award replaces
      // the earlier copy but keeps its first place in the order.
      std::string key = nsfRecordKey(award);
      auto [it, inserted] = pool.insert_or_assign(key, std::move(award));
      if (inserted) order.push_back(key);
    }
    // A failed window does not stop the later ones; its partial awards are already in the pool.
    if (pages.error) warnings.push_back(fmt::format("{}-{}: {}", first, last, pages.error->text()));
    if (progress) progress(static_cast<int>(i + 1), static_cast<int>(windows.size()));
    // Checked after each window so that a cancelled job sends no further queries; it discards the
    // pool, unlike a failed window.
    if (auto ended = fetcher.context().err()) return {{}, std::move(ended)};
  }
  NSFAwardsOrError result;
  for (const std::string& key : order) result.awards.push_back(std::move(pool[key]));
  if (!warnings.empty()) {
    result.error = Error(fmt::format("some NSF {} recipient-history windows failed: {}", name,
                                     joined(warnings, " | ")));
  }
  return result;
}

}  // namespace orvanta

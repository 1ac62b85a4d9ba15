/*
 * Reads an NIH RePORTER project search page by page and pools the distinct results. For each page,
 * fetchNIHSearchPages posts the body from nihSearchBody, lets decodeReply check the answer inside
 * the retry helper, and merges the results by resultKey. It stops at the total promised by the
 * first page, or with an error set beside the results read so far, so a caller must look at the
 * error before taking the results as complete. The pause between pages is one object shared by all
 * searches.
 */
#include "funding/nih_reporter_api.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/replaceable_wait.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "funding/json_retry.hpp"
#include "funding/unseen_records.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr std::int64_t kPageSize = 500;
constexpr std::int64_t kLastOffset = 14'999;  // the service refuses offsets past it
constexpr auto kPagePause = std::chrono::milliseconds(1050);
// Twice the pages of full pages up to the offset limit: short pages are
// allowed, a reply that keeps a search paging for ever is not.
constexpr std::int64_t kNIHPageBound = 2 * (kLastOffset + 1) / kPageSize;

// The members the ledger reads, in the order the service documents them.
const std::vector<std::string> kIncludeFields = {"ApplId",           "FiscalYear",
                                                 "ProjectNum",       "CoreProjectNum",
                                                 "ProjectTitle",     "AwardAmount",
                                                 "ProjectStartDate", "ProjectEndDate",
                                                 "Organization",     "PrincipalInvestigators",
                                                 "AbstractText",     "AgencyIcAdmin",
                                                 "ActivityCode"};

struct nihSearchRequest {
  nihSearchCriteria Criteria{};
  std::vector<std::string> IncludeFields{};
  std::int64_t Offset = 0;
  std::int64_t Limit = 0;
  std::string SortField{};
  std::string SortOrder{};
};

inline constexpr auto jsonFields(json::Tag<nihSearchRequest>) {
  using R = nihSearchRequest;
  using json::field;
  return std::tuple{field("criteria", &R::Criteria),    field("include_fields", &R::IncludeFields),
                    field("offset", &R::Offset),        field("limit", &R::Limit),
                    field("sort_field", &R::SortField), field("sort_order", &R::SortOrder)};
}

ReplaceableWait pauseBetweenPages;

// The members every reply of the service holds, named when missing: a reply
// without them (a maintenance page's {}) says nothing about projects.
std::optional<Error> missingMembers(std::string_view body) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // A body that does not parse is not reported here: decodeReply decodes it first and returns that
  // error itself.
  if (parser.parse(body.data(), body.size()).get(root) || !root.is_object()) return std::nullopt;
  std::vector<std::string> missing;
  simdjson::dom::element results;
  // An absent member and one of the wrong type count alike, but an empty array passes, since a
  // search may rightly find nothing.
  if (root.at_key("results").get(results) || !results.is_array()) missing.push_back("results");
  simdjson::dom::element total;
  if (root.at_pointer("/meta/total").get(total) || !total.is_number()) missing.push_back("meta");
  if (missing.empty()) return std::nullopt;
  return Error("NIH RePORTER answered without " + fmt::format("{}", fmt::join(missing, " or ")));
}

// The second check is needed because a decoded record cannot tell an absent total from a total of
// 0. The output is assigned only after both checks, so a rejected reply leaves it unchanged.
Status decodeReply(const std::string& body, nihSearchResponse& out) {
  auto decoded = json::decodeJSON<nihSearchResponse>(body);
  if (!decoded) return fail("decode NIH RePORTER reply: " + decoded.error().text());
  if (auto missing = missingMembers(body)) return fail(*missing);
  out = std::move(*decoded);
  return {};
}

// What tells two results apart, as the refresh pools them: the application
// id, else the project number and fiscal year.
std::string resultKey(const nihProjectResult& result) {
  // The two forms cannot collide: an id is digits only, while the fallback always contains "|".
  if (result.ApplID >= 1) return std::to_string(result.ApplID);
  return trimSpace(result.ProjectNum) + "|" + std::to_string(result.FiscalYear);
}

// A search that stopped before the projects it was promised were all read.
Error shortfall(std::int64_t collected, std::int64_t total, bool totalKnown, std::string_view why) {
  if (!totalKnown) {
    return Error(
        fmt::format("NIH RePORTER enumerated {} projects without a total: {}", collected, why));
  }
  return Error(
      fmt::format("NIH RePORTER enumerated {} of {} promised projects: {}", collected, total, why));
}

}  // namespace

nihSearchCriteria nihNameCriteria(std::string_view name) {
  return {.PINames = {{trimSpace(name)}}};
}

// The ids go into the request in the order given; nothing here sorts them.
nihSearchCriteria nihProfileCriteria(std::vector<std::int64_t> ascendingIDs) {
  return {.PIProfileIDs = std::move(ascendingIDs)};
}

std::string nihInvestigatorName(const nihInvestigator& investigator) {
  std::string full = trimSpace(investigator.FullName);
  if (!full.empty()) return full;
  std::string joined;
  for (const std::string* part :
       {&investigator.FirstName, &investigator.MiddleName, &investigator.LastName}) {
    std::string word = trimSpace(*part);
    // Blank parts are skipped so that a missing middle name leaves no double blank: "A", "", "B"
    // gives "A B".
    if (word.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

std::string nihProjectKey(const nihProjectResult& result) {
  std::string key = trimSpace(result.CoreProjectNum);
  if (key.empty()) key = trimSpace(result.ProjectNum);
  if (key.empty()) key = std::to_string(result.ApplID);
  return key;
}

// An offset counts into the sorted result list, so all pages of a search must send the same
// criteria and sort order; only the offset may differ.
std::string nihSearchBody(const nihSearchCriteria& criteria, std::int64_t offset) {
  return json::encodeJSON(nihSearchRequest{.Criteria = criteria,
                                           .IncludeFields = kIncludeFields,
                                           .Offset = offset,
                                           .Limit = kPageSize,
                                           .SortField = "project_start_date",
                                           .SortOrder = "desc"});
}

NIHPages fetchNIHSearchPages(Fetcher& fetcher, const nihSearchCriteria& criteria,
                             const NIHProgress& progress) {
  const std::string url = serviceURL(Service::NihReporterApi, "/v2/projects/search");
  NIHPages pages;
  std::unordered_set<std::string> seen;
  std::int64_t total = 0;
  bool totalKnown = false;
  // The loop has no end condition of its own; each way out is a return below, with or without an
  // error.
  for (std::int64_t offset = 0, page = 0;; ++page) {
    // Counts distinct results, not received ones, so a repeated project does not bring the search
    // closer to its total.
    const auto collected = [&] { return static_cast<std::int64_t>(pages.results.size()); };
    if (page == kNIHPageBound) {
      pages.error =
          shortfall(collected(), total, totalKnown,
                    fmt::format("the search stopped at its bound of {} pages", kNIHPageBound));
      return pages;
    }
    nihSearchResponse reply;
    // Decoding runs inside the callback, so a malformed page counts as a failed request and not as
    // a page without projects.
    Status got = postJSONRetry(fetcher, url, nihSearchBody(criteria, offset),
                               [&](const std::string& body) { return decodeReply(body, reply); });
    if (!got) {
      pages.error = got.error();
      return pages;
    }
    // The total is fixed by the first page and later totals are ignored. An empty first page with
    // total 0 counts as known, which ends the search below without an error.
    if (page == 0) {
      // A total of 0 while projects come promises nothing: the pages show the end.
      totalKnown = reply.Meta.Total > 0 || reply.Results.empty();
      total = totalKnown ? reply.Meta.Total : 0;
    }
    // Must be read before the next line moves the results away.
    const auto received = static_cast<std::int64_t>(reply.Results.size());
    const std::int64_t fresh = keepUnseen(std::move(reply.Results), seen, pages.results, resultKey);
    // Taking the larger number keeps the reported total from falling below the count done, as it
    // would while the total is unknown and held as 0.
    if (progress)
      progress(static_cast<int>(collected()), static_cast<int>(std::max(total, collected())));
    // With a known total of 1,200, pages of 500, 500 and 200 end the search after the third. With
    // no total, the first page of fewer than 500 ends it.
    const bool more = totalKnown ? collected() < total : received >= kPageSize;
    if (!more) return pages;
    // Tested only once more results are expected, so a short last page made up of repeats is a
    // normal end when the total is unknown.
    if (fresh == 0) {
      // The service promised more than it sent: the projects not seen are
      // not gone, and a caller must not read them so.
      pages.error = shortfall(collected(), total, totalKnown,
                              received == 0 ? "a page came back empty before the end"
                                            : "a page brought only projects already received");
      return pages;
    }
    // Advances by what was received, not by the page size: after a short page of 480 the next
    // offset is 480, where a step of 500 would skip 20 projects.
    offset += received;
    // Reached only while results are outstanding. Exactly 15,000 projects in full pages finish
    // before this test; with 15,001 the next offset would be 15,000 and the search fails.
    if (offset > kLastOffset) {
      pages.error = Error("NIH RePORTER query returned more than its 14,999-offset limit");
      return pages;
    }
    // False means the pause ended early. The context's own error is passed on, with a plain
    // cancellation as the fallback.
    if (!pauseBetweenPages(fetcher.context(), kPagePause)) {
      pages.error = fetcher.context().err().value_or(Error::cancelled());
      return pages;
    }
  }
}

void setNIHPageWaitForTesting(std::function<bool(const Context&, std::chrono::nanoseconds)> wait) {
  pauseBetweenPages.replace(std::move(wait));
}

}  // namespace orvanta

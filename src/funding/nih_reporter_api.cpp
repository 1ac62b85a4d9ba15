#include "funding/nih_reporter_api.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/replaceable_wait.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "funding/json_retry.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr std::int64_t kPageSize = 500;
constexpr std::int64_t kLastOffset = 14'999;  // the service refuses offsets past it
constexpr auto kPagePause = std::chrono::milliseconds(1050);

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

Status decodeReply(const std::string& body, nihSearchResponse& out) {
  auto decoded = json::decodeJSON<nihSearchResponse>(body);
  if (!decoded) return fail("decode NIH RePORTER reply: " + decoded.error().text());
  out = std::move(*decoded);
  return {};
}

}  // namespace

nihSearchCriteria nihNameCriteria(std::string_view name) {
  return {.PINames = {{trimSpace(name)}}};
}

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
  std::int64_t total = 0;
  for (std::int64_t offset = 0;;) {
    nihSearchResponse reply;
    Status got = postJSONRetry(fetcher, url, nihSearchBody(criteria, offset),
                               [&](const std::string& body) { return decodeReply(body, reply); });
    if (!got) {
      pages.error = got.error();
      return pages;
    }
    if (offset == 0) total = reply.Meta.Total;
    const auto received = static_cast<std::int64_t>(reply.Results.size());
    std::move(reply.Results.begin(), reply.Results.end(), std::back_inserter(pages.results));
    const auto collected = static_cast<std::int64_t>(pages.results.size());
    if (progress)
      progress(static_cast<int>(collected), static_cast<int>(std::max(total, collected)));
    if (received == 0 && collected < total) {
      // The service promised more than it sent: the projects not seen are
      // not gone, and a caller must not read them so.
      pages.error = Error(fmt::format(
          "NIH RePORTER enumerated {} of {} promised projects: a page came back empty before the "
          "end",
          collected, total));
      return pages;
    }
    if (received == 0 || collected >= total) return pages;
    offset += received;
    if (offset > kLastOffset) {
      pages.error = Error("NIH RePORTER query returned more than its 14,999-offset limit");
      return pages;
    }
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

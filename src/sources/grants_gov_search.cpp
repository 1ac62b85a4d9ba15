// The paged Grants.gov listing search with its retry and back-off.

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/replaceable_wait.hpp"
#include "core/services.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "sources/fetcher.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kRowsPerPage = 100;
constexpr int kAttemptsPerPage = 5;
constexpr std::chrono::nanoseconds kFirstWait = 500ms;

// The search body: nine members, the unused filters sent as empty texts.
struct SearchRequest {
  std::int64_t Rows = kRowsPerPage;
  std::int64_t StartRecordNum = 0;
  std::string Keyword{};
  std::string OppNum{};
  std::string Eligibilities{};
  std::string Agencies{};
  std::string OppStatuses{};
  std::string Aln{};
  std::string FundingCategories{};
};

constexpr auto jsonFields(json::Tag<SearchRequest>) {
  using R = SearchRequest;
  using json::field;
  return std::tuple{
      field("rows", &R::Rows),
      field("startRecordNum", &R::StartRecordNum),
      field("keyword", &R::Keyword),
      field("oppNum", &R::OppNum),
      field("eligibilities", &R::Eligibilities),
      field("agencies", &R::Agencies),
      field("oppStatuses", &R::OppStatuses),
      field("aln", &R::Aln),
      field("fundingCategories", &R::FundingCategories),
  };
}

struct SearchData {
  std::int64_t HitCount = 0;
  std::vector<GgHit> OppHits{};
};

constexpr auto jsonFields(json::Tag<SearchData>) {
  return std::tuple{json::field("hitCount", &SearchData::HitCount),
                    json::field("oppHits", &SearchData::OppHits)};
}

struct SearchReply {
  std::int64_t ErrorCode = 0;
  SearchData Data{};
};

constexpr auto jsonFields(json::Tag<SearchReply>) {
  return std::tuple{json::field("errorcode", &SearchReply::ErrorCode),
                    json::field("data", &SearchReply::Data)};
}

ReplaceableWait waitBetweenAttempts;

// A transport failure, 429 or 5xx: worth another attempt.
bool retryable(const FetchReply& r) { return r.failed() || r.status == 429 || r.status >= 500; }

// One page, tried up to five times: 0.5 s after the first failure, doubling,
// the last failure waited out as well. Returns the last reply, or the
// context's error when it ended a wait.
Result<FetchReply> postWithRetry(Fetcher& f, const std::string& url, const std::string& body) {
  std::chrono::nanoseconds wait = kFirstWait;
  FetchReply reply;
  for (int attempt = 0; attempt < kAttemptsPerPage; ++attempt, wait *= 2) {
    reply = f.postJSON(url, body);
    if (!retryable(reply)) break;
    if (!waitBetweenAttempts(f.context(), wait)) {
      return fail(f.context().err().value_or(Error::cancelled()));
    }
  }
  return reply;
}

// The page's reply as hits and the service's total, or the page's error.
Result<SearchData> readPage(const Result<FetchReply>& sent) {
  if (!sent) return fail(sent.error());
  const FetchReply& reply = *sent;
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("HTTP {}", reply.status));
  auto decoded = json::decodeJSON<SearchReply>(reply.text());
  if (!decoded) return fail(decoded.error());
  if (decoded->ErrorCode != 0)
    return fail(fmt::format("Grants.gov API error {}", decoded->ErrorCode));
  return std::move(decoded->Data);
}

}  // namespace

void setGrantsGovWaitForTesting(GrantsGovWait wait) {
  waitBetweenAttempts.replace(std::move(wait));
}

GgHits grantsGovSearch(Fetcher& f, std::string_view agencies, std::string_view status,
                       std::string_view keyword, std::int64_t limit) {
  const std::string url = serviceURL(Service::GrantsApi, "/v1/api/search2");
  SearchRequest request{.Keyword = std::string(keyword),
                        .Agencies = std::string(agencies),
                        .OppStatuses = std::string(status)};
  GgHits out;
  std::int64_t promised = 0;
  const auto limitReached = [&] {
    return limit > 0 && static_cast<std::int64_t>(out.hits.size()) >= limit;
  };
  while (true) {
    auto page = readPage(postWithRetry(f, url, json::encodeJSON(request)));
    if (!page) {
      out.error = page.error();
      return out;
    }
    const auto got = static_cast<std::int64_t>(page->OppHits.size());
    promised = std::max(promised, page->HitCount);
    out.hits.insert(out.hits.end(), std::make_move_iterator(page->OppHits.begin()),
                    std::make_move_iterator(page->OppHits.end()));
    if (got == 0 || request.StartRecordNum + got >= page->HitCount || limitReached()) break;
    request.StartRecordNum += got;
  }
  if (limitReached()) {
    out.hits.resize(static_cast<size_t>(limit));
  } else if (const auto seen = std::ssize(grantsGovListingIDs({out.hits})); seen < promised) {
    out.shortfall = GgShortfall{.enumerated = seen, .promised = promised};
  }
  return out;
}

}  // namespace orvanta

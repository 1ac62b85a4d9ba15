// The paged Grants.gov listing search with its retry and back-off.

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/replaceable_wait.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "sources/fetcher.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kRowsPerPage = 100;
constexpr int kAttemptsPerPage = 5;
// No inventory of the service comes near 100,000 listings: a search that
// still gets new ones after this many pages is stopped as incomplete, so no
// reply can keep a refresh paging for ever.
constexpr int kMaxPages = 1000;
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

// Every real reply carries its data with the total and the list of hits; a
// member left out is told apart from an empty one.
struct SearchData {
  std::optional<std::int64_t> HitCount{};
  std::optional<std::vector<GgHit>> OppHits{};
};

constexpr auto jsonFields(json::Tag<SearchData>) {
  return std::tuple{json::field("hitCount", &SearchData::HitCount),
                    json::field("oppHits", &SearchData::OppHits)};
}

struct SearchReply {
  std::int64_t ErrorCode = 0;
  std::optional<SearchData> Data{};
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

// One page as the service answered it: its hits and the total it promised
// (0 when it named none).
struct Page {
  std::vector<GgHit> hits;
  std::int64_t hitCount = 0;
};

// The page's reply as hits and the service's total, or the page's error. A
// reply without its data or its list of hits is no word that nothing
// matched.
Result<Page> readPage(const Result<FetchReply>& sent) {
  if (!sent) return fail(sent.error());
  const FetchReply& reply = *sent;
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("HTTP {}", reply.status));
  auto decoded = json::decodeJSON<SearchReply>(reply.text());
  if (!decoded) return fail(decoded.error());
  if (decoded->ErrorCode != 0)
    return fail(fmt::format("Grants.gov API error {}", decoded->ErrorCode));
  if (!decoded->Data) return fail("Grants.gov answered without data");
  if (!decoded->Data->OppHits) return fail("Grants.gov answered without oppHits");
  return Page{.hits = std::move(*decoded->Data->OppHits),
              .hitCount = decoded->Data->HitCount.value_or(0)};
}

// What the pages of one search brought: the distinct listings, the largest
// total a page promised, and whether items came without a total.
class Enumeration {
 public:
  // Counts the page's listings; false when it brought none not seen before.
  bool add(const Page& page) {
    promised_ = std::max(promised_, page.hitCount);
    if (page.hitCount <= 0 && !page.hits.empty()) unpromised_ = true;
    const size_t before = ids_.size();
    for (const GgHit& h : page.hits)
      if (std::string id = trimSpace(h.ID); !id.empty()) ids_.insert(std::move(id));
    return ids_.size() > before;
  }

  // A search is whole only when a total was promised and every listing of
  // it was seen.
  std::optional<GgShortfall> shortfall() const {
    const auto seen = std::ssize(ids_);
    if (!unpromised_ && seen >= promised_) return std::nullopt;
    return GgShortfall{.enumerated = seen, .promised = unpromised_ ? 0 : promised_};
  }

 private:
  std::unordered_set<std::string> ids_;
  std::int64_t promised_ = 0;
  bool unpromised_ = false;
};

// The service's total says the search has reached its end; a page without a
// total says nothing, so the search goes on until a page brings nothing new.
bool reachedPromisedEnd(const Page& page, std::int64_t start) {
  const auto got = std::ssize(page.hits);
  return page.hitCount > 0 && start + got >= page.hitCount;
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
  Enumeration seen;
  const auto limitReached = [&] {
    return limit > 0 && static_cast<std::int64_t>(out.hits.size()) >= limit;
  };
  for (int pages = 0; pages < kMaxPages; ++pages) {
    auto page = readPage(postWithRetry(f, url, json::encodeJSON(request)));
    if (!page) {
      out.error = page.error();
      return out;
    }
    const bool brought = seen.add(*page);
    const auto got = std::ssize(page->hits);
    out.hits.insert(out.hits.end(), std::make_move_iterator(page->hits.begin()),
                    std::make_move_iterator(page->hits.end()));
    if (!brought || reachedPromisedEnd(*page, request.StartRecordNum) || limitReached()) break;
    request.StartRecordNum += got;
  }
  if (limitReached()) {
    out.hits.resize(static_cast<size_t>(limit));
  } else {
    out.shortfall = seen.shortfall();
  }
  return out;
}

}  // namespace orvanta

// The detail of one Grants.gov opportunity, and the pool that reads many.

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "core/log.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "json/record_equal.hpp"
#include "sources/fetcher.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {
namespace {

constexpr size_t kDetailWorkers = 10;

struct DetailRequest {
  std::int64_t OpportunityID = 0;
};

constexpr auto jsonFields(json::Tag<DetailRequest>) {
  return std::tuple{json::field("opportunityId", &DetailRequest::OpportunityID)};
}

struct DetailReply {
  std::int64_t ErrorCode = 0;
  std::optional<GgDetail> Data{};
};

constexpr auto jsonFields(json::Tag<DetailReply>) {
  return std::tuple{json::field("errorcode", &DetailReply::ErrorCode),
                    json::field("data", &DetailReply::Data)};
}

// Why the reply's data is not the listing asked for, or nothing when it is.
// Without this a reply of no listing would read as a forecast titled
// "Federal Funding Opportunity" and overwrite the stored record.
std::optional<Error> notTheListing(const std::optional<GgDetail>& d, std::int64_t asked) {
  if (!d) return Error("Grants.gov answered without data");
  if (d->ID && *d->ID != asked)
    return Error(fmt::format("Grants.gov answered for opportunity {}, not {}", *d->ID, asked));
  if (trimSpace(d->OpportunityTitle).empty())
    return Error("Grants.gov answered without the opportunity's title");
  if (json::sameValue(d->Synopsis, GgSynopsis{}) && json::sameValue(d->Forecast, GgForecast{}))
    return Error("Grants.gov answered without a synopsis or forecast");
  return std::nullopt;
}

// Hands the hits out one at a time in list order and collects the records in
// the order the workers finish them.
class DetailPool {
 public:
  DetailPool(Fetcher& f, std::span<const GgHit> hits) : f_(f), hits_(hits) {}

  std::vector<Opportunity> run() {
    {
      std::vector<std::jthread> workers;
      for (size_t i = 0; i < std::min(kDetailWorkers, hits_.size()); ++i) {
        workers.emplace_back([this] { work(); });
      }
    }  // joined here
    return std::move(records_);
  }

 private:
  void work() {
    for (size_t i = next_++; i < hits_.size(); i = next_++) {
      try {
        auto rec = grantsGovDetail(f_, hits_[i].ID);
        if (!rec) continue;
        std::lock_guard lock(mu_);
        records_.push_back(std::move(*rec));
      } catch (const std::exception& e) {
        ORV_LOG("grants.gov detail worker: {}", e.what());
      }
    }
  }

  Fetcher& f_;
  std::span<const GgHit> hits_;
  std::atomic<size_t> next_{0};
  std::mutex mu_;  // guards records_
  std::vector<Opportunity> records_;
};

}  // namespace

Result<Opportunity> grantsGovDetail(Fetcher& f, std::string_view id) {
  const std::string url = serviceURL(Service::GrantsApi, "/v1/api/fetchOpportunity");
  const std::int64_t asked = grantsGovInteger(id);
  const FetchReply reply = f.postJSON(url, json::encodeJSON(DetailRequest{.OpportunityID = asked}));
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("HTTP {}", reply.status));
  auto decoded = json::decodeJSON<DetailReply>(reply.text());
  if (!decoded) return fail(decoded.error());
  if (decoded->ErrorCode != 0) return fail(fmt::format("api error {}", decoded->ErrorCode));
  if (auto wrong = notTheListing(decoded->Data, asked)) return fail(std::move(*wrong));
  return ggDetailToOpportunity(id, *decoded->Data);
}

std::vector<Opportunity> fetchDetailsConcurrent(Fetcher& f, std::span<const GgHit> hits,
                                                std::int64_t maxN) {
  if (maxN > 0 && static_cast<size_t>(maxN) < hits.size()) {
    hits = hits.first(static_cast<size_t>(maxN));
  }
  return DetailPool(f, hits).run();
}

}  // namespace orvanta

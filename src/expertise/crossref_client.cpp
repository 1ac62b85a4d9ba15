/*
 * Builds Crossref works queries, sends them through the fetcher and turns each reply into works or
 * an error. Both works queries first take a grant from one process-wide pacer, then check for
 * transport failure, HTTP status, decoding and a null item list, in that order; the availability
 * probe skips the pacer. The corpus path keeps its outcome in an entry the fetcher holds by key,
 * whose once flag lets one caller fill it while others wait. The targeted path hands its works to
 * the caller and stores nothing here.
 */
#include "expertise/crossref_client.hpp"

#include <fmt/format.h>

#include <atomic>

#include "core/services.hpp"
#include "core/url.hpp"
#include "expertise/crossref_match.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/profile_summary.hpp"
#include "json/decode.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

using Steady = std::chrono::steady_clock;

constexpr std::chrono::seconds kDefaultInterval{1};
constexpr int kCorpusYears = 10;
constexpr std::string_view kSelect =
    "DOI,title,author,container-title,published,created,is-referenced-by-count,abstract,score";

struct RequestForm {
  std::size_t limit;
  std::chrono::seconds timeout;
};
constexpr RequestForm kProbe{1u << 20, std::chrono::seconds(5)};
// 48u << 20 is 50,331,648, three times the targeted cap, because this query asks for 1000 rows
// rather than 60.
constexpr RequestForm kCorpus{48u << 20, std::chrono::seconds(15)};
constexpr RequestForm kTargeted{16u << 20, std::chrono::seconds(10)};

// Held while a caller waits, so callers queue and every grant is at least
// one interval after the one before.
std::mutex crossrefRateMu;
std::optional<Steady::time_point> crossrefLastRequest;  // guarded by crossrefRateMu
// Atomic because the test setter writes it without taking crossrefRateMu, while the pacer reads it
// under that lock.
std::atomic<Steady::duration::rep> pacingInterval{
    std::chrono::duration_cast<Steady::duration>(kDefaultInterval).count()};

std::string worksURL(std::vector<std::pair<std::string, std::string>> query) {
  return serviceURL(Service::Crossref, "/v1/works") + "?" + encodeQuery(std::move(query));
}

// In 2025 this gives from-pub-date:2015-01-01: ten whole calendar years plus the current one so
// far.
std::string fromYearFilter() {
  return fmt::format("from-pub-date:{}-01-01", currentYear() - kCorpusYears);
}

std::string corpusURL(const scholarlyInstitutionContext& context) {
  return worksURL({{"filter", fromYearFilter()},
                   {"query.affiliation", context.Name},
                   {"rows", "1000"},
                   {"select", std::string(kSelect)}});
}

std::string targetedURL(const Faculty& person, const scholarlyInstitutionContext& context) {
  return worksURL({{"filter", fromYearFilter()},
                   {"query.affiliation", context.Name},
                   {"query.author", person.Name},
                   {"rows", "60"},
                   {"select", std::string(kSelect)}});
}

FetchReply fetchForm(Fetcher& fetcher, const std::string& url, RequestForm form) {
  return fetcher.getLimitTimeout(url, form.limit, form.timeout);
}

// Fills an entry once; every way out leaves its error in the entry.
void fillCorpus(Fetcher& fetcher, const scholarlyInstitutionContext& context,
                crossrefCorpusCacheEntry& entry) {
  // Only the caller running the fill takes a slot; those served from the filled entry are not
  // paced.
  if (auto slot = waitForCrossrefPublicSlotCtx(fetcher.context()); !slot) {
    entry.err = slot.error();
    return;
  }
  FetchReply reply = fetchForm(fetcher, corpusURL(context), kCorpus);
  if (reply.failed()) {
    entry.err = *reply.error;
    return;
  }
  if (!reply.ok2xx()) {
    entry.err = Error(fmt::format("Crossref {} corpus HTTP {}", context.Name, reply.status));
    return;
  }
  auto decoded = json::decodeJSON<crResponse>(reply.text());
  if (!decoded) {
    entry.err = decoded.error();
    return;
  }
  // A null list is told apart from an empty one, which passes here and gets its own error at the
  // end.
  if (decoded->Message.Items.isNull()) {
    entry.err =
        Error(fmt::format("Crossref {} corpus answered without message items", context.Name));
    return;
  }
  entry.items = std::move(decoded->Message.Items);
  // Must follow the move, since it reads the works from their final place; prepared[i] then
  // belongs to items[i].
  entry.prepared = prepareCrossrefWorks(entry.items);
  if (entry.items.empty())
    entry.err = Error(fmt::format("Crossref {} corpus was empty", context.Name));
}

}  // namespace

Status waitForCrossrefPublicSlotCtx(const Context& ctx) {
  std::lock_guard lock(crossrefRateMu);
  if (crossrefLastRequest) {
    Steady::duration interval{pacingInterval.load()};
    Steady::duration left = *crossrefLastRequest + interval - Steady::now();
    // With a 1 s interval and a grant 0.3 s ago, left is 0.7 s; once the interval has passed it is
    // zero or negative and no sleep happens. A false return from sleepFor leaves the last grant
    // time untouched.
    if (left > Steady::duration::zero() && !sleepFor(ctx, left)) {
      return fail(ctx.err().value_or(Error::cancelled()));
    }
  }
  // Stamped after the sleep, so the next interval runs from the actual grant and not from the
  // caller's arrival.
  crossrefLastRequest = Steady::now();
  return {};
}

Result<bool> crossrefProviderAvailable(Fetcher& fetcher) {
  std::string url =
      serviceURL(Service::Crossref, "/works?query.title=engineering&rows=1&select=DOI");
  FetchReply reply = fetchForm(fetcher, url, kProbe);
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("Crossref HTTP {}", reply.status));
  if (reply.text().empty()) return fail("Crossref returned an empty response");
  return true;
}

std::string crossrefCorpusCacheKey(const scholarlyInstitutionContext& context) {
  // The ROR comes first so that differently spelled names of one institution share a single
  // corpus.
  if (std::string ror = normalizeRORValue(context.OpenAlex.ROR); !ror.empty()) return "ror:" + ror;
  return "name:" + normalizeInstitutionLabel(context.Name);
}

Result<std::shared_ptr<const crossrefCorpusCacheEntry>> crossrefCorpusForInstitution(
    Fetcher& fetcher, const scholarlyInstitutionContext& context) {
  std::string key = crossrefCorpusCacheKey(context);
  // A bare prefix means there is neither a ROR nor a usable label; stopping before the lookup
  // keeps nameless institutions from sharing an entry.
  if (key == "name:") return fail("Crossref institution name is empty");
  auto entry = fetcher.crossrefCorpusEntry<crossrefCorpusCacheEntry>(key);
  // Concurrent callers block here until the fill returns, so the reads below need no lock. The
  // fill reports failure through err and returns normally, which sets the flag for failures too.
  std::call_once(entry->once, [&] { fillCorpus(fetcher, context, *entry); });
  if (entry->err) return fail(*entry->err);
  return std::shared_ptr<const crossrefCorpusCacheEntry>(std::move(entry));
}

Result<std::vector<crWork>> crossrefTargetedWorks(Fetcher& fetcher, const Faculty& person,
                                                  const scholarlyInstitutionContext& context) {
  if (auto slot = waitForCrossrefPublicSlotCtx(fetcher.context()); !slot) return fail(slot.error());
  FetchReply reply = fetchForm(fetcher, targetedURL(person, context), kTargeted);
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("Crossref HTTP {}", reply.status));
  auto decoded = json::decodeJSON<crResponse>(reply.text());
  if (!decoded) return fail(decoded.error());
  if (decoded->Message.Items.isNull()) return fail("Crossref answered without message items");
  // The explicit move is needed: a member of decoded is not moved implicitly on return, and the
  // list would be copied.
  return std::move(decoded->Message.Items);
}

// Takes no lock, because resetCrossrefPacingForTesting calls it while holding crossrefRateMu, and
// locking that mutex again would deadlock.
void setCrossrefPacingIntervalForTesting(std::chrono::nanoseconds interval) {
  pacingInterval = std::chrono::duration_cast<Steady::duration>(interval).count();
}

void resetCrossrefPacingForTesting() {
  std::lock_guard lock(crossrefRateMu);
  crossrefLastRequest.reset();
  setCrossrefPacingIntervalForTesting(kDefaultInterval);
}

}  // namespace orvanta

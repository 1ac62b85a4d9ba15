// Validation of candidate call pages: a page counts when it names a live
// date or a rolling intake.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "core/dates.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "sources/direct_sources.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {
namespace {

constexpr size_t kValidationWorkers = 6;

// The outcome of one candidate page: read (with a record when it holds a
// live date or a rolling intake), not read (why), read without any date, or
// passed over (another host).
struct CandidateOutcome {
  std::optional<Opportunity> record{};
  bool read = false;
  std::string unread{};  // the page and why it said nothing of its call
  std::optional<UndatedPage> undated{};
};

CandidateOutcome unreadPage(const AnchorPair& link, std::string_view why) {
  return {.unread = unreadPageNote(link.URL, why)};
}

CandidateOutcome validateCandidate(Fetcher& fetcher, const AnchorPair& link, bool sameHost,
                                   const SourceHealth& row) {
  if (sameHost && !isSameHost(link.URL, row.URL)) return {};
  auto page = fetchCollectorPage(fetcher, link.URL, kCandidatePageTimeout);
  if (!page) return unreadPage(link, page.error().text());
  const std::string plain = stripHTML(**page);
  // A page without any text cannot have said whether its call is open.
  if (trimSpaceView(plain).empty()) return unreadPage(link, "empty page");
  const std::vector<std::string> dates = futureDateStrings(plain);
  const bool rolling =
      containsAny(toLowerUnicode(plain), {"rolling", "accepted anytime", "accepted any time"});
  if (dates.empty() && !rolling) {
    // Only a call read with its dates, all gone by, has closed: a page
    // without any date (an "About" page, a maintenance page, one cut short)
    // holds no call and says nothing of the one that may have sat on it.
    if (mentionsDate(plain)) return {.read = true};
    return {.undated = undatedPage(link.URL, "no call date on the page")};
  }
  std::string title = extractH1(**page);
  if (title.empty()) title = link.Label;
  if (title.empty()) return unreadPage(link, "no title");
  Opportunity o = makeDirectOpportunity(row, title, link.URL, synopsisOf(plain), "");
  if (!dates.empty()) {
    o.FullDeadline = dates.front();
    o.NextActionDate = dates.front();
    o.NextActionLabel = "Next identified deadline";
  }
  o.Rolling = rolling;
  setCeilingAndFunding(o, plain);
  return {.record = std::move(o), .read = true};
}

CandidateReading tally(std::vector<CandidateOutcome>& outcomes) {
  CandidateReading reading;
  for (CandidateOutcome& outcome : outcomes) {
    reading.read += outcome.read;
    if (!outcome.unread.empty()) reading.unread.push_back(std::move(outcome.unread));
    if (outcome.undated) reading.undated.push_back(std::move(*outcome.undated));
    if (outcome.record) reading.records.push_back(std::move(*outcome.record));
  }
  return reading;
}

}  // namespace

std::string unreadPageNote(std::string_view url, std::string_view why) {
  return fmt::format("{} ({})", url.substr(0, url.find('?')), why);
}

UndatedPage undatedPage(std::string_view url, std::string_view why) {
  return {.URL = std::string(url), .Note = unreadPageNote(url, why)};
}

std::string firstThreeNamed(const std::vector<std::string>& items) {
  constexpr size_t kNamed = 3;
  const size_t named = std::min(items.size(), kNamed);
  std::string text = fmt::format("{}", fmt::join(items.begin(), items.begin() + named, ", "));
  if (items.size() > named) text += fmt::format(" and {} more", items.size() - named);
  return text;
}

std::string unreadPagesText(const std::vector<std::string>& unread) {
  return unread.empty() ? "" : " \u00b7 not read: " + firstThreeNamed(unread);
}

CandidateReading readDirectCandidates(Fetcher& fetcher, const std::vector<AnchorPair>& candidates,
                                      bool sameHost, const SourceHealth& row) {
  // Each candidate has its own slot, so the workers share nothing and the
  // records come out in candidate order however the fetches finish.
  std::vector<CandidateOutcome> outcomes(candidates.size());
  forEachOnWorkers(candidates.size(), kValidationWorkers, [&](size_t i) {
    try {
      outcomes[i] = validateCandidate(fetcher, candidates[i], sameHost, row);
    } catch (const std::exception& e) {
      ORV_LOG("candidate page {}: {}", candidates[i].URL, e.what());
      outcomes[i] = unreadPage(candidates[i], "could not be read");
    }
  });
  return tally(outcomes);
}

CollectResult candidateAnswer(CandidateReading reading, bool closedOnPage) {
  CollectResult result{.records = std::move(reading.records),
                       .status = "OK",
                       .message = {},
                       .undated = std::move(reading.undated)};
  if (!reading.unread.empty()) {
    result.status = "WARNING";
    result.message = fmt::format(
        "Parsed {} actionable current calls, but {} candidate page fetch/parse attempt(s) failed; "
        "prior verified records are preserved and the source can be retried{}",
        result.records.size(), reading.unread.size(), unreadPagesText(reading.unread));
  } else if (!result.records.empty()) {
    result.message = fmt::format("Parsed {} actionable current calls", result.records.size());
  } else if (reading.read > 0 || closedOnPage) {
    result.message = "Source reached; no current actionable calls passed date/status validation";
  } else {
    std::vector<UndatedPage> undated = std::move(result.undated);
    result = pageHeldNoCalls();
    result.undated = std::move(undated);
  }
  return result;
}

CollectResult validateDirectCandidates(Fetcher& fetcher, const std::vector<AnchorPair>& candidates,
                                       bool sameHost, const SourceHealth& row) {
  return candidateAnswer(readDirectCandidates(fetcher, candidates, sameHost, row));
}

}  // namespace orvanta

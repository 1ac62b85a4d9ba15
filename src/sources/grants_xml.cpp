// Records of the daily Grants.gov XML extract, where to find the extract,
// and the walk over candidate addresses until one yields records.

#include "sources/grants_xml.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "core/dates.hpp"
#include "core/html_entities.hpp"
#include "core/money.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "refresh/fusion.hpp"
#include "sources/fetcher.hpp"
#include "sources/grants_gov.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {
namespace {

constexpr size_t kIndexLimit = 4'194'304;      // 4 MiB
constexpr size_t kExtractLimit = 167'772'160;  // 160 MiB


// True for an empty text as well, so callers fix the length first.
bool allDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), isAsciiDigit); }

// Expects ASCII digits only and checks neither that nor overflow; the callers pass at most four
// digits.
int digitsValue(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Digits that form no valid date give an empty text, which sends parseMMDDYYYY on to the loose
// reading.
std::string isoIfValid(std::string_view year, std::string_view month, std::string_view day) {
  const CivilDate d{digitsValue(year), digitsValue(month), digitsValue(day)};
  return d.valid() ? d.iso() : std::string();
}

// The three fixed layouts of the extract's dates; empty when none reads the
// whole text.
std::string fixedLayoutDate(std::string_view t) {
  // Month, day, year without separators: "03152024" gives "2024-03-15".
  if (t.size() == 8 && allDigits(t))
    return isoIfValid(t.substr(4, 4), t.substr(0, 2), t.substr(2, 2));
  // This length check must come before the slash tests, which index into the text.
  if (t.size() != 10) return {};
  if (t[2] == '/' && t[5] == '/' && allDigits(t.substr(0, 2)) && allDigits(t.substr(3, 2)) &&
      allDigits(t.substr(6, 4))) {
    return isoIfValid(t.substr(6, 4), t.substr(0, 2), t.substr(3, 2));
  }
  auto iso = parseISODate(t);
  return iso ? iso->iso() : std::string();
}

// The phrase is searched for in a lowercased synopsis, so it must be written in lower case; the
// label is what the record stores.
struct PreliminaryPhrase {
  std::string_view phrase;
  std::string_view label;
};

// The order is a priority: a synopsis naming both a white paper and a letter of intent is labelled
// Letter of Intent, whichever it mentions first.
constexpr std::array<PreliminaryPhrase, 4> kPreliminaryPhrases = {{
    {"preliminary proposal", "Preliminary Proposal"},
    {"letter of intent", "Letter of Intent"},
    {"concept paper", "Concept Paper"},
    {"white paper", "White Paper"},
}};

// Only these two wordings, directly after the phrase, count as a waiver; any other leaves the step
// marked as required.
bool saysNotRequired(std::string_view lower, std::string_view phrase) {
  const std::string p(phrase);
  return lower.contains(p + " is not required") || lower.contains(p + " not required");
}

// Zero padding keeps the date at eight digits, as in GrantsDBExtract20240305v2.zip for 5 March
// 2024.
std::string extractURL(const CivilDate& d) {
  return serviceURL(
      Service::GrantsExtracts,
      fmt::format("/extracts/GrantsDBExtract{:04}{:02}{:02}v2.zip", d.year, d.month, d.day));
}

// "<prefix>: HTTP <status>", then ": <failure>" when the request failed.
std::string httpFailure(std::string_view prefix, const FetchReply& reply) {
  std::string text = fmt::format("{}: HTTP {}", prefix, reply.status);
  if (reply.error) text += ": " + reply.error->text();
  return text;
}

// The records of one downloaded extract, or why it gave none.
Result<std::vector<Opportunity>> readOneExtract(Fetcher& f, const std::string& address,
                                                const WantedIDs& wanted, const XMLAccept& accept) {
  const FetchReply reply = f.getLimitTimeout(address, kExtractLimit, Fetcher::kDefaultTimeout);
  if (!reply.ok2xx()) return fail(httpFailure(fmt::format("extract {}", address), reply));
  // The archive is read from the reply's own memory, so the reply has to live until this call
  // returns. The fetcher's context lets a cancelled refresh stop the parsing too.
  auto records = readExtractArchive(reply.text(), wanted, accept, {.ctx = f.context()});
  if (!records) return records;
  // An extract without a wanted record counts as a failure, so that the walk goes on to the next
  // address instead of ending with an empty inventory.
  if (records->empty()) return fail("XML extract contained no matching synopsis records");
  return records;
}

}  // namespace

std::string parseMMDDYYYY(std::string_view text) {
  const std::string t = trimSpace(text);
  std::string date = fixedLayoutDate(t);
  return date.empty() ? normalizeLooseDate(t) : date;
}

std::int64_t atoiLoose(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t n = 0;
  for (char c : trimSpaceView(text)) {
    if (!isAsciiDigit(c)) continue;
    const int digit = c - '0';
    // The limit is tested before multiplying, since signed overflow is undefined. With n at
    // 922337203685477580, a digit 7 still fits exactly and an 8 saturates; once saturated, n stays
    // at the maximum.
    n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
  }
  return n;
}

// Reads Synopsis and FullDeadline, so both must be set before the call.
void inferXMLPreliminary(Opportunity& opp) {
  const std::string lower = toLowerUnicode(opp.Synopsis);
  for (const PreliminaryPhrase& p : kPreliminaryPhrases) {
    if (!lower.contains(p.phrase)) continue;
    opp.PreliminaryType = std::string(p.label);
    // The type is recorded even when the step is waived; only a required step gets a deadline.
    opp.PreliminaryRequired = !saysNotRequired(lower, p.phrase);
    if (opp.PreliminaryRequired) {
      // Dates are taken from the whole synopsis, not just from the text near the phrase, and the
      // first one returned is used.
      const auto dates = futureDateStrings(opp.Synopsis);
      opp.PreliminaryDeadline = dates.empty() ? std::string() : dates.front();
    }
    // The first phrase found settles the matter, even if it is waived and a later one is also
    // present.
    break;
  }
  // A required preliminary step with a date takes the place of the full deadline as the next
  // action. With neither date the next action fields stay as they were.
  if (opp.PreliminaryRequired && !opp.PreliminaryDeadline.empty()) {
    opp.NextActionDate = opp.PreliminaryDeadline;
    opp.NextActionLabel = opp.PreliminaryType;
  } else if (!opp.FullDeadline.empty()) {
    opp.NextActionDate = opp.FullDeadline;
    opp.NextActionLabel = "Full Proposal";
  }
}

Opportunity ggXMLToOpportunity(const GgXMLRecord& rec) {
  const std::string id = trimSpace(rec.OpportunityID);
  Opportunity opp;
  opp.ID = "gg-" + id;
  opp.Title = cleanText(rec.OpportunityTitle);
  opp.Sponsor = cleanText(rec.AgencyName);
  opp.Agency = opp.Sponsor;
  opp.SourceClass = std::string(kFederalSourceClass);
  opp.OpportunityType = "Grant / Cooperative Agreement";
  opp.Number = trimSpace(rec.OpportunityNumber);
  // The XML record has no status member, so each one is marked Open.
  opp.Status = "Open";
  opp.URL = grantsGovDetailURL(id);
  // The extract escapes the description's HTML once more than the page does.
  opp.Synopsis = cleanText(decodeHTMLEntities(rec.Description));
  opp.PostedDate = parseMMDDYYYY(rec.PostDate);
  opp.FullDeadline = parseMMDDYYYY(rec.CloseDate);
  // The explanation is consulted only when the close date itself gives no date.
  if (opp.FullDeadline.empty()) opp.FullDeadline = normalizeLooseDate(rec.CloseDateExplanation);
  opp.AwardFloor = parseMoney(rec.AwardFloor);
  opp.AwardCeiling = parseMoney(rec.AwardCeiling);
  opp.ProgramFunding = parseMoney(rec.EstimatedFunding);
  // The loose reading keeps counts written with separators, which grantsGovInteger would turn into
  // 0.
  opp.ExpectedAwards = atoiLoose(rec.ExpectedNumberOfAwards);
  opp.LastSeen = nowISO();
  opp.FirstSeen = opp.LastSeen;
  opp.SourceRefs.push_back(SourceRef{.Source = "Grants.gov XML extract",
                                     .SourceClass = std::string(kFederalSourceClass),
                                     .URL = opp.URL,
                                     .ExternalID = id,
                                     .RetrievedAt = opp.LastSeen});
  // Has to follow the synopsis and deadline assignments above, which it reads.
  inferXMLPreliminary(opp);
  return opp;
}

std::vector<std::string> latestExtractURLs(std::string_view page) {
  // The outer group captures the whole address and the inner one its eight date digits. Excluding
  // quotes, angle brackets and whitespace keeps a match within one attribute or word.
  static const RE2 re(R"((https?://[^"'<>\s]+/extracts/GrantsDBExtract(\d{8})v2\.zip))");
  struct Found {
    std::string date;
    std::string url;
  };
  std::vector<Found> found;
  std::set<std::string, std::less<>> seen;
  // FindAndConsume moves this view past each match, which is what makes the loop advance and end.
  re2::StringPiece input(page.data(), page.size());
  std::string match, date;
  while (RE2::FindAndConsume(&input, re, &match, &date)) {
    // Repeated links are dropped by their raw text, before entities are decoded.
    if (!seen.insert(match).second) continue;
    found.push_back({date, decodeHTMLEntities(match)});
  }
  // Dates written as YYYYMMDD sort correctly as plain text: "20240305" comes before "20240229"
  // here. The stable sort keeps page order among links of the same date.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.date > b.date; });
  std::vector<std::string> urls;
  for (Found& f : found) urls.push_back(std::move(f.url));
  return urls;
}

std::vector<std::string> fallbackExtractURLs() {
  const CivilDate day = today();
  std::vector<std::string> urls;
  // These addresses are guesses from the date alone; one that does not exist simply fails in the
  // walk, which then tries the day before.
  for (int back = 0; back < 8; ++back) urls.push_back(extractURL(day.plusDays(-back)));
  return urls;
}

ExtractURLs grantsGovXMLExtractURLs(Fetcher& f) {
  const FetchReply reply = asText(f.getLimitTimeout(serviceURL(Service::GrantsWeb, "/xml-extract"),
                                                    kIndexLimit, Fetcher::kDefaultTimeout));
  // Both an unreadable index and one without links still return addresses, so an error here does
  // not mean there is nothing to try.
  if (!reply.ok2xx()) {
    return {fallbackExtractURLs(), Error(httpFailure("XML extract index", reply))};
  }
  std::vector<std::string> urls = latestExtractURLs(reply.text());
  if (!urls.empty()) return {std::move(urls), std::nullopt};
  return {fallbackExtractURLs(), Error("XML extract index did not expose dated extract links")};
}

XMLInventory grantsGovXMLInventoryFromURLs(Fetcher& f, std::span<const std::string> addresses,
                                           const WantedIDs& wanted, const XMLAccept& accept,
                                           const ExtractProgress& progress) {
  // This text survives only when the address list is empty; otherwise each failure replaces the
  // one before, and the last is reported.
  Error last("no Grants.gov XML extract could be read");
  for (const std::string& address : addresses) {
    // Calling an empty std::function throws, so a caller without progress reporting needs this
    // test.
    if (progress) progress("Downloading Grants.gov daily XML database extract");
    auto records = readOneExtract(f, address, wanted, accept);
    if (!records) {
      last = records.error();
      continue;
    }
    // The first address that yields records ends the walk, so callers should list the newest
    // extract first.
    return {canonicalizeProgress(std::move(*records)), address, std::nullopt};
  }
  return {{}, {}, last};
}

XMLInventory grantsGovXMLPostedInventory(Fetcher& f, std::span<const std::string> addresses,
                                         const WantedIDs& wanted, const ExtractProgress& progress) {
  // The nullptr becomes an empty XMLAccept, which lets every wanted record through.
  return grantsGovXMLInventoryFromURLs(f, addresses, wanted, nullptr, progress);
}

}  // namespace orvanta

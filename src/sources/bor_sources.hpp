#pragma once

// The state Board of Regents collector: a fixed crawl of the Board's three
// sites (research programmes, the materials alliance, the state NASA EPSCoR
// programme) read into funding calls, merged with the Board's published
// schedule of annual calls so that the source stays useful when the sites
// cannot be read.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "core/state.hpp"
#include "refresh/opportunity_records.hpp"
#include "sources/direct_sources.hpp"

namespace orvanta {

// One page as fetched: the URL as requested, the body, the status (0 when no
// reply came) and the fetcher's failure.
struct BorFetchedPage {
  std::string URL;
  std::string Raw;
  int Code = 0;
  std::optional<Error> Err;
};

// One headed section of a page.
struct BorHeadingCard {
  std::string Title;  // the heading's cleaned text
  std::string URL;    // the call's link within the section, else the page URL
  std::string Text;   // the section as plain text lines
};

// The dates of one section: the notice-of-intent date and the full deadline
// (ISO dates, empty when none) and whether intake is rolling.
struct BorDeadlineSet {
  std::string Preliminary;
  std::string Full;
  bool Rolling = false;

  bool operator==(const BorDeadlineSet&) const = default;
};

// ---- Collection (fetches through the job's fetcher) ----

// The whole collection as of now: records, "OK" or "WARNING" (never "ERROR")
// and the message.
CollectResult collectBelvarniaBOR(Fetcher& fetcher, const SourceHealth& source);
CollectResult collectBelvarniaBORExhaustive(Fetcher& fetcher, const SourceHealth& source,
                                            TimePoint now);
// Fetches the distinct URLs on at most five workers (10 s and 30 MiB each);
// pages come back in the order their fetches finished.
std::vector<BorFetchedPage> fetchBORPages(Fetcher& fetcher, const std::vector<std::string>& urls);

// The 18 fixed pages the crawl starts from, on the configured hosts.
std::vector<std::string> borDiscoverySeeds();

// ---- Built-in schedules and merging ----

// The Board's annual calls and the rolling BV-NEXT calls, each kept until the
// end of the day after its deadline.
std::vector<Opportunity> borFY27StructuredCalls(TimePoint now, const SourceHealth& source);
std::vector<Opportunity> borKnownCurrentSupplementalCalls(TimePoint now,
                                                          const SourceHealth& source);
// Built-in records first, then live ones; records of one programme are folded
// into the first, live texts, links and dates winning over built-in ones.
std::vector<Opportunity> mergeBOROpportunities(const std::vector<Opportunity>& builtIn,
                                               const std::vector<Opportunity>& live);
// A required preliminary step on the date, which becomes the next action.
void setBORPreliminaryStep(Opportunity& o, std::string_view date, std::string_view type);
// By next action date (else deadline; undated last), then title.
void sortBOROpportunities(std::vector<Opportunity>& records);

// ---- Reading pages ----

std::vector<Opportunity> parseBORFundingPage(std::string_view pageURL, std::string_view page,
                                             TimePoint now, const SourceHealth& source);
// The current call a headed section announces, if any.
std::optional<Opportunity> borCardCall(const BorHeadingCard& card, TimePoint now,
                                       const SourceHealth& source);
// Whether a headed section names a programme's call with its date, current
// or gone by, or with a rolling intake: a heading alone says nothing of it.
bool borCardNamesCall(const BorHeadingCard& card);
// Whether the address is on the page host of the Board site.
bool borOnSite(std::string_view url, Service site);
std::vector<BorHeadingCard> borHeadingCards(std::string_view pageURL, std::string_view page);
// Programme key to RFP link, from the table rows of the RFP catalogue page.
std::map<std::string, std::string> borRFPCatalogLinks(std::string_view pageURL,
                                                      std::string_view page);
// A link worth one visit in the discovery pass: a programme page on one of the
// three sites, not a document.
bool borDiscoveryCandidateURL(std::string_view url, std::string_view linkText);
bool borProgramCandidate(std::string_view title, std::string_view text, bool hasDate, bool rolling);

// ---- Programme keys ----

// The key of the Board programme a title or text names; empty when none.
std::string borProgramKey(std::string_view text);
// The programme key, else "title-" and the normalised title.
std::string borProgramKeyOrTitle(std::string_view title);
// The acronym as a whole ASCII word, in any letter case.
bool borHasAcronym(std::string_view text, std::string_view acronym);

// ---- Dates ----

BorDeadlineSet borDeadlines(std::string_view text, TimePoint now);
// Current dates within 140 bytes after each occurrence of each label.
std::vector<std::string> borDateAfterLabels(std::string_view text, TimePoint now,
                                            const std::vector<std::string_view>& labels);
// Dates the text mentions that are not before the start of today minus 24
// hours, as sorted distinct ISO dates.
std::vector<std::string> borFutureDates(std::string_view text, TimePoint now);
// Whether the text mentions a date the pages' forms read, gone by or not.
bool borMentionsDate(std::string_view text);
// Whether the text speaks of an open or rolling intake.
bool borRollingText(std::string_view text);
// One date mention read in local time (its local midnight).
std::optional<std::chrono::sys_seconds> parseBORDate(std::string_view text);
// Start of the local day of now, minus 24 hours.
std::chrono::sys_seconds borDateCutoff(TimePoint now);

}  // namespace orvanta

// Every reader of dates and money amounts found in outside texts.

#include "core/dates.hpp"
#include "core/money.hpp"
#include "funding/project_dates.hpp"
#include "funding/spa_workbook.hpp"
#include "fuzz_support.hpp"
#include "sources/bor_sources.hpp"
#include "sources/feeds.hpp"
#include "sources/grants_gov.hpp"
#include "sources/grants_xml.hpp"
#include "sources/nsf_page.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Several readers compare with today, so a fixed clock is needed for an input to give the same
  // result whenever it is replayed.
  orvanta::fuzz::settleTime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  // No byte is used up to pick a branch: each reader gets the whole input.
  const std::string_view text = fuzz::inputText(data, size);
  // The parsed amount goes straight into the label, so formatting is tried on whatever the parser
  // returns.
  moneyLabel(parseMoney(text));
  parseSPAFloat(text);
  parseISODate(text);
  parseCivilDate(text);
  parseDate(text);
  parseRFC3339(text);
  parseISOTimestamp(text);
  futureDateStrings(text);
  countdown(text, false);
  canonicalProjectDate(text);
  projectStatusFromEnd(text);
  projectYearForDate(text);
  qruFiscalYearForDate(text);
  parseSPAFiscalDate(text);
  parseFeedDate(text);
  parseMMDDYYYY(text);
  normalizeAPIDate(text);
  normalizeLooseDate(text);
  parseBORDate(text);
  borFutureDates(text, clock::now());
  return 0;
}

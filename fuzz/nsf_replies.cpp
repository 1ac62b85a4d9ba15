// NSF awards service replies through the client, then into ledger records.

#include "core/defaults.hpp"
#include "funding/nsf_attribution.hpp"
#include "funding/nsf_awards_api.hpp"
#include "fuzz_support.hpp"
#include "sources/fetcher.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvanta::fuzz::settleTime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  static const State state = defaultState();
  static const std::vector<Faculty> people(state.Faculty.begin(), state.Faculty.end());
  const std::string_view reply = fuzz::inputText(data, size);
  // The error reader gets the raw bytes directly too, so it meets every input whatever the client
  // makes of the reply.
  nsfServiceError(reply);
  fuzz::answerEveryRequest(std::string(reply));
  Fetcher fetcher;
  NSFPages pages = fetchNSFAwardPages(fetcher, {{"keyword", {"quantum"}}});
  // Each award's key is taken on its own before the batch is parsed. The result is dropped, since
  // only getting through the call matters here.
  for (const LooseValue& award : pages.awards) nsfRecordKey(award);
  parseNSFAwardRecordsWithState(pages.awards, people, {}, state);
  return 0;
}

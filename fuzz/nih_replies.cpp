// NIH RePORTER search replies through the client, then into ledger records.

#include "core/defaults.hpp"
#include "funding/nih_reporter_api.hpp"
#include "funding/nih_reporter_attribution.hpp"
#include "fuzz_support.hpp"
#include "sources/fetcher.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvanta::fuzz::settleTime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  // Built on the first input and kept for the later ones. The people are copied out of the state,
  // so the state has to be declared first.
  static const State state = defaultState();
  static const std::vector<Faculty> people(state.Faculty.begin(), state.Faculty.end());
  // The whole input is the body, under the default status 200, and has to be set before the fetch.
  fuzz::answerEveryRequest(std::string(fuzz::inputText(data, size)));
  Fetcher fetcher;
  NIHPages pages = fetchNIHSearchPages(fetcher, nihNameCriteria("Dana Whitfield"));
  parseNIHProjectResultsVerifiedWithState(pages.results, people, {}, state);
  return 0;
}

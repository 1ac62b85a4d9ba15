// Grants.gov search and detail replies through the client, under the
// statuses it treats differently.

#include "fuzz_support.hpp"
#include "sources/fetcher.hpp"
#include "sources/grants_gov.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvanta::fuzz::settleTime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  constexpr int statuses[] = {200, 404, 429, 500};
  // Each status takes two branches, so branch / 2 picks the status and branch % 2 the call. Branch
  // 5, for example, answers 429 (5 / 2 = 2) and asks for the detail (5 % 2 = 1).
  const auto [branch, rest] = fuzz::choose(fuzz::inputText(data, size), 2 * std::size(statuses));
  fuzz::answerEveryRequest(std::string(rest), statuses[branch / 2]);
  Fetcher fetcher;
  if (branch % 2 == 0) {
    grantsGovSearch(fetcher, "NSF", "forecasted|posted", "", 100);
  } else {
    grantsGovDetail(fetcher, "350000");
  }
  return 0;
}

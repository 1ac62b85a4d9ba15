// Crossref replies through the client: the availability probe, one person's
// works and an institution's corpus.

#include "core/state.hpp"
#include "expertise/crossref_client.hpp"
#include "expertise/scholarly_context.hpp"
#include "fuzz_support.hpp"
#include "sources/fetcher.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Fixes the clock and removes the waits between requests before any input runs.
  orvanta::fuzz::settleTime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  // The first byte modulo 3 picks the call; the remaining bytes answer every request it makes,
  // including any follow-up pages.
  const auto [branch, rest] = fuzz::choose(fuzz::inputText(data, size), 3);
  fuzz::answerEveryRequest(std::string(rest));
  // Made anew for each input, so nothing kept in the fetcher carries over to the next one.
  Fetcher fetcher;
  const scholarlyInstitutionContext institution{.Name = "Queensridge University"};
  switch (branch) {
    case 0:
      crossrefProviderAvailable(fetcher);
      break;
    case 1: {
      Faculty person;
      person.Name = "Dana Whitfield";
      crossrefTargetedWorks(fetcher, person, institution);
      break;
    }
    default:
      crossrefCorpusForInstitution(fetcher, institution);
      break;
  }
  return 0;
}
